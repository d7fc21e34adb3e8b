"""Grover search circuits of vorededo_zaz.Grover.tarlisk: the module frame and the package,
the amplification operator, the marked-string phase flip, the Grover class and the
iteration formulas."""
import doctest
import inspect
import math
import subprocess
import sys
import warnings

import numpy as np
import pytest

import pytarnix3.core as core
from interruption import stops_on_sigint
from grover_reference import (
    amplitudes,
    circuit_of,
    grover_state,
    hadamard_layer,
    index_of,
    phase_flip,
    same_gates,
    success_probability,
    unitary,
)
from pytarnix3.core import BARRIER, CPUQVM, H, QCircuit, QProg, RX, TOFFOLI, X, Z
from vorededo_zaz import plugin
from vorededo_zaz.Grover import tarlisk
from vorededo_zaz.Grover.tarlisk import (
    Grover,
    GroverAdaptiveSearch,
    amp_operator,
    iter_analysis,
    iter_num,
    mark_data_reflection,
)
from vorededo_zaz.plugin import hadamard_circuit

SDK_NAMES = ["CPUQVM", "QCircuit", "QProg", "Z", "X", "H", "BARRIER"]
OWN_NAMES = ["Grover", "iter_num", "iter_analysis", "amp_operator", "mark_data_reflection", "GroverAdaptiveSearch"]


def public(module):
    return [k for k in vars(module) if not k.startswith("_")]


def h_layer(qubits):
    return circuit_of(*(H(q) for q in qubits))


def x_layer(qubits):
    return circuit_of(*(X(q) for q in qubits))


def zero_reflection(qubits):
    """X on every qubit, Z on the last controlled by the others, X on every qubit."""
    return circuit_of(x_layer(qubits), Z(qubits[-1]).control(qubits[:-1]), x_layer(qubits))


def probabilities(circuit, qubits):
    prog = QProg(max(qubits) + 1)
    prog << circuit
    qvm = CPUQVM()
    qvm.run(prog, shots=1)
    return qvm.result().get_prob_dict(qubits)


class Recorder:
    """A builder that logs its calls in a shared log and returns a new circuit each time."""

    def __init__(self, name, log, make=lambda q: QCircuit()):
        self.name, self.log, self.make = name, log, make

    def __call__(self, q):
        self.log.append((self.name, q))
        return self.make(q)


class Falsy(Recorder):
    def __bool__(self):
        return False


# ---- module frame and package ----------------------------------------------------------------

