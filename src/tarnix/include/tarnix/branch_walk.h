// Simulation of a measured program, branch by branch. The program is cut after its last
// measurement of a qubit that a later gate touches: the measurements up to there collapse
// the state, each into one of its two outcomes (a branch); the measurements after it only
// read the state each branch ends in. Sampling and exact enumeration walk the same
// branches and differ only in what they carry down a branch:
// - sampling carries a number of shots, split between the two outcomes of a measurement
//   by a binomial draw, so each branch that some shot takes is simulated once, however
//   many shots take it;
// - enumeration carries a probability, split by the outcomes' probabilities, and follows
//   every outcome that has any.
// The walk keeps one state, plus a copy of it at the first measurement where it branches,
// from which every later branch is simulated again.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "tarnix/classical_record.h"
#include "tarnix/compiled_circuit.h"
#include "tarnix/fresh_start.h"
#include "tarnix/program.h"

namespace tarnix {

// The program must measure at least one qubit; its classical bits are those of
// MeasuredBits(program), and both results are over its records.
class BranchWalk {
 public:
  explicit BranchWalk(const Program& program);

  // The records of `shots` independent runs, as (record, count) in ascending order.
  Histogram sample(std::int64_t shots);
  // The probability of every record (2^cbits entries, each clamped into [0, 1]); refused
  // (NotEnoughMemory) when the table would not fit in memory.
  std::vector<double> probabilities();

  const MeasuredBits& bits() const { return bits_; }

 private:
  // The program cut for the walk: the gates before its first measurement that a gate
  // depends on, its branching part from there as runs of gates (compiled once) and
  // measurements, then the gates and measurements after it.
  using Step = std::variant<CompiledCircuit, Measurement>;
  struct Plan {
    FreshStart start;
    std::vector<Step> branching;
    CompiledCircuit final_gates;
    std::vector<Measurement> final_measurements;
  };
  static Plan plan_of(const Program& program);

  template <class Share, class Split, class Leaf>
  void walk(Share total, Split split, Leaf leaf);

  int num_qubits_;
  Plan plan_;
  MeasuredBits bits_;
  FinalReads reads_;
};

}  // namespace tarnix
