// The direct road of QuantumKernel_drevik.evaluate: kernel entries from the feature states.
#include <algorithm>
#include <array>
#include <cmath>

#include <nanobind/stl/string.h>

#include "kernel_matrix.h"
#include "tarnix/register_size.h"
#include "tarnix/sampler.h"

namespace brossim {

namespace py = support::py;
using support::Call;

namespace {

constexpr std::int64_t kShots = 1024;

// Every module global that the circuit road of an entry calls.
constexpr std::array kCircuitRoad = {"np", "_run_circuit", "_build_circuit", "CPUQVM", "QProg",
                                     "QCircuit", "CNOT", "U1", "U2", "measure"};

// The largest integer below which every integer is a double.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

std::string dtype_kind(nb::handle array) { return nb::cast<std::string>(array.attr("dtype").attr("kind")); }
std::size_t dtype_size(nb::handle array) { return nb::cast<std::size_t>(array.attr("dtype").attr("itemsize")); }

// The elements of `array` as np.ascontiguousarray(array, dtype) lays them out, read as
// doubles; nullopt when numpy does not hand out a native buffer of that type.
std::optional<std::vector<double>> elements(Call& call, nb::handle array, const char* dtype) {
  nb::object np = call.global("np");
  nb::object flat = np.attr("ascontiguousarray")(array, nb::arg("dtype") = dtype).attr("reshape")(-1);
  py::ArrayView view(flat);
  if (view.is_float64()) return std::vector<double>(view.doubles(), view.doubles() + view.size());
  if (!view.is_int64()) return std::nullopt;
  std::vector<double> values(view.size());
  for (std::size_t k = 0; k < view.size(); ++k) {
    const double v = static_cast<double>(view.integers()[k]);
    if (std::fabs(v) >= kExactIntegers) return std::nullopt;  // float(v) would round it
    values[k] = v;
  }
  return values;
}

// The features of a data set, row-major, when float arithmetic and numpy's comparisons
// see exactly these doubles: a plain two-dimensional numpy array of float64, or of integers
// (bools included) that doubles hold exactly.
std::optional<std::vector<double>> exact_features(Call& call, nb::handle array) {
  if (!array.type().is(call.global("np").attr("ndarray")) || nb::cast<int>(array.attr("ndim")) != 2) {
    return std::nullopt;
  }
  const std::string kind = dtype_kind(array);
  const std::size_t size = dtype_size(array);
  if (kind == "f" && size == 8) return elements(call, array, "float64");
  if (kind == "b" || ((kind == "i" || kind == "u") && size < 8)) return elements(call, array, "float64");
  if (kind == "i") return elements(call, array, "int64");
  return std::nullopt;
}

// The π of np.pi, when it is a float.
std::optional<double> numpy_pi(Call& call) {
  nb::object pi = call.global("np").attr("pi");
  if (!PyFloat_CheckExact(pi.ptr())) return std::nullopt;
  return PyFloat_AS_DOUBLE(pi.ptr());
}

// The register size of the circuit road, when it is an int the run accepts: at least the
// two entangled qubits, at most the row width, and a register the simulator can hold.
std::optional<std::size_t> register_size(nb::handle n_qbits, std::size_t width) {
  if (!PyLong_CheckExact(n_qbits.ptr())) return std::nullopt;
  const long long n = PyLong_AsLongLong(n_qbits.ptr());
  if (n == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (n < 2 || static_cast<unsigned long long>(n) > width || !tarnix::register_fits(n)) return std::nullopt;
  return static_cast<std::size_t>(n);
}

// True while every module global that the circuit road of an entry calls is the module's own.
bool circuit_road_is_original(Call& call) {
  return std::all_of(kCircuitRoad.begin(), kCircuitRoad.end(), [&](const char* name) { return call.is_original(name); });
}

// What a run of 1024 shots makes of an all-zero probability p: the frequency of the
// all-zero outcome, or 0.0001 when it never occurs (the key is missing from the counts).
double sampled_entry(double p) {
  const std::int64_t zeros = tarnix::sample_binomial(kShots, std::clamp(p, 0.0, 1.0));
  return zeros > 0 ? static_cast<double>(zeros) / static_cast<double>(kShots) : 0.0001;
}

}  // namespace

DirectRoad::DirectRoad(const KernelFill& fill, nb::object n_qbits, double pi, std::vector<double> x_rows,
                       std::vector<double> y_rows, std::size_t width, std::size_t n)
    : fill_(fill),
      n_qbits_(std::move(n_qbits)),
      pi_(pi),
      x_rows_(std::move(x_rows)),
      y_rows_(std::move(y_rows)),
      width_(width),
      x_states_(x_rows_.data(), x_rows_.size() / width, width, n, pi),
      y_states_(y_rows_.data(), y_rows_.size() / width, width, n, pi),
      mus_(fill.mus),
      nus_(fill.nus),
      kernel_flat_(fill.kernel.attr("reshape")(-1)),
      kernel_(kernel_flat_, true),
      columns_(y_rows_.size() / width) {}

std::unique_ptr<DirectRoad> DirectRoad::prepare(Call& call, const KernelFill& fill) {
  if (!circuit_road_is_original(call)) return nullptr;
  nb::object n_qbits = nb::getattr(fill.self, "_n_qbits");
  const std::optional<double> pi = numpy_pi(call);
  if (!pi) return nullptr;
  std::optional<std::vector<double>> x_rows = exact_features(call, fill.x_vec);
  std::optional<std::vector<double>> y_rows = exact_features(call, fill.y_vec);
  if (!x_rows || !y_rows) return nullptr;
  const std::size_t width = nb::cast<std::size_t>(py::item(fill.x_vec.attr("shape"), 1));
  const std::optional<std::size_t> n = register_size(n_qbits, width);
  if (!n) return nullptr;
  std::unique_ptr<DirectRoad> road(
      new DirectRoad(fill, std::move(n_qbits), *pi, std::move(*x_rows), std::move(*y_rows), width, *n));
  if (!road->mus_.is_int64() || !road->nus_.is_int64() || !road->kernel_.is_float64()) return nullptr;
  if (road->kernel_.size() != (road->x_rows_.size() / width) * road->columns_) return nullptr;
  return road;
}

bool DirectRoad::open(Call& call) const {
  return circuit_road_is_original(call) && nb::getattr(fill_.self, "_n_qbits").is(n_qbits_) && numpy_pi(call) == pi_;
}

bool DirectRoad::rows_equal(std::size_t i, std::size_t j) const {
  const double* x = x_rows_.data() + i * width_;
  const double* y = y_rows_.data() + j * width_;
  for (std::size_t k = 0; k < width_; ++k) {
    if (!(x[k] == y[k])) return false;
  }
  return true;
}

void DirectRoad::store(std::size_t i, std::size_t j, double value) {
  kernel_.doubles()[i * columns_ + j] = value;
  if (fill_.is_symmetric) kernel_.doubles()[j * columns_ + i] = value;
}

void DirectRoad::store_by_circuit(Call& call, std::size_t i, std::size_t j) {
  nb::object x_i = py::item(fill_.x_vec, static_cast<Py_ssize_t>(i));
  nb::object y_j = py::item(fill_.y_vec, static_cast<Py_ssize_t>(j));
  store_entry(fill_, nb::make_tuple(i, j), entry_of_run(call, fill_, x_i, y_j));
}

void DirectRoad::fill(Call& call, Py_ssize_t start, Py_ssize_t end) {
  for (Py_ssize_t p = start; p < end; ++p) {
    const auto i = static_cast<std::size_t>(mus_.integers()[p]);
    const auto j = static_cast<std::size_t>(nus_.integers()[p]);
    if (rows_equal(i, j)) {
      store(i, j, 1.0);
      continue;
    }
    const double probability = zero_probability(x_states_, i, y_states_, j);
    if (std::isfinite(probability)) {
      store(i, j, sampled_entry(probability));
    } else {
      store_by_circuit(call, i, j);
    }
  }
}

}  // namespace brossim
