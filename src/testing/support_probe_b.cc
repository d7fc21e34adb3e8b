// The second module of the support layer's tests: it star-imports the first and extends the
// SDK objects that module makes.
#include "support/support.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// def extend(circuit, q): circuit << CNOT(q, q + 1); return circuit
nb::object extend(Call& call, nb::handle circuit, nb::handle q) {
  py::append(circuit, call.global("CNOT")(q, py::add(q, py::integer(1))));
  return nb::borrow(circuit);
}

// def star_road(): the road of a shortcut guarded by `scale`, a star-imported name
nb::object star_road(Call& call) { return nb::str(call.is_original("scale") ? "shortcut" : "python"); }

}  // namespace

SUPPORT_MODULE(support_probe_b, m) {
  support::Module body(m);
  body.import_star(".support_probe_a");
  body.import_from("pytarnix3.core", {"CNOT"});
  body.def(support::def<extend>("extend(circuit, q)"));
  body.def(support::def<star_road>("star_road()"));
}
