// The interpreter's import statements, step by step, for module bodies.
#pragma once

#include <nanobind/nanobind.h>

namespace support {

// IMPORT_NAME: builtins.__import__(name, globals, globals, fromlist, level), with the
// leading dots of `dotted` as the level ("..plugin": level 2, name "plugin").
nanobind::object import_name(const char* dotted, nanobind::dict globals, nanobind::handle fromlist);

// IMPORT_FROM: attribute `name` of `module`, else the submodule from sys.modules, else the
// interpreter's ImportError ("cannot import name 'x' from 'm' (path)").
nanobind::object import_from_attribute(nanobind::handle module, nanobind::handle name);

// `from X import *` into `globals`: __all__ if X has it, else the names of X's __dict__
// not starting with "_", in order. Returns the names it bound, in that order.
nanobind::list import_all_from(nanobind::handle module, nanobind::dict globals);

}  // namespace support
