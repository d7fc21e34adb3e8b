"""Memory: states and tables refused before they are allocated when they do not fit in the
memory available now (with a way to go ahead anyway), and allocations that fail reported
with what they were for."""
import re
import subprocess
import sys

import pytest

from pytarnix3 import core
from pytarnix3.core import CPUQVM, QProg, X, measure
from pytarnix3.quantum_info import StateVector

HINT = " (pytarnix3.core.set_available_memory_check(False) lets it go ahead anyway)"


@pytest.fixture
def one_mib_available():
    """The SDK sees 1 MiB of available memory; the check and the system figure come back after."""
    core._assume_available_memory(2**20)
    yield
    core._assume_available_memory(None)
    core.set_available_memory_check(True)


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
        core.set_available_memory_check(True)
        with pytest.raises(MemoryError):
            StateVector(20)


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


def address_sanitizer_is_loaded():
    """Whether AddressSanitizer's runtime (GCC's or Clang's) is mapped into this process, by
    preloaded or with an instrumented module; the interpreter a test starts runs under it too."""
    with open("/proc/self/maps") as maps:
        return any(re.search(r"/lib(asan|clang_rt\.asan)[^/]*\.so", line) for line in maps)


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="limits the address space through /proc")
@pytest.mark.skipif(sys.platform.startswith("linux") and address_sanitizer_is_loaded(),
                    reason="AddressSanitizer's allocator, not the engine's, handles an allocation beyond the "
                           "address-space limit (it aborts the process unless allocator_may_return_null=1)")
def test_a_failed_allocation_says_what_it_was_for_and_how_large():
    out = subprocess.run([sys.executable, "-c", FAILED_ALLOCATION], check=True, capture_output=True, text=True).stdout
    assert out == "a state of 26 qubits could not be allocated: it needs 1.0 GiB\n"
