"""The circuit toolkit vorededo_zaz.plugin, and through it the support layer that makes its
functions and classes behave as plain Python ones."""
import collections
import copy
import importlib
import inspect
import math
import pickle
import sys
import types
import typing

import numpy as np
import pytest

import pytarnix3.core as core
from interruption import stops_on_sigint
from pytarnix3.core import CPUQVM, CR, H, QCircuit, QProg, SWAP, X, measure
from pytarnix3.quantum_info import StateVector

import vorededo_zaz
from vorededo_zaz import plugin
from vorededo_zaz.plugin import (
    QFT,
    apply_QGate,
    bind_nonnegative_data,
    hadamard_circuit,
    measure_all,
    parse_quantum_result_dict,
    parse_quantum_result_list,
    qft,
)

STAR_NAMES = [
    "math", "Dict", "List", "Optional", "Tuple",
    "QCircuit", "QProg", "QGate", "H", "X", "CR", "SWAP", "measure",
    "hadamard_circuit", "apply_QGate", "measure_all", "qft", "QFT", "bind_nonnegative_data",
    "parse_quantum_result_dict", "parse_quantum_result_list",
]


def circuit_of(*gates):
    circuit = QCircuit()
    for gate in gates:
        circuit << gate
    return circuit


def same_gates(a, b):
    return str(a) == str(b)


def amplitudes(circuit, n):
    return StateVector(n).evolve(circuit).ndarray()


def basis_state(x, qubits):
    """X gates that prepare |x> with bit k on qubits[k] (independent of the toolkit)."""
    return circuit_of(*(X(q) for k, q in enumerate(qubits) if (x >> k) & 1))


def register_index(value, qubits):
    """Basis index of the register in which bit k of `value` sits on qubits[k]."""
    return sum(1 << q for k, q in enumerate(qubits) if (value >> k) & 1)


# ---- module frame -------------------------------------------------------------------------

def test_star_import_binds_exactly_the_21_names_in_order():
    namespace = {}
    exec("from vorededo_zaz.plugin import *", namespace)
    assert [name for name in namespace if name != "__builtins__"] == STAR_NAMES
    assert [name for name in vars(plugin) if not name.startswith("_")] == STAR_NAMES


def test_imported_names_are_the_original_objects_and_the_module_has_no_docstring():
    assert plugin.math is math
    assert (plugin.Dict, plugin.List, plugin.Optional, plugin.Tuple) == (
        typing.Dict, typing.List, typing.Optional, typing.Tuple)
    for name in ["QCircuit", "QProg", "QGate", "H", "X", "CR", "SWAP", "measure"]:
        assert getattr(plugin, name) is getattr(core, name)
    assert plugin.__doc__ is None
    assert not hasattr(plugin, "__all__")


@pytest.fixture
def fresh_plugin_import(monkeypatch):
    """Imports the toolkit anew (restoring the loaded module afterwards)."""
    monkeypatch.delitem(sys.modules, "vorededo_zaz.plugin")
    monkeypatch.setattr(vorededo_zaz, "plugin", plugin)
    return lambda: importlib.import_module("vorededo_zaz.plugin")


def test_a_missing_sdk_module_fails_the_load_with_the_original_error(monkeypatch, fresh_plugin_import):
    monkeypatch.setitem(sys.modules, "pytarnix3.core", None)
    with pytest.raises(ModuleNotFoundError) as e:
        fresh_plugin_import()
    assert str(e.value) == "import of pytarnix3.core halted; None in sys.modules"
    assert e.value.__cause__ is None and e.value.__context__ is None


@pytest.mark.parametrize("file, message", [
    (None, "cannot import name 'measure' from 'pytarnix3.core' (unknown location)"),
    ("/sdk/core.so", "cannot import name 'measure' from 'pytarnix3.core' (/sdk/core.so)"),
])
def test_a_missing_sdk_name_fails_the_load_as_the_import_statement_fails(
        monkeypatch, fresh_plugin_import, file, message):
    sdk = types.ModuleType("pytarnix3.core")
    for name in ["QCircuit", "QProg", "QGate", "H", "X", "CR", "SWAP"]:
        setattr(sdk, name, getattr(core, name))
    if file:
        sdk.__file__ = file
    monkeypatch.setitem(sys.modules, "pytarnix3.core", sdk)
    with pytest.raises(ImportError) as e:
        fresh_plugin_import()
    assert str(e.value) == message
    assert (e.value.name, e.value.path, e.value.name_from) == ("pytarnix3.core", file, "measure")


def test_the_module_loads_again_into_a_new_namespace(fresh_plugin_import):
    again = fresh_plugin_import()
    assert again is not plugin
    assert [name for name in vars(again) if not name.startswith("_")] == STAR_NAMES
    assert same_gates(again.QFT([0, 1]), QFT([0, 1]))


