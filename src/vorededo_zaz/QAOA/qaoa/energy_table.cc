#include "energy_table.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "python_values.h"

namespace qaoa_solver {

namespace {

struct Table {
  int width;
  bool complete;  // false: the dict has no table for this width
  std::vector<double> energies;
};

// Tables by dict, for the process; the dicts are only compared by address, and a dict's
// entry leaves with its first change or its end, before the address can be reused.
std::unordered_map<PyObject*, Table>& tables() {
  static auto* by_dict = new std::unordered_map<PyObject*, Table>();
  return *by_dict;
}

int forget_changed_dict(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
  tables().erase(dict);
  return 0;
}

int watcher() {
  static const int id = [] {
    const int made = PyDict_AddWatcher(forget_changed_dict);
    if (made < 0) throw nb::python_error();
    return made;
  }();
  return id;
}

// The index of a key of `width` characters "0" and "1" (the last one is bit 0).
std::optional<std::uint64_t> index_of_key(PyObject* key, int width) {
  if (PyUnicode_GET_LENGTH(key) != width || !PyUnicode_IS_ASCII(key)) return std::nullopt;
  const auto* text = static_cast<const char*>(PyUnicode_DATA(key));
  std::uint64_t index = 0;
  for (int i = 0; i < width; ++i) {
    if (text[i] != '0' && text[i] != '1') return std::nullopt;
    index = (index << 1) | static_cast<std::uint64_t>(text[i] - '0');
  }
  return index;
}

// The energies of every key of `width` bits, or empty when some lookup or product would
// not be plain (see make_energy_table).
std::vector<double> plain_energies(PyObject* dict, int width) {
  const std::size_t count = std::size_t{1} << width;
  std::vector<double> energies(count);
  std::vector<bool> seen(count, false);
  std::size_t found = 0;
  Py_ssize_t position = 0;
  PyObject *key = nullptr, *value = nullptr;
  while (PyDict_Next(dict, &position, &key, &value)) {
    if (!PyUnicode_CheckExact(key)) return {};
    const std::optional<std::uint64_t> index = index_of_key(key, width);
    if (!index) continue;  // no lookup of a key of width bits can find this entry
    const std::optional<double> energy =
        is_exact_float(value) || is_exact_int(value) ? float_operand(value) : std::nullopt;
    if (!energy) return {};
    energies[*index] = *energy;
    seen[*index] = true;
    ++found;
  }
  if (found != count) return {};
  return energies;
}

}  // namespace

const std::vector<double>* energy_table(nb::handle energy_dict, int width) {
  const auto it = tables().find(energy_dict.ptr());
  if (it == tables().end() || it->second.width != width || !it->second.complete) return nullptr;
  return &it->second.energies;
}

void make_energy_table(nb::handle energy_dict, int width) {
  if (!PyDict_CheckExact(energy_dict.ptr())) return;
  const auto it = tables().find(energy_dict.ptr());
  if (it != tables().end() && it->second.width == width) return;  // known already: unchanged since
  std::vector<double> energies = plain_energies(energy_dict.ptr(), width);
  const bool complete = !energies.empty();
  if (PyDict_Watch(watcher(), energy_dict.ptr()) < 0) throw nb::python_error();
  tables().insert_or_assign(energy_dict.ptr(), Table{width, complete, std::move(energies)});
}

}  // namespace qaoa_solver
