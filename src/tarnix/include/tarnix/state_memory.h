// Memory for state vectors. Large states are backed by huge pages where the system
// offers them, which makes allocating (and first touching) a state several times faster.
#pragma once

#include <cstddef>
#include <vector>

#include "tarnix/gate.h"

namespace tarnix {

// Replaces `amps` with `size` zero amplitudes.
void allocate_zero_amplitudes(std::vector<cplx>& amps, std::size_t size);

}  // namespace tarnix
