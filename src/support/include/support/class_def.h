// Plain Python classes made from C++: type(name, bases, namespace) with methods made
// from FunctionDefs, as a `class` statement at module level makes them.
#pragma once

#include <vector>

#include "support/function.h"

namespace support {

// A class made by Module::def_class. Its namespace holds, in order, __module__ (the
// module's name), __qualname__ (`name`), __doc__ (only when `doc` is given) and the
// methods in the order listed, each with the qualified name "<name>.<method>"; the
// metaclass is derived from the bases as a class statement derives it, so a subclass of
// an SDK class (a nanobind class) works. Instances keep their state in their __dict__:
// a method sets attributes with nanobind::setattr(self, "attr", value), in the order the
// attributes are documented. Methods can call super() through Call::super. A definition
// made with support::static_method becomes a static method (staticmethod(f)).
struct ClassDef {
  const char* name;
  std::vector<const char*> bases;  // module globals naming the bases; empty: object
  const char* doc = nullptr;
  std::vector<FunctionDef> methods;
};

}  // namespace support
