// A module that exists only for the tests of the support layer: each definition exercises one
// thing a module body may use (defaults, closures, super(), **kwargs, the guards, exceptions
// passing through, SDK objects handed between modules).
#include <unistd.h>

#include "support/support.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// def scale(values: list, factor=2.0): return [v * factor for v in values]
nb::object scale(nb::handle values, nb::handle factor) {
  nb::list out;
  for (std::size_t i = 0; i < py::len(values); ++i) out.append(py::mul(py::list_item(values, i), factor));
  return out;
}

// def make_adder(k): def add(x, y=1): return x + y + k; return add
nb::object add(Call& call, nb::handle x, nb::handle y) { return py::add(py::add(x, y), call.captured(0)); }
nb::object make_adder(Call& call, nb::handle k) {
  static const support::FunctionDef add_def = support::def<add>("add(x, y=1)");
  return call.closure(add_def, nb::make_tuple(k));
}

// def options(a, **options): return (a, options)
nb::object options(nb::handle a, nb::dict extra) { return nb::make_tuple(a, extra); }

// def equal(a, b): return bool(a == b)
nb::object equal(nb::handle a, nb::handle b) { return nb::bool_(py::eq(a, b)); }

// def call_back(f): return f()   (whatever f raises reaches the caller unchanged)
nb::object call_back(nb::handle f) { return f(); }

// def call_back_watched(f): return f()
// from a C++ frame that writes "a frame of the library was unwound" to standard error (with
// write(), which needs neither the GIL nor a lock) if it is left other than by returning or
// by f's exception: what a thread ended at exit must never do.
class UnwindWitness {
 public:
  UnwindWitness() = default;
  UnwindWitness(const UnwindWitness&) = delete;
  UnwindWitness& operator=(const UnwindWitness&) = delete;
  ~UnwindWitness() {
    if (left_) return;
    static constexpr char kText[] = "a frame of the library was unwound\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  }
  void left() { left_ = true; }

 private:
  bool left_ = false;
};

nb::object call_back_watched(nb::handle f) {
  UnwindWitness witness;
  try {
    nb::object result = f();
    witness.left();
    return result;
  } catch (const nb::python_error&) {  // only f's exception: the unwind of a thread's end is no error
    witness.left();
    throw;
  }
}

// def road(): the road a shortcut guarded by np would take now
nb::object road(Call& call) { return nb::str(call.is_original("np") ? "shortcut" : "python"); }

// def make_circuit(q): c = QCircuit(); c << H(q); return c
nb::object make_circuit(Call& call, nb::handle q) {
  nb::object circuit = call.global("QCircuit")();
  py::append(circuit, call.global("H")(q));
  return circuit;
}

// class Base: def __init__(self, x: int = 0): self.x = x
//             def bump(self): self.x += 1
//             def step(self): the road of a shortcut guarded by self.bump
nb::object base_init(nb::handle self, nb::handle x) {
  nb::setattr(self, "x", x);
  return nb::none();
}
nb::object base_bump(nb::handle self) {
  nb::setattr(self, "x", py::add(nb::getattr(self, "x"), py::integer(1)));
  return nb::none();
}
nb::object base_step(Call& call, nb::handle self) {
  const bool own = call.is_own_method(self, "bump");
  self.attr("bump")();
  return nb::str(own ? "shortcut" : "python");
}

//             @staticmethod
//             def tag(x): return x
//             def tag_road(self): the road of a shortcut guarded by self.tag
nb::object base_tag(nb::handle x) { return nb::borrow(x); }
nb::object base_tag_road(Call& call, nb::handle self) {
  return nb::str(call.is_own_method(self, "tag") ? "shortcut" : "python");
}

// class Child(Base): def __init__(self, x, y): super().__init__(x); self.y = y
nb::object child_init(Call& call, nb::handle self, nb::handle x, nb::handle y) {
  call.super().attr("__init__")(x);
  nb::setattr(self, "y", y);
  return nb::none();
}

}  // namespace

SUPPORT_MODULE(support_probe_a, m) {
  support::Module body(m);
  body.import_as("numpy", "np");
  body.import_from("pytarnix3.core", {"QCircuit", "H"});
  body.def(support::def<scale>("scale(values: list, factor=2.0) -> list", "Scales every value."));
  body.def(support::def<make_adder>("make_adder(k)"));
  body.def(support::def<options>("options(a, **options)"));
  body.def(support::def<equal>("equal(a, b)"));
  body.def(support::def<call_back>("call_back(f)"));
  body.def(support::def<call_back_watched>("call_back_watched(f)"));
  body.def(support::def<road>("road()"));
  body.def(support::def<make_circuit>("make_circuit(q: int)"));
  body.def_class({.name = "Base",
                  .bases = {},
                  .doc = "A base class.",
                  .methods = {support::def<base_init>("__init__(self, x: int = 0) -> None"),
                              support::def<base_bump>("bump(self)"), support::def<base_step>("step(self)"),
                              support::static_method<base_tag>("tag(x)"),
                              support::def<base_tag_road>("tag_road(self)")}});
  body.def_class({.name = "Child",
                  .bases = {"Base"},
                  .methods = {support::def<child_init>("__init__(self, x, y)")}});
}
