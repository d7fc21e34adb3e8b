// A C++ record of the number energies that an energy_dict holds, by outcome index, so that
// a loss can read an outcome's energy without a dict lookup (at 2^16 outcomes the lookups
// in a large dict cost more than the simulation). The record only ever describes what the
// dict holds now: a dict watcher forgets it at any change of the dict that does not come
// through EnergyRecord::store (an entry set, replaced or deleted by other code, a clear, a
// merge, the dict's end).
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qaoa_solver {

class EnergyRecord {
 public:
  // The record of the exact dict `dict`, made empty and watched on first use; nullptr when
  // the interpreter has no dict watcher left for this module.
  static EnergyRecord* of(PyObject* dict);

  // The recorded energy of the outcome `index` of a key of `width` characters, as the double
  // that float arithmetic uses for it (a float's value, an int as float() converts it).
  std::optional<double> find(int width, std::uint64_t index) const {
    if (width != width_ || !present_[index]) return std::nullopt;
    return energies_[index];
  }

  // Notes that the dict holds `value` for the outcome (recorded when it is an exact float or
  // an exact int that converts to a double).
  void remember(int width, std::uint64_t index, PyObject* value);

  // dict[key] = value, noted as above, without the record being forgotten; -1 with the
  // Python error set when the dict refuses it.
  int store(PyObject* dict, PyObject* key, int width, std::uint64_t index, PyObject* value);

  // Counts the records forgotten so far: a caller holding a record checks it is unchanged
  // before using the record again after other code may have run.
  static std::uint64_t forgotten();

  // Keys longer than this are not recorded: the table would need 2^width entries.
  static constexpr int kMaxWidth = 24;

 private:
  int width_ = -1;  // the width of the recorded keys, fixed by the first one
  std::vector<double> energies_;
  std::vector<std::uint8_t> present_;
};

}  // namespace qaoa_solver
