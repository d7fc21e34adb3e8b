#include "own_methods.h"

#include <array>

namespace qaoa_solver {

namespace {

constexpr std::array<const char*, 3> kNames = {"calculate_energy", "run_qaoa_circuit", "_loss_function_default"};
std::array<PyObject*, kNames.size()> own_functions{};  // set once at load, kept for the process

}  // namespace

void remember_own_methods(nb::handle cls) {
  for (std::size_t i = 0; i < kNames.size(); ++i) own_functions[i] = nb::getattr(cls, kNames[i]).release().ptr();
}

bool is_own_method(nb::handle bound, nb::handle self, OwnMethod which) {
  return PyMethod_Check(bound.ptr()) && PyMethod_GET_FUNCTION(bound.ptr()) == own_functions[static_cast<std::size_t>(which)] &&
         PyMethod_GET_SELF(bound.ptr()) == self.ptr();
}

}  // namespace qaoa_solver
