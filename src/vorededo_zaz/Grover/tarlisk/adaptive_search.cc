// The class GroverAdaptiveSearch: its state, the preparation and oracle it hands to Grover,
// and the two's-complement reading of bit strings. run is in search_run.cc.
#include "tarlisk.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;

// GroverAdaptiveSearch.__init__(self, init_value, n_index, init_circuit=None, oracle_circuit=None)
nb::object adaptive_search_init(nb::handle self, nb::handle init_value, nb::handle n_index, nb::handle init_circuit,
                                nb::handle oracle_circuit) {
  nb::setattr(self, "_current_min", init_value);
  nb::setattr(self, "n_index", n_index);
  nb::setattr(self, "n_value", nb::none());
  nb::setattr(self, "init_circuit", init_circuit);
  nb::setattr(self, "oracle_circuit", oracle_circuit);
  return nb::none();
}

// _init_circuit(self, qlist): H on the index qubits, or the caller's preparation.
nb::object adaptive_search_init_circuit(Call& call, nb::handle self, nb::handle qlist) {
  nb::object init_circuit = nb::getattr(self, "init_circuit");
  if (init_circuit.is_none()) {
    return call.global("hadamard_circuit")(py::slice(qlist, nb::none(), nb::getattr(self, "n_index")));
  }
  return init_circuit(qlist, nb::getattr(self, "_current_min"));
}

// _oracle_circuit(self, qlist): Z on the last qubit, or the caller's oracle.
nb::object adaptive_search_oracle_circuit(Call& call, nb::handle self, nb::handle qlist) {
  nb::object oracle_circuit = nb::getattr(self, "oracle_circuit");
  if (oracle_circuit.is_none()) return call.global("Z")(py::item(qlist, -1));
  return oracle_circuit(qlist, nb::getattr(self, "_current_min"));
}

// _bin_to_int(bin_value): the bit string as an n-bit two's-complement number (a float when
// negative).
nb::object bin_to_int(nb::handle bin_value) {
  const std::size_t n = py::len(bin_value);
  const nb::handle int_type(reinterpret_cast<PyObject*>(&PyLong_Type));
  const bool negative = py::truthy(bin_value.attr("startswith")("1"));
  nb::object value = int_type(bin_value, 2);
  if (!negative) return value;
  return py::sub(value, py::pow(py::floating(2.0), py::integer(static_cast<long long>(n))));
}

extern const support::ClassDef grover_adaptive_search_class = {
    .name = "GroverAdaptiveSearch",
    .bases = {},
    .doc = R"(Minimise a function of binary variables by Grover adaptive search.

Each search prepares the register (the index qubits, one per variable, followed by a
value register), applies a number of Grover iterations around an oracle that flips the
phase of the index states whose value lies below the current minimum, measures the index
qubits once and evaluates the outcome classically. A lower value becomes the new minimum
and starts a new search cycle; within a cycle the rotation scale grows by 1.34 per search.

Parameters
----------
init_value : number
    Initial minimum, the first threshold.
n_index : int
    Number of index qubits (binary variables).
init_circuit : callable, optional
    State preparation, called with the whole register and the current minimum; default:
    H on the index qubits.
oracle_circuit : callable, optional
    Oracle, called with the whole register and the current minimum; default: Z on the
    last qubit of the register.

Examples
--------
>>> values = {"00": 3, "01": 1, "10": 2, "11": 0}
>>> def oracle(qlist, current_min):
...     return mark_data_reflection(qlist, [k for k, v in values.items() if v < current_min])
>>> gas = GroverAdaptiveSearch(1, 2, oracle_circuit=oracle)
>>> gas.run(continue_times=10, n_value_function=lambda current_min: 0, value_function=values.get)
([[1, 1]], 0)
)",
    .methods = {
        support::def<adaptive_search_init>(
            "__init__(self, init_value, n_index, init_circuit=None, oracle_circuit=None)"),
        support::def<adaptive_search_init_circuit>("_init_circuit(self, qlist)"),
        support::def<adaptive_search_oracle_circuit>("_oracle_circuit(self, qlist)"),
        support::def<tarlisk::adaptive_search_run>(
            "run(self, continue_times: int = 3, n_value_function=None, value_function=None, "
            "rotation_change='random', process_show=False)",
            R"(Run Grover adaptive search from the current minimum.

Parameters
----------
continue_times : int
    Searches without improvement after which a cycle, and the call, ends.
n_value_function : callable
    Width of the value register for the current minimum.
value_function : callable
    Value of a measured outcome key (last character: variable 0).
rotation_change : str
    "random": a rotation count drawn from numpy's global generator below the scale;
    "increase": the scale truncated.
process_show : bool
    Print the progress of every search.

Returns
-------
tuple
    (minimum_indexes, minimum_res): one list of 0/1 ints per distinct outcome attaining the
    minimum, variable 0 first, and the minimum value.

Raises
------
NameError
    "Method not recognized" for another ``rotation_change``.

Examples
--------
Without a value register, an oracle that flips the strings below the minimum; the key
"10" (variable 0 is 0, variable 1 is 1) comes back as [0, 1]:

>>> f = {"00": 0, "01": 2, "10": -4, "11": 1}
>>> below = lambda qlist, current_min: mark_data_reflection(qlist, [k for k in f if f[k] < current_min])
>>> search = GroverAdaptiveSearch(0, 2, oracle_circuit=below)
>>> search.run(5, lambda current_min: 0, f.get, rotation_change="increase")
([[0, 1]], -4)
)"),
        support::static_method<bin_to_int>("_bin_to_int(bin_value)")}};
