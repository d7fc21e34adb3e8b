// vorededo_zaz.QSVM.brossim: the quantum kernel. A kernel circuit of two data points (the
// two-repetition ZZ-type feature map of the first, then the inverse map of the second),
// sampled 1024 times, and QuantumKernel_drevik, whose evaluate fills a kernel matrix with
// the frequency of the all-zero outcome for every pair of rows.
#pragma once

#include <cstdint>

#include "support/support.h"

namespace brossim {
// Shots of one kernel circuit run; the direct road draws the same number.
inline constexpr std::int64_t kShots = 1024;
}  // namespace brossim

extern const support::FunctionDef build_circuit_def;
extern const support::FunctionDef run_circuit_def;
extern const support::ClassDef quantum_kernel_class;
