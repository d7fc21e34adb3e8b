// The distribution of one run of run_qaoa_circuit, kept in C++ when a loss evaluation is the
// only one to see it. The SDK's get_prob_dict and parse_quantum_result_dict build and copy a
// Python dict of 2^n entries, which costs more than the simulation itself at 16 qubits;
// the default loss needs only the probabilities, in outcome order.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <vector>

#include "support/support.h"

// The distribution of one run: its ProbDict, or the same exact probabilities by outcome
// index (bit k of an index is qubit k) with the dict made only when asked for.
class Outcomes {
 public:
  explicit Outcomes(nanobind::object dict) : dict_(std::move(dict)) {}
  Outcomes(std::vector<double> probabilities, int width)
      : probabilities_(std::move(probabilities)), width_(width) {}

  // The probabilities, or null when the run was read as a dict.
  const std::vector<double>* probabilities() const { return dict_.is_valid() ? nullptr : &probabilities_; }
  int width() const { return width_; }

  // What run_qaoa_circuit returns: {key: probability} in ascending outcome order, as
  // parse_quantum_result_dict copies it from get_prob_dict.
  nanobind::object dict();

 private:
  nanobind::object dict_;
  std::vector<double> probabilities_;
  int width_ = 0;
};

// The exact probabilities of `prog` read in C++, when that is indistinguishable from
// parse_quantum_result_dict(qvm.result().get_prob_dict(), qlist, select_max=-1) after
// qvm.run(prog, shots=1) with the SDK's own simulator (the caller checks that CPUQVM was the
// original when it made qvm): the module global parse_quantum_result_dict and the `sum` it
// adds with are the originals, `prog` is the SDK's program, without measurement, over
// len(qlist) qubits, with finite gate angles only, and the probabilities pass the parser's
// normalisation test with room for the difference between two summation orders. nullopt
// otherwise, before anything observable: the caller reads the SDK's way.
std::optional<Outcomes> read_exact_in_cpp(support::Call& call, nanobind::handle prog, nanobind::handle qlist);
