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

// def original(name): the guard of a shortcut through the global `name`
nb::object original(Call& call, nb::handle name) { return nb::bool_(call.is_original(support::str(name).c_str())); }

// def original_in(function, name): the same guard as `function` sees its global `name`
nb::object original_in(nb::handle function, nb::handle name) {
  return nb::bool_(support::is_original_in(function, support::str(name).c_str()));
}

}  // namespace

SUPPORT_MODULE(support_probe_b, m) {
  support::Module body(m);
  body.import_star(".support_probe_a");
  body.import_from("pytarnix3.core", {"CNOT"});
  body.def(support::def<extend>("extend(circuit, q)"));
  body.def(support::def<original>("original(name)"));
  body.def(support::def<original_in>("original_in(function, name)"));
}