class TestModuleFrame:
    def test_names_in_binding_order(self):
        expected = list(dict.fromkeys(SDK_NAMES + ["np"] + public(plugin) + OWN_NAMES))
        assert public(tarlisk) == expected

    def test_imported_names_are_the_original_objects(self):
        for name in SDK_NAMES:
            assert getattr(tarlisk, name) is getattr(core, name), name
        for name in public(plugin):
            assert getattr(tarlisk, name) is getattr(plugin, name), name
        assert tarlisk.np is np

    def test_star_import_hands_on_every_name(self):
        namespace = {}
        exec("from vorededo_zaz.Grover.tarlisk import *", namespace)
        assert [k for k in namespace if k != "__builtins__"] == public(tarlisk)

    def test_package_exposes_the_six_names(self):
        import vorededo_zaz.Grover as package

        for name in OWN_NAMES:
            assert getattr(package, name) is getattr(tarlisk, name), name

    def test_documented_usage_through_the_package(self):
        from vorededo_zaz import Grover as package

        assert package.iter_num(3, 2) == 1
        circuit = package.Grover(mark_data="101").cir(q_input=[0, 1, 2])
        assert same_gates(circuit, Grover(mark_data="101").cir(q_input=[0, 1, 2]))
        assert same_gates(package.amp_operator(q_input=[0, 1]), amp_operator(q_input=[0, 1]))
        assert same_gates(package.mark_data_reflection([0], "1"), mark_data_reflection([0], "1"))
        assert package.iter_analysis(3, 2, 1) == iter_analysis(3, 2, 1)

    @pytest.mark.parametrize("blocked, error", [
        ("pytarnix3.core", "ModuleNotFoundError pytarnix3.core"),
        ("vorededo_zaz.plugin", "ModuleNotFoundError vorededo_zaz.plugin"),
    ])
    def test_a_missing_import_fails_the_load_of_module_and_package(self, blocked, error):
        code = (
            "import sys\n"
            f"sys.modules[{blocked!r}] = None\n"
            "try:\n"
            "    import vorededo_zaz.Grover\n"
            "except ImportError as e:\n"
            "    print(type(e).__name__, e.name, 'vorededo_zaz.Grover.tarlisk' in sys.modules)\n"
        )
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
        assert out.stdout == error + " False\n"

    @pytest.mark.parametrize("func, signature", [
        (amp_operator, "(q_input=None, q_flip=None, q_zero=None, in_operator=None, flip_operator=None, zero_flip=None)"),
        (mark_data_reflection, "(qubits: list = None, mark_data=None)"),
        (iter_num, "(q_num, sol_num)"),
        (iter_analysis, "(q_num, sol_num, iternum=1)"),
        (Grover.__init__,
         "(self, in_operator=None, flip_operator=None, zero_flip=None, mark_data=None, amplify_operator=None)"),
        (Grover.cir, "(self, q_input=None, q_flip=None, q_zero=None, iternum: int = 1)"),
        (GroverAdaptiveSearch.__init__, "(self, init_value, n_index, init_circuit=None, oracle_circuit=None)"),
        (GroverAdaptiveSearch.run,
         "(self, continue_times: int = 3, n_value_function=None, value_function=None, rotation_change='random', "
         "process_show=False)"),
        (GroverAdaptiveSearch._bin_to_int, "(bin_value)"),
    ])
    def test_signatures(self, func, signature):
        assert str(inspect.signature(func)) == signature
        assert func.__module__ == "vorededo_zaz.Grover.tarlisk"

    @pytest.mark.parametrize("cls, methods", [
        (Grover, ["__init__", "cir"]),
        (GroverAdaptiveSearch, ["__init__", "_init_circuit", "_oracle_circuit", "run", "_bin_to_int"]),
    ])
    def test_plain_classes_with_methods_in_order(self, cls, methods):
        assert cls.__bases__ == (object,)
        assert cls.__module__ == "vorededo_zaz.Grover.tarlisk" and cls.__qualname__ == cls.__name__
        assert [k for k in vars(cls) if k in methods] == methods

    def test_bin_to_int_is_a_static_method(self):
        assert isinstance(vars(GroverAdaptiveSearch)["_bin_to_int"], staticmethod)

    @pytest.mark.parametrize("name", ["Grover", "GroverAdaptiveSearch", "amp_operator", "mark_data_reflection",
                                      "iter_num", "iter_analysis"])
    def test_docstring_examples_run(self, name):
        obj = getattr(tarlisk, name)
        tests = doctest.DocTestFinder().find(obj, name, globs=dict(vars(tarlisk)))
        assert sum(len(t.examples) for t in tests) > 0
        runner = doctest.DocTestRunner()
        for t in tests:
            runner.run(t)
        assert runner.failures == 0


# ---- amp_operator -----------------------------------------------------------------------------

