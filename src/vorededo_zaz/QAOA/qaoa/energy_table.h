// The energies that an energy_dict holds for every outcome of a register, as doubles by
// outcome index, so that the default loss of an exact run adds probability × energy in C++
// instead of walking the dict. A table mirrors one dict and is dropped by a dict watcher as
// soon as anything changes that dict (an entry added, replaced or removed, the dict cleared
// or freed); the next evaluation then walks the dict as usual and makes a new table.
#pragma once

#include <nanobind/nanobind.h>

#include <vector>

namespace nb = nanobind;

// The table of `energy_dict` for keys of `width` bits, or null when there is none yet or
// the dict cannot have one.
const std::vector<double>* energy_table(nb::handle energy_dict, int width);

// Makes the table of `energy_dict` for keys of `width` bits and watches the dict. The
// table exists only when looking up each of the 2^width keys in the dict, and multiplying
// a float by what the lookup finds, is plain double arithmetic: the dict is exactly a dict,
// all its keys are exactly str (no user __eq__ can take part in a lookup), it has an entry
// for every key, and every such entry is exactly a finite float, or an int that converts to
// a double. Otherwise the dict is remembered as having no table, until it changes.
void make_energy_table(nb::handle energy_dict, int width);

