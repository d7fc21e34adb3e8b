// The support layer of the fifteen algorithm modules: what makes a C++ extension module
// behave, to its users, like the Python module it stands for. Include this header.
//
// Usage, by example (a module `vorededo_zaz.X.demo`, built with
//   tarnix_add_module(vorededo_zaz.X.demo src/vorededo_zaz/X/demo/scale.cc
//                     src/vorededo_zaz/X/demo/module.cc LINK vorededo_support)):
//
//   // scale.cc: each definition beside its body; the body's parameters are the Python ones.
//   #include "support/support.h"
//   namespace nb = nanobind;
//   namespace py = support::py;
//   using support::Call;
//
//   // def scale(values: list, factor=2.0): ...
//   nb::object scale(Call& call, nb::handle values, nb::handle factor) {
//     if (py::len(values) == 0) support::raise(PyExc_ValueError, "empty list: ", values);
//     nb::object np = call.global("np");            // looked up now: users may patch it
//     support::print("scaling", py::len(values), "values");   // builtins.print
//     return py::mul(np.attr("asarray")(values), factor);
//   }
//   extern const support::FunctionDef scale_def =
//       support::def<scale>("scale(values: list, factor=2.0) -> np.ndarray", "Scales the values.");
//
//   // A closure: def make(k): def inner(q): ... return inner
//   nb::object inner(Call& call, nb::handle q) { return py::add(call.captured(0), q); }
//   nb::object make(Call& call, nb::handle k) {
//     static const support::FunctionDef inner_def = support::def<inner>("inner(q)");
//     return call.closure(inner_def, nb::make_tuple(k));   // qualname "make.<locals>.inner"
//   }
//
//   // Methods: self first; state lives in the instance __dict__, set in documented order.
//   nb::object counter_init(nb::handle self, nb::handle count) {
//     nb::setattr(self, "count", count);
//     return nb::none();
//   }
//   nb::object counter_step(Call& call, nb::handle self) {
//     // A C++ shortcut only while nothing the Python road would call has been replaced:
//     if (call.is_original("np") && call.is_own_method(self, "_check")) { ... }
//     return call.global("np").attr("add")(nb::getattr(self, "count"), 1);
//   }
//   extern const support::ClassDef counter_class = {
//       .name = "Counter", .bases = {}, .doc = "Counts.",
//       .methods = {support::def<counter_init>("__init__(self, count: int = 0) -> None"),
//                   support::def<counter_step>("step(self)"),
//                   support::static_method<check>("_check(x)")}};
//
//   // module.cc: the module's body, its statements in the documented order.
//   SUPPORT_MODULE(demo, m) {                        // the last part of the import name
//     support::Module body(m);                       // statements run and bind in order
//     body.import_as("numpy", "np");                 // import numpy as np
//     body.import_from("scipy.optimize", {"minimize"});
//     body.import_from(".", {"spsa"});               // from . import spsa
//     body.import_star("..plugin");                  // from ..plugin import *
//     body.def(scale_def);
//     body.def(make_def);
//     body.def_class(counter_class);
//     body.def_class(sub_class);                     // .bases = {"Counter"}: module globals
//   }
//
// Rules the headers below spell out:
//   - function.h: FunctionDef, support::def, Call (captured values, call-time globals, the
//     guards is_original / is_own_method, super(), closures), support::is_original_in (the
//     guard asked of another module's function), support::all_original (the guard over
//     several names), support::all_finite (the guard's rule on numbers); signatures as
//     Python text; CPython's argument errors; exact types from annotations; the recursion
//     check of every call.
//   - class_def.h: ClassDef, classes made with type(name, bases, namespace).
//   - module.h: Module (import statements, def, def_class, bind) and SUPPORT_MODULE.
//   - python.h: Python operations (support::py): truth, comparisons, arithmetic, items,
//     slices, len, unpacking, list displays, `<<`, isinstance, calls with extra keywords,
//     numpy views and columns, the plain-integer tests of shortcuts (exact_int_in,
//     plain_integer_in), the position an index of any integer kind selects
//     (list_position), the look at pending signals of long loops (check_signals,
//     SignalWatch).
//   - message.h: support::message / support::raise, values written as str() writes them.
//   - console.h: support::print and support::builtin.
//   - exact_type.h: the list/dict/int/str check, also callable by hand.
// Errors: raise with support::raise (any exception type) or let nanobind raise; a Python
// error from anything the body calls passes to the caller unchanged, so do not catch and
// re-wrap nanobind::python_error.
// Docstrings (numpydoc): a summary line, then the sections Parameters, Returns, Raises,
// References, Examples as needed; a parameter with a default is listed as
// "name : type, default <the default as the signature writes it>".
// Python semantics in bodies: use support::py (or nanobind operators) so user types and numpy
// scalars behave as in Python; sum with call.global("sum") where the interpreter's sum is
// meant (it is compensated for floats); iterate a list with py::list_item when the loop
// calls back into Python (a callback may change the list).
#pragma once

#include "support/class_def.h"
#include "support/console.h"
#include "support/exact_type.h"
#include "support/function.h"
#include "support/message.h"
#include "support/module.h"
#include "support/python.h"
