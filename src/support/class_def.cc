// Plain Python classes made from ClassDefs, as a module-level `class` statement makes them.
#include <string>

#include "function_object.h"
#include "support/module.h"

namespace nb = nanobind;

namespace support {

namespace {

nb::dict class_namespace(const ClassDef& def, nb::handle module_name) {
  nb::dict ns;
  ns["__module__"] = module_name;
  ns["__qualname__"] = nb::str(def.name);
  if (def.doc) ns["__doc__"] = nb::str(def.doc);
  return ns;
}

}  // namespace

nb::object Module::def_class(const ClassDef& def) {
  nb::list bases;
  for (const char* base : def.bases) bases.append(global(base));

  nb::dict ns = class_namespace(def, globals_["__name__"]);
  nb::list methods;
  nb::dict own_methods;  // name -> function (or staticmethod), as the class body made them
  for (const FunctionDef& method : def.methods) {
    nb::object function = make_function(method, scope(), std::string(def.name) + ".", nb::tuple());
    nb::handle name = state_of(function.ptr()).name;
    if (method.static_method) {
      nb::object wrapped = nb::handle(reinterpret_cast<PyObject*>(&PyStaticMethod_Type))(function);
      ns[name] = wrapped;
      own_methods[name] = wrapped;
    } else {
      ns[name] = function;
      own_methods[name] = function;
      methods.append(function);
    }
  }

  // type() derives the metaclass from the bases, as a class statement does, so the
  // subclass of a nanobind class is made by nanobind's metaclass.
  nb::object cls = nb::handle(reinterpret_cast<PyObject*>(&PyType_Type))(
      nb::str(def.name), nb::tuple(bases), ns);
  for (nb::handle method : methods) set_owner(method, cls, own_methods);
  bind(def.name, cls);
  return cls;
}

}  // namespace support
