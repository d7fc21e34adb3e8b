// The energies of outcome keys as the losses read them: from the object's energy_dict,
// computed with calculate_energy on first use and stored there.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/support.h"
#include "z_terms.h"

namespace nb = nanobind;

// An outcome key of "0" and "1" characters (at most 64) as a basis index: the i-th
// character from the right is bit i.
struct OutcomeIndex {
  int width;
  std::uint64_t index;
};

// The index of `key` when it is exactly a str of "0" and "1" only (at most 64); nullopt for
// any other key, which takes the interpreter's way.
std::optional<OutcomeIndex> outcome_index(nb::handle key);

// One cache per loss evaluation, made by a method of QAOA. While the object's
// calculate_energy is the class's own (Call::is_own_method), new energies are computed here
// with the same values and types: from the operator's terms in C++ (when every coefficient
// is finite), or by one numeric function per evaluation for a sympy problem; otherwise every
// new key goes through self.calculate_energy.
class EnergyCache {
 public:
  EnergyCache(support::Call& call, nb::handle self);

  // energy_dict[solution], after storing calculate_energy of its bits when it is missing.
  nb::object energy_of(nb::handle solution);

  nb::handle energy_dict() const { return energy_dict_; }

 private:
  enum class Source { method, operator_terms, symbolic };

  PyObject* next_entry_if_for(nb::handle solution);
  nb::object compute(nb::handle solution);
  nb::object from_method(nb::handle solution);
  nb::object from_operator_terms(nb::handle solution, OutcomeIndex outcome);
  nb::object from_symbolic(nb::handle solution, OutcomeIndex outcome);

  support::Call& call_;
  nb::handle self_;
  nb::object energy_dict_;
  nb::object problem_;
  Source source_ = Source::method;
  std::vector<ZTerm> terms_;
  std::uint64_t touched_ = 0;
  nb::object variables_;  // symbolic: the variable list and its function, made on first use
  nb::object function_;
  Py_ssize_t next_position_ = 0;  // where next_entry_if_for looks in an exact energy_dict
};

// value.real for a complex value (Python's or numpy's), else the value itself.
inline nb::object real_part(nb::object value) {
  return PyComplex_Check(value.ptr()) ? nb::object(value.attr("real")) : value;
}

// The variables of a symbolic problem in index order (calculate_energy's numbering).
nb::object energy_variables(nb::handle self, nb::handle problem);

