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
  for (const FunctionDef& method : def.methods) {
    nb::str qualname((std::string(def.name) + "." + method.name).c_str());
    nb::object function = make_function(method, globals_, qualname, nb::tuple());
    if (method.static_method) {
      ns[method.name] = nb::handle(reinterpret_cast<PyObject*>(&PyStaticMethod_Type))(function);
    } else {
      ns[method.name] = function;
      methods.append(function);
    }
  }

  // type() derives the metaclass from the bases, as a class statement does, so the
  // subclass of a nanobind class is made by nanobind's metaclass.
  nb::object cls = nb::handle(reinterpret_cast<PyObject*>(&PyType_Type))(
      nb::str(def.name), nb::tuple(bases), ns);
  for (nb::handle method : methods) set_owner(method, cls);
  bind(def.name, cls);
  return cls;
}

}  // namespace support
