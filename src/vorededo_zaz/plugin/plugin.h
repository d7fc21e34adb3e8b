// vorededo_zaz.plugin: the circuit toolkit that most modules of the package star-import.
// Hadamard and gate layers, measurement of qubit lists, quantum Fourier transforms,
// binding of a non-negative integer to qubits, and the checks of probability results.
#pragma once

#include "support/support.h"

extern const support::ClassDef hadamard_circuit_class;
extern const support::FunctionDef apply_QGate_def;
extern const support::FunctionDef measure_all_def;
extern const support::FunctionDef qft_def;
extern const support::FunctionDef QFT_def;
extern const support::FunctionDef bind_nonnegative_data_def;
extern const support::FunctionDef parse_quantum_result_dict_def;
extern const support::FunctionDef parse_quantum_result_list_def;
