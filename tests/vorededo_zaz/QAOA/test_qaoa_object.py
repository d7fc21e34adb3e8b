"""The QAOA object: construction, attributes, circuit builders and the simulated QAOA state."""
import numpy as np
import pytest
import sympy as sp

from pytarnix3.core import QCircuit, RX, set_random_seed
from pytarnix3.hamiltonian import Hamiltonian, PauliOperator
from qaoa_reference import assert_terms, gates_of, qaoa_probabilities, z_terms
from vorededo_zaz.QAOA import qaoa
from vorededo_zaz.QAOA.qaoa import QAOA, p_1

x0, x1, x2 = sp.symbols("x0 x1 x2")
PAPER = 2 * x0 * x1 + 3 * x2 - 1
PAPER_TERMS = {"": 1, "Z0": -0.5, "Z1": -0.5, "Z2": -1.5, "Z0 Z1": 0.5}

ATTRIBUTES = ["optimizer", "shots", "optimize_type", "temperature", "alpha", "loss_type", "problem", "operator",
              "problem_dimension", "init_circuit", "mixer_circuit", "layer", "iter", "circuit_iter", "energy_dict"]

METHODS = ["__init__", "calculate_energy", "_init_circuit", "_phase_circuit", "_mixer_circuit", "_qaoa_circuit",
           "run_qaoa_circuit", "_loss_function_default", "_loss_function_cvar", "_loss_function_Gibbs",
           "_loss_function", "_check_bounds", "_optimize_qaoa_parameter_default", "_optimize_qaoa_parameter_interp",
           "_check_layer_and_generate_initial_para", "run"]


def paper_operator():
    return 2 * p_1(0) * p_1(1) + 3 * p_1(2) - PauliOperator({"I": 1})


class TestClass:
    def test_plain_class_with_methods_in_order(self):
        assert QAOA.__bases__ == (object,)
        assert QAOA.__module__ == "vorededo_zaz.QAOA.qaoa" and QAOA.__qualname__ == "QAOA"
        assert QAOA.__doc__
        assert [k for k in vars(QAOA) if callable(vars(QAOA)[k])] == METHODS

    @pytest.mark.parametrize(
        "method, signature",
        [
            ("__init__", "(self, problem, init_circuit=None, mixer_circuit=None, norm=False)"),
            ("calculate_energy", "(self, x)"),
            ("_phase_circuit", "(self, qlist)"),
            ("_qaoa_circuit", "(self, qlist, gammas, betas)"),
            ("run_qaoa_circuit", "(self, gammas, betas, shots=-1)"),
            ("_loss_function_cvar", "(self, measure_result)"),
            ("_check_bounds", "(self, initial_para, gamma_bounds, beta_bounds)"),
            ("_optimize_qaoa_parameter_default", "(self, initial_para, gamma_bounds, beta_bounds, **optimize_option)"),
            ("_optimize_qaoa_parameter_interp",
             "(self, initial_para, start_layer=None, gamma_bounds=None, beta_bounds=None, **optimize_options)"),
            ("_check_layer_and_generate_initial_para", "(self, layer=1, initial_para=None)"),
            ("run", "(self, layer=1, initial_para=None, shots=-1, loss_type=None, optimize_type=None, "
                    "optimizer=None, optimizer_option=None, **loss_option)"),
        ],
    )
    def test_method_signatures(self, method, signature):
        import inspect

        func = vars(QAOA)[method]
        assert str(inspect.signature(func)) == signature
        assert func.__qualname__ == "QAOA." + method

    def test_subclass_and_writable_attributes(self):
        class Mine(QAOA):
            def _init_circuit(self, qlist):
                self.seen = list(qlist)
                return super()._init_circuit(qlist)

        q = Mine(PAPER)
        q.run_qaoa_circuit([0.1], [0.2])
        assert q.seen == [0, 1, 2]


