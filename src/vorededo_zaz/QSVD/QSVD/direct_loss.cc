// The loss on the real amplitude array. The encoded matrix and every ansatz gate are real,
// so the state after both ansätze is the encoded matrix with row and column operations
// applied: one pass, no simulator, no second simulation for the amplitudes. It stands for
// the road through the SDK only while nothing on that road has been replaced and every
// value on it is plain; the results differ from that road's by rounding alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "QSVD.h"
#include "real_amplitudes.h"

namespace qsvd {

namespace py = support::py;
using support::Call;

namespace {

constexpr int kMaxQubits = 30;

// The module globals that the road through the SDK calls (cir included, through self), and
// the parser's own `sum`, are the ones the modules bound at load.
bool sdk_road_is_original(Call& call, nb::handle self) {
  return support::all_original(call, {"np", "CPUQVM", "QProg", "QCircuit", "Encode", "StateVector", "RY", "X", "range",
                                      "parse_quantum_result_list"}) &&
         support::is_original_in(call.global("parse_quantum_result_list"), "sum") && call.is_own_method(self, "cir");
}

struct Registers {
  int q0, q1, depth;
};

// q0 and q1 as ints and iter_depth as a plain integer (an int, a bool or a numpy integer,
// whose products and range are the integer's own: a subclass may answer q0 * iter_depth
// with anything), all of a size this road can hold; nullopt for anything else.
std::optional<Registers> plain_registers(nb::handle self) {
  nb::object q0 = nb::getattr(self, "q0"), q1 = nb::getattr(self, "q1"), depth = nb::getattr(self, "iter_depth");
  const std::optional<long long> rows = py::exact_int_in(q0, 0, kMaxQubits), cols = py::exact_int_in(q1, 0, kMaxQubits);
  const std::optional<long long> layers = py::plain_integer_in(depth, 0, 1 << 20);
  if (!rows || !cols || !layers || *rows + *cols < 1 || *rows + *cols > kMaxQubits) return std::nullopt;
  return Registers{static_cast<int>(*rows), static_cast<int>(*cols), static_cast<int>(*layers)};
}

// The first `count` angles of ls, a numpy array of float64 or int64 or a list of plain
// numbers, as RY receives them; nullopt for anything else or too few angles.
std::optional<std::vector<double>> angles_as_given(nb::handle ls, std::size_t count) {
  std::vector<double> angles(count);
  py::ArrayView view(ls);
  if (view.is_float64() || view.is_int64()) {
    if (view.size() < count) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      angles[i] = view.is_float64() ? view.doubles()[i] : static_cast<double>(view.integers()[i]);
    }
    return angles;
  }
  if (!PyList_CheckExact(ls.ptr()) || static_cast<std::size_t>(PyList_GET_SIZE(ls.ptr())) < count) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<double> angle = py::float_operand(PyList_GET_ITEM(ls.ptr(), static_cast<Py_ssize_t>(i)));
    if (!angle) return std::nullopt;
    angles[i] = *angle;
  }
  return angles;
}

// The angles as given when every one is finite. A NaN or infinite angle turns the SDK's
// state into NaNs, whose probabilities its result parser refuses: that road reports it.
std::optional<std::vector<double>> plain_angles(nb::handle ls, std::size_t count) {
  std::optional<std::vector<double>> angles = angles_as_given(ls, count);
  if (!angles || !support::all_finite(*angles)) return std::nullopt;
  return angles;
}

// The state the encoder prepares from q_matrix.flatten() / normal_value, in the order of
// the program's basis states (row value r on the low q0 bits, column value c above them),
// when that vector is real and surely passes the encoder's unit-norm test; nullopt for the
// encoder to decide.
std::optional<std::vector<double>> encoded_state(nb::handle self, const Registers& r) {
  nb::object flat = py::truediv(nb::getattr(self, "q_matrix").attr("flatten")(), nb::getattr(self, "normal_value"));
  py::ArrayView vector(flat);
  const std::size_t cols = std::size_t{1} << r.q1, size = std::size_t{1} << (r.q0 + r.q1);
  if (!vector.is_float64() || vector.size() != size) return std::nullopt;
  const double* v = vector.doubles();
  double squares = 0.0;
  for (std::size_t i = 0; i < size; ++i) squares += v[i] * v[i];
  const double norm = std::sqrt(squares);
  // The encoder refuses a norm farther than 1e-8 from 1; the margin leaves the cases that
  // rounding could decide either way to the encoder itself.
  if (!(std::fabs(norm - 1.0) <= 1e-8 - 1e-12)) return std::nullopt;
  std::vector<double> state(size);
  for (std::size_t i = 0; i < size; ++i) state[(i % cols) << r.q0 | i / cols] = v[i] / norm;
  return state;
}

}  // namespace

std::optional<nb::object> direct_loss(Call& call, nb::handle self, nb::handle ls, nb::handle return_type) {
  if (!sdk_road_is_original(call, self)) return std::nullopt;
  const std::optional<Registers> r = plain_registers(self);
  if (!r) return std::nullopt;
  const std::size_t row_angles = static_cast<std::size_t>(r->q0) * r->depth;
  const std::optional<std::vector<double>> angles = plain_angles(ls, row_angles + static_cast<std::size_t>(r->q1) * r->depth);
  if (!angles) return std::nullopt;
  std::optional<std::vector<double>> state = encoded_state(self, *r);
  if (!state) return std::nullopt;

  apply_ansatz(*state, 0, r->q0, angles->data(), r->depth);
  apply_ansatz(*state, r->q0, r->q1, angles->data() + row_angles, r->depth);

  nb::object np = call.global("np");
  if (py::truthy(return_type)) {
    // The probability that both registers read k, summed over the values both can hold.
    double same_p = 0.0;
    const std::size_t shared = std::size_t{1} << std::min(r->q0, r->q1);
    for (std::size_t k = 0; k < shared; ++k) {
      const double amplitude = (*state)[k << r->q0 | k];
      same_p += amplitude * amplitude;
    }
    return np.attr("float64")(1.0 - same_p);
  }
  nb::object array = py::float64_array(state->data(), state->size());
  nb::object phase = array.attr("reshape")(nb::make_tuple(std::size_t{1} << r->q1, std::size_t{1} << r->q0));
  return nb::make_tuple(phase, np.attr("argmax")(call.global("abs")(phase)));
}

}  // namespace qsvd
