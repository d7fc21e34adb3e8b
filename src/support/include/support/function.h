// Python functions made from C++: the function type of the fifteen modules.
//
// A function is defined by its Python signature, written as text, and a C++ body whose
// parameters are the Python parameters, in order and by name:
//
//   // apply_QGate(qubit_list, func_obj): ...
//   nb::object apply_QGate(Call& call, nb::handle qubit_list, nb::handle func_obj) { ... }
//   const FunctionDef apply_QGate_def = support::def<apply_QGate>(
//       "apply_QGate(qubit_list: list[int], func_obj) -> QCircuit", kApplyQGateDoc);
//
// The signature is compiled once, when the module binds the function, as the text of a
// `def` statement in the module's namespace: defaults and annotations are evaluated there,
// so `gamma=np.pi` or `-> QCircuit` mean what they mean in Python. The body may omit the
// leading `Call&` when it needs nothing of it; a trailing **kwargs arrives as nb::dict.
// The number of body parameters is checked against the signature when the module loads.
//
// To the user the function is a plain Python function:
//   - parameters are positional-or-keyword, optionally followed by **kwargs, and
//     arguments are bound as CPython binds them, with CPython's messages;
//   - a parameter annotated list, dict, int or str (or list[...], List[...], Dict[...]:
//     string annotations are resolved in the module's namespace) must be exactly of that
//     type: "Argument 'NAME' has incorrect type (expected list, got tuple)"; None passes
//     only where the default is None. The checks run in parameter order before the body;
//   - it has __name__, __qualname__, __module__, __doc__, __defaults__, __kwdefaults__,
//     __annotations__ and __signature__, binds as a method in a class (__get__), and
//     pickles and copies by reference as Python functions do;
//   - each call counts against the interpreter's recursion check, weighed by the C stack
//     it takes, so a callback that calls back into the module without end raises
//     RecursionError ("maximum recursion depth exceeded...") instead of overflowing the stack;
//   - exceptions raised in the body pass to the caller unchanged: a Python error caught
//     as nanobind::python_error is restored as it was, and C++ exceptions are translated
//     as nanobind translates them for its own bindings.
#pragma once

#include <nanobind/nanobind.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "support/api.h"
#include "support/exact_type.h"

namespace support {

class Call;

// What the function object calls: reads the bound arguments from `call`.
using Body = nanobind::object (*)(Call& call);

// Made by support::def or support::static_method below.
struct FunctionDef {
  Body body = nullptr;
  const char* doc = nullptr;       // __doc__; nullptr gives None
  bool static_method = false;      // in a ClassDef: wrapped with staticmethod (no self)
  const char* signature = nullptr; // "name(a, b: list[int], c=np.pi, **options) -> QCircuit"
  std::size_t arity = 0;           // parameters the C++ body takes (checked at load)
  bool takes_kwargs = false;       // the body's last parameter is the **kwargs dict
};

namespace detail {
template <class A>
A argument(Call& call, std::size_t index);
}  // namespace detail

// The context of one call of a function: what a body reads besides its parameters (which
// support::def hands it by name). Handles are borrowed: valid for the duration of the call.
class SUPPORT_API Call {
 public:
  // Value `index` of the tuple captured by Call::closure (a closure's free variables).
  nanobind::handle captured(std::size_t index) const;

  // The module global `name` as it is bound now, else the builtin, else NameError
  // "name 'np' is not defined": what a Python function's global lookup does, so callers
  // may replace module globals (np, minimize, sibling functions) after import.
  nanobind::object global(const char* name) const;

  // The guard of every C++ shortcut: true while the module global `name` is still the
  // object the module body bound to it at load (an import, a star import, a def, a
  // class), or, for a builtin the body never bound (sum, abs), while no global shadows it
  // and builtins still holds the interpreter's own. A shortcut that stands for a Python
  // road through `name` is taken only while this holds.
  bool is_original(const char* name) const;

  // true while `self.<name>` is still the method that this function's class defined
  // under that name: neither the instance, nor a subclass, nor an assignment to the
  // class has replaced it (for a static method: still the class's own function). For
  // methods of classes made by ClassDef.
  bool is_own_method(nanobind::handle self, const char* name) const;

  // super(Class, self) for a method of a class made by ClassDef, as the zero-argument
  // super() of a method: call.super().attr("__init__")().
  nanobind::object super() const;

