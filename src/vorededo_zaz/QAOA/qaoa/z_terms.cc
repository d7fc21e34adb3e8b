#include "z_terms.h"

#include <algorithm>
#include <cmath>

#include "tarnix/pauli_operator.h"

std::optional<std::vector<ZTerm>> sdk_z_terms(nb::handle op) {
  nb::handle sdk_type = nb::type<tarnix::PauliOperator>();
  if (!sdk_type.is_valid() || !op.type().is(sdk_type)) return std::nullopt;
  const auto& terms = nb::cast<const tarnix::PauliOperator&>(op).terms();
  std::vector<ZTerm> out;
  out.reserve(terms.size());
  for (const tarnix::PauliTerm& t : terms) out.push_back({t.paulis.z & ~t.paulis.x, t.coef.real()});
  return out;
}

std::uint64_t touched_qubits(const std::vector<ZTerm>& terms) {
  std::uint64_t mask = 0;
  for (const ZTerm& t : terms) mask |= t.z_qubits;
  return mask;
}


bool coefficients_finite(const std::vector<ZTerm>& terms) {
  return std::all_of(terms.begin(), terms.end(), [](const ZTerm& t) { return std::isfinite(t.coef); });
}
