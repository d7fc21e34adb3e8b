// The support layer of the fifteen algorithm modules: what makes a C++ extension module
// behave, to its users, like the Python module it stands for. Include this header.
//
// Usage, by example (a module `vorededo_zaz.X.demo`, built with
//   tarnix_add_module(vorededo_zaz.X.demo src/vorededo_zaz/X/demo.cc LINK vorededo_support)):
//
//   #include "support/support.h"
//   namespace nb = nanobind;
//   using support::Call;
//   using support::Exact;
//
//   // def scale(values: list, factor=2.0): ...   (the body gets the bound arguments)
//   nb::object scale(Call& call) {
//     nb::handle values = call[0], factor = call[1];
//     if (nb::len(values) == 0) support::raise(PyExc_ValueError, "empty list: ", values);
//     nb::object np = call.global("np");            // looked up now: users may patch it
//     support::print("scaling", nb::len(values), "values");   // builtins.print
//     return np.attr("asarray")(values) * factor;
//   }
//
//   // A closure: def make(k): def inner(q): ... return inner
//   nb::object inner(Call& call) { return call.captured(0) + call[0]; }
//   nb::object make(Call& call) {
//     return call.closure({.name = "inner", .params = {{"q"}}, .body = inner},
//                         nb::make_tuple(call[0]));     // qualname "make.<locals>.inner"
//   }
//
//   // A method; call[0] is self, state lives in the instance __dict__.
//   nb::object counter_init(Call& call) {
//     nb::setattr(call[0], "count", call[1]);
//     return nb::none();
//   }
//
//   SUPPORT_MODULE(demo, m) {                        // the last part of the import name
//     support::Module body(m);                       // statements run and bind in order
//     body.import_as("numpy", "np");                 // import numpy as np
//     body.import_from("scipy.optimize", {"minimize"});
//     body.import_from(".", {"spsa"});               // from . import spsa
//     body.import_star("..plugin");                  // from ..plugin import *
//     body.def({.name = "scale",
//               .params = {{"values", Exact::list}, {"factor", Exact::any, 2.0}},
//               .body = scale,
//               .doc = "Scales the values."});
//     body.def({.name = "make", .params = {{"k"}}, .body = make});
//     body.def_class({.name = "Counter", .bases = {}, .doc = "Counts.",
//                     .methods = {{.name = "__init__",
//                                  .params = {{"self"}, {"count", Exact::int_, 0}},
//                                  .body = counter_init},
//                                 {.name = "_check", .params = {{"x"}}, .body = check,
//                                  .static_method = true}}});
//     body.def_class({.name = "Sub", .bases = {"Counter"}, ...});  // bases: module globals
//     // a default computed at load: {"gamma", Exact::any, body.global("np").attr("pi")}
//     // other defaults: -1, 1e-3, true, "PXY", nb::none() (None; lets None pass Exact)
//   }
//
// Rules the headers below spell out:
//   - function.h: FunctionDef, Param, Default, Call (arguments, **kwargs, captured
//     values, call-time globals, super(), closures); CPython's argument errors.
//   - class_def.h: ClassDef, classes made with type(name, bases, namespace).
//   - module.h: Module (import statements, def, def_class, bind) and SUPPORT_MODULE.
//   - exact_type.h: the list/dict/int/str check, also callable by hand.
//   - message.h: support::message / support::raise, values written as str() writes them.
//   - console.h: support::print and support::builtin.
// Errors: raise with support::raise (any exception type) or let nanobind raise; a Python
// error from anything the body calls passes to the caller unchanged, so do not catch and
// re-wrap nanobind::python_error.
// Python semantics in bodies: compare, add, negate with the C API (PyObject_RichCompareBool,
// PyNumber_*) or nanobind operators, so user types and numpy scalars behave as in Python;
// sum with call.global("sum") where the interpreter's sum is meant (it is compensated for
// floats); iterate a list by index with PyList_GetItemRef when the loop calls back into
// Python (a callback may change the list).
#pragma once

#include "support/class_def.h"
#include "support/console.h"
#include "support/exact_type.h"
#include "support/function.h"
#include "support/message.h"
#include "support/module.h"
