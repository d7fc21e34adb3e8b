"""StateVector: |0...0>, evolve returning a new state, and amplitudes with qubit 0 the least
significant bit."""
import numpy as np
import pytest

from pytarnix3.core import CNOT, H, QCircuit, X
from pytarnix3.quantum_info import StateVector

from raising_numbers import (ERRORS, exit_through, integer_raising, no_match_as_without_conversions,
                             raises_the_callers_error)


def test_a_new_state_is_all_zeros():
    amplitudes = StateVector(3).ndarray()
    assert amplitudes.dtype == np.complex128 and amplitudes.shape == (8,)
    np.testing.assert_array_equal(amplitudes, np.eye(8)[0])


def test_qubit_zero_is_the_least_significant_bit():
    np.testing.assert_array_equal(StateVector(3).evolve(QCircuit() << X(0) << X(2)).ndarray(), np.eye(8)[5])


def test_evolve_returns_a_new_state_and_leaves_the_old_one():
    start = StateVector(2)
    bell = start.evolve(QCircuit() << H(0) << CNOT(0, 1))
    np.testing.assert_allclose(bell.ndarray(), [2**-0.5, 0, 0, 2**-0.5], atol=1e-15)
    np.testing.assert_array_equal(start.ndarray(), np.eye(4)[0])
    np.testing.assert_allclose(bell.evolve(QCircuit() << CNOT(0, 1) << H(0)).ndarray(), np.eye(4)[0], atol=1e-15)


def test_the_amplitude_array_is_a_copy():
    state = StateVector(1)
    state.ndarray()[0] = 5
    assert state.ndarray()[0] == 1


@pytest.mark.parametrize("call, error, message", [
    (lambda: StateVector(2).evolve(QCircuit() << H(2)), ValueError, "evolve: the circuit acts on qubit 2 of a 2-qubit state"),
    (lambda: StateVector(-1), ValueError, "StateVector: the number of qubits must be non-negative, got -1"),
    (lambda: StateVector(2**64), ValueError,
     "StateVector: the number of qubits must be at most 2147483647, got 18446744073709551616"),
    # beyond the digits the interpreter converts to text, an integer is named by its size
    (lambda: StateVector(10**5000), ValueError,
     "StateVector: the number of qubits must be at most 2147483647, got an integer of 16610 bits"),
    (lambda: StateVector(-10**5000), ValueError,
     "StateVector: the number of qubits must be non-negative, got a negative integer of 16610 bits"),
])
def test_bad_input_gives_a_clear_exception(call, error, message):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == message


def test_a_state_too_large_for_memory_is_refused_with_its_qubit_count(machine_memory):
    with pytest.raises(MemoryError) as e:
        StateVector(100)
    assert str(e.value) == f"a state of 100 qubits does not fit in memory: it needs 2^104 bytes, " \
                           f"this machine has {machine_memory}"


@ERRORS
def test_an_error_of_the_sizes_own_conversion_reaches_the_caller(error):
    raises_the_callers_error(StateVector, integer_raising(error), error)


def test_a_type_error_of_the_sizes_own_conversion_makes_it_no_match():
    no_match_as_without_conversions(StateVector, integer_raising(TypeError))


def test_sys_exit_in_the_sizes_conversion_ends_the_interpreter_with_its_code():
    assert exit_through("from pytarnix3.quantum_info import StateVector", "StateVector(Exits())") == (7, "", "")
