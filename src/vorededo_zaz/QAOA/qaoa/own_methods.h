// Which methods of a QAOA object are still the class's own: the losses and the simulation
// take C++ shortcuts only where a subclass or the instance has not replaced a method that
// the Python road would call.
#pragma once

#include <nanobind/nanobind.h>

namespace qaoa_solver {

namespace nb = nanobind;

enum class OwnMethod { calculate_energy, run_qaoa_circuit, loss_function_default };

// Records the class's own functions (module.cc, once the class is made).
void remember_own_methods(nb::handle cls);

// `bound` is the class's own `which`, bound to `self` (what getattr(self, name) gives when
// nothing replaced it).
bool is_own_method(nb::handle bound, nb::handle self, OwnMethod which);

}  // namespace qaoa_solver
