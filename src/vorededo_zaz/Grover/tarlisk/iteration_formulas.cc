// iter_num and iter_analysis: the planning formulas of a Grover search, computed with the
// module's numpy as the Python expressions they stand for.
#include "tarlisk.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// iter_num(q_num, sol_num): int(np.floor(np.pi * np.sqrt(2**q_num / sol_num) / 4))
nb::object iter_num(Call& call, nb::handle q_num, nb::handle sol_num) {
  nb::object np = call.global("np");
  nb::object floor = np.attr("floor");
  nb::object pi = np.attr("pi");
  nb::object sqrt = np.attr("sqrt");
  nb::object root = sqrt(py::truediv(py::pow(py::integer(2), q_num), sol_num));
  nb::object quarter = py::truediv(py::mul(pi, root), py::integer(4));
  return py::int_of(floor(quarter));
}

// iter_analysis(q_num, sol_num, iternum=1):
//   sol_prob = sol_num / 2**q_num
//   theta = 2 * np.arcsin(np.sqrt(sol_prob))
//   prob = np.sin((2 * iternum + 1) / 2 * theta) ** 2
nb::object iter_analysis(Call& call, nb::handle q_num, nb::handle sol_num, nb::handle iternum) {
  nb::object sol_prob = py::truediv(sol_num, py::pow(py::integer(2), q_num));
  nb::object np = call.global("np");
  nb::object arcsin = np.attr("arcsin");
  nb::object theta = py::mul(py::integer(2), arcsin(np.attr("sqrt")(sol_prob)));
  nb::object sin = np.attr("sin");
  nb::object factor = py::truediv(py::add(py::mul(py::integer(2), iternum), py::integer(1)), py::integer(2));
  nb::object prob = py::pow(sin(py::mul(factor, theta)), py::integer(2));
  return nb::make_tuple(prob, theta);
}

extern const support::FunctionDef iter_num_def = support::def<iter_num>("iter_num(q_num, sol_num)",
                                                                        R"(Optimal number of Grover iterations.

Parameters
----------
q_num : int
    Number of qubits: the search space holds 2**q_num states.
sol_num : int or float
    Number of solutions among them.

Returns
-------
int
    floor(pi * sqrt(2**q_num / sol_num) / 4).

Examples
--------
>>> iter_num(10, 1)
25
)");

extern const support::FunctionDef iter_analysis_def = support::def<iter_analysis>(
    "iter_analysis(q_num, sol_num, iternum=1)", R"(Success probability and rotation angle of a Grover search.

Parameters
----------
q_num : int
    Number of qubits: the search space holds 2**q_num states.
sol_num : int or float
    Number of solutions among them.
iternum : int, optional
    Number of Grover iterations.

Returns
-------
tuple of numpy.float64
    (prob, theta): the probability of measuring a solution after ``iternum`` iterations,
    sin((2 * iternum + 1) / 2 * theta) ** 2, and the rotation angle of one iteration,
    theta = 2 * arcsin(sqrt(sol_num / 2**q_num)).

Examples
--------
>>> prob, theta = iter_analysis(3, 2, 1)
>>> round(float(prob), 12), round(float(theta), 12)
(1.0, 1.047197551197)
)");
