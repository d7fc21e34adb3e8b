// The module body of vorededo_zaz.QAOA.ostrapel: its imports and definitions in load order.
#include "ostrapel.h"

namespace {

constexpr const char* module_doc = R"(XY mixers and per-domain initial states for QAOA.

For problems whose feasible states have a fixed number of ones per group of qubits (one-hot
encodings, k-hot selections), QAOA starts from W or Dicke states inside every domain and
mixes with XY mixers, which keep the number of ones. ``xy_mixer`` and ``init_d_state`` make
the mixer and initial-state builders that the QAOA solver takes as ``mixer_circuit`` and
``init_circuit``.

References
----------
S. Hadfield, Z. Wang, B. O'Gorman, E. G. Rieffel, D. Venturelli and R. Biswas, "From the
Quantum Approximate Optimization Algorithm to a Quantum Alternating Operator Ansatz",
Algorithms 12, 34 (2019).

Z. Wang, N. C. Rubin, J. M. Dominy and E. G. Rieffel, "XY mixers: analytical and numerical
results for the quantum alternating operator ansatz", Physical Review A 101, 012320 (2020).
)";

}  // namespace

SUPPORT_MODULE(ostrapel, m) {
  m.attr("__doc__") = module_doc;
  support::Module body(m);
  body.import_as("numpy", "np");
  body.import_from("itertools", {"combinations"});
  body.import_from("pytarnix3.core", {"QCircuit", "RX", "CNOT", "RZ"});
  body.import_from(".", {"welbrin"});
  body.def(iswap_def);
  body.def(parity_partition_xy_mixer_def);
  body.def(complete_xy_mixer_def);
  body.def(xy_mixer_def);
  body.def(init_d_state_def);
  body.def(prepare_dicke_state_def);
  body.def(linear_w_state_def);
}
