// __signature__ of a function: the inspect.Signature that inspect.signature() returns.
#include <nanobind/nanobind.h>

#include "function_object.h"

namespace nb = nanobind;

namespace support {

namespace {

nb::object build_signature(const FunctionState& s) {
  nb::object inspect = nb::module_::import_("inspect");
  nb::object parameter = inspect.attr("Parameter");
  const std::size_t required = s.param_count() - s.default_count();
  nb::list params;
  for (std::size_t i = 0; i < s.param_count(); ++i) {
    nb::handle name = PyTuple_GET_ITEM(s.params.ptr(), static_cast<Py_ssize_t>(i));
    nb::object kind = parameter.attr("POSITIONAL_OR_KEYWORD");
    if (i < required) {
      params.append(parameter(name, kind));
    } else {
      nb::handle value = PyTuple_GET_ITEM(s.defaults.ptr(), static_cast<Py_ssize_t>(i - required));
      params.append(parameter(name, kind, nb::arg("default") = value));
    }
  }
  if (!s.var_kwargs.is_none()) {
    params.append(parameter(s.var_kwargs, parameter.attr("VAR_KEYWORD")));
  }
  return inspect.attr("Signature")(params);
}

}  // namespace

PyObject* function_signature(PyObject* function, void*) {
  try {
    const FunctionState& s = state_of(function);
    if (s.prototype.is_valid() && !s.prototype.is_none()) {
      return nb::module_::import_("inspect").attr("signature")(s.prototype).release().ptr();
    }
    return build_signature(s).release().ptr();
  } catch (...) {
    translate_current_exception();
  }
  return nullptr;
}

}  // namespace support
