// Result parsers: parse_quantum_result_dict and parse_quantum_result_list. Their loops over
// the entries look at pending signals every so many entries.
#include "plugin.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using support::raise;
using support::type_of;

namespace {

// 2 ** n, exact for every n.
nb::object outcome_count(std::size_t n) {
  return py::lshift(py::integer(1), py::integer(static_cast<long long>(n)));
}

// sum(values) with the interpreter's built-in sum (compensated for floats), then
// abs(total - 1.0) < 1e-06, each step with Python's own operators.
void require_normalised(Call& call, nb::handle values) {
  nb::object total = call.global("sum")(values);
  if (!py::lt(py::abs(py::sub(total, py::floating(1.0))), py::floating(1e-06))) {
    raise(PyExc_ValueError, "测量概率总和为", total, "，不符合归一化条件（应为1.0）");
  }
}

// Refuses a select_max other than -1 outside [-1, 2 ** n]; true when it selects.
bool selects(nb::handle select_max, std::size_t n) {
  if (nb::int_(-1).equal(select_max)) return false;
  nb::object bound = outcome_count(n);
  if (py::lt(select_max, py::integer(-1)) || py::gt(select_max, bound)) {
    raise(PyExc_ValueError, "select_max必须在[-1, ", bound, "]范围内，实际传入", select_max);
  }
  return true;
}

// The first select_max of the (-value, tiebreak, value) triples after Python's sort: by
// descending value, then ascending tiebreak (the key, or the index).
nb::list most_probable(nb::list triples, nb::handle select_max) {
  py::checked_status(PyList_Sort(triples.ptr()));
  const std::size_t count = nb::len(triples);
  const std::size_t keep =
      py::lt(select_max, py::integer(static_cast<long long>(count))) ? nb::cast<std::size_t>(select_max) : count;
  nb::list kept;
  for (std::size_t i = 0; i < keep; ++i) kept.append(py::list_item(triples, i));
  return kept;
}

bool is_bit_string(nb::handle key) {
  if (!PyUnicode_Check(key.ptr())) return false;
  const Py_ssize_t n = PyUnicode_GET_LENGTH(key.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(key.ptr(), i);
    if (c != '0' && c != '1') return false;
  }
  return true;
}

}  // namespace

// parse_quantum_result_dict(result, qubit_list, select_max=-1): keys, then key lengths,
// then the sum, then select_max; a copy of result, or its select_max most probable entries.
nb::object parse_quantum_result_dict(Call& call, nb::handle result_arg, nb::handle qubit_list,
                                     nb::handle select_max) {
  nb::dict result = nb::borrow<nb::dict>(result_arg);
  // The key walks run Python code (a signal handler at an interruption point, a str
  // subclass's __len__), which may change `result`: they walk it as Python's `for key in
  // result` does, each key held, with Python's RuntimeError when its size changes.
  py::SignalWatch signals;
  for (auto [key, value] : py::dict_entries(result)) {
    signals.step();
    if (!is_bit_string(key)) raise(PyExc_TypeError, "result的键必须是二进制字符串（如'0110'），而非", key);
  }
  const std::size_t n = py::len(qubit_list);
  for (auto [key, value] : py::dict_entries(result)) {
    signals.step();
    const std::size_t key_length = nb::len(key);
    if (key_length != n) {
      raise(PyExc_ValueError, "二进制字符串'", key, "'长度为", key_length, "，与量子比特数量", n, "不匹配");
    }
  }
  // sum(result.values()): the dict's own view, which the values' arithmetic sees change.
  require_normalised(call, result.attr("values")());
  if (!selects(select_max, n)) return py::checked(PyDict_Copy(result.ptr()));

  // sorted(result.items(), ...): the entries are listed first, then their values negated.
  nb::list triples;
  for (nb::handle entry : result.items()) {
    signals.step();
    triples.append(nb::make_tuple(py::neg(entry[1]), entry[0], entry[1]));
  }
  nb::dict selected;
  // Storing a key hashes it, which may run a str subclass's code.
  for (nb::handle triple : nb::iter(most_probable(triples, select_max))) selected[triple[1]] = triple[2];
  return selected;
}

extern const support::FunctionDef parse_quantum_result_dict_def = support::def<parse_quantum_result_dict>(
    "parse_quantum_result_dict(result: 'Dict[str, float]', qubit_list: 'List[int]', select_max: int = -1)"
    " -> 'Dict[str, float]'",
    R"(检查概率字典并可选地保留概率最大的若干项。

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
)");

// parse_quantum_result_list(result, qubit_list, select_max=-1): elements, then length,
// then the sum, then select_max; a copy of result, or its select_max largest entries.
nb::object parse_quantum_result_list(Call& call, nb::handle result, nb::handle qubit_list,
                                     nb::handle select_max) {
  py::SignalWatch signals;
  for (std::size_t i = 0; i < py::len(result); ++i) {
    signals.step();
    nb::object p = py::list_item(result, i);
    const bool number = PyLong_Check(p.ptr()) || PyFloat_Check(p.ptr());
    if (!number || py::lt(p, py::integer(0)) || py::gt(p, py::integer(1))) {
      raise(PyExc_TypeError, "result的元素必须是[0,1]范围内的数字，索引", i, "对应值为", p);
    }
  }
  const std::size_t n = py::len(qubit_list);
  nb::object expected_length = outcome_count(n);
  if (!expected_length.equal(nb::int_(py::len(result)))) {
    raise(PyExc_ValueError, "结果列表长度为", py::len(result), "，与量子比特数量", n, "不匹配（应为",
          expected_length, "）");
  }
  require_normalised(call, result);
  if (!selects(select_max, n)) return py::checked(PyList_GetSlice(result.ptr(), 0, PY_SSIZE_T_MAX));

  nb::list triples;
  for (std::size_t i = 0; i < py::len(result); ++i) {
    signals.step();
    nb::object p = py::list_item(result, i);
    triples.append(nb::make_tuple(py::neg(p), i, p));
  }
  nb::list selected;
  for (nb::handle triple : most_probable(triples, select_max)) selected.append(triple[2]);
  return selected;
}


extern const support::FunctionDef parse_quantum_result_list_def = support::def<parse_quantum_result_list>(
    "parse_quantum_result_list(result: 'List[float]', qubit_list: 'List[int]', select_max: int = -1)"
    " -> 'List[float]'",
    R"(检查概率列表并可选地保留最大的若干个概率。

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
)");
