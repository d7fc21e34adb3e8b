#include "register_circuit.h"

namespace nb = nanobind;
namespace py = support::py;

RegisterCircuit::RegisterCircuit(support::Call& call, nb::handle q_list)
    : call_(call), q_list_(q_list), circuit_(call.global("QCircuit")()) {}

nb::object RegisterCircuit::make(const char* name, std::initializer_list<int> qubits,
                                 std::initializer_list<double> angles) {
  nb::object constructor = call_.global(name);
  nb::list arguments;
  for (int position : qubits) arguments.append(py::item(q_list_, position));
  for (double angle : angles) arguments.append(py::floating(angle));
  return constructor(*arguments);
}

RegisterCircuit& RegisterCircuit::gate(const char* name, std::initializer_list<int> qubits,
                                       std::initializer_list<double> angles) {
  py::append(circuit_, make(name, qubits, angles));
  return *this;
}

RegisterCircuit& RegisterCircuit::controlled(int control, const char* name, std::initializer_list<int> qubits,
                                             std::initializer_list<double> angles) {
  nb::object gate = make(name, qubits, angles);
  py::append(circuit_, gate.attr("control")(py::item(q_list_, control)));
  return *this;
}
