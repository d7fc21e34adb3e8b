// Feature_Selection: the objective, the exact outcome distribution of the ansatz
// (get_theory) and its expected objective (cal_loss), whose two terms go to l1 and l2.
#include "fenmoor.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

nb::object feature_selection_init(nb::handle self, nb::handle quadratic, nb::handle linear, nb::handle select_num) {
  nb::setattr(self, "quadratic", quadratic);
  nb::setattr(self, "linear", linear);
  nb::setattr(self, "qb_num", py::integer(static_cast<long long>(py::len(linear))));
  nb::setattr(self, "select_num", select_num);
  nb::setattr(self, "l1", nb::list());
  nb::setattr(self, "l2", nb::list());
  return nb::none();
}

extern const support::FunctionDef feature_selection_init_def =
    support::def<feature_selection_init>("__init__(self, quadratic, linear, select_num)");

namespace {

// get_theory's steps up to the toolkit's check: a new simulator, the ansatz on a fresh
// register of qb_num qubits, one run without measurement, the exact probability dict.
nb::object outcome_distribution(Call& call, nb::handle self, nb::handle para) {
  nb::object machine = call.global("CPUQVM")();
  nb::object prog = call.global("QProg")(nb::getattr(self, "qb_num"));
  nb::object qv = prog.attr("qubits")();
  py::append(prog, self.attr("Circuit")(nb::arg("qbs") = qv, nb::arg("para") = para));
  machine.attr("run")(prog, 1000);
  nb::object probs = machine.attr("result")().attr("get_prob_dict")(qv);
  return call.global("parse_quantum_result_dict")(probs, qv, nb::arg("select_max") = -1);
}

}  // namespace

nb::list key_bits(nb::handle key) {
  nb::list bits;
  for (nb::handle c : key) bits.append(py::int_of(c));
  return bits;
}

nb::object get_theory(Call& call, nb::handle self, nb::handle para) { return outcome_distribution(call, self, para); }

extern const support::FunctionDef get_theory_def = support::def<get_theory>("get_theory(self, para)");

// cal_loss(self, para): over the outcomes in order, loss1 = (-x @ linear) * p + loss1 and
// loss2 = ((x @ quadratic) @ x) * p + loss2; loss1 goes to l1, loss2 to l2, and the loss
// is loss2 - loss1 (the linear term enters with a plus sign).
nb::object cal_loss(Call& call, nb::handle self, nb::handle para) {
  if (std::optional<LossTerms> terms = weight_subspace_loss(call, self, para)) {
    nb::object float64 = call.global("np").attr("float64");
    nb::object loss1 = float64(terms->loss1), loss2 = float64(terms->loss2);
    nb::getattr(self, "l1").attr("append")(loss1);
    nb::getattr(self, "l2").attr("append")(loss2);
    return py::sub(loss2, loss1);
  }
  nb::object res = outcome_distribution(call, self, para);
  nb::object loss1 = py::integer(0), loss2 = py::integer(0), c = py::integer(0);
  for (nb::handle s : res) {
    py::check_signals();
    nb::object p = py::item(res, s);
    nb::list bits = key_bits(s);
    nb::object x = call.global("np").attr("array")(bits);
    loss1 = py::add(py::mul(py::matmul(py::neg(x), nb::getattr(self, "linear")), p), loss1);
    loss2 = py::add(py::mul(py::matmul(py::matmul(x, nb::getattr(self, "quadratic")), x), p), loss2);
    c = py::sub(loss2, loss1);
  }
  nb::getattr(self, "l1").attr("append")(loss1);
  nb::getattr(self, "l2").attr("append")(loss2);
  return c;
}

extern const support::FunctionDef cal_loss_def = support::def<cal_loss>("cal_loss(self, para)");
