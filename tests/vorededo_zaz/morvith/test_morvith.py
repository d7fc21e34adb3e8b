"""Sparse state encoding `vorededo_zaz.morvith.morvith`: QSpare_Code."""
import doctest
import inspect
import math
import warnings

import matplotlib.pyplot
import numpy as np
import pytest
import scipy.fft
import scipy.linalg
import sympy

import pytarnix3.core as core
from child_interpreter import run_script
from vorededo_zaz import plugin
from vorededo_zaz.morvith import morvith
from vorededo_zaz.morvith.morvith import QSpare_Code

SUM_MESSAGE = "sum of prob list should be 1"
CUT_MESSAGE = "n must > 0 and with class int"
MODE_MESSAGE = "mode only support walsh or fourier"


def normalised(p):
    p = np.asarray(p, dtype=float)
    return p / p.sum()


# ---- independent references: dense transforms of the amplitude vector ----------------------

def walsh_matrix(n):
    """The orthonormal Walsh-Hadamard matrix in natural order (its own inverse)."""
    return scipy.linalg.hadamard(2 ** n) / math.sqrt(2 ** n)


def coefficients(amp, mode):
    n = int(math.log2(len(amp)))
    return walsh_matrix(n) @ amp if mode == "walsh" else np.fft.fft(amp)


def back_transformed(sparse, mode):
    """|a_i|^2 of the inverse transform of the unit-norm sparse vector."""
    v = sparse / np.linalg.norm(sparse)
    n = int(math.log2(len(v)))
    a = walsh_matrix(n) @ v if mode == "walsh" else np.fft.ifft(v) * math.sqrt(len(v))
    return np.abs(a) ** 2


def reference_result(prob, cut, mode):
    """The sparse approximation, for cuts with a clear margin between kept and dropped."""
    amp = np.sqrt(prob)
    c = coefficients(amp, mode)
    order = np.argsort(-np.abs(c), kind="stable")
    magnitudes = np.abs(c)[order]
    if cut < len(c):
        assert magnitudes[cut - 1] - magnitudes[cut] > 1e-6, "no clear margin at this cut"
    sparse = np.zeros_like(c)
    sparse[order[:cut]] = c[order[:cut]]
    return back_transformed(sparse, mode)


def padded(p):
    n = max(0, math.ceil(math.log2(len(p))))
    return np.append(normalised(p), np.zeros(2 ** n - len(p)))


# ---- the module -------------------------------------------------------------------------------

def test_load_order_binds_imports_then_the_toolkit_then_the_class():
    names = [name for name in vars(morvith) if not name.startswith("__")]
    star = [name for name in vars(plugin) if not name.startswith("_")]
    own = ["plt", "np", "CPUQVM", "QCircuit", "QProg", "Encode", "H", "fft", "fwht"]
    assert names == own + [name for name in star if name not in own] + ["QSpare_Code"]
    assert morvith.plt is matplotlib.pyplot
    assert morvith.np is np
    assert morvith.fft is scipy.fft.fft
    assert morvith.fwht is sympy.fwht
    assert morvith.Encode is core.Encode and morvith.QCircuit is core.QCircuit
    assert morvith.QFT is plugin.QFT


def test_the_class_is_plain_with_its_methods_in_order():
    assert QSpare_Code.__bases__ == (object,)
    methods = [name for name in vars(QSpare_Code) if not name.startswith("__") or name == "__init__"]
    assert methods == ["__init__", "select_top_n_complex_numbers", "Transform", "quantum_cir", "Quantum_Res"]
    assert str(inspect.signature(QSpare_Code)) == "(prob_list=None, cut_length=None, mode='walsh')"
    assert all(not f.__annotations__ for f in vars(QSpare_Code).values() if callable(f))


@pytest.mark.parametrize("name", ["Transform", "select_top_n_complex_numbers", "quantum_cir", "Quantum_Res"])
def test_docstring_examples_run(name):
    [examples] = doctest.DocTestFinder().find(getattr(QSpare_Code, name), name, globs=dict(vars(morvith)))
    assert examples.examples and doctest.DocTestRunner().run(examples).failed == 0


# ---- constructor ------------------------------------------------------------------------------

