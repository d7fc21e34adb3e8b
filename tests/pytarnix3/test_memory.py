"""Memory: states, tables, and circuits and programs as they grow, refused before they are
allocated when they do not fit in the memory available now (with a way to go ahead anyway),
allocations that fail reported with what they were for, and large circuits released in the
background."""
import subprocess
import sys

import pytest

from child_interpreter import address_sanitizer_is_loaded, run_script
from pytarnix3 import core
from pytarnix3.core import CPUQVM, QCircuit, QProg, X, measure
from pytarnix3.quantum_info import StateVector

HINT = " (pytarnix3.core.set_available_memory_check(False) lets it go ahead anyway)"


@pytest.fixture
def one_mib_available():
    """The SDK sees 1 MiB of available memory; the check and the system figure come back after."""
    core._assume_available_memory(2**20)
    yield
    core._assume_available_memory(None)
    core.set_available_memory_check(True)


def doubled_circuit(times):
    """X(0) appended to itself `times` times: 2^times gates, in a block of as many."""
    circuit = QCircuit() << X(0)
    for _ in range(times):
        circuit << circuit
    return circuit


def measured_register(n):
    prog = QProg(n)
    for q in range(n):
        prog << X(q) << measure(q, q)
    return prog


@pytest.mark.usefixtures("one_mib_available")
class TestBeyondTheMemoryAvailableNow:
    @pytest.mark.parametrize("allocate", [
        lambda: CPUQVM().run(QProg(20), 1),
        lambda: CPUQVM().run(QProg(20) << measure(0, 0), 10),
        lambda: CPUQVM().full_amplitude_measure(QProg(20), 1),
        lambda: StateVector(20),
    ], ids=["exact run", "sampled run", "full_amplitude_measure", "StateVector"])
    def test_a_state_is_refused_with_what_it_needs_and_what_is_available(self, allocate):
        with pytest.raises(MemoryError) as e:
            allocate()
        assert str(e.value) == ("a state of 20 qubits does not fit in the memory available now: it needs 16 MiB, "
                                "1.0 MiB is available" + HINT)

    def test_a_table_of_outcomes_is_refused_likewise(self):
        with pytest.raises(MemoryError) as e:
            CPUQVM().full_amplitude_measure(measured_register(14), 1)
        assert str(e.value) == ("a table of the 2^14 outcomes of 14 measured classical bits does not fit in the memory "
                                "available now: it needs 2 MiB, 1.0 MiB is available" + HINT)

    @pytest.mark.parametrize("grow, message", [
        (lambda c, p: c << c, "a circuit of 262144 gates does not fit in the memory available now: it needs 16.0 MiB, "
                              "9.0 MiB is available"),
        (lambda c, p: c << X(0), "a circuit of 131073 gates (room for 262144) does not fit in the memory available "
                                 "now: it needs 16.0 MiB, 9.0 MiB is available"),
        (lambda c, p: p << c, "a program of 262144 operations does not fit in the memory available now: it needs "
                              "18.0 MiB, 10.0 MiB is available"),
    ], ids=["circuit", "circuit with room", "program"])
    def test_a_circuit_or_program_growing_beyond_it_is_refused_and_left_as_it_was(self, grow, message):
        """A circuit of 2^17 gates (8 MiB) and a program of as many operations (9 MiB): blocks of
        16 MiB or more are checked as they grow, counting the block they replace as available."""
        circuit = doubled_circuit(17)
        prog = QProg() << circuit
        with pytest.raises(MemoryError) as e:
            grow(circuit, prog)
        assert str(e.value) == message + HINT
        assert len(circuit) == 2**17 and len(str(prog).splitlines()) == 2**17 + 1

    def test_a_machine_whose_last_run_was_refused_says_so_when_asked_for_its_result(self):
        qvm = CPUQVM()
        qvm.run(QProg(1), 1)
        with pytest.raises(MemoryError):
            qvm.run(QProg(20), 1)
        with pytest.raises(ValueError) as e:
            qvm.result()
        assert str(e.value) == "result: the machine's last run did not finish, so it has no result"

    def test_smaller_states_and_programs_of_any_register_are_not_refused(self):
        program = QProg(30) << X(29)  # building allocates no state
        assert len(program.qubits()) == 30
        qvm = CPUQVM()
        qvm.run(QProg(15) << X(3), 1)
        assert qvm.result().get_prob_dict([3]) == {"0": 0.0, "1": 1.0}

    def test_turning_the_check_off_goes_ahead(self):
        core.set_available_memory_check(False)
        qvm = CPUQVM()
        qvm.run(QProg(20) << X(19), 1)
        assert qvm.result().get_prob_list([19]) == [0.0, 1.0]
        assert len(StateVector(20).ndarray()) == 2**20
        circuit = doubled_circuit(18)
        assert len(circuit << circuit) == 2**19
        core.set_available_memory_check(True)
        with pytest.raises(MemoryError):
            StateVector(20)
        with pytest.raises(MemoryError):
            circuit << circuit


# Runs in a fresh interpreter whose address space is limited, so that allocating the state
# fails whatever the machine's memory.
FAILED_ALLOCATION = """
import resource
from pytarnix3 import core
from pytarnix3.quantum_info import StateVector
with open("/proc/self/statm") as f:
    in_use = int(f.read().split()[0]) * resource.getpagesize()
limit = in_use + 2**29
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
core.set_available_memory_check(False)
try:
    StateVector(26)
except MemoryError as e:
    print(e)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="limits the address space through /proc")
@pytest.mark.skipif(sys.platform.startswith("linux") and address_sanitizer_is_loaded(),
                    reason="AddressSanitizer's allocator, not the engine's, handles an allocation beyond the "
                           "address-space limit (it aborts the process unless allocator_may_return_null=1)")
def test_a_failed_allocation_says_what_it_was_for_and_how_large():
    out = subprocess.run([sys.executable, "-c", FAILED_ALLOCATION], check=True, capture_output=True, text=True).stdout
    assert out == "a state of 26 qubits could not be allocated: it needs 1.0 GiB\n"


def test_large_circuits_and_programs_released_while_the_interpreter_exits_do_not_crash_it():
    """Blocks of 64 MiB or more (here 128 and 144 MiB) are released on threads of their own,
    which may still be at work when the interpreter exits."""
    returncode, out, err = run_script("""
        from pytarnix3.core import QCircuit, QProg, X
        circuit = QCircuit() << X(0)
        for _ in range(21):
            circuit << circuit
        prog = QProg() << circuit
        del circuit, prog
        print("released")
    """)
    assert (returncode, out, err) == (0, "released\n", "")
