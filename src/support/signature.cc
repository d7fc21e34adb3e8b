// __signature__ of a function: the inspect.Signature that inspect.signature() returns, read
// from the Python function its signature text was compiled into.
#include <nanobind/nanobind.h>

#include "function_object.h"

namespace nb = nanobind;

namespace support {

PyObject* function_signature(PyObject* function, void*) {
  try {
    const FunctionState& s = state_of(function);
    nb::object inspect = nb::module_::import_("inspect");
    // Empty once the garbage collector has cleared the function (it is unreachable then).
    if (!s.prototype.is_valid()) return inspect.attr("Signature")().release().ptr();
    return inspect.attr("signature")(s.prototype).release().ptr();
  } catch (...) {
    translate_current_exception();
  }
  return nullptr;
}

}  // namespace support
