// QSpare_Code(prob_list=None, cut_length=None, mode='walsh'): the probability vector is
// tested, normalised, padded with zeros to a power-of-two length and square-rooted.
#include "morvith.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using support::raise;
using namespace nb::literals;

namespace {

// The tests in order; the first that fails raises, before any attribute is set.
void require_probability_list(Call& call, nb::handle prob_list) {
  if (prob_list.is_none()) raise(PyExc_ValueError, "prob list should be supported");
  if (!PyList_Check(prob_list.ptr()) && !py::isinstance(prob_list, call.global("np").attr("ndarray"))) {
    raise(PyExc_ValueError, "prob_list should be np.ndarray or list");
  }
  if (py::len(prob_list) == 0) raise(PyExc_ValueError, "at least one number in the prob_list ");
  for (nb::handle p : prob_list) {
    py::check_signals();
    if (!PyFloat_Check(p.ptr())) raise(PyExc_ValueError, "elements of prob_list should be float type");
  }
  if (py::lt(call.global("min")(prob_list), py::integer(0))) raise(PyExc_ValueError, "prob must > 0");
  // Written so that a NaN sum fails too: a NaN element would otherwise pass every test
  // (and hide a negative one from min) and fail far from here.
  nb::object deviation = py::abs(py::sub(call.global("np").attr("sum")(prob_list), py::integer(1)));
  if (!py::le(deviation, py::floating(0.001))) raise(PyExc_Warning, "sum of prob list should be 1");
}

}  // namespace

nb::object qspare_init(Call& call, nb::handle self, nb::handle prob_list, nb::handle cut_length,
                       nb::handle mode) {
  require_probability_list(call, prob_list);
  nb::object np = call.global("np");
  nb::object prob = py::truediv(np.attr("array")(prob_list), np.attr("sum")(np.attr("array")(prob_list)));
  nb::object qubits_num = py::int_of(np.attr("ceil")(np.attr("log2")(py::len(prob))));
  nb::object padding = py::sub(py::pow(py::integer(2), qubits_num), py::integer(static_cast<long long>(py::len(prob))));
  prob = np.attr("append")(prob, np.attr("zeros")(padding, "dtype"_a = call.global("int")));
  nb::setattr(self, "prob", prob);
  nb::setattr(self, "qubits_num", qubits_num);
  nb::setattr(self, "amp", py::pow(prob, py::floating(0.5)));
  nb::setattr(self, "cut", cut_length.is_none() ? py::mul(py::integer(2), qubits_num) : nb::borrow(cut_length));
  nb::setattr(self, "mode", mode);
  return nb::none();
}

extern const support::FunctionDef qspare_init_def =
    support::def<qspare_init>("__init__(self, prob_list=None, cut_length=None, mode='walsh')");
