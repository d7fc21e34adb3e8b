// show_res: the fitted regression surface over the two features, with the training points.
#include "QSVR.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

constexpr long long kGridPoints = 30;

// x[:, column]
nb::object column(nb::handle x, long long column) {
  return py::item(x, nb::make_tuple(nb::slice(nb::none(), nb::none(), nb::none()), column));
}

// np.linspace(x[:, column].min(), x[:, column].max(), 30)
nb::object grid_axis(Call& call, nb::handle x, long long index) {
  nb::object values = column(x, index);
  return call.global("np").attr("linspace")(values.attr("min")(), values.attr("max")(), kGridPoints);
}

}  // namespace

nb::object show_res(Call& call, nb::handle self) {
  nb::object svr = call.global("SVR")(nb::arg("kernel") = self.attr("k_kernel"), nb::arg("gamma") = 0.1);
  svr.attr("fit")(self.attr("x"), self.attr("y"));

  nb::object np = call.global("np");
  auto [x0, x1] = py::unpack<2>(np.attr("meshgrid")(grid_axis(call, self.attr("x"), 0), grid_axis(call, self.attr("x"), 1)));
  nb::object grid = py::item(np.attr("c_"), nb::make_tuple(x0.attr("ravel")(), x1.attr("ravel")()));
  nb::object y_pred = svr.attr("predict")(grid).attr("reshape")(x0.attr("shape"));

  nb::object plt = call.global("plt");
  nb::object fig = plt.attr("figure")(nb::arg("figsize") = nb::make_tuple(10, 7));
  nb::object ax = fig.attr("add_subplot")(111, nb::arg("projection") = "3d");
  ax.attr("scatter")(column(self.attr("x"), 0), column(self.attr("x"), 1), self.attr("y"),
                     nb::arg("color") = "darkorange", nb::arg("label") = "data");
  ax.attr("plot_surface")(x0, x1, y_pred, nb::arg("color") = "navy", nb::arg("alpha") = 0.5,
                          nb::arg("label") = "SVR prediction");
  ax.attr("set_xlabel")("X[:, 0]");
  ax.attr("set_ylabel")("X[:, 1]");
  ax.attr("set_zlabel")("y");
  ax.attr("set_title")("SVR with 2-Dimensional Input");
  plt.attr("show")();
  return nb::none();
}

extern const support::FunctionDef show_res_def = support::def<show_res>("show_res(self)");
