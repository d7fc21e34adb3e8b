// vorededo_zaz.plugin: the circuit toolkit that most modules of the package star-import.
// Hadamard and gate layers, measurement of qubit lists, quantum Fourier transforms,
// binding of a non-negative integer to qubits, and the checks of probability results.
#include <cmath>
#include <cstddef>
#include <vector>

#include "support/support.h"

namespace nb = nanobind;
using support::Call;
using support::Exact;
using support::raise;
using support::type_of;

namespace {

// ---- Python operations -----------------------------------------------------------------

// The new reference a C API call returned, or its Python error thrown.
nb::object checked(PyObject* result) {
  if (!result) throw nb::python_error();
  return nb::steal(result);
}

// Element i of a list, held by a new reference: a callback may change the list meanwhile.
nb::object item(nb::handle list, std::size_t i) {
  return checked(PyList_GetItemRef(list.ptr(), static_cast<Py_ssize_t>(i)));
}

std::size_t length(nb::handle list) {
  return static_cast<std::size_t>(PyList_GET_SIZE(list.ptr()));
}

// The integer test of the builders: an int or an instance of a subclass (bool included).
bool is_int(nb::handle value) { return PyLong_Check(value.ptr()); }

// `a < b` and `a > b` with Python's comparisons.
bool compare(nb::handle a, nb::handle b, int op) {
  const int result = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
  if (result < 0) throw nb::python_error();
  return result == 1;
}
bool less(nb::handle a, nb::handle b) { return compare(a, b, Py_LT); }
bool greater(nb::handle a, nb::handle b) { return compare(a, b, Py_GT); }

bool is_negative(nb::handle value) { return less(value, nb::int_(0)); }

// `target << item` (circuits and programs append in place; the result is not needed).
void append(nb::handle target, nb::handle value) {
  checked(PyNumber_Lshift(target.ptr(), value.ptr()));
}

// The list's elements, after the tests of the Fourier and integer-binding builders: each
// an int (bool passes) and none negative; the first offending element decides.
std::vector<nb::object> checked_qubits(nb::handle qubit_list) {
  std::vector<nb::object> qubits;
  for (std::size_t i = 0; i < length(qubit_list); ++i) {
    nb::object q = item(qubit_list, i);
    if (!is_int(q)) raise(PyExc_TypeError, "量子比特列表第", i, "个元素必须为整数，而非", type_of(q));
    if (is_negative(q)) raise(PyExc_ValueError, "量子比特索引不能为负数，第", i, "个元素为", q);
    qubits.push_back(std::move(q));
  }
  return qubits;
}

// ---- hadamard_circuit, apply_QGate, measure_all --------------------------------------

// hadamard_circuit.__init__(self, qubit_list): an empty circuit, then H on every listed
// qubit in order, each element tested just before its gate.
nb::object hadamard_circuit_init(Call& call) {
  nb::handle self = call[0], qubit_list = call[1];
  call.super().attr("__init__")();
  for (std::size_t i = 0; i < length(qubit_list); ++i) {
    nb::object q = item(qubit_list, i);
    if (!is_int(q)) raise(PyExc_TypeError, "量子比特索引必须是整数，而非 ", type_of(q));
    if (is_negative(q)) raise(PyExc_ValueError, "size_t类型不允许负数，输入索引为 ", q);
    append(self, call.global("H")(q));
  }
  return nb::none();
}

// apply_QGate(qubit_list, func_obj): the gate func_obj(q) for every listed qubit. Negative
// indices reach func_obj unchanged.
nb::object apply_QGate(Call& call) {
  nb::handle qubit_list = call[0], func_obj = call[1];
  nb::object circuit = call.global("QCircuit")();
  for (std::size_t i = 0; i < length(qubit_list); ++i) {
    nb::object q = item(qubit_list, i);
    if (!is_int(q)) raise(PyExc_TypeError, "量子比特索引必须为整数，而非 ", type_of(q));
    nb::object gate = func_obj(q);
    const int is_gate = PyObject_IsInstance(gate.ptr(), call.global("QGate").ptr());
    if (is_gate < 0) throw nb::python_error();
    if (!is_gate) raise(PyExc_TypeError, "func_obj必须返回QGate类型，而非 ", type_of(gate));
    append(circuit, gate);
  }
  return circuit;
}

void require_int_elements(nb::handle list, const char* which) {
  for (std::size_t i = 0; i < length(list); ++i) {
    nb::object element = item(list, i);
    if (!is_int(element)) raise(PyExc_TypeError, which, i, "个元素必须为整数，而非 ", type_of(element));
  }
}

// measure_all(qubit_list, cbit_list): measure(qubit_list[i], cbit_list[i]) for every
// position; every type error comes before the length error, which comes before any
// negative index.
nb::object measure_all(Call& call) {
  nb::handle qubit_list = call[0], cbit_list = call[1];
  require_int_elements(qubit_list, "量子比特列表第");
  require_int_elements(cbit_list, "经典比特列表第");
  if (length(qubit_list) != length(cbit_list)) {
    raise(PyExc_ValueError, "量子比特列表长度（", length(qubit_list), "）与经典比特列表长度（",
          length(cbit_list), "）不相等");
  }
  nb::object prog = call.global("QProg")();
  for (std::size_t i = 0; i < length(qubit_list); ++i) {
    nb::object q = item(qubit_list, i), c = item(cbit_list, i);
    if (is_negative(q)) raise(PyExc_ValueError, "量子比特索引不能为负数，传入", q);
    if (is_negative(c)) raise(PyExc_ValueError, "经典比特索引不能为负数，传入", c);
    append(prog, call.global("measure")(q, c));
  }
  return prog;
}

// ---- qft, QFT, bind_nonnegative_data -------------------------------------------------

constexpr double kTwoPi = 6.283185307179586;

std::vector<nb::object> checked_fourier_qubits(nb::handle qubit_list) {
  if (length(qubit_list) == 0) raise(PyExc_ValueError, "量子比特列表不能为空");
  return checked_qubits(qubit_list);
}

// The rotation stage: for every target from the last listed qubit down to the first, H on
// it, then CR from each lower position, nearest first, with angle 2π / 2^(distance + 1)
// (ldexp divides by the power of two exactly, however far apart the qubits are).
nb::object rotation_stage(Call& call, const std::vector<nb::object>& q) {
  const std::size_t n = q.size();
  nb::object circuit = call.global("QCircuit")();
  for (std::size_t i = 0; i < n; ++i) {
    append(circuit, call.global("H")(q[n - 1 - i]));
    for (std::size_t j = i + 1; j < n; ++j) {
      const double angle = std::ldexp(kTwoPi, -static_cast<int>(j - i + 1));
      append(circuit, call.global("CR")(q[n - 1 - j], q[n - 1 - i], angle));
    }
  }
  return circuit;
}

// qft(qubit_list): the rotation stage alone (the result in reversed qubit order).
nb::object qft(Call& call) { return rotation_stage(call, checked_fourier_qubits(call[0])); }

// QFT(qubit_list): the rotation stage, then SWAPs that reverse the qubit order.
nb::object QFT(Call& call) {
  const std::vector<nb::object> q = checked_fourier_qubits(call[0]);
  nb::object circuit = rotation_stage(call, q);
  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n / 2; ++i) append(circuit, call.global("SWAP")(q[i], q[n - 1 - i]));
  return circuit;
}

