// The function type: a Python type whose instances call a C++ body, with the attributes
// and the method binding of a plain Python function.
#include <nanobind/nanobind.h>

#include <cstddef>
#include <new>

#include "function_object.h"
#include "signature_text.h"
#include "support/message.h"

namespace nb = nanobind;

namespace support {

std::size_t FunctionState::default_count() const {
  return defaults.is_valid() && !defaults.is_none() ? nb::len(defaults) : 0;
}

namespace {

int traverse(PyObject* self, visitproc visit, void* arg) {
  FunctionState& s = state_of(self);
  Py_VISIT(Py_TYPE(self));
  for (PyObject* o : {s.params.ptr(), s.defaults.ptr(), s.var_kwargs.ptr(),
                      s.name.ptr(), s.qualname.ptr(), s.module.ptr(), s.doc.ptr(),
                      s.captured.ptr(), s.globals.ptr(), s.owner.ptr(), s.prototype.ptr(),
                      s.originals.ptr(), s.own_methods.ptr()}) {
    Py_VISIT(o);
  }
  return 0;
}

int clear(PyObject* self) {
  FunctionState& s = state_of(self);
  // Only the references that can take part in a cycle: a module namespace holds its
  // functions and a class its methods, while they hold the namespace and the class.
  s.captured = nb::object();
  s.globals = nb::object();
  s.owner = nb::object();
  s.defaults = nb::object();
  s.prototype = nb::object();
  s.originals = nb::object();
  s.own_methods = nb::object();
  return 0;
}

void dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  state_of(self).~FunctionState();
  PyObject_GC_Del(self);
  Py_DECREF(type);
}

// f.__get__(obj): a bound method, as for a Python function; looked up on the class, the
// function itself.
PyObject* bind_to(PyObject* self, PyObject* obj, PyObject*) {
  if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, obj);
}

PyObject* repr(PyObject* self) {
  return PyUnicode_FromFormat("<function %U at %p>", state_of(self).qualname.ptr(), self);
}

nb::object FunctionState::*attribute(void* closure) {
  return *static_cast<nb::object FunctionState::**>(closure);
}

PyObject* get_attribute(PyObject* self, void* closure) {
  PyObject* value = (state_of(self).*attribute(closure)).ptr();
  return Py_NewRef(value ? value : Py_None);  // None once the garbage collector cleared it
}

// __name__ and __qualname__ take a str, as for Python functions; __module__ and __doc__
// take any object.
int set_attribute(PyObject* self, PyObject* value, void* closure, bool str_only,
                  const char* what) {
  if (value == nullptr || (str_only && !PyUnicode_Check(value))) {
    PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
    return -1;
  }
  state_of(self).*attribute(closure) = nb::borrow(value);
  return 0;
}

int set_name(PyObject* self, PyObject* value, void* closure) {
  return set_attribute(self, value, closure, true, "__name__");
}
int set_qualname(PyObject* self, PyObject* value, void* closure) {
  return set_attribute(self, value, closure, true, "__qualname__");
}
int set_any(PyObject* self, PyObject* value, void* closure) {
  if (value == nullptr) value = Py_None;
  return set_attribute(self, value, closure, false, "");
}

PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

// The annotations the signature text gives (a new empty dict once the garbage collector has
// cleared the function).
PyObject* get_annotations(PyObject* self, void*) {
  const FunctionState& s = state_of(self);
  if (!s.prototype.is_valid()) return PyDict_New();
  return PyObject_GetAttrString(s.prototype.ptr(), "__annotations__");
}

// Pickled by reference, as Python functions are: pickle finds the object again through
// __module__ and __qualname__, and copy.copy / copy.deepcopy return it unchanged.
PyObject* reduce(PyObject* self, PyObject*) {
  PyObject* qualname = state_of(self).qualname.ptr();
  return Py_NewRef(qualname ? qualname : Py_None);
}

PyMethodDef methods[] = {{"__reduce__", reduce, METH_NOARGS, nullptr},
                         {nullptr, nullptr, 0, nullptr}};

nb::object FunctionState::*name_member = &FunctionState::name;
nb::object FunctionState::*qualname_member = &FunctionState::qualname;
nb::object FunctionState::*module_member = &FunctionState::module;
nb::object FunctionState::*doc_member = &FunctionState::doc;
nb::object FunctionState::*defaults_member = &FunctionState::defaults;

PyGetSetDef getset[] = {
    {"__name__", get_attribute, set_name, nullptr, &name_member},
    {"__qualname__", get_attribute, set_qualname, nullptr, &qualname_member},
    {"__module__", get_attribute, set_any, nullptr, &module_member},
    {"__doc__", get_attribute, set_any, nullptr, &doc_member},
    {"__defaults__", get_attribute, nullptr, nullptr, &defaults_member},
    {"__kwdefaults__", get_kwdefaults, nullptr, nullptr, nullptr},
    {"__annotations__", get_annotations, nullptr, nullptr, nullptr},
    {"__signature__", function_signature, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMemberDef members[] = {
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(FunctionObject, vectorcall), Py_READONLY,
     nullptr},
    {nullptr, 0, 0, 0, nullptr}};

PyType_Slot slots[] = {
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(bind_to)},
    {Py_tp_repr, reinterpret_cast<void*>(repr)},
    {Py_tp_traverse, reinterpret_cast<void*>(traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(clear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc)},
    {Py_tp_getset, getset},
    {Py_tp_members, members},
    {Py_tp_methods, methods},
    {0, nullptr}};

PyType_Spec function_type_description = {
    "vorededo_zaz.function", sizeof(FunctionObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
        Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE |
        Py_TPFLAGS_DISALLOW_INSTANTIATION,
    slots};

nb::object optional_str(const char* text) {
  return text ? nb::object(nb::str(text)) : nb::object(nb::none());
}

}  // namespace

PyTypeObject* function_type() {
  // Created once and kept for the life of the process, like a static type.
  static PyTypeObject* type = [] {
    PyObject* t = PyType_FromSpec(&function_type_description);
    if (!t) throw nb::python_error();
    return reinterpret_cast<PyTypeObject*>(t);
  }();
  return type;
}

nb::object make_function(const FunctionDef& def, const Scope& scope, const std::string& qualname_prefix,
                         nb::tuple captured) {
  FunctionState state;
  state.body = def.body;
  const CompiledSignature& signature = compiled_signature(def, scope.globals);
  state.exact = signature.exact;
  state.params = signature.params;
  state.defaults = signature.defaults;
  state.var_kwargs = signature.var_kwargs;
  state.prototype = signature.prototype;
  state.name = signature.name;
  state.qualname = nb::str((qualname_prefix + signature.name.c_str()).c_str());
  state.module = scope.globals.contains("__name__") ? nb::object(scope.globals["__name__"]) : nb::none();
  state.doc = optional_str(def.doc);
  state.captured = std::move(captured);
  state.globals = scope.globals;
  state.originals = scope.originals;
  state.owner = nb::none();

  FunctionObject* f = PyObject_GC_New(FunctionObject, function_type());
  if (!f) throw nb::python_error();
  f->vectorcall = call_function;
  new (&f->state) FunctionState(std::move(state));
  PyObject_GC_Track(f);
  return nb::steal(reinterpret_cast<PyObject*>(f));
}

void set_owner(nb::handle function, nb::handle owner, nb::dict own_methods) {
  state_of(function.ptr()).owner = nb::borrow(owner);
  state_of(function.ptr()).own_methods = std::move(own_methods);
}

}  // namespace support