# ---- functions and classes behave as Python ones ------------------------------------------

@pytest.mark.parametrize("function, qualname", [
    (apply_QGate, "apply_QGate"), (measure_all, "measure_all"), (qft, "qft"), (QFT, "QFT"),
    (bind_nonnegative_data, "bind_nonnegative_data"),
    (parse_quantum_result_dict, "parse_quantum_result_dict"),
    (parse_quantum_result_list, "parse_quantum_result_list"),
    (hadamard_circuit.__init__, "hadamard_circuit.__init__"),
])
def test_functions_carry_their_names_module_and_chinese_docstring(function, qualname):
    assert function.__qualname__ == qualname
    assert function.__name__ == qualname.split(".")[-1]
    assert function.__module__ == "vorededo_zaz.plugin"
    assert repr(function).startswith(f"<function {qualname} at 0x")
    assert function.__kwdefaults__ is None
    assert (function.__doc__ is None) == (qualname == "hadamard_circuit.__init__")


@pytest.mark.parametrize("function, signature", [
    (hadamard_circuit, "(qubit_list: list[int]) -> None"),
    (hadamard_circuit.__init__, "(self, qubit_list: list[int]) -> None"),
    (apply_QGate, "(qubit_list: list[int], func_obj) -> pytarnix3.core.QCircuit"),
    (measure_all, "(qubit_list: list[int], cbit_list: list[int]) -> pytarnix3.core.QProg"),
    (qft, "(qubit_list: list)"),
    (QFT, "(qubit_list: list)"),
    (bind_nonnegative_data, "(value: int, qubit_list: list)"),
    (parse_quantum_result_dict,
     "(result: 'Dict[str, float]', qubit_list: 'List[int]', select_max: int = -1) -> 'Dict[str, float]'"),
    (parse_quantum_result_list,
     "(result: 'List[float]', qubit_list: 'List[int]', select_max: int = -1) -> 'List[float]'"),
])
def test_signatures_and_annotations_are_visible_to_inspect(function, signature):
    assert str(inspect.signature(function)) == signature


def test_defaults_and_annotations_as_python_keeps_them():
    assert parse_quantum_result_dict.__defaults__ == (-1,)
    assert parse_quantum_result_list.__defaults__ == (-1,)
    assert QFT.__defaults__ is None
    assert apply_QGate.__annotations__ == {"qubit_list": list[int], "return": QCircuit}
    assert parse_quantum_result_dict.__annotations__ == {
        "result": "Dict[str, float]", "qubit_list": "List[int]", "select_max": int, "return": "Dict[str, float]"}