@pytest.mark.parametrize(
    "args, error, message",
    [
        ((), ValueError, "prob list should be supported"),
        ((None, 3, "walsh"), ValueError, "prob list should be supported"),
        (((0.5, 0.5),), ValueError, "prob_list should be np.ndarray or list"),
        (("0.5",), ValueError, "prob_list should be np.ndarray or list"),
        (([],), ValueError, "at least one number in the prob_list "),
        ((np.array([]),), ValueError, "at least one number in the prob_list "),
        (([1, 0.0],), ValueError, "elements of prob_list should be float type"),
        (([True, 0.5],), ValueError, "elements of prob_list should be float type"),
        (([0.5, 0.5, 0],), ValueError, "elements of prob_list should be float type"),
        ((np.array([0.5, 0.5], dtype=np.float32),), ValueError, "elements of prob_list should be float type"),
        (([-0.5, "x"],), ValueError, "elements of prob_list should be float type"),
        (([0.6, 0.5, -0.1],), ValueError, "prob must > 0"),
        (([-0.1, 0.5, 0.3],), ValueError, "prob must > 0"),
        (([0.3, 0.3],), Warning, SUM_MESSAGE),
        (([0.5, 0.5, 0.0011],), Warning, SUM_MESSAGE),
        (([0.5, 0.4989],), Warning, SUM_MESSAGE),
        # NaN passes min and would pass "> 0.001"; the sum test refuses it.
        (([0.5, math.nan, 0.5],), Warning, SUM_MESSAGE),
        (([math.nan, -0.1, 1.1],), Warning, SUM_MESSAGE),
        ((np.array([0.5, np.nan]),), Warning, SUM_MESSAGE),
        (([math.inf, 0.5],), Warning, SUM_MESSAGE),
    ],
)
def test_constructor_tests_in_order(args, error, message):
    with pytest.raises(error) as caught:
        QSpare_Code(*args)
    assert type(caught.value) is error and str(caught.value) == message


class Recorded(QSpare_Code):
    pass


def test_a_failed_constructor_sets_no_attribute():
    code = Recorded.__new__(Recorded)
    with pytest.raises(Warning):
        code.__init__([0.3, 0.3])
    assert vars(code) == {}


@pytest.mark.parametrize(
    "prob_list, qubits_num, prob",
    [
        ([0.2, 0.3, 0.5], 2, [0.2, 0.3, 0.5, 0.0]),
        ([0.5, 0.5, 0.0], 2, [0.5, 0.5, 0.0, 0.0]),
        ([1.0], 0, [1.0]),
        ([0.5, 0.5], 1, [0.5, 0.5]),
        ([0.1] * 5 + [0.5], 3, [0.1] * 5 + [0.5, 0.0, 0.0]),
        (np.array([0.25, 0.25, 0.25, 0.25]), 2, [0.25] * 4),
    ],
)
def test_constructor_normalises_pads_and_takes_square_roots(prob_list, qubits_num, prob):
    code = QSpare_Code(prob_list)
    assert list(vars(code)) == ["prob", "qubits_num", "amp", "cut", "mode"]
    assert type(code.qubits_num) is int and code.qubits_num == qubits_num
    assert type(code.prob) is np.ndarray and code.prob.dtype == np.float64
    np.testing.assert_allclose(code.prob, prob, atol=1e-15)
    np.testing.assert_array_equal(code.amp, np.sqrt(code.prob))
    assert code.cut == 2 * qubits_num and code.mode == "walsh"


def test_a_sum_within_tolerance_is_divided_out():
    prob_list = [0.2, 0.3, 0.5005]
    code = QSpare_Code(prob_list)
    np.testing.assert_array_equal(code.prob[:3], np.array(prob_list) / np.sum(prob_list))
    assert prob_list == [0.2, 0.3, 0.5005]


def test_cut_and_mode_are_stored_untested():
    code = QSpare_Code(prob_list=[0.5, 0.5], cut_length=2.0, mode="Walsh")
    assert code.cut == 2.0 and type(code.cut) is float and code.mode == "Walsh"
    with pytest.raises(ValueError, match=f"^{MODE_MESSAGE}$"):
        code.Transform(code.amp)
    code.mode = "walsh"
    with pytest.raises(ValueError, match=f"^{CUT_MESSAGE}$"):
        code.Quantum_Res()


