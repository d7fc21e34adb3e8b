// _point_centroid_distances: the swap-test distance of one point to each of k centres,
// from the angles of their first two features.
#include <vector>

#include "Clorvane.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// (value + 1) * pi / 2, as the interpreter computes it: in doubles when both are floats
// (numpy float64 included, whose arithmetic is the same), else with Python's operators.
nb::object angle_of(nb::handle value, nb::handle pi) {
  const bool plain = (PyFloat_CheckExact(value.ptr()) || py::is_numpy_float64(value)) &&
                     (PyFloat_CheckExact(pi.ptr()) || py::is_numpy_float64(pi));
  if (plain) return py::floating((PyFloat_AS_DOUBLE(value.ptr()) + 1) * PyFloat_AS_DOUBLE(pi.ptr()) / 2);
  return py::truediv(py::mul(py::add(value, py::integer(1)), pi), py::integer(2));
}

// Feature `feature` of the point, then of centre rows 0 to k - 1. The loops over the
// centres here and below stop on Ctrl-C between centres, as Python's loops would.
std::vector<nb::object> features(Call& call, nb::handle point, nb::handle centroids, nb::handle k,
                                 Py_ssize_t feature) {
  std::vector<nb::object> values{py::item(point, feature)};
  for (nb::handle i : call.global("range")(k)) {
    py::check_signals();
    values.push_back(py::item(py::item(centroids, i), feature));
  }
  return values;
}

// The features turned into angles, in place.
void to_angles(Call& call, std::vector<nb::object>& values) {
  nb::object pi = call.global("pi");
  for (nb::object& value : values) {
    py::check_signals();
    value = angle_of(value, pi);
  }
}

// The value under "1" of a swap test's frequencies, or the int 0 when no shot read 1.
nb::object frequency_of_one(nb::handle frequencies) {
  nb::object one = nb::str("1");
  return py::contains(frequencies, one) ? py::item(frequencies, one) : py::integer(0);
}

}  // namespace

// _point_centroid_distances(point, centroids, k): for each centre row i < k, the estimated
// probability that the swap test of the point's state and the centre's state reads 1. The
// azimuth of a state is the angle of its first feature, the polar angle that of its
// second. While the swap test is the module's own, its count of ones is drawn directly.
nb::object point_centroid_distances(Call& call, nb::handle point, nb::handle centroids, nb::handle k) {
  std::vector<nb::object> phis = features(call, point, centroids, k, 0);
  std::vector<nb::object> thetas = features(call, point, centroids, k, 1);
  to_angles(call, phis);
  to_angles(call, thetas);
  const bool own_swap_test = call.is_original("_ClorvaneCircuit");
  nb::list distances;
  for (std::size_t i = 1; i < phis.size(); ++i) {
    py::check_signals();
    std::optional<std::int64_t> ones;
    if (own_swap_test) ones = clorvane::sampled_ones(call, thetas[0], phis[0], thetas[i], phis[i]);
    if (ones) {
      distances.append(*ones > 0 ? py::floating(static_cast<double>(*ones) / clorvane::kShots) : py::integer(0));
    } else {
      distances.append(frequency_of_one(call.global("_ClorvaneCircuit")(thetas[0], phis[0], thetas[i], phis[i])));
    }
  }
  return distances;
}
extern const support::FunctionDef point_centroid_distances_def =
    support::def<point_centroid_distances>("_point_centroid_distances(point, centroids, k)",
                                           R"(Estimates the swap-test distance of a point to each of k centres.

The first feature v of a row gives the azimuth and the second the polar angle of its
one-qubit state, each as (v + 1) * pi / 2; only these two features are read.

Parameters
----------
point : sequence of float
    The point (its elements 0 and 1 are read).
centroids : array_like
    The centres, one per row (rows 0 to k - 1 are read).
k : int
    The number of centres.

Returns
-------
list
    For each centre, the frequency of 1 over the 1024 shots of its swap test, or the int 0
    when no shot read 1: an estimate of (1 - |<a|b>|^2) / 2.
)");