// The bits of a non-negative int, least significant first.
std::vector<bool> bits_of(nb::handle value) {
  constexpr int kFlags = Py_ASNATIVEBYTES_LITTLE_ENDIAN | Py_ASNATIVEBYTES_UNSIGNED_BUFFER;
  const Py_ssize_t size = PyLong_AsNativeBytes(value.ptr(), nullptr, 0, kFlags);
  if (size < 0) throw nb::python_error();
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (PyLong_AsNativeBytes(value.ptr(), bytes.data(), size, kFlags) < 0) throw nb::python_error();
  std::vector<bool> bits;
  for (unsigned char byte : bytes) {
    for (int k = 0; k < 8; ++k) bits.push_back((byte >> k) & 1);
  }
  while (!bits.empty() && !bits.back()) bits.pop_back();
  return bits;
}

// bind_nonnegative_data(value, qubit_list): X on the qubit of every 1 bit of value, bit k
// on list position k. The register must hold the value's exact bit length.
nb::object bind_nonnegative_data(Call& call) {
  nb::handle value = call[0], qubit_list = call[1];
  if (is_negative(value)) raise(PyExc_ValueError, "仅支持非负整数，传入value=", value);
  const std::vector<nb::object> q = checked_qubits(qubit_list);
  const std::vector<bool> bits = bits_of(value);
  if (q.size() < bits.size()) {
    raise(PyExc_ValueError, "量子比特数量不足（需要至少", bits.size(), "个，实际传入", q.size(), "个）");
  }
  nb::object circuit = call.global("QCircuit")();
  for (std::size_t k = 0; k < bits.size(); ++k) {
    if (bits[k]) append(circuit, call.global("X")(q[k]));
  }
  return circuit;
}

