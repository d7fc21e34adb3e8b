#include <Python.h>

#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "library_call_count.h"
#include "pytarnix3/python_threads.h"

namespace pytarnix3 {
namespace {

// Every function object of the module calls through its vectorcall slot, whose entry point
// (one of a few shared by all functions) is replaced by one that first marks the call: the
// mark then covers the conversion of the arguments too, which may run Python code (an
// __index__ or __float__ of the caller's, a generator of qubits, numpy dropping the GIL).
constexpr std::size_t kEntryPoints = 8;
std::array<vectorcallfunc, kEntryPoints> original_entry{};

template <std::size_t K>
PyObject* counted_entry(PyObject* function, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  const call_count::Inside inside;
  return original_entry[K](function, args, nargsf, kwnames);
}

template <std::size_t... K>
constexpr std::array<vectorcallfunc, kEntryPoints> make_counted_entries(std::index_sequence<K...>) {
  return {&counted_entry<K>...};
}

constexpr std::array<vectorcallfunc, kEntryPoints> counted_entries =
    make_counted_entries(std::make_index_sequence<kEntryPoints>{});

bool is_counted(vectorcallfunc entry) {
  for (vectorcallfunc counted : counted_entries) {
    if (entry == counted) return true;
  }
  return false;
}

// The counted entry point that stands for `original`, given one the first time it is seen.
vectorcallfunc counted_for(vectorcallfunc original) {
  for (std::size_t k = 0; k < kEntryPoints; ++k) {
    if (original_entry[k] == original) return counted_entries[k];
    if (original_entry[k] == nullptr) {
      original_entry[k] = original;
      return counted_entries[k];
    }
  }
  throw std::logic_error("pytarnix3: more kinds of function entry points than calls can be counted for");
}

bool is_function_of_the_bindings(PyObject* object) {
  // The binding library's functions and methods: types named nb_func and nb_method.
  const char* name = Py_TYPE(object)->tp_name;
  const std::string_view type_name(name);
  return type_name.ends_with("nb_func") || type_name.ends_with("nb_method");
}

void count_calls_of_function(PyObject* function) {
  if (!is_function_of_the_bindings(function)) return;
  const Py_ssize_t offset = Py_TYPE(function)->tp_vectorcall_offset;
  auto* entry = reinterpret_cast<vectorcallfunc*>(reinterpret_cast<char*>(function) + offset);
  if (*entry != nullptr && !is_counted(*entry)) *entry = counted_for(*entry);
}

void count_calls_of_property(PyObject* property) {
  for (const char* accessor : {"fget", "fset", "fdel"}) {
    PyObject* function = PyObject_GetAttrString(property, accessor);
    if (!function) throw std::runtime_error("pytarnix3: a property without its accessors");
    count_calls_of_function(function);
    Py_DECREF(function);
  }
}

// A function, or the accessors of a property.
void count_calls_of_attribute(PyObject* value) {
  if (PyObject_TypeCheck(value, &PyProperty_Type)) {
    count_calls_of_property(value);
  } else {
    count_calls_of_function(value);
  }
}

}  // namespace

void count_calls_of_module(PyObject* module) {
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(PyModule_GetDict(module), &position, &key, &value)) {
    if (!PyType_Check(value)) {
      count_calls_of_attribute(value);
      continue;
    }
    Py_ssize_t member = 0;
    PyObject *name, *attribute;
    while (PyDict_Next(reinterpret_cast<PyTypeObject*>(value)->tp_dict, &member, &name, &attribute)) {
      count_calls_of_attribute(attribute);
    }
  }
}

}  // namespace pytarnix3
