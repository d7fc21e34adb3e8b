// vorededo_zaz.QAOA.welbrin: the module body, binding its imports and functions in order.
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
  using support::Param;
  namespace nb = nanobind;
  m.attr("__doc__") = module_doc;
  support::Module body(m);
  body.import_from("math", {"ceil", "acos"});
  body.import_from("scipy.special", {"comb"});
  body.import_from("pytarnix3.core", {"QCircuit", "X", "RY", "CNOT", "SWAP", "TOFFOLI", "BARRIER"});
  const Param ctrl_q{"ctrl_q", support::Exact::any, nb::none()};
  const Param compress{"compress", support::Exact::any, true};
  const Param classic{"classic", support::Exact::any, nb::none()};
  body.def({.name = "_control_ry", .params = {{"q1"}, {"q2"}, {"ang"}, ctrl_q, compress},
            .body = welbrin::control_ry});
  body.def({.name = "_rotation_swap", .params = {{"q1"}, {"q2"}, {"ang"}, ctrl_q, compress},
            .body = welbrin::rotation_swap});
  body.def({.name = "_padded_to_one_hot", .params = {{"qb"}, {"reverse", support::Exact::any, false}},
            .body = welbrin::padded_to_one_hot});
  body.def({.name = "_generate_ry_angles", .params = {{"n"}, {"m"}, {"nl"}}, .body = welbrin::generate_ry_angles});
  body.def({.name = "_distribute_weight",
            .params = {{"qb1"}, {"qb2"}, {"n"}, {"m"}, {"k"}, classic, compress},
            .body = welbrin::distribute_weight});
  body.def({.name = "_ladder_plus", .params = {{"qts"}, {"qc"}}, .body = welbrin::ladder_plus});
  body.def({.name = "_weight_reduction", .params = {{"qb1"}, {"qb2"}, {"k"}, classic},
            .body = welbrin::weight_reduction});
  body.def({.name = "_weight_distribution_block",
            .params = {{"q_list"}, {"n"}, {"m"}, {"k"}, classic, compress},
            .body = welbrin::weight_distribution_block});
  body.def({.name = "_cal_left", .params = {{"n"}, {"k"}}, .body = welbrin::cal_left});
  body.def({.name = "_grow_wbd_tree", .params = {{"n"}, {"k"}}, .body = welbrin::grow_wbd_tree});
  body.def({.name = "_movement_block", .params = {{"q_list"}, compress}, .body = welbrin::movement_block});
  body.def({.name = "_smooth_block", .params = {{"q_list"}, compress}, .body = welbrin::smooth_block});
  body.def({.name = "prepare_dicke_state", .params = {{"q_list"}, {"k"}, compress},
            .body = welbrin::prepare_dicke_state, .doc = welbrin::prepare_dicke_state_doc});
  body.def({.name = "linear_w_state", .params = {{"q_list"}, compress},
            .body = welbrin::linear_w_state, .doc = welbrin::linear_w_state_doc});
}
