// The ansatz of Feature_Selection simulated on the basis states it can reach: those with
// exactly select_num ones, C(n, k) of the 2^n.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fenmoor {

// Calls visit(t) for the first qubit t of each block (t, t+1) of one layer of the ansatz on
// n qubits, in Circuit's order: 0, 2, 4, ... then 1, 3, 5, ..., every t below n - 1. Any n
// that len() gives (a sequence of the caller's may report one beyond an int).
template <class Visit>
void for_each_block_first(long long n, Visit visit) {
  for (long long start : {0LL, 1LL}) {
    for (long long t = start; t < n - 1; t += 2) visit(t);
  }
}

// Both the construction and probabilities() stop at tarnix::interruption_point() (Ctrl-C),
// with what the host's check throws.
class WeightSubspace {
 public:
  // The n-qubit basis states with k ones (0 <= k <= n <= 62).
  WeightSubspace(int n, int k);

  int qubits() const { return n_; }
  int ones() const { return k_; }
  // The states in ascending order: the order of the outcome dict, whose other entries have
  // probability 0.
  const std::vector<std::uint64_t>& states() const { return states_; }

  // The probabilities of the ansatz's outcomes over states(), with the angles para[0 ..]
  // (floor(n/2) * (n-1) of them are read), bit for bit as the SDK's simulator gives them.
  std::vector<double> probabilities(const double* para) const;

 private:
  // For the pair of qubits (t, t+1): the positions in states() of each state with bit t set
  // and bit t+1 clear, and of its partner with the two bits exchanged.
  using Exchanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

  int n_, k_;
  std::vector<std::uint64_t> states_;
  std::vector<Exchanges> exchanges_;  // by t
};

}  // namespace fenmoor
