// The three steps of an iteration of IQAE: the next power of the Grover operator, the
// measurement of the result qubit, and the Chernoff-Hoeffding interval of its frequency.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "pytarnix3/python_threads.h"
#include "pytarnix3/readout.h"
#include "qae.h"
#include "tarnix/finite_angles.h"
#include "tarnix/repeated_block.h"

namespace qae {

namespace py = support::py;
using support::Call;

namespace {

double fractional_part(double x) { return x - std::trunc(x); }

// The largest scale factor K = 4k + 2 not above k_max, down to ratio·K_i, whose scaled interval
// [K·θl, K·θu] has both fractional parts in one half of a turn; the upper half is tried first.
// Counts stay below 2^53, so K and K·θ are what Python's int and float arithmetic give. A
// narrow interval may try some 10^15 candidates: signals are looked at every 1024 of them.
std::optional<std::pair<std::int64_t, bool>> next_power(std::int64_t k_max, double threshold, double theta_l,
                                                        double theta_u) {
  std::int64_t K = k_max - (((k_max - 2) % 4) + 4) % 4;
  py::SignalWatch signals;
  for (; static_cast<double>(K) >= threshold; K -= 4) {
    signals.step();
    const double fl = fractional_part(static_cast<double>(K) * theta_l);
    const double fu = fractional_part(static_cast<double>(K) * theta_u);
    if (fl <= fu && fu <= 0.5) return std::pair{(K - 2) / 4, true};
    if (fu >= fl && fl >= 0.5) return std::pair{(K - 2) / 4, false};
  }
  return std::nullopt;
}

}  // namespace

// _findnextk(self, k_i: int, theta_l: float, theta_u: float, up) -> (power, up)
nb::object iqae_findnextk(nb::handle self, nb::handle k_i, nb::handle theta_l_arg, nb::handle theta_u_arg,
                          nb::handle up) {
  const double theta_l = py::as_double(theta_l_arg), theta_u = py::as_double(theta_u_arg);
  nb::object ratio = nb::getattr(self, "ratio");
  if (py::le(ratio, py::integer(1))) support::raise(PyExc_ValueError, "ratio must be larger than 1");
  nb::object bigk_i = py::add(py::mul(py::integer(4), k_i), py::integer(2));
  if (theta_u - theta_l == 0.0) support::raise(PyExc_ZeroDivisionError, "float division");
  const double k_max = std::trunc(1.0 / (2.0 * (theta_u - theta_l)));
  // int() of a NaN bound, or of an interval so narrow that its inverse overflows, raises the
  // interpreter's ValueError or OverflowError.
  if (!std::isfinite(k_max)) py::int_of(py::floating(k_max));
  const double threshold = py::as_double(py::mul(ratio, bigk_i));
  if (!(std::fabs(k_max) < 0x1p53)) {
    support::raise(PyExc_OverflowError, "_findnextk: the interval [", theta_l, ", ", theta_u,
                   "] is too narrow for a power of the Grover operator");
  }
  if (auto found = next_power(static_cast<std::int64_t>(k_max), threshold, theta_l, theta_u)) {
    return nb::make_tuple(py::integer(found->first), nb::bool_(found->second));
  }
  return nb::make_tuple(k_i, up);
}

// _chernoff_confint(self, value: float, shots: int, max_rounds: int) -> (lower, upper), each
// clipped to the int 0 or 1.
nb::object iqae_chernoff_confint(Call& call, nb::handle self, nb::handle value_arg, nb::handle shots,
                                 nb::handle max_rounds) {
  nb::object np = call.global("np");
  nb::object value = py::floating(py::as_double(value_arg));
  nb::object spread = np.attr("log")(py::truediv(py::mul(py::integer(2), max_rounds), nb::getattr(self, "alpha")));
  nb::object eps = np.attr("sqrt")(py::truediv(spread, py::mul(py::integer(2), shots)));
  nb::object lower = py::sub(value, eps), upper = py::add(value, eps);
  if (py::lt(lower, py::integer(0))) lower = py::integer(0);
  if (py::gt(upper, py::integer(1))) upper = py::integer(1);
  return nb::make_tuple(lower, upper);
}

namespace {

// The qubit the Grover operator marks: the measured one, qlist[res_index], when res_index
// names one as list indexing reads it (an integer of any kind: a numpy integer set between
// runs marks the qubit it measures); else None, and amp_operator marks the last work qubit
// as its default does, while the measurement raises what list indexing raises.
nb::object marked_qubit(nb::handle qlist, nb::handle res_index) {
  if (!py::list_position(res_index, py::len(qlist))) return nb::none();
  return py::make_list(py::item(qlist, res_index));
}

// The most operators a measurement applies: the largest count of its 64-bit loops, as for
// the shots of a run.
constexpr long long kMaxCopies = std::numeric_limits<long long>::max();

// How many operators `for i in range(k)` appends: none for a negative k. A larger k than
// kMaxCopies is refused with an OverflowError, as _findnextk refuses an interval too narrow
// for a power it can compute.
long long copies_of(nb::handle k) {
  if (py::lt(k, py::integer(0))) return 0;
  if (py::gt(k, py::integer(kMaxCopies))) {
    support::raise(PyExc_OverflowError, "_measure: k = ", k,
                   " is too large for a power of the Grover operator (at most ", kMaxCopies, ")");
  }
  return nb::cast<long long>(k);
}

// A program of A, k Grover operators and the measurement can run with the operator compiled
// once and applied k times instead of k copies appended: when the machine is the SDK's own
// simulator and both `prog` (holding A so far) and the operator are the SDK's, with the
// operator inside the register A set up, A without a measurement (one made before the copies
// would come after them), every angle of both finite, and a shot count the run takes (any
// other count goes to the run, which refuses it in its own words). The operator's gates are
// taken then, as the copies appended there would take them: the Python code that runs
// before the measurement is appended (an index's __index__, measure_all) may change the
// operator's circuit afterwards, which changes no copy.
std::optional<tarnix::Circuit> unbuilt_copies_of(nb::handle machine, nb::handle prog, nb::handle grover,
                                                 nb::handle n_round) {
  const tarnix::Program* program = pytarnix3::program_of(prog);
  if (!pytarnix3::machine_of(machine) || !program || !grover.type().is(nb::type<tarnix::Circuit>())) {
    return std::nullopt;
  }
  const auto& block = nb::cast<const tarnix::Circuit&>(grover);
  if (program->has_measurements() || block.max_qubit() >= program->num_qubits() || !tarnix::angles_finite(*program) ||
      !tarnix::angles_finite(block.gates) || !py::exact_int_in(n_round, 0, std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return block;
}

// Runs `prog` (A and the measurement) with `copies` applications of `block` before the
// measurement, and leaves the result in the machine, as its run would.
void run_with_copies_unbuilt(nb::handle machine, nb::handle prog, const tarnix::Circuit& block, long long copies,
                             nb::handle n_round) {
  const tarnix::Program program = *pytarnix3::program_of(prog);
  const long long shots = nb::cast<long long>(n_round);  // a count the run takes (unbuilt_copies_of)
  pytarnix3::RunUnderWay run(*pytarnix3::machine_of(machine));
  std::shared_ptr<const tarnix::RunResult> result = [&] {
    const pytarnix3::WithoutGil release;
    return std::make_shared<const tarnix::RunResult>(tarnix::run_with_repeated_block(program, block, copies, shots));
  }();
  run.finish(std::move(result));  // with the GIL: other threads may read it
}

}  // namespace

// _measure(self, k: int, n_round: int) -> int: how often the result qubit read 1 in n_round
// shots of A followed by k Grover operators.
nb::object iqae_measure(Call& call, nb::handle self, nb::handle k, nb::handle n_round) {
  nb::object machine = nb::getattr(self, "machine");
  nb::object qlist = nb::getattr(self, "qlist");  // (clist is read by nothing)
  nb::object res_index = nb::getattr(self, "res_index");

  nb::dict keywords;
  keywords["in_operator"] = nb::getattr(self, "operatorA");
  keywords["q_input"] = qlist;
  if (nb::object flip = marked_qubit(qlist, res_index); !flip.is_none()) keywords["q_flip"] = flip;
  nb::object grover = call.global("amp_operator")(**keywords);

  nb::object prog = call.global("QProg")();
  py::append(prog, nb::getattr(self, "operatorA")(qlist));
  const long long copies = copies_of(k);
  const bool shown = py::truthy(nb::getattr(self, "draw"));
  nb::object machine_type = nb::getattr(self, "machine_type");
  // The k copies are built only where something may look at them (the printed program,
  // another machine); k reaches millions for a small epsilon.
  std::optional<tarnix::Circuit> unbuilt;
  if (!shown && py::eq(machine_type, nb::str("CPU"))) unbuilt = unbuilt_copies_of(machine, prog, grover, n_round);
  for (long long i = 0; !unbuilt && i < copies; ++i) {
    py::check_signals();
    py::append(prog, grover);
  }
  if (shown) support::print(prog);

  nb::list measured = py::make_list(py::item(qlist, res_index));
  nb::list into = py::make_list(py::item(qlist, py::sub(nb::getattr(self, "qnumber"), py::integer(1))));
  py::append(prog, call.global("measure_all")(measured, into));

  nb::object count;
  if (py::eq(machine_type, nb::str("CPU"))) {
    if (unbuilt) {
      run_with_copies_unbuilt(machine, prog, *unbuilt, copies, n_round);
    } else {
      machine.attr("run")(prog, n_round);
    }
    count = machine.attr("result")().attr("get_counts")().attr("get")("1");
  } else if (py::eq(machine_type, nb::str("Kesmar"))) {
    nb::object probabilities = machine.attr("full_amplitude_measure")(prog, n_round);
    count = py::int_of(py::mul(py::item(probabilities, nb::str("1")), n_round));
  } else {
    support::raise(PyExc_ValueError, "machine_type must be 'CPU' or 'Kesmar', not ", nb::repr(machine_type));
  }
  if (count.is_none()) return py::integer(0);
  if (!PyLong_CheckExact(count.ptr())) {
    support::raise(PyExc_TypeError, "Expected int, got ", support::type_of(count).attr("__name__"));
  }
  return count;
}

}  // namespace qae
