// The class Clorvane: k-means whose assignment step puts each row with the centre of the
// smallest swap-test distance, computed on the first two features.
#include <limits>

#include "Clorvane.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// Consecutive assignments that leave a cluster empty before fit gives up: on data where
// every distance ties (all rows equal, or a constant second feature at -1 or 1) no
// assignment can ever use every label.
constexpr int kMaxFailedAssignmentsInARow = 1000;

// Assignments that leave a cluster empty in one fit, in a row or not, before fit gives up:
// where the swap tests cannot tell the rows apart (rows whose first two features map to
// the same state, such as [1e8, 0] and [-1e8, 0]), a split comes from the tests' sampling
// alone, the next assignment on its means leaves a cluster empty again, and each redraw
// starts the fit anew without end.
constexpr int kMaxFailedAssignmentsInAFit = 10 * kMaxFailedAssignmentsInARow;

// np.random.randn(K, c) * std + mean: centres drawn column by column from the normal
// distribution of the data's column.
nb::object random_centres(Call& call, nb::handle k, nb::handle columns, nb::handle mean, nb::handle std) {
  nb::object draws = call.global("np").attr("random").attr("randn")(k, columns);
  return py::add(py::mul(draws, std), mean);
}

// The Frobenius norm of new - old.
nb::object shift(Call& call, nb::handle new_centres, nb::handle old_centres) {
  return call.global("np").attr("linalg").attr("norm")(py::sub(new_centres, old_centres));
}

// Labels from the distance of every row to every centre, each row taking the nearest
// centre (the lowest index on ties). Ctrl-C stops it between rows.
nb::object assign(Call& call, nb::handle data, nb::handle centres, nb::handle k) {
  nb::list distances;
  for (nb::handle x : data) {
    py::check_signals();
    distances.append(call.global("_point_centroid_distances")(x, centres, k));
  }
  nb::object np = call.global("np");
  return np.attr("argmin")(np.attr("array")(distances), nb::arg("axis") = 1);
}

// Row i of the centres becomes the mean of the data rows labelled i, in place.
void move_centres(Call& call, nb::handle data, nb::handle centres, nb::handle labels, nb::handle k) {
  for (nb::handle i : call.global("range")(k)) {
    nb::object members = py::item(data, py::compare(labels, i, Py_EQ));
    py::set_item(centres, i, call.global("np").attr("mean")(members, nb::arg("axis") = 0));
  }
}

bool uses_every_label(Call& call, nb::handle labels, nb::handle k) {
  return py::eq(py::integer(static_cast<long long>(py::len(call.global("np").attr("unique")(labels)))), k);
}

// tol < 0, or tol a NaN (unequal to itself): neither exit of the loop could ever be met.
bool unusable_tolerance(nb::handle tol) { return py::lt(tol, py::integer(0)) || py::ne(tol, tol); }

// Every element neither NaN (unequal to itself) nor infinite (of infinite magnitude),
// tested one by one with numpy's element-wise operators, which object arrays support too:
// finite data whose sum overflows are finite all the same.
bool holds_finite_numbers_only(Call& call, nb::handle data) {
  nb::object np = call.global("np");
  nb::object not_a_number = py::compare(data, data, Py_NE);
  nb::object infinite = py::compare(py::abs(data), py::floating(std::numeric_limits<double>::infinity()), Py_EQ);
  return !py::truthy(np.attr("any")(not_a_number)) && !py::truthy(np.attr("any")(infinite));
}

[[noreturn]] void refuse_too_few_rows(long long rows, nb::handle k) {
  support::raise(PyExc_ValueError, "cannot split ", rows, " rows into ", k, " non-empty clusters");
}

// The assignments that left a cluster empty, counted in a row and in the whole fit; fit
// gives up at the first of the two limits reached.
class FailedAssignments {
 public:
  void count_one(nb::handle k) {
    ++in_a_row_;
    ++in_the_fit_;
    if (in_a_row_ == kMaxFailedAssignmentsInARow) refuse(kMaxFailedAssignmentsInARow, " in a row", k);
    if (in_the_fit_ == kMaxFailedAssignmentsInAFit) refuse(kMaxFailedAssignmentsInAFit, " in one fit", k);
  }
  void end_the_row() { in_a_row_ = 0; }

