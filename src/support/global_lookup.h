// Name lookup as a Python function's global lookup does it.
#pragma once

#include <nanobind/nanobind.h>

namespace support {

// globals[name], else the builtin `name`, else NameError "name 'x' is not defined".
nanobind::object lookup_global(nanobind::handle globals, const char* name);

// The builtins as they were when the package's first module body ran (taken then, kept for
// the process): what Call::is_original compares a builtin name with.
nanobind::dict builtins_at_load();

}  // namespace support
