// Fourier transforms and integer binding: qft, QFT, bind_nonnegative_data. Their loops look
// at pending signals on every step: a transform of n qubits appends n(n+1)/2 gates.
#include <cmath>
#include <vector>

#include "plugin.h"

namespace nb = nanobind;
namespace py = support::py;
using support::Call;
using support::raise;
using support::type_of;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The list's elements, after the tests of the Fourier and integer-binding builders: each
// an int (bool passes) and none negative; the first offending element decides.
std::vector<nb::object> checked_qubits(nb::handle qubit_list) {
  std::vector<nb::object> qubits;
  for (std::size_t i = 0; i < py::len(qubit_list); ++i) {
    py::check_signals();
    nb::object q = py::list_item(qubit_list, i);
    if (!PyLong_Check(q.ptr())) raise(PyExc_TypeError, "量子比特列表第", i, "个元素必须为整数，而非", type_of(q));
    if (py::lt(q, py::integer(0))) raise(PyExc_ValueError, "量子比特索引不能为负数，第", i, "个元素为", q);
    qubits.push_back(std::move(q));
  }
  return qubits;
}

std::vector<nb::object> checked_fourier_qubits(nb::handle qubit_list) {
  if (py::len(qubit_list) == 0) raise(PyExc_ValueError, "量子比特列表不能为空");
  return checked_qubits(qubit_list);
}

// The rotation stage: for every target from the last listed qubit down to the first, H on
// it, then CR from each lower position, nearest first, with angle 2π / 2^(distance + 1)
// (ldexp divides by the power of two exactly, however far apart the qubits are).
nb::object rotation_stage(Call& call, const std::vector<nb::object>& q) {
  const std::size_t n = q.size();
  nb::object circuit = call.global("QCircuit")();
  for (std::size_t i = 0; i < n; ++i) {
    py::append(circuit, call.global("H")(q[n - 1 - i]));
    for (std::size_t j = i + 1; j < n; ++j) {
      py::check_signals();
      const double angle = std::ldexp(kTwoPi, -static_cast<int>(j - i + 1));
      py::append(circuit, call.global("CR")(q[n - 1 - j], q[n - 1 - i], angle));
    }
  }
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

}  // namespace

// qft(qubit_list): the rotation stage alone (the result in reversed qubit order).
nb::object qft(Call& call, nb::handle qubit_list) {
  return rotation_stage(call, checked_fourier_qubits(qubit_list));
}

extern const support::FunctionDef qft_def = support::def<qft>("qft(qubit_list: list)", R"(量子傅里叶变换的旋转部分（不含末尾的 SWAP）。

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
)");

// QFT(qubit_list): the rotation stage, then SWAPs that reverse the qubit order.
nb::object QFT(Call& call, nb::handle qubit_list) {
  const std::vector<nb::object> q = checked_fourier_qubits(qubit_list);
  nb::object circuit = rotation_stage(call, q);
  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n / 2; ++i) {
    py::check_signals();
    py::append(circuit, call.global("SWAP")(q[i], q[n - 1 - i]));
  }
  return circuit;
}

extern const support::FunctionDef QFT_def = support::def<QFT>("QFT(qubit_list: list)", R"(完整的量子傅里叶变换：旋转部分之后用 SWAP 反转量子比特顺序。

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
)");

// bind_nonnegative_data(value, qubit_list): X on the qubit of every 1 bit of value, bit k
// on list position k. The register must hold the value's exact bit length.
nb::object bind_nonnegative_data(Call& call, nb::handle value, nb::handle qubit_list) {
  if (py::lt(value, py::integer(0))) raise(PyExc_ValueError, "仅支持非负整数，传入value=", value);
  const std::vector<nb::object> q = checked_qubits(qubit_list);
  const std::vector<bool> bits = bits_of(value);
  if (q.size() < bits.size()) {
    raise(PyExc_ValueError, "量子比特数量不足（需要至少", bits.size(), "个，实际传入", q.size(), "个）");
  }
  nb::object circuit = call.global("QCircuit")();
  for (std::size_t k = 0; k < bits.size(); ++k) {
    py::check_signals();
    if (bits[k]) py::append(circuit, call.global("X")(q[k]));
  }
  return circuit;
}

extern const support::FunctionDef bind_nonnegative_data_def = support::def<bind_nonnegative_data>(
    "bind_nonnegative_data(value: int, qubit_list: list)", R"(用 X 门把全零态的量子比特置为非负整数的二进制形式。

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
)");
