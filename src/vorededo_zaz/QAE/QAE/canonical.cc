// The canonical estimator QAE: phase estimation of the Grover operator on n_anc evaluation
// qubits, read from the exact probabilities of the evaluation register.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "controlled_powers.h"
#include "docstrings.h"
#include "phase_estimation_state.h"
#include "pytarnix3/python_threads.h"
#include "pytarnix3/readout.h"
#include "qae.h"
#include "tarnix/finite_angles.h"

namespace qae {

namespace py = support::py;
using support::Call;

namespace {

// self.res_index as a list: a value of another type is wrapped into a one-element list.
nb::object wrapped_res_index(nb::handle res_index) {
  if (PyList_CheckExact(res_index.ptr())) return nb::borrow(res_index);
  return py::make_list(res_index);
}

// -int(floor(log2(epsilon))) with numpy's log2 and floor: ε = 0 and ε < 0 raise the int
// conversion's OverflowError and ValueError after numpy's warning.
nb::object evaluation_qubit_count(Call& call, nb::handle epsilon) {
  nb::object np = call.global("np");
  nb::object floor_log = np.attr("floor")(np.attr("log2")(epsilon));
  return py::neg(py::int_of(floor_log));
}

// qlist[start:stop]
nb::object part(nb::handle qlist, Py_ssize_t start, Py_ssize_t stop) {
  return py::slice(qlist, py::integer(start), py::integer(stop));
}

// qlist[start:start + count], the sum taken as Python takes it: counts read from attributes
// may be as large as Py_ssize_t allows, where a C++ sum would overflow.
nb::object part_from(nb::handle qlist, Py_ssize_t start, Py_ssize_t count) {
  return py::slice(qlist, py::integer(start), py::add(py::integer(start), py::integer(count)));
}

// How many controlled copies of the operator evaluation qubit k takes: 2^k, taken as the
// most a loop can count beyond 62 (a count no run can reach).
long long copies_for(Py_ssize_t k) { return k < 63 ? 1LL << k : LLONG_MAX; }

}  // namespace

// __init__(self, operator_in=None, qnumber: int = 0, res_index=-1, epsilon: float = 1e-3,
//          target_state: str = '1')
nb::object qae_init(Call& call, nb::handle self, nb::handle operator_in, nb::handle qnumber, nb::handle res_index,
                    nb::handle epsilon, nb::handle target_state) {
  nb::object eps = py::floating(py::as_double(epsilon));
  nb::setattr(self, "operator", operator_in);
  nb::setattr(self, "epsilon", eps);
  nb::setattr(self, "qnumber", qnumber);
  nb::setattr(self, "machine_type", nb::str("CPU"));
  nb::setattr(self, "machine", call.global("CPUQVM")());
  nb::setattr(self, "n_anc", evaluation_qubit_count(call, eps));
  nb::setattr(self, "max_anc_qubits", py::integer(14));
  nb::setattr(self, "res_index", wrapped_res_index(res_index));
  nb::setattr(self, "target_state", target_state);
  if (py::lt(nb::getattr(self, "max_anc_qubits"), nb::getattr(self, "n_anc"))) {
    support::raise(PyExc_ValueError, "Require lower epsilon");
  }
  if (py::len(nb::getattr(self, "res_index")) != py::len(nb::getattr(self, "target_state"))) {
    support::raise(PyExc_ValueError, "the length of res_index and target_state not equal");
  }
  return nb::none();
}

nb::object qae_del(nb::handle) { return nb::none(); }

// _Q_cir(self, q_operator): the Grover operator on the work qubits: the phase flip of the
// target string, the inverse of the preparation A' (A, then the X layer), the reflection
// about the all-zero work state, and A'. Each RX(2π) is -1 on its own and a relative phase
// once the circuit is controlled.
nb::object qae_q_cir(Call& call, nb::handle self, nb::handle q_operator) {
  nb::setattr(self, "res_index", wrapped_res_index(nb::getattr(self, "res_index")));
  nb::object qnumber = nb::getattr(self, "qnumber");
  const std::vector<Py_ssize_t> positions = target_positions(call, nb::getattr(self, "res_index"), qnumber);
  const Py_ssize_t count = py::as_index(qnumber);
  nb::list targets, reflected;
  for (Py_ssize_t k : positions) targets.append(py::item(q_operator, k));
  nb::object t = py::item(targets, -1);
  for (Py_ssize_t k = 0; k < count; ++k) {
    if (k != positions.back()) reflected.append(py::item(q_operator, k));
  }

  nb::object circuit = call.global("QCircuit")();
  nb::object Z = call.global("Z"), RX = call.global("RX"), X = call.global("X");
  if (py::len(targets) == 1) {
    py::append(circuit, Z(t));
  } else {
    py::append(circuit, Z(t).attr("control")(py::slice(targets, nb::none(), py::integer(-1))));
  }
  py::append(circuit, RX(t, two_pi(call)));
  nb::object target_state = nb::getattr(self, "target_state");
  append_target_string_layer(call, circuit, target_state, targets);
  py::append(circuit, nb::getattr(self, "operator")(q_operator).attr("dagger")());
  // `reflected` is handed to the controls, which may keep it and change it from a gate's
  // code: the X layers read it through an iterator, as `for q in reflected` does.
  for (nb::handle q : nb::iter(reflected)) py::append(circuit, X(q));
  py::append(circuit, Z(t).attr("control")(reflected));
  py::append(circuit, RX(t, two_pi(call)).attr("control")(reflected));
  for (nb::handle q : nb::iter(reflected)) py::append(circuit, X(q));
  py::append(circuit, nb::getattr(self, "operator")(q_operator));
  append_target_string_layer(call, circuit, target_state, targets);
  return circuit;
}

namespace {

// The outcome the estimate is read from: the most probable key, the first in the dict's
// order among those within 1e-12 (relative) of the highest probability, so that outcomes
// whose probabilities differ only by rounding count as tied. A NaN among them (from a
// preparation with a NaN or infinite angle) leaves no most probable outcome.
nb::object most_probable_key(nb::handle probabilities) {
  // The (key, probability) pairs in a list of our own: reading a probability may run Python
  // code (a machine of the user's may return any mapping and values), which must not change
  // or free what the loops read.
  const nb::object pairs = py::checked(PySequence_List(probabilities.attr("items")().ptr()));
  std::vector<double> values;
  double highest = 0.0;
  for (nb::handle pair : pairs) {
    const double probability = py::as_double(py::item(pair, 1));
    if (!std::isfinite(probability)) {
      support::raise(PyExc_ValueError, "the probabilities of the evaluation register are not finite");
    }
    values.push_back(probability);
    highest = std::max(highest, probability);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] >= highest - 1e-12 * highest) return py::item(py::list_item(pairs, i), 0);
  }
  support::raise(PyExc_ValueError, "max() arg is an empty sequence");
}

}  // namespace

