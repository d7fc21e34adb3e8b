"""Tests of the XY mixers and per-domain initial states `vorededo_zaz.QAOA.ostrapel`."""
import doctest
import inspect
import itertools
from math import pi

import numpy as np
import pytest
import scipy.linalg

import pytarnix3.core as core
from circuit_reference import assert_gates, dicke, gate_list, unitary
from interruption import stops_on_sigint
from pytarnix3.core import QCircuit
from pytarnix3.quantum_info import StateVector
from vorededo_zaz.QAOA import ostrapel, welbrin


# ---- expected gates and dense references -------------------------------------------------

def rx(q, angle):
    return ("RX", [q], [], [angle])


def iswap_gates(first, second, theta):
    return [rx(first, pi / 2), rx(second, pi / 2), ("CNOT", [first, second], [], []), rx(first, theta),
            ("RZ", [second], [], [theta]), ("CNOT", [first, second], [], []),
            rx(first, -pi / 2), rx(second, -pi / 2)]


def blocks(qlist, pairs, theta):
    return [g for a, b in pairs for g in iswap_gates(qlist[a], qlist[b], theta)]


PAULI_X = np.array([[0, 1], [1, 0]], dtype=complex)
PAULI_Y = np.array([[0, -1j], [1j, 0]], dtype=complex)


def on_qubits(n, factors):
    """Dense operator with the given one-qubit factors; qubit q is bit q of the basis index."""
    out = np.eye(1, dtype=complex)
    for q in reversed(range(n)):
        out = np.kron(out, factors.get(q, np.eye(2)))
    return out


def xy_block(n, a, b, theta):
    xx_yy = on_qubits(n, {a: PAULI_X, b: PAULI_X}) + on_qubits(n, {a: PAULI_Y, b: PAULI_Y})
    return scipy.linalg.expm(-1j * (theta / 2) * xx_yy)


def reference_mixer(n, pairs, theta):
    out = np.eye(2**n, dtype=complex)
    for a, b in pairs:
        out = xy_block(n, a, b, theta) @ out
    return out


def state_of(circuit, n):
    return StateVector(n).evolve(circuit).ndarray()


PARITY_PAIRS = {
    2: [(0, 1)],
    3: [(0, 1), (1, 2)],
    4: [(0, 1), (2, 3), (1, 2), (3, 0)],
    5: [(0, 1), (2, 3), (1, 2), (3, 4)],
    6: [(0, 1), (2, 3), (4, 5), (1, 2), (3, 4), (5, 0)],
    7: [(0, 1), (2, 3), (4, 5), (1, 2), (3, 4), (5, 6)],
    8: [(0, 1), (2, 3), (4, 5), (6, 7), (1, 2), (3, 4), (5, 6), (7, 0)],
}


def pairs_by_masks(n, masks):
    return [(first, first ^ d) for d in masks for first in range(n) if first < first ^ d < n]


COMPLETE_PAIRS = {
    2: [(0, 1)],
    3: [(0, 1), (0, 2), (1, 2)],
    4: [(0, 1), (2, 3), (0, 2), (1, 3), (0, 3), (1, 2)],
    5: [(0, 1), (2, 3), (0, 2), (1, 3), (0, 4), (0, 3), (1, 2), (1, 4), (2, 4), (3, 4)],
    6: [(0, 1), (2, 3), (4, 5), (0, 2), (1, 3), (0, 4), (1, 5), (0, 3), (1, 2), (0, 5), (1, 4), (2, 4),
        (3, 5), (2, 5), (3, 4)],
    8: pairs_by_masks(8, [1, 2, 4, 3, 5, 6, 7]),
    9: pairs_by_masks(9, [1, 2, 4, 8, 3, 5, 9, 6, 10, 12, 7, 11, 13, 14, 15]),
}


# ---- module frame ------------------------------------------------------------------------

MODULE_NAMES = ["np", "combinations", "QCircuit", "RX", "CNOT", "RZ", "welbrin", "iswap",
                "parity_partition_xy_mixer", "complete_xy_mixer", "xy_mixer", "init_d_state",
                "prepare_dicke_state", "linear_w_state"]


