"""Variational SVD: the module frame, the SVD model and its ansatz, the loss against dense numpy
references, training by SLSQP and the read-out of singular values and vectors."""
import inspect
import types
import warnings

import numpy as np
import pandas
import pytest
import scipy.optimize

import pytarnix3.core as sdk
import svd_reference as ref
from interruption import stops_on_sigint
from pytarnix3.core import QCircuit, RY
from pytarnix3.quantum_info import StateVector
from vorededo_zaz import plugin
from vorededo_zaz.QSVD import QSVD
from vorededo_zaz.QSVD.QSVD import SVD

DIMENSION_ERROR = "please input data with 2 dimension !"
DEPTH_ERROR = "please input integer number in 2~10 !"
ZERO_MATRIX_ERROR = (
    "the matrix cannot be normalised: its normal_value, the square root of the sum of its squared entries, is 0"
)
ATTRIBUTES = ["matrix", "q0", "q1", "q_matrix", "normal_value", "iter_depth", "parameter"]


def random_matrix(rows, cols, seed):
    return np.random.default_rng(seed).normal(size=(rows, cols))


def random_angles(count, seed):
    return np.random.default_rng(seed).uniform(-np.pi, np.pi, count)


def gate_lines(circuit):
    return [line.strip() for line in str(circuit).splitlines()[1:]]


class TestModuleFrame:
    def test_names_are_bound_in_load_order(self):
        imported = ["np", "pd", "CPUQVM", "QCircuit", "QProg", "RY", "X", "minimize", "StateVector"]
        star = [name for name in vars(plugin) if not name.startswith("_")]
        expected = list(dict.fromkeys(imported + star + ["Encode", "SVD"]))
        assert [name for name in vars(QSVD) if not name.startswith("__")] == expected

    def test_bound_objects(self):
        assert QSVD.np is np and QSVD.pd is pandas
        assert QSVD.minimize is scipy.optimize.minimize
        assert QSVD.StateVector is StateVector
        for name in ["CPUQVM", "QCircuit", "QProg", "RY", "X", "Encode"]:
            assert getattr(QSVD, name) is getattr(sdk, name)
        for name in vars(plugin):
            if not name.startswith("_"):
                assert getattr(QSVD, name) is getattr(plugin, name)

    def test_plain_class_without_method_docstrings(self):
        assert SVD.__bases__ == (object,)
        assert SVD.__module__ == "vorededo_zaz.QSVD.QSVD" and SVD.__qualname__ == "SVD"
        methods = {name: value for name, value in vars(SVD).items() if callable(value)}
        assert set(methods) == {"__init__", "cir", "loss", "QSVD_min", "return_diag", "max_eig"}
        assert all(method.__doc__ is None for method in methods.values())

    @pytest.mark.parametrize(
        "method, signature",
        [
            ("__init__", "(self, matrix_in=None, depth=8)"),
            ("cir", "(self, qlist, para)"),
            ("loss", "(self, ls, return_type=True)"),
            ("QSVD_min", "(self)"),
            ("return_diag", "(self, par)"),
            ("max_eig", "(self, return_mat='0', par=None, max_index=0)"),
        ],
    )
    def test_method_signatures(self, method, signature):
        func = vars(SVD)[method]
        assert str(inspect.signature(func)) == signature
        assert func.__qualname__ == "SVD." + method


