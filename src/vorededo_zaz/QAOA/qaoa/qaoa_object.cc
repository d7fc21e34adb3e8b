// The QAOA object: its construction from a problem, the three circuit pieces (initial
// state, phase separator, mixer), the layered circuit and its simulation.
#include <optional>
#include <vector>

#include "exact_readout.h"
#include "python_values.h"
#include "qaoa.h"
#include "sdk_circuits.h"
#include "tarnix/circuit.h"

namespace qaoa_solver {

namespace {

// The register of an operator problem: its highest Z index plus one, so that every index
// has a qubit even when some index in between is unused. A factor other than Z would be
// dropped by the phase separator and by the energies, so it is refused here.
nb::object diagonal_register_size(nb::handle terms) {
  nb::object highest = nb::none();
  for (nb::handle term : terms) {
    for (nb::handle factor : term.attr("paulis")()) {
      if (!truthy(factor.attr("is_Z")())) {
        support::raise(PyExc_ValueError,
                       "the QAOA cost operator must be diagonal (Z and identity terms only), got the factor ",
                       factor.attr("pauli_char")(), factor.attr("qbit")());
      }
      nb::object qubit = factor.attr("qbit")();
      if (highest.is_none() || qubit > highest) highest = qubit;
    }
  }
  return highest.is_none() ? nb::object(nb::int_(0)) : highest + nb::int_(1);
}

}  // namespace

// __init__(self, problem, init_circuit=None, mixer_circuit=None, norm=False)
nb::object qaoa_init(Call& call) {
  nb::handle self = call[0], problem = call[1];
  for (const char* option : {"optimizer", "shots", "optimize_type", "temperature", "alpha", "loss_type"}) {
    nb::setattr(self, option, nb::none());
  }
  nb::setattr(self, "problem", problem);
  nb::setattr(self, "operator", nb::none());

  nb::object sp = call.global("sp");
  nb::object variables = nb::none();
  nb::object count;
  if (is_instance(problem, sp.attr("Basic"))) {
    nb::setattr(self, "problem", sp.attr("simplify")(problem));
    // Variables are numbered by the symbols as given, so that one that simplification
    // removes keeps its index and qubit (and carries no term) in the operator and energies.
    variables = nb::tuple(symbols_by_name(problem.attr("atoms")(sp.attr("Symbol"))));
    count = nb::int_(nb::len(variables));
    nb::setattr(self, "operator", sympy_problem_operator(call, nb::getattr(self, "problem"), variables, call[4]));
  } else if (is_instance(problem, call.global("Hamiltonian"))) {
    nb::setattr(self, "problem", problem.attr("pauli_operator")());
    nb::setattr(self, "operator", problem.attr("pauli_operator")());
    count = diagonal_register_size(problem.attr("terms")());
  } else if (is_instance(problem, call.global("PauliOperator"))) {
    nb::setattr(self, "operator", problem);
    count = diagonal_register_size(problem.attr("terms")());
  } else {
    support::raise(PyExc_TypeError, "problem must be a sympy expression or a PauliOperator");
  }

  nb::setattr(self, "problem_dimension", count);
  nb::setattr(self, "init_circuit", call[2]);
  nb::setattr(self, "mixer_circuit", call[3]);
  nb::setattr(self, "layer", nb::none());
  nb::setattr(self, "iter", nb::int_(0));
  nb::setattr(self, "circuit_iter", nb::int_(0));
  nb::setattr(self, "energy_dict", nb::dict());
  nb::setattr(self, "_variables", variables);
  return nb::none();
}

// _init_circuit(self, qlist): the user's initial state, else a Hadamard on every qubit.
nb::object qaoa_init_circuit(Call& call) {
  nb::handle self = call[0], qlist = call[1];
  nb::object init_circuit = nb::getattr(self, "init_circuit");
  if (init_circuit.is_none()) return call.global("hadamard_circuit")(qlist);
  return init_circuit(qlist);
}

namespace {

// phase_separator(gamma): exp(-i gamma H) without its identity part, H the object's
// operator as it is when the builder is called.
nb::object phase_separator(Call& call) {
  nb::handle self = call.captured(0), qlist = call.captured(1);
  nb::object built = call.global("pauli_z_operator_to_circuit")(nb::getattr(self, "operator"), qlist, call[0]);
  return built[0];
}

// RX(q, -2 beta) on every qubit, built in C++ when the arguments are plain.
std::optional<nb::object> compiled_default_mixer(Call& call, nb::handle qlist, nb::handle beta) {
  const std::optional<double> b = float_operand(beta);
  const std::optional<std::vector<int>> qubits = plain_qubits(qlist);
  if (!b || !qubits || !builds_with_sdk(call, {"QCircuit", "RX"})) return std::nullopt;
  const double angle = (-*b) * 2;
  tarnix::Circuit circuit;
  for (int q : *qubits) circuit.append(tarnix::Gate::make(tarnix::GateKind::RX, {q}, {angle}));
  return nb::cast(std::move(circuit));
}

// mixer(beta), the default: exp(+i beta X) on every qubit, as RX(q, -2 beta).
nb::object default_mixer(Call& call) {
  nb::handle qlist = call.captured(0), beta = call[0];
  if (std::optional<nb::object> built = compiled_default_mixer(call, qlist, beta)) return *built;
  nb::object circuit = call.global("QCircuit")();
  nb::object angle = (-nb::borrow(beta)) * nb::int_(2);
  for (nb::handle q : qlist) nb::object ignored = circuit << call.global("RX")(q, angle);
  return circuit;
}

// mixer(beta) with the user's builder, read from the object at each call; it receives -2 beta.
nb::object user_mixer(Call& call) {
  nb::handle self = call.captured(0), qlist = call.captured(1);
  nb::object angle = (-nb::borrow(call[0])) * nb::int_(2);
  return nb::getattr(self, "mixer_circuit")(qlist, angle);
}

}  // namespace

// _phase_circuit(self, qlist) -> builder of one argument gamma
nb::object qaoa_phase_circuit(Call& call) {
  return call.closure({.name = "phase_separator", .params = {{"gamma"}}, .body = phase_separator},
                      nb::make_tuple(call[0], call[1]));
}

// _mixer_circuit(self, qlist) -> builder of one argument beta
nb::object qaoa_mixer_circuit(Call& call) {
  nb::handle self = call[0], qlist = call[1];
  if (nb::getattr(self, "mixer_circuit").is_none()) {
    return call.closure({.name = "mixer", .params = {{"beta"}}, .body = default_mixer}, nb::make_tuple(qlist));
  }
  return call.closure({.name = "mixer", .params = {{"beta"}}, .body = user_mixer}, nb::make_tuple(self, qlist));
}

// _qaoa_circuit(self, qlist, gammas, betas): the initial state, then per layer the phase
// separator and the mixer, both builders made afresh for every layer.
nb::object qaoa_qaoa_circuit(Call& call) {
  nb::handle self = call[0], qlist = call[1], gammas = call[2], betas = call[3];
  // The first circuit fixes the layer count; later lengths of the angles do not change it.
  if (nb::getattr(self, "layer").is_none()) nb::setattr(self, "layer", nb::int_(nb::len(gammas)));
  nb::object circuit = call.global("QCircuit")();
  nb::object ignored = circuit << self.attr("_init_circuit")(qlist);
  for (nb::handle i : support::builtin("range")(nb::getattr(self, "layer"))) {
    nb::object phase = self.attr("_phase_circuit")(qlist)(gammas[i]);
    nb::object appended = circuit << phase;
    nb::object mixer = self.attr("_mixer_circuit")(qlist)(betas[i]);
    ignored = appended << mixer;
  }
  nb::setattr(self, "circuit", circuit);
  return circuit;
}

Outcomes simulate_qaoa_circuit(Call& call, nb::handle self, nb::handle gammas, nb::handle betas, nb::handle shots,
                               bool probabilities_suffice) {
  nb::object cpuqvm = call.global("CPUQVM");
  nb::object qvm = cpuqvm();
  nb::object prog = call.global("QProg")(nb::getattr(self, "problem_dimension"));
  nb::object qlist = prog.attr("qubits")();
  nb::object ignored = prog << self.attr("_qaoa_circuit")(qlist, gammas, betas);

  std::optional<Outcomes> result;
  if (shots.equal(nb::int_(-1))) {
    if (probabilities_suffice) result = read_exact_in_cpp(call, cpuqvm, prog, qlist);
    if (!result) {
      qvm.attr("run")(prog, nb::arg("shots") = 1);
      nb::object probabilities = qvm.attr("result")().attr("get_prob_dict")();
      result.emplace(call.global("parse_quantum_result_dict")(probabilities, qlist, nb::arg("select_max") = -1));
    }
  } else if (shots > nb::int_(0)) {
    ignored = prog << call.global("measure_all")(qlist, qlist);
    qvm.attr("run")(prog, nb::arg("shots") = shots);
    result.emplace(qvm.attr("result")().attr("get_prob_dict")(qlist));
  } else {
    support::raise(PyExc_ValueError, "Invalid shots number: ", shots);
  }
  increment(self, "circuit_iter");
  return std::move(*result);
}

// run_qaoa_circuit(self, gammas, betas, shots=-1): exact probabilities for shots -1, else
// the frequencies of `shots` measurements of every qubit.
nb::object qaoa_run_qaoa_circuit(Call& call) {
  return simulate_qaoa_circuit(call, call[0], call[1], call[2], call[3], false).dict();
}

}  // namespace qaoa_solver