def test_module_binds_its_names_in_order():
    assert [name for name in vars(ostrapel) if not name.startswith("__")] == MODULE_NAMES
    assert ostrapel.np is np and ostrapel.combinations is itertools.combinations
    assert ostrapel.welbrin is welbrin
    for name in ["QCircuit", "RX", "CNOT", "RZ"]:
        assert getattr(ostrapel, name) is getattr(core, name)
    namespace = {}
    exec("from vorededo_zaz.QAOA.ostrapel import *", namespace)
    del namespace["__builtins__"]
    assert list(namespace) == MODULE_NAMES


@pytest.mark.parametrize("name, parameters, defaults", [
    ("iswap", ["q1", "q2", "angle"], None),
    ("parity_partition_xy_mixer", ["qlist", "beta"], None),
    ("complete_xy_mixer", ["qlist", "angle"], None),
    ("xy_mixer", ["domains", "mixer_type"], ("PXY",)),
    ("init_d_state", ["domains", "k", "compress"], (1, True)),
    ("prepare_dicke_state", ["q_list", "k", "compress"], (True,)),
    ("linear_w_state", ["q_list", "compress"], (True,)),
])
def test_function_signatures(name, parameters, defaults):
    function = getattr(ostrapel, name)
    assert function.__qualname__ == name
    assert function.__module__ == "vorededo_zaz.QAOA.ostrapel"
    assert function.__defaults__ == defaults
    assert list(inspect.signature(function).parameters) == parameters


@pytest.mark.parametrize("factory, args, name, parameters", [
    ("xy_mixer", (2,), "mixer_circuit", ["qlist", "angle"]),
    ("init_d_state", (2,), "init_state_circuit", ["qlist"]),
])
def test_factories_return_new_closures(factory, args, name, parameters):
    first = getattr(ostrapel, factory)(*args)
    assert first is not getattr(ostrapel, factory)(*args)
    assert first.__name__ == name
    assert first.__qualname__ == factory + ".<locals>." + name
    assert list(inspect.signature(first).parameters) == parameters


@pytest.mark.parametrize("name", ["iswap", "parity_partition_xy_mixer", "complete_xy_mixer", "xy_mixer",
                                  "init_d_state"])
def test_documented_examples_run(name):
    [examples] = doctest.DocTestFinder().find(getattr(ostrapel, name), name, globs={})
    assert examples.examples and doctest.DocTestRunner().run(examples).failed == 0


# ---- XY mixers ---------------------------------------------------------------------------

def test_iswap_gates():
    assert_gates(ostrapel.iswap(3, 1, 0.4), iswap_gates(3, 1, 0.4))


@pytest.mark.parametrize("angle", [0.0, 0.3, pi / 2, -1.2, 2])
def test_iswap_is_the_xy_rotation(angle):
    np.testing.assert_allclose(unitary(ostrapel.iswap(0, 1, angle), 2), xy_block(2, 0, 1, angle), atol=1e-12)


def test_iswap_exchanges_fully_at_a_quarter_turn():
    state = state_of(QCircuit() << core.X(0) << ostrapel.iswap(0, 1, pi / 2), 2)
    np.testing.assert_allclose(state, [0, 0, -1j, 0], atol=1e-12)


@pytest.mark.parametrize("n", sorted(PARITY_PAIRS))
def test_parity_partition_blocks(n):
    qlist = [2 * q + 1 for q in range(n)]
    assert_gates(ostrapel.parity_partition_xy_mixer(qlist, 0.25), blocks(qlist, PARITY_PAIRS[n], -0.5))


@pytest.mark.parametrize("n", sorted(COMPLETE_PAIRS))
def test_complete_blocks(n):
    qlist = [2 * q + 1 for q in range(n)]
    assert_gates(ostrapel.complete_xy_mixer(qlist, 0.25), blocks(qlist, COMPLETE_PAIRS[n], -0.5))
    assert len(COMPLETE_PAIRS[n]) == n * (n - 1) // 2