class TestConstructor:
    def test_sympy_problem(self):
        q = QAOA(PAPER)
        # the documented attributes in order, then the variable order of the expression as given
        assert list(vars(q)) == ATTRIBUTES + ["_variables"]
        assert q._variables == (x0, x1, x2)
        assert [getattr(q, a) for a in ATTRIBUTES[:6]] == [None] * 6
        assert q.problem == sp.simplify(PAPER)
        assert_terms(q.operator, PAPER_TERMS)
        assert (q.problem_dimension, q.init_circuit, q.mixer_circuit, q.layer, q.iter, q.circuit_iter) == (
            3, None, None, None, 0, 0)
        assert q.energy_dict == {}
        assert not hasattr(q, "circuit")

    def test_sympy_problem_with_norm(self):
        assert_terms(QAOA(PAPER, norm=True).operator, {k: 1.25 * v for k, v in PAPER_TERMS.items()})

    def test_arguments_by_keyword(self):
        def init(qlist):
            return QCircuit()

        def mixer(qlist, angle):
            return QCircuit()

        q = QAOA(problem=PAPER, init_circuit=init, mixer_circuit=mixer, norm=False)
        assert q.init_circuit is init and q.mixer_circuit is mixer

    @pytest.mark.parametrize("norm", [False, True])
    def test_pauli_operator_problem_is_kept_as_is(self, norm):
        op = paper_operator()
        q = QAOA(op, norm=norm)
        assert q.problem is op and q.operator is op
        assert q.problem_dimension == 3 and q._variables is None
        assert_terms(q.operator, PAPER_TERMS)

    def test_hamiltonian_problem(self):
        h = Hamiltonian(paper_operator())
        q = QAOA(h)
        assert isinstance(q.problem, PauliOperator) and isinstance(q.operator, PauliOperator)
        assert q.problem is not q.operator
        assert_terms(q.problem, PAPER_TERMS)
        assert_terms(q.operator, PAPER_TERMS)
        assert q.problem_dimension == 3

    @pytest.mark.parametrize("problem", [3, "x0 + x1", None, [x0]])
    def test_other_problems_are_refused(self, problem):
        with pytest.raises(TypeError) as e:
            QAOA(problem)
        assert str(e.value) == "problem must be a sympy expression or a PauliOperator"

    @pytest.mark.parametrize(
        "operator, dimension",
        [
            ({"I": 1.0}, 0),
            ({"Z0": 1.0, "Z2": 1.0}, 3),
            ({"Z1 Z3": 1.0}, 4),
            ({"Z0 Z1": 1.0, "Z1 Z2": 1.0}, 3),
        ],
    )
    def test_operator_register_reaches_the_highest_index(self, operator, dimension):
        assert QAOA(PauliOperator(operator)).problem_dimension == dimension
        assert QAOA(Hamiltonian(PauliOperator(operator))).problem_dimension == dimension

    def test_operator_with_an_index_gap_runs(self):
        op = PauliOperator({"Z0": 0.4, "Z0 Z2": -0.7})
        probs = QAOA(op).run_qaoa_circuit([0.3], [0.8])
        expected = qaoa_probabilities(z_terms(op), 3, [0.3], [0.8])
        assert list(probs) == list(expected)
        assert np.allclose(list(probs.values()), list(expected.values()), atol=1e-10)

    @pytest.mark.parametrize("factory", [PauliOperator, lambda d: Hamiltonian(PauliOperator(d))])
    @pytest.mark.parametrize("terms, factor", [({"Z0": 1.0, "X1": 0.5}, "X1"), ({"Z0 Y2": 1.0}, "Y2")])
    def test_non_diagonal_operator_is_refused(self, factory, terms, factor):
        with pytest.raises(ValueError) as e:
            QAOA(factory(terms))
        assert str(e.value) == (
            "the QAOA cost operator must be diagonal (Z and identity terms only), got the factor " + factor)

    def test_sympy_operator_comes_from_the_module_global(self, monkeypatch):
        seen = []
        op = PauliOperator({"Z0": 1.0})
        monkeypatch.setattr(qaoa, "problem_to_z_operator", lambda *args: seen.append(args) or op)
        q = QAOA(PAPER, norm=True)
        assert seen == [(sp.simplify(PAPER), True)] and q.operator is op

    def test_simplified_away_variable_keeps_its_qubit(self):
        problem = x0 * (x1 + 1) - x0 * x1 - x0 + x2
        q = QAOA(problem)
        assert q.problem == x2
        assert q.problem_dimension == 3
        assert_terms(q.operator, {"": 0.5, "Z2": -0.5})
        assert [q.calculate_energy(bits) for bits in ([0, 0, 1], [1, 1, 0], [1, 0, 1])] == [1, 0, 1]
        probs = q.run_qaoa_circuit([0.9], [0.4])
        expected = qaoa_probabilities(z_terms(q.operator), 3, [0.9], [0.4])
        assert np.allclose([probs[k] for k in expected], list(expected.values()), atol=1e-10)
        q.layer, q.shots, q.loss_type = 1, -1, "default"
        exact = sum(p * int(k[0]) for k, p in expected.items())
        assert q._loss_function(np.array([0.9, 0.4])) == pytest.approx(exact, abs=1e-10)


