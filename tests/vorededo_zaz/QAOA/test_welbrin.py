"""Tests of the Dicke and W state circuits `vorededo_zaz.QAOA.welbrin`."""
import doctest
import inspect
import math
from math import acos, comb, pi

import numpy as np
import pytest
import scipy.special

import pytarnix3.core as core
from child_interpreter import run_script
from circuit_reference import assert_gates, dicke, gate_list, unitary
from interruption import stops_on_sigint
from pytarnix3.core import QCircuit, X
from pytarnix3.quantum_info import StateVector
from vorededo_zaz.QAOA import welbrin


# ---- expected gates ----------------------------------------------------------------------

def ry(q, angle, *controls):
    return ("RY", [q], list(controls), [angle])


def cnot(c, t):
    return ("CNOT", [c, t], [], [])


def toffoli(c1, c2, t):
    return ("TOFFOLI", [c1, c2, t], [], [])


def swap(a, b, control):
    return ("SWAP", [a, b], [control], [])


def x(q):
    return ("X", [q], [], [])


def barrier(*qubits):
    return ("BARRIER", list(qubits), [], [])


def decomposed_ry(control, target, angle):
    return [ry(target, angle / 2), cnot(control, target), ry(target, -angle / 2), cnot(control, target)]


# ---- states and unitaries ---------------------------------------------------------------

def state_after(circuit, n, ones=()):
    """State of n qubits after X on `ones` and then `circuit`, starting from all zeros."""
    prep = QCircuit()
    for q in ones:
        prep << X(q)
    prep << circuit
    return StateVector(n).evolve(prep).ndarray()


def basis(n, *ones):
    v = np.zeros(2**n, dtype=complex)
    v[sum(1 << q for q in ones)] = 1
    return v


COMPRESS_FORMS = [True, False]


# ---- module frame ------------------------------------------------------------------------

MODULE_NAMES = [
    "ceil", "acos", "comb", "QCircuit", "X", "RY", "CNOT", "SWAP", "TOFFOLI", "BARRIER",
    "_control_ry", "_rotation_swap", "_padded_to_one_hot", "_generate_ry_angles",
    "_distribute_weight", "_ladder_plus", "_weight_reduction", "_weight_distribution_block",
    "_cal_left", "_grow_wbd_tree", "_movement_block", "_smooth_block",
    "prepare_dicke_state", "linear_w_state",
]


def test_module_binds_its_names_in_order():
    assert [name for name in vars(welbrin) if not name.startswith("__")] == MODULE_NAMES
    assert welbrin.ceil is math.ceil and welbrin.acos is math.acos
    assert welbrin.comb is scipy.special.comb
    for name in ["QCircuit", "X", "RY", "CNOT", "SWAP", "TOFFOLI", "BARRIER"]:
        assert getattr(welbrin, name) is getattr(core, name)
    assert not hasattr(welbrin, "__all__")


def test_star_import_hands_on_the_public_names():
    namespace = {}
    exec("from vorededo_zaz.QAOA.welbrin import *", namespace)
    del namespace["__builtins__"]
    assert list(namespace) == [name for name in MODULE_NAMES if not name.startswith("_")]


@pytest.mark.parametrize("name, parameters, defaults", [
    ("_control_ry", ["q1", "q2", "ang", "ctrl_q", "compress"], (None, True)),
    ("_rotation_swap", ["q1", "q2", "ang", "ctrl_q", "compress"], (None, True)),
    ("_padded_to_one_hot", ["qb", "reverse"], (False,)),
    ("_generate_ry_angles", ["n", "m", "nl"], None),
    ("_distribute_weight", ["qb1", "qb2", "n", "m", "k", "classic", "compress"], (None, True)),
    ("_ladder_plus", ["qts", "qc"], None),
    ("_weight_reduction", ["qb1", "qb2", "k", "classic"], (None,)),
    ("_weight_distribution_block", ["q_list", "n", "m", "k", "classic", "compress"], (None, True)),
    ("_cal_left", ["n", "k"], None),
    ("_grow_wbd_tree", ["n", "k"], None),
    ("_movement_block", ["q_list", "compress"], (True,)),
    ("_smooth_block", ["q_list", "compress"], (True,)),
    ("prepare_dicke_state", ["q_list", "k", "compress"], (True,)),
    ("linear_w_state", ["q_list", "compress"], (True,)),
])
def test_function_signatures(name, parameters, defaults):
    function = getattr(welbrin, name)
    assert function.__name__ == name
    assert function.__qualname__ == name
    assert function.__module__ == "vorededo_zaz.QAOA.welbrin"
    assert function.__defaults__ == defaults
    assert list(inspect.signature(function).parameters) == parameters