class TestConstructor:
    @pytest.mark.parametrize(
        "args, kwargs",
        [((), {}), (([1, 2, 3],), {}), ((np.zeros((2, 2, 2)),), {}), ((5,), {}), (([1, 2],), {"depth": 1})],
        ids=["default", "flat list", "three dimensions", "scalar", "dimension checked before depth"],
    )
    def test_input_must_have_two_dimensions(self, args, kwargs):
        with pytest.raises(TypeError) as caught:
            SVD(*args, **kwargs)
        assert str(caught.value) == DIMENSION_ERROR

    @pytest.mark.parametrize("depth", [1, 11, 0, -3, True, "8", 2.5, None])
    def test_depth_outside_2_to_10(self, depth):
        with pytest.raises(ValueError) as caught:
            SVD([[1, 2], [3, 4]], depth=depth)
        assert str(caught.value) == DEPTH_ERROR

    def test_depth_equal_to_an_allowed_integer(self):
        depth = np.int64(5)
        assert SVD([[1, 2], [3, 4]], depth=depth).iter_depth is depth
        with pytest.raises(TypeError, match="expected a sequence of integers or a single integer, got '8.0'"):
            SVD([[1, 2], [3, 4]], depth=4.0)

    def test_a_zero_length_dimension_has_no_register_size(self):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)  # numpy's log2(0)
            with pytest.raises(OverflowError):
                SVD(np.zeros((0, 3)))

    def test_attributes_of_a_3x5_matrix(self):
        matrix = random_matrix(3, 5, 1)
        np.random.seed(7)
        svd = SVD(matrix)
        following = np.random.random()
        assert list(vars(svd)) == ATTRIBUTES
        assert isinstance(svd.matrix, np.ndarray) and svd.matrix is not matrix
        np.testing.assert_array_equal(svd.matrix, matrix)
        assert (svd.q0, svd.q1) == (2, 3) and type(svd.q0) is int and type(svd.q1) is int
        assert svd.q_matrix.shape == (4, 8)
        np.testing.assert_array_equal(svd.q_matrix[:3, :5], matrix)
        assert not svd.q_matrix[3:].any() and not svd.q_matrix[:, 5:].any()
        assert svd.normal_value == pytest.approx(np.linalg.norm(matrix), rel=1e-15)
        assert svd.iter_depth == 8

        np.random.seed(7)
        expected = 0.5 * np.pi * np.random.random(40)
        np.testing.assert_array_equal(svd.parameter, expected)
        assert np.random.random() == following  # exactly one draw of 40 numbers
        assert ((svd.parameter >= 0) & (svd.parameter < np.pi / 2)).all()

    def test_each_object_draws_its_own_start(self):
        first, second = SVD(np.eye(2), depth=2), SVD(np.eye(2), depth=2)
        assert not np.array_equal(first.parameter, second.parameter)

    @pytest.mark.parametrize(
        "matrix, q0, q1", [([[1.0, 2.0, 3.0, 4.0]], 0, 2), ([[1.0], [2.0], [3.0]], 2, 0), ([[2.0]], 0, 0)]
    )
    def test_single_row_or_column(self, matrix, q0, q1):
        svd = SVD(matrix, depth=3)
        assert (svd.q0, svd.q1) == (q0, q1)
        assert svd.parameter.shape == ((q0 + q1) * 3,)

    def test_complex_entries_are_squared_without_conjugation(self):
        matrix = np.array([[1j, 2], [0, 1]])
        assert SVD(matrix).normal_value == np.sum(matrix.flatten() ** 2) ** 0.5


class TestAnsatz:
    def test_gates_layer_by_layer(self):
        svd = SVD(np.eye(2), depth=2)
        para = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 99.0]
        circuit = svd.cir([4, 2, 7], para)
        assert type(circuit) is QCircuit
        assert gate_lines(circuit) == [
            "RY q[4] (0.1)", "RY q[2] (0.2)", "RY q[7] (0.3)",
            "X q[2] controlled by q[4]", "X q[7] controlled by q[2]",
            "RY q[4] (0.4)", "RY q[2] (0.5)", "RY q[7] (0.6)",
            "X q[2] controlled by q[4]", "X q[7] controlled by q[2]",
        ]  # fmt: skip

    @pytest.mark.parametrize("qlist, lines", [([3], ["RY q[3] (0.1)", "RY q[3] (0.2)", "RY q[3] (0.3)"]), ([], [])])
    def test_one_qubit_and_no_qubit(self, qlist, lines):
        assert gate_lines(SVD(np.eye(2), depth=3).cir(qlist, np.array([0.1, 0.2, 0.3]))) == lines

    def test_each_call_builds_a_new_circuit(self):
        svd = SVD(np.eye(2), depth=2)
        assert svd.cir([0], [0.1, 0.2]) is not svd.cir([0], [0.1, 0.2])

    def test_unitary_matches_the_dense_reference(self):
        n, depth = 3, 4
        angles = random_angles(n * depth, 3)
        circuit = SVD(np.eye(2), depth=depth).cir([0, 1, 2], angles)
        columns = []
        for x in range(2**n):
            start = QCircuit()
            for q in range(n):
                if x >> q & 1:
                    start << sdk.X(q)
            columns.append(StateVector(n).evolve(start << circuit).ndarray())
        np.testing.assert_allclose(np.array(columns).T, ref.ansatz(angles, n, depth), atol=1e-12)

    def test_too_few_angles(self):
        with pytest.raises(IndexError):
            SVD(np.eye(2), depth=3).cir([0, 1], [0.1] * 5)

    @pytest.mark.parametrize("layer", [2**62, 2**61 + 1])
    @pytest.mark.parametrize("para", [[0.1] * 8, np.full(8, 0.1)], ids=["list", "array"])
    def test_an_angle_position_beyond_64_bits_fails_as_the_python_line(self, monkeypatch, layer, para):
        """para[j + n * i] for a layer i that a range replaced in the module gives: a 64-bit
        product wrapped round to a position inside para (4 * 2**62 to 0) and read its angle."""
        monkeypatch.setattr(QSVD, "range", lambda count: [layer], raising=False)
        with pytest.raises(Exception) as expected:
            para[0 + 4 * layer]
        with pytest.raises(Exception) as caught:
            SVD(np.eye(2), depth=2).cir([0, 1, 2, 3], para)
        assert (type(caught.value), str(caught.value)) == (type(expected.value), str(expected.value))