@pytest.mark.parametrize("call, message", [
    (lambda: QFT(), "QFT() missing 1 required positional argument: 'qubit_list'"),
    (lambda: measure_all(), "measure_all() missing 2 required positional arguments: 'qubit_list' and 'cbit_list'"),
    (lambda: parse_quantum_result_dict(),
     "parse_quantum_result_dict() missing 2 required positional arguments: 'result' and 'qubit_list'"),
    (lambda: QFT([0], [1]), "QFT() takes 1 positional argument but 2 were given"),
    (lambda: parse_quantum_result_list([1.0], [], -1, 0),
     "parse_quantum_result_list() takes from 2 to 3 positional arguments but 4 were given"),
    (lambda: QFT([0], qubits=[1]), "QFT() got an unexpected keyword argument 'qubits'"),
    (lambda: QFT(qubit_lst=[1]), "QFT() got an unexpected keyword argument 'qubit_lst'. Did you mean 'qubit_list'?"),
    (lambda: apply_QGate([0], X, qubit_list=[1]), "apply_QGate() got multiple values for argument 'qubit_list'"),
    (lambda: hadamard_circuit(), "hadamard_circuit.__init__() missing 1 required positional argument: 'qubit_list'"),
    (lambda: hadamard_circuit([0], [1]), "hadamard_circuit.__init__() takes 2 positional arguments but 3 were given"),
])
def test_argument_errors_are_the_interpreters(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message


def test_arguments_bind_by_position_or_keyword():
    probabilities = {"0": 0.25, "1": 0.75}
    assert parse_quantum_result_dict(select_max=1, qubit_list=[0], result=probabilities) == {"1": 0.75}
    assert same_gates(measure_all(cbit_list=[1], qubit_list=[0]), measure_all([0], [1]))
    assert same_gates(hadamard_circuit(qubit_list=[1]), hadamard_circuit([1]))


def test_functions_pickle_and_copy_by_reference():
    for function in [QFT, hadamard_circuit.__init__]:
        assert pickle.loads(pickle.dumps(function)) is function
        assert copy.deepcopy(function) is function


def test_module_globals_are_looked_up_at_call_time(monkeypatch):
    calls = []
    monkeypatch.setattr(plugin, "H", lambda q: calls.append(("H", q)) or H(q))
    monkeypatch.setattr(plugin, "CR", lambda c, t, a: calls.append(("CR", c, t, a)) or CR(c, t, a))
    hadamard_circuit([3, True])
    QFT([0, 1])
    assert calls == [("H", 3), ("H", 1), ("H", 1), ("CR", 0, 1, math.pi / 2), ("H", 0)]
    assert calls[1][1] is True  # elements reach the SDK unchanged


@pytest.mark.parametrize("call, error, message, sdk_calls", [
    # hadamard_circuit tests each element just before its gate
    (lambda: hadamard_circuit([0, 1.5]), TypeError, "量子比特索引必须是整数，而非 <class 'float'>", [("H", 0)]),
    (lambda: hadamard_circuit([0, 1, -1]), ValueError, "size_t类型不允许负数，输入索引为 -1", [("H", 0), ("H", 1)]),
    # measure_all tests all types, then the lengths, before measuring; negatives pair by pair
    (lambda: measure_all([0, 1], [0, 1.0]), TypeError, "经典比特列表第1个元素必须为整数，而非 <class 'float'>", []),
    (lambda: measure_all([0, -1], [0]), ValueError, "量子比特列表长度（2）与经典比特列表长度（1）不相等", []),
    (lambda: measure_all([0, -1], [0, 1]), ValueError, "量子比特索引不能为负数，传入-1", [("measure", 0, 0)]),
    (lambda: measure_all([0, 1], [0, -1]), ValueError, "经典比特索引不能为负数，传入-1", [("measure", 0, 0)]),
    # the Fourier and binding builders test the whole list before any gate
    (lambda: QFT([0, 1, -1]), ValueError, "量子比特索引不能为负数，第2个元素为-1", []),
    (lambda: qft([0, 1, 2.5]), TypeError, "量子比特列表第2个元素必须为整数，而非<class 'float'>", []),
    (lambda: bind_nonnegative_data(3, [0, -1]), ValueError, "量子比特索引不能为负数，第1个元素为-1", []),
    (lambda: bind_nonnegative_data(8, [0, 1, 2]), ValueError, "量子比特数量不足（需要至少4个，实际传入3个）", []),
])
def test_sdk_calls_made_before_an_error(monkeypatch, call, error, message, sdk_calls):
    calls = []
    for name, original in [("H", H), ("X", X), ("CR", CR), ("SWAP", SWAP), ("measure", measure)]:
        monkeypatch.setattr(plugin, name, lambda *a, name=name, original=original: calls.append((name, *a)) or original(*a))
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message
    assert calls == sdk_calls


def test_exact_type_check_names_argument_and_types():
    cases = [
        (lambda: hadamard_circuit((0, 1)), "qubit_list", "list", "tuple"),
        (lambda: hadamard_circuit(None), "qubit_list", "list", "NoneType"),
        (lambda: apply_QGate(collections.UserList([0]), X), "qubit_list", "list", "UserList"),
        (lambda: measure_all([0], range(1)), "cbit_list", "list", "range"),
        (lambda: QFT(np.array([0, 1])), "qubit_list", "list", "numpy.ndarray"),
        (lambda: bind_nonnegative_data(True, [0]), "value", "int", "bool"),
        (lambda: bind_nonnegative_data(np.int64(1), [0]), "value", "int", "numpy.int64"),
        (lambda: bind_nonnegative_data(1.0, [0]), "value", "int", "float"),
        (lambda: parse_quantum_result_dict(collections.OrderedDict(), []), "result", "dict",
         "collections.OrderedDict"),
        (lambda: parse_quantum_result_dict({"": 1.0}, [], True), "select_max", "int", "bool"),
        (lambda: parse_quantum_result_dict({"": 1.0}, [], None), "select_max", "int", "NoneType"),
        (lambda: parse_quantum_result_list([1.0], [], np.int64(-1)), "select_max", "int", "numpy.int64"),
        (lambda: parse_quantum_result_list((1.0,), []), "result", "list", "tuple"),
    ]
    for call, name, expected, given in cases:
        with pytest.raises(TypeError) as e:
            call()
        assert str(e.value) == f"Argument '{name}' has incorrect type (expected {expected}, got {given})"


class MyList(list):
    pass


def test_a_list_subclass_is_refused():
    with pytest.raises(TypeError) as e:
        QFT(MyList([0]))
    assert str(e.value) == "Argument 'qubit_list' has incorrect type (expected list, got MyList)"


# ---- hadamard_circuit -------------------------------------------------------------------

def test_hadamard_circuit_is_a_qcircuit_subclass_defined_in_the_toolkit():
    assert hadamard_circuit.__bases__ == (QCircuit,)
    assert hadamard_circuit.__module__ == "vorededo_zaz.plugin"
    assert hadamard_circuit.__qualname__ == "hadamard_circuit"
    assert "Hadamard" in hadamard_circuit.__doc__
    circuit = hadamard_circuit([0])
    assert type(circuit) is hadamard_circuit and isinstance(circuit, QCircuit)


@pytest.mark.parametrize("qubits, gates", [
    ([], []),
    ([2, 0, 2], [H(2), H(0), H(2)]),
    ([True, False], [H(True), H(False)]),
])
def test_hadamard_circuit_puts_h_on_every_listed_qubit_in_order(qubits, gates):
    assert same_gates(hadamard_circuit(qubits), circuit_of(*gates))


@pytest.mark.parametrize("qubits, error, message", [
    ([0, 1.5], TypeError, "量子比特索引必须是整数，而非 <class 'float'>"),
    ([0, "1"], TypeError, "量子比特索引必须是整数，而非 <class 'str'>"),
    ([None], TypeError, "量子比特索引必须是整数，而非 <class 'NoneType'>"),
    ([np.int64(0)], TypeError, "量子比特索引必须是整数，而非 <class 'numpy.int64'>"),
    ([0, -1], ValueError, "size_t类型不允许负数，输入索引为 -1"),
    ([-(2 ** 70), 1.5], ValueError, "size_t类型不允许负数，输入索引为 -1180591620717411303424"),
])
def test_hadamard_circuit_refuses_bad_elements(qubits, error, message):
    with pytest.raises(error) as e:
        hadamard_circuit(qubits)
    assert str(e.value) == message


def test_hadamard_circuit_works_as_a_circuit():
    layer = hadamard_circuit([0, 1])
    assert np.allclose(amplitudes(layer, 2), np.full(4, 0.5), atol=1e-10)
    round_trip = QCircuit() << layer << layer.dagger()
    assert np.allclose(amplitudes(round_trip, 2), [1, 0, 0, 0], atol=1e-10)
    layer << X(0)  # a plain circuit afterwards: further gates append
    assert same_gates(layer, circuit_of(H(0), H(1), X(0)))
    controlled = QCircuit() << X(0) << hadamard_circuit([1]).control(0)
    assert np.allclose(amplitudes(controlled, 2), [0, 2 ** -0.5, 0, 2 ** -0.5], atol=1e-10)
    uncontrolled = QCircuit() << hadamard_circuit([1]).control(0)
    assert np.allclose(amplitudes(uncontrolled, 2), [1, 0, 0, 0], atol=1e-10)


def test_hadamard_circuit_serves_as_a_circuit_builder():
    builder = hadamard_circuit
    prog = QProg(3)
    first, second = builder(prog.qubits()[1:]), builder(prog.qubits()[1:])
    assert first is not second
    prog << first << measure_all([1, 2], [0, 1])
    machine = CPUQVM()
    machine.run(prog, 1)
    assert len(machine.result().get_prob_dict()) == 1

    class Recorded(hadamard_circuit):  # and as a base class of the user's own
        def __init__(self, qubit_list):
            super().__init__(qubit_list)
            self << X(qubit_list[0])
    assert same_gates(Recorded([4]), circuit_of(H(4), X(4)))


# ---- apply_QGate ------------------------------------------------------------------------

def recording(factory, calls):
    def gate_factory(q):
        calls.append(q)
        return factory(q)
    return gate_factory


@pytest.mark.parametrize("qubits, factory, gates", [
    ([0, 1], X, [X(0), X(1)]),
    ([2, 2, True], H, [H(2), H(2), H(1)]),
    ([], X, []),
])
def test_apply_qgate_puts_the_factorys_gate_on_every_qubit(qubits, factory, gates):
    calls = []
    circuit = apply_QGate(qubits, recording(factory, calls))
    assert type(circuit) is QCircuit
    assert same_gates(circuit, circuit_of(*gates))
    assert calls == qubits


def test_apply_qgate_hands_negative_indices_to_the_factory():
    calls = []
    assert same_gates(apply_QGate([0, -3], recording(lambda q: X(abs(q)), calls)), circuit_of(X(0), X(3)))
    assert calls == [0, -3]
    with pytest.raises(ValueError) as direct:
        X(-3)
    with pytest.raises(ValueError) as e:
        apply_QGate([0, -3], X)
    assert str(e.value) == str(direct.value)


@pytest.mark.parametrize("qubits, factory, calls_made, message", [
    ([0, 1], lambda q: circuit_of(X(q)), [0], "func_obj必须返回QGate类型，而非 <class 'pytarnix3.core.QCircuit'>"),
    ([0, 1], lambda q: None, [0], "func_obj必须返回QGate类型，而非 <class 'NoneType'>"),
    ([0, "a"], X, [0], "量子比特索引必须为整数，而非 <class 'str'>"),
    ([0, 1, 2.0], X, [0, 1], "量子比特索引必须为整数，而非 <class 'float'>"),
])
def test_apply_qgate_refuses_bad_elements_and_results(qubits, factory, calls_made, message):
    calls = []
    with pytest.raises(TypeError) as e:
        apply_QGate(qubits, recording(factory, calls))
    assert str(e.value) == message
    assert calls == calls_made


def test_apply_qgate_lets_errors_of_the_factory_and_call_pass_unchanged():
    failure = KeyError("from the factory")

    def failing(q):
        raise failure
    with pytest.raises(KeyError) as e:
        apply_QGate([0], failing)
    assert e.value is failure
    with pytest.raises(TypeError) as e:
        apply_QGate([0], 5)
    assert str(e.value) == "'int' object is not callable"


# ---- measure_all ------------------------------------------------------------------------

@pytest.mark.parametrize("qubits, cbits, measurements", [
    ([], [], []),
    ([0, 0], [1, 1], [(0, 1), (0, 1)]),
    ([2, 0], [0, 5], [(2, 0), (0, 5)]),
    ([True], [False], [(1, 0)]),
])
def test_measure_all_measures_pair_by_pair(qubits, cbits, measurements):
    prog = measure_all(qubits, cbits)
    assert type(prog) is QProg
    expected = QProg()
    for q, c in measurements:
        expected << measure(q, c)
    assert same_gates(prog, expected)


def test_measure_all_reads_qubit_i_into_classical_bit_i():
    prog = QProg(2) << X(0) << measure_all([0, 1], [0, 1])
    machine = CPUQVM()
    machine.run(prog, 10)
    assert machine.result().get_counts() == {"01": 10}


@pytest.mark.parametrize("qubits, cbits, error, message", [
    ([0, 1], [0], ValueError, "量子比特列表长度（2）与经典比特列表长度（1）不相等"),
    ([0, "a"], [0], TypeError, "量子比特列表第1个元素必须为整数，而非 <class 'str'>"),
    ([0], [0, 1.0], TypeError, "经典比特列表第1个元素必须为整数，而非 <class 'float'>"),
    ([-1, 0.5], [0], TypeError, "量子比特列表第1个元素必须为整数，而非 <class 'float'>"),
    ([-1], [-2], ValueError, "量子比特索引不能为负数，传入-1"),
    ([0, 1], [0, -2], ValueError, "经典比特索引不能为负数，传入-2"),
    ([-1, 0], [0], ValueError, "量子比特列表长度（2）与经典比特列表长度（1）不相等"),
])
def test_measure_all_refuses_types_then_lengths_then_negatives(qubits, cbits, error, message):
    with pytest.raises(error) as e:
        measure_all(qubits, cbits)
    assert str(e.value) == message


# ---- parse_quantum_result_dict ----------------------------------------------------------

@pytest.mark.parametrize("result, qubits, select_max, expected", [
    ({"": 1.0}, [], -1, {"": 1.0}),
    ({"0": 0.3, "1": 0.7}, [7], -1, {"0": 0.3, "1": 0.7}),
    ({"01": 0.5, "10": 0.5}, [0, 1], 1, {"01": 0.5}),
    ({"000": 0.1, "111": 0.8, "010": 0.1}, [0, 1, 2], 2, {"111": 0.8, "000": 0.1}),
    ({"000": 0.1, "111": 0.8, "010": 0.1}, [0, 1, 2], 8, {"111": 0.8, "000": 0.1, "010": 0.1}),
    ({"1": 0.5, "0": 0.5}, [0], 0, {}),
    ({"0": 1.5, "1": -0.5}, [0], -1, {"0": 1.5, "1": -0.5}),
    ({"0": 1, "1": 0}, [0], 2, {"0": 1, "1": 0}),
    ({"0" * 40: 1.0}, [0] * 40, 2 ** 40, {"0" * 40: 1.0}),
])
def test_parse_dict_validates_and_selects(result, qubits, select_max, expected):
    parsed = parse_quantum_result_dict(result, qubits, select_max)
    assert parsed == expected
    assert list(parsed) == list(expected)


def test_parse_dict_returns_a_new_dict_with_the_same_values():
    value = 0.75
    result = {"1": value, "0": 0.25}
    parsed = parse_quantum_result_dict(result, [0])
    assert parsed is not result and list(parsed.items()) == list(result.items())
    assert parsed["1"] is value
    parsed["1"] = 0.0
    assert result == {"1": 0.75, "0": 0.25}


def test_parse_dict_sums_with_the_builtin_compensated_sum():
    # A plain running sum of these gives 0.0; Python's sum gives exactly 1.0.
    result = {"00": 1e20, "01": 1.0, "10": -1e20}
    assert parse_quantum_result_dict(result, [0, 1]) == result


@pytest.mark.parametrize("result, qubits, select_max, error, message", [
    ({}, [0], -1, ValueError, "测量概率总和为0，不符合归一化条件（应为1.0）"),
    ({"": 1.0}, [], 2, ValueError, "select_max必须在[-1, 1]范围内，实际传入2"),
    ({"02": 1.0}, [0, 1], -1, TypeError, "result的键必须是二进制字符串（如'0110'），而非02"),
    ({0: 1.0}, [0], -1, TypeError, "result的键必须是二进制字符串（如'0110'），而非0"),
    ({"1": 0.5, "x": 0.5}, [0, 1], -1, TypeError, "result的键必须是二进制字符串（如'0110'），而非x"),
    ({"01": 0.5, "1": 0.5}, [0, 1], -1, ValueError, "二进制字符串'1'长度为1，与量子比特数量2不匹配"),
    ({"0": 0.5, "1": 0.5 - 2e-6}, [0], -1, ValueError,
     f"测量概率总和为{0.5 + (0.5 - 2e-6)}，不符合归一化条件（应为1.0）"),
    ({"0": float("nan")}, [0], -1, ValueError, "测量概率总和为nan，不符合归一化条件（应为1.0）"),
    ({"0": 1.0}, [0], -2, ValueError, "select_max必须在[-1, 2]范围内，实际传入-2"),
    ({"000": 1.0}, [0, 1, 2], 9, ValueError, "select_max必须在[-1, 8]范围内，实际传入9"),
    ({"0" * 40: 1.0}, [0] * 40, 2 ** 40 + 1, ValueError,
     "select_max必须在[-1, 1099511627776]范围内，实际传入1099511627777"),
    ({"0": "a"}, [0], -1, TypeError, "unsupported operand type(s) for +: 'int' and 'str'"),
])
def test_parse_dict_refuses_keys_then_lengths_then_sum_then_select_max(result, qubits, select_max, error, message):
    with pytest.raises(error) as e:
        parse_quantum_result_dict(result, qubits, select_max)
    assert str(e.value) == message


class KeyWithItsOwnLength(str):
    """A key whose len() adds an entry to the dict `result` of its class."""

    result = None

    def __len__(self):
        type(self).result["1"] = 0.0
        return super().__len__()


class ProbabilityWithItsOwnSum(float):
    """A probability whose sum with another adds an entry to the dict `result` of its class."""

    result = None

    def __radd__(self, other):
        type(self).result["1"] = 0.0
        return float(self) + other


@pytest.mark.parametrize("cls, entry", [
    (KeyWithItsOwnLength, lambda cls: (cls("0"), 1.0)),
    (ProbabilityWithItsOwnSum, lambda cls: ("0", cls(1.0))),
], ids=["key length", "sum of values"])
def test_parse_dict_walks_the_callers_dict_as_python_does(cls, entry):
    key, value = entry(cls)
    cls.result = result = {key: value}
    with pytest.raises(RuntimeError) as e:
        parse_quantum_result_dict(result, [0])
    assert str(e.value) == "dictionary changed size during iteration"


def test_parse_dict_tolerance_is_strict():
    assert parse_quantum_result_dict({"0": 0.5, "1": 0.5 - 5e-7}, [0]) == {"0": 0.5, "1": 0.5 - 5e-7}
    with pytest.raises(ValueError):
        parse_quantum_result_dict({"0": 1.0 + 1e-06 + 1e-12}, [0])


# ---- parse_quantum_result_list ----------------------------------------------------------

@pytest.mark.parametrize("result, qubits, select_max, expected", [
    ([0.25, 0.75], [0], 1, [0.75]),
    ([0.25, 0.75, 0, 0], [0, 1], 2, [0.75, 0.25]),
    ([0.25, 0.75, 0, 0], [0, 1], 4, [0.75, 0.25, 0, 0]),
    ([True, False], [0], -1, [True, False]),
    ([0.5, 0.5], [3], 1, [0.5]),
    ([0.5, 0.5], [3], 0, []),
    ([1.0], [], -1, [1.0]),
])
def test_parse_list_validates_and_selects(result, qubits, select_max, expected):
    parsed = parse_quantum_result_list(result, qubits, select_max)
    assert parsed == expected
    assert [type(p) for p in parsed] == [type(p) for p in expected]


def test_parse_list_sorts_by_descending_probability_then_index():
    result = [0.0, 0.25, 0.25, 0.5]
    assert parse_quantum_result_list(result, [0, 1], 4) == [0.5, 0.25, 0.25, 0.0]
    tied = [0.25, 0.25, 0.25, 0.25]
    assert [id(p) for p in parse_quantum_result_list(tied, [0, 1], 3)] == [id(p) for p in tied[:3]]


def test_parse_list_returns_a_new_list():
    result = [0.5, 0.5]
    parsed = parse_quantum_result_list(result, [0])
    assert parsed == result and parsed is not result
    parsed.append(1.0)
    assert result == [0.5, 0.5]


@pytest.mark.parametrize("result, qubits, select_max, error, message", [
    ([], [0], -1, ValueError, "结果列表长度为0，与量子比特数量1不匹配（应为2）"),
    ([1.2, -0.2], [0, 1, 2], -1, TypeError, "result的元素必须是[0,1]范围内的数字，索引0对应值为1.2"),
    ([0.5, -0.5], [0], -1, TypeError, "result的元素必须是[0,1]范围内的数字，索引1对应值为-0.5"),
    ([0.5, "0.5"], [0], -1, TypeError, "result的元素必须是[0,1]范围内的数字，索引1对应值为0.5"),
    ([0.5, np.float32(0.5)], [0], -1, TypeError, "result的元素必须是[0,1]范围内的数字，索引1对应值为0.5"),
    ([0.5, float("nan")], [0], -1, ValueError, "测量概率总和为nan，不符合归一化条件（应为1.0）"),
    ([0.5, 0.4], [0], -1, ValueError, "测量概率总和为0.9，不符合归一化条件（应为1.0）"),
    ([0.5, 0.5], [0], 3, ValueError, "select_max必须在[-1, 2]范围内，实际传入3"),
    ([1.0] + [0.0] * 3, [0] * 70, -1, ValueError,
     "结果列表长度为4，与量子比特数量70不匹配（应为1180591620717411303424）"),
])
def test_parse_list_refuses_elements_then_length_then_sum_then_select_max(result, qubits, select_max, error, message):
    with pytest.raises(error) as e:
        parse_quantum_result_list(result, qubits, select_max)
    assert str(e.value) == message


def test_parse_list_accepts_float_subclasses_and_numpy_doubles():
    result = [np.float64(0.5), np.float64(0.5)]
    assert parse_quantum_result_list(result, [0]) == result


# ---- qft and QFT ------------------------------------------------------------------------

@pytest.mark.parametrize("qubits, rotations, swaps", [
    ([5], [H(5)], []),
    ([3, 1], [H(1), CR(3, 1, math.pi / 2), H(3)], [SWAP(3, 1)]),
    ([0, 1, 2], [H(2), CR(1, 2, math.pi / 2), CR(0, 2, math.pi / 4), H(1), CR(0, 1, math.pi / 2), H(0)],
     [SWAP(0, 2)]),
    ([0, 1, 2, 3],
     [H(3), CR(2, 3, math.pi / 2), CR(1, 3, math.pi / 4), CR(0, 3, math.pi / 8),
      H(2), CR(1, 2, math.pi / 2), CR(0, 2, math.pi / 4), H(1), CR(0, 1, math.pi / 2), H(0)],
     [SWAP(0, 3), SWAP(1, 2)]),
])
def test_qft_gate_sequences(qubits, rotations, swaps):
    assert same_gates(qft(qubits), circuit_of(*rotations))
    assert same_gates(QFT(qubits), circuit_of(*rotations, *swaps))


def test_qft_angles_halve_exactly_with_distance(monkeypatch):
    angles = {}
    monkeypatch.setattr(plugin, "CR", lambda c, t, a: angles.setdefault(t - c, set()).add(a) or CR(c, t, a))
    qft(list(range(60)))
    assert angles == {d: {2 * math.pi / 2 ** (d + 1)} for d in range(1, 60)}


def dft_matrix(n, sign):
    size = 2 ** n
    y, x = np.meshgrid(np.arange(size), np.arange(size), indexing="ij")
    return np.exp(sign * 2j * np.pi * x * y / size) / np.sqrt(size)


@pytest.mark.parametrize("qubits, n", [([0], 1), ([0, 1], 2), ([0, 1, 2], 3), ([2, 0, 3, 1], 4), ([4, 1, 3], 5)])
def test_QFT_is_the_discrete_fourier_transform_and_its_dagger_the_inverse(qubits, n):
    forward, inverse = dft_matrix(len(qubits), +1), dft_matrix(len(qubits), -1)
    for x in range(2 ** len(qubits)):
        start = basis_state(x, qubits)
        transformed = amplitudes(QCircuit() << start << QFT(qubits), n)
        undone = amplitudes(QCircuit() << start << QFT(qubits).dagger(), n)
        for y in range(2 ** len(qubits)):
            index = register_index(y, qubits)
            assert transformed[index] == pytest.approx(forward[y, x], abs=1e-10)
            assert undone[index] == pytest.approx(inverse[y, x], abs=1e-10)
        back = amplitudes(QCircuit() << start << QFT(qubits) << QFT(qubits).dagger(), n)
        assert abs(back[register_index(x, qubits)]) == pytest.approx(1.0, abs=1e-10)


@pytest.mark.parametrize("qubits", [[0, 1, 2], [3, 0, 2, 1]])
def test_qft_leaves_the_fourier_bits_reversed(qubits):
    m = len(qubits)
    forward = dft_matrix(m, +1)
    reversed_bits = lambda y: int(format(y, f"0{m}b")[::-1], 2)
    for x in range(2 ** m):
        state = amplitudes(QCircuit() << basis_state(x, qubits) << qft(qubits), max(qubits) + 1)
        for y in range(2 ** m):
            assert state[register_index(reversed_bits(y), qubits)] == pytest.approx(forward[y, x], abs=1e-10)


@pytest.mark.parametrize("function", [qft, QFT])
@pytest.mark.parametrize("qubits, error, message", [
    ([], ValueError, "量子比特列表不能为空"),
    ([0, -1, 2.5], ValueError, "量子比特索引不能为负数，第1个元素为-1"),
    ([0, 2.5, -1], TypeError, "量子比特列表第1个元素必须为整数，而非<class 'float'>"),
    ([np.int64(1)], TypeError, "量子比特列表第0个元素必须为整数，而非<class 'numpy.int64'>"),
])
def test_qft_refuses_bad_lists(function, qubits, error, message):
    with pytest.raises(error) as e:
        function(qubits)
    assert str(e.value) == message


def test_qft_leaves_repeated_qubits_to_the_sdk():
    with pytest.raises(ValueError) as direct:
        CR(4, 4, math.pi / 2)
    with pytest.raises(ValueError) as e:
        QFT([4, 4])
    assert str(e.value) == str(direct.value)


def test_qft_accepts_booleans_and_returns_new_circuits():
    assert same_gates(QFT([False, True]), QFT([0, 1]))
    qubits = [0, 1]
    assert QFT(qubits) is not QFT(qubits)
    assert qubits == [0, 1]


def test_a_transform_of_a_huge_register_stops_on_sigint():
    """10^5 qubits: 5·10^9 controlled phases to append."""
    printed = stops_on_sigint("from vorededo_zaz.plugin import QFT\nqubits = list(range(10**5))", "QFT(qubits)",
                              "print(len(qubits), len(QFT(qubits[:3])))", delay=0.3)
    assert printed == "100000 7\n"


# ---- bind_nonnegative_data --------------------------------------------------------------

@pytest.mark.parametrize("value, qubits, gates", [
    (0, [], []),
    (0, [3, 4], []),
    (5, [0, 1, 2], [X(0), X(2)]),
    (7, [0, 1, 2], [X(0), X(1), X(2)]),
    (4, [7, 8, 9], [X(9)]),
    (1, [True], [X(1)]),
    (6, [4, 3, 2, 1, 0], [X(3), X(2)]),
])
def test_bind_puts_x_on_the_one_bits(value, qubits, gates):
    assert same_gates(bind_nonnegative_data(value, qubits), circuit_of(*gates))


@pytest.mark.parametrize("bits", [49, 50, 53, 54, 64, 100])
def test_bind_needs_exactly_the_bit_length_of_the_value(bits):
    # From 2**49 - 1 on, the double log2 rounds up: the exact bit length decides here.
    value = 2 ** bits - 1
    circuit = bind_nonnegative_data(value, list(range(bits)))
    assert same_gates(circuit, circuit_of(*(X(q) for q in range(bits))))
    with pytest.raises(ValueError) as e:
        bind_nonnegative_data(value + 1, list(range(bits)))
    assert str(e.value) == f"量子比特数量不足（需要至少{bits + 1}个，实际传入{bits}个）"


def test_bind_prepares_the_value_on_the_register():
    qubits = [2, 0, 1]
    for value in range(8):
        state = amplitudes(bind_nonnegative_data(value, qubits), 3)
        assert abs(state[register_index(value, qubits)]) == pytest.approx(1.0)


@pytest.mark.parametrize("value, qubits, error, message", [
    (-3, [1.5], ValueError, "仅支持非负整数，传入value=-3"),
    (-(2 ** 80), [], ValueError, "仅支持非负整数，传入value=-1208925819614629174706176"),
    (0, [-1], ValueError, "量子比特索引不能为负数，第0个元素为-1"),
    (1, [0, "1"], TypeError, "量子比特列表第1个元素必须为整数，而非<class 'str'>"),
    (1, [], ValueError, "量子比特数量不足（需要至少1个，实际传入0个）"),
    (8, [0, 1, 2], ValueError, "量子比特数量不足（需要至少4个，实际传入3个）"),
])
def test_bind_refuses_value_then_elements_then_register_size(value, qubits, error, message):
    with pytest.raises(error) as e:
        bind_nonnegative_data(value, qubits)
    assert str(e.value) == message


def test_bind_returns_new_circuits():
    qubits = [0, 1]
    first, second = bind_nonnegative_data(3, qubits), bind_nonnegative_data(3, qubits)
    first << H(0)
    assert first is not second and same_gates(second, circuit_of(X(0), X(1)))
