// The energies of outcome keys as the losses read them: from the object's energy_dict,
// computed with calculate_energy on first use and stored there.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "energy_record.h"
#include "support/support.h"
#include "z_terms.h"

namespace qaoa_solver {

namespace nb = nanobind;

// An outcome key of "0" and "1" characters (at most 64) as a basis index: the i-th
// character from the right is bit i.
struct OutcomeIndex {
  int width;
  std::uint64_t index;
};

// One cache per loss evaluation. When the object's calculate_energy is the class's own,
// new energies are computed here with the same values and types: from the operator's terms
// in C++, or by one numeric function per evaluation for a sympy problem; otherwise every
// new key goes through self.calculate_energy.
class EnergyCache {
 public:
  EnergyCache(support::Call& call, nb::handle self);

  // energy_dict[solution], after storing calculate_energy of its bits when it is missing.
  nb::object energy_of(nb::handle solution);

  // The energy of `solution`, read without a dict lookup, when the record knows what
  // energy_dict holds for it: the double that a float multiplied by it would use.
  std::optional<double> recorded_energy(nb::handle solution);

  nb::handle energy_dict() const { return energy_dict_; }

  // True when computing an energy runs no user code, so the caller may walk a dict without
  // guarding against changes.
  bool runs_no_user_code() const { return source_ != Source::method; }

 private:
  enum class Source { method, operator_terms, symbolic };

  EnergyRecord* record();
  nb::object compute(nb::handle solution, const std::optional<OutcomeIndex>& outcome);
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
  EnergyRecord* record_ = nullptr;  // exact dicts only; valid while no record is forgotten
  std::uint64_t forgotten_ = 0;
};

// The variables of a symbolic problem in index order (calculate_energy's numbering).
nb::object energy_variables(nb::handle self, nb::handle problem);

// self.calculate_energy is the class's own method, not one a subclass or the instance set.
bool uses_own_calculate_energy(nb::handle self);

}  // namespace qaoa_solver
