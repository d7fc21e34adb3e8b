// Signatures written as Python text: the interpreter compiles `def <text>: pass` in a copy
// of the module's namespace, so defaults and annotations are evaluated as a `def` statement
// evaluates them, and the parameters are read back from the code object.
#include "signature_text.h"

#include <map>
#include <string>
#include <utility>

#include "support/message.h"

namespace nb = nanobind;

namespace support {

namespace {

// A copy of the module namespace with the builtins a `def` statement needs: the module's
// own namespace is not touched.
nb::dict evaluation_scope(nb::dict globals) {
  nb::dict scope = nb::steal<nb::dict>(PyDict_Copy(globals.ptr()));
  if (!scope.is_valid()) throw nb::python_error();
  if (!scope.contains("__builtins__")) scope["__builtins__"] = nb::handle(PyEval_GetBuiltins());
  return scope;
}

nb::object run_def_statement(const char* text, nb::dict scope) {
  const std::string source = std::string("def ") + text + ":\n    pass\n";
  nb::object code = nb::steal(Py_CompileString(source.c_str(), "<signature>", Py_file_input));
  if (!code.is_valid()) throw nb::python_error();
  nb::dict local;
  nb::object done = nb::steal(PyEval_EvalCode(code.ptr(), scope.ptr(), local.ptr()));
  if (!done.is_valid()) throw nb::python_error();
  for (auto [name, function] : local) return nb::borrow(function);
  raise(PyExc_SystemError, "signature defines no function: ", text);
}

// The built-in type an annotation declares for the exact-type check: list, dict, int or str
// themselves, or a generic form of list or dict (list[int], List[int], Dict[str, float]). A
// string annotation is resolved in the module namespace; one that does not resolve, and
// every other annotation (Union[...], np.ndarray, float), asks for no check.
Exact exact_for(nb::handle annotation, nb::dict scope) {
  nb::object declared = nb::borrow(annotation);
  if (PyUnicode_Check(declared.ptr())) {
    declared = nb::steal(PyRun_String(PyUnicode_AsUTF8(declared.ptr()), Py_eval_input, scope.ptr(), scope.ptr()));
    if (!declared.is_valid()) {
      PyErr_Clear();
      return Exact::any;
    }
  }
  nb::object origin = nb::getattr(declared, "__origin__", nb::none());
  const PyObject* type = origin.is_none() ? declared.ptr() : origin.ptr();
  if (type == reinterpret_cast<PyObject*>(&PyList_Type)) return Exact::list;
  if (type == reinterpret_cast<PyObject*>(&PyDict_Type)) return Exact::dict;
  if (type == reinterpret_cast<PyObject*>(&PyLong_Type)) return Exact::int_;
  if (type == reinterpret_cast<PyObject*>(&PyUnicode_Type)) return Exact::str;
  return Exact::any;
}

CompiledSignature compile(const FunctionDef& def, nb::dict globals) {
  nb::dict scope = evaluation_scope(globals);
  CompiledSignature out;
  out.prototype = run_def_statement(def.signature, scope);
  nb::object code = out.prototype.attr("__code__");
  const auto count = nb::cast<Py_ssize_t>(code.attr("co_argcount"));
  const auto flags = nb::cast<int>(code.attr("co_flags"));
  if ((flags & CO_VARARGS) || nb::cast<Py_ssize_t>(code.attr("co_kwonlyargcount")) != 0) {
    raise(PyExc_SystemError, "signature '", def.signature, "': *args and keyword-only parameters are not supported");
  }
  nb::tuple names = nb::borrow<nb::tuple>(code.attr("co_varnames"));
  out.name = nb::borrow<nb::str>(code.attr("co_name"));
  out.params = nb::steal<nb::tuple>(PyTuple_GetSlice(names.ptr(), 0, count));
  out.defaults = out.prototype.attr("__defaults__");
  out.var_kwargs = (flags & CO_VARKEYWORDS) ? nb::object(names[count]) : nb::object(nb::none());

  nb::dict annotations = nb::borrow<nb::dict>(out.prototype.attr("__annotations__"));
  for (nb::handle name : out.params) {
    out.exact.push_back(annotations.contains(name) ? exact_for(annotations[name], scope) : Exact::any);
  }

  const std::size_t declared = static_cast<std::size_t>(count) + (out.var_kwargs.is_none() ? 0 : 1);
  if (declared != def.arity || def.takes_kwargs == out.var_kwargs.is_none()) {
    raise(PyExc_SystemError, "signature '", def.signature, "' declares ", declared,
          " parameters, but its body takes ", def.arity, def.takes_kwargs ? " (the last one **kwargs)" : "");
  }
  return out;
}

}  // namespace

const CompiledSignature& compiled_signature(const FunctionDef& def, nb::dict globals) {
  if (!def.signature) {
    // A definition read before its static initialiser ran (one defined in another file).
    raise(PyExc_SystemError, "a FunctionDef is used before it is initialised: define it in the file that uses it");
  }
  // Held for the life of the process, like the functions made from them; never destroyed,
  // so no Python object is released after the interpreter has finalised.
  static auto& compiled = *new std::map<std::pair<const char*, PyObject*>, CompiledSignature>();
  const std::pair key{def.signature, globals.ptr()};
  auto found = compiled.find(key);
  if (found == compiled.end()) found = compiled.emplace(key, compile(def, globals)).first;
  return found->second;
}

}  // namespace support
