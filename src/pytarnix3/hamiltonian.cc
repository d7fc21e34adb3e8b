// pytarnix3.hamiltonian: Pauli operators and Hamiltonians as Python sees them. Bindings
// only: the algebra is done in tarnix.
#include <nanobind/nanobind.h>
#include <nanobind/stl/complex.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pytarnix3/dict_entries.h"
#include "tarnix/interruption.h"
#include "tarnix/pauli_operator.h"
#include "arguments/accepted_kinds.h"
#include "own_copy.h"

namespace nb = nanobind;
using namespace nb::literals;
using tarnix::cplx;
using tarnix::PauliFactor;
using tarnix::PauliOperator;
using tarnix::PauliTerm;
using pytarnix3::own_copy;

namespace {

// Two operators are equal when they have the same terms and their coefficients agree
// to this absolute tolerance, so that sums computed in another order still compare equal.
constexpr double kEqualityTolerance = 1e-12;

struct Hamiltonian {
  PauliOperator op;
};

std::string short_type_name(nb::handle h) {
  return nb::cast<std::string>(h.type().attr("__name__"));
}

// The value of a number (Python, numpy or sympy, or anything else with __complex__,
// __float__ or __index__: accepted_kinds.h); nullopt for other objects and for those whose
// own conversion raises a TypeError (a symbol without a value), so that the arithmetic can
// answer NotImplemented. Sequences are refused: an array is not one number. Any other
// exception of a number's own conversion reaches the caller unchanged.
std::optional<cplx> number_value(nb::handle h) {
  if (PySequence_Check(h.ptr()) || !pytarnix3::offers_complex(h.ptr())) return std::nullopt;
  return pytarnix3::complex_of(h.ptr());
}

std::string_view utf8_view(nb::handle str) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str.ptr(), &size);
  if (!data) throw nb::python_error();
  return {data, static_cast<std::size_t>(size)};
}

PauliTerm term_from_item(nb::handle key, nb::handle value) {
  if (!nb::isinstance<nb::str>(key)) {
    throw nb::type_error(("PauliOperator: term keys must be str, got " + short_type_name(key)).c_str());
  }
  const std::string_view text = utf8_view(key);
  const std::optional<cplx> coef = number_value(value);
  if (!coef) {
    throw nb::type_error(("PauliOperator: the coefficient of term key \"" + std::string(text) +
                          "\" must be a number, got " + short_type_name(value))
                             .c_str());
  }
  return tarnix::parse_pauli_term(text, *coef);
}

void init_from_dict(PauliOperator* self, nb::handle terms) {
  if (!PyDict_Check(terms.ptr())) {
    throw nb::type_error(
        ("PauliOperator: expected a dict of term keys to coefficients, got " + short_type_name(terms)).c_str());
  }
  std::vector<PauliTerm> parsed;
  parsed.reserve(nb::len(terms));
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
  // A coefficient's __complex__, a signal handler or another thread may change the dict
  // meanwhile: it is walked as Python walks it.
  for (const auto& [key, value] : pytarnix3::dict_entries(terms)) {
    meter.credit(1);
    parsed.push_back(term_from_item(key, value));
  }
  new (self) PauliOperator(std::move(parsed));
}

nb::object times_number(const PauliOperator& op, nb::handle number) {
  const std::optional<cplx> factor = number_value(number);
  if (!factor) return nb::borrow(Py_NotImplemented);
  return nb::cast(op * *factor);
}

nb::object scale_in_place(nb::object self, nb::handle number) {
  const std::optional<cplx> factor = number_value(number);
  if (!factor) return nb::borrow(Py_NotImplemented);
  nb::cast<PauliOperator&>(self) *= *factor;
  return self;
}

// Applies `update(self_operator, other)` and returns `self`, as Python's in-place
// operators must.
template <class Update>
auto in_place(Update update) {
  return [update](nb::object self, const PauliOperator& other) {
    update(nb::cast<PauliOperator&>(self), other);
    return self;
  };
}

std::string operator_repr(const PauliOperator& shared) {
  const PauliOperator op = own_copy(shared);
  nb::dict terms;
  tarnix::InterruptionMeter meter(tarnix::InterruptionMeter::kItemBudget);
  for (const PauliTerm& t : op.terms()) {
    meter.credit(1);
    terms[nb::str(tarnix::to_text(t.paulis).c_str())] = t.coef;
  }
  return "PauliOperator(" + std::string(nb::repr(terms).c_str()) + ")";
}

