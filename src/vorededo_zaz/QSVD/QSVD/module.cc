// The module body of vorededo_zaz.QSVD.QSVD: its imports and the class SVD, in load order.
#include "QSVD.h"

namespace {

constexpr const char* kSVDDoc = R"(Variational singular value decomposition of a real matrix.

The matrix, zero-padded to a power-of-two shape, is amplitude-encoded on a row register
(row index) and a column register (column index). A layered ansatz of RY rotations and CNOT
chains acts on each register; training drives the probability that both registers read the
same value to one, which makes the two ansätze diagonalise the matrix.

Parameters
----------
matrix_in : array_like
    A two-dimensional real matrix.
depth : int
    The number of ansatz layers, 2 to 10.

Examples
--------
>>> from vorededo_zaz.QSVD.QSVD import SVD
>>> svd = SVD([[3, 0], [0, 4]], depth=2)
>>> par = svd.QSVD_min()
>>> singular_values = svd.return_diag(par).diagonal()
>>> left, right = svd.max_eig("0", par, 1), svd.max_eig("1", par, 1)
)";

}  // namespace

SUPPORT_MODULE(QSVD, m) {
  support::Module body(m);
  body.import_as("numpy", "np");
  body.import_as("pandas", "pd");
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "RY", "X"});
  body.import_from("scipy.optimize", {"minimize"});
  body.import_from("pytarnix3.quantum_info", {"StateVector"});
  body.import_star("..plugin");
  body.import_from("pytarnix3.core", {"Encode"});
  body.def_class({.name = "SVD",
                  .bases = {},
                  .doc = kSVDDoc,
                  .methods = {svd_init_def, svd_cir_def, svd_loss_def, svd_QSVD_min_def, svd_return_diag_def,
                              svd_max_eig_def}});
}
