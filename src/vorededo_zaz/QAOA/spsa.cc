// vorededo_zaz.QAOA.spsa: bounded simultaneous-perturbation stochastic approximation
// (SPSA), the "SPSA" optimiser of the QAOA solver and a minimiser for any function.
//
// The iteration is written twice. The general form performs the Python operations
// themselves (the interpreter's number arithmetic, numpy's array operations and clip), so
// any kind of value works as it would in Python. The C++ form runs the array arithmetic
// of plain float64 vectors, and it is used only where it gives the same bits as numpy:
// no NaN among its inputs, no raised floating-point exception (which numpy would report as
// a warning) and no tie between zeros of opposite sign in a clip (whose result depends on
// numpy's loop). Otherwise that step is redone in the general form from the same inputs.
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "python_values.h"
#include "support/support.h"

namespace nb = nanobind;
using python_values::power;
using python_values::truthy;
using support::Call;
using support::raise;

namespace {

// The module's own `_jail_inside`, made once at load. While the module global still names
// it (and `np`, which it clips with, still names numpy), clipping runs in C++; a
// replacement of either bound by a user is called instead.
PyObject* own_jail_inside = nullptr;

// ---- Python operations -----------------------------------------------------------------

// `a OP b` as an object (numpy compares arrays element by element).
nb::object compare(nb::handle a, nb::handle b, int op) {
  PyObject* result = PyObject_RichCompare(a.ptr(), b.ptr(), op);
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

// `table[:, j]`
nb::object column(nb::handle table, int j) {
  return table[nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), j)];
}

// The positional arguments of `func(point, *args)`: `args` is unpacked at every call, as
// the call statement does, with the interpreter's message for a value that is not iterable.
nb::tuple unpacked(nb::handle args) {
  if (PyTuple_CheckExact(args.ptr())) return nb::borrow<nb::tuple>(args);
  PyObject* items = PySequence_Tuple(args.ptr());
  if (items) return nb::steal<nb::tuple>(items);
  PyTypeObject* type = Py_TYPE(args.ptr());
  if (PyErr_ExceptionMatches(PyExc_TypeError) && type->tp_iter == nullptr &&
      !PySequence_Check(args.ptr())) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "Value after * must be an iterable, not %.200s", type->tp_name);
  }
  throw nb::python_error();
}

