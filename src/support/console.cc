// Built-in names looked up when they are used.
#include "support/console.h"

namespace nb = nanobind;

namespace support {

nb::object builtin(const char* name) {
  return nb::module_::import_("builtins").attr(name);
}

}  // namespace support
