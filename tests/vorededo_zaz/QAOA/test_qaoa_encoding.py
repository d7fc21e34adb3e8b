"""Binary problems as Z operators, the phase-separation circuit and the module frame of qaoa."""
import inspect
import subprocess
import sys

import numpy as np
import pytest
import sympy as sp

from pytarnix3.hamiltonian import PauliOperator
from child_interpreter import run_script
from qaoa_reference import assert_terms, gates_of
from vorededo_zaz.QAOA import ostrapel, qaoa, spsa, welbrin
from vorededo_zaz import plugin

x0, x1, x2 = sp.symbols("x0 x1 x2")
a10, a2, b = sp.symbols("a10 a2 b")


class TestProjectors:
    @pytest.mark.parametrize(
        "func, n, expected",
        [
            (qaoa.p_1, 0, {"": 0.5, "Z0": -0.5}),
            (qaoa.p_0, 0, {"": 0.5, "Z0": 0.5}),
            (qaoa.p_1, 3, {"": 0.5, "Z3": -0.5}),
            (qaoa.p_0, "2", {"": 0.5, "Z2": 0.5}),
        ],
    )
    def test_projector_terms(self, func, n, expected):
        assert_terms(func(n), expected)


class TestProblemToZOperator:
    @pytest.mark.parametrize(
        "problem, norm, expected",
        [
            (2 * x0 * x1 + 3 * x2 - 1, False, {"": 1, "Z0": -0.5, "Z1": -0.5, "Z2": -1.5, "Z0 Z1": 0.5}),
            (2 * x0 * x1 + 3 * x2 - 1, True, {"": 1.25, "Z0": -5 / 8, "Z1": -5 / 8, "Z2": -15 / 8, "Z0 Z1": 5 / 8}),
            (x0**2, False, {"": 0.5, "Z0": -0.5}),
            (x0**3, False, {"": 0.5, "Z0": -0.5}),
            # names sort as strings: a10 < a2 < b
            (a10 + 2 * a2 + 4 * b, False, {"": 3.5, "Z0": -0.5, "Z1": -1, "Z2": -2}),
            # x0 and x1 cancel but keep their indices: x2 stays on Z2
            (x0 * (x1 + 1) - x0 * x1 - x0 + x2, False, {"": 0.5, "Z2": -0.5}),
            # no constant part: the identity term 0 is kept and counts in the mean (0 and 0.5)
            (x0 - sp.Rational(1, 2), True, {"": 0, "Z0": -2}),
            (0.25 * x0 + x1, False, {"": 0.625, "Z0": -0.125, "Z1": -0.5}),
        ],
    )
    def test_operator_of_problem(self, problem, norm, expected):
        assert_terms(qaoa.problem_to_z_operator(problem, norm), expected)

    def test_problem_is_left_unchanged(self):
        problem = 2 * x0 * x1 + 3 * x2 - 1
        before = sp.srepr(problem)
        qaoa.problem_to_z_operator(problem, norm=True)
        assert sp.srepr(problem) == before

    def test_norm_of_an_all_zero_operator_is_refused(self):
        problem = sp.Mul(0, x0, evaluate=False)
        assert_terms(qaoa.problem_to_z_operator(problem), {"": 0})
        with pytest.raises(ValueError) as e:
            qaoa.problem_to_z_operator(problem, norm=True)
        assert str(e.value) == "cannot normalise the operator: the real parts of its coefficients are all zero"

    @pytest.mark.parametrize(
        "problem, error",
        [
            (3, AttributeError),
            (sp.Integer(3), sp.polys.polyerrors.GeneratorsNeeded),
            (1 / x0, sp.polys.polyerrors.PolynomialError),
            (sp.sin(x0), sp.polys.polyerrors.PolynomialError),
        ],
    )
    def test_errors_of_python_and_sympy_pass_through(self, problem, error):
        with pytest.raises(error):
            qaoa.problem_to_z_operator(problem)

    @pytest.mark.parametrize("constant", [sp.Integer(3), sp.Float(2.5), sp.pi, sp.E, sp.nan, sp.oo, -sp.oo, sp.zoo,
                                          x0 * sp.nan, x0 + sp.nan * x1])
    def test_a_problem_without_variables_is_refused_as_sympy_refuses_a_number(self, constant):
        """Not taken for a Z factor: a constant that is not a number (pi, nan, oo) has no qubit."""
        for convert in (qaoa.problem_to_z_operator, qaoa.QAOA):
            with pytest.raises(sp.polys.polyerrors.GeneratorsNeeded) as caught:
                convert(constant)
            assert str(caught.value) == "Cannot initialize from 'dict' without generators"

    @pytest.mark.parametrize("exponent, expected", [(2**70 + 1, {"": 0, "Z0": 1.0}), (2**70, {"": 1.0})])
    def test_the_parity_of_an_exponent_of_any_size_decides_its_factor(self, monkeypatch, exponent, expected):
        # A polynomial of the user's sympy stand-in, with exponents beyond 64 bits.
        class Poly:
            def __init__(self, expression, *generators):
                pass

            def as_dict(self):
                return {(exponent,): 1.0}

        class Problem:
            free_symbols = [sp.Symbol("x")]

            def xreplace(self, substitution):
                return self

        monkeypatch.setattr(qaoa, "sp", type("Sympy", (), {"Symbol": sp.Symbol, "Poly": Poly}))
        assert_terms(qaoa.problem_to_z_operator(Problem()), expected)

    def test_a_polynomial_dict_that_its_exponents_empty_is_read_as_its_items_are(self):
        # sympy replaced by a module of the user's, whose polynomial lends out its own dict:
        # iterating a term's exponents empties it, which freed the coefficient read next.
        # Python's iteration over the items raises instead.
        returncode, out, err = run_script("""
            from vorededo_zaz.QAOA import qaoa

            class Exponents:
                def __iter__(self):
                    terms.clear()
                    return iter((1,))

            class Coefficient:
                def __mul__(self, operator):
                    return operator

            class Symbol:
                def __init__(self, name):
                    self.name = name
                def __rsub__(self, other):
                    return 0

            class Poly:
                def __init__(self, expression, *generators):
                    pass
                def as_dict(self):
                    return terms

            class Sympy:
                Symbol, Poly = Symbol, Poly

            class Problem:
                free_symbols = [Symbol("x")]
                def xreplace(self, substitution):
                    return self

            qaoa.sp = Sympy()
            terms = {Exponents(): Coefficient()}
            try:
                qaoa.problem_to_z_operator(Problem())
            except RuntimeError as error:
                print(error)
        """)
        assert (returncode, out, err) == (0, "dictionary changed size during iteration\n", "")


