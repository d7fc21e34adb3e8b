// vorededo_zaz.QSVR.QSVR: support vector regression with a two-qubit fidelity kernel.
// Quantum_SVR standardises its features and brings them to two columns, fits scikit-learn's
// SVR with the kernel k_kernel (the squared overlap of the encoded states of two feature
// vectors, each from one run of a two-qubit circuit), and plots the fitted surface.
#pragma once

#include "support/support.h"

// The methods of Quantum_SVR, in the order of its class body.
extern const support::FunctionDef svr_init_def;
extern const support::FunctionDef cir_real_def;
extern const support::FunctionDef dist_def;
extern const support::FunctionDef k_kernel_def;
extern const support::FunctionDef get_res_def;
extern const support::FunctionDef show_res_def;

// The module's demonstration block, run when the module is executed as a script.
void run_demonstration(support::Module& body);
