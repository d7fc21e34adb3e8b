// Name lookup as a Python function's global lookup does it.
#pragma once

#include <nanobind/nanobind.h>

namespace support {

// globals[name], else the builtin `name`, else NameError "name 'x' is not defined".
nanobind::object lookup_global(nanobind::handle globals, const char* name);

}  // namespace support
