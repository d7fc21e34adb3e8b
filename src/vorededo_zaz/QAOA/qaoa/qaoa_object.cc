// The QAOA object: its construction from a problem, the three circuit builders (initial
// state, phase separator, mixer), the layered circuit and its simulation.
#include <optional>

#include "qaoa.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

const char* const qaoa_class_doc = R"(Quantum approximate optimisation of a binary problem.

The problem is a polynomial in binary sympy symbols, or a diagonal ``PauliOperator`` or
``Hamiltonian`` (Z and identity terms). Outcome keys carry variable 0 in the right-most
character.

Parameters
----------
problem : sympy expression, PauliOperator or Hamiltonian
    The objective to minimise.
init_circuit : callable, default None
    Builder of the initial state, called with the qubit list; None gives Hadamards.
mixer_circuit : callable, default None
    Builder of the mixer, called with the qubit list and the angle -2 beta; None gives
    RX(q, -2 beta) on every qubit.
norm : bool, default False
    Normalise the operator of a sympy problem (see ``problem_to_z_operator``).

References
----------
Farhi, Goldstone, Gutmann, "A quantum approximate optimization algorithm",
arXiv:1411.4028 (2014).
Barkoutsos, Nannicini, Robert, Tavernelli, Woerner, "Improving variational quantum
optimization using CVaR", Quantum 4, 256 (2020).

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> probabilities, parameters, loss = QAOA(x0 + x1 - 2 * x0 * x1).run(layer=1)
)";

namespace {

// The register of an operator problem: its highest Z index plus one, so that every index
// has a qubit even when some index in between is unused. A factor other than Z would be
// dropped by the phase separator and by the energies, so it is refused here.
nb::object diagonal_register_size(nb::handle terms) {
  nb::object highest = nb::none();
  py::SignalWatch signals;
  for (nb::handle term : terms) {
    signals.step();
    for (nb::handle factor : term.attr("paulis")()) {
      if (!py::truthy(factor.attr("is_Z")())) {
        support::raise(PyExc_ValueError,
                       "the QAOA cost operator must be diagonal (Z and identity terms only), got the factor ",
                       factor.attr("pauli_char")(), factor.attr("qbit")());
      }
      nb::object qubit = factor.attr("qbit")();
      if (highest.is_none() || py::gt(qubit, highest)) highest = qubit;
    }
  }
  return highest.is_none() ? py::integer(0) : py::add(highest, py::integer(1));
}

}  // namespace

nb::object qaoa_init(Call& call, nb::handle self, nb::handle problem, nb::handle init_circuit,
                     nb::handle mixer_circuit, nb::handle norm) {
  for (const char* option : {"optimizer", "shots", "optimize_type", "temperature", "alpha", "loss_type"}) {
    nb::setattr(self, option, nb::none());
  }
  nb::setattr(self, "problem", problem);
  nb::setattr(self, "operator", nb::none());

  nb::object sp = call.global("sp");
  nb::object variables = nb::none();
  nb::object count;
  if (py::isinstance(problem, sp.attr("Basic"))) {
    nb::setattr(self, "problem", sp.attr("simplify")(problem));
    // Variables are numbered by the symbols as given, so that one that simplification
    // removes keeps its index and qubit (and carries no term) in the operator and energies.
    variables = nb::tuple(symbols_by_name(problem.attr("atoms")(sp.attr("Symbol"))));
    count = py::integer(static_cast<long long>(py::len(variables)));
    nb::setattr(self, "operator", sympy_problem_operator(call, nb::getattr(self, "problem"), variables, norm));
  } else if (py::isinstance(problem, call.global("Hamiltonian"))) {
    nb::setattr(self, "problem", problem.attr("pauli_operator")());
    nb::setattr(self, "operator", problem.attr("pauli_operator")());
    count = diagonal_register_size(problem.attr("terms")());
  } else if (py::isinstance(problem, call.global("PauliOperator"))) {
    nb::setattr(self, "operator", problem);
    count = diagonal_register_size(problem.attr("terms")());
  } else {
    support::raise(PyExc_TypeError, "problem must be a sympy expression or a PauliOperator");
  }

  nb::setattr(self, "problem_dimension", count);
  nb::setattr(self, "init_circuit", init_circuit);
  nb::setattr(self, "mixer_circuit", mixer_circuit);
  nb::setattr(self, "layer", nb::none());
  nb::setattr(self, "iter", py::integer(0));
  nb::setattr(self, "circuit_iter", py::integer(0));
  nb::setattr(self, "energy_dict", nb::dict());
  nb::setattr(self, "_variables", variables);
  return nb::none();
}

const support::FunctionDef qaoa_init_def =
    support::def<qaoa_init>("__init__(self, problem, init_circuit=None, mixer_circuit=None, norm=False)");

// _init_circuit(self, qlist): the user's initial state, else a Hadamard on every qubit.
nb::object init_circuit(Call& call, nb::handle self, nb::handle qlist) {
  nb::object builder = nb::getattr(self, "init_circuit");
  if (builder.is_none()) return call.global("hadamard_circuit")(qlist);
  return builder(qlist);
}

const support::FunctionDef init_circuit_def = support::def<init_circuit>("_init_circuit(self, qlist)");