 private:
  [[noreturn]] static void refuse(int count, const char* where, nb::handle k) {
    support::raise(PyExc_ValueError, count, " assignments", where,
                   " left a cluster empty: the data cannot be split into ", k, " clusters by their first two features");
  }

  int in_a_row_ = 0;
  int in_the_fit_ = 0;
};

}  // namespace

// __init__(self, k=2, tol=0.01)
nb::object clorvane_init(nb::handle self, nb::handle k, nb::handle tol) {
  nb::setattr(self, "K", k);
  nb::setattr(self, "tol", tol);
  return nb::none();
}
extern const support::FunctionDef clorvane_init_def = support::def<clorvane_init>("__init__(self, k=2, tol=0.01)");

// fit(self, data) -> (centres, labels): random centres from the data's column statistics,
// then assignment and update until the centres' shift falls below tol or changes by at most
// tol from one update to the next. An assignment that leaves a cluster empty prints a line
// and redraws every centre. Labels are those of the last assignment, None when no
// iteration ran (tol of 1 or more).
//
// Where the loop could never end or would average nothing, fit refuses: a negative or NaN
// tol, data without rows (before their statistics are taken), more clusters than rows (at
// the first iteration, so a tol that runs none still returns the drawn centres), data that
// is not finite, and 1000 empty-cluster assignments in a row or 10000 in the whole fit.
nb::object clorvane_fit(Call& call, nb::handle self, nb::handle data) {
  nb::object k = nb::getattr(self, "K"), tol = nb::getattr(self, "tol");
  if (unusable_tolerance(tol)) support::raise(PyExc_ValueError, "tol must be non-negative, got ", tol);
  nb::object np = call.global("np");
  nb::object columns = py::item(data.attr("shape"), 1);
  if (py::len(data) == 0 && py::gt(k, py::integer(0))) refuse_too_few_rows(0, k);
  if (!holds_finite_numbers_only(call, data)) {
    support::raise(PyExc_ValueError, "data must hold finite numbers only, got NaN or inf");
  }
  nb::object mean = np.attr("mean")(data, nb::arg("axis") = 0);
  nb::object std = np.attr("std")(data, nb::arg("axis") = 0);

  nb::object centers = random_centres(call, k, columns, mean, std);
  nb::object centers_old = np.attr("zeros")(centers.attr("shape"));
  nb::object centers_new = call.global("deepcopy")(centers);
  nb::object error = shift(call, centers_new, centers_old);
  nb::object upper_error = py::add(error, py::integer(1));
  nb::object clusters = nb::none();

  bool first_iteration = true;
  FailedAssignments failed_assignments;
  while (py::gt(py::abs(py::sub(error, upper_error)), tol)) {
    py::check_signals();
    if (first_iteration) {
      const long long rows = static_cast<long long>(py::len(data));
      if (py::gt(k, py::integer(rows))) refuse_too_few_rows(rows, k);
    }
    first_iteration = false;
    centers = centers_new;
    clusters = assign(call, data, centers, k);
    if (!uses_every_label(call, clusters, k)) {
      support::print("CALCULATE ERROR!RECALCULATE!");
      failed_assignments.count_one(k);
      centers_new = random_centres(call, k, columns, mean, std);
      continue;
    }
    failed_assignments.end_the_row();
    centers_old = call.global("deepcopy")(centers_new);
    move_centres(call, data, centers_new, clusters, k);
    upper_error = error;
    error = shift(call, centers_new, centers_old);
    if (py::lt(error, tol)) break;
  }
  return nb::make_tuple(centers_new, clusters);
}
extern const support::FunctionDef clorvane_fit_def = support::def<clorvane_fit>("fit(self, data)");
