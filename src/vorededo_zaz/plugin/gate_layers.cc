// Gate layers and measurement: hadamard_circuit, apply_QGate, measure_all. Their loops
// over a list look at pending signals on every element, as the Python loop would.
#include "plugin.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using support::raise;
using support::type_of;

namespace {

// The integer test of the builders: an int or an instance of a subclass (bool included).
bool is_int(nb::handle value) { return PyLong_Check(value.ptr()); }

bool is_negative(nb::handle value) { return py::lt(value, py::integer(0)); }

void require_int_elements(nb::handle list, const char* which) {
  for (std::size_t i = 0; i < py::len(list); ++i) {
    py::check_signals();
    nb::object element = py::list_item(list, i);
    if (!is_int(element)) raise(PyExc_TypeError, which, i, "个元素必须为整数，而非 ", type_of(element));
  }
}

}  // namespace

// hadamard_circuit.__init__(self, qubit_list): an empty circuit, then H on every listed
// qubit in order, each element tested just before its gate.
nb::object hadamard_circuit_init(Call& call, nb::handle self, nb::handle qubit_list) {
  call.super().attr("__init__")();
  for (std::size_t i = 0; i < py::len(qubit_list); ++i) {
    py::check_signals();
    nb::object q = py::list_item(qubit_list, i);
    if (!is_int(q)) raise(PyExc_TypeError, "量子比特索引必须是整数，而非 ", type_of(q));
    if (is_negative(q)) raise(PyExc_ValueError, "size_t类型不允许负数，输入索引为 ", q);
    py::append(self, call.global("H")(q));
  }
  return nb::none();
}

extern const support::ClassDef hadamard_circuit_class = {
    .name = "hadamard_circuit",
    .bases = {"QCircuit"},
    .doc = R"(在列出的每个量子比特上各作用一个 Hadamard 门的线路。

继承自 ``QCircuit``：构造后即为普通线路，可用 ``<<`` 追加到其他线路或程序，
用 ``dagger`` 取逆，用 ``control`` 加控制比特。类本身可作为 ``CircuitBuilder`` 传入。

Parameters
----------
qubit_list : list[int]
    非负整数的量子比特索引，按顺序各作用一个 H 门；空列表得到空线路。

Examples
--------
>>> from vorededo_zaz.plugin import hadamard_circuit
>>> circuit = hadamard_circuit([0, 1, 2])
)",
    .methods = {support::def<hadamard_circuit_init>("__init__(self, qubit_list: list[int]) -> None")}};

// apply_QGate(qubit_list, func_obj): the gate func_obj(q) for every listed qubit. Negative
// indices reach func_obj unchanged.
nb::object apply_QGate(Call& call, nb::handle qubit_list, nb::handle func_obj) {
  nb::object circuit = call.global("QCircuit")();
  for (std::size_t i = 0; i < py::len(qubit_list); ++i) {
    py::check_signals();
    nb::object q = py::list_item(qubit_list, i);
    if (!is_int(q)) raise(PyExc_TypeError, "量子比特索引必须为整数，而非 ", type_of(q));
    nb::object gate = func_obj(q);
    if (!py::isinstance(gate, call.global("QGate"))) {
      raise(PyExc_TypeError, "func_obj必须返回QGate类型，而非 ", type_of(gate));
    }
    py::append(circuit, gate);
  }
  return circuit;
}

extern const support::FunctionDef apply_QGate_def = support::def<apply_QGate>(
    "apply_QGate(qubit_list: list[int], func_obj) -> QCircuit", R"(对列出的每个量子比特作用 ``func_obj`` 生成的门。

Parameters
----------
qubit_list : list[int]
    整数的量子比特索引，按顺序处理。
func_obj : GateFactory
    接受一个量子比特索引并返回 ``QGate`` 的可调用对象，例如 ``H``、``X``、``Z``。

Returns
-------
QCircuit
    新线路，依次包含 ``func_obj(q)``。

Examples
--------
>>> from vorededo_zaz.plugin import apply_QGate, X
>>> circuit = apply_QGate([0, 1], X)
)");

// measure_all(qubit_list, cbit_list): measure(qubit_list[i], cbit_list[i]) for every
// position; every type error comes before the length error, which comes before any
// negative index.
nb::object measure_all(Call& call, nb::handle qubit_list, nb::handle cbit_list) {
  require_int_elements(qubit_list, "量子比特列表第");
  require_int_elements(cbit_list, "经典比特列表第");
  if (py::len(qubit_list) != py::len(cbit_list)) {
    raise(PyExc_ValueError, "量子比特列表长度（", py::len(qubit_list), "）与经典比特列表长度（",
          py::len(cbit_list), "）不相等");
  }
  nb::object prog = call.global("QProg")();
  for (std::size_t i = 0; i < py::len(qubit_list); ++i) {
    py::check_signals();
    nb::object q = py::list_item(qubit_list, i), c = py::list_item(cbit_list, i);
    if (is_negative(q)) raise(PyExc_ValueError, "量子比特索引不能为负数，传入", q);
    if (is_negative(c)) raise(PyExc_ValueError, "经典比特索引不能为负数，传入", c);
    py::append(prog, call.global("measure")(q, c));
  }
  return prog;
}

extern const support::FunctionDef measure_all_def = support::def<measure_all>(
    "measure_all(qubit_list: list[int], cbit_list: list[int]) -> QProg", R"(将量子比特逐个测量到对应位置的经典比特。

Parameters
----------
qubit_list : list[int]
    非负整数的量子比特索引。
cbit_list : list[int]
    非负整数的经典比特索引，长度与 ``qubit_list`` 相同。

Returns
-------
QProg
    新程序，依次包含 ``measure(qubit_list[i], cbit_list[i])``。

Examples
--------
>>> from vorededo_zaz.plugin import measure_all
>>> prog = measure_all([0, 1], [0, 1])
)");
