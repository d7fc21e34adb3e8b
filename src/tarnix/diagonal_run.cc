#include "tarnix/diagonal_run.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "tarnix/bit_helpers.h"

namespace tarnix {

DiagonalRunBuilder::DiagonalRunBuilder() {
  for (int q = 0; q < 64; ++q) wire_[static_cast<std::size_t>(q)] = bit(q);
}

void DiagonalRunBuilder::add_diagonal(int target, std::uint64_t ctrl_mask, cplx d0, cplx d1) {
  PhaseFactor f{{}, wire_[static_cast<std::size_t>(target)], d0, d1};
  for (std::uint64_t m = ctrl_mask; m; m &= m - 1) {
    f.controls.push_back(wire_[static_cast<std::size_t>(std::countr_zero(m))]);
  }
  std::sort(f.controls.begin(), f.controls.end());
  factors_.push_back(std::move(f));
}

void DiagonalRunBuilder::add_cnot(int control, int target) {
  std::uint64_t& w = wire_[static_cast<std::size_t>(target)];
  const bool was_displaced = w != bit(target);
  w ^= wire_[static_cast<std::size_t>(control)];
  displaced_wires_ += static_cast<int>(w != bit(target)) - static_cast<int>(was_displaced);
}

std::vector<PhaseFactor> DiagonalRunBuilder::merged(std::size_t count) const {
  std::vector<PhaseFactor> out;
  std::map<std::pair<std::vector<std::uint64_t>, std::uint64_t>, std::size_t> position;
  for (std::size_t i = 0; i < count; ++i) {
    const PhaseFactor& f = factors_[i];
    const auto [it, inserted] = position.try_emplace({f.controls, f.selector}, out.size());
    if (inserted) {
      out.push_back(f);
    } else {
      out[it->second].f0 *= f.f0;
      out[it->second].f1 *= f.f1;
    }
  }
  std::erase_if(out, [](const PhaseFactor& f) { return f.f0 == cplx(1.0) && f.f1 == cplx(1.0); });
  return out;
}

}  // namespace tarnix