class TestAmpOperator:
    def test_defaults_on_three_qubits(self):
        expected = circuit_of(Z(2), h_layer([0, 1, 2]).dagger(), zero_reflection([0, 1, 2]), h_layer([0, 1, 2]))
        assert same_gates(amp_operator(q_input=[0, 1, 2]), expected)

    def test_single_index_becomes_a_one_element_list(self):
        expected = circuit_of(Z(5), h_layer([5]).dagger(), X(5), Z(5), X(5), H(5))
        assert same_gates(amp_operator(q_input=5), expected)

    def test_given_oracle_and_zero_qubits(self):
        log = []
        flip = Recorder("flip", log, lambda q: circuit_of(TOFFOLI(0, 1, 2)))
        circuit = amp_operator(q_input=[0, 1], q_flip=[0, 1, 2], q_zero=[0, 1], flip_operator=flip)
        assert log == [("flip", [0, 1, 2])]
        expected = circuit_of(TOFFOLI(0, 1, 2), h_layer([0, 1]).dagger(), zero_reflection([0, 1]), h_layer([0, 1]))
        assert same_gates(circuit, expected)

    def test_builders_are_called_in_order_with_the_normalised_lists(self):
        log = []
        angles = iter([0.1, 0.2])
        prep = Recorder("prep", log, lambda q: circuit_of(RX(q[0], next(angles))))
        flip = Recorder("flip", log, lambda q: Z(q[0]))
        zero = Recorder("zero", log, lambda q: circuit_of(X(q[0])))
        q_input = [4, 7]
        circuit = amp_operator(q_input, 3, 9, prep, flip, zero)
        assert log == [("prep", [4, 7]), ("prep", [4, 7]), ("flip", [3]), ("zero", [9])]
        assert log[0][1] is q_input and log[1][1] is q_input
        # the first preparation ends the operator, the second is the inverted one
        expected = circuit_of(Z(3), circuit_of(RX(4, 0.2)).dagger(), X(9), RX(4, 0.1))
        assert same_gates(circuit, expected)

    def test_falsy_builders_are_still_called(self):
        log = []
        falsy = Falsy("falsy", log)
        amp_operator(q_input=[0], in_operator=falsy, flip_operator=falsy, zero_flip=falsy)
        assert [name for name, _ in log] == ["falsy"] * 4

    def test_oracle_default_is_the_last_input_qubit_and_reflection_all_inputs(self):
        log = []
        prep = Recorder("prep", log, lambda q: h_layer(q))
        circuit = amp_operator(q_input=[3, 1, 2], in_operator=prep)
        assert log == [("prep", [3, 1, 2])] * 2
        expected = circuit_of(Z(2), h_layer([3, 1, 2]).dagger(), zero_reflection([3, 1, 2]), h_layer([3, 1, 2]))
        assert same_gates(circuit, expected)

    def test_one_qubit_reflection_uses_neither_apply_qgate_nor_control(self, monkeypatch):
        def refuse(*args):
            raise AssertionError("apply_QGate called")

        monkeypatch.setattr(tarlisk, "apply_QGate", refuse)
        prep = lambda q: circuit_of(H(q[0]))
        circuit = amp_operator(q_input=[0, 1], q_zero=[1], in_operator=prep)
        assert same_gates(circuit, circuit_of(Z(1), circuit_of(H(0)).dagger(), X(1), Z(1), X(1), H(0)))

    def test_gates_come_from_the_module_globals_at_call_time(self, monkeypatch):
        monkeypatch.setattr(tarlisk, "H", X)
        monkeypatch.setattr(tarlisk, "Z", lambda q: X(q))
        circuit = amp_operator(q_input=[0, 1])
        expected = circuit_of(X(1), x_layer([0, 1]).dagger(), x_layer([0, 1]), X(1).control([0]), x_layer([0, 1]),
                              x_layer([0, 1]))
        assert same_gates(circuit, expected)

    @pytest.mark.parametrize("n", [1, 2, 3, 4])
    def test_default_operator_is_the_dense_grover_operator(self, n):
        hn = hadamard_layer(n)
        dense = hn @ phase_flip(n, [0]) @ hn @ phase_flip(n, [i for i in range(2**n) if i >> (n - 1) & 1])
        np.testing.assert_allclose(unitary(amp_operator(q_input=list(range(n))), n), dense, atol=1e-10)

    def test_arguments_are_left_unchanged(self):
        q = [0, 1, 2]
        amp_operator(q_input=q, q_flip=q, q_zero=q)
        assert q == [0, 1, 2]

    @pytest.mark.parametrize("kwargs, error, message", [
        ({}, TypeError, "量子比特索引必须为整数，而非 <class 'NoneType'>"),
        ({"q_input": (0, 1)}, TypeError, "Argument 'qubit_list' has incorrect type (expected list, got tuple)"),
        ({"q_input": [0, 1], "q_zero": range(2)}, TypeError,
         "Argument 'qubit_list' has incorrect type (expected list, got range)"),
        ({"q_input": []}, IndexError, "list index out of range"),
        ({"q_input": [0, 1], "q_zero": []}, IndexError, "list index out of range"),
    ])
    def test_errors_of_the_callees_pass_through(self, kwargs, error, message):
        with pytest.raises(error) as e:
            amp_operator(**kwargs)
        assert str(e.value) == message

    def test_none_input_reaches_given_builders_as_a_list(self):
        log = []
        amp_operator(in_operator=Recorder("prep", log), flip_operator=Recorder("flip", log),
                     zero_flip=Recorder("zero", log))
        assert log == [("prep", [None]), ("prep", [None]), ("flip", [None]), ("zero", [None])]

    def test_builder_errors_pass_through_unchanged(self):
        error = KeyError("mine")

        def flip(q):
            raise error

        with pytest.raises(KeyError) as e:
            amp_operator(q_input=[0], flip_operator=flip)
        assert e.value is error


