// The direct road of QuantumKernel_drevik.evaluate: kernel entries from the feature states.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "brossim.h"
#include "kernel_matrix.h"
#include "tarnix/memory_limits.h"
#include "tarnix/sampler.h"

namespace brossim {

namespace py = support::py;
using support::Call;

namespace {

// The π of np.pi, when it is a float.
std::optional<double> numpy_pi(Call& call) {
  nb::object pi = call.global("np").attr("pi");
  if (!PyFloat_CheckExact(pi.ptr())) return std::nullopt;
  return PyFloat_AS_DOUBLE(pi.ptr());
}

// The register size of the circuit road, when it is an integer the run accepts: at least
// the two entangled qubits, at most the row width, and a register the simulator can hold.
std::optional<std::size_t> register_size(nb::handle n_qbits, std::size_t width) {
  const std::optional<long long> n = py::plain_integer_in(n_qbits, 2, static_cast<long long>(width));
  if (!n || !tarnix::register_fits(*n)) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// The shortcut's guard on the data: the features that enter the circuit are all finite. A
// NaN or an infinity leaves the whole matrix to the circuit road, which reports it.
bool features_finite(const py::FloatRows& rows, std::size_t n) {
  for (std::size_t i = 0; i < rows.count; ++i) {
    if (!support::all_finite(std::span<const double>(rows.row(i), n))) return false;
  }
  return true;
}

// True while every module global that the circuit road of an entry calls is the module's own.
bool circuit_road_is_original(Call& call) {
  return support::all_original(
      call, {"np", "_run_circuit", "_build_circuit", "CPUQVM", "QProg", "QCircuit", "CNOT", "U1", "U2", "measure"});
}

// What a run of 1024 shots makes of an all-zero probability p: the frequency of the
// all-zero outcome, or 0.0001 when it never occurs (the key is missing from the counts).
double sampled_entry(double p) {
  const std::int64_t zeros = tarnix::sample_binomial(kShots, std::clamp(p, 0.0, 1.0));
  return zeros > 0 ? static_cast<double>(zeros) / static_cast<double>(kShots) : 0.0001;
}

}  // namespace

DirectRoad::DirectRoad(const KernelFill& fill, nb::object n_qbits, double pi, py::FloatRows x_rows,
                       py::FloatRows y_rows, std::size_t n)
    : fill_(fill),
      n_qbits_(std::move(n_qbits)),
      pi_(pi),
      x_rows_(std::move(x_rows)),
      y_rows_(std::move(y_rows)),
      x_states_(x_rows_.values.data(), x_rows_.count, x_rows_.width, n, pi),
      y_states_(y_rows_.values.data(), y_rows_.count, y_rows_.width, n, pi),
      mus_(fill.mus),
      nus_(fill.nus),
      kernel_(fill.kernel, x_rows_.count, y_rows_.count) {}

std::unique_ptr<DirectRoad> DirectRoad::prepare(Call& call, const KernelFill& fill) {
  if (!circuit_road_is_original(call)) return nullptr;
  nb::object n_qbits = nb::getattr(fill.self, "_n_qbits");
  const std::optional<double> pi = numpy_pi(call);
  if (!pi) return nullptr;
  std::optional<py::FloatRows> x_rows = py::exact_float_rows(fill.x_vec);
  std::optional<py::FloatRows> y_rows = py::exact_float_rows(fill.y_vec);
  // Rows compared feature by feature and states of the same n_qbits features: both sets as
  // wide, each holding all its rows. One set's matrix is square, so that every mirrored entry
  // lies in it.
  if (!x_rows || !y_rows || x_rows->width != y_rows->width ||
      (fill.is_symmetric && x_rows->count != y_rows->count)) {
    return nullptr;
  }
  const std::optional<std::size_t> n = register_size(n_qbits, x_rows->width);
  if (!n || !features_finite(*x_rows, *n) || !features_finite(*y_rows, *n)) return nullptr;
  std::unique_ptr<DirectRoad> road(
      new DirectRoad(fill, std::move(n_qbits), *pi, std::move(*x_rows), std::move(*y_rows), *n));
  // The matrix is written in place: np.zeros must have made one of the rows' shape, in C order.
  if (!road->mus_.is_int64() || !road->nus_.is_int64() || !road->kernel_.valid()) return nullptr;
  return road;
}

bool DirectRoad::open(Call& call) const {
  return circuit_road_is_original(call) && nb::getattr(fill_.self, "_n_qbits").is(n_qbits_) && numpy_pi(call) == pi_;
}

bool DirectRoad::rows_equal(std::size_t i, std::size_t j) const {
  const double* x = x_rows_.row(i);
  const double* y = y_rows_.row(j);
  for (std::size_t k = 0; k < x_rows_.width; ++k) {
    if (!(x[k] == y[k])) return false;
  }
  return true;
}

void DirectRoad::store(std::size_t i, std::size_t j, double value) {
  kernel_.data()[i * y_rows_.count + j] = value;
  if (fill_.is_symmetric) kernel_.data()[j * y_rows_.count + i] = value;
}

void DirectRoad::store_by_circuit(Call& call, Py_ssize_t p) {
  const PairRows pair = pair_rows(fill_, p);
  if (stored_if_equal(call, fill_, pair)) return;
  store_entry(fill_, nb::make_tuple(pair.i, pair.j), entry_of_run(call, fill_, pair.x_i, pair.y_j));
}

void DirectRoad::fill(Call& call, Py_ssize_t start, Py_ssize_t end, py::SignalWatch& signals) {
  // The pair list and the bounds come from functions looked up at call time (np.triu_indices,
  // np.indices, range, min): a position or a row index outside the arrays is left to numpy's
  // indexing, which raises its IndexError or counts a negative one from the end.
  const std::size_t pairs = std::min(mus_.size(), nus_.size());
  const auto x_count = static_cast<std::int64_t>(x_rows_.count), y_count = static_cast<std::int64_t>(y_rows_.count);
  for (Py_ssize_t p = start; p < end; ++p) {
    signals.step();
    if (p < 0 || static_cast<std::size_t>(p) >= pairs) {
      store_by_circuit(call, p);
      continue;
    }
    const std::int64_t mu = mus_.integers()[p], nu = nus_.integers()[p];
    if (mu < 0 || mu >= x_count || nu < 0 || nu >= y_count) {
      store_by_circuit(call, p);
      continue;
    }
    const auto i = static_cast<std::size_t>(mu), j = static_cast<std::size_t>(nu);
    if (rows_equal(i, j)) {
      store(i, j, 1.0);
      continue;
    }
    const double probability = zero_probability(x_states_, i, y_states_, j);
    if (std::isfinite(probability)) {
      store(i, j, sampled_entry(probability));
    } else {
      store_by_circuit(call, p);
    }
  }
}

}  // namespace brossim
