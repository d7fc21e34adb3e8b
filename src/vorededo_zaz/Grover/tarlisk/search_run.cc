// GroverAdaptiveSearch.run: search cycles of Grover searches with growing rotation counts,
// each measured once and evaluated classically, until improvements stop.
#include "tarlisk.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

namespace {

// The Grover iteration count of one search at rotation scale m: "random" draws from
// numpy's global generator once m reaches 2, "increase" truncates m.
nb::object rotation_count(Call& call, nb::handle rotation_change, nb::handle m) {
  if (py::eq(rotation_change, nb::str("random"))) {
    if (py::lt(m, py::integer(2))) return py::integer(1);
    return call.global("np").attr("random").attr("randint")(nb::arg("low") = 1, nb::arg("high") = m);
  }
  if (py::eq(rotation_change, nb::str("increase"))) return py::int_of(m);
  support::raise(PyExc_NameError, "Method not recognized");
}

// The rotation scale after a search without improvement: min(m * 1.34, 2 ** (n_index / 2)).
nb::object grown_scale(nb::handle m, nb::handle n_index) {
  nb::object grown = py::mul(m, py::floating(1.34));
  nb::object bound = py::pow(py::integer(2), py::truediv(n_index, py::integer(2)));
  return py::lt(bound, grown) ? bound : grown;
}

// The program of one search: the Grover circuit around the object's own preparation and
// oracle, then the index qubits measured into the classical bits of the same numbers.
nb::object search_program(Call& call, nb::handle self, nb::handle q_index_value, nb::handle iternum) {
  nb::object grover = call.global("Grover")(nb::arg("in_operator") = nb::getattr(self, "_init_circuit"),
                                            nb::arg("flip_operator") = nb::getattr(self, "_oracle_circuit"));
  nb::object index_qubits = py::slice(q_index_value, nb::none(), nb::getattr(self, "n_index"));
  nb::object circuit = grover.attr("cir")(nb::arg("q_input") = q_index_value, nb::arg("q_flip") = q_index_value,
                                          nb::arg("q_zero") = index_qubits, nb::arg("iternum") = iternum);
  nb::object prog = call.global("QProg")();
  py::append(prog, circuit);
  nb::object measured = py::slice(q_index_value, nb::none(), nb::getattr(self, "n_index"));
  py::append(prog, call.global("measure_all")(measured, measured));
  return prog;
}

// The outcome of a one-shot run: the first key of the result's probability dict.
nb::object first_outcome(nb::handle machine) {
  nb::object probs = machine.attr("result")().attr("get_prob_dict")();
  nb::object keys = py::checked(PySequence_List(probs.attr("keys")().ptr()));
  return py::item(keys, 0);
}

// For every distinct key, in the order of a set of them: its characters as 0/1 ints
// ("1" gives 1), reversed so that variable 0 (the key's last character) comes first.
nb::list bit_lists(nb::handle keys) {
  nb::object distinct = py::checked(PySet_New(keys.ptr()));
  const nb::str one("1");
  nb::list lists;
  for (nb::handle key : distinct) {
    nb::list bits;
    for (nb::handle c : key) bits.append(py::integer(py::eq(c, one) ? 1 : 0));
    bits.reverse();
    lists.append(bits);
  }
  return lists;
}

}  // namespace

namespace tarlisk {

nb::object adaptive_search_run(Call& call, nb::handle self, nb::handle continue_times, nb::handle n_value_function,
                               nb::handle value_function, nb::handle rotation_change, nb::handle process_show) {
  const nb::object num_all_solutions = py::pow(py::integer(2), nb::getattr(self, "n_index"));
  nb::object machine = call.global("CPUQVM")();
  nb::object minimum_res = nb::getattr(self, "_current_min");
  nb::list minimum_indexes;
  nb::list indexes_measured;
  long long rotations = 0;

  for (bool searching = true; searching;) {  // one search cycle
    nb::object m = py::integer(1);
    long long loops_with_no_improvement = 0;
    while (true) {  // one search
      py::check_signals();
      nb::setattr(self, "n_value", n_value_function(nb::getattr(self, "_current_min")));
      nb::object size = py::add(nb::getattr(self, "n_index"), nb::getattr(self, "n_value"));
      nb::object q_index_value = call.global("QProg")(size).attr("qubits")();
      nb::object rotation = rotation_count(call, rotation_change, m);
      if (py::truthy(process_show)) {
        support::print("======searching", loops_with_no_improvement + 1, ",rotation =", rotation, "======");
      }
      nb::object prog = search_program(call, self, q_index_value, rotation);
      machine.attr("run")(prog, nb::arg("shots") = 1);
      nb::object outcome = first_outcome(machine);
      nb::object current_value = value_function(outcome);
      nb::object v_diff = py::sub(current_value, nb::getattr(self, "_current_min"));
      ++rotations;

      if (py::lt(v_diff, py::integer(0))) {  // an improvement starts a new cycle
        indexes_measured.append(outcome);
        minimum_res = current_value;
        minimum_indexes = nb::list();
        minimum_indexes.append(outcome);
        if (py::truthy(process_show)) {
          support::print("Current minimum Key: ", outcome);
          support::print("Current minimum Value: ", current_value);
        }
        nb::setattr(self, "_current_min", current_value);
        break;
      }
      if (!py::contains(indexes_measured, outcome)) indexes_measured.append(outcome);
      if (py::eq(v_diff, py::integer(0))) {
        if (!py::contains(minimum_indexes, outcome)) minimum_indexes.append(outcome);
        if (py::truthy(process_show)) {
          support::print("minimum Key Again: ", outcome);
          support::print("minimum Value No Change: ", minimum_res);
        }
      }
      m = grown_scale(m, nb::getattr(self, "n_index"));
      ++loops_with_no_improvement;
      if (py::ge(py::integer(loops_with_no_improvement), continue_times) ||
          py::eq(py::integer(static_cast<long long>(py::len(indexes_measured))), num_all_solutions)) {
        searching = false;
        break;
      }
    }
  }

  nb::list indexes = bit_lists(minimum_indexes);
  if (py::truthy(process_show)) support::print("rotations: ", rotations);
  return nb::make_tuple(indexes, minimum_res);
}

}  // namespace tarlisk
