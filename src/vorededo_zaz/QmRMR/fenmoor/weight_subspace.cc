#include "weight_subspace.h"

#include <algorithm>
#include <cmath>

#include "tarnix/interruption.h"

namespace fenmoor {

namespace {

// The next larger integer with as many ones (Gosper's hack); `value` must not be 0.
std::uint64_t next_with_same_ones(std::uint64_t value) {
  const std::uint64_t lowest = value & (~value + 1);
  const std::uint64_t ripple = value + lowest;
  return ripple | (((value ^ ripple) >> 2) / lowest);
}

}  // namespace

WeightSubspace::WeightSubspace(int n, int k) : n_(n), k_(k), exchanges_(static_cast<std::size_t>(std::max(n - 1, 0))) {
  if (k == 0) {
    states_.push_back(0);
  } else {
    const std::uint64_t end = std::uint64_t{1} << n;
    for (std::uint64_t s = (std::uint64_t{1} << k) - 1; s < end; s = next_with_same_ones(s)) {
      if (states_.size() % 1024 == 0) tarnix::interruption_point();
      states_.push_back(s);
    }
  }
  for (std::uint32_t i = 0; i < states_.size(); ++i) {
    tarnix::interruption_point();
    for (int t = 0; t + 1 < n; ++t) {
      const std::uint64_t s = states_[i];
      if (((s >> t) & 1u) == 1 && ((s >> (t + 1)) & 1u) == 0) {
        const std::uint64_t partner = s ^ (std::uint64_t{3} << t);
        const auto j = static_cast<std::uint32_t>(std::lower_bound(states_.begin(), states_.end(), partner) - states_.begin());
        exchanges_[static_cast<std::size_t>(t)].emplace_back(i, j);
      }
    }
  }
}

// A block on the pair (a, b) = (t, t+1) is CNOT(b -> a), RY(b) controlled by a, CNOT(b -> a):
// it maps u = amp(a=1, b=0) and v = amp(a=0, b=1) to c u - s v and s u + c v and leaves the
// rest. The simulator computes exactly these products and sums on real amplitudes (its
// 2x2 kernel adds the products of zero imaginary parts, which changes nothing), with
// c = cos(theta / 2) and s = sin(theta / 2) as its RY matrix has them.
std::vector<double> WeightSubspace::probabilities(const double* para) const {
  std::vector<double> amp(states_.size(), 0.0);
  amp[0] = 1.0;  // X on qubits 0 .. k-1: the smallest state with k ones
  std::vector<std::size_t> firsts;
  for_each_block_first(n_, [&](long long t) { firsts.push_back(static_cast<std::size_t>(t)); });
  std::size_t angle = 0;
  for (int layer = 0; layer < n_ / 2; ++layer) {
    for (std::size_t t : firsts) {
      tarnix::interruption_point();
      const double theta = para[angle++];
      const double c = std::cos(theta / 2), s = std::sin(theta / 2);
      for (const auto& [u, v] : exchanges_[t]) {
        const double a = amp[u], b = amp[v];
        amp[u] = c * a - s * b;
        amp[v] = s * a + c * b;
      }
    }
  }
  for (double& a : amp) a = std::clamp(a * a, 0.0, 1.0);  // as the simulator clamps |a|^2
  return amp;
}

}  // namespace fenmoor