class TestCircuitBuilders:
    def test_default_initial_state_is_a_hadamard_layer(self):
        circuit = QAOA(PAPER)._init_circuit([0, 1, 2])
        assert isinstance(circuit, qaoa.hadamard_circuit)
        assert gates_of(circuit) == [("H", (0,), ()), ("H", (1,), ()), ("H", (2,), ())]

    def test_user_builders_are_read_at_each_call(self):
        calls = []
        q = QAOA(PAPER)
        mixer = q._mixer_circuit([0, 1])
        q.mixer_circuit = lambda qlist, angle: calls.append((qlist, angle)) or QCircuit()
        mixer(0.3)
        assert calls == []  # the builder made while the attribute was None stays the default one
        custom = q._mixer_circuit([0, 1])
        q.mixer_circuit = lambda qlist, angle: calls.append(("new", qlist, angle)) or QCircuit()
        custom(0.3)
        assert calls == [("new", [0, 1], -0.6)]
        q.init_circuit = lambda qlist: calls.append(("init", qlist)) or QCircuit()
        q._init_circuit([2])
        assert calls[-1] == ("init", [2])

    @pytest.mark.parametrize("qlist", [[0, 2], (0, 2)])
    def test_default_mixer_rotates_by_minus_two_beta(self, qlist):
        circuit = QAOA(PAPER)._mixer_circuit(qlist)(0.3)
        assert gates_of(circuit) == [("RX", (0,), (-0.6,)), ("RX", (2,), (-0.6,))]

    @pytest.mark.parametrize("beta", [0.1, np.float64(-2.7), 3, True])
    def test_default_mixer_same_for_list_and_other_sequences(self, beta):
        q = QAOA(PAPER)
        assert str(q._mixer_circuit([1, 0, 2])(beta)) == str(q._mixer_circuit((1, 0, 2))(beta))

    def test_phase_builder_uses_the_current_operator(self):
        q = QAOA(PAPER)
        phase = q._phase_circuit([0, 1, 2])
        q.operator = PauliOperator({"Z1": 1.0})
        assert gates_of(phase(0.5)) == [("RZ", (1,), (1.0,)), ("I", (0,), ()), ("I", (1,), ()), ("I", (2,), ())]

    def test_layered_circuit(self):
        q = QAOA(PauliOperator({"Z0": 1.0}))
        circuit = q._qaoa_circuit([0], [0.25, 0.5], [0.125, 1.0])
        assert q.layer == 2 and q.circuit is circuit
        assert gates_of(circuit) == [
            ("H", (0,), ()),
            ("RZ", (0,), (0.5,)), ("I", (0,), ()), ("RX", (0,), (-0.25,)),
            ("RZ", (0,), (1.0,)), ("I", (0,), ()), ("RX", (0,), (-2.0,)),
        ]


def random_operator(rng, n, count):
    terms = {"I": rng.normal()}
    for _ in range(count):
        qubits = sorted(rng.choice(n, size=rng.integers(1, 4), replace=False))
        terms[" ".join(f"Z{k}" for k in qubits)] = rng.normal()
    return PauliOperator(terms)