nb::object call_with_args(nb::handle func, nb::handle point, nb::handle args) {
  nb::tuple extra = unpacked(args);
  std::vector<PyObject*> stack{point.ptr()};
  for (nb::handle item : extra) stack.push_back(item.ptr());
  PyObject* result = PyObject_Vectorcall(func.ptr(), stack.data(), stack.size(), nullptr);
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

// ---- numpy arrays seen from C++ ----------------------------------------------------------

// What the C++ form needs of numpy, fetched once per run.
struct Numpy {
  Numpy() : module(nb::module_::import_("numpy")) {
    ndarray = module.attr("ndarray");
    float64 = module.attr("float64");
    empty = module.attr("empty");
    where = module.attr("where");
    any = module.attr("any");
  }
  nb::module_ module;
  nb::object ndarray, float64, empty, where, any;
};

// The elements of a one-dimensional C-contiguous numpy array of native float64 (format
// "d") or int64 (format "l" or "q"); invalid for any other object.
class ArrayData {
 public:
  ArrayData(const Numpy& numpy, nb::handle array, bool writable) {
    if (!array.type().is(numpy.ndarray)) return;
    const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT | (writable ? PyBUF_WRITABLE : 0);
    if (PyObject_GetBuffer(array.ptr(), &view_, flags) != 0) {
      PyErr_Clear();
      return;
    }
    valid_ = view_.ndim == 1 && view_.itemsize == 8;
    if (!valid_) PyBuffer_Release(&view_);
  }
  ArrayData(const ArrayData&) = delete;
  ArrayData& operator=(const ArrayData&) = delete;
  ~ArrayData() {
    if (valid_) PyBuffer_Release(&view_);
  }

  bool is_float64(std::size_t size) const { return has_format("d") && length() == size; }
  bool is_int64(std::size_t size) const {
    return (has_format("l") || has_format("q")) && length() == size;
  }
  double* doubles() const { return static_cast<double*>(view_.buf); }
  const std::int64_t* integers() const { return static_cast<const std::int64_t*>(view_.buf); }

 private:
  bool has_format(const char* format) const {
    return valid_ && std::strcmp(view_.format, format) == 0;
  }
  std::size_t length() const { return static_cast<std::size_t>(view_.shape[0]); }

  Py_buffer view_{};
  bool valid_ = false;
};

// A new float64 array of `size` elements for the C++ form to fill.
class NewArray {
 public:
  NewArray(const Numpy& numpy, std::size_t size)
      : array_(numpy.empty(size)), data_(numpy, array_, true) {}
  double* data() const { return data_.doubles(); }
  nb::object release() { return std::move(array_); }

 private:
  nb::object array_;
  ArrayData data_;
};

// A scalar whose arithmetic with float64 arrays is double arithmetic: a float or a
// numpy float64 (not a subclass that may redefine its operators).
std::optional<double> plain_double(const Numpy& numpy, nb::handle value) {
  if (PyFloat_CheckExact(value.ptr()) || value.type().is(numpy.float64))
    return PyFloat_AS_DOUBLE(value.ptr());
  return std::nullopt;
}

// ---- the C++ form ------------------------------------------------------------------------

// The bounds table as doubles, column 0 and column 1.
struct Box {
  std::vector<double> lower, upper;
};

constexpr int kReportedExceptions = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;

// Runs `kernel` and tells whether its results may stand for numpy's: the kernel accepted
// its inputs and raised none of the exceptions that numpy reports.
template <class Kernel>
bool same_as_numpy(Kernel&& kernel) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const bool accepted = kernel();
  return accepted && std::fetestexcept(kReportedExceptions) == 0;
}

bool is_zero_tie(double a, double b) { return a == b && std::signbit(a) != std::signbit(b); }

// numpy's clip of one value into [lower, upper], or false where the values do not fix
// numpy's result (a NaN, or zeros of opposite sign that compare equal).
bool clip_value(double value, double lower, double upper, double& out) {
  if (std::isnan(value) || std::isnan(lower) || std::isnan(upper)) return false;
  if (is_zero_tie(value, lower)) return false;
  const double raised = value < lower ? lower : value;
  if (is_zero_tie(raised, upper)) return false;
  out = raised > upper ? upper : raised;
  return true;
}

// xp = clip(x + ck*delta), xm = clip(x - ck*delta); without a box, no clip.
[[gnu::noinline]] bool perturb_kernel(const double* x, const std::int64_t* delta, double ck,
                                      const Box* box, double* xp, double* xm, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(x[i])) return false;
    const double step = ck * static_cast<double>(delta[i]);
    const double plus = x[i] + step, minus = x[i] - step;
    if (!box) {
      xp[i] = plus;
      xm[i] = minus;
    } else if (!clip_value(plus, box->lower[i], box->upper[i], xp[i]) ||
               !clip_value(minus, box->lower[i], box->upper[i], xm[i])) {
      return false;
    }
  }
  return true;
}

// grad = (fp - fm) / (xp - xm), with 0 where the difference of the points is zero.
[[gnu::noinline]] bool gradient_kernel(double fp, double fm, const double* xp, const double* xm,
                                       double* grad, std::size_t n) {
  if (std::isnan(fp) || std::isnan(fm)) return false;
  const double difference = fp - fm;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(xp[i]) || std::isnan(xm[i])) return false;
    const double dx = xp[i] - xm[i];
    grad[i] = dx == 0.0 ? 0.0 : difference / dx;
  }
  return true;
}

// x_new = clip(x - ak*grad); without a box, no clip.
[[gnu::noinline]] bool step_kernel(const double* x, double ak, const double* grad, const Box* box,
                                   double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(x[i]) || std::isnan(grad[i])) return false;
    const double moved = x[i] - ak * grad[i];
    if (!box) {
      out[i] = moved;
    } else if (!clip_value(moved, box->lower[i], box->upper[i], out[i])) {
      return false;
    }
  }
  return true;
}