  // An inner function defined now, like a nested `def`: qualified name
  // "<this function's qualname>.<locals>.<inner name>", the same module globals, and
  // `captured` readable from its body with Call::captured. The inner signature is
  // compiled once per definition (its defaults are evaluated the first time).
  nanobind::object closure(const FunctionDef& inner, nanobind::tuple captured = {}) const;

  // The function object being called.
  nanobind::handle function() const { return function_; }

 private:
  friend struct CallAccess;
  template <class A>
  friend A detail::argument(Call& call, std::size_t index);

  // The argument bound to parameter `index` (for a method, 0 is self), and the extra keyword
  // arguments (**kwargs), a new dict owned by this call, empty without **kwargs.
  nanobind::handle operator[](std::size_t index) const { return slots_[index]; }
  nanobind::dict var_kwargs() const;

  Call(PyObject* function, PyObject* const* slots, PyObject* var_kwargs)
      : function_(function), slots_(slots), var_kwargs_(var_kwargs) {}

  PyObject* function_;
  PyObject* const* slots_;
  PyObject* var_kwargs_;
};

namespace detail {

template <class T>
inline constexpr bool is_argument = std::same_as<T, nanobind::handle> || std::same_as<T, nanobind::dict>;

template <class F>
struct BodyShape;
// nb::object body(Call&, nb::handle...[, nb::dict kwargs])
template <class... A>
struct BodyShape<nanobind::object (*)(Call&, A...)> {
  static constexpr bool takes_call = true;
  using Arguments = std::tuple<A...>;
};
// nb::object body(nb::handle...[, nb::dict kwargs])
template <class... A>
struct BodyShape<nanobind::object (*)(A...)> {
  static constexpr bool takes_call = false;
  using Arguments = std::tuple<A...>;
};

template <class A>
A argument(Call& call, std::size_t index) {
  if constexpr (std::same_as<A, nanobind::dict>) {
    return call.var_kwargs();
  } else {
    return call[index];
  }
}

template <auto F, class... A, std::size_t... I>
nanobind::object invoke(Call& call, std::tuple<A...>*, std::index_sequence<I...>) {
  static_assert((is_argument<A> && ...), "body parameters are nb::handle, and nb::dict for **kwargs");
  if constexpr (BodyShape<decltype(F)>::takes_call) {
    return F(call, argument<A>(call, I)...);
  } else {
    return F(argument<A>(call, I)...);
  }
}

template <auto F>
nanobind::object run_body(Call& call) {
  using Arguments = typename BodyShape<decltype(F)>::Arguments;
  return invoke<F>(call, static_cast<Arguments*>(nullptr),
                   std::make_index_sequence<std::tuple_size_v<Arguments>>{});
}

template <class Arguments>
constexpr bool last_is_kwargs() {
  if constexpr (std::tuple_size_v<Arguments> == 0) {
    return false;
  } else {
    return std::same_as<std::tuple_element_t<std::tuple_size_v<Arguments> - 1, Arguments>, nanobind::dict>;
  }
}

}  // namespace detail

// Call::is_original as seen from another function of the package: true while `name`, looked
// up by `function`'s body, is still what its module bound (or the original builtin). For a
// shortcut that skips a call to `function` and so also the names that call would look up
// (a parser's `sum`). False when `function` is not a function made by this layer.
SUPPORT_API bool is_original_in(nanobind::handle function, const char* name);

// The definition of a function (or method) whose body is F.
template <auto F>
FunctionDef def(const char* signature, const char* doc = nullptr) {
  using Arguments = typename detail::BodyShape<decltype(F)>::Arguments;
  return {.body = &detail::run_body<F>,
          .doc = doc,
          .signature = signature,
          .arity = std::tuple_size_v<Arguments>,
          .takes_kwargs = detail::last_is_kwargs<Arguments>()};
}

// The definition of a static method of a class (staticmethod(f)).
template <auto F>
FunctionDef static_method(const char* signature, const char* doc = nullptr) {
  FunctionDef made = def<F>(signature, doc);
  made.static_method = true;
  return made;
}

// Call::is_original of every one of `names`: the guard of a shortcut whose Python road goes
// through several module globals (or builtins).
inline bool all_original(const Call& call, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!call.is_original(name)) return false;
  }
  return true;
}

// The guard's rule on numbers: a shortcut computes only with finite values. When a NaN or an
// infinity is among its inputs (or appears in what it computed from them, an overflow),
// the call takes the ordinary road instead, which refuses it, or computes with it, exactly
// as users see it do; the shortcut needs no error path of its own for them.
inline bool all_finite(std::span<const double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace support