// ---- parse_quantum_result_dict, parse_quantum_result_list ----------------------------

// 2 ** n, exact for every n.
nb::object outcome_count(std::size_t n) {
  return checked(PyNumber_Lshift(nb::int_(1).ptr(), nb::int_(n).ptr()));
}

// sum(values) with the interpreter's built-in sum (compensated for floats), then
// abs(total - 1.0) < 1e-06, each step with Python's own operators.
void require_normalised(Call& call, nb::handle values) {
  nb::object total = call.global("sum")(values);
  nb::object difference = checked(PyNumber_Subtract(total.ptr(), nb::float_(1.0).ptr()));
  if (!less(checked(PyNumber_Absolute(difference.ptr())), nb::float_(1e-06))) {
    raise(PyExc_ValueError, "测量概率总和为", total, "，不符合归一化条件（应为1.0）");
  }
}

// Refuses a select_max other than -1 outside [-1, 2 ** n]; true when it selects.
bool selects(nb::handle select_max, std::size_t n) {
  if (nb::int_(-1).equal(select_max)) return false;
  nb::object bound = outcome_count(n);
  if (less(select_max, nb::int_(-1)) || greater(select_max, bound)) {
    raise(PyExc_ValueError, "select_max必须在[-1, ", bound, "]范围内，实际传入", select_max);
  }
  return true;
}

// The first select_max of the (-value, tiebreak, value) triples after Python's sort: by
// descending value, then ascending tiebreak (the key, or the index).
nb::list most_probable(nb::list triples, nb::handle select_max) {
  if (PyList_Sort(triples.ptr()) < 0) throw nb::python_error();
  const std::size_t count = nb::len(triples);
  const std::size_t keep =
      less(select_max, nb::int_(count)) ? nb::cast<std::size_t>(select_max) : count;
  nb::list kept;
  for (std::size_t i = 0; i < keep; ++i) kept.append(triples[i]);
  return kept;
}

nb::object negated(nb::handle value) { return checked(PyNumber_Negative(value.ptr())); }

bool is_bit_string(nb::handle key) {
  if (!PyUnicode_Check(key.ptr())) return false;
  const Py_ssize_t n = PyUnicode_GET_LENGTH(key.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(key.ptr(), i);
    if (c != '0' && c != '1') return false;
  }
  return true;
}

// parse_quantum_result_dict(result, qubit_list, select_max=-1): keys, then key lengths,
// then the sum, then select_max; a copy of result, or its select_max most probable entries.
nb::object parse_quantum_result_dict(Call& call) {
  nb::dict result = nb::borrow<nb::dict>(call[0]);
  nb::handle qubit_list = call[1], select_max = call[2];
  for (nb::handle key : result.keys()) {
    if (!is_bit_string(key)) raise(PyExc_TypeError, "result的键必须是二进制字符串（如'0110'），而非", key);
  }
  const std::size_t n = length(qubit_list);
  for (nb::handle key : result.keys()) {
    const std::size_t key_length = nb::len(key);
    if (key_length != n) {
      raise(PyExc_ValueError, "二进制字符串'", key, "'长度为", key_length, "，与量子比特数量", n, "不匹配");
    }
  }
  require_normalised(call, result.values());
  if (!selects(select_max, n)) return checked(PyDict_Copy(result.ptr()));

  nb::list triples;
  for (nb::handle entry : result.items()) {
    triples.append(nb::make_tuple(negated(entry[1]), entry[0], entry[1]));
  }
  nb::dict selected;
  for (nb::handle triple : most_probable(triples, select_max)) selected[triple[1]] = triple[2];
  return selected;
}

