#include "controlled_powers.h"

namespace qae {

namespace py = support::py;

ControlledPowers::ControlledPowers(support::Call& call, nb::handle prog, nb::handle evaluation, bool unbuilt)
    : call_(call), prog_(prog), evaluation_(evaluation), unbuilt_(true) {
  if (!unbuilt) build();
}

void ControlledPowers::append_controlled(nb::handle circuit, Py_ssize_t k) {
  py::append(prog_, circuit.attr("control")(py::make_list(py::item(evaluation_, k))));
}

void ControlledPowers::add(nb::handle circuit, Py_ssize_t k) {
  if (unbuilt_ && circuit.type().is(nb::type<tarnix::Circuit>())) {
    const auto& gates = nb::cast<const tarnix::Circuit&>(circuit);
    if (!first_) first_ = gates;
    if (gates == *first_) {
      kept_.emplace_back(nb::borrow(circuit), k);
      return;
    }
  }
  build();
  append_controlled(circuit, k);
}

void ControlledPowers::build() {
  if (!unbuilt_) return;
  unbuilt_ = false;
  for (nb::handle q : evaluation_) py::append(prog_, call_.global("H")(q));
  for (const auto& [circuit, k] : kept_) {
    py::check_signals();
    append_controlled(circuit, k);
  }
  kept_.clear();
}

}  // namespace qae
