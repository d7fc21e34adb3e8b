#include "energy_record.h"

#include <unordered_map>

namespace qaoa_solver {

namespace {

// The records, by dict. Made once and never destroyed: dicts may end after the module.
std::unordered_map<PyObject*, EnergyRecord>& records() {
  static auto* all = new std::unordered_map<PyObject*, EnergyRecord>();
  return *all;
}

// The dict that EnergyRecord::store is writing to, whose own insertion is not a change.
PyObject* writing_to = nullptr;

std::uint64_t forgotten_count = 0;

int forget_on_change(PyDict_WatchEvent event, PyObject* dict, PyObject*, PyObject*) {
  if (dict == writing_to && event == PyDict_EVENT_ADDED) return 0;
  forgotten_count += records().erase(dict);
  return 0;
}

// The watcher of this module, or -1 when none is left (the interpreter has a few only).
int watcher() {
  static const int id = [] {
    const int added = PyDict_AddWatcher(forget_on_change);
    if (added < 0) PyErr_Clear();
    return added;
  }();
  return id;
}

}  // namespace

std::uint64_t EnergyRecord::forgotten() { return forgotten_count; }

EnergyRecord* EnergyRecord::of(PyObject* dict) {
  auto found = records().find(dict);
  if (found != records().end()) return &found->second;
  const int id = watcher();
  if (id < 0 || PyDict_Watch(id, dict) < 0) {
    PyErr_Clear();
    return nullptr;
  }
  return &records()[dict];
}

namespace {

// The double of an exact float, or of an exact int as float arithmetic converts it.
std::optional<double> number_value(PyObject* value) {
  if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
  if (!PyLong_CheckExact(value)) return std::nullopt;
  const double converted = PyLong_AsDouble(value);
  if (converted == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();  // too large for a double: not recorded, the loss converts it itself
    return std::nullopt;
  }
  return converted;
}

}  // namespace

void EnergyRecord::remember(int width, std::uint64_t index, PyObject* value) {
  const std::optional<double> energy = number_value(value);
  if (!energy || width > kMaxWidth) return;
  if (width_ < 0) {
    width_ = width;
    energies_.assign(std::size_t{1} << width, 0.0);
    present_.assign(std::size_t{1} << width, 0);
  }
  if (width != width_) return;
  energies_[index] = *energy;
  present_[index] = 1;
}

int EnergyRecord::store(PyObject* dict, PyObject* key, int width, std::uint64_t index, PyObject* value) {
  writing_to = dict;
  const int result = PyDict_SetItem(dict, key, value);
  writing_to = nullptr;
  // The record may be gone if the insertion ran other code (a key's __eq__) that changed
  // the dict; it is then looked up afresh rather than through `this`.
  if (result == 0) {
    if (auto found = records().find(dict); found != records().end()) found->second.remember(width, index, value);
  }
  return result;
}

}  // namespace qaoa_solver
