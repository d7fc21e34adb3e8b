// The simulator wrapper _QMachine and the two program helpers around the sampled run:
// _init_cir, the preliminary run, and _measure_cir, the measurement program.
#include "QPCA.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// _QMachine.__init__(self, q_bit_count, c_bit_count): a simulator of its own and the qubit
// list of a program of q_bit_count qubits (the program itself is not kept). No classical
// bits are allocated, so c_bit_count is not read.
nb::object QMachine_init(Call& call, nb::handle self, nb::handle q_bit_count, nb::handle) {
  nb::setattr(self, "machine", call.global("CPUQVM")());
  nb::setattr(self, "q_list", call.global("QProg")(q_bit_count).attr("qubits")());
  return nb::none();
}

// _QMachine.__del__(self): nothing to release; the simulator goes with the instance.
nb::object QMachine_del(nb::handle) { return nb::none(); }

extern const support::ClassDef QMachine_class = {
    .name = "_QMachine",
    .bases = {},
    .methods = {support::def<QMachine_init>("__init__(self, q_bit_count, c_bit_count)"),
                support::def<QMachine_del>("__del__(self)")}};

// _init_cir(qm, state_vector, n=2): runs the identity on the wrapper's first qubit for 1000
// shots and returns what run returns. The data are not encoded: state_vector and n are not
// read, and the sampled run that follows on the same simulator replaces this result.
nb::object init_cir(Call& call, nb::handle qm, nb::handle, nb::handle) {
  nb::object prog = call.global("QProg")();
  py::append(prog, call.global("I")(py::item(qm.attr("q_list"), 0)));
  return qm.attr("machine").attr("run")(prog, 1000);
}

extern const support::FunctionDef init_cir_def = support::def<init_cir>("_init_cir(qm, state_vector, n=2)");

// _measure_cir(prog, q_list, c_list): a new program measuring q_list[i] into c_list[i];
// the caller appends it to its own program, which is not read here.
nb::object measure_cir(Call& call, nb::handle, nb::handle q_list, nb::handle c_list) {
  nb::object qc = call.global("QProg")();
  py::append(qc, call.global("measure")(q_list, c_list));
  return qc;
}

extern const support::FunctionDef measure_cir_def = support::def<measure_cir>("_measure_cir(prog, q_list, c_list)");
