// The module body of vorededo_zaz.QAOA.welbrin: its imports and definitions in load order.
#include "welbrin.h"

namespace {

constexpr const char* module_doc = R"(Prepare the Dicke state D(n, k) of an n-qubit system with Hamming weight k.

For k = 1 this is W-state generation; the built-in W-state generation ``linear_w_state``
suits a linear architecture, where only neighbouring qubits interact.

References
----------
A. Baertschi and S. Eidenbenz, "Short-Depth Circuits for Dicke State Preparation",
IEEE International Conference on Quantum Computing and Engineering (QCE), 2022.

D. Cruz, R. Fournier, F. Gremion et al., "Efficient quantum algorithms for GHZ and W
states, and implementation on the IBM quantum computer", Advanced Quantum Technologies 2,
1900015 (2019).
)";

}  // namespace

SUPPORT_MODULE(welbrin, m) {
  m.attr("__doc__") = module_doc;
  support::Module body(m);
  body.import_from("math", {"ceil", "acos"});
  body.import_from("scipy.special", {"comb"});
  body.import_from("pytarnix3.core", {"QCircuit", "X", "RY", "CNOT", "SWAP", "TOFFOLI", "BARRIER"});
  body.def(control_ry_def);
  body.def(rotation_swap_def);
  body.def(padded_to_one_hot_def);
  body.def(generate_ry_angles_def);
  body.def(distribute_weight_def);
  body.def(ladder_plus_def);
  body.def(weight_reduction_def);
  body.def(weight_distribution_block_def);
  body.def(cal_left_def);
  body.def(grow_wbd_tree_def);
  body.def(movement_block_def);
  body.def(smooth_block_def);
  body.def(prepare_dicke_state_def);
  body.def(linear_w_state_def);
}
