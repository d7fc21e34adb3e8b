// What a function body reads besides its arguments: **kwargs, captured values,
// module globals at call time, super() and inner functions.
#include <nanobind/nanobind.h>

#include "function_object.h"
#include "global_lookup.h"

namespace nb = nanobind;

namespace support {

nb::dict Call::var_kwargs() const {
  return var_kwargs_ ? nb::borrow<nb::dict>(var_kwargs_) : nb::dict();
}

nb::handle Call::captured(std::size_t index) const {
  PyObject* value =
      PyTuple_GetItem(state_of(function_).captured.ptr(), static_cast<Py_ssize_t>(index));
  if (!value) throw nb::python_error();
  return value;
}

nb::object Call::global(const char* name) const {
  return lookup_global(state_of(function_).globals, name);
}

nb::object Call::super() const {
  const FunctionState& s = state_of(function_);
  if (!s.owner.is_valid() || s.owner.is_none()) {
    PyErr_SetString(PyExc_RuntimeError, "super(): __class__ cell not found");
    throw nb::python_error();
  }
  if (s.param_count() == 0) {
    PyErr_SetString(PyExc_RuntimeError, "super(): no arguments");
    throw nb::python_error();
  }
  return nb::handle(reinterpret_cast<PyObject*>(&PySuper_Type))(s.owner, nb::handle(slots_[0]));
}

nb::object Call::closure(const FunctionDef& inner, nb::tuple captured) const {
  const FunctionState& s = state_of(function_);
  nb::object qualname =
      nb::steal(PyUnicode_FromFormat("%U.<locals>.%s", s.qualname.ptr(), inner.name));
  if (!qualname.is_valid()) throw nb::python_error();
  return make_function(inner, nb::borrow<nb::dict>(s.globals), nb::borrow<nb::str>(qualname),
                       std::move(captured));
}

}  // namespace support