namespace {

// The run may be computed from one Grover operator (phase_estimation_state.h) instead of the
// program's controlled copies: the machine is the SDK's own simulator, and the Hadamard gate
// and the transform (with what it builds from) are the ones the module imported.
bool may_compute_from_one_operator(Call& call, nb::handle machine, Py_ssize_t evaluation_count) {
  if (evaluation_count < 1 || !pytarnix3::machine_of(machine)) return false;
  if (!call.is_original("H") || !call.is_original("QFT")) return false;
  nb::object qft = call.global("QFT");
  for (const char* name : {"QCircuit", "H", "CR", "SWAP"}) {
    if (!support::is_original_in(qft, name)) return false;
  }
  return true;
}

// The most qubits a state index can address.
constexpr Py_ssize_t kMaxRegister = 62;

// Leaves in the machine the result of the whole program, computed from A' (what `prog` holds)
// and the one operator every controlled power applies; false when `prog` or the operator
// reach beyond the work qubits, measure or hold an angle that is not finite, so that the
// program must be built and run.
bool computed_from_one_operator(nb::handle machine, nb::handle prog, const tarnix::Circuit& grover,
                                Py_ssize_t work_count, Py_ssize_t evaluation_count) {
  // Counts read from attributes may be any size: beyond what a state index can address they
  // are left to the program's run, which refuses them in its own words.
  if (work_count > kMaxRegister || evaluation_count > kMaxRegister) return false;
  const tarnix::Program* program = pytarnix3::program_of(prog);
  if (!program || program->has_measurements() || program->num_qubits() > work_count ||
      grover.max_qubit() >= work_count || !tarnix::angles_finite(*program) || !tarnix::angles_finite(grover.gates)) {
    return false;
  }
  const tarnix::Program preparation = *program;
  const tarnix::Circuit operator_copy = grover;
  pytarnix3::RunUnderWay run(*pytarnix3::machine_of(machine));
  std::shared_ptr<const tarnix::RunResult> result = [&] {
    const pytarnix3::WithoutGil release;
    tarnix::StateVector state = phase_estimation_state(preparation, operator_copy, static_cast<int>(work_count),
                                                       static_cast<int>(evaluation_count));
    return std::make_shared<const tarnix::RunResult>(tarnix::RunResult::exact(std::move(state)));
  }();
  run.finish(std::move(result));  // with the GIL: other threads may read it
  return true;
}

}  // namespace

