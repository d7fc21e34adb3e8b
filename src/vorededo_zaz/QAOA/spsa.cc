// vorededo_zaz.QAOA.spsa: bounded simultaneous-perturbation stochastic approximation
// (SPSA), the "SPSA" optimiser of the QAOA solver and a minimiser for any function.
//
// Every step is the Python operation it stands for (the interpreter's number arithmetic,
// numpy's array operations and clip through the module's `np`), so any kind of value works
// as it would in Python. An iteration is dominated by its two evaluations of the objective.
#include "support/support.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using support::raise;

namespace {

// The options of a run, read from **options with their defaults.
struct Options {
  nb::object a, c, alpha, gamma, A, maxiter;
};

Options read_options(nb::dict options) {
  nb::object get = options.attr("get");
  return {get("a", 1.0), get("c", 1.0), get("alpha", 0.602), get("gamma", 0.101), get("A", 10), get("maxiter", 100)};
}

// The gain values in the order a, c, A, alpha, gamma: the first below 1e-08 is refused.
void check_gains(const Options& o) {
  for (const nb::object* value : {&o.a, &o.c, &o.A, &o.alpha, &o.gamma}) {
    if (py::lt(*value, py::floating(1e-08))) raise(PyExc_ValueError, "Parameter is too small or is less than 0: ", *value);
  }
}

// (fp - fm) / (xp - xm). A variable whose perturbed points coincide (equal bounds, or a step
// lost to rounding) has no difference quotient: its component is 0 rather than 0/0.
nb::object gradient(nb::handle np, nb::handle fp, nb::handle fm, nb::handle xp, nb::handle xm) {
  nb::object difference = py::sub(fp, fm);
  nb::object dx = py::sub(xp, xm);
  nb::object zero = py::compare(dx, py::integer(0), Py_EQ);
  if (!py::truthy(np.attr("any")(zero))) return py::truediv(difference, dx);
  nb::object where = np.attr("where");
  return where(zero, 0, py::truediv(difference, where(zero, 1, dx)));
}

// The norm of the gradient estimate per variable is below `tol`. With no variables that
// quotient is not a number and never below the tolerance.
bool tolerance_met(nb::handle np, nb::handle grad, std::size_t nx, nb::handle tol) {
  if (nx == 0) return false;
  nb::object norm = np.attr("linalg").attr("norm")(grad);
  return py::lt(py::truediv(norm, py::integer(static_cast<long long>(nx))), tol);
}

// A run with a tolerance and no integer maxiter ends only when the tolerance holds: the
// norm of the gradient estimate per variable, never negative and not a number without
// variables, must be able to fall below it. tol meets numpy's float64 as the run compares
// them, so a tol that cannot be compared fails with numpy's error, before any evaluation.
void check_tolerance_can_stop(nb::handle np, nb::handle tol, std::size_t nx) {
  if (!py::lt(np.attr("float64")(0.0), tol)) {
    raise(PyExc_ValueError, "tol must be positive when maxiter is not an integer, got ", tol);
  }
  if (nx == 0) raise(PyExc_ValueError, "tol cannot stop a run without variables when maxiter is not an integer");
}

}  // namespace

// _check_bounds(d, bounds): None for empty bounds (after a warning line), else the table
// with d rows, a single pair repeated for every variable.
nb::object check_bounds(Call& call, nb::handle d, nb::handle bounds) {
  nb::object np = call.global("np");
  nb::object bn = np.attr("array")(bounds);
  const std::size_t rows = py::len(bn);
  if (rows == 0) {
    support::print("Warning: empty bounds are treated as no bounds.");
    return nb::none();
  }
  nb::object lower = np.attr("array")(py::column(bn, 0));
  nb::object upper = np.attr("array")(py::column(bn, 1));
  if (py::truthy(np.attr("any")(py::compare(lower, upper, Py_GT)))) {
    raise(PyExc_ValueError, "One of the lower bounds is greater than an upper bound.");
  }
  if (rows > 1 && py::ne(py::integer(static_cast<long long>(rows)), d)) {
    raise(PyExc_IndexError, "Dimension of ``bounds`` does not match the dimension of variable ``x``.");
  }
  if (rows == 1) return np.attr("repeat")(bn, d, nb::arg("axis") = 0);
  return bn;
}

const support::FunctionDef check_bounds_def = support::def<check_bounds>(
    "_check_bounds(d, bounds)",
    "Check the bounds against ``d`` variables and return them as a table of ``d`` (lower, upper) rows, or None "
    "for empty bounds.");

// _jail_inside(x, bounds): x itself without bounds, else numpy's clip into the table.
nb::object jail_inside(Call& call, nb::handle x, nb::handle bounds) {
  if (bounds.is_none()) return nb::borrow(x);
  return call.global("np").attr("clip")(x, py::column(bounds, 0), py::column(bounds, 1));
}

const support::FunctionDef jail_inside_def = support::def<jail_inside>(
    "_jail_inside(x, bounds)", "Clip ``x`` into the bounds table; ``x`` itself without bounds.");

