#include "python_values.h"

#include <cstring>
#include <string>

#include "support/support.h"

namespace qaoa_solver {

bool is_instance(nb::handle value, nb::handle cls) {
  const int result = PyObject_IsInstance(value.ptr(), cls.ptr());
  if (result < 0) throw nb::python_error();
  return result == 1;
}

bool is_int_or_float(nb::handle value) { return PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr()); }

bool is_exact_float(nb::handle value) { return PyFloat_CheckExact(value.ptr()); }
bool is_exact_int(nb::handle value) { return PyLong_CheckExact(value.ptr()); }

namespace {

bool is_numpy_float64(PyObject* value) {
  return PyFloat_Check(value) && std::strcmp(Py_TYPE(value)->tp_name, "numpy.float64") == 0;
}

}  // namespace

std::optional<double> float_operand(nb::handle value) {
  PyObject* v = value.ptr();
  if (PyFloat_CheckExact(v) || is_numpy_float64(v)) return PyFloat_AsDouble(v);
  if (PyLong_CheckExact(v) || PyBool_Check(v)) {
    const double d = PyLong_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();  // too large: the caller takes the interpreter's way, which reports it
      return std::nullopt;
    }
    return d;
  }
  return std::nullopt;
}

std::pair<nb::object, nb::object> unpack_pair(nb::handle value) {
  nb::object values = nb::steal(PySequence_Tuple(value.ptr()));
  if (!values.is_valid()) throw nb::python_error();
  const Py_ssize_t count = PyTuple_GET_SIZE(values.ptr());
  if (count < 2) {
    support::raise(PyExc_ValueError, "not enough values to unpack (expected 2, got ", count, ")");
  }
  if (count > 2) support::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  return {nb::borrow(PyTuple_GET_ITEM(values.ptr(), 0)), nb::borrow(PyTuple_GET_ITEM(values.ptr(), 1))};
}

nb::list sorted_by_falling_value(nb::handle items) {
  nb::object by_value = nb::module_::import_("operator").attr("itemgetter")(1);
  return nb::borrow<nb::list>(support::builtin("sorted")(items, nb::arg("key") = by_value, nb::arg("reverse") = true));
}

nb::object items_of(nb::handle mapping) { return mapping.attr("items")(); }

void increment(nb::handle object, const char* name) {
  nb::setattr(object, name, nb::getattr(object, name) + nb::int_(1));
}

namespace {

// How the interpreter names a function in its call errors: "module.qualname()", or
// "qualname()" for builtins, or str(func) for an object without a qualified name.
std::string function_text(nb::handle func) {
  if (!nb::hasattr(func, "__qualname__")) return support::str(func);
  nb::object qualname = nb::getattr(func, "__qualname__");
  nb::object module = nb::getattr(func, "__module__", nb::none());
  if (!module.is_none() && module.not_equal(nb::str("builtins"))) {
    return support::message(module, ".", qualname, "()");
  }
  return support::message(qualname, "()");
}

}  // namespace

nb::object call_with_extra_keywords(nb::handle func, nb::handle args, nb::dict keywords, nb::handle extra) {
  for (auto [key, value] : nb::borrow<nb::dict>(extra)) {
    if (keywords.contains(key)) {
      support::raise(PyExc_TypeError, function_text(func), " got multiple values for keyword argument '", key, "'");
    }
    keywords[key] = value;
  }
  PyObject* result = PyObject_Call(func.ptr(), args.ptr(), keywords.ptr());
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

bool is_sdk_object(nb::handle value, const char* module, const char* name) {
  nb::object sdk = nb::steal(PyImport_GetModule(nb::str(module).ptr()));
  if (!sdk.is_valid()) {
    PyErr_Clear();
    return false;
  }
  return nb::getattr(sdk, name, nb::none()).is(value);
}

}  // namespace qaoa_solver