// ---- _check_bounds and _jail_inside ------------------------------------------------------

// _check_bounds(d, bounds): None for empty bounds (after a warning line), else the table
// with d rows, a single pair repeated for every variable.
nb::object check_bounds(Call& call) {
  nb::handle d = call[0], bounds = call[1];
  nb::object np = call.global("np");
  nb::object bn = np.attr("array")(bounds);
  const std::size_t rows = nb::len(bn);
  if (rows == 0) {
    support::print("Warning: empty bounds are treated as no bounds.");
    return nb::none();
  }
  nb::object lower = np.attr("array")(column(bn, 0));
  nb::object upper = np.attr("array")(column(bn, 1));
  if (truthy(np.attr("any")(compare(lower, upper, Py_GT))))
    raise(PyExc_ValueError, "One of the lower bounds is greater than an upper bound.");
  if (rows > 1 && nb::int_(rows).not_equal(d))
    raise(PyExc_IndexError, "Dimension of ``bounds`` does not match the dimension of variable ``x``.");
  if (rows == 1) return np.attr("repeat")(bn, d, nb::arg("axis") = 0);
  return bn;
}

// _jail_inside(x, bounds): x itself without bounds, else numpy's clip into the table.
nb::object jail_inside(Call& call) {
  nb::handle x = call[0], bounds = call[1];
  if (bounds.is_none()) return nb::borrow(x);
  return call.global("np").attr("clip")(x, column(bounds, 0), column(bounds, 1));
}

// ---- spsa_minimize -----------------------------------------------------------------------

struct Options {
  nb::object a, c, alpha, gamma, A, maxiter;
};

nb::object option(const nb::dict& options, const char* key, nb::object fallback) {
  PyObject* value = nullptr;
  if (PyDict_GetItemStringRef(options.ptr(), key, &value) < 0) throw nb::python_error();
  return value ? nb::steal(value) : fallback;
}

Options read_options(const nb::dict& options) {
  return {option(options, "a", nb::float_(1.0)),     option(options, "c", nb::float_(1.0)),
          option(options, "alpha", nb::float_(0.602)), option(options, "gamma", nb::float_(0.101)),
          option(options, "A", nb::int_(10)),        option(options, "maxiter", nb::int_(100))};
}

// The gain values in the order a, c, A, alpha, gamma: the first below 1e-08 is refused.
void check_gains(const Options& o) {
  const nb::float_ smallest(1e-08);
  for (const nb::object* value : {&o.a, &o.c, &o.A, &o.alpha, &o.gamma}) {
    if (*value < smallest) raise(PyExc_ValueError, "Parameter is too small or is less than 0: ", *value);
  }
}

// One run of the iteration: the arguments, the options and the bounds table.
class Minimizer {
 public:
  Minimizer(Call& call, const Options& options, std::size_t nx, nb::object table)
      : call_(call), options_(options), nx_(nx), table_(std::move(table)) {
    func_ = nb::borrow(call[0]);
    args_ = nb::borrow(call[2]);
    tol_ = nb::borrow(call[3]);
    callback_ = nb::borrow(call[5]);
    box_ = plain_box();
  }

  nb::object run(nb::object x) {
    for (std::size_t k = 1;; ++k) {
      const nb::int_ iteration(k);
      nb::object ak = options_.a / power(iteration + options_.A, options_.alpha);
      nb::object ck = options_.c / power(iteration, options_.gamma);
      nb::object delta =
          call_.global("np").attr("random").attr("choice")(signs(), nb::arg("size") = nx_);
      auto [xp, xm] = perturbed_points(x, ck, delta);
      nb::object fp = call_with_args(func_, xp, args_);
      nb::object fm = call_with_args(func_, xm, args_);
      nb::object grad = gradient(fp, fm, xp, xm);
      x = stepped(x, ak, grad);
      if (!callback_.is_none()) callback_(x);
      if (tolerance_met(grad) || iteration >= options_.maxiter) return x;
    }
  }

 private:
  // [-1, 1], a new list for every draw as the call expression makes it.
  static nb::list signs() {
    nb::list values;
    values.append(-1);
    values.append(1);
    return values;
  }

