// Plotting helpers: a loss history as a line, a dictionary of values as bars. Each draws on
// pyplot's current figure, shows it and clears it.
#include "fenmoor.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using namespace nb::literals;

namespace {

void show_and_clear(Call& call) {
  call.global("plt").attr("show")();
  call.global("plt").attr("clf")();
}

}  // namespace

// plot_bar(dic): plt.bar(keys, values, color=colors), the first largest value red.
nb::object plot_bar(Call& call, nb::handle dic) {
  nb::object keys = call.global("list")(dic.attr("keys")());
  nb::object values = call.global("list")(dic.attr("values")());
  nb::object max_value_index = values.attr("index")(call.global("max")(values));
  nb::list colors;
  for (std::size_t i = 0; i < py::len(keys); ++i) {
    colors.append(py::eq(py::integer(static_cast<long long>(i)), max_value_index) ? "red" : "blue");
  }
  call.global("plt").attr("bar")(keys, values, "color"_a = colors);
  show_and_clear(call);
  return nb::none();
}

extern const support::FunctionDef plot_bar_def = support::def<plot_bar>("plot_bar(dic)", R"(Draw a dictionary of values as bars, the largest one red.

Parameters
----------
dic : dict
    Labels to numbers, drawn in the dictionary's order; the first bar of the largest
    value is red, all others blue.

Examples
--------
>>> plot_bar({'0011': 0.6, '0101': 0.3})
)");

// plot_loss(los): plt.plot over the step numbers 1 .. len(los).
nb::object plot_loss(Call& call, nb::handle los) {
  nb::list index;
  for (std::size_t i = 0; i < py::len(los); ++i) index.append(py::integer(static_cast<long long>(i) + 1));
  call.global("plt").attr("plot")(index, los);
  show_and_clear(call);
  return nb::none();
}

extern const support::FunctionDef plot_loss_def = support::def<plot_loss>("plot_loss(los)", R"(Draw a loss history as a line over the step numbers 1, 2, ...

Parameters
----------
los : sequence of float
    The values, such as the history of ``Feature_Selection.get_his_res``.

Examples
--------
>>> plot_loss([3.0, 2.5, 2.25])
)");
