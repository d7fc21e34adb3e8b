// The circuit a fixed builder fills, gate by gate, on the positions of its qubit list.
//
//   RegisterCircuit cir(call, q_list);
//   cir.gate("CNOT", {1, 3});                    // cir << CNOT(q_list[1], q_list[3])
//   cir.gate("CR", {1, 2}, {-pi / 2});           // cir << CR(q_list[1], q_list[2], -pi / 2)
//   cir.controlled(2, "U3", {3}, {a, b, c});     // cir << U3(q_list[3], a, b, c).control(q_list[2])
//   return cir.circuit();
//
// Gates are made by the module globals of their names, looked up at each gate as the
// Python builders look them up, and qubits are read from q_list at each gate, so a list
// too short fails with its IndexError at the first gate that needs the missing position.
#pragma once

#include <initializer_list>

#include "support/support.h"

class RegisterCircuit {
 public:
  RegisterCircuit(support::Call& call, nanobind::handle q_list);

  // cir << NAME(q_list[qubits]..., angles...)
  RegisterCircuit& gate(const char* name, std::initializer_list<int> qubits, std::initializer_list<double> angles = {});
  // cir << NAME(q_list[qubits]..., angles...).control(q_list[control])
  RegisterCircuit& controlled(int control, const char* name, std::initializer_list<int> qubits,
                              std::initializer_list<double> angles = {});

  nanobind::object circuit() const { return circuit_; }

 private:
  nanobind::object make(const char* name, std::initializer_list<int> qubits, std::initializer_list<double> angles);

  support::Call& call_;
  nanobind::handle q_list_;
  nanobind::object circuit_;
};
