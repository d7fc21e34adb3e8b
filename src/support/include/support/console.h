// Console output and built-in names, looked up in the builtins module at call time so
// that sys.stdout redirection, pytest's capture and patched builtins all apply.
#pragma once

#include <nanobind/nanobind.h>

#include <utility>

#include "support/api.h"

namespace support {

// builtins.<name> as it is bound now (AttributeError if it is missing).
SUPPORT_API nanobind::object builtin(const char* name);

// print(*args, **kwargs) through builtins.print; arguments are converted as nanobind
// converts call arguments, and keywords work as usual:
//   support::print("Iteration", k, "value", v);
//   support::print(line, nanobind::arg("end") = "");
template <class... Args>
void print(Args&&... args) {
  builtin("print")(std::forward<Args>(args)...);
}

}  // namespace support