SHAPES = pytest.mark.parametrize(
    "rows, cols, depth", [(3, 5, 2), (4, 4, 3), (1, 4, 2), (4, 1, 2), (8, 8, 8), (2, 3, 2), (5, 2, 4)]
)


class TestLoss:
    def test_diagonal_matrix_at_zero_angles(self):
        svd = SVD([[3, 0], [0, 4]], depth=2)
        assert svd.loss(np.zeros(4)) == pytest.approx(0, abs=1e-15)
        phase, index = svd.loss(np.zeros(4), return_type=False)
        np.testing.assert_allclose(phase, [[0.6, 0], [0, 0.8]], atol=1e-15)
        assert index == 3

    @pytest.mark.parametrize("seed", range(4))
    def test_identity_closed_form(self, seed):
        x = random_angles(4, seed)
        expected = np.sin((x[0] + x[1] - x[2] - x[3]) / 2) ** 2
        assert SVD(np.eye(2), depth=2).loss(x) == pytest.approx(expected, abs=1e-12)

    @SHAPES
    def test_loss_and_phase_match_the_dense_reference(self, rows, cols, depth):
        matrix = random_matrix(rows, cols, rows * 10 + cols)
        svd = SVD(matrix, depth=depth)
        angles = random_angles((svd.q0 + svd.q1) * depth, depth)
        loss = svd.loss(angles)
        assert type(loss) is np.float64
        assert loss == pytest.approx(ref.loss(matrix, angles, depth), abs=1e-12)
        phase, index = svd.loss(angles, return_type=False)
        expected = ref.phase(matrix, angles, depth)
        assert phase.dtype == np.float64 and phase.shape == (2**svd.q1, 2**svd.q0)
        np.testing.assert_allclose(phase, expected, atol=1e-12)
        assert isinstance(index, np.integer) and index == np.argmax(abs(expected))

    @pytest.mark.parametrize("falsy", [False, 0, None, "", 0.0])
    def test_any_false_return_type_selects_the_pair(self, falsy):
        svd = SVD([[3, 0], [0, 4]], depth=2)
        phase, index = svd.loss(np.zeros(4), falsy)
        assert phase.shape == (2, 2) and index == 3

    @pytest.mark.parametrize("truthy", [True, 1, "no", [0]])
    def test_any_true_return_type_selects_the_loss(self, truthy):
        assert SVD([[3, 0], [0, 4]], depth=2).loss([0.0, 0.0, 0.0, 0.0], truthy) == pytest.approx(0, abs=1e-15)

    def test_extra_angles_are_ignored_and_lists_work(self):
        matrix = random_matrix(3, 2, 5)
        svd = SVD(matrix, depth=3)
        angles = random_angles(9, 5)
        expected = svd.loss(angles)
        assert svd.loss(list(angles) + [1.0, 2.0]) == pytest.approx(expected, abs=1e-14)
        assert svd.loss(np.append(angles, [7.0])) == pytest.approx(expected, abs=1e-14)

    def test_too_few_angles(self):
        with pytest.raises(IndexError):
            SVD(random_matrix(2, 2, 1), depth=2).loss(np.zeros(3))

    def test_one_by_one_matrices_go_through_the_encoder(self):
        assert SVD([[3.0]], depth=2).loss([]) == 0
        with pytest.raises(ValueError) as caught:
            SVD([[-3.0]], depth=2).loss([])
        assert str(caught.value) == "amplitude_encode: with no qubits the only amplitude must be 1, got (-1, 0)"

    def test_complex_entries_sharing_one_phase_work(self):
        matrix = random_matrix(2, 3, 2)
        angles = random_angles(6, 2)
        real = SVD(matrix, depth=2).loss(angles)
        assert SVD(matrix * np.exp(0.4j), depth=2).loss(angles) == pytest.approx(real, abs=1e-12)

    def test_other_complex_entries_are_refused_by_the_encoder(self):
        matrix = np.array([[1, 1j], [0, 1]])
        with pytest.raises(ValueError) as caught:
            SVD(matrix, depth=2).loss(np.zeros(4))
        assert str(caught.value) == "amplitude_encode: the vector must have unit norm, its norm is 1.7320508075688772"

    @pytest.mark.parametrize(
        "matrix",
        [np.zeros((2, 3)), [[1e-170, 0, 0], [0, 2e-170, 0]], np.array([[1e-30, 0, 0], [0, 0, 0]], np.float32),
         [[1, 1j, 0], [0, 0, 0]]],
        ids=["zeros", "squares underflow", "float32 squares underflow", "complex squares cancel"],
    )
    def test_a_zero_normal_value_is_refused_before_dividing(self, matrix):
        svd = SVD(matrix, depth=2)
        assert svd.normal_value == 0
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            for return_type in (True, False):
                with pytest.raises(ValueError) as caught:
                    svd.loss(np.zeros(6), return_type)
                assert str(caught.value) == ZERO_MATRIX_ERROR
            with pytest.raises(ValueError) as caught:
                svd.return_diag(np.zeros(6))
            assert str(caught.value) == ZERO_MATRIX_ERROR
        np.testing.assert_allclose(svd.max_eig("1", np.zeros(6), 1), [0, 1, 0, 0], atol=1e-15)