  // The table as doubles when it is a plain numeric numpy table of nx rows, the case in
  // which numpy's clip of a float64 vector works on the table converted to float64.
  std::optional<Box> plain_box() const {
    if (table_.is_none() || !table_.type().is(numpy_.ndarray)) return std::nullopt;
    nb::object shape = table_.attr("shape");
    if (nb::len(shape) != 2 || nb::cast<std::size_t>(shape[0]) != nx_ ||
        nb::cast<std::size_t>(shape[1]) < 2)
      return std::nullopt;
    nb::object dtype = table_.attr("dtype");
    nb::object kind = dtype.attr("kind");
    const bool integral = kind.equal(nb::str("b")) || kind.equal(nb::str("i")) ||
                          kind.equal(nb::str("u"));
    const bool narrow_float =
        kind.equal(nb::str("f")) && nb::cast<std::size_t>(dtype.attr("itemsize")) <= 8;
    if (!integral && !narrow_float) return std::nullopt;
    return Box{column_doubles(0), column_doubles(1)};
  }

  std::vector<double> column_doubles(int j) const {
    nb::object values = numpy_.module.attr("ascontiguousarray")(column(table_, j), "float64");
    ArrayData data(numpy_, values, false);
    return {data.doubles(), data.doubles() + nx_};
  }

  // The box for the C++ clip (nullptr: no bounds, no clip), or nullopt when the clip must
  // go through `jail`: a replacement of the module's `_jail_inside` or of the `np` it clips
  // with, or a table that the C++ clip does not read.
  std::optional<const Box*> fast_clip(nb::handle jail) const {
    if (jail.ptr() != own_jail_inside) return std::nullopt;
    if (table_.is_none()) return nullptr;
    if (!box_ || !call_.global("np").is(numpy_.module)) return std::nullopt;
    return &*box_;
  }

  std::pair<nb::object, nb::object> perturbed_points(nb::handle x, nb::handle ck,
                                                     nb::handle delta) const {
    nb::object jail = call_.global("_jail_inside");
    const std::optional<double> step = plain_double(numpy_, ck);
    const std::optional<const Box*> box = fast_clip(jail);
    if (step && box) {
      ArrayData xd(numpy_, x, false), dd(numpy_, delta, false);
      if (xd.is_float64(nx_) && dd.is_int64(nx_)) {
        NewArray xp(numpy_, nx_), xm(numpy_, nx_);
        if (same_as_numpy([&] {
              return perturb_kernel(xd.doubles(), dd.integers(), *step, *box, xp.data(),
                                    xm.data(), nx_);
            }))
          return {xp.release(), xm.release()};
      }
    }
    nb::object xp = jail(x + ck * delta, table_);
    nb::object xm = call_.global("_jail_inside")(x - ck * delta, table_);
    return {std::move(xp), std::move(xm)};
  }

  nb::object gradient(nb::handle fp, nb::handle fm, nb::handle xp, nb::handle xm) const {
    const std::optional<double> plus = plain_double(numpy_, fp), minus = plain_double(numpy_, fm);
    if (plus && minus) {
      ArrayData pd(numpy_, xp, false), md(numpy_, xm, false);
      if (pd.is_float64(nx_) && md.is_float64(nx_)) {
        NewArray grad(numpy_, nx_);
        if (same_as_numpy([&] {
              return gradient_kernel(*plus, *minus, pd.doubles(), md.doubles(), grad.data(), nx_);
            }))
          return grad.release();
      }
    }
    // A variable whose perturbed points coincide (equal bounds, or a step lost to
    // rounding) has no difference quotient: its component is 0 rather than 0/0.
    nb::object difference = fp - fm;
    nb::object dx = xp - xm;
    nb::object zero = compare(dx, nb::int_(0), Py_EQ);
    if (!truthy(numpy_.any(zero))) return difference / dx;
    return numpy_.where(zero, 0, difference / numpy_.where(zero, 1, dx));
  }

