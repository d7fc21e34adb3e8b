// The ansatz of `cir` on a real state vector: RY and CNOT are real gates, so a real
// amplitude array goes through them as rows and columns of numbers, without the SDK.
#pragma once

#include <cstddef>
#include <vector>

namespace qsvd {

// The layers of cir(qlist, para) with qlist = first, first + 1, ..., first + size - 1 and
// para = angles[0 .. size * depth), applied in place to `state` (bit k of an index is
// qubit k): per layer RY(first + j, angles[j + size * layer]) for every j, then a CNOT from
// each qubit to the next. Between passes, once every 2^16 amplitudes moved, it stops at
// tarnix::interruption_point(): Ctrl-C ends a long ansatz with what the host's check
// throws, leaving `state` half transformed.
void apply_ansatz(std::vector<double>& state, int first, int size, const double* angles, int depth);

}  // namespace qsvd