class OneProductDepth(int):
    """An int whose products are its own: q0 * depth is 1, so the row ansatz gets one angle."""

    def __mul__(self, other):
        return 1

    __rmul__ = __mul__


class IntSubclassDepth(int):
    """An int subclass that keeps int's arithmetic."""


class RecordingSVD(SVD):
    """Calls its own cir through super(), so its loss takes the road of an overridden ansatz."""

    def cir(self, qlist, para):
        self.cir_calls = getattr(self, "cir_calls", []) + [(list(qlist), list(para))]
        return super().cir(qlist, para)


class TestLossRoads:
    """The loss reads the encoded matrix directly while its ansatz and the module globals are
    the originals; these hold it to the road through the SDK that any replacement forces."""

    @staticmethod
    def wrapped(monkeypatch, name):
        original = getattr(QSVD, name)
        calls = []

        def wrapper(*args, **kwargs):
            calls.append((args, kwargs))
            return original(*args, **kwargs)

        monkeypatch.setattr(QSVD, name, wrapper)
        return calls

    @SHAPES
    def test_overridden_ansatz_gives_the_same_results(self, rows, cols, depth):
        matrix = random_matrix(rows, cols, 100 + rows * cols)
        angles = random_angles(64, 9)
        plain, recording = SVD(matrix, depth=depth), RecordingSVD(matrix, depth=depth)
        assert recording.loss(angles) == pytest.approx(plain.loss(angles), abs=1e-13)
        q0, count = recording.q0, (recording.q0 + recording.q1) * depth
        assert recording.cir_calls == [
            (list(range(q0)), list(angles[: q0 * depth])),
            (list(range(q0, recording.q0 + recording.q1)), list(angles[q0 * depth : count])),
        ]
        (phase, index), (expected_phase, expected_index) = (
            recording.loss(angles, False), plain.loss(angles, False))
        np.testing.assert_allclose(phase, expected_phase, atol=1e-13)
        assert index == expected_index

    @pytest.mark.parametrize("name", ["CPUQVM", "QProg", "QCircuit", "Encode", "StateVector", "RY", "X"])
    def test_replaced_sdk_globals_are_used(self, monkeypatch, name):
        matrix = random_matrix(3, 4, 11)
        svd = SVD(matrix, depth=3)
        angles = random_angles(12, 11)
        expected = svd.loss(angles)
        calls = self.wrapped(monkeypatch, name)
        assert svd.loss(angles) == pytest.approx(expected, abs=1e-13)
        assert calls

    def test_one_run_of_1000_shots_and_the_parser_on_the_row_register_first(self, monkeypatch):
        runs = []

        class Machine(sdk.CPUQVM):
            def run(self, prog, shots):
                runs.append(shots)
                return super().run(prog, shots)

        monkeypatch.setattr(QSVD, "CPUQVM", Machine)
        parsed = self.wrapped(monkeypatch, "parse_quantum_result_list")
        svd = SVD(random_matrix(2, 4, 3), depth=2)
        svd.loss(random_angles(6, 3))
        assert runs == [1000]
        [((probabilities, qubits), keywords)] = parsed
        assert type(probabilities) is list and len(probabilities) == 8
        assert qubits == [0, 1, 2] and keywords == {"select_max": -1}

    def test_a_replaced_parser_decides_the_probabilities(self, monkeypatch):
        monkeypatch.setattr(QSVD, "parse_quantum_result_list", lambda result, qubits, select_max: [0.25] * 4)
        assert SVD([[3, 0], [0, 4]], depth=2).loss(np.zeros(4)) == 0.5

    def test_a_replaced_sum_in_the_toolkit_is_used(self, monkeypatch):
        calls = []
        monkeypatch.setattr(plugin, "sum", lambda values: calls.append(1) or 1.0, raising=False)
        SVD([[3, 0], [0, 4]], depth=2).loss(np.zeros(4))
        assert calls == [1]

    @pytest.mark.parametrize(
        "matrix, angles, error",
        [
            ([[-3.0]], [], "amplitude_encode: with no qubits the only amplitude must be 1, got (-1, 0)"),
            ([[1, 1j], [0, 1]], np.zeros(4), "amplitude_encode: the vector must have unit norm, its norm is 1.7320508075688772"),
            (np.zeros((2, 2)), np.zeros(4), ZERO_MATRIX_ERROR),
        ],
    )
    def test_refusals_are_the_same_on_both_roads(self, matrix, angles, error):
        for cls in (SVD, RecordingSVD):
            with pytest.raises(ValueError) as caught:
                cls(matrix, depth=2).loss(angles)
            assert str(caught.value) == error

    @pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf])
    @pytest.mark.parametrize("where", [0, 3, 5])
    @pytest.mark.parametrize("as_list", [False, True], ids=["array", "list"])
    def test_non_finite_angles_are_refused_by_the_parser_on_both_roads(self, value, where, as_list):
        angles = random_angles(6, 1)
        angles[where] = value
        if as_list:
            angles = list(angles)
        errors = []
        for cls in (SVD, RecordingSVD):
            svd = cls(random_matrix(2, 4, 1), depth=2)
            for call in (lambda: svd.loss(angles), lambda: svd.loss(angles, False), lambda: svd.return_diag(angles)):
                with pytest.raises(ValueError) as caught:
                    call()
                errors.append(str(caught.value))
        assert errors == ["测量概率总和为nan，不符合归一化条件（应为1.0）"] * 6

    @pytest.mark.parametrize("value", [np.nan, np.inf, -np.inf])
    def test_non_finite_entries_are_refused_by_the_encoder_on_both_roads(self, value):
        matrix = random_matrix(2, 2, 3)
        matrix[1, 0] = value
        errors = []
        for cls in (SVD, RecordingSVD):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", RuntimeWarning)  # numpy's inf / inf
                svd = cls(matrix, depth=2)
                for return_type in (True, False):
                    with pytest.raises(ValueError) as caught:
                        svd.loss(np.zeros(4), return_type)
                    errors.append(str(caught.value))
        assert errors == ["amplitude_encode: the vector must have unit norm, its norm is nan"] * 4

    @pytest.mark.parametrize("depth", [np.int64(2), np.uint8(3), True, IntSubclassDepth(2)],
                             ids=["int64", "uint8", "bool", "int subclass"])
    def test_depths_of_other_integer_types_agree_on_both_roads(self, depth):
        matrix = random_matrix(3, 2, 4)
        angles = random_angles(9, 4)
        svd, recording = SVD(matrix, depth=2), RecordingSVD(matrix, depth=2)
        svd.iter_depth = recording.iter_depth = depth
        assert svd.loss(angles) == pytest.approx(recording.loss(angles), abs=1e-13)
        (phase, index), (expected_phase, expected_index) = svd.loss(angles, False), recording.loss(angles, False)
        np.testing.assert_allclose(phase, expected_phase, atol=1e-13)
        assert index == expected_index

    def test_a_depth_with_its_own_arithmetic_is_left_to_the_ordinary_road(self):
        """Its products decide which angles each ansatz gets: here too few."""
        errors = []
        for cls in (SVD, RecordingSVD):
            svd = cls([[1.0, 2.0], [3.0, 4.0]], depth=2)
            svd.iter_depth = OneProductDepth(2)
            for return_type in (True, False):
                with pytest.raises(IndexError) as caught:
                    svd.loss(random_angles(4, 0), return_type)
                errors.append(str(caught.value))
        assert errors == ["index 1 is out of bounds for axis 0 with size 1"] * 4

    def test_changed_attributes_are_read_at_each_call(self):
        svd = SVD([[3, 0], [0, 4]], depth=2)
        svd.q_matrix = np.array([[0.0, 3.0], [4.0, 0.0]])
        svd.normal_value = 5.0
        assert svd.loss(np.zeros(4)) == pytest.approx(1, abs=1e-15)
        svd.normal_value = 4.0  # no longer normalises: refused by the encoder
        with pytest.raises(ValueError, match="its norm is 1.25$"):
            svd.loss(np.zeros(4))