// run(self): the estimate sin²(π·y/2^n_anc) of the most probable evaluation outcome y.
nb::object qae_run(Call& call, nb::handle self) {
  nb::object qnumber = nb::getattr(self, "qnumber");
  // A negative count (ε ≥ 2) runs with no evaluation qubit, like ε in [1, 2).
  nb::object n_anc = nb::getattr(self, "n_anc");
  if (py::lt(n_anc, py::integer(0))) n_anc = py::integer(0);
  nb::object qlist = call.global("QProg")(py::add(qnumber, n_anc)).attr("qubits")();
  const Py_ssize_t work_count = py::as_index(qnumber);
  const Py_ssize_t evaluation_count = py::as_index(n_anc);

  nb::list targets;
  for (Py_ssize_t k : target_positions(call, nb::getattr(self, "res_index"), qnumber)) targets.append(py::item(qlist, k));
  nb::object evaluation = part_from(qlist, work_count, evaluation_count);

  nb::object prog = call.global("QProg")();
  py::append(prog, nb::getattr(self, "operator")(part(qlist, 0, work_count)));
  append_target_string_layer(call, prog, nb::getattr(self, "target_state"), targets);
  nb::object machine = nb::getattr(self, "machine");
  ControlledPowers powers(call, prog, evaluation, may_compute_from_one_operator(call, machine, evaluation_count));
  for (Py_ssize_t k = 0; k < evaluation_count; ++k) {
    for (long long power = 0, copies = copies_for(k); power < copies; ++power) {
      py::check_signals();
      powers.add(self.attr("_Q_cir")(part(qlist, 0, work_count)), k);
    }
  }
  if (!powers.unbuilt() ||
      !computed_from_one_operator(machine, prog, powers.operator_circuit(), work_count, evaluation_count)) {
    powers.build();
    py::append(prog, call.global("QFT")(evaluation).attr("dagger")());
    machine.attr("run")(prog, 1000);
  }

  nb::object probabilities = machine.attr("result")().attr("get_prob_dict")(evaluation);
  nb::object y = call.global("int")(most_probable_key(probabilities), 2);
  nb::object angle = py::truediv(py::mul(y, call.global("pi")), py::pow(py::integer(2), n_anc));
  return py::pow(call.global("np").attr("sin")(angle), py::integer(2));
}

extern const support::ClassDef qae_class = {
    .name = "QAE",
    .bases = {},
    .doc = docs::kQAE,
    .methods = {support::def<qae_init>("__init__(self, operator_in=None, qnumber: int = 0, "
                                       "res_index: 'Union[int, List[int]]' = -1, epsilon: float = 1e-3, "
                                       "target_state: str = '1')"),
                support::def<qae_del>("__del__(self)"),
                support::def<qae_q_cir>("_Q_cir(self, q_operator)"),
                support::def<qae_run>("run(self)", docs::kQAERun)}};

}  // namespace qae
