// The swap test of two one-qubit states, _ClorvaneCircuit: the ancilla of H, the two
// states, a controlled exchange and H again reads 1 with probability (1 - |<a|b>|^2) / 2.
#include <algorithm>
#include <cmath>

#include "Clorvane.h"
#include "tarnix/sampler.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace clorvane {

namespace {

// P(ancilla reads 1) for the states cos(theta/2)|0> + e^{i phi} sin(theta/2)|1>: a quarter of
// one minus the cosine of the angle between their Bloch vectors, clipped into [0, 1]
// against rounding.
double probability_of_one(double theta0, double phi0, double theta, double phi) {
  const double p = (1 - std::cos(theta0) * std::cos(theta) - std::sin(theta0) * std::sin(theta) * std::cos(phi - phi0)) / 4;
  return std::clamp(p, 0.0, 1.0);
}

}  // namespace

// The 1024 shots of the program are independent draws of the ancilla, so the count of ones
// is one Binomial(1024, p) draw, taken from the SDK's own generator as the SDK's sampling
// would take it. The angles must be finite numbers U3 takes as they are (floats or ints):
// a NaN or infinite angle makes the SDK's state, and so its sampling, fail, which the
// simulation itself then reports.
std::optional<std::int64_t> sampled_ones(Call& call, nb::handle theta0, nb::handle phi0, nb::handle theta,
                                         nb::handle phi) {
  if (!support::all_original(call, {"CPUQVM", "QProg", "QCircuit", "H", "U3", "SWAP", "measure", "draw_qprog"})) {
    return std::nullopt;
  }
  const std::optional<double> t0 = py::float_operand(theta0), p0 = py::float_operand(phi0),
                              t1 = py::float_operand(theta), p1 = py::float_operand(phi);
  if (!t0 || !p0 || !t1 || !p1) return std::nullopt;
  const double angles[] = {*t0, *p0, *t1, *p1};
  if (!support::all_finite(angles)) return std::nullopt;
  return tarnix::sample_binomial(kShots, probability_of_one(*t0, *p0, *t1, *p1));
}

}  // namespace clorvane

namespace {

// {"0": zeros / 1024, "1": ones / 1024}, a key only where some shot read it: get_prob_dict
// of the measured ancilla.
nb::object ancilla_frequencies(std::int64_t ones) {
  nb::dict frequencies;
  const std::int64_t zeros = clorvane::kShots - ones;
  if (zeros > 0) frequencies["0"] = py::floating(static_cast<double>(zeros) / clorvane::kShots);
  if (ones > 0) frequencies["1"] = py::floating(static_cast<double>(ones) / clorvane::kShots);
  return frequencies;
}

// The swap-test program on the SDK: qubits 0 and 1 carry the states, qubit 2 the ancilla,
// measured alone into classical bit 2 and sampled 1024 times.
nb::object swap_test_on_the_sdk(Call& call, nb::handle theta0, nb::handle phi0, nb::handle theta, nb::handle phi) {
  nb::object qvm = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(3);
  nb::object qlist = prog.attr("qubits")();
  nb::object q0 = py::item(qlist, 0), q1 = py::item(qlist, 1), ancilla = py::item(qlist, 2);
  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, call.global("H")(ancilla));
  py::append(circuit, call.global("U3")(q0, theta0, phi0, 0));
  py::append(circuit, call.global("U3")(q1, theta, phi, 0));
  py::append(circuit, call.global("SWAP")(q0, q1).attr("control")(ancilla));
  py::append(circuit, call.global("H")(ancilla));
  py::append(prog, circuit);
  py::append(prog, call.global("measure")(ancilla, ancilla));
  call.global("draw_qprog")(prog);
  qvm.attr("run")(prog, clorvane::kShots);
  return qvm.attr("result")().attr("get_prob_dict")(py::make_list(ancilla));
}

}  // namespace

// _ClorvaneCircuit(theta0, phi0, theta, phi): the ancilla's frequencies over 1024 shots of
// the swap test of U3(theta0, phi0, 0)|0> and U3(theta, phi, 0)|0>. The drawing of the
// program, discarded, is skipped when no simulation runs.
nb::object ClorvaneCircuit(Call& call, nb::handle theta0, nb::handle phi0, nb::handle theta, nb::handle phi) {
  if (std::optional<std::int64_t> ones = clorvane::sampled_ones(call, theta0, phi0, theta, phi)) {
    return ancilla_frequencies(*ones);
  }
  return swap_test_on_the_sdk(call, theta0, phi0, theta, phi);
}
extern const support::FunctionDef ClorvaneCircuit_def = support::def<ClorvaneCircuit>(
    "_ClorvaneCircuit(theta0, phi0, theta, phi)",
    R"(Runs the swap test of two one-qubit states and returns the ancilla's measured distribution.

Each state is U3(theta, phi, 0)|0> = cos(theta/2)|0> + e^{i phi} sin(theta/2)|1>; the ancilla
reads 1 with probability (1 - |<a|b>|^2) / 2.

Parameters
----------
theta0, phi0 : float
    Polar angle and azimuth of the first state, in radians.
theta, phi : float
    Polar angle and azimuth of the second state, in radians.

Returns
-------
dict
    The frequencies of "0" and "1" over 1024 shots; a key is absent when no shot read it.

Examples
--------
>>> from vorededo_zaz.QKmeans.Clorvane import _ClorvaneCircuit
>>> _ClorvaneCircuit(0.0, 0.0, 0.0, 1.0)
{'0': 1.0}
)");