class TestQSVDMin:
    def test_minimize_receives_the_bound_loss_and_slsqp(self, monkeypatch):
        calls = []
        result = types.SimpleNamespace(x=object())

        def fake(*args, **kwargs):
            calls.append(inspect.signature(scipy.optimize.minimize).bind(*args, **kwargs).arguments)
            return result

        monkeypatch.setattr(QSVD, "minimize", fake)
        svd = SVD(random_matrix(2, 2, 0), depth=2)
        assert svd.QSVD_min() is result.x
        [arguments] = calls
        assert set(arguments) == {"fun", "x0", "method", "tol"}
        assert arguments["fun"] == svd.loss and arguments["fun"].__func__ is SVD.loss
        assert arguments["x0"] is svd.parameter
        assert arguments["method"] == "SLSQP" and arguments["tol"] == 1e-10

    def test_an_overridden_loss_is_minimised(self):
        class Shifted(SVD):
            def loss(self, ls, return_type=True):
                return float(np.sum((np.asarray(ls) - 0.25) ** 2))

        par = Shifted(random_matrix(2, 2, 0), depth=2).QSVD_min()
        np.testing.assert_allclose(par, [0.25] * 4, atol=1e-6)

    @pytest.mark.parametrize("rows, cols, depth", [(2, 2, 2), (4, 2, 4), (2, 4, 3)])
    @pytest.mark.parametrize("seed", range(3))
    def test_training_decomposes_small_matrices(self, rows, cols, depth, seed):
        matrix = random_matrix(rows, cols, seed)
        np.random.seed(seed)
        svd = SVD(matrix, depth=depth)
        start = svd.parameter.copy()
        par = svd.QSVD_min()
        np.testing.assert_array_equal(svd.parameter, start)
        assert par.shape == start.shape
        assert svd.loss(par) < 1e-8

        diagonal = np.diagonal(svd.return_diag(par))
        singular = np.linalg.svd(matrix, compute_uv=False)
        np.testing.assert_allclose(np.sort(diagonal)[::-1][: len(singular)], singular, atol=1e-4)
        padded_matrix = svd.q_matrix
        for k, sigma in enumerate(diagonal):
            u, v = svd.max_eig("0", par, k), svd.max_eig("1", par, k)
            assert np.linalg.norm(u) == pytest.approx(1) and np.linalg.norm(v) == pytest.approx(1)
            assert abs(u @ padded_matrix @ v) == pytest.approx(sigma, abs=1e-4)