// parse_quantum_result_list(result, qubit_list, select_max=-1): elements, then length,
// then the sum, then select_max; a copy of result, or its select_max largest entries.
nb::object parse_quantum_result_list(Call& call) {
  nb::handle result = call[0], qubit_list = call[1], select_max = call[2];
  for (std::size_t i = 0; i < length(result); ++i) {
    nb::object p = item(result, i);
    const bool number = PyLong_Check(p.ptr()) || PyFloat_Check(p.ptr());
    if (!number || less(p, nb::int_(0)) || greater(p, nb::int_(1))) {
      raise(PyExc_TypeError, "result的元素必须是[0,1]范围内的数字，索引", i, "对应值为", p);
    }
  }
  const std::size_t n = length(qubit_list);
  nb::object expected_length = outcome_count(n);
  if (!expected_length.equal(nb::int_(length(result)))) {
    raise(PyExc_ValueError, "结果列表长度为", length(result), "，与量子比特数量", n, "不匹配（应为",
          expected_length, "）");
  }
  require_normalised(call, result);
  if (!selects(select_max, n)) return checked(PyList_GetSlice(result.ptr(), 0, PY_SSIZE_T_MAX));

  nb::list triples;
  for (std::size_t i = 0; i < length(result); ++i) {
    nb::object p = item(result, i);
    triples.append(nb::make_tuple(negated(p), i, p));
  }
  nb::list selected;
  for (nb::handle triple : most_probable(triples, select_max)) selected.append(triple[2]);
  return selected;
}

// ---- docstrings ------------------------------------------------------------------------

constexpr const char* kHadamardCircuitDoc = R"(在列出的每个量子比特上各作用一个 Hadamard 门的线路。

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
)";

constexpr const char* kApplyQGateDoc = R"(对列出的每个量子比特作用 ``func_obj`` 生成的门。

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
)";

constexpr const char* kMeasureAllDoc = R"(将量子比特逐个测量到对应位置的经典比特。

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
)";

constexpr const char* kQftDoc = R"(量子傅里叶变换的旋转部分（不含末尾的 SWAP）。

结果的量子比特顺序是反的：基态 x 映射后，输出的第 k 位落在 ``qubit_list[n-1-k]`` 上。

Parameters
----------
qubit_list : list[int]
    非空的非负整数量子比特索引列表，``qubit_list[k]`` 对应第 k 位（最低位在前）。

Returns
-------
QCircuit
    n 个 H 门和 n(n-1)/2 个受控相位门 ``CR``。

Examples
--------
>>> from vorededo_zaz.plugin import qft
>>> circuit = qft([0, 1, 2])
)";

constexpr const char* kQFTDoc = R"(完整的量子傅里叶变换：旋转部分之后用 SWAP 反转量子比特顺序。

基态 x（``qubit_list[k]`` 为第 k 位）映射为 2^(-n/2) Σ_y e^(2πi·x·y/2^n) |y⟩，y 的位序相同；
其 ``dagger`` 为逆变换。

Parameters
----------
qubit_list : list[int]
    非空的非负整数量子比特索引列表，最低位在前。

Returns
-------
QCircuit
    旋转部分和 floor(n/2) 个 SWAP 门。

Examples
--------
>>> from vorededo_zaz.plugin import QFT
>>> inverse = QFT([0, 1, 2]).dagger()
)";

constexpr const char* kBindNonnegativeDataDoc = R"(用 X 门把全零态的量子比特置为非负整数的二进制形式。

第 k 位（最低位在前）为 1 时在 ``qubit_list[k]`` 上作用 X 门。

