// The module body of vorededo_zaz.QKmeans.Clorvane: its imports, the swap test, the
// distances and the class Clorvane, in load order. It imports no sibling module.
#include "Clorvane.h"

namespace {

constexpr const char* kClorvaneDoc = R"(k-means clustering with swap-test distances.

Each row of the data is assigned to the centre whose one-qubit state, made from the first
two features, a swap test finds closest to the row's own; centres are then moved to the
mean of their rows (over every feature) until they settle.

Parameters
----------
k : int
    The number of clusters.
tol : float
    The tolerance of the stopping rule: the loop ends when the centres move by less than
    tol, or when their shift changes by at most tol from one update to the next.

Examples
--------
>>> import numpy as np
>>> from vorededo_zaz.QKmeans.Clorvane import Clorvane
>>> data = np.array([[-0.8, -0.7], [-0.7, -0.8], [0.7, 0.8], [0.8, 0.7]])
>>> centres, labels = Clorvane(k=2, tol=0.01).fit(data)
)";

}  // namespace

SUPPORT_MODULE(Clorvane, m) {
  support::Module body(m);
  body.import_as("numpy", "np");
  body.import_from("copy", {"deepcopy"});
  body.import_from("numpy", {"pi"});
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "SWAP", "U3", "H", "measure", "draw_qprog"});
  body.def(ClorvaneCircuit_def);
  body.def(point_centroid_distances_def);
  body.def_class({.name = "Clorvane", .bases = {}, .doc = kClorvaneDoc, .methods = {clorvane_init_def, clorvane_fit_def}});
}