def test_float_subclasses_and_numpy_doubles_pass():
    class Half(float):
        pass
    assert QSpare_Code([Half(0.5), np.float64(0.5)]).qubits_num == 1


# ---- Transform and select_top_n_complex_numbers --------------------------------------------

def test_transform_of_the_uniform_distribution():
    code = QSpare_Code([0.25] * 4)
    walsh = code.Transform(code.amp)
    assert walsh.dtype == object and all(isinstance(x, sympy.Basic) for x in walsh)
    np.testing.assert_allclose(walsh.astype(float), [1, 0, 0, 0], atol=1e-15)
    code.mode = "fourier"
    fourier = code.Transform(code.amp)
    assert fourier.dtype == np.complex128
    np.testing.assert_allclose(fourier, [2, 0, 0, 0], atol=1e-15)


@pytest.mark.parametrize("mode", ["walsh", "fourier"])
def test_transform_against_dense_transforms(mode):
    rng = np.random.default_rng(7)
    code = QSpare_Code(list(normalised(rng.random(16))), mode=mode)
    np.testing.assert_allclose(code.Transform(code.amp).astype(complex), coefficients(code.amp, mode), atol=1e-12)


def test_walsh_divisor_comes_from_qubits_num():
    code = QSpare_Code([0.25] * 4)
    code.qubits_num = 4
    np.testing.assert_allclose(code.Transform(code.amp).astype(float), [0.5, 0, 0, 0], atol=1e-15)


def test_select_keeps_the_largest_magnitudes_with_their_phases():
    code = QSpare_Code([0.5, 0.5])
    arr = np.array([1 + 1j, -3, 0.5j, 2])
    result = code.select_top_n_complex_numbers(arr, 2)
    assert result.dtype == np.complex128
    np.testing.assert_array_equal(result, [0, -3, 0, 2])
    for n in (4, 10):
        copy = code.select_top_n_complex_numbers(arr, n)
        np.testing.assert_array_equal(copy, arr)
        assert copy is not arr
    np.testing.assert_array_equal(arr, [1 + 1j, -3, 0.5j, 2])


def test_select_on_object_arrays_fills_integer_zeros():
    code = QSpare_Code([0.5, 0.5])
    arr = np.array([sympy.Float(0.5), sympy.Float(-2.0), sympy.Float(1.0)], dtype=object)
    result = code.select_top_n_complex_numbers(arr, 1)
    assert result.dtype == object
    assert result.tolist() == [0, sympy.Float(-2.0), 0] and type(result[0]) is int


@pytest.mark.parametrize("n", [0, -1, 2.0, True, np.int64(2), None, "2"])
def test_select_refuses_anything_but_a_positive_int(n):
    with pytest.raises(ValueError) as caught:
        QSpare_Code([0.5, 0.5]).select_top_n_complex_numbers(np.array([1.0, 2.0]), n)
    assert str(caught.value) == CUT_MESSAGE


# ---- quantum_cir and Quantum_Res ---------------------------------------------------------------

@pytest.mark.parametrize("mode", ["walsh", "fourier"])
@pytest.mark.parametrize(
    "prob_list, cut",
    [([0.2, 0.3, 0.5], None), ([0.1, 0.2, 0.3, 0.4], 4), ([0.05] * 10 + [0.5], 16), ([0.3, 0.7], 5)],
)
def test_every_coefficient_retained_gives_back_prob(prob_list, cut, mode):
    code = QSpare_Code(prob_list, cut, mode)
    result = code.Quantum_Res()
    assert type(result) is list and len(result) == 2 ** code.qubits_num
    assert all(type(p) is float for p in result)
    np.testing.assert_allclose(result, padded(prob_list), atol=1e-12)


@pytest.mark.parametrize("mode", ["walsh", "fourier"])
@pytest.mark.parametrize("prob_list", [[0.2, 0.3, 0.5], [0.1] * 10, [0.9, 0.1]])
def test_one_coefficient_gives_the_uniform_distribution(prob_list, mode):
    result = QSpare_Code(prob_list, 1, mode).Quantum_Res()
    n = len(result)
    np.testing.assert_allclose(result, [1 / n] * n, atol=1e-12)


