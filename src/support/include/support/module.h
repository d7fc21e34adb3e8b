// A module's body: its import statements, functions and classes, bound in order.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>

#include "support/api.h"
#include "support/class_def.h"
#include "support/function.h"

namespace support {

struct Scope;

// One name of `from X import a, b as c`.
struct ImportName {
  ImportName(const char* name) : name(name), as(name) {}
  ImportName(const char* name, const char* as) : name(name), as(as) {}
  const char* name;
  const char* as;
};

// The body of a module, run once at import. Each statement binds its names in the module
// namespace at once, so the namespace order is the order of the statements, and a star
// import of the module hands on exactly those names. Imports go through builtins
// __import__ like the interpreter's own import statements, relative names resolve against
// the module's package, and every error (a missing module, a missing name, an error in
// the imported module's body) passes to the importer unchanged.
class SUPPORT_API Module {
 public:
  explicit Module(nanobind::module_ module);

  // import a.b            binds a
  void import(const char* dotted_name);
  // import a.b as c       binds c = the module a.b
  void import_as(const char* dotted_name, const char* alias);
  // from X import a, b as c     X may be relative: ".", ".spsa", "..plugin"
  void import_from(const char* from, std::initializer_list<ImportName> names);
  // from X import *       binds __all__ of X if X defines it, else every name of X's
  //                       namespace not starting with "_", in namespace order
  void import_star(const char* from);

  // Makes a module-level function (qualified name = name) and binds it.
  nanobind::object def(const FunctionDef& def);
  // Makes a class and binds it (support/class_def.h).
  nanobind::object def_class(const ClassDef& def);
  // Binds any other value.
  void bind(const char* name, nanobind::handle value);

  // A name bound so far (module global, else builtin).
  nanobind::object global(const char* name) const;

 private:
  Scope scope() const;
  // Records what the body bound, for Call::is_original and Call::is_own_method.
  void remember_original(const char* name, nanobind::handle value);

  nanobind::module_ module_;
  nanobind::dict globals_;
  nanobind::dict originals_;
};

namespace detail {
// Runs a module body for SUPPORT_MODULE; returns 0, or -1 with the Python error set.
SUPPORT_API int run_module_body(nanobind::detail::nb_internals* internals, PyObject* module,
                                void (*body)(nanobind::module_)) noexcept;
}  // namespace detail

}  // namespace support

// Defines the extension module `name` (the last part of its dotted import name), like
// NB_MODULE, with one difference that the package relies on: an exception raised by the
// body (an ImportError of one of its imports, say) reaches the importer unchanged instead
// of being wrapped in a new ImportError.
//
//   SUPPORT_MODULE(plugin, m) {
//     support::Module body(m);
//     body.import("math");
//     ...
//   }
#define SUPPORT_MODULE(name, variable)                                                   \
  static void support_module_body_##name(::nanobind::module_);                           \
  static int support_module_exec_##name(PyObject* m) {                                   \
    ::nanobind::detail::internals = NB_CALL(nb_module_init)(NB_DOMAIN_STR, m);           \
    if (!::nanobind::detail::internals) return -1;                                       \
    return ::support::detail::run_module_body(::nanobind::detail::internals, m,          \
                                              support_module_body_##name);               \
  }                                                                                      \
  static PyObject* support_module_def_##name = nullptr;                                  \
  extern "C" [[maybe_unused]] NB_EXPORT PyObject* PyInit_##name(void);                   \
  extern "C" PyObject* PyInit_##name(void) {                                             \
    ::nanobind::detail::init_singletons();                                               \
    if (!::nanobind::detail::nb_backend_init(#name)) return nullptr;                     \
    if (!support_module_def_##name)                                                      \
      support_module_def_##name = NB_CALL(module_new)(                                   \
          #name, nullptr, (void*)support_module_exec_##name, NB_ABI_MINOR_TAG);          \
    return support_module_def_##name;                                                    \
  }                                                                                      \
  void support_module_body_##name(::nanobind::module_ variable)
