// Name lookup as a Python function's global lookup does it.
#pragma once

#include <nanobind/nanobind.h>

namespace support {

// globals[name], else the builtin `name`, else NameError "name 'x' is not defined".
nanobind::object lookup_global(nanobind::handle globals, const char* name);

// dict[key], held, or an invalid object when the key is missing (or the dict is null).
nanobind::object dict_entry(PyObject* dict, PyObject* key);

// Records the interpreter's builtins as they stand now; only the first call counts (the
// package's first module, at load).
void remember_original_builtins();

// The guard of C++ shortcuts: true while `name`, looked up as a function of the module
// looks it up (`globals`, then the builtins), still gives what it gave at load. That is the
// object the module body bound (recorded in `originals`), or, for a name the body never
// bound, the builtin recorded by remember_original_builtins, not shadowed by a global.
bool is_original_global(nanobind::handle globals, nanobind::handle originals, nanobind::handle name);

}  // namespace support
