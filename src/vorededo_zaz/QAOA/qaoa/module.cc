// vorededo_zaz.QAOA.qaoa: the QAOA solver. Binary polynomials and Z operators, the phase
// separator, and the class QAOA (circuits, simulation, energies, losses, optimisation).
#include "docstrings.h"
#include "exact_readout.h"
#include "own_methods.h"
#include "qaoa.h"

namespace nb = nanobind;
using support::Param;

namespace {

support::FunctionDef method(const char* name, std::vector<Param> params, support::Body body,
                            const char* doc = nullptr, const char* var_kwargs = nullptr) {
  params.insert(params.begin(), Param{"self"});
  return {.name = name, .params = std::move(params), .body = body, .doc = doc, .var_kwargs = var_kwargs};
}

std::vector<support::FunctionDef> qaoa_methods() {
  using namespace qaoa_solver;
  const nb::handle none = nb::none();
  return {
      method("__init__", {{"problem"}, {"init_circuit", {}, none}, {"mixer_circuit", {}, none}, {"norm", {}, false}},
             qaoa_init),
      method("calculate_energy", {{"x"}}, qaoa_calculate_energy, docs::kCalculateEnergy),
      method("_init_circuit", {{"qlist"}}, qaoa_init_circuit),
      method("_phase_circuit", {{"qlist"}}, qaoa_phase_circuit),
      method("_mixer_circuit", {{"qlist"}}, qaoa_mixer_circuit),
      method("_qaoa_circuit", {{"qlist"}, {"gammas"}, {"betas"}}, qaoa_qaoa_circuit),
      method("run_qaoa_circuit", {{"gammas"}, {"betas"}, {"shots", {}, -1}}, qaoa_run_qaoa_circuit,
             docs::kRunQaoaCircuit),
      method("_loss_function_default", {{"measure_result"}}, qaoa_loss_function_default),
      method("_loss_function_cvar", {{"measure_result"}}, qaoa_loss_function_cvar),
      method("_loss_function_Gibbs", {{"measure_result"}}, qaoa_loss_function_gibbs),
      method("_loss_function", {{"paras"}}, qaoa_loss_function),
      method("_check_bounds", {{"initial_para"}, {"gamma_bounds"}, {"beta_bounds"}}, qaoa_check_bounds),
      method("_optimize_qaoa_parameter_default", {{"initial_para"}, {"gamma_bounds"}, {"beta_bounds"}},
             qaoa_optimize_default, nullptr, "optimize_option"),
      method("_optimize_qaoa_parameter_interp",
             {{"initial_para"}, {"start_layer", {}, none}, {"gamma_bounds", {}, none}, {"beta_bounds", {}, none}},
             qaoa_optimize_interp, nullptr, "optimize_options"),
      method("_check_layer_and_generate_initial_para", {{"layer", {}, 1}, {"initial_para", {}, none}},
             qaoa_check_layer_and_generate_initial_para),
      method("run",
             {{"layer", {}, 1},
              {"initial_para", {}, none},
              {"shots", {}, -1},
              {"loss_type", {}, none},
              {"optimize_type", {}, none},
              {"optimizer", {}, none},
              {"optimizer_option", {}, none}},
             qaoa_run, docs::kRun, "loss_option"),
  };
}

}  // namespace

SUPPORT_MODULE(qaoa, m) {
  using namespace qaoa_solver;
  support::Module body(m);
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "I", "H", "RZ", "RX", "CNOT", "measure"});
  body.import_from("pytarnix3.hamiltonian", {"PauliOperator", "Hamiltonian"});
  body.import_as("numpy", "np");
  body.import_from("scipy.optimize", {"minimize"});
  body.import_from("scipy.interpolate", {{"barycentric_interpolate", "b_interp"}});
  body.import_as("sympy", "sp");
  body.import_from(".", {"spsa"});
  body.import_star(".ostrapel");
  body.import_star("..plugin");
  remember_readout_originals(body);

  body.def({.name = "p_1", .params = {{"n"}}, .body = p_1, .doc = docs::kP1});
  body.def({.name = "p_0", .params = {{"n"}}, .body = p_0, .doc = docs::kP0});
  remember_own_problem_to_z_operator(body.def({.name = "problem_to_z_operator",
                                               .params = {{"problem"}, {"norm", {}, false}},
                                               .body = problem_to_z_operator,
                                               .doc = docs::kProblemToZOperator}));
  body.def({.name = "parameter_interpolate",
            .params = {{"pm"}},
            .body = parameter_interpolate,
            .doc = docs::kParameterInterpolate});
  body.def({.name = "pauli_z_operator_to_circuit",
            .params = {{"operator"}, {"qlist"}, {"gamma", {}, body.global("np").attr("pi")}},
            .body = pauli_z_operator_to_circuit,
            .doc = docs::kPauliZOperatorToCircuit});

  nb::object cls = body.def_class({.name = "QAOA", .bases = {}, .doc = docs::kQAOA, .methods = qaoa_methods()});
  remember_own_methods(cls);
}