# ---- mark_data_reflection -----------------------------------------------------------------------

class TestMarkDataReflection:
    def test_one_mark(self):
        layer = [BARRIER([0]), X(1), BARRIER([2])]
        expected = circuit_of(*layer, Z(2).control([0, 1]), *layer)
        assert same_gates(mark_data_reflection([0, 1, 2], "101"), expected)

    def test_two_marks_follow_one_another(self):
        first = [BARRIER([0]), X(1), BARRIER([2])]
        second = [BARRIER([0]), X(1), X(2)]
        mcz = Z(2).control([0, 1])
        expected = circuit_of(*first, mcz, *first, *second, mcz, *second)
        assert same_gates(mark_data_reflection([0, 1, 2], ["101", "001"]), expected)

    def test_one_qubit(self):
        assert same_gates(mark_data_reflection([0], "0"), circuit_of(X(0), Z(0).control([]), X(0)))

    @pytest.mark.parametrize("marks, flipped", [
        ("101", ["101"]),
        (["101", "001"], ["101", "001"]),
        (["0110", "1111", "0000"], ["0110", "1111", "0000"]),
        (["011", "011"], []),
        ([], []),
        ("xx11011", ["011"]),          # only the last n characters are read
        (["2a1"], ["111"]),            # any character but "0" counts as a 1
        ([["0", "1", 0]], ["011"]),    # as does any non-string element
        ((m for m in ["100", "010"]), ["100", "010"]),
    ])
    def test_flips_the_phase_of_each_marked_state(self, marks, flipped):
        n = len(flipped[0]) if flipped else 3
        circuit = mark_data_reflection(list(range(n)), marks)
        np.testing.assert_allclose(unitary(circuit, n), phase_flip(n, [index_of(k) for k in flipped]), atol=1e-12)

    def test_marks_read_like_keys_on_listed_qubits(self):
        # "10" on qubits [3, 1]: qubit 3 must be 0, qubit 1 must be 1
        circuit = mark_data_reflection([3, 1], "10")
        assert same_gates(circuit, circuit_of(X(3), BARRIER([1]), Z(1).control([3]), X(3), BARRIER([1])))

    def test_string_subclass_is_one_mark(self):
        class Mark(str):
            pass

        assert same_gates(mark_data_reflection([0, 1], Mark("01")), mark_data_reflection([0, 1], ["01"]))

    def test_qubits_left_unchanged_and_a_new_circuit_each_call(self):
        q = [0, 1]
        a, b = mark_data_reflection(q, "01"), mark_data_reflection(q, "01")
        assert a is not b and q == [0, 1]

    def test_none_qubits_reach_the_gate_constructor(self):
        with pytest.raises(TypeError) as expected:
            X(None)
        with pytest.raises(TypeError) as e:
            mark_data_reflection(mark_data="0")
        assert str(e.value) == str(expected.value)

    @pytest.mark.parametrize("qubits, marks, error, message", [
        ((0, 1), "01", TypeError, "Argument 'qubits' has incorrect type (expected list, got tuple)"),
        ([0, 1], None, TypeError, "'NoneType' object is not iterable"),
        ([0, 1, 2], "01", IndexError, "string index out of range"),
        ([], "0", IndexError, "list index out of range"),
        ([0], [5], TypeError, "'int' object is not subscriptable"),
    ])
    def test_errors(self, qubits, marks, error, message):
        with pytest.raises(error) as e:
            mark_data_reflection(qubits, marks)
        assert str(e.value) == message

    def test_empty_qubits_without_marks_give_an_empty_circuit(self):
        assert len(mark_data_reflection([], [])) == 0


