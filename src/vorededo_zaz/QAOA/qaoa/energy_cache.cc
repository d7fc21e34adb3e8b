#include "energy_cache.h"

#include <bit>

namespace py = support::py;

std::optional<OutcomeIndex> outcome_index(nb::handle key) {
  if (!PyUnicode_CheckExact(key.ptr()) || !PyUnicode_IS_ASCII(key.ptr())) return std::nullopt;
  const auto* text = static_cast<const char*>(PyUnicode_DATA(key.ptr()));
  const Py_ssize_t width = PyUnicode_GET_LENGTH(key.ptr());
  if (width > 64) return std::nullopt;
  std::uint64_t index = 0;
  for (Py_ssize_t i = 0; i < width; ++i) {
    const char c = text[i];
    if (c != '0' && c != '1') return std::nullopt;
    index = (index << 1) | static_cast<std::uint64_t>(c - '0');
  }
  return OutcomeIndex{static_cast<int>(width), index};
}

EnergyCache::EnergyCache(support::Call& call, nb::handle self)
    : call_(call), self_(self), energy_dict_(nb::getattr(self, "energy_dict")) {
  if (!call.is_own_method(self, "calculate_energy")) return;
  problem_ = nb::getattr(self, "problem");
  if (py::isinstance(problem_, call.global("sp").attr("Basic"))) {
    source_ = Source::symbolic;
  } else if (std::optional<std::vector<ZTerm>> terms = sdk_z_terms(problem_); terms && coefficients_finite(*terms)) {
    terms_ = std::move(*terms);
    touched_ = touched_qubits(terms_);
    source_ = Source::operator_terms;
  }
}

// The value of the entry of energy_dict after the one read last, when its key is a str equal
// to `solution` (the entry a lookup of `solution` finds), else nullptr. Every exact run lists
// its outcomes in one order, the order in which the first evaluation filled energy_dict, so
// this finds each energy without hashing the key and probing a large dict. The position only
// moves forward: a distribution in another order costs one comparison per outcome.
PyObject* EnergyCache::next_entry_if_for(nb::handle solution) {
  PyObject *key = nullptr, *value = nullptr;
  if (!PyUnicode_CheckExact(solution.ptr()) || !PyDict_Next(energy_dict_.ptr(), &next_position_, &key, &value)) {
    return nullptr;
  }
  const bool same_key = PyUnicode_CheckExact(key) && (key == solution.ptr() || PyUnicode_Compare(key, solution.ptr()) == 0);
  return same_key ? value : nullptr;
}

nb::object EnergyCache::energy_of(nb::handle solution) {
  if (PyDict_CheckExact(energy_dict_.ptr())) {
    if (PyObject* next = next_entry_if_for(solution)) return nb::borrow(next);
    PyObject* cached = nullptr;
    const int found = PyDict_GetItemRef(energy_dict_.ptr(), solution.ptr(), &cached);
    if (found < 0) throw nb::python_error();
    if (found == 1) return nb::steal(cached);
    nb::object energy = compute(solution);
    if (PyDict_SetItem(energy_dict_.ptr(), solution.ptr(), energy.ptr()) < 0) throw nb::python_error();
    return energy;
  }
  if (!py::contains(energy_dict_, solution)) energy_dict_[solution] = compute(solution);
  return energy_dict_[solution];
}

nb::object EnergyCache::compute(nb::handle solution) {
  if (source_ == Source::method) return from_method(solution);
  const std::optional<OutcomeIndex> outcome = outcome_index(solution);
  if (!outcome) return from_method(solution);
  if (source_ == Source::operator_terms) return from_operator_terms(solution, *outcome);
  return from_symbolic(solution, *outcome);
}

// self.calculate_energy([int(c) for c in reversed(solution)])
nb::object EnergyCache::from_method(nb::handle solution) {
  nb::list solution_list;
  for (nb::handle c : support::builtin("reversed")(solution)) {
    solution_list.append(py::int_of(c));
  }
  return self_.attr("calculate_energy")(solution_list);
}

// The terms' sum in their order, as calculate_energy adds them: +c, or -c when the term
// has an odd number of Z factors on 1 bits; the int 0 for an operator without terms.
nb::object EnergyCache::from_operator_terms(nb::handle solution, OutcomeIndex outcome) {
  // A Z factor beyond the key takes the interpreter's way, which reports the index.
  if (outcome.width < 64 && (touched_ >> outcome.width) != 0) return from_method(solution);
  if (terms_.empty()) return nb::int_(0);
  double result = 0.0;
  for (const ZTerm& t : terms_) {
    const bool flipped = (std::popcount(outcome.index & t.z_qubits) & 1) != 0;
    result = result + (flipped ? -t.coef : t.coef);
  }
  return nb::float_(result);
}

// The problem's numeric function, made once per evaluation instead of once per key, called
// with the bits as ints; a complex value gives its real part.
nb::object EnergyCache::from_symbolic(nb::handle solution, OutcomeIndex outcome) {
  if (!function_.is_valid()) {
    variables_ = energy_variables(self_, problem_);
    function_ = call_.global("sp").attr("lambdify")(variables_, problem_, "numpy");
  }
  // More values than variables: calculate_energy reports it.
  const auto width = static_cast<std::size_t>(outcome.width);
  if (width > py::len(variables_)) return from_method(solution);
  // Filled before anything can run Python code: the bits are the interpreter's own 0 and 1.
  nb::tuple args = nb::borrow<nb::tuple>(py::checked(PyTuple_New(static_cast<Py_ssize_t>(width))));
  for (std::size_t i = 0; i < width; ++i) {
    PyTuple_SET_ITEM(args.ptr(), static_cast<Py_ssize_t>(i), PyLong_FromLong(static_cast<long>((outcome.index >> i) & 1)));
  }
  return real_part(function_(*args));
}

