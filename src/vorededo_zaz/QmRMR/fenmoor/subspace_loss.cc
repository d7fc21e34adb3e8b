// cal_loss without the 2^n outcome dict. For finite angles every outcome outside the
// weight-select_num subspace has probability exactly 0, and its term (energy * 0.0) adds
// a zero that changes no sum, provided every energy is finite. So the loss needs only the
// C(n, k) probabilities, simulated in C++ (weight_subspace.h), and their energies, which
// do not depend on the angles: they are computed once by numpy, as the Python road
// computes them, and kept while the objective and the register stay the same.
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fenmoor.h"
#include "tarnix/memory_limits.h"
#include "weight_subspace.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

using fenmoor::WeightSubspace;

// The contents of an objective array as numpy's matrix product reads them.
struct ArrayContents {
  bool integral = false;  // int64, else float64
  std::vector<long long> shape;
  std::vector<unsigned char> bytes;

  bool operator==(const ArrayContents&) const = default;
};

// An error of numpy's that the Python road would meet and report: any Exception, but not
// KeyboardInterrupt (or another BaseException), which must stop the call.
bool is_ordinary_error(const nb::python_error& error) { return error.matches(PyExc_Exception); }

// np.asarray(value) of a list or numpy array of exactly this shape, C-contiguous native
// float64 or int64 (the arrays whose matrix products come out as those numbers' scalars).
// nullopt for anything else, numpy's errors included: the Python road reports those.
std::optional<ArrayContents> contents_of(Call& call, nb::handle value, std::vector<long long> shape) try {
  nb::object np = call.global("np");
  if (!PyList_CheckExact(value.ptr()) && !value.type().is(np.attr("ndarray"))) return std::nullopt;
  nb::object array = np.attr("asarray")(value);
  nb::list expected_shape;
  for (long long d : shape) expected_shape.append(py::integer(d));
  if (!py::eq(array.attr("shape"), nb::tuple(expected_shape)) || !py::truthy(array.attr("flags").attr("c_contiguous"))) {
    return std::nullopt;
  }
  const py::ArrayView view(array.attr("reshape")(-1));
  if (!view.is_float64() && !view.is_int64()) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(view.doubles());
  return ArrayContents{view.is_int64(), std::move(shape), std::vector<unsigned char>(data, data + 8 * view.size())};
} catch (const nb::python_error& error) {
  if (!is_ordinary_error(error)) throw;
  return std::nullopt;
}

// Every energy of every one of the 2^n outcomes is finite: integers are, and float sums of
// entries whose magnitudes add up to at most 2^1000 cannot overflow in any order.
bool energies_surely_finite(const ArrayContents& a) {
  if (a.integral) return true;
  std::vector<double> values(a.bytes.size() / 8);
  std::memcpy(values.data(), a.bytes.data(), a.bytes.size());
  if (!support::all_finite(values)) return false;
  double total = 0.0;
  for (double v : values) total += std::fabs(v);
  return total <= 0x1p+1000;
}

// A numpy float64 or int64 scalar as the double that its product with a float uses.
std::optional<double> scalar_value(nb::handle value) {
  if (py::is_numpy_float64(value)) return PyFloat_AsDouble(value.ptr());
  if (!py::is_static_type_named(value.ptr(), "numpy.int64")) return std::nullopt;
  return static_cast<double>(nb::cast<long long>(value));
}

// The energies of the subspace's outcomes, for one objective.
struct EnergyTable {
  ArrayContents quadratic, linear;
  WeightSubspace subspace;
  std::vector<double> linear_terms;     // (-x @ linear), by state
  std::vector<double> quadratic_terms;  // ((x @ quadratic) @ x), by state

  bool serves(int n, int k, const ArrayContents& q, const ArrayContents& l) const {
    return subspace.qubits() == n && subspace.ones() == k && quadratic == q && linear == l;
  }
};

// The one table kept between calls (a selection run evaluates one objective 601 times). A
// call holds the table it reads by a reference of its own: a signal handler or another
// thread that evaluates another objective meanwhile keeps a new table in its place, and the
// call goes on reading the one it took. Read and replaced under the GIL.
std::shared_ptr<const EnergyTable> kept_table;

// np.array([int(c) for c in key]) for the key of `state`: feature j is key character j,
// the bit n-1-j of the state.
nb::object selection_bits(Call& call, std::uint64_t state, int n) {
  nb::list bits;
  for (int j = 0; j < n; ++j) bits.append(py::integer(static_cast<long long>((state >> (n - 1 - j)) & 1u)));
  return call.global("np").attr("array")(bits);
}