# ---- Grover -----------------------------------------------------------------------------------

class TestGroverConstructor:
    def test_defaults(self):
        g = Grover()
        assert vars(g) == {"in_operator": hadamard_circuit, "flip_operator": None, "u_s": None, "amplify": None}
        assert list(vars(g)) == ["in_operator", "flip_operator", "u_s", "amplify"]

    def test_given_builders_are_kept(self):
        a, f, z, amp = (lambda q: None for _ in range(4))
        g = Grover(in_operator=a, flip_operator=f, zero_flip=z, mark_data="1", amplify_operator=amp)
        assert (g.in_operator, g.flip_operator, g.u_s, g.amplify) == (a, f, z, amp)
        assert not hasattr(g, "mark_data")

    @pytest.mark.parametrize("mark", ["101", ["101", "001"], []])
    def test_mark_data_becomes_a_closure_over_mark_data_reflection(self, mark):
        g = Grover(mark_data=mark)
        s_f = g.flip_operator
        assert s_f.__name__ == "s_f" and s_f.__qualname__ == "Grover.__init__.<locals>.s_f"
        assert str(inspect.signature(s_f)) == "(q_num)"
        assert same_gates(s_f([0, 1, 2]), mark_data_reflection([0, 1, 2], mark))
        assert not hasattr(g, "mark_data")

    def test_closure_finds_mark_data_reflection_at_call_time(self, monkeypatch):
        seen = []
        g = Grover(mark_data=["11"])
        monkeypatch.setattr(tarlisk, "mark_data_reflection", lambda *args, **kwargs: seen.append((args, kwargs)))
        g.flip_operator([0, 1])
        assert seen == [(([0, 1], ["11"]), {})]