Parameters
----------
value : int
    非负整数。
qubit_list : list[int]
    非负整数量子比特索引，长度至少为 ``value`` 的二进制位数。

Returns
-------
QCircuit
    新线路；``value`` 为 0 时为空线路。

Examples
--------
>>> from vorededo_zaz.plugin import bind_nonnegative_data
>>> circuit = bind_nonnegative_data(5, [0, 1, 2])
)";

constexpr const char* kParseDictDoc = R"(检查概率字典并可选地保留概率最大的若干项。

检查每个键都是由 "0"/"1" 组成、长度等于量子比特数的字符串，且概率之和与 1 相差小于 1e-06。

Parameters
----------
result : Dict[str, float]
    键为比特串、值为概率的字典。
qubit_list : List[int]
    量子比特列表，只使用其长度。
select_max : int
    -1 返回全部；否则返回按概率降序（概率相同时按键升序）的前 ``select_max`` 项。

Returns
-------
Dict[str, float]
    新字典。

Examples
--------
>>> from vorededo_zaz.plugin import parse_quantum_result_dict
>>> parse_quantum_result_dict({"01": 0.5, "10": 0.5}, [0, 1], 1)
{'01': 0.5}
)";

constexpr const char* kParseListDoc = R"(检查概率列表并可选地保留最大的若干个概率。

检查每个元素都是 [0, 1] 内的数，列表长度为 2 的量子比特数次方，且总和与 1 相差小于 1e-06。

Parameters
----------
result : List[float]
    下标为测量结果整数值的概率列表。
qubit_list : List[int]
    量子比特列表，只使用其长度。
select_max : int
    -1 返回全部；否则返回按概率降序（概率相同时按下标升序）的前 ``select_max`` 个概率。

Returns
-------
List[float]
    新列表。

Examples
--------
>>> from vorededo_zaz.plugin import parse_quantum_result_list
>>> parse_quantum_result_list([0.25, 0.75], [0], 1)
[0.75]
)";

}  // namespace

SUPPORT_MODULE(plugin, m) {
  support::Module body(m);
  body.import("math");
  body.import_from("typing", {"Dict", "List", "Optional", "Tuple"});
  body.import_from("pytarnix3.core",
                   {"QCircuit", "QProg", "QGate", "H", "X", "CR", "SWAP", "measure"});

  body.def_class({.name = "hadamard_circuit",
                  .bases = {"QCircuit"},
                  .doc = kHadamardCircuitDoc,
                  .methods = {{.name = "__init__",
                               .params = {{"self"}, {"qubit_list", Exact::list}},
                               .body = hadamard_circuit_init}}});

  body.def({.name = "apply_QGate",
            .params = {{"qubit_list", Exact::list}, {"func_obj"}},
            .body = apply_QGate,
            .doc = kApplyQGateDoc});
  body.def({.name = "measure_all",
            .params = {{"qubit_list", Exact::list}, {"cbit_list", Exact::list}},
            .body = measure_all,
            .doc = kMeasureAllDoc});
  body.def({.name = "qft", .params = {{"qubit_list", Exact::list}}, .body = qft, .doc = kQftDoc});
  body.def({.name = "QFT", .params = {{"qubit_list", Exact::list}}, .body = QFT, .doc = kQFTDoc});
  body.def({.name = "bind_nonnegative_data",
            .params = {{"value", Exact::int_}, {"qubit_list", Exact::list}},
            .body = bind_nonnegative_data,
            .doc = kBindNonnegativeDataDoc});
  body.def({.name = "parse_quantum_result_dict",
            .params = {{"result", Exact::dict},
                       {"qubit_list", Exact::list},
                       {"select_max", Exact::int_, -1}},
            .body = parse_quantum_result_dict,
            .doc = kParseDictDoc});
  body.def({.name = "parse_quantum_result_list",
            .params = {{"result", Exact::list},
                       {"qubit_list", Exact::list},
                       {"select_max", Exact::int_, -1}},
            .body = parse_quantum_result_list,
            .doc = kParseListDoc});
}