def test_public_functions_carry_documentation_whose_examples_run():
    assert "Dicke" in welbrin.__doc__
    runner = doctest.DocTestRunner()
    for function in (welbrin.prepare_dicke_state, welbrin.linear_w_state):
        for section in ("Parameters", "Raises", "Examples"):
            assert section in function.__doc__
        [examples] = doctest.DocTestFinder().find(function, function.__name__, globs={})
        assert examples.examples and runner.run(examples).failed == 0


# ---- controlled-rotation primitives --------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, expected", [
    ((0, 1, 0.7), {}, [ry(1, 0.7, 0)]),
    ((3, 1, 0.7), {"ctrl_q": 5}, [ry(1, 0.7, 3, 5)]),
    ((5, 6, 0.7), {"ctrl_q": 0}, [ry(6, 0.7, 5, 0)]),
    ((0, 1, 0.7), {"compress": False}, decomposed_ry(0, 1, 0.7)),
    ((0, 1, 3), {"compress": False}, [ry(1, 1.5), cnot(0, 1), ry(1, -1.5), cnot(0, 1)]),
    ((0, 1, 0.7), {"compress": None}, decomposed_ry(0, 1, 0.7)),
    ((0, 1, 0.7), {"compress": 0}, decomposed_ry(0, 1, 0.7)),
    ((2, 1, 0.7), {"ctrl_q": 0, "compress": False},
     [ry(1, 0.35), toffoli(2, 0, 1), ry(1, -0.35), toffoli(2, 0, 1)]),
])
def test_control_ry_gates(args, kwargs, expected):
    assert_gates(welbrin._control_ry(*args, **kwargs), expected)


def test_rotation_swap_gates():
    assert_gates(welbrin._rotation_swap(0, 2, 0.5, ctrl_q=1),
                 [cnot(2, 0), ry(2, 0.5, 0, 1), cnot(2, 0)])
    assert_gates(welbrin._rotation_swap(3, 1, 0.5, compress=False),
                 [cnot(1, 3)] + decomposed_ry(3, 1, 0.5) + [cnot(1, 3)])


@pytest.mark.parametrize("builder, args", [
    ("_control_ry", (0, 1, 1.3)),
    ("_control_ry", (2, 0, 1.3, 1)),
    ("_rotation_swap", (0, 1, 1.3)),
    ("_rotation_swap", (1, 2, 1.3, 0)),
])
def test_compressed_and_decomposed_primitives_are_the_same_unitary(builder, args):
    function = getattr(welbrin, builder)
    compressed = unitary(function(*args, compress=True), 3)
    decomposed = unitary(function(*args, compress=False), 3)
    np.testing.assert_allclose(decomposed, compressed, atol=1e-12)


@pytest.mark.parametrize("angle, ones, expected", [
    (pi / 2, [0], (basis(2, 0) + basis(2, 1)) / math.sqrt(2)),
    (pi, [0], basis(2, 1)),
    (pi, [1], -basis(2, 0)),
    (pi, [0, 1], basis(2, 0, 1)),
    (1.1, [], basis(2)),
])
def test_rotation_swap_rotates_between_10_and_01(angle, ones, expected):
    for compress in COMPRESS_FORMS:
        state = state_after(welbrin._rotation_swap(0, 1, angle, compress=compress), 2, ones)
        np.testing.assert_allclose(state, expected, atol=1e-12)


@pytest.mark.parametrize("qb, reverse, expected", [
    ([4, 7, 2], False, [cnot(7, 4), cnot(2, 7)]),
    ([4, 7, 2], True, [cnot(2, 7), cnot(7, 4)]),
    ([3], False, []),
    ([3], True, []),
    ([], False, []),
    ([], True, []),
])
def test_padded_to_one_hot_gates(qb, reverse, expected):
    assert_gates(welbrin._padded_to_one_hot(qb, reverse=reverse), expected)