// spsa_minimize(func, x0, args=(), tol=None, bounds=None, callback=None, **options)
nb::object spsa_minimize(Call& call, nb::handle func, nb::handle x0, nb::handle args, nb::handle tol,
                         nb::handle bounds, nb::handle callback, nb::dict options) {
  const Options o = read_options(options);
  check_gains(o);
  const std::size_t nx = py::len(x0);
  // Without a tolerance the run makes maxiter iterations; with one it stops when the
  // tolerance holds, and also after maxiter iterations when maxiter is an integer.
  const bool capped = tol.is_none() || PyIndex_Check(o.maxiter.ptr());
  nb::object table = nb::borrow(bounds);
  if (!table.is_none()) table = call.global("_check_bounds")(nx, table);
  nb::object x = call.global("_jail_inside")(x0, table);
  // The tolerance is checked only now, so that whatever any run reports before its first
  // evaluation (a gain's or the bounds' error, the empty-bounds warning, a failing clip of
  // x0) comes first, whatever tol is.
  if (!capped) check_tolerance_can_stop(call.global("np"), tol, nx);
  for (long long k = 1;; ++k) {
    // An objective without Python code in it (a builtin, a C++ loss) never lets the
    // interpreter see Ctrl-C: pending signals are looked at once per iteration.
    py::check_signals();
    nb::object iteration = py::integer(k);
    nb::object ak = py::truediv(o.a, py::pow(py::add(iteration, o.A), o.alpha));
    nb::object ck = py::truediv(o.c, py::pow(iteration, o.gamma));
    nb::object delta = call.global("np").attr("random").attr("choice")(py::make_list(-1, 1), nb::arg("size") = nx);
    nb::object xp = call.global("_jail_inside")(py::add(x, py::mul(ck, delta)), table);
    nb::object xm = call.global("_jail_inside")(py::sub(x, py::mul(ck, delta)), table);
    nb::object fp = func(xp, *py::star_args(args));
    nb::object fm = func(xm, *py::star_args(args));
    nb::object grad = gradient(call.global("np"), fp, fm, xp, xm);
    x = call.global("_jail_inside")(py::sub(x, py::mul(ak, grad)), table);
    if (!callback.is_none()) callback(x);
    if (!tol.is_none() && tolerance_met(call.global("np"), grad, nx, tol)) return x;
    if (capped && py::ge(iteration, o.maxiter)) return x;
  }
}

const support::FunctionDef spsa_minimize_def = support::def<spsa_minimize>(
    "spsa_minimize(func, x0, args=(), tol=None, bounds=None, callback=None, **options)",
    R"(Minimise a scalar function by simultaneous perturbation stochastic approximation.

Each iteration k = 1, 2, ... draws a random sign for every variable
(``np.random.choice([-1, 1], size=len(x0))``), evaluates ``func`` at the two points
moved by +ck and -ck along these signs, estimates the gradient from the two values and
moves against it by the gain ak, where ``ak = a / (k + A) ** alpha`` and
``ck = c / k ** gamma``. With bounds, the perturbed points and the iterates are clipped
into them; a variable whose two clipped points coincide gets the gradient component 0.

Parameters
----------
func : callable
    The objective, called as ``func(x, *args)`` with a numpy array ``x``.
x0 : array_like
    The initial point; it is not modified.
args : sequence, default ()
    Extra positional arguments for ``func``.
tol : float, default None
    Stop at the first iteration whose gradient estimate has a Euclidean norm, divided
    by the number of variables, below ``tol``; when ``maxiter`` is an integer, stop at
    the latest after ``maxiter`` iterations. Without ``tol`` the run makes ``maxiter``
    iterations (at least one).
bounds : sequence of (lower, upper) pairs, default None
    One pair for every variable, or a single pair for all of them. An empty sequence
    means no bounds and prints a warning.
callback : callable, default None
    Called as ``callback(x)`` with each new iterate, from which the next iteration
    continues.
**options
    ``a`` (1.0), ``c`` (1.0), ``alpha`` (0.602), ``gamma`` (0.101), ``A`` (10) and
    ``maxiter`` (100). Each of ``a``, ``c``, ``A``, ``alpha`` and ``gamma`` must be at
    least 1e-08. Other keys are ignored.

Returns
-------
numpy.ndarray
    The last iterate.

Raises
------
ValueError
    A gain option below 1e-08, or a lower bound above its upper bound; a ``tol`` that
    could never stop the run when ``maxiter`` is not an integer (not above 0, NaN
    included, or any ``tol`` with no variables).
IndexError
    A number of bound pairs other than one or the number of variables.

References
----------
.. [1] J. C. Spall, "Implementation of the simultaneous perturbation algorithm for
   stochastic optimization", IEEE Transactions on Aerospace and Electronic Systems
   34(3), 817-823, 1998.

Examples
--------
>>> import numpy as np
>>> from vorededo_zaz.QAOA.spsa import spsa_minimize
>>> np.random.seed(0)
>>> x = spsa_minimize(lambda v: float(np.sum((v - 1.0) ** 2)), [0.0, 0.0], maxiter=200)
>>> bool(np.allclose(x, 1.0, atol=1e-3))
True
>>> spsa_minimize(lambda v: float(v[0]), [5.0], bounds=[(0, 1)], maxiter=20)
array([0.])
)");

// The module body: its imports and definitions in load order.
SUPPORT_MODULE(spsa, m) {
  m.attr("__doc__") = "Simultaneous perturbation stochastic approximation (SPSA) with box bounds.";
  support::Module body(m);
  body.import_as("numpy", "np");
  body.def(check_bounds_def);
  body.def(jail_inside_def);
  body.def(spsa_minimize_def);
}
