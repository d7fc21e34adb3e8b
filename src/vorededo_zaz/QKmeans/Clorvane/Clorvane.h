// vorededo_zaz.QKmeans.Clorvane: k-means clustering whose point-to-centre distances are
// three-qubit swap tests on the first two features.
#pragma once

#include <cstdint>
#include <optional>

#include "support/support.h"

extern const support::FunctionDef ClorvaneCircuit_def;
extern const support::FunctionDef point_centroid_distances_def;
extern const support::FunctionDef clorvane_init_def;
extern const support::FunctionDef clorvane_fit_def;

namespace clorvane {

namespace nb = nanobind;

// The shots of one swap test.
inline constexpr std::int64_t kShots = 1024;

// How many of the 1024 shots of the swap test of the states (theta0, phi0) and (theta, phi)
// read 1, drawn without simulating while the SDK objects the swap test builds with are
// the module's own (sampled_ones in swap_test.cc); nullopt when the test must run on the
// SDK, before anything observable happened.
std::optional<std::int64_t> sampled_ones(support::Call& call, nb::handle theta0, nb::handle phi0, nb::handle theta,
                                         nb::handle phi);

}  // namespace clorvane
