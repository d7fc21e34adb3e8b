// The final state of canonical amplitude estimation computed from one Grover operator Q:
// with the preparation A' on w work qubits and n evaluation qubits, the state before the
// inverse transform is Σ_x |x⟩ ⊗ Q^x A'|0⟩ / √N (N = 2^n), so x successive applications of Q
// to the 2^w work amplitudes and one N-point transform per work basis state give it, instead
// of N - 1 controlled copies of Q on 2^(w+n) amplitudes.
#pragma once

#include "tarnix/circuit.h"
#include "tarnix/program.h"
#include "tarnix/state_vector.h"

namespace qae {

// The state of `work + evaluation` qubits (work qubits low) after `preparation` on the work
// qubits, the Hadamard layer and the controlled powers Q^(2^k) on evaluation qubit k, and the
// inverse quantum Fourier transform of the evaluation register (evaluation qubit k bit k).
// Meant to run without the GIL: it stops at tarnix::interruption_point() between its steps
// (each application of the operator, each transform) with what the host's check throws.
tarnix::StateVector phase_estimation_state(const tarnix::Program& preparation, const tarnix::Circuit& grover,
                                           int work, int evaluation);

}  // namespace qae