// The two energy terms of the outcome `state` as cal_loss's loop computes them, with the
// caller's own objects: (-x @ linear) and ((x @ quadratic) @ x). nullopt when numpy fails or
// gives other scalars (the Python road then meets the same).
std::optional<std::pair<double, double>> energy_terms(Call& call, nb::handle self, std::uint64_t state, int n) try {
  nb::object x = selection_bits(call, state, n);
  const std::optional<double> e1 = scalar_value(py::matmul(py::neg(x), nb::getattr(self, "linear")));
  const std::optional<double> e2 = scalar_value(py::matmul(py::matmul(x, nb::getattr(self, "quadratic")), x));
  if (!e1 || !e2) return std::nullopt;
  return std::pair{*e1, *e2};
} catch (const nb::python_error& error) {
  if (!is_ordinary_error(error)) throw;
  return std::nullopt;
}

// The energies of every outcome of the subspace, or nullopt as energy_terms. Ctrl-C stops it
// (there are C(n, k) outcomes, each with two matrix products).
std::optional<EnergyTable> energy_table(Call& call, nb::handle self, int n, int k, ArrayContents q, ArrayContents l) {
  EnergyTable table{std::move(q), std::move(l), WeightSubspace(n, k), {}, {}};
  for (std::uint64_t state : table.subspace.states()) {
    py::check_signals();
    const std::optional<std::pair<double, double>> terms = energy_terms(call, self, state, n);
    if (!terms) return std::nullopt;
    table.linear_terms.push_back(terms->first);
    table.quadratic_terms.push_back(terms->second);
  }
  return table;
}

// Whether the objective still holds the arrays the table was made for. A signal handler may
// change it while the table is made, from energies read one by one off the attributes as the
// Python road reads them: the call then uses the table, but the next one makes its own.
bool objective_unchanged(Call& call, nb::handle self, const EnergyTable& table) {
  const int n = table.subspace.qubits();
  return contents_of(call, nb::getattr(self, "quadratic"), {n, n}) == table.quadratic &&
         contents_of(call, nb::getattr(self, "linear"), {n}) == table.linear;
}

bool python_road_is_original(Call& call, nb::handle self) {
  return support::all_original(call, {"np", "CPUQVM", "QProg", "QCircuit", "X", "CNOT", "RY", "control", "range",
                                      "parse_quantum_result_dict"}) &&
         support::is_original_in(call.global("parse_quantum_result_dict"), "sum") &&
         call.is_own_method(self, "Circuit") && call.is_own_method(self, "get_theory") &&
         call.is_own_method(self, "cal_loss");
}

// The angles the ansatz reads, when all are there and finite: a NaN or infinite angle takes
// the road through the simulator, whose probabilities the toolkit's parser then refuses.
std::optional<std::vector<double>> finite_angles(nb::handle para, int n) {
  const py::ArrayView view(para);
  const auto needed = static_cast<std::size_t>((n / 2) * (n - 1));
  if (!view.is_float64() || view.size() < needed) return std::nullopt;
  std::vector<double> angles(view.doubles(), view.doubles() + needed);
  if (!support::all_finite(angles)) return std::nullopt;
  return angles;
}

}  // namespace

std::optional<LossTerms> weight_subspace_loss(Call& call, nb::handle self, nb::handle para) {
  if (!python_road_is_original(call, self)) return std::nullopt;
  // A register the Python road could not simulate and read as a dict takes that road, to
  // fail as it fails.
  const std::optional<long long> qubits = py::plain_integer_in(nb::getattr(self, "qb_num"), 1, 62);
  if (!qubits || !tarnix::fits_in_memory(*qubits + 7)) return std::nullopt;
  const int n = static_cast<int>(*qubits);
  const std::optional<long long> ones = py::plain_integer_in(nb::getattr(self, "select_num"), 0, n);
  const std::optional<std::vector<double>> angles = finite_angles(para, n);
  if (!ones || !angles) return std::nullopt;
  const int k = static_cast<int>(*ones);
  std::optional<ArrayContents> q = contents_of(call, nb::getattr(self, "quadratic"), {n, n});
  std::optional<ArrayContents> l = contents_of(call, nb::getattr(self, "linear"), {n});
  if (!q || !l) return std::nullopt;

  std::shared_ptr<const EnergyTable> table = kept_table;
  if (!table || !table->serves(n, k, *q, *l)) {
    if (!energies_surely_finite(*q) || !energies_surely_finite(*l)) return std::nullopt;
    // The old table's memory goes before the new table's is taken (unless a call in progress
    // still reads it).
    table.reset();
    kept_table.reset();
    std::optional<EnergyTable> made = energy_table(call, self, n, k, std::move(*q), std::move(*l));
    if (!made) return std::nullopt;
    table = std::make_shared<const EnergyTable>(std::move(*made));
    if (objective_unchanged(call, self, *table)) kept_table = table;
  }
  const std::vector<double> p = table->subspace.probabilities(angles->data());
  LossTerms terms{0.0, 0.0};
  for (std::size_t i = 0; i < p.size(); ++i) {
    terms.loss1 = table->linear_terms[i] * p[i] + terms.loss1;
    terms.loss2 = table->quadratic_terms[i] * p[i] + terms.loss2;
  }
  return terms;
}