class TestReadOut:
    def test_diagonal_matrix_at_zero_angles(self):
        svd, zeros = SVD([[3, 0], [0, 4]], depth=2), np.zeros(4)
        np.testing.assert_allclose(svd.return_diag(zeros), [[3, 0], [0, 4]], atol=1e-14)
        np.testing.assert_allclose(svd.max_eig("0", zeros, 1), [0, 1], atol=1e-15)
        np.testing.assert_allclose(svd.max_eig("1", zeros, 0), [1, 0], atol=1e-15)

    @pytest.mark.parametrize("rows, cols, depth", [(2, 4, 2), (3, 3, 3), (4, 2, 2)])
    def test_return_diag_is_the_scaled_absolute_phase(self, rows, cols, depth):
        matrix = random_matrix(rows, cols, 4)
        svd = SVD(matrix, depth=depth)
        angles = random_angles((svd.q0 + svd.q1) * depth, 4)
        diag = svd.return_diag(angles)
        assert diag.shape == (2**svd.q1, 2**svd.q0)
        expected = abs(ref.phase(matrix, angles, depth)) * np.linalg.norm(matrix)
        np.testing.assert_allclose(diag, expected, atol=1e-12)

    @pytest.mark.parametrize(
        "rows, cols, return_mat, max_index, basis_state",
        [
            (4, 2, "0", 2, 2),
            (4, 2, "1", 5, 1),  # 5 modulo 4
            (2, 4, "1", 3, 1),  # reduced by the row register's size, not the column register's
            (8, 2, "1", 6, 0),  # "110": only the last character is read
            (4, 4, "0", -1, 3),
            (4, 4, "1", np.int64(-2), 2),
            (3, 3, "0", 1, 1),
        ],
    )
    def test_max_eig_is_a_row_of_the_register_ansatz(self, rows, cols, return_mat, max_index, basis_state):
        matrix = random_matrix(rows, cols, 6)
        depth = 3
        svd = SVD(matrix, depth=depth)
        angles = random_angles((svd.q0 + svd.q1) * depth, 6)
        vector = svd.max_eig(return_mat, angles, max_index)
        reference = ref.left_vector if return_mat == "0" else ref.right_vector
        assert vector.dtype == np.float64
        np.testing.assert_allclose(vector, reference(matrix, angles, depth, basis_state), atol=1e-12)

    @pytest.mark.parametrize("return_mat", ["2", 0, 1, None, b"0"])
    def test_other_selectors_give_none(self, return_mat):
        assert SVD(random_matrix(2, 2, 0), depth=2).max_eig(return_mat) is None

    def test_max_eig_failures(self):
        svd = SVD(random_matrix(2, 2, 0), depth=2)
        with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
            svd.max_eig("0")
        with pytest.raises(ValueError, match="Unknown format code 'b' for object of type 'float'"):
            svd.max_eig("1", np.zeros(4), 1.0)
        with pytest.raises(IndexError):
            svd.max_eig("1", np.zeros(3), 0)


