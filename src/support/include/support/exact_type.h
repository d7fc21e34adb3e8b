// The exact-type check for parameters declared list, dict, int or str.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>

#include "support/api.h"

namespace support {

// The type a parameter is declared with. `any` is not checked; the others accept only
// an object whose type is exactly that built-in type: a subclass of list, a tuple for a
// list, a bool or a numpy integer for an int are all refused.
enum class Exact : std::uint8_t { any, list, dict, int_, str };

// Raises TypeError "Argument 'NAME' has incorrect type (expected list, got tuple)" unless
// `value` has exactly the declared type. `none_allowed` lets None pass; functions made
// with support::FunctionDef set it for parameters whose default is None, and only there.
SUPPORT_API void require_exact(nanobind::handle value, Exact declared, const char* name,
                               bool none_allowed = false);

}  // namespace support
