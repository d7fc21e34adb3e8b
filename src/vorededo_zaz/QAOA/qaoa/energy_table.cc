#include "energy_table.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "energy_cache.h"
#include "support/support.h"

namespace {

struct Table {
  int width;
  bool complete;  // false: the dict has no table for this width
  std::vector<double> energies;
  std::uint64_t reading;  // the reading of the dict that made the entry
};

// Numbers the readings of dicts. A signal handler may read the same dict again while it is
// read (after changing it): the entry then holds the later reading's table, which the
// earlier one must not replace with what it read before the change.
std::uint64_t last_reading = 0;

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

// The energies of every key of `width` bits, or empty when some lookup or product would
// not be plain (see make_energy_table) or some energy is not finite: a NaN or an infinity
// leaves every evaluation to the walk over the dict.
std::vector<double> plain_energies(PyObject* dict, int width) {
  const std::size_t count = std::size_t{1} << width;
  std::vector<double> energies(count);
  std::size_t found = 0;
  Py_ssize_t position = 0;
  PyObject *key = nullptr, *value = nullptr;
  support::py::SignalWatch signals;
  for (;;) {
    // Before the next entry is fetched: a signal handler, another thread or a collection
    // that runs there may change the dict and free its entries, so the borrowed key and
    // value are read only between this point and the next, where no Python code runs.
    // (The dict itself is held by the caller; PyDict_Next checks the position it resumes
    // from against the dict as it is then.)
    signals.step();
    if (!PyDict_Next(dict, &position, &key, &value)) break;
    if (!PyUnicode_CheckExact(key)) return {};
    const std::optional<OutcomeIndex> outcome = outcome_index(key);
    if (!outcome || outcome->width != width) continue;  // no lookup of a key of width bits can find this entry
    const std::optional<double> energy =
        PyFloat_CheckExact(value) || PyLong_CheckExact(value) ? support::py::float_operand(value) : std::nullopt;
    if (!energy) return {};
    energies[outcome->index] = *energy;
    ++found;
  }
  if (found != count) return {};  // the keys of a dict are distinct: each index was found once
  if (!support::all_finite(energies)) return {};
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
  // Watched from before the first entry is read: a signal handler that changes the dict
  // while it is read (between two looks at pending signals) drops the entry, and with it
  // the table of the dict as it was.
  if (PyDict_Watch(watcher(), energy_dict.ptr()) < 0) throw nb::python_error();
  const std::uint64_t reading = ++last_reading;
  tables().insert_or_assign(energy_dict.ptr(), Table{width, false, {}, reading});
  std::vector<double> energies;
  try {
    energies = plain_energies(energy_dict.ptr(), width);
  } catch (...) {
    const auto stopped = tables().find(energy_dict.ptr());
    // Stopped: nothing is known of the dict, unless a later reading made the entry.
    if (stopped != tables().end() && stopped->second.reading == reading) tables().erase(stopped);
    throw;
  }
  // The entry is gone when the dict changed while it was read, and another reading's when a
  // signal handler read it again meanwhile: either way, what was read here is dropped.
  const auto read = tables().find(energy_dict.ptr());
  if (read == tables().end() || read->second.reading != reading) return;
  const bool complete = !energies.empty();
  read->second = Table{width, complete, std::move(energies), reading};
}

