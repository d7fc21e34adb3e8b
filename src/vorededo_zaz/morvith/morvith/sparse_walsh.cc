// The retained Walsh coefficients without sympy. sympy's fwht adds and subtracts 53-bit
// floats rounded to nearest, which is what double arithmetic does, so a butterfly in
// double precision gives the same numbers (in the normal range, which the inputs are held
// to). The selection must then break ties among equal magnitudes as numpy's argsort of
// an object array does (its generic quicksort), not as its float64 argsort does: the
// magnitudes are sorted as an object array of floats, which compare as the sympy numbers do.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "morvith.h"
#include "tarnix/walsh_hadamard.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using namespace nb::literals;

namespace {

// The Python road's inputs, when the double-precision road gives its very numbers.
struct WalshInputs {
  std::vector<double> amp;
  int qubits_num;
  std::size_t kept;  // how many coefficients survive: min(cut, len(amp))
};

bool is_power_of_two(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The shortcut's guard: finite (a NaN or an infinity is left to the Python road, which
// meets it as users see it do), and far enough from overflow and from subnormal numbers
// that no sum, difference or quotient of the transform leaves the normal range, where
// sympy's unbounded exponents and doubles would part.
bool in_normal_range(const std::vector<double>& amp) {
  if (!support::all_finite(amp)) return false;
  double total = 0.0;
  for (double a : amp) {
    if (a != 0.0 && std::fabs(a) < 0x1p-900) return false;
    total += std::fabs(a);
  }
  return total <= 0x1p+1000;
}

bool is_exact_str(nb::handle value, const char* text) {
  return PyUnicode_CheckExact(value.ptr()) && PyUnicode_CompareWithASCIIString(value.ptr(), text) == 0;
}

std::optional<WalshInputs> walsh_inputs(Call& call, nb::handle self) {
  if (!support::all_original(call, {"np", "fwht", "float"}) || !call.is_own_method(self, "Transform") ||
      !call.is_own_method(self, "select_top_n_complex_numbers")) {
    return std::nullopt;
  }
  nb::object amp = nb::getattr(self, "amp");
  if (!is_exact_str(nb::getattr(self, "mode"), "walsh")) return std::nullopt;
  const std::optional<long long> qubits_num = py::exact_int_in(nb::getattr(self, "qubits_num"), 0, 62);
  const std::optional<long long> cut = py::exact_int_in(nb::getattr(self, "cut"), 1, INT64_MAX);
  if (!qubits_num || !cut) return std::nullopt;  // the Python road raises
  const py::ArrayView view(amp);
  if (!view.is_float64() || !is_power_of_two(view.size())) return std::nullopt;
  WalshInputs inputs{std::vector<double>(view.doubles(), view.doubles() + view.size()),
                     static_cast<int>(*qubits_num), 0};
  if (!in_normal_range(inputs.amp)) return std::nullopt;
  inputs.kept = static_cast<std::size_t>(std::min<long long>(*cut, static_cast<long long>(view.size())));
  return inputs;
}

// np.argsort(np.abs(coefficients)) as select_top_n_complex_numbers computes it for the
// object array of Transform.
nb::object argsort_of_magnitudes(Call& call, const std::vector<double>& coefficients) {
  nb::list magnitudes;
  py::SignalWatch signals;
  for (double c : coefficients) {
    signals.step();
    magnitudes.append(py::floating(std::fabs(c)));
  }
  nb::object np = call.global("np");
  return np.attr("argsort")(np.attr("array")(magnitudes, "dtype"_a = "O"));
}

}  // namespace

std::optional<nb::object> sparse_walsh_coefficients(Call& call, nb::handle self) {
  std::optional<WalshInputs> inputs = walsh_inputs(call, self);
  if (!inputs) return std::nullopt;
  std::vector<double>& w = inputs->amp;
  tarnix::walsh_hadamard(w);
  const double divisor = std::sqrt(std::ldexp(1.0, inputs->qubits_num));
  for (double& c : w) c /= divisor;

  // np.argsort may be the caller's own: anything but an int64 array of one index in
  // [0, size) per coefficient takes the Python road, which meets it as users see it do.
  nb::object order = argsort_of_magnitudes(call, w);
  const py::ArrayView indices(order);
  if (!indices.is_int64() || indices.size() != w.size()) return std::nullopt;
  std::vector<double> sparse(w.size(), 0.0);
  for (std::size_t r = w.size() - inputs->kept; r < w.size(); ++r) {
    const std::int64_t i = indices.integers()[r];
    if (i < 0 || static_cast<std::uint64_t>(i) >= w.size()) return std::nullopt;
    sparse[static_cast<std::size_t>(i)] = w[static_cast<std::size_t>(i)];
  }
  return py::float64_array(sparse.data(), sparse.size());
}