class TestGroverCircuit:
    def test_default_circuit_on_three_qubits(self):
        expected = circuit_of(h_layer([0, 1, 2]), Z(2), h_layer([0, 1, 2]).dagger(), zero_reflection([0, 1, 2]),
                              h_layer([0, 1, 2]))
        assert same_gates(Grover().cir(q_input=[0, 1, 2]), expected)

    def test_toffoli_oracle_finds_the_marked_pair(self):
        oracle = lambda q: circuit_of(TOFFOLI(0, 1, 2), Z(2), TOFFOLI(0, 1, 2))
        circuit = Grover(flip_operator=oracle).cir(q_input=[0, 1], q_flip=[0, 1, 2], q_zero=[0, 1], iternum=1)
        probs = probabilities(circuit, [0, 1])
        assert probs["11"] == pytest.approx(1, abs=1e-12)

    def test_two_marks_share_the_probability(self):
        probs = probabilities(Grover(mark_data=["101", "001"]).cir(q_input=[0, 1, 2]), [0, 1, 2])
        for key, p in probs.items():
            assert p == pytest.approx(0.5 if key in ("101", "001") else 0, abs=1e-12), key

    @pytest.mark.parametrize("marks, n, iternum", [
        ("110", 3, 2),
        (["0110"], 4, 3),
        (["01", "10", "11"], 2, 1),
        (["00101", "11000"], 5, 4),
    ])
    def test_state_equals_the_dense_search(self, marks, n, iternum):
        circuit = Grover(mark_data=marks).cir(q_input=list(range(n)), iternum=iternum)
        np.testing.assert_allclose(amplitudes(circuit, n), grover_state(n, [marks] if isinstance(marks, str) else marks,
                                                                        iternum), atol=1e-10)

    def test_given_mark_data_is_ignored_when_an_oracle_is_given(self):
        oracle = lambda q: mark_data_reflection(q, "111")
        assert same_gates(Grover(flip_operator=oracle, mark_data="101").cir(q_input=[0, 1, 2]),
                          Grover(mark_data="111").cir(q_input=[0, 1, 2]))

    @pytest.mark.parametrize("iternum", [0, -3])
    def test_no_iteration_leaves_the_initial_state(self, iternum):
        assert same_gates(Grover().cir(q_input=[0, 1], iternum=iternum), h_layer([0, 1]))

    @pytest.mark.parametrize("iternum, got", [(True, "bool"), (None, "NoneType"), (1.0, "float"),
                                              (np.int64(1), "numpy.int64")])
    def test_iternum_must_be_exactly_an_int(self, iternum, got):
        log = []
        with pytest.raises(TypeError) as e:
            Grover(in_operator=Recorder("prep", log)).cir(q_input=[0], iternum=iternum)
        assert str(e.value) == f"Argument 'iternum' has incorrect type (expected int, got {got})"
        assert log == []

    def test_amplify_operator_replaces_amp_operator(self, monkeypatch):
        def refuse(*args):
            raise AssertionError("amp_operator called")

        monkeypatch.setattr(tarlisk, "amp_operator", refuse)
        log = []
        amplify = Recorder("amplify", log, lambda q: circuit_of(X(1)))
        prep = Recorder("prep", log, hadamard_circuit)
        circuit = Grover(in_operator=prep, amplify_operator=amplify).cir(q_input=[2, 0], q_zero=[1], iternum=2)
        assert log == [("amplify", [0, 1, 2]), ("prep", [2, 0])]
        assert same_gates(circuit, circuit_of(H(2), H(0), X(1), X(1)))

    @pytest.mark.parametrize("q_input, q_zero, q_flip, q_all", [
        ([2, 0], [1], None, [0, 1, 2]),
        ([9], [1], [9], [9, 1]),
        (5, None, None, [5]),
    ])
    def test_amplify_gets_the_distinct_qubits_in_set_order(self, q_input, q_zero, q_flip, q_all):
        log = []
        g = Grover(in_operator=lambda q: QCircuit(), amplify_operator=Recorder("amplify", log))
        g.cir(q_input=q_input, q_flip=q_flip, q_zero=q_zero)
        assert log == [("amplify", q_all)]

    def test_amplify_with_lists_that_do_not_concatenate(self):
        log = []
        g = Grover(in_operator=Recorder("prep", log), amplify_operator=Recorder("amplify", log))
        with pytest.raises(TypeError) as e:
            g.cir(q_input=[0], q_zero=(1,))
        assert str(e.value) == 'can only concatenate list (not "tuple") to list'
        assert log == []

    def test_road_of_adaptive_search(self):
        log = []
        q = [0, 1, 2, 3]
        init = Recorder("init", log, lambda q: h_layer(q[:2]))
        oracle = Recorder("oracle", log, lambda q: Z(q[-1]))
        circuit = Grover(in_operator=init, flip_operator=oracle).cir(q_input=q, q_flip=q, q_zero=q[:2], iternum=3)
        assert log == [("init", q), ("init", q), ("oracle", q), ("init", q)]
        step = circuit_of(Z(3), h_layer([0, 1]).dagger(), zero_reflection([0, 1]), h_layer([0, 1]))
        assert same_gates(circuit, circuit_of(h_layer([0, 1]), step, step, step))

    def test_single_index_reaches_every_builder_as_a_list(self):
        log = []
        g = Grover(in_operator=Recorder("prep", log, h_layer), flip_operator=Recorder("flip", log),
                   zero_flip=Recorder("zero", log))
        g.cir(q_input=7)
        assert log == [("prep", [7]), ("prep", [7]), ("flip", [7]), ("zero", [7]), ("prep", [7])]

    @pytest.mark.parametrize("q_input, error, message", [
        (None, TypeError, "量子比特索引必须是整数，而非 <class 'NoneType'>"),
        ((0, 1), TypeError, "Argument 'qubit_list' has incorrect type (expected list, got tuple)"),
        ([0, -1], ValueError, "size_t类型不允许负数，输入索引为 -1"),
    ])
    def test_the_hadamard_default_needs_a_list_of_non_negative_ints(self, q_input, error, message):
        with pytest.raises(error) as e:
            Grover().cir(q_input=q_input)
        assert str(e.value) == message

    def test_mark_data_needs_an_exact_list_of_oracle_qubits(self):
        with pytest.raises(TypeError) as e:
            Grover(in_operator=lambda q: QCircuit(), mark_data="01").cir(q_input=(0, 1))
        assert str(e.value) == "Argument 'qubits' has incorrect type (expected list, got tuple)"

    def test_reassigned_attributes_change_later_circuits(self):
        g = Grover()
        g.amplify = lambda q: circuit_of(X(0))
        assert same_gates(g.cir(q_input=[0]), circuit_of(H(0), X(0)))

    def test_subclass(self):
        class Mine(Grover):
            def __init__(self):
                super().__init__(mark_data="1")
                self.extra = 1

        g = Mine()
        assert same_gates(g.cir(q_input=[0]), Grover(mark_data="1").cir(q_input=[0]))
        assert list(vars(g)) == ["in_operator", "flip_operator", "u_s", "amplify", "extra"]