REAL_FLOAT_TYPES = [np.float16, np.float32, np.float64, np.longdouble]


def precision_of(dtype):
    """How closely results from a matrix of `dtype` agree with float64: a few units of the
    dtype's precision, and never closer than the double arithmetic of the loss."""
    return max(4 * float(np.finfo(dtype).eps), 1e-13)


class TestFloatPrecisions:
    """The model keeps the matrix's dtype, so the vector the encoder gets is normalised only
    to that precision: loss and training still work on both roads and agree with the
    float64 matrix of the same values to that precision."""

    @pytest.mark.parametrize("dtype", REAL_FLOAT_TYPES)
    @pytest.mark.parametrize("rows, cols, seed", [(2, 2, 0), (3, 3, 1), (4, 2, 2), (5, 7, 3)])
    def test_loss_and_phase_agree_with_float64_on_both_roads(self, dtype, rows, cols, seed):
        matrix = random_matrix(rows, cols, seed).astype(dtype)
        reference = SVD(matrix.astype(np.float64), depth=2)
        angles = random_angles((reference.q0 + reference.q1) * 2, seed)
        expected_phase, expected_index = reference.loss(angles, False)
        for cls in (SVD, RecordingSVD):
            svd = cls(matrix, depth=2)
            assert svd.q_matrix.dtype == dtype
            assert svd.loss(angles) == pytest.approx(reference.loss(angles), abs=precision_of(dtype))
            phase, index = svd.loss(angles, False)
            np.testing.assert_allclose(phase, expected_phase, atol=precision_of(dtype))
            assert index == expected_index

    @pytest.mark.parametrize("dtype", REAL_FLOAT_TYPES)
    @pytest.mark.parametrize("cls", [SVD, RecordingSVD])
    def test_training_finds_the_singular_values(self, dtype, cls):
        matrix = random_matrix(4, 2, 7).astype(dtype)
        np.random.seed(7)
        svd = cls(matrix, depth=3)
        par = svd.QSVD_min()
        assert svd.loss(par) < 1e-8
        singular = np.linalg.svd(matrix.astype(np.float64), compute_uv=False)
        diagonal = np.sort(np.diagonal(svd.return_diag(par)))[::-1]
        np.testing.assert_allclose(diagonal[: len(singular)], singular, atol=1e-4 + precision_of(dtype) * singular[0])

    @pytest.mark.parametrize("dtype", REAL_FLOAT_TYPES)
    def test_a_matrix_whose_stored_norm_is_off_is_still_refused(self, dtype):
        svd = SVD(np.array([[3, 0], [0, 4]], dtype=dtype), depth=2)
        svd.normal_value = dtype(5 / 0.99)
        for road in (svd, RecordingSVD(np.array([[3, 0], [0, 4]], dtype=dtype), depth=2)):
            road.normal_value = svd.normal_value
            with pytest.raises(ValueError) as caught:
                road.loss(np.zeros(4))
            norm = float(np.linalg.norm((road.q_matrix.flatten() / road.normal_value).astype(np.float64)))
            assert str(caught.value) == f"amplitude_encode: the vector must have unit norm, its norm is {norm!r}"