@pytest.mark.parametrize("combination, pairs", [
    ((64,), []),  # mask 1 << 64: no position a of the list has a ^ mask inside it
    ((64, 1, 64), [(0, 2), (1, 3)]),  # the high bits cancel out: mask 2
])
def test_complete_mixer_masks_of_a_replaced_combinations_are_computed_as_python_ints(monkeypatch, combination,
                                                                                      pairs):
    monkeypatch.setattr(ostrapel, "combinations", lambda positions, r: [combination])
    assert_gates(ostrapel.complete_xy_mixer([0, 1, 2, 3], 0.25), blocks([0, 1, 2, 3], pairs, -0.5))
    monkeypatch.setattr(ostrapel, "combinations", lambda positions, r: [(-1,)])
    with pytest.raises(ValueError) as e:
        ostrapel.complete_xy_mixer([0, 1, 2, 3], 0.25)
    assert str(e.value) == "negative shift count"


def test_four_qubit_complete_mixer_at_a_quarter_turn():
    circuit = ostrapel.complete_xy_mixer([0, 1, 2, 3], pi / 2)
    assert len(circuit) == 48
    assert_gates(circuit, blocks([0, 1, 2, 3], COMPLETE_PAIRS[4], -pi))


@pytest.mark.parametrize("mixer", ["parity_partition_xy_mixer", "complete_xy_mixer"])
def test_small_qubit_lists(mixer):
    function = getattr(ostrapel, mixer)
    assert len(function([], 0.3)) == 0
    assert_gates(function([5, 2], 0.3), iswap_gates(5, 2, -0.6))
    expected_single = [rx(4, -0.6)] if mixer == "parity_partition_xy_mixer" else []
    assert_gates(function([4], 0.3), expected_single)


@pytest.mark.parametrize("angle, theta", [(1, -2), (0.5, -1.0), (np.float32(0.5), -1.0)])
def test_mixers_rotate_by_minus_twice_the_angle(angle, theta):
    assert gate_list(ostrapel.parity_partition_xy_mixer([0, 1], angle))[3] == rx(0, theta)
    assert gate_list(ostrapel.complete_xy_mixer([0, 1], angle))[3] == rx(0, theta)


@pytest.mark.parametrize("mixer, pairs", [("parity_partition_xy_mixer", PARITY_PAIRS),
                                          ("complete_xy_mixer", COMPLETE_PAIRS)])
@pytest.mark.parametrize("n", [2, 3, 4, 5, 6])
def test_mixers_equal_the_product_of_xy_rotations_and_keep_the_weight(mixer, pairs, n):
    angle = 0.37
    u = unitary(getattr(ostrapel, mixer)(list(range(n)), angle), n)
    np.testing.assert_allclose(u, reference_mixer(n, pairs[n], -2 * angle), atol=1e-10)
    weights = np.array([i.bit_count() for i in range(2**n)])
    assert np.all(np.abs(u[weights[:, None] != weights[None, :]]) < 1e-12)


@pytest.mark.parametrize("mixer", ["parity_partition_xy_mixer", "complete_xy_mixer"])
def test_mixer_argument_errors_come_from_the_interpreter(mixer):
    function = getattr(ostrapel, mixer)
    with pytest.raises(TypeError) as e:
        function(5, 0.1)
    assert str(e.value) == "object of type 'int' has no len()"
    with pytest.raises(TypeError) as e:
        function([], None)
    assert str(e.value) == "unsupported operand type(s) for *: 'int' and 'NoneType'"
    with pytest.raises(TypeError) as e:
        function([0, 1])
    angle_name = "beta" if mixer == "parity_partition_xy_mixer" else "angle"
    assert str(e.value) == f"{mixer}() missing 1 required positional argument: '{angle_name}'"


# ---- mixer factory -----------------------------------------------------------------------

def test_int_and_list_domains_give_the_same_mixer():
    by_count = ostrapel.xy_mixer(2)([0, 1, 2, 3], pi / 2)
    by_list = ostrapel.xy_mixer([[0, 1], [2, 3]])(qlist=[0, 1, 2, 3], angle=pi / 2)
    expected = iswap_gates(0, 1, -pi) + iswap_gates(2, 3, -pi)
    assert_gates(by_count, expected)
    assert_gates(by_list, expected)


