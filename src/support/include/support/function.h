// Python functions made from C++: the function type of the fifteen modules.
//
// A function is described by a FunctionDef (name, parameters, C++ body, docstring) and
// made by Module::def, by ClassDef (as a method) or by Call::closure (as an inner
// function). To the user it is a plain Python function:
//   - parameters are positional-or-keyword, optionally followed by **kwargs,
//     and arguments are bound as CPython binds them, with CPython's messages
//     ("f() missing 1 required positional argument: 'x'", "f() takes from 1 to 2
//     positional arguments but 3 were given", "f() got an unexpected keyword argument
//     'z'. Did you mean 'x'?", "f() got multiple values for argument 'x'");
//   - parameters declared Exact::list/dict/int_/str are checked after binding, in
//     parameter order, before the body runs (support/exact_type.h);
//   - it has __name__, __qualname__, __module__, __doc__, __defaults__, __kwdefaults__
//     (None) and __signature__ (so inspect.signature works), binds as a method when it
//     is put in a class (__get__), and pickles and copies by reference (by __module__
//     and __qualname__) as Python functions do;
//   - exceptions raised in the body pass to the caller unchanged: a Python error caught
//     as nanobind::python_error is restored as it was, and C++ exceptions are translated
//     as nanobind translates them for its own bindings.
#pragma once

#include <nanobind/nanobind.h>

#include <concepts>
#include <cstddef>
#include <vector>

#include "support/api.h"
#include "support/exact_type.h"

namespace support {

class Call;

// The C++ body of a function: reads its arguments from `call` and returns the result
// (nanobind::none() for None).
using Body = nanobind::object (*)(Call& call);

// The default of a parameter: a Python object fixed when the function is made, as a
// `def` statement evaluates its defaults once. Default-constructed: no default.
class SUPPORT_API Default {
 public:
  Default() = default;
  Default(nanobind::handle value) : value_(nanobind::borrow(value)) {}
  template <class T>  // nanobind objects and accessors such as np.attr("pi")
    requires std::convertible_to<const T&, nanobind::object>
  Default(const T& value) : value_(value) {}
  Default(bool value) : value_(nanobind::bool_(value)) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Default(T value) : value_(nanobind::int_(value)) {}
  Default(double value) : value_(nanobind::float_(value)) {}
  Default(const char* value) : value_(nanobind::str(value)) {}

  bool given() const { return value_.is_valid(); }
  nanobind::handle value() const { return value_; }

 private:
  nanobind::object value_;
};

// One positional-or-keyword parameter: {"qubit_list", Exact::list} or
// {"select_max", Exact::int_, -1} or {"init_circuit", Exact::any, nanobind::none()}.
// As in Python, once a parameter has a default every later one needs one.
struct Param {
  const char* name;
  Exact exact = Exact::any;
  Default default_value = {};
};

struct FunctionDef {
  const char* name;
  std::vector<Param> params;
  Body body;
  const char* doc = nullptr;         // __doc__; nullptr gives None
  const char* var_kwargs = nullptr;  // name of a trailing **kwargs, or nullptr
  bool static_method = false;        // in a ClassDef: wrapped with staticmethod (no self)
};

// The arguments of one call, bound to the parameters, and the function's context.
// Handles are borrowed: valid for the duration of the call.
class SUPPORT_API Call {
 public:
  // Parameter `index` in declaration order (for a method, 0 is self).
  nanobind::handle operator[](std::size_t index) const { return slots_[index]; }
  // The extra keyword arguments (**kwargs), a new dict owned by this call; empty when
  // there is no **kwargs.
  nanobind::dict var_kwargs() const;
  // Value `index` of the tuple captured by Call::closure (a closure's free variables).
  nanobind::handle captured(std::size_t index) const;

  // The module global `name` as it is bound now, else the builtin, else NameError
  // "name 'np' is not defined": what a Python function's global lookup does, so callers
  // may replace module globals (np, minimize, sibling functions) after import.
  nanobind::object global(const char* name) const;

  // super(Class, self) for a method of a class made by ClassDef, as the zero-argument
  // super() of a method: call.super().attr("__init__")().
  nanobind::object super() const;

  // An inner function defined now, like a nested `def`: qualified name
  // "<this function's qualname>.<locals>.<inner.name>", the same module globals, and
  // `captured` readable from its body with Call::captured.
  nanobind::object closure(const FunctionDef& inner, nanobind::tuple captured = {}) const;

  // The function object being called.
  nanobind::handle function() const { return function_; }

 private:
  friend struct CallAccess;
  Call(PyObject* function, PyObject* const* slots, PyObject* var_kwargs)
      : function_(function), slots_(slots), var_kwargs_(var_kwargs) {}

  PyObject* function_;
  PyObject* const* slots_;
  PyObject* var_kwargs_;
};

}  // namespace support