# ---- iteration formulas ----------------------------------------------------------------------

class TestIterNum:
    @pytest.mark.parametrize("q_num, sol_num, expected", [
        (3, 2, 1), (2, 1, 1), (10, 1, 25), (0, 1, 0), (5, 32, 0), (4, 100, 0), (20, 3, 464), (6, 2.5, 3),
    ])
    def test_table(self, q_num, sol_num, expected):
        result = iter_num(q_num, sol_num)
        assert result == expected and type(result) is int

    def test_closed_form(self):
        for q in range(12):
            for s in range(1, 2**q + 1, max(1, 2**q // 7)):
                assert iter_num(q, s) == math.floor(math.pi * math.sqrt(2**q / s) / 4), (q, s)

    @pytest.mark.parametrize("sol_num, message", [(0, "division by zero"), (0.0, "float division by zero")])
    def test_no_solution(self, sol_num, message):
        with pytest.raises(ZeroDivisionError) as e:
            iter_num(3, sol_num)
        assert str(e.value) == message

    def test_negative_solutions(self):
        with warnings.catch_warnings(record=True) as caught, pytest.raises(ValueError) as e:
            warnings.simplefilter("always")
            iter_num(3, -1)
        assert str(e.value) == "cannot convert float NaN to integer"
        assert [w.category for w in caught] == [RuntimeWarning]

    def test_numpy_is_the_module_global_at_call_time(self, monkeypatch):
        class FakeNumpy:
            pi = 4.0

            def __getattr__(self, name):
                return getattr(np, name)

        monkeypatch.setattr(tarlisk, "np", FakeNumpy())
        assert iter_num(4, 1) == 4


class TestIterAnalysis:
    @pytest.mark.parametrize("q_num, sol_num, iternum, prob, theta", [
        (3, 2, 1, 1.0, math.pi / 3),
        (3, 2, 2, 0.25, math.pi / 3),
        (3, 2, 0, 0.25, math.pi / 3),
        (5, 3, 0, 3 / 32, 2 * math.asin(math.sqrt(3 / 32))),
        (2, 4, 1, 1.0, math.pi),
        (2, 0, 3, 0.0, 0.0),
    ])
    def test_table(self, q_num, sol_num, iternum, prob, theta):
        p, t = iter_analysis(q_num, sol_num, iternum)
        assert type(p) is np.float64 and type(t) is np.float64
        assert p == pytest.approx(prob, abs=1e-12) and t == pytest.approx(theta, abs=1e-12)

    def test_default_is_one_iteration(self):
        assert iter_analysis(4, 1) == iter_analysis(4, 1, 1)

    @pytest.mark.parametrize("sol_num", [9, -1])
    def test_out_of_range_solutions_give_nan(self, sol_num):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            p, t = iter_analysis(3, sol_num)
        assert np.isnan(p) and np.isnan(t)
        assert RuntimeWarning in [w.category for w in caught]

    @pytest.mark.parametrize("n, marks", [(3, ["101"]), (3, ["000", "111"]), (4, ["0001", "0100", "1000"]),
                                          (5, ["10101"])])
    def test_probability_equals_the_simulated_search(self, n, marks):
        for k in range(5):
            state = amplitudes(Grover(mark_data=marks).cir(q_input=list(range(n)), iternum=k), n)
            assert success_probability(state, marks) == pytest.approx(float(iter_analysis(n, len(marks), k)[0]),
                                                                       abs=1e-10)


# ---- long calls stop on Ctrl-C -----------------------------------------------------------------

# The circuit of `cir` takes its memory as it is built (0.9 GiB in all here, a second's work or
# more): it is stopped early, after a tenth of that.
@pytest.mark.parametrize("setup, call, after, printed, delay", [
    ("grover = Grover(mark_data='11')", "grover.cir([0, 1], iternum=10**6)",
     "print(len(grover.cir([0, 1], iternum=1)))", "16\n", 0.1),
    ("qubits, marks = [0], itertools.repeat('1')", "mark_data_reflection(qubits, marks)",
     "print(len(mark_data_reflection(qubits, [next(marks)])))", "3\n", 0.3),
], ids=["cir", "mark_data_reflection"])
def test_long_circuit_building_stops(setup, call, after, printed, delay):
    imports = "import itertools\nfrom vorededo_zaz.Grover.tarlisk import Grover, mark_data_reflection\n"
    assert stops_on_sigint(imports + setup, call, after, delay) == printed


@pytest.mark.parametrize("grover, q_input, iternum, gates, needed", [
    (Grover(), list(range(10)), 10**9, 42000000010, "2.4 TiB"),
    (Grover(mark_data="11"), [0, 1], 2**70, 16528282690043758247938, "917504.0 EiB"),
], ids=["beyond this machine", "beyond a 64-bit count"])
def test_iterations_whose_circuit_cannot_fit_in_memory_are_refused_before_they_are_built(
        grover, q_input, iternum, gates, needed, machine_memory):
    """Refused at once: building the circuit until the memory runs out would take a minute and
    all the memory there is."""
    with pytest.raises(MemoryError) as e:
        grover.cir(q_input=q_input, iternum=iternum)
    assert str(e.value) == (f"a circuit of {gates} gates does not fit in memory: it needs {needed}, "
                            f"this machine has {machine_memory}")