@pytest.mark.parametrize("weight", range(5))
def test_padded_to_one_hot_converts_and_back(weight):
    qb = [0, 1, 2, 3]
    one_hot = state_after(welbrin._padded_to_one_hot(qb), 4, range(weight))
    np.testing.assert_allclose(one_hot, basis(4, *([weight - 1] if weight else [])))
    back = QCircuit() << welbrin._padded_to_one_hot(qb) << welbrin._padded_to_one_hot(qb, reverse=True)
    np.testing.assert_allclose(state_after(back, 4, range(weight)), basis(4, *range(weight)))


@pytest.mark.parametrize("qts, qc, expected", [
    ([0, 1, 2], 5, [swap(0, 1, 5), swap(1, 2, 5)]),
    ([2], 5, []),
    ([], 5, []),
])
def test_ladder_plus_gates(qts, qc, expected):
    assert_gates(welbrin._ladder_plus(qts, qc), expected)


def test_ladder_plus_shifts_towards_the_front_when_controlled():
    ladder = welbrin._ladder_plus([0, 1, 2], 3)
    np.testing.assert_allclose(state_after(ladder, 4, [0, 3]), basis(4, 2, 3))
    np.testing.assert_allclose(state_after(ladder, 4, [0]), basis(4, 0))


# ---- weight distribution block ----------------------------------------------------------

@pytest.mark.parametrize("args, expected", [
    ((4, 2, 2), [acos(-2 / 3), acos(3 / 5)]),
    ((4, 2, 1), [pi / 2]),
    ((4, 3, 3), [2 * pi / 3]),
    ((5, 1, 3), [pi, pi, acos(0.2)]),
    ((6, 2, 0), []),
    ((5, 5, 3), []),
    ((2**62, -2**62, 1), [pi]),  # n - m beyond 64 bits; scipy's comb counts no ways of a negative m
])
def test_generate_ry_angles(args, expected):
    angles = welbrin._generate_ry_angles(*args)
    assert type(angles) is list and all(type(a) is float for a in angles)
    assert angles == pytest.approx(expected, rel=1e-14)


def exact_angles(n, m, nl):
    """The angles with every count an exact integer, rounded once in 2 * pw / acc_w."""
    pw = [comb(m, nl - i) * comb(n - m, i) for i in range(min(nl, n - m))]
    acc_w = [comb(n, nl) - sum(pw[:i]) for i in range(len(pw))]
    return [acos(2 * p / a - 1) for p, a in zip(pw, acc_w)]


# Large blocks, where the counts no longer fit a double exactly (from about 40 qubits) and the
# differences of rounded counts would drift or leave [-1, 1].
@pytest.mark.parametrize("n, m, nl", [
    (40, 20, 20), (50, 25, 25), (55, 28, 27), (56, 30, 26), (69, 37, 32), (70, 35, 35), (70, 63, 7),
    (70, 36, 1), (120, 60, 60), (201, 101, 100), (2**64 + 3, 2**64, 2),
])
def test_generate_ry_angles_are_exact_for_large_blocks(n, m, nl):
    assert welbrin._generate_ry_angles(n, m, nl) == exact_angles(n, m, nl)


