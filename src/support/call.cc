// What a function body reads besides its arguments: **kwargs, captured values,
// module globals at call time, super() and inner functions.
#include <nanobind/nanobind.h>

#include <string>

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
  const Scope scope{nb::borrow<nb::dict>(s.globals), nb::borrow<nb::dict>(s.originals)};
  return make_function(inner, scope, std::string(nb::str(s.qualname).c_str()) + ".<locals>.", std::move(captured));
}

bool Call::is_original(const char* name) const { return is_original_in(function_, name); }

bool is_original_in(nb::handle function, const char* name) {
  if (Py_TYPE(function.ptr()) != function_type()) return false;
  const FunctionState& s = state_of(function.ptr());
  return is_original_global(s.globals, s.originals, nb::str(name));
}

bool Call::is_own_method(nb::handle self, const char* name) const {
  const FunctionState& s = state_of(function_);
  if (!s.own_methods.is_valid() || s.own_methods.is_none()) return false;
  nb::str key(name);
  // Held: the lookup below may run Python code (a __getattr__, a descriptor), which may
  // drop the table's entry.
  const nb::object own = dict_entry(s.own_methods.ptr(), key.ptr());
  if (!own.is_valid()) return false;
  // What `self.<name>` gives, as the Python road would look it up: the own function bound
  // to self unless an instance attribute, a subclass or an assignment replaced it.
  nb::object found = nb::steal(PyObject_GetAttr(self.ptr(), key.ptr()));
  if (!found.is_valid()) throw nb::python_error();
  // A static method gives its function itself, unbound.
  if (Py_IS_TYPE(own.ptr(), &PyStaticMethod_Type)) return found.is(nb::getattr(own, "__func__"));
  return PyMethod_Check(found.ptr()) && PyMethod_GET_FUNCTION(found.ptr()) == own.ptr() &&
         PyMethod_GET_SELF(found.ptr()) == self.ptr();
}

}  // namespace support