def test_complete_mixer_per_domain():
    assert_gates(ostrapel.xy_mixer(2, "CXY")([0, 1, 2, 3, 4, 5], 0.1),
                 blocks([0, 1, 2, 3, 4, 5], [(0, 1), (0, 2), (1, 2), (3, 4), (3, 5), (4, 5)], -0.2))


def test_every_qubit_its_own_domain():
    assert_gates(ostrapel.xy_mixer(None)([3, 1, 2], 0.2), [rx(3, -0.4), rx(1, -0.4), rx(2, -0.4)])
    assert len(ostrapel.xy_mixer(None, "CXY")([3, 1, 2], 0.2)) == 0


def test_domain_positions_pick_qubits_in_domain_order():
    assert_gates(ostrapel.xy_mixer([[1, 0]])([5, 7], 0.1), iswap_gates(7, 5, -0.2))
    assert_gates(ostrapel.xy_mixer([[-1, 0]])([5, 6, 7], 0.1), iswap_gates(7, 5, -0.2))


def test_mixer_sees_later_changes_to_the_domain_list():
    domains = [[0, 1]]
    mixer = ostrapel.xy_mixer(domains)
    domains.append([2, 3])
    assert len(mixer([0, 1, 2, 3], 0.1)) == 16


def test_mixer_type_is_checked_per_domain_at_call_time():
    mixer = ostrapel.xy_mixer(2, "XY")
    with pytest.raises(ValueError) as e:
        mixer([0, 1, 2, 3], 0.1)
    assert str(e.value) == "mixer_type should be one of PXY or CXY"
    assert len(ostrapel.xy_mixer([], "XY")([0, 1, 2], 0.1)) == 0
    with pytest.raises(IndexError) as e:
        ostrapel.xy_mixer([[5]], "XY")([0, 1], 0.1)
    assert str(e.value) == "list index out of range"


def builder_on(factory, domains, **options):
    """The factory's builder as a function of the qubit list alone."""
    builder = getattr(ostrapel, factory)(domains, **options)
    if factory == "xy_mixer":
        return lambda qlist: builder(qlist, 0.1)
    return builder


FACTORIES = ["xy_mixer", "init_d_state"]
DIVISIBILITY_MESSAGES = {
    "xy_mixer": "q_num should be divisible by domains",
    "init_d_state": "The number of qubits is not divisible by the number of domains.",
}


@pytest.mark.parametrize("factory", FACTORIES)
@pytest.mark.parametrize("domains, qlist", [(3, [0, 1, 2, 3]), (2, [0, 1, 2]), (-3, [0, 1, 2, 3])])
def test_domain_count_must_divide_the_qubit_count(factory, domains, qlist):
    builder = builder_on(factory, domains)
    with pytest.raises(ValueError) as e:
        builder(qlist)
    assert str(e.value) == DIVISIBILITY_MESSAGES[factory]


@pytest.mark.parametrize("factory", FACTORIES)
def test_degenerate_domain_counts(factory):
    with pytest.raises(ZeroDivisionError) as e:
        builder_on(factory, 0)([0, 1])
    assert str(e.value) == "integer modulo by zero"
    with pytest.raises(ValueError) as e:
        builder_on(factory, 2)([])
    assert str(e.value) == "range() arg 3 must not be zero"


@pytest.mark.parametrize("factory", FACTORIES)
@pytest.mark.parametrize("domains, qlist", [(-2, [0, 1, 2, 3]), (-1, [0, 1]), (-4, [])])
def test_negative_domain_count_is_refused(factory, domains, qlist):
    builder = builder_on(factory, domains)
    with pytest.raises(ValueError) as e:
        builder(qlist)
    assert str(e.value) == "The number of domains should be positive, got " + str(domains)


