// vorededo_zaz.QAOA.ostrapel: the module body, binding its imports and functions in order.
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
  using support::Param;
  m.attr("__doc__") = module_doc;
  support::Module body(m);
  body.import_as("numpy", "np");
  body.import_from("itertools", {"combinations"});
  body.import_from("pytarnix3.core", {"QCircuit", "RX", "CNOT", "RZ"});
  body.import_from(".", {"welbrin"});
  const Param compress{"compress", support::Exact::any, true};
  body.def({.name = "iswap", .params = {{"q1"}, {"q2"}, {"angle"}}, .body = ostrapel::iswap,
            .doc = ostrapel::iswap_doc});
  body.def({.name = "parity_partition_xy_mixer", .params = {{"qlist"}, {"beta"}},
            .body = ostrapel::parity_partition_xy_mixer, .doc = ostrapel::parity_partition_xy_mixer_doc});
  body.def({.name = "complete_xy_mixer", .params = {{"qlist"}, {"angle"}}, .body = ostrapel::complete_xy_mixer,
            .doc = ostrapel::complete_xy_mixer_doc});
  body.def({.name = "xy_mixer", .params = {{"domains"}, {"mixer_type", support::Exact::any, "PXY"}},
            .body = ostrapel::xy_mixer, .doc = ostrapel::xy_mixer_doc});
  body.def({.name = "init_d_state", .params = {{"domains"}, {"k", support::Exact::any, 1}, compress},
            .body = ostrapel::init_d_state, .doc = ostrapel::init_d_state_doc});
  body.def({.name = "prepare_dicke_state", .params = {{"q_list"}, {"k"}, compress},
            .body = ostrapel::prepare_dicke_state, .doc = ostrapel::prepare_dicke_state_doc});
  body.def({.name = "linear_w_state", .params = {{"q_list"}, compress}, .body = ostrapel::linear_w_state,
            .doc = ostrapel::linear_w_state_doc});
}