# ---- long calls stop on Ctrl-C -----------------------------------------------------------------

SETUP = """
import numpy as np
from vorededo_zaz.QSVD.QSVD import SVD
"""


def test_the_direct_loss_stops_between_passes():
    """A 1024 x 1024 matrix under 2^16 layers: over a million passes over 2^20 amplitudes."""
    setup = SETUP + "svd = SVD(np.ones((1024, 1024)), depth=2)\nsvd.iter_depth = 2**16\n"
    printed = stops_on_sigint(setup, "svd.loss(np.zeros(20 * 2**16))",
                              "svd.iter_depth = 2\nprint(svd.loss(np.zeros(40)), svd.matrix.shape)")
    assert printed == f"{1 - 2**-10} (1024, 1024)\n"


def test_the_ansatz_stops_between_layers():
    setup = SETUP + "svd = SVD([[1.0, 2.0], [3.0, 4.0]], depth=2)\nsvd.iter_depth = 10**9\n"
    printed = stops_on_sigint(setup, "svd.cir([0], np.broadcast_to(0.0, (10**9,)))",
                              "svd.iter_depth = 2\nprint(len(svd.cir([0, 1], [0.1] * 4)))")
    assert printed == "6\n"


def test_training_stops_and_leaves_the_start():
    setup = SETUP + "np.random.seed(1)\nsvd = SVD(np.random.default_rng(1).normal(size=(1024, 1024)), depth=10)\n"
    setup += "start = svd.parameter.copy()\n"
    printed = stops_on_sigint(setup, "svd.QSVD_min()", "print(np.array_equal(svd.parameter, start))", delay=1.0)
    assert printed == "True\n"