namespace {

// phase_separator(gamma): exp(-i gamma H) without its identity part, H the object's
// operator as it is when the builder is called.
nb::object phase_separator(Call& call, nb::handle gamma) {
  nb::handle self = call.captured(0), qlist = call.captured(1);
  nb::object built = call.global("pauli_z_operator_to_circuit")(nb::getattr(self, "operator"), qlist, gamma);
  return py::item(built, 0);
}

// mixer(beta), the default: exp(+i beta X) on every qubit, as RX(q, -2 beta).
nb::object default_mixer(Call& call, nb::handle beta) {
  nb::handle qlist = call.captured(0);
  nb::object circuit = call.global("QCircuit")();
  nb::object angle = py::mul(py::neg(beta), py::integer(2));
  for (nb::handle q : qlist) py::append(circuit, call.global("RX")(q, angle));
  return circuit;
}

// mixer(beta) with the user's builder, read from the object at each call; it receives -2 beta.
nb::object user_mixer(Call& call, nb::handle beta) {
  nb::handle self = call.captured(0), qlist = call.captured(1);
  nb::object angle = py::mul(py::neg(beta), py::integer(2));
  return nb::getattr(self, "mixer_circuit")(qlist, angle);
}

}  // namespace

// _phase_circuit(self, qlist) -> builder of one argument gamma
nb::object phase_circuit(Call& call, nb::handle self, nb::handle qlist) {
  static const support::FunctionDef phase_separator_def = support::def<phase_separator>("phase_separator(gamma)");
  return call.closure(phase_separator_def, nb::make_tuple(self, qlist));
}

const support::FunctionDef phase_circuit_def = support::def<phase_circuit>("_phase_circuit(self, qlist)");

// _mixer_circuit(self, qlist) -> builder of one argument beta
nb::object mixer_circuit(Call& call, nb::handle self, nb::handle qlist) {
  static const support::FunctionDef default_mixer_def = support::def<default_mixer>("mixer(beta)");
  static const support::FunctionDef user_mixer_def = support::def<user_mixer>("mixer(beta)");
  if (nb::getattr(self, "mixer_circuit").is_none()) return call.closure(default_mixer_def, nb::make_tuple(qlist));
  return call.closure(user_mixer_def, nb::make_tuple(self, qlist));
}

const support::FunctionDef mixer_circuit_def = support::def<mixer_circuit>("_mixer_circuit(self, qlist)");

// _qaoa_circuit(self, qlist, gammas, betas): the initial state, then per layer the phase
// separator and the mixer, both builders made afresh for every layer.
nb::object qaoa_circuit(Call& call, nb::handle self, nb::handle qlist, nb::handle gammas, nb::handle betas) {
  // The first circuit fixes the layer count; later lengths of the angles do not change it.
  if (nb::getattr(self, "layer").is_none()) nb::setattr(self, "layer", py::integer(static_cast<long long>(py::len(gammas))));
  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, self.attr("_init_circuit")(qlist));
  for (nb::handle i : support::builtin("range")(nb::getattr(self, "layer"))) {
    py::check_signals();
    nb::object phase = self.attr("_phase_circuit")(qlist)(py::item(gammas, i));
    nb::object appended = py::lshift(circuit, phase);
    nb::object mixer = self.attr("_mixer_circuit")(qlist)(py::item(betas, i));
    py::append(appended, mixer);
  }
  nb::setattr(self, "circuit", circuit);
  return circuit;
}

const support::FunctionDef qaoa_circuit_def = support::def<qaoa_circuit>("_qaoa_circuit(self, qlist, gammas, betas)");

Outcomes simulate_qaoa_circuit(Call& call, nb::handle self, nb::handle gammas, nb::handle betas, nb::handle shots,
                               bool probabilities_suffice) {
  const bool sdk_simulator = call.is_original("CPUQVM");
  nb::object qvm = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(nb::getattr(self, "problem_dimension"));
  nb::object qlist = prog.attr("qubits")();
  py::append(prog, self.attr("_qaoa_circuit")(qlist, gammas, betas));

  std::optional<Outcomes> result;
  if (py::eq(shots, py::integer(-1))) {
    if (probabilities_suffice && sdk_simulator) result = read_exact_in_cpp(call, prog, qlist);
    if (!result) {
      qvm.attr("run")(prog, nb::arg("shots") = 1);
      nb::object probabilities = qvm.attr("result")().attr("get_prob_dict")();
      result.emplace(call.global("parse_quantum_result_dict")(probabilities, qlist, nb::arg("select_max") = -1));
    }
  } else if (py::gt(shots, py::integer(0))) {
    py::append(prog, call.global("measure_all")(qlist, qlist));
    qvm.attr("run")(prog, nb::arg("shots") = shots);
    result.emplace(qvm.attr("result")().attr("get_prob_dict")(qlist));
  } else {
    support::raise(PyExc_ValueError, "Invalid shots number: ", shots);
  }
  nb::setattr(self, "circuit_iter", py::add(nb::getattr(self, "circuit_iter"), py::integer(1)));
  return std::move(*result);
}

// run_qaoa_circuit(self, gammas, betas, shots=-1): exact probabilities for shots -1, else
// the frequencies of `shots` measurements of every qubit.
nb::object run_qaoa_circuit(Call& call, nb::handle self, nb::handle gammas, nb::handle betas, nb::handle shots) {
  return simulate_qaoa_circuit(call, self, gammas, betas, shots, false).dict();
}

const support::FunctionDef run_qaoa_circuit_def = support::def<run_qaoa_circuit>(
    "run_qaoa_circuit(self, gammas, betas, shots=-1)", R"(Simulate the QAOA circuit for given angles.

Parameters
----------
gammas, betas : sequence of float
    The phase and mixer angles of each layer.
shots : int, default -1
    -1 for exact probabilities, or a positive number of measurements.

Returns
-------
dict
    Outcome keys (qubit 0 right-most) to probabilities or frequencies.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> round(QAOA(x0 + x1).run_qaoa_circuit([0.0], [0.0])["00"], 12)
0.25
)");
