// The classical half: Transform (Walsh-Hadamard or Fourier coefficients of an amplitude
// vector) and select_top_n_complex_numbers (the n coefficients of largest magnitude).
#include "morvith.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using support::raise;
using namespace nb::literals;

bool mode_is(nb::handle self, const char* name) {
  return py::truthy(py::compare(nb::getattr(self, "mode"), nb::str(name), Py_EQ));
}

// Transform(self, amp): np.array(fwht(amp)) / np.sqrt(2 ** qubits_num) in mode "walsh",
// fft(amp) in mode "fourier".
nb::object transform(Call& call, nb::handle self, nb::handle amp) {
  nb::object np = call.global("np");
  nb::object coefficients;
  if (mode_is(self, "walsh")) {
    nb::object size = py::pow(py::integer(2), nb::getattr(self, "qubits_num"));
    coefficients = py::truediv(np.attr("array")(call.global("fwht")(amp)), np.attr("sqrt")(size));
  } else if (mode_is(self, "fourier")) {
    coefficients = call.global("fft")(amp);
  } else {
    raise(PyExc_ValueError, "mode only support walsh or fourier");
  }
  return np.attr("array")(coefficients);
}

extern const support::FunctionDef transform_def = support::def<transform>("Transform(self, amp)", R"(Transform coefficients of an amplitude vector.

In mode "walsh" the orthonormal Walsh-Hadamard transform (sympy's ``fwht`` divided by
sqrt(2 ** qubits_num)), an array of sympy numbers; in mode "fourier" the unnormalised
forward discrete Fourier transform (scipy's ``fft``), a complex array.

Parameters
----------
amp : sequence of float
    The amplitude vector, of length 2 ** qubits_num.

Returns
-------
numpy.ndarray
    The coefficients.

Examples
--------
>>> code = QSpare_Code([0.25, 0.25, 0.25, 0.25], mode='fourier')
>>> code.Transform(code.amp).real.tolist()
[2.0, 0.0, 0.0, 0.0]
)");

// The test of select_top_n_complex_numbers: n must be exactly an int and positive.
void require_selection_count(nb::handle n) {
  if (!PyLong_CheckExact(n.ptr()) || py::le(n, py::integer(0))) raise(PyExc_ValueError, "n must > 0 and with class int");
}

// select_top_n_complex_numbers(arr, n): the entries at the last n positions of
// np.argsort(np.abs(arr)) keep their values, all others become zeros of arr's dtype.
nb::object select_top_n_complex_numbers(Call& call, nb::handle, nb::handle arr, nb::handle n) {
  require_selection_count(n);
  nb::object np = call.global("np");
  nb::object order = np.attr("argsort")(np.attr("abs")(arr));
  nb::object top_n_indices = py::slice(order, py::neg(n), nb::none());
  nb::object result = np.attr("zeros_like")(arr, "dtype"_a = nb::getattr(arr, "dtype"));
  py::set_item(result, top_n_indices, py::item(arr, top_n_indices));
  return np.attr("array")(result);
}

extern const support::FunctionDef select_top_n_complex_numbers_def =
    support::def<select_top_n_complex_numbers>("select_top_n_complex_numbers(self, arr, n)", R"(Keep the n coefficients of largest magnitude.

Parameters
----------
arr : numpy.ndarray
    One-dimensional coefficients (real, complex or object).
n : int
    How many to keep, at least 1.

Returns
-------
numpy.ndarray
    A new array of the same dtype: the n entries of largest magnitude at their positions,
    zeros elsewhere. Among equal magnitudes at the boundary, those that numpy's default
    argsort places last survive.

Examples
--------
>>> import numpy as np
>>> code = QSpare_Code([0.5, 0.5])
>>> code.select_top_n_complex_numbers(np.array([1+1j, -3, 0.5j, 2]), 2)
array([ 0.+0.j, -3.+0.j,  0.+0.j,  2.+0.j])
)");