@pytest.mark.parametrize("mode", ["walsh", "fourier"])
def test_a_uniform_input_has_one_coefficient(mode):
    np.testing.assert_allclose(QSpare_Code([1 / 8] * 8, 3, mode).Quantum_Res(), [1 / 8] * 8, atol=1e-12)


@pytest.mark.parametrize(
    "seed, length, cut, mode",
    [(1, 8, 3, "walsh"), (2, 13, 5, "walsh"), (3, 32, 7, "walsh"), (4, 64, 10, "walsh"),
     (5, 8, 3, "fourier"), (6, 16, 5, "fourier"), (7, 29, 7, "fourier"), (8, 64, 11, "fourier")],
)
def test_quantum_res_against_the_dense_reference(seed, length, cut, mode):
    rng = np.random.default_rng(seed)
    prob_list = list(normalised(rng.random(length) ** 3))
    code = QSpare_Code(prob_list, cut, mode)
    expected = reference_result(code.prob, cut, mode)
    np.testing.assert_allclose(code.Quantum_Res(), expected, atol=1e-10)
    # Truncation is visible, padding positions included.
    assert not np.allclose(expected, code.prob, atol=1e-3)


def test_default_cut_is_twice_the_qubit_count():
    rng = np.random.default_rng(11)
    code = QSpare_Code(list(normalised(rng.random(16) ** 4)))
    assert code.cut == 8
    np.testing.assert_allclose(code.Quantum_Res(), reference_result(code.prob, 8, "walsh"), atol=1e-10)


def test_walsh_ties_break_as_the_object_array_argsort_does():
    # Magnitudes 3, 5 and 6 tie; numpy's argsort of the object array keeps 5 and 6, its
    # float64 argsort would keep 3 and 6.
    p = normalised([[0.5, 0.3, 0.2][bin(i).count("1") % 3] for i in range(8)])
    code = QSpare_Code(list(p), 3)
    transformed = np.array(sympy.fwht(code.amp)) / np.sqrt(8)
    kept = np.argsort(np.abs(transformed))[-3:]
    sparse = np.zeros(8)
    sparse[kept] = transformed[kept].astype(float)
    float_kept = np.argsort(np.abs(transformed.astype(float)))[-3:]
    assert sorted(kept) == [0, 5, 6] and sorted(float_kept) != [0, 5, 6]
    result = code.Quantum_Res()
    np.testing.assert_allclose(result, back_transformed(sparse, "walsh"), atol=1e-12)
    wrong = np.zeros(8)
    wrong[float_kept] = transformed[float_kept].astype(float)
    assert not np.allclose(result, back_transformed(wrong, "walsh"), atol=1e-3)


def test_fourier_keeps_the_member_of_a_conjugate_pair_that_argsort_places_last():
    # For a real amplitude vector either member gives the same probabilities up to rounding;
    # the one kept is the one scipy's fft and numpy's argsort make last.
    rng = np.random.default_rng(3)
    code = QSpare_Code(list(normalised(rng.random(16))), 2, "fourier")
    transformed = scipy.fft.fft(code.amp)
    order = np.argsort(np.abs(transformed))
    kept, partner = order[-2:], order[-3]
    assert kept[0] + partner == 16  # the cut splits a conjugate pair
    sparse = np.zeros(16, dtype=complex)
    sparse[kept] = transformed[kept]
    result = code.Quantum_Res()
    np.testing.assert_allclose(result, back_transformed(sparse, "fourier"), atol=1e-12)


def test_quantum_cir_builds_a_new_circuit_without_measurement():
    code = QSpare_Code([0.2, 0.3, 0.5])
    first, second = code.quantum_cir([0, 1]), code.quantum_cir([0, 1])
    assert type(first) is core.QCircuit and first is not second
    assert str(first) == str(second) and "measure" not in str(first).lower()
    assert str(first).rstrip().splitlines()[-2:] == ["  H q[0]", "  H q[1]"]