def paper_operator():
    """1.0 I - 0.5 Z0 - 0.5 Z1 + 0.5 Z0 Z1 - 1.5 Z2, terms in this order."""
    return PauliOperator({"I": 1.0, "Z0": -0.5, "Z1": -0.5, "Z0 Z1": 0.5, "Z2": -1.5})


class TestPauliZOperatorToCircuit:
    def test_gate_list_and_constant(self):
        g = 0.7
        circuit, constant = qaoa.pauli_z_operator_to_circuit(paper_operator(), [0, 1, 2], g)
        assert gates_of(circuit) == [
            ("RZ", (0,), (-g,)),
            ("RZ", (1,), (-g,)),
            ("CNOT", (0, 1), ()),
            ("RZ", (1,), (g,)),
            ("CNOT", (0, 1), ()),
            ("RZ", (2,), (2 * -1.5 * g,)),
            ("I", (0,), ()),
            ("I", (1,), ()),
            ("I", (2,), ()),
        ]
        assert constant == 1.0

    @pytest.mark.parametrize("gamma", [0, 1, np.pi, np.float64(0.3)])
    def test_constant_is_not_scaled_by_gamma(self, gamma):
        assert qaoa.pauli_z_operator_to_circuit(paper_operator(), [0, 1, 2], gamma)[1] == 1.0

    def test_gamma_defaults_to_pi(self):
        circuit, _ = qaoa.pauli_z_operator_to_circuit(PauliOperator({"Z0": 0.25}), [0])
        assert gates_of(circuit) == [("RZ", (0,), (2 * 0.25 * np.pi,)), ("I", (0,), ())]

    def test_three_factor_ladder_on_listed_qubits(self):
        circuit, constant = qaoa.pauli_z_operator_to_circuit(PauliOperator({"Z0 Z1 Z2": 2.0}), [4, 6, 9], 0.5)
        assert gates_of(circuit) == [
            ("CNOT", (4, 6), ()),
            ("CNOT", (6, 9), ()),
            ("RZ", (9,), (2.0,)),
            ("CNOT", (6, 9), ()),
            ("CNOT", (4, 6), ()),
            ("I", (4,), ()),
            ("I", (6,), ()),
            ("I", (9,), ()),
        ]
        assert constant == 0 and type(constant) is int

    @pytest.mark.parametrize(
        "terms, qlist, expected_gates, expected_constant",
        [
            ({"I": 2.5}, [0, 1], [("I", (0,), ()), ("I", (1,), ())], 2.5),
            ({}, [0], [("I", (0,), ())], 0),
            # X factors are skipped: c X0 is a constant, c X0 Z1 a rotation on qubit 1
            ({"X0": 0.5, "X0 Z1": 0.25}, [0, 1], [("RZ", (1,), (0.5,)), ("I", (0,), ()), ("I", (1,), ())], 0.5),
            # the imaginary part of a coefficient is dropped
            ({"Z0": 1 + 2j}, [0], [("RZ", (0,), (2.0,)), ("I", (0,), ())], 0),
            # extra qubits carry only their identity
            ({"Z0 Z1": 0.5}, [5, 7, 8],
             [("CNOT", (5, 7), ()), ("RZ", (7,), (1.0,)), ("CNOT", (5, 7), ()),
              ("I", (5,), ()), ("I", (7,), ()), ("I", (8,), ())], 0),
        ],
    )
    def test_edge_cases(self, terms, qlist, expected_gates, expected_constant):
        circuit, constant = qaoa.pauli_z_operator_to_circuit(PauliOperator(terms), qlist, 1.0)
        assert gates_of(circuit) == expected_gates
        assert constant == expected_constant and type(constant) is type(expected_constant)

    @pytest.mark.parametrize("qlist", [[0], (0,), np.array([0])])
    def test_missing_qubit_raises_index_error(self, qlist):
        with pytest.raises(IndexError):
            qaoa.pauli_z_operator_to_circuit(PauliOperator({"Z0": 1.0, "Z1": 1.0}), qlist, 1.0)

    def test_bad_gamma_raises_the_multiplication_error(self):
        with pytest.raises(TypeError):
            qaoa.pauli_z_operator_to_circuit(PauliOperator({"Z0": 1.0}), [0], "g")
        assert qaoa.pauli_z_operator_to_circuit(PauliOperator({}), [0], "g")[1] == 0

    def test_duck_typed_operator_and_sequence(self):
        """Only the term interface and len/indexing of qlist are used."""

        class Factor:
            def __init__(self, q, z):
                self.q, self.z = q, z

            def qbit(self):
                return self.q

            def is_Z(self):
                return self.z

        class Term:
            def __init__(self, coef, factors):
                self.c, self.f = coef, factors

            def coef(self):
                return self.c

            def paulis(self):
                return self.f

        class Operator:
            def terms(self):
                return [Term(0.5 + 1j, [Factor(1, True), Factor(0, True)]), Term(2.0, [Factor(0, False)])]

        circuit, constant = qaoa.pauli_z_operator_to_circuit(Operator(), (3, 8), 2.0)
        assert gates_of(circuit) == [
            ("CNOT", (8, 3), ()), ("RZ", (3,), (2.0,)), ("CNOT", (8, 3), ()), ("I", (3,), ()), ("I", (8,), ()),
        ]
        assert constant == 2.0

    def test_same_circuit_for_float_subclasses_and_ints(self):
        op = PauliOperator({"Z0": 0.3, "Z0 Z1": -1.1})
        reference = gates_of(qaoa.pauli_z_operator_to_circuit(op, [0, 1], 0.25)[0])
        assert gates_of(qaoa.pauli_z_operator_to_circuit(op, [0, 1], np.float64(0.25))[0]) == reference
        assert gates_of(qaoa.pauli_z_operator_to_circuit(op, [0, 1], 2)[0]) == gates_of(
            qaoa.pauli_z_operator_to_circuit(op, [0, 1], 2.0)[0])

    @pytest.mark.parametrize("gamma", [0.37, np.float64(-1.3), 3, True])
    def test_sdk_operator_gives_the_circuit_of_its_term_interface(self, gamma):
        """The SDK's own operator is read in C++; any other object through its terms()."""

        class TermsOnly:
            def __init__(self, op):
                self.op = op

            def terms(self):
                return self.op.terms()

        rng = np.random.default_rng(8)
        terms = {"I": 0.3, "X1": 0.2, "Z0 X2": 0.5, "Y3 Z4": -0.25}
        for _ in range(12):
            qubits = sorted(rng.choice(5, size=rng.integers(1, 5), replace=False))
            terms[" ".join(f"Z{k}" for k in qubits)] = rng.normal()
        op = PauliOperator(terms)
        fast = qaoa.pauli_z_operator_to_circuit(op, [4, 0, 3, 1, 2], gamma)
        slow = qaoa.pauli_z_operator_to_circuit(TermsOnly(op), [4, 0, 3, 1, 2], gamma)
        assert str(fast[0]) == str(slow[0])
        assert fast[1] == slow[1] and type(fast[1]) is type(slow[1])

    def test_gates_come_from_the_module_globals(self, monkeypatch):
        made = []
        real_rz = qaoa.RZ
        monkeypatch.setattr(qaoa, "RZ", lambda q, t: made.append((q, t)) or real_rz(q, t))
        qaoa.pauli_z_operator_to_circuit(PauliOperator({"Z0": 1.0}), [0], 0.5)
        assert made == [(0, 1.0)]