void bind_terms(nb::module_& m) {
  nb::class_<PauliFactor>(m, "PauliFactor")
      .def("qbit", [](const PauliFactor& f) { return f.qubit; })
      .def("pauli_char", [](const PauliFactor& f) { return std::string(1, f.letter); })
      .def("is_Z", [](const PauliFactor& f) { return f.letter == 'Z'; })
      .def("__repr__", [](const PauliFactor& f) {
        return "<PauliFactor " + std::string(1, f.letter) + std::to_string(f.qubit) + ">";
      });

  nb::class_<PauliTerm>(m, "PauliTerm")
      .def("coef", [](const PauliTerm& t) { return t.coef; })
      .def("paulis", [](const PauliTerm& t) { return tarnix::factors_of(t.paulis); })
      .def("__repr__", [](const PauliTerm& t) {
        return "<PauliTerm " + tarnix::to_text(t.paulis) + ": " +
               std::string(nb::repr(nb::cast(t.coef)).c_str()) + ">";
      });
}

void bind_pauli_operator(nb::module_& m) {
  auto cls = nb::class_<PauliOperator>(m, "PauliOperator")
      .def("__init__", &init_from_dict, "terms"_a)
      .def("terms", &PauliOperator::terms)
      // Sums, differences and products copy their left operand themselves; the in-place
      // forms work on copies and then replace the operator.
      .def("__add__", [](const PauliOperator& a, const PauliOperator& b) { return a + own_copy(b); },
           nb::is_operator())
      .def("__sub__", [](const PauliOperator& a, const PauliOperator& b) { return a - own_copy(b); },
           nb::is_operator())
      .def("__mul__", [](const PauliOperator& a, const PauliOperator& b) { return a * own_copy(b); },
           nb::is_operator())
      .def("__mul__", &times_number, nb::is_operator())
      .def("__rmul__", &times_number, nb::is_operator())
      .def("__neg__", [](const PauliOperator& a) { return -a; })
      .def("__iadd__", in_place([](PauliOperator& a, const PauliOperator& b) { a = a + own_copy(b); }),
           nb::is_operator())
      .def("__isub__", in_place([](PauliOperator& a, const PauliOperator& b) { a = a - own_copy(b); }),
           nb::is_operator())
      .def("__imul__", in_place([](PauliOperator& a, const PauliOperator& b) { a = a * own_copy(b); }),
           nb::is_operator())
      .def("__imul__", &scale_in_place, nb::is_operator())
      .def("__eq__", [](const PauliOperator& a, const PauliOperator& b) {
        return a.approx_equal(b, kEqualityTolerance);
      }, nb::is_operator())
      .def("__repr__", &operator_repr);
  // numpy and sympy numbers on the left must hand the product to __rmul__ instead of
  // treating the operator as an array element or a symbolic expression.
  cls.attr("__array_ufunc__") = nb::none();
  // Operators change in place (+=, -=, *=), so they cannot be hashed.
  cls.attr("__hash__") = nb::none();
}

void bind_hamiltonian(nb::module_& m) {
  nb::class_<Hamiltonian>(m, "Hamiltonian")
      .def("__init__", [](Hamiltonian* self, nb::handle op) {
        if (!nb::isinstance<PauliOperator>(op)) {
          throw nb::type_error(("Hamiltonian: expected a PauliOperator, got " + short_type_name(op)).c_str());
        }
        new (self) Hamiltonian{nb::cast<const PauliOperator&>(op)};
      }, "op"_a)
      .def("terms", [](const Hamiltonian& h) { return h.op.terms(); })
      .def("pauli_operator", [](const Hamiltonian& h) { return h.op; })
      .def("__repr__", [](const Hamiltonian& h) { return "Hamiltonian(" + operator_repr(h.op) + ")"; });
}

}  // namespace

NB_MODULE(hamiltonian, m) {
  m.doc() = "Pauli operators and Hamiltonians.";
  // Loading the core installs the check that lets Ctrl-C stop long operations on many terms.
  nb::module_::import_("pytarnix3.core");
  bind_terms(m);
  bind_pauli_operator(m);
  bind_hamiltonian(m);
}