def test_quantum_cir_in_fourier_mode_ends_with_the_toolkits_qft():
    code = QSpare_Code([0.2, 0.3, 0.5], mode="fourier")
    qft_gates = str(plugin.QFT([0, 1])).rstrip().splitlines()[1:]
    assert str(code.quantum_cir([0, 1])).rstrip().splitlines()[-len(qft_gates):] == qft_gates
    with pytest.raises(TypeError, match="^Argument 'qubit_list' has incorrect type \\(expected list, got tuple\\)$"):
        code.quantum_cir((0, 1))


@pytest.mark.parametrize(
    "prob_list, cut, mode, message",
    [([1.0], None, "walsh", CUT_MESSAGE), ([0.5, 0.5], 0, "fourier", CUT_MESSAGE),
     ([0.5, 0.5], np.int64(1), "walsh", CUT_MESSAGE), ([0.5, 0.5], 1, "Fourier", MODE_MESSAGE)],
)
def test_quantum_res_and_quantum_cir_raise_the_transform_errors(prob_list, cut, mode, message):
    code = QSpare_Code(prob_list, cut, mode)
    for call in (code.Quantum_Res, lambda: code.quantum_cir(list(range(code.qubits_num)))):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == message


def test_repeated_runs_return_equal_new_lists_and_leave_the_object_alone():
    code = QSpare_Code([0.1, 0.2, 0.3, 0.4], 2)
    before = {k: np.copy(v) if isinstance(v, np.ndarray) else v for k, v in vars(code).items()}
    first, second = code.Quantum_Res(), code.Quantum_Res()
    assert first == second and first is not second
    for key, value in before.items():
        np.testing.assert_array_equal(getattr(code, key), value)


# ---- the double-precision Walsh road and the Python road it stands for ------------------------

class ThroughTransform(QSpare_Code):
    """Replaces Transform by itself: the module takes the road through sympy."""

    calls = 0

    def Transform(self, amp):
        ThroughTransform.calls += 1
        return super().Transform(amp)


TIED = [[0.5, 0.3, 0.2][bin(i).count("1") % 3] for i in range(64)]


@pytest.mark.parametrize(
    "prob_list, cuts",
    [
        (list(normalised(TIED)), [1, 3, 5, 11, 20, 33, 64]),
        (list(normalised([1.0] * 5 + [2.0] * 11)), [1, 2, 4, 7, 15]),
        (list(normalised(np.random.default_rng(2).random(200) ** 2)), [1, 9, 16, 100, 256, 2 ** 70]),
        ([0.0, 1.0], [1]),
        ([1.0], [1, 3]),
    ],
)
def test_walsh_results_equal_those_of_the_sympy_road(prob_list, cuts):
    for cut in cuts:
        ThroughTransform.calls = 0
        assert QSpare_Code(prob_list, cut).Quantum_Res() == ThroughTransform(prob_list, cut).Quantum_Res()
        assert ThroughTransform.calls == 1
        qubits = list(range(QSpare_Code(prob_list).qubits_num))
        assert str(QSpare_Code(prob_list, cut).quantum_cir(qubits)) == str(ThroughTransform(prob_list, cut).quantum_cir(qubits))


def test_replaced_methods_and_globals_are_called(monkeypatch):
    calls = []

    def counting_fwht(seq):
        calls.append("fwht")
        return sympy.fwht(seq)

    monkeypatch.setattr(morvith, "fwht", counting_fwht)
    code = QSpare_Code([0.1, 0.2, 0.3, 0.4], 2)
    code.Quantum_Res()
    assert calls == ["fwht"]
    monkeypatch.undo()

    class Selecting(QSpare_Code):
        def select_top_n_complex_numbers(self, arr, n):
            calls.append(arr.dtype)
            return super().select_top_n_complex_numbers(arr, n)

    Selecting([0.1, 0.2, 0.3, 0.4], 2).Quantum_Res()
    assert calls == ["fwht", np.dtype(object)]

    code.Transform = lambda amp: calls.append("instance") or QSpare_Code.Transform(code, amp)
    code.Quantum_Res()
    assert calls[-1] == "instance"


def test_a_replaced_float_gives_the_coefficients_their_type(monkeypatch):
    monkeypatch.setattr(morvith, "float", np.float32, raising=False)
    prob_list = list(normalised(np.random.default_rng(7).random(16)))
    assert QSpare_Code(prob_list, 5).Quantum_Res() == ThroughTransform(prob_list, 5).Quantum_Res()