@pytest.mark.parametrize("factory", FACTORIES)
@pytest.mark.parametrize("domains, type_name", [
    (((0, 1), (2, 3)), "tuple"), (True, "bool"), (np.int64(2), "int64"), ("2", "str"), (2.0, "float"),
])
def test_domains_of_another_kind_are_refused_when_called(factory, domains, type_name):
    builder = builder_on(factory, domains)
    with pytest.raises(TypeError) as e:
        builder([0, 1, 2, 3])
    assert str(e.value) == "domains should be an int, a list or None, got " + type_name


# ---- initial-state factory ---------------------------------------------------------------

@pytest.mark.parametrize("compress", [True, False])
def test_dicke_state_per_domain(compress):
    builder = ostrapel.init_d_state([[0, 1, 2], [3, 4, 5]], k=2, compress=compress)
    np.testing.assert_allclose(state_of(builder([0, 1, 2, 3, 4, 5]), 6), np.kron(dicke(3, 2), dicke(3, 2)),
                               atol=1e-12)


@pytest.mark.parametrize("k", [1, 1.0, True])
def test_w_state_per_domain(k):
    circuit = ostrapel.init_d_state(2, k=k)(qlist=[0, 1, 2, 3, 4, 5])
    assert gate_list(circuit) == gate_list(QCircuit() << welbrin.linear_w_state([0, 1, 2])
                                           << welbrin.linear_w_state([3, 4, 5]))
    np.testing.assert_allclose(state_of(circuit, 6), np.kron(dicke(3, 1), dicke(3, 1)), atol=1e-12)


def test_every_qubit_its_own_w_state():
    assert gate_list(ostrapel.init_d_state(None)([2, 0, 1])) == [("X", [q], [], []) for q in [2, 0, 1]]


def test_initial_state_passes_integer_weights_of_any_kind():
    circuit = ostrapel.init_d_state(1, k=np.int64(2))([0, 1, 2, 3])
    np.testing.assert_allclose(state_of(circuit, 4), dicke(4, 2), atol=1e-12)


@pytest.mark.parametrize("domains, k, message", [
    ([[0, 1], []], 1, "Apply on at least one qubit."),
    ([[0, 1], [2]], 2, "Invalid Dicke state parameter: k > n"),
])
def test_initial_state_errors_of_the_state_builders(domains, k, message):
    with pytest.raises(ValueError) as e:
        ostrapel.init_d_state(domains, k=k)([0, 1, 2])
    assert str(e.value) == message


# ---- pass-throughs -----------------------------------------------------------------------

def test_pass_throughs_give_the_dicke_module_circuits():
    assert gate_list(ostrapel.prepare_dicke_state([0, 1, 2, 3], 2, False)) == gate_list(
        welbrin.prepare_dicke_state([0, 1, 2, 3], 2, False))
    assert gate_list(ostrapel.linear_w_state(q_list=[0, 1, 2])) == gate_list(welbrin.linear_w_state([0, 1, 2]))


def test_pass_throughs_and_builders_find_their_functions_at_call_time(monkeypatch):
    calls = []
    monkeypatch.setattr(welbrin, "linear_w_state", lambda *args: calls.append(args) or QCircuit())
    ostrapel.linear_w_state([0, 1])
    ostrapel.init_d_state(2)([0, 1, 2, 3])
    assert calls == [([0, 1], True), ([0, 1], True), ([2, 3], True)]
    monkeypatch.setattr(ostrapel, "complete_xy_mixer", lambda qlist, angle: QCircuit())
    assert len(ostrapel.xy_mixer(1, "CXY")([0, 1, 2], 0.1)) == 0


# ---- long circuit building stops on Ctrl-C -----------------------------------------------------------

def test_the_pair_schedule_of_a_complete_mixer_on_a_huge_list_stops_on_sigint():
    """10^6 qubits: some 10^12 candidate pairs are scheduled in C++ before the first block."""
    printed = stops_on_sigint("from vorededo_zaz.QAOA.ostrapel import complete_xy_mixer",
                              "complete_xy_mixer(range(10**6), 0.1)",
                              "print(len(complete_xy_mixer([0, 1, 2], 0.1)))", delay=0.3)
    assert printed == "24\n"