  nb::object stepped(nb::handle x, nb::handle ak, nb::handle grad) const {
    nb::object jail = call_.global("_jail_inside");
    const std::optional<double> gain = plain_double(numpy_, ak);
    const std::optional<const Box*> box = fast_clip(jail);
    if (gain && box) {
      ArrayData xd(numpy_, x, false), gd(numpy_, grad, false);
      if (xd.is_float64(nx_) && gd.is_float64(nx_)) {
        NewArray moved(numpy_, nx_);
        if (same_as_numpy([&] {
              return step_kernel(xd.doubles(), *gain, gd.doubles(), *box, moved.data(), nx_);
            }))
          return moved.release();
      }
    }
    return jail(x - ak * grad, table_);
  }

  // With a tolerance: the norm of the gradient estimate per variable is below it. With no
  // variables that quotient is not a number and never below the tolerance.
  bool tolerance_met(nb::handle grad) const {
    if (tol_.is_none() || nx_ == 0) return false;
    nb::object norm = call_.global("np").attr("linalg").attr("norm")(grad);
    return norm / nb::int_(nx_) < tol_;
  }

  Call& call_;
  const Options options_;
  const std::size_t nx_;
  const nb::object table_;
  const Numpy numpy_;
  nb::object func_, args_, tol_, callback_;
  std::optional<Box> box_;
};

// spsa_minimize(func, x0, args=(), tol=None, bounds=None, callback=None, **options)
nb::object spsa_minimize(Call& call) {
  nb::handle x0 = call[1];
  nb::object bounds = nb::borrow(call[4]);
  const Options options = read_options(call.var_kwargs());
  check_gains(options);
  const std::size_t nx = nb::len(x0);
  if (!bounds.is_none()) bounds = call.global("_check_bounds")(nx, bounds);
  nb::object x = call.global("_jail_inside")(x0, bounds);
  return Minimizer(call, options, nx, bounds).run(std::move(x));
}

constexpr const char* kModuleDoc =
    "Simultaneous perturbation stochastic approximation (SPSA) with box bounds.";

constexpr const char* kSpsaMinimizeDoc = R"(Minimise a scalar function by simultaneous perturbation stochastic approximation.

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
args : sequence, optional
    Extra positional arguments for ``func``.
tol : float, optional
    Stop at the first iteration whose gradient estimate has a Euclidean norm, divided
    by the number of variables, below ``tol``, and at the latest after ``maxiter``
    iterations. Without ``tol`` the run makes ``maxiter`` iterations (at least one).
bounds : sequence of (lower, upper) pairs, optional
    One pair for every variable, or a single pair for all of them. An empty sequence
    means no bounds and prints a warning.
callback : callable, optional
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
    A gain option below 1e-08, or a lower bound above its upper bound.
IndexError
    A number of bound pairs other than one or the number of variables.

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

References
----------
.. [1] J. C. Spall, "Implementation of the simultaneous perturbation algorithm for
   stochastic optimization", IEEE Transactions on Aerospace and Electronic Systems
   34(3), 817-823, 1998.
)";

}  // namespace

SUPPORT_MODULE(spsa, m) {
  m.attr("__doc__") = kModuleDoc;
  support::Module body(m);
  body.import_as("numpy", "np");
  body.def({.name = "_check_bounds",
            .params = {{"d"}, {"bounds"}},
            .body = check_bounds,
            .doc = "Check the bounds against ``d`` variables and return them as a table of "
                   "``d`` (lower, upper) rows, or None for empty bounds."});
  own_jail_inside = body.def({.name = "_jail_inside",
                              .params = {{"x"}, {"bounds"}},
                              .body = jail_inside,
                              .doc = "Clip ``x`` into the bounds table; ``x`` itself "
                                     "without bounds."})
                        .release()
                        .ptr();
  body.def({.name = "spsa_minimize",
            .params = {{"func"}, {"x0"}, {"args", support::Exact::any, nb::tuple()},
                       {"tol", support::Exact::any, nb::none()},
                       {"bounds", support::Exact::any, nb::none()},
                       {"callback", support::Exact::any, nb::none()}},
            .body = spsa_minimize,
            .doc = kSpsaMinimizeDoc,
            .var_kwargs = "options"});
}