def test_changed_attributes_take_the_python_road():
    code = QSpare_Code([0.1, 0.2, 0.3, 0.4], 2)
    code.amp = list(code.amp)  # a list: sympy's road, same numbers
    assert code.Quantum_Res() == QSpare_Code([0.1, 0.2, 0.3, 0.4], 2).Quantum_Res()
    code.amp = np.array([np.nan, 0.5, 0.5, 0.5])
    with pytest.raises(TypeError, match="^Invalid NaN comparison$"):
        code.quantum_cir([0, 1])


def sparse_code_outcomes(code):
    """What Quantum_Res and quantum_cir give or raise, with the warnings they give."""
    outcomes = []
    for call in (code.Quantum_Res, lambda: str(code.quantum_cir(list(range(code.qubits_num))))):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                outcome = call()
            except Exception as error:
                outcome = (type(error), str(error))
        outcomes.append((outcome, sorted({str(w.message) for w in caught})))
    return outcomes


@pytest.mark.parametrize("attribute, value", [
    *[("amp", (k, bad)) for k in (0, 3) for bad in (math.nan, math.inf, -math.inf, 1e300, 1e-310)],
    ("cut", np.int64(2)),
    ("qubits_num", np.int64(2)),
])
def test_changed_attributes_on_both_walsh_roads(attribute, value):
    """A NaN or an infinity among the amplitudes, values beyond the normal range, a numpy
    integer cut (refused) or qubits_num (used): the same on both roads."""
    results = []
    for cls in (QSpare_Code, ThroughTransform):
        code = cls([0.1, 0.2, 0.3, 0.4], 2)
        if attribute == "amp":
            amp = code.amp.copy()
            amp[value[0]] = value[1]
            value_set = amp
        else:
            value_set = value
        setattr(code, attribute, value_set)
        results.append(sparse_code_outcomes(code))
    assert results[0] == results[1]


@pytest.mark.parametrize("order", ["[0, 1, 2, -1]", "[2**40, 0]", "[3, 2, 1, 0, 7]", "[1]"],
                         ids=["negative index", "index past the end", "longer", "shorter"])
def test_a_replaced_argsort_gives_what_the_python_road_gives(order):
    """np.argsort replaced by one that returns another int64 array: both roads use it as
    select_top_n_complex_numbers does (the double-precision road read and wrote past its
    arrays before)."""
    returncode, out, err = run_script(f"""
        import numpy as np
        from vorededo_zaz.morvith.morvith import QSpare_Code

        class ThroughTransform(QSpare_Code):
            def Transform(self, amp):
                return super().Transform(amp)

        def outcome(cls):
            try:
                return str(cls([0.1, 0.2, 0.3, 0.4], cut_length=2).quantum_cir([0, 1]))
            except Exception as error:
                return type(error).__name__, str(error)

        order = np.array({order}, dtype=np.int64)
        np.argsort = lambda a, *args, **kwargs: order.copy()
        print(outcome(QSpare_Code) == outcome(ThroughTransform))
    """)
    assert (returncode, out, err) == (0, "True\n", "")


# numpy.empty is looked up when called: what a replacement returns is written only where it
# is a float64 array of the size asked for; anything else is refused, by the name of its class.
REPLACED_NUMPY_EMPTY = """
import numpy as np
from vorededo_zaz.morvith.morvith import QSpare_Code
class Scratch:
    def __buffer__(self, flags):
        return memoryview(bytearray(64 << 20))
empty = np.empty
for replacement in (lambda *a, **k: empty(*a, **k), lambda *a, **k: Scratch()):
    np.empty = replacement
    try:
        print(QSpare_Code([.1, .2, .3, .4], cut_length=2).quantum_cir([0, 1]) is not None)
    except TypeError as e:
        print(f"TypeError: {e}")
"""


def test_what_a_replaced_numpy_empty_returns_is_checked():
    assert run_script(REPLACED_NUMPY_EMPTY) == (0, "True\nTypeError: numpy.empty(4) returned a Scratch object, not a "
                                                   "writable one-dimensional float64 array of 4 elements\n", "")
