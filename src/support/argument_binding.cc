// Calling a function: arguments bound to parameters as CPython binds them for a Python
// function, with CPython's messages, then the exact-type checks, then the body.
#include <nanobind/nanobind.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "function_object.h"
#include "recursion_guard.h"
#include "support/exact_type.h"

namespace nb = nanobind;

namespace support {

// Builds a Call for the binding code (Call's constructor is private to keep bodies from
// making one).
struct CallAccess {
  static Call make(PyObject* function, PyObject* const* slots, PyObject* var_kwargs) {
    return Call(function, slots, var_kwargs);
  }
};

namespace {

[[noreturn]] void throw_current_error() { throw nb::python_error(); }

PyObject* param_name(const FunctionState& s, std::size_t i) {
  return PyTuple_GET_ITEM(s.params.ptr(), static_cast<Py_ssize_t>(i));
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'": the missing names as CPython lists them.
std::string join_missing(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  if (names.size() == 2) return names[0] + " and " + names[1];
  std::string out;
  for (std::size_t i = 0; i + 2 < names.size(); ++i) out += names[i] + ", ";
  return out + names[names.size() - 2] + ", and " + names.back();
}

[[noreturn]] void raise_missing(const FunctionState& s, PyObject* const* slots,
                                std::size_t required) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < required; ++i) {
    if (!slots[i]) names.push_back(nb::repr(param_name(s, i)).c_str());
  }
  PyErr_Format(PyExc_TypeError, "%U() missing %zu required positional argument%s: %s",
               s.qualname.ptr(), names.size(), names.size() == 1 ? "" : "s",
               join_missing(names).c_str());
  throw_current_error();
}

[[noreturn]] void raise_too_many_positional(const FunctionState& s, std::size_t given) {
  const std::size_t count = s.param_count();
  const std::size_t defaults = s.default_count();
  std::string takes = std::to_string(count);
  bool plural = count != 1;
  if (defaults) {
    takes = "from " + std::to_string(count - defaults) + " to " + std::to_string(count);
    plural = true;
  }
  PyErr_Format(PyExc_TypeError, "%U() takes %s positional argument%s but %zu %s given",
               s.qualname.ptr(), takes.c_str(), plural ? "s" : "", given,
               given == 1 ? "was" : "were");
  throw_current_error();
}

// The interpreter's "Did you mean" candidate among the parameter names, or null when it
// has none (or offers no suggestion module).
nb::object suggestion(const FunctionState& s, PyObject* keyword) {
  PyObject* module = PyImport_ImportModule("_suggestions");
  if (!module) {
    PyErr_Clear();
    return nb::object();
  }
  nb::object found =
      nb::steal(module).attr("_generate_suggestions")(nb::list(s.params), nb::handle(keyword));
  return found.is_none() ? nb::object() : found;
}

[[noreturn]] void raise_unexpected_keyword(const FunctionState& s, PyObject* keyword) {
  nb::object suggested = suggestion(s, keyword);
  if (suggested.is_valid()) {
    PyErr_Format(PyExc_TypeError,
                 "%U() got an unexpected keyword argument '%S'. Did you mean '%S'?",
                 s.qualname.ptr(), keyword, suggested.ptr());
  } else {
    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'",
                 s.qualname.ptr(), keyword);
  }
  throw_current_error();
}

// Index of the parameter named `keyword`, or -1.
Py_ssize_t parameter_index(const FunctionState& s, PyObject* keyword) {
  const Py_ssize_t n = static_cast<Py_ssize_t>(s.param_count());
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (PyTuple_GET_ITEM(s.params.ptr(), i) == keyword) return i;  // interned names
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (PyUnicode_Compare(PyTuple_GET_ITEM(s.params.ptr(), i), keyword) == 0) return i;
  }
  return -1;
}

// Stores the keyword arguments in their slots, or in **kwargs when there is one.
void bind_keywords(const FunctionState& s, PyObject* const* values, PyObject* kwnames,
                   PyObject** slots, PyObject* var_kwargs) {
  const Py_ssize_t count = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < count; ++k) {
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
    if (!PyUnicode_Check(keyword)) {
      PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", s.qualname.ptr());
      throw_current_error();
    }
    const Py_ssize_t index = parameter_index(s, keyword);
    if (index < 0) {
      if (!var_kwargs) raise_unexpected_keyword(s, keyword);
      if (PyDict_SetItem(var_kwargs, keyword, values[k]) < 0) throw_current_error();
      continue;
    }
    if (slots[index]) {
      PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'",
                   s.qualname.ptr(), keyword);
      throw_current_error();
    }
    slots[index] = values[k];
  }
}

// Fills the parameters left empty from the defaults, after refusing a missing required one.
void bind_defaults(const FunctionState& s, std::size_t given, PyObject** slots) {
  const std::size_t count = s.param_count();
  const std::size_t required = count - s.default_count();
  if (given >= count) return;
  for (std::size_t i = given; i < required; ++i) {
    if (!slots[i]) raise_missing(s, slots, required);
  }
  for (std::size_t i = required; i < count; ++i) {
    if (!slots[i]) {
      slots[i] = PyTuple_GET_ITEM(s.defaults.ptr(), static_cast<Py_ssize_t>(i - required));
    }
  }
}

void check_exact_types(const FunctionState& s, PyObject* const* slots) {
  const std::size_t required = s.param_count() - s.default_count();
  for (std::size_t i = 0; i < s.param_count(); ++i) {
    if (s.exact[i] == Exact::any) continue;
    const bool default_is_none =
        i >= required &&
        PyTuple_GET_ITEM(s.defaults.ptr(), static_cast<Py_ssize_t>(i - required)) == Py_None;
    require_exact(slots[i], s.exact[i], PyUnicode_AsUTF8(param_name(s, i)), default_is_none);
  }
}

// Parameters of most functions fit here; longer lists use the heap.
constexpr std::size_t kInlineSlots = 12;

nb::object bind_and_run(PyObject* function, PyObject* const* args, std::size_t given,
                        PyObject* kwnames) {
  const FunctionState& s = state_of(function);
  const std::size_t count = s.param_count();

  // Borrowed references: the caller holds the arguments, the function its defaults.
  std::array<PyObject*, kInlineSlots> inline_slots{};
  std::vector<PyObject*> heap_slots(count > kInlineSlots ? count : 0, nullptr);
  PyObject** slots = count > kInlineSlots ? heap_slots.data() : inline_slots.data();
  for (std::size_t i = 0; i < given && i < count; ++i) slots[i] = args[i];

  nb::object var_kwargs;
  if (!s.var_kwargs.is_none()) var_kwargs = nb::dict();

  bind_keywords(s, args + given, kwnames, slots, var_kwargs.ptr());
  if (given > count) raise_too_many_positional(s, given);
  bind_defaults(s, given, slots);
  check_exact_types(s, slots);

  Call call = CallAccess::make(function, slots, var_kwargs.ptr());
  return s.body(call);
}

}  // namespace

PyObject* call_function(PyObject* function, PyObject* const* args, std::size_t nargsf,
                        PyObject* kwnames) {
  RecursionGuard guard;
  if (!guard.enter()) return nullptr;
  try {
    const auto given = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
    nb::object result = bind_and_run(function, args, given, kwnames);
    if (result.is_valid()) return result.release().ptr();
    return PyErr_Occurred() ? nullptr : Py_NewRef(Py_None);
  } catch (...) {
    translate_current_exception();
  }
  return nullptr;
}

}  // namespace support