SDK_NAMES = ["CPUQVM", "QCircuit", "QProg", "I", "H", "RZ", "RX", "CNOT", "measure",
             "PauliOperator", "Hamiltonian", "np", "minimize", "b_interp", "sp", "spsa"]
OWN_NAMES = ["p_1", "p_0", "problem_to_z_operator", "parameter_interpolate", "pauli_z_operator_to_circuit", "QAOA"]


def public(module):
    return [k for k in vars(module) if not k.startswith("_")]


class TestModuleFrame:
    def test_names_in_binding_order(self):
        expected = list(dict.fromkeys(SDK_NAMES + public(ostrapel) + public(plugin) + OWN_NAMES))
        assert public(qaoa) == expected

    @pytest.mark.parametrize("source", [ostrapel, plugin])
    def test_star_imported_names_are_the_same_objects(self, source):
        for name in public(source):
            assert getattr(qaoa, name) is getattr(source, name), name

    def test_imported_modules(self):
        import scipy.interpolate
        import scipy.optimize

        assert qaoa.spsa is spsa and qaoa.welbrin is welbrin and qaoa.np is np and qaoa.sp is sp
        assert qaoa.minimize is scipy.optimize.minimize
        assert qaoa.b_interp is scipy.interpolate.barycentric_interpolate
        assert qaoa.__doc__ is None

    def test_star_import_of_qaoa(self):
        namespace = {}
        exec("from vorededo_zaz.QAOA.qaoa import *", namespace)
        names = [k for k in namespace if k != "__builtins__"]
        assert names == public(qaoa)

    def test_gamma_default_is_numpy_pi(self):
        assert qaoa.pauli_z_operator_to_circuit.__defaults__ == (np.pi,)
        assert qaoa.pauli_z_operator_to_circuit.__kwdefaults__ is None

    @pytest.mark.parametrize(
        "func, signature",
        [
            (qaoa.p_1, "(n)"),
            (qaoa.p_0, "(n)"),
            (qaoa.problem_to_z_operator, "(problem, norm=False)"),
            (qaoa.parameter_interpolate, "(pm)"),
            (qaoa.pauli_z_operator_to_circuit, f"(operator, qlist, gamma={np.pi})"),
        ],
    )
    def test_function_signatures(self, func, signature):
        assert str(inspect.signature(func)) == signature
        assert func.__module__ == "vorededo_zaz.QAOA.qaoa"
        assert func.__qualname__ == func.__name__

    def test_import_fails_without_the_hamiltonian_module(self):
        code = (
            "import sys\n"
            "sys.modules['pytarnix3.hamiltonian'] = None\n"
            "try:\n"
            "    import vorededo_zaz.QAOA.qaoa\n"
            "except ImportError as e:\n"
            "    print(type(e).__name__, e.name, 'vorededo_zaz.QAOA.qaoa' in sys.modules)\n"
        )
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
        assert out.stdout == "ModuleNotFoundError pytarnix3.hamiltonian False\n"
