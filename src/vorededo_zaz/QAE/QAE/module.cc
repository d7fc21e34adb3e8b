// The module body of vorededo_zaz.QAE.QAE: its imports and classes in load order.
#include "qae.h"

SUPPORT_MODULE(QAE, m) {
  support::Module body(m);
  body.import_from("pytarnix3.core", {"CPUQVM", "QCircuit", "QProg", "X", "H", "Z", "RX"});
  body.import_as("numpy", "np");
  body.import_from("numpy", {"pi"});
  body.import_from("vorededo_zaz.Grover", {"Grover", "amp_operator"});
  body.import_from("typing", {"Union", "List"});
  body.import_star("..plugin");
  body.def_class(qae::qae_class);
  body.def_class(qae::iqae_class);
}