class TestRunQaoaCircuit:
    @pytest.mark.parametrize("seed, n, layers", [(1, 3, 1), (2, 5, 2), (3, 7, 3)])
    def test_exact_probabilities_match_a_dense_simulation(self, seed, n, layers):
        rng = np.random.default_rng(seed)
        op = random_operator(rng, n, 6)
        gammas, betas = rng.uniform(-2, 2, layers), rng.uniform(-2, 2, layers)
        q = QAOA(op)
        probs = q.run_qaoa_circuit(gammas, betas)
        expected = qaoa_probabilities(z_terms(op), n, gammas, betas)
        assert list(probs) == list(expected)
        assert np.allclose(list(probs.values()), list(expected.values()), rtol=0, atol=1e-10)
        assert q.circuit_iter == 1

    def test_paper_example_with_zero_gammas_is_uniform(self):
        q = QAOA(PAPER)
        probs = q.run_qaoa_circuit([0, 0], [1, 1])
        assert list(probs) == ["000", "001", "010", "011", "100", "101", "110", "111"]
        assert np.allclose(list(probs.values()), 0.125, atol=1e-12)

    def test_sampled_frequencies(self):
        set_random_seed(7)
        op = paper_operator()
        q = QAOA(op)
        freqs = q.run_qaoa_circuit([0.4], [0.9], shots=4000)
        expected = qaoa_probabilities(z_terms(op), 3, [0.4], [0.9])
        assert set(freqs) <= set(expected)
        for key, f in freqs.items():
            assert (f * 4000) == pytest.approx(round(f * 4000), abs=1e-9)
            assert abs(f - expected[key]) < 5 * np.sqrt(expected[key] * (1 - expected[key]) / 4000) + 1e-12
        assert q.circuit_iter == 1

    def test_minus_one_as_float_is_exact(self):
        probs = QAOA(PAPER).run_qaoa_circuit([0.3], [0.2], shots=-1.0)
        assert len(probs) == 8 and sum(probs.values()) == pytest.approx(1.0)

    @pytest.mark.parametrize("shots", [0, -2, 0.5 - 1])
    def test_invalid_shots(self, shots):
        q = QAOA(PAPER)
        with pytest.raises(ValueError) as e:
            q.run_qaoa_circuit([0.1], [0.2], shots)
        assert str(e.value) == "Invalid shots number: " + str(shots)
        assert q.circuit_iter == 0 and q.layer == 1

    @pytest.mark.parametrize("shots", [None, "5"])
    def test_shots_that_do_not_compare(self, shots):
        with pytest.raises(TypeError):
            QAOA(PAPER).run_qaoa_circuit([0.1], [0.2], shots)

    def test_first_call_fixes_the_layer_count(self):
        q = QAOA(PAPER)
        q.run_qaoa_circuit([0.1, 0.2], [0.3, 0.4])
        assert q.layer == 2
        three = q.run_qaoa_circuit([0.1, 0.2, 5.0], [0.3, 0.4, 5.0])
        two = QAOA(PAPER).run_qaoa_circuit([0.1, 0.2], [0.3, 0.4])
        assert three == pytest.approx(two, abs=1e-12)
        with pytest.raises(IndexError):
            q.run_qaoa_circuit([0.1], [0.3])
        assert q.circuit_iter == 2

    def test_user_builders_receive_the_qubits_and_minus_two_beta(self):
        calls = []

        def init(qlist):
            calls.append(("init", list(qlist)))
            return QCircuit()

        def mixer(qlist, angle):
            calls.append(("mixer", list(qlist), angle))
            c = QCircuit()
            for k in qlist:
                c << RX(k, angle)
            return c

        op = PauliOperator({"Z0 Z1": 0.8})
        probs = QAOA(op, init_circuit=init, mixer_circuit=mixer).run_qaoa_circuit([0.5], [0.3])
        assert calls == [("init", [0, 1]), ("mixer", [0, 1], -0.6)]
        # from |00>, exp(-i 0.5 * 0.8 Z0Z1) is a phase; the mixer rotates each qubit by exp(+i 0.3 X)
        p1 = np.sin(0.3) ** 2
        assert probs["11"] == pytest.approx(p1 * p1, abs=1e-12)
        assert probs["00"] == pytest.approx((1 - p1) ** 2, abs=1e-12)

    def test_module_globals_are_looked_up_at_call_time(self, monkeypatch):
        seen = []
        parse = qaoa.parse_quantum_result_dict

        def spy(result, qlist, select_max=-1):
            seen.append((len(result), qlist, select_max))
            return parse(result, qlist, select_max=select_max)

        monkeypatch.setattr(qaoa, "parse_quantum_result_dict", spy)
        QAOA(PAPER).run_qaoa_circuit([0.1], [0.2])
        assert seen == [(8, [0, 1, 2], -1)]