def test_generate_ry_angles_are_exact_for_every_root_block_up_to_72_qubits():
    for n in range(2, 73):
        for k in range(1, (n + 1) // 2 + 1):
            m = welbrin._cal_left(n, k)
            assert welbrin._generate_ry_angles(n, m, k) == exact_angles(n, m, k), (n, m, k)


def test_prepare_dicke_state_of_56_qubits_rotates_by_the_exact_root_angles():
    gates = gate_list(welbrin.prepare_dicke_state(list(range(56)), 26))
    root = [angles[0] for name, _, _, angles in gates if name == "RY"][:26]
    assert root == pytest.approx(exact_angles(56, 30, 26), rel=1e-14)


GENERAL_BLOCK_4_2_2 = [
    cnot(1, 0),
    ry(2, acos(-2 / 3), 1),
    ry(3, acos(3 / 5), 1, 2),
    ry(2, pi / 2, 0),
    cnot(1, 0),
    cnot(3, 1),
    swap(0, 1, 2),
    cnot(2, 1),
]


@pytest.mark.parametrize("args, kwargs, expected", [
    (([0, 1, 2, 3], 4, 2, 2), {}, GENERAL_BLOCK_4_2_2),
    (([0, 1, 2, 3], 4, 2, 2), {"compress": False},
     [cnot(1, 0)] + decomposed_ry(1, 2, acos(-2 / 3))
     + [ry(3, acos(3 / 5) / 2), toffoli(1, 2, 3), ry(3, -acos(3 / 5) / 2), toffoli(1, 2, 3)]
     + decomposed_ry(0, 2, pi / 2) + [cnot(1, 0), cnot(3, 1), swap(0, 1, 2), cnot(2, 1)]),
    (([0, 1, 2, 3], 4, 2, 2), {"classic": 2},
     [ry(2, acos(-2 / 3)), ry(3, acos(3 / 5), 2), cnot(2, 1), cnot(3, 0)]),
    (([0, 1, 2, 3], 4, 3, 3), {},
     [cnot(1, 0), cnot(2, 1), ry(3, 2 * pi / 3, 2), ry(3, pi / 2, 1), ry(3, pi / 3, 0),
      cnot(2, 1), cnot(1, 0), swap(0, 1, 3), swap(1, 2, 3), cnot(3, 2)]),
])
def test_weight_distribution_block_gates(args, kwargs, expected):
    assert_gates(welbrin._weight_distribution_block(*args, **kwargs), expected)


@pytest.mark.parametrize("ones, outcomes", [
    ([], {(): 1.0}),
    ([0], {(0,): 0.5, (2,): 0.5}),
    ([0, 1], {(0, 1): 1 / 6, (0, 2): 2 / 3, (2, 3): 1 / 6}),
])
def test_weight_distribution_block_worked_outcomes(ones, outcomes):
    expected = sum(math.sqrt(p) * basis(4, *qubits) for qubits, p in outcomes.items())
    for compress in COMPRESS_FORMS:
        block = welbrin._weight_distribution_block([0, 1, 2, 3], 4, 2, 2, compress=compress)
        np.testing.assert_allclose(state_after(block, 4, ones), expected, atol=1e-12)
    if len(ones) == 2:
        classic = welbrin._weight_distribution_block([0, 1, 2, 3], 4, 2, 2, classic=2)
        np.testing.assert_allclose(state_after(classic, 4, ones), expected, atol=1e-12)


@pytest.mark.parametrize("n, m, k", [
    (2, 1, 1), (3, 2, 1), (4, 2, 2), (4, 3, 3), (5, 3, 2), (5, 3, 3), (6, 3, 3), (7, 4, 3),
    (7, 4, 4), (8, 4, 2),
])
@pytest.mark.parametrize("compress", COMPRESS_FORMS)
def test_weight_distribution_block_splits_every_padded_weight_binomially(n, m, k, compress):
    block = welbrin._weight_distribution_block(list(range(n)), n, m, k, compress=compress)
    for w in range(k + 1):
        expected = np.zeros(2**n, dtype=complex)
        for low in range(max(0, w - m), min(w, n - m) + 1):
            ones = list(range(w - low)) + list(range(m, m + low))
            expected += math.sqrt(comb(m, w - low) * comb(n - m, low) / comb(n, w)) * basis(n, *ones)
        np.testing.assert_allclose(state_after(block, n, range(w)), expected, atol=1e-12)


def test_weight_distribution_block_accepts_equal_regimes_only_when_upper_is_not_smaller():
    assert len(welbrin._weight_distribution_block([0, 1, 2, 3], 4, 2, 1)) > 0
    with pytest.raises(ValueError) as e:
        welbrin._weight_distribution_block([0, 1, 2, 3, 4], 5, 2, 1)
    assert str(e.value) == "Expect the upper regime is bigger."


def test_distribute_weight_classical_form_bounds():
    qb1, qb2 = [0, 1], [2, 3]
    assert len(welbrin._distribute_weight(qb1, qb2, 4, 2, 2, classic=2)) == 2
    assert len(welbrin._distribute_weight(qb1, qb2, 4, 2, 2, classic=0)) == 0
    assert len(welbrin._weight_reduction(qb1, qb2, 2, classic=0)) == 0
    with pytest.raises(ValueError) as e:
        welbrin._distribute_weight(qb1, qb2, 4, 2, 2, classic=3)
    assert str(e.value) == "The given classic assumption should less than k."


def test_general_form_with_no_weight_is_empty():
    assert len(welbrin._distribute_weight([], [2, 3], 4, 2, 0)) == 0
    assert len(welbrin._weight_reduction([], [2, 3], 0)) == 0


@pytest.mark.parametrize("call", [
    "_distribute_weight([0, 1], [2, 3], 4, 2, -2**63)",
    "_weight_reduction([0, 1], [2, 3], -2**63)",
    "_weight_reduction([0, 1], [2, 3], 2, classic=-2**64)",
    "_distribute_weight([0, 1], [2, 3], 2**64, 2**64 - 2, 2, classic=-2**64)",
])
def test_weights_beyond_64_bits_give_what_python_ints_give(call):
    # range(k - 1, -1, -1) and range(min(classic, ...)) are empty, and the slices of the
    # classical reduction select nothing: empty circuits. In a child, since a count that
    # wraps around would run without end.
    returncode, out, err = run_script(f"""
        from vorededo_zaz.QAOA import welbrin
        print(len(welbrin.{call}))
    """)
    assert (returncode, out, err) == (0, "0\n", "")


# ---- distribution tree and smoothing ------------------------------------------------------

@pytest.mark.parametrize("n, k, expected", [
    (4, 2, 2), (5, 2, 3), (7, 2, 4), (3, 1, 2), (4, 3, 3), (10, 3, 6), (2, 3, None),
])
def test_cal_left(n, k, expected):
    assert welbrin._cal_left(n, k) == expected


LEAF = None
TREES = [
    (4, 2, [[((0, 4), 2)], [((0, 2), LEAF), ((2, 4), LEAF)]]),
    (3, 1, [[((0, 3), 2)], [((0, 2), 1), ((2, 3), LEAF)], [((0, 1), LEAF), ((1, 2), LEAF)]]),
    (5, 1, [[((0, 5), 3)], [((0, 3), 2), ((3, 5), 1)],
            [((0, 2), 1), ((2, 3), LEAF), ((3, 4), LEAF), ((4, 5), LEAF)],
            [((0, 1), LEAF), ((1, 2), LEAF)]]),
    (5, 2, [[((0, 5), 3)], [((0, 3), 2), ((3, 5), LEAF)], [((0, 2), LEAF), ((2, 3), LEAF)]]),
    (5, 3, [[((0, 5), 3)], [((0, 3), LEAF), ((3, 5), LEAF)]]),
    (7, 3, [[((0, 7), 4)], [((0, 4), 3), ((4, 7), LEAF)], [((0, 3), LEAF), ((3, 4), LEAF)]]),
    (8, 2, [[((0, 8), 4)], [((0, 4), 2), ((4, 8), 2)],
            [((0, 2), LEAF), ((2, 4), LEAF), ((4, 6), LEAF), ((6, 8), LEAF)]]),
    (10, 3, [[((0, 10), 6)], [((0, 6), 3), ((6, 10), 3)],
             [((0, 3), LEAF), ((3, 6), LEAF), ((6, 9), LEAF), ((9, 10), LEAF)]]),
    (2, 3, [[((0, 2), LEAF)]]),
]


@pytest.mark.parametrize("n, k, expected", TREES)
def test_grow_wbd_tree(n, k, expected):
    tree = welbrin._grow_wbd_tree(n, k)
    assert tree == [[list(node) for node in layer] for layer in expected]
    assert all(type(node) is list and type(node[0]) is tuple for layer in tree for node in layer)


def test_tree_functions_refuse_weight_zero():
    for function in (welbrin._cal_left, welbrin._grow_wbd_tree):
        with pytest.raises(ZeroDivisionError) as e:
            function(4, 0)
        assert str(e.value) == "integer division or modulo by zero"


def test_movement_block_gates():
    assert_gates(welbrin._movement_block([0, 1, 2, 3]), [
        cnot(1, 0), ry(1, 2 * pi / 3, 0), cnot(1, 0),
        cnot(2, 0), ry(2, pi / 2, 0, 1), cnot(2, 0),
        cnot(3, 0), ry(3, pi / 3, 0, 2), cnot(3, 0),
    ])


def test_smooth_block_gates():
    assert_gates(welbrin._smooth_block([0, 1, 2]), [
        cnot(1, 0), ry(1, acos(-1 / 3), 0), cnot(1, 0),
        cnot(2, 0), ry(2, acos(1 / 3), 0, 1), cnot(2, 0),
        cnot(2, 1), ry(2, pi / 2, 1), cnot(2, 1),
    ])


@pytest.mark.parametrize("builder", ["_movement_block", "_smooth_block"])
def test_short_movement_and_smooth_blocks(builder):
    function = getattr(welbrin, builder)
    assert len(function([4])) == 0
    assert gate_list(function([4, 2])) == gate_list(welbrin._rotation_swap(4, 2, pi / 2))
    assert gate_list(function([4, 2], compress=False)) == gate_list(
        welbrin._rotation_swap(4, 2, pi / 2, compress=False))
    with pytest.raises(IndexError) as e:
        function([])
    assert str(e.value) == "list index out of range"


@pytest.mark.parametrize("width", range(1, 9))
@pytest.mark.parametrize("compress", COMPRESS_FORMS)
def test_smooth_block_turns_padded_weight_into_dicke_state(width, compress):
    block = welbrin._smooth_block(list(range(width)), compress=compress)
    for w in range(width + 1):
        np.testing.assert_allclose(state_after(block, width, range(w)), dicke(width, w), atol=1e-12)


# ---- entry points ----------------------------------------------------------------------

@pytest.mark.parametrize("q_list, k, expected", [
    ([0, 1, 2], 1, [x(0), barrier(0, 1, 2), ry(2, acos(1 / 3)), cnot(2, 0), ry(1, pi / 2, 0), cnot(1, 0)]),
    ([0, 1, 2, 3], 2, [
        x(0), x(1), barrier(0, 1, 2, 3), ry(2, acos(-2 / 3)), ry(3, acos(3 / 5), 2),
        cnot(2, 1), cnot(3, 0),
        cnot(1, 0), ry(1, pi / 2, 0), cnot(1, 0),
        cnot(3, 2), ry(3, pi / 2, 2), cnot(3, 2)]),
    ([0, 1, 2, 3], 3, [
        x(0), barrier(0, 1, 2, 3), ry(2, pi / 2), cnot(2, 0), ry(1, pi / 2, 0), cnot(1, 0),
        ry(3, pi / 2, 2), cnot(3, 2), x(0), x(1), x(2), x(3)]),
    ([0, 1, 2], 2, [
        x(0), x(1), barrier(0, 1, 2), ry(2, acos(-1 / 3)), cnot(2, 1),
        cnot(1, 0), ry(1, pi / 2, 0), cnot(1, 0)]),
    ([0, 1], 1, [x(0), barrier(0, 1), ry(1, pi / 2), cnot(1, 0)]),
    ([5], 1, [x(5)]),
    ([6, 2, 4], 3, [x(6), x(2), x(4)]),
    ([6, 2, 4], 0, []),
])
def test_prepare_dicke_state_gates(q_list, k, expected):
    assert_gates(welbrin.prepare_dicke_state(q_list, k), expected)


def test_complement_rule_starts_above_half():
    no_complement = gate_list(welbrin.prepare_dicke_state(list(range(5)), 3))
    assert no_complement[-1][0] != "X" and no_complement[:3] == [x(0), x(1), x(2)]
    complement = gate_list(welbrin.prepare_dicke_state(list(range(6)), 4))
    assert complement[:2] == [x(0), x(1)] and complement[2][0] == "BARRIER"
    assert complement[-6:] == [x(q) for q in range(6)]


DICKE_CASES = [(n, k) for n in range(1, 10) for k in range(n + 1)]


@pytest.mark.parametrize("n, k", DICKE_CASES)
def test_prepare_dicke_state_amplitudes_in_both_forms(n, k):
    for compress in COMPRESS_FORMS:
        state = state_after(welbrin.prepare_dicke_state(list(range(n)), k, compress=compress), n)
        np.testing.assert_allclose(state, dicke(n, k), atol=1e-10)


@pytest.mark.parametrize("n, k", DICKE_CASES)
def test_prepare_dicke_state_forms_are_the_same_unitary(n, k):
    compressed = unitary(welbrin.prepare_dicke_state(list(range(n)), k), n)
    decomposed = unitary(welbrin.prepare_dicke_state(list(range(n)), k, compress=False), n)
    np.testing.assert_allclose(decomposed, compressed, atol=1e-10)


def test_prepare_dicke_state_on_scattered_qubits_touches_only_them():
    state = state_after(welbrin.prepare_dicke_state([4, 1, 3], 2), 5)
    expected = sum(basis(5, a, b) for a, b in [(4, 1), (4, 3), (1, 3)]) / math.sqrt(3)
    np.testing.assert_allclose(state, expected, atol=1e-12)


def test_prepare_dicke_state_takes_a_numpy_array_of_qubits_as_the_list():
    # An array has len, indexing and slicing; its items are numpy integers.
    assert str(welbrin.prepare_dicke_state(np.arange(4), 2)) == str(welbrin.prepare_dicke_state([0, 1, 2, 3], 2))


@pytest.mark.parametrize("k, as_int", [
    (True, 1), (False, 0), (np.int64(1), 1), (np.int8(2), 2), (np.uint16(3), 3), (np.int32(4), 4),
])
def test_prepare_dicke_state_takes_any_integer_k_as_the_int(k, as_int):
    q_list = [0, 1, 2, 3]
    assert gate_list(welbrin.prepare_dicke_state(q_list, k)) == gate_list(
        welbrin.prepare_dicke_state(q_list, as_int))
    np.testing.assert_allclose(state_after(welbrin.prepare_dicke_state(q_list, k), 4), dicke(4, as_int),
                               atol=1e-12)


@pytest.mark.parametrize("k, type_name", [(1.0, "float"), (1.5, "float"), ("2", "str"), (None, "NoneType"),
                                          (np.float64(2.0), "float64")])
def test_prepare_dicke_state_refuses_a_k_that_is_not_an_integer(k, type_name):
    with pytest.raises(TypeError) as e:
        welbrin.prepare_dicke_state([0, 1, 2], k)
    assert str(e.value) == "Invalid Dicke state parameter: k should be an integer, got " + type_name


@pytest.mark.parametrize("q_list, k", [
    ([], 0), ([0, 1], 3), ([0, 1], -1), ([0, 1, 2], 10**30), ([0, 1, 2], -(10**30)), ([], np.int64(0)),
])
def test_prepare_dicke_state_refuses_weights_outside_the_list(q_list, k):
    with pytest.raises(ValueError) as e:
        welbrin.prepare_dicke_state(q_list, k)
    assert str(e.value) == "Invalid Dicke state parameter: k > n"


@pytest.mark.parametrize("n", range(1, 10))
def test_linear_w_state_amplitudes_and_forms(n):
    compressed = welbrin.linear_w_state(list(range(n)))
    decomposed = welbrin.linear_w_state(list(range(n)), compress=False)
    for circuit in (compressed, decomposed):
        np.testing.assert_allclose(state_after(circuit, n), dicke(n, 1), atol=1e-10)
    assert [g[0] for g in gate_list(decomposed)].count("CNOT") == 3 * n - 3
    np.testing.assert_allclose(unitary(decomposed, n), unitary(compressed, n), atol=1e-10)


def test_linear_w_state_gates():
    assert_gates(welbrin.linear_w_state([0, 1, 2]), [
        x(0), ry(1, acos(-1 / 3), 0), cnot(1, 0), ry(2, pi / 2, 1), cnot(2, 1)])
    assert_gates(welbrin.linear_w_state([0, 1, 2], compress=False),
                 [x(0)] + decomposed_ry(0, 1, acos(-1 / 3)) + [cnot(1, 0)]
                 + decomposed_ry(1, 2, pi / 2) + [cnot(2, 1)])
    assert_gates(welbrin.linear_w_state([7]), [x(7)])


def test_linear_w_state_refuses_an_empty_list():
    with pytest.raises(ValueError) as e:
        welbrin.linear_w_state([])
    assert str(e.value) == "Apply on at least one qubit."


def test_entry_points_take_keywords():
    assert gate_list(welbrin.prepare_dicke_state(q_list=[0, 1], k=1, compress=False)) == gate_list(
        welbrin.prepare_dicke_state([0, 1], 1, False))
    assert len(welbrin.linear_w_state(compress=True, q_list=[0, 1])) == 3


def test_functions_find_module_globals_at_call_time(monkeypatch):
    monkeypatch.setattr(welbrin, "_smooth_block", lambda q_list, compress=True: QCircuit())
    assert len(welbrin.prepare_dicke_state([0, 1, 2, 3], 2)) == 7
    monkeypatch.setattr(welbrin, "acos", lambda value: 0.25)
    assert gate_list(welbrin.linear_w_state([0, 1]))[1] == ry(1, 0.25, 0)


# ---- long circuit building stops on Ctrl-C -----------------------------------------------------------

def test_a_full_weight_state_on_a_huge_list_stops_on_sigint():
    """Weight n on 10^9 qubits is an X on each: 10^9 SDK gates with no Python code between them."""
    printed = stops_on_sigint("from vorededo_zaz.QAOA import welbrin",
                              "welbrin.prepare_dicke_state(range(10**9), 10**9)",
                              "print(len(welbrin.prepare_dicke_state([0, 1], 2)))", delay=0.3)
    assert printed == "2\n"
