// The class QuadraticBinary: its constructor and its methods, whose bodies stand beside
// their concepts (value_register.cc, evaluation.cc, traversal.cc).
#include "QUBO.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// [0] * size and [[0] * size for _ in range(size)]
nb::list zeros(std::size_t size) {
  nb::list row;
  for (std::size_t k = 0; k < size; ++k) row.append(py::integer(0));
  return row;
}
nb::list zero_rows(std::size_t size) {
  nb::list rows;
  for (std::size_t k = 0; k < size; ++k) rows.append(zeros(size));
  return rows;
}

}  // namespace

// __init__(self, problem): the coefficients from a sympy expression or a dict, the missing
// ones completed with zeros; then constant, linear and quadratic, in this order.
nb::object quadratic_binary_init(Call& call, nb::handle self, nb::handle problem) {
  nb::object quadratic, linear, constant;
  if (py::isinstance(problem, call.global("sp").attr("Basic"))) {
    auto [q, l, c] = py::unpack<3>(call.global("_quadratic_func_to_coeff")(problem));
    quadratic = q, linear = l, constant = c;
  } else if (PyDict_Check(problem.ptr())) {
    quadratic = py::item(problem, nb::str("quadratic"));
    linear = py::item(problem, nb::str("linear"));
    constant = py::item(problem, nb::str("constant"));
  } else {
    support::raise(PyExc_ValueError, "Input error.");
  }

  if (quadratic.is_none() && linear.is_none()) {
    linear = zeros(1);
    quadratic = zero_rows(1);
  } else if (quadratic.is_none()) {
    quadratic = zero_rows(py::len(linear));
  } else if (linear.is_none()) {
    linear = zeros(py::len(quadratic));
  } else if (py::len(quadratic) != py::len(linear)) {
    support::raise(PyExc_ValueError, "Quadratic size should be eqaul to linear size");
  }

  nb::setattr(self, "constant", constant);
  nb::setattr(self, "linear", linear);
  nb::setattr(self, "quadratic", quadratic);
  return nb::none();
}

extern const support::ClassDef quadratic_binary_class = {
    .name = "QuadraticBinary",
    .bases = {},
    .doc = R"(A quadratic function of binary variables, Q(x) = x^T A x + b·x + c.

Variable k is row and column k of ``quadratic`` (A) and entry k of ``linear`` (b);
``constant`` is c. Every entry of A counts, both triangles and the diagonal.

Parameters
----------
problem : sympy.Basic or dict
    A sympy expression of degree two at most in binary variables (numbered in the
    generator order of its ``Poly``), or a dict with the keys "quadratic", "linear" and
    "constant", whose values are kept as they are. A "quadratic" or "linear" of None
    stands for zeros.

Raises
------
ValueError
    "Input error." for anything else; "Quadratic size should be eqaul to linear size"
    when the two lengths differ.

Examples
--------
>>> model = QuadraticBinary({"quadratic": [[0, -1.2, 0], [0, 0, 0.9], [0, 0, 0]],
...                          "linear": [1.3, -1, -0.5], "constant": 0})
>>> model.function_value([0, 1, 0])
-1.0
>>> model.qubobytraversal()
([[0, 1, 0]], -1.0)
)",
    .methods = {
        support::def<quadratic_binary_init>("__init__(self, problem)"),
        support::def<qubo::query_qnumber>("query_qnumber(self) -> List[int]", R"(Sizes of a variable register and of a value register for the model.

The value register holds every value of Q in two's complement: bits for the largest
positive value (the sum of the positive coefficients, without a sign bit) or for the most
negative one (the sum of the negative coefficients, with a sign bit), whichever needs
more.

Returns
-------
list
    [n_key, n_res]: the number of variables (at least 1) and of value qubits.

Examples
--------
>>> QuadraticBinary({"quadratic": [[0, -1.2, 0], [0, 0, 0.9], [0, 0, 0]],
...                  "linear": [1.3, -1, -0.5], "constant": 0}).query_qnumber()
[np.int64(3), 3]
)"),
        support::def<qubo::cir>("cir(self, q_key, q_res)", R"(Circuit that writes Q(x) into a value register.

For a basis state x of ``q_key`` (``q_key[i]`` carries x_i) and ``q_res`` in the all-zero
state, the circuit leaves ``q_res`` holding Q(x) mod 2^m, m = len(q_res), with
``q_res[0]`` least significant: Hadamard gates, phase rotations U1 on every value qubit for
the constant and for every non-zero variable and pair weight (controlled by the variables),
then the inverse quantum Fourier transform.

Parameters
----------
q_key : list of int
    Variable qubits, used as controls.
q_res : list of int
    Value qubits.

Returns
-------
QCircuit
    A new circuit.

Examples
--------
>>> from pytarnix3.core import CPUQVM, QProg, X
>>> model = QuadraticBinary({"quadratic": [[0, -1.2, 0], [0, 0, 0.9], [0, 0, 0]],
...                          "linear": [1.3, -1, -0.5], "constant": 0})
>>> prog = QProg(5)
>>> _ = prog << X(1) << model.cir([0, 1, 2], [3, 4])
>>> qvm = CPUQVM()
>>> qvm.run(prog)
>>> probs = qvm.result().get_prob_dict([3, 4])
>>> max(probs, key=probs.get)   # Q(0, 1, 0) = -1, in two bits
'11'
)"),
        support::def<qubo::function_value>("function_value(self, var_array)", R"(Value of Q for an assignment.

Parameters
----------
var_array : sequence of numbers
    One value per variable, variable 0 first.

Returns
-------
float

Raises
------
ValueError
    When the assignment's length differs from the number of variables.

Examples
--------
>>> QuadraticBinary({"quadratic": [[1, 2], [3, 4]], "linear": None, "constant": 1}).function_value([1, 1])
11.0
)"),
        support::def<qubo::qubobytraversal>("qubobytraversal(self)", R"(Minimise Q by trying every assignment.

Returns
-------
tuple
    (min_index, min_value): every minimising assignment (a list of 0/1 ints, variable 0
    first), in lexicographic order with variable 0 first, and the minimum as a float.

Examples
--------
>>> import sympy as sp
>>> x0, x1 = sp.symbols("x0 x1")
>>> QuadraticBinary(-x0 - x1 + 2 * x0 * x1).qubobytraversal()
([[0, 1], [1, 0]], -1.0)
)")}};
