// The readable text form of gates, circuits and programs: one element per line with its
// name, qubits, angles, controls and inversion.
#pragma once

#include <string>

#include "tarnix/program.h"

namespace tarnix {

std::string to_text(const Gate& gate);
std::string to_text(const Measurement& measurement);
std::string to_text(const Circuit& circuit);
std::string to_text(const Program& program);

}  // namespace tarnix
