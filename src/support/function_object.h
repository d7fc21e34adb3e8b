// The layout of a function object, shared by the files that implement the function type.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/function.h"

namespace support {

// What a function object holds besides its Python header. Python-visible values are
// Python objects; `exact` and `body` come from the FunctionDef.
struct FunctionState {
  Body body = nullptr;
  std::vector<Exact> exact;        // one per parameter
  nanobind::object params;         // tuple of the parameter names (str), in order
  nanobind::object defaults;       // tuple of the trailing parameters' defaults, or None
  nanobind::object var_kwargs;     // name of **kwargs (str) or None
  nanobind::object name;
  nanobind::object qualname;
  nanobind::object module;         // __module__
  nanobind::object doc;
  nanobind::object captured;       // tuple of the values a closure captured
  nanobind::object globals;        // dict: the defining module's namespace
  nanobind::object owner;          // the class of a method (for super()), or None
  nanobind::object own_methods;    // dict: the methods the owner's class body defined
  nanobind::object prototype;      // the Python function compiled from the signature text
                                   // (its annotations and signature)
  nanobind::object originals;      // dict: what the module body bound to each name at load

  std::size_t param_count() const { return exact.size(); }
  std::size_t default_count() const;
};

struct FunctionObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  FunctionState state;
};

inline FunctionState& state_of(PyObject* function) {
  return reinterpret_cast<FunctionObject*>(function)->state;
}

// The function type (created on first use, shared by every module).
PyTypeObject* function_type();

// Where a function is made: its module's namespace and what the module body bound at load.
struct Scope {
  nanobind::dict globals;
  nanobind::dict originals;
};

// Makes a function object; its __qualname__ is `qualname_prefix` followed by its name.
nanobind::object make_function(const FunctionDef& def, const Scope& scope, const std::string& qualname_prefix,
                               nanobind::tuple captured);

// Sets the class a method belongs to (the zero-argument super() of its body) and the
// methods its class body defined (Call::is_own_method).
void set_owner(nanobind::handle function, nanobind::handle owner, nanobind::dict own_methods);

// The vectorcall of the function type: binds the arguments and runs the body.
PyObject* call_function(PyObject* function, PyObject* const* args, std::size_t nargsf,
                        PyObject* kwnames);

// inspect.Signature of a function (its __signature__).
PyObject* function_signature(PyObject* function, void*);

// Sets the Python error for the exception being handled: a nanobind::python_error is
// restored unchanged, any other C++ exception translated as nanobind's own bindings
// translate it (registered translators included). Call from a catch block.
void translate_current_exception() noexcept;

}  // namespace support
