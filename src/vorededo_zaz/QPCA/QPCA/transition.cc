// The transition, flag and reverse transition circuits between the phase-estimation stage
// and its inverse. The transition permutes the basis values of the phase qubits (q1, q2)
// (for four features with the work qubit q7), the flag circuit sets q0 unless both phase
// qubits are 0, and the reverse transition undoes the permutation.
#include "QPCA.h"
#include "register_circuit.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// _transition_cir(q_list, n=2)
nb::object transition_cir(Call& call, nb::handle q_list, nb::handle n) {
  RegisterCircuit cir(call, q_list);
  cir.gate("X", {2});
  if (has_features(n, 2)) cir.gate("CNOT", {2, 1});
  if (has_features(n, 4)) cir.gate("TOFFOLI", {1, 2, 7}).gate("X", {2}).gate("CNOT", {7, 1});
  return cir.circuit();
}

extern const support::FunctionDef transition_cir_def = support::def<transition_cir>("_transition_cir(q_list, n=2)");

// _cnot_cir(q_list): flips q0 unless q1 and q2 are both 0, leaving them as they were.
nb::object cnot_cir(Call& call, nb::handle q_list) {
  RegisterCircuit cir(call, q_list);
  cir.gate("X", {1}).gate("X", {2});
  cir.gate("TOFFOLI", {1, 2, 0});
  cir.gate("X", {1}).gate("X", {2});
  cir.gate("X", {0});
  return cir.circuit();
}

extern const support::FunctionDef cnot_cir_def = support::def<cnot_cir>("_cnot_cir(q_list)");

// _transition_reverse_cir(q_list, n=2): the transition's self-inverse gates in reverse order.
nb::object transition_reverse_cir(Call& call, nb::handle q_list, nb::handle n) {
  RegisterCircuit cir(call, q_list);
  if (has_features(n, 2)) cir.gate("CNOT", {2, 1});
  if (has_features(n, 4)) cir.gate("CNOT", {7, 1}).gate("X", {2}).gate("TOFFOLI", {1, 2, 7});
  cir.gate("X", {2});
  return cir.circuit();
}

extern const support::FunctionDef transition_reverse_cir_def =
    support::def<transition_reverse_cir>("_transition_reverse_cir(q_list, n=2)");
