// Signatures written as Python text, compiled by the interpreter as a `def` statement.
#pragma once

#include <nanobind/nanobind.h>

#include <vector>

#include "support/exact_type.h"
#include "support/function.h"

namespace support {

// What a function's signature text defines, compiled once per definition and module.
struct CompiledSignature {
  nanobind::object prototype;   // `def <text>: pass` run in a copy of the module namespace
  nanobind::str name;
  nanobind::tuple params;       // the positional-or-keyword parameter names, interned
  nanobind::object defaults;    // tuple of the trailing defaults, or None
  nanobind::object var_kwargs;  // name of **kwargs, or None
  std::vector<Exact> exact;     // the exact-type check each parameter's annotation asks for
};

// The compiled signature of `def` in the module namespace `globals`. Compiled the first time
// a definition is made in a namespace and kept for the process (closures are made often).
// A body whose parameter count does not match the signature is refused with SystemError.
const CompiledSignature& compiled_signature(const FunctionDef& def, nanobind::dict globals);

}  // namespace support
