// A module's body: import statements, functions, classes and values bound in order.
#include "support/module.h"

#include <string>

#include "function_object.h"
#include "pytarnix3/python_threads.h"
#include "global_lookup.h"
#include "imports.h"

namespace nb = nanobind;

namespace support {

Module::Module(nb::module_ module)
    : module_(std::move(module)), globals_(nb::borrow<nb::dict>(PyModule_GetDict(module_.ptr()))) {
  remember_original_builtins();
}

Scope Module::scope() const { return {globals_, originals_}; }

void Module::import(const char* dotted_name) {
  // `import a.b` binds the top-level package a.
  nb::object top = import_name(dotted_name, globals_, nb::none());
  const std::string name(dotted_name);
  bind(name.substr(0, name.find('.')).c_str(), top);
}

void Module::import_as(const char* dotted_name, const char* alias) {
  // `import a.b as c` imports a.b, then walks from a to b as `from` imports do.
  nb::object module = import_name(dotted_name, globals_, nb::none());
  const std::string name(dotted_name);
  for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
    const std::size_t next = name.find('.', dot + 1);
    module = import_from_attribute(module, nb::str(name.substr(dot + 1, next - dot - 1).c_str()));
  }
  bind(alias, module);
}

void Module::import_from(const char* from, std::initializer_list<ImportName> names) {
  nb::list fromlist;
  for (const ImportName& n : names) fromlist.append(nb::str(n.name));
  nb::object module = import_name(from, globals_, nb::tuple(fromlist));
  for (const ImportName& n : names) bind(n.as, import_from_attribute(module, nb::str(n.name)));
}

void Module::import_star(const char* from) {
  nb::object module = import_name(from, globals_, nb::make_tuple("*"));
  // Through the list's own iterator: a name may be a str subclass whose methods run Python
  // code, which may reach the list.
  for (nb::handle name : nb::iter(import_all_from(module, globals_))) {
    remember_original(nb::str(name).c_str(), globals_[name]);
  }
}

nb::object Module::def(const FunctionDef& def) {
  nb::object function = make_function(def, scope(), "", nb::tuple());
  bind(nb::borrow<nb::str>(state_of(function.ptr()).name).c_str(), function);
  return function;
}

void Module::bind(const char* name, nb::handle value) {
  if (PyDict_SetItemString(globals_.ptr(), name, value.ptr()) < 0) throw nb::python_error();
  remember_original(name, value);
}

void Module::remember_original(const char* name, nb::handle value) {
  if (PyDict_SetItemString(originals_.ptr(), name, value.ptr()) < 0) throw nb::python_error();
}

nb::object Module::global(const char* name) const { return lookup_global(globals_, name); }

namespace detail {

int run_module_body(nb::detail::nb_internals* internals, PyObject* module,
                    void (*body)(nb::module_)) noexcept {
  // This library's own copy of nanobind's per-binary state: the domain every module of
  // the package shares.
  nb::detail::init_singletons();
  nb::detail::internals = internals;
  try {
    pytarnix3::install_python_threads([] { nb::set_leak_warnings(false); });  // modules that do not import pytarnix3.core need it too
    body(nb::borrow<nb::module_>(module));
    return 0;
  } catch (...) {
    translate_current_exception();
  }
  return -1;
}

}  // namespace detail

}  // namespace support
