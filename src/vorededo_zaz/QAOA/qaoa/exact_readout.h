// The exact read-out of run_qaoa_circuit, kept in C++ when a loss evaluation is the only
// one to see it. The SDK's get_prob_dict and parse_quantum_result_dict build and copy a
// Python dict of 2^n entries, which costs more than the simulation itself at 16 qubits;
// the default loss needs only the probabilities, in outcome order.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <vector>

#include "support/support.h"

namespace qaoa_solver {

namespace nb = nanobind;

// The distribution of one run of run_qaoa_circuit: its ProbDict, or the same exact
// probabilities by outcome index (bit k of an index is qubit k) with the dict made only
// when asked for.
class Outcomes {
 public:
  explicit Outcomes(nb::object dict) : dict_(std::move(dict)) {}
  Outcomes(std::vector<double> probabilities, int width)
      : probabilities_(std::move(probabilities)), width_(width) {}

  // The probabilities, or null when the run was read as a dict.
  const std::vector<double>* probabilities() const { return dict_.is_valid() ? nullptr : &probabilities_; }
  int width() const { return width_; }

  // What run_qaoa_circuit returns: {key: probability} in ascending outcome order, as
  // parse_quantum_result_dict copies it from get_prob_dict.
  nb::object dict();

 private:
  nb::object dict_;
  std::vector<double> probabilities_;
  int width_ = 0;
};

// run_qaoa_circuit(self, gammas, betas, shots) up to its result. With
// `probabilities_suffice`, an exact run may come back as probabilities (read_exact_in_cpp).
Outcomes simulate_qaoa_circuit(support::Call& call, nb::handle self, nb::handle gammas, nb::handle betas,
                               nb::handle shots, bool probabilities_suffice);

// The exact probabilities of `prog` read in C++, when that is indistinguishable from
// parse_quantum_result_dict(qvm.result().get_prob_dict(), qlist, select_max=-1) after
// qvm.run(prog, shots=1): `cpuqvm` (what the road called for its simulator) and the module
// global parse_quantum_result_dict are the ones the module imported, the interpreter's
// `sum` that the parser uses is the original, `prog` is the SDK's program, without
// measurement, over len(qlist) qubits, and the probabilities pass the parser's
// normalisation test with room for the difference between two summation orders.
// nullopt otherwise, before anything observable: the caller reads the SDK's way.
std::optional<Outcomes> read_exact_in_cpp(support::Call& call, nb::handle cpuqvm, nb::handle prog, nb::handle qlist);

// Records the read-out's objects as the module bound them (module.cc, after its imports).
void remember_readout_originals(const support::Module& body);

}  // namespace qaoa_solver
