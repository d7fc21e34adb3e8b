from functools import reduce

import numpy as np
import pytest
import sympy

from pytarnix3.hamiltonian import Hamiltonian, PauliOperator

from child_interpreter import run_script
from raising_numbers import (ERRORS, IndexReturnsStr, complex_raising, exit_through, integer_raising,
                             no_match_as_without_conversions, raises_the_callers_error, real_raising)

ONE_QUBIT = {
    "I": np.eye(2, dtype=complex),
    "X": np.array([[0, 1], [1, 0]], dtype=complex),
    "Y": np.array([[0, -1j], [1j, 0]], dtype=complex),
    "Z": np.array([[1, 0], [0, -1]], dtype=complex),
}


def embedded(letter, qubit, n):
    # Qubit k is bit k of the basis index, so the highest qubit is the leftmost factor.
    return reduce(np.kron, [ONE_QUBIT[letter if q == qubit else "I"] for q in reversed(range(n))])


def product(matrices, n):
    return reduce(np.matmul, matrices, np.eye(2**n, dtype=complex))


def dense_from_dict(terms, n):
    """The matrix a term dictionary stands for, factors multiplied in the order written."""
    total = np.zeros((2**n, 2**n), dtype=complex)
    for key, coef in terms.items():
        factors = [embedded(f[0], int(f[1:]), n) for f in key.split() if f != "I"]
        total += complex(coef) * product(factors, n)
    return total


def dense(op, n):
    """The matrix of an operator, read through its term interface."""
    total = np.zeros((2**n, 2**n), dtype=complex)
    for term in op.terms():
        total += term.coef() * product([embedded(f.pauli_char(), f.qbit(), n) for f in term.paulis()], n)
    return total


def listing(op):
    return [(" ".join(f"{f.pauli_char()}{f.qbit()}" for f in t.paulis()), t.coef()) for t in op.terms()]


def random_terms(rng, n, count):
    terms = {}
    for _ in range(count):
        letters = rng.choice(list("IXYZ"), size=n)
        factors = [f"{letter}{q}" for q, letter in enumerate(letters) if letter != "I"]
        rng.shuffle(factors)
        terms[" ".join(factors)] = complex(rng.normal(), rng.normal())
    return terms


def p_1(n):
    return PauliOperator({"I": 0.5}) - PauliOperator({f"Z{n}": 0.5})


@pytest.fixture
def p1_of_0():
    return p_1(0)


class TestTermKeys:
    @pytest.mark.parametrize(
        ("key", "expected"),
        [
            ("", [("", 1)]),
            ("I", [("", 1)]),
            ("Z3", [("Z3", 1)]),
            ("X0 Z1", [("X0 Z1", 1)]),
            ("Z1 X0", [("X0 Z1", 1)]),
            ("Y2  X10", [("Y2 X10", 1)]),
            ("I Z2", [("Z2", 1)]),
            ("Z0 Z0", [("", 1)]),
            ("X0 Y0", [("Z0", 1j)]),
            ("Y0 X0", [("Z0", -1j)]),
            ("X1 Y1 Z1", [("", 1j)]),
            ("Z63 X62", [("X62 Z63", 1)]),
        ],
    )
    def test_key_reads_as_the_product_of_its_factors(self, key, expected):
        assert listing(PauliOperator({key: 1})) == expected

    def test_dictionary_is_the_sum_of_its_terms(self):
        terms = {"": 0.25, "X0 Y1": 2, "Y1 Z2 X0": -1j, "Z2 Y2": 0.5, "Y0 Y0 Z1": 3}
        np.testing.assert_allclose(dense(PauliOperator(terms), 3), dense_from_dict(terms, 3), atol=1e-12)

    def test_empty_dictionary_is_the_zero_operator(self):
        assert listing(PauliOperator({})) == []

    @pytest.mark.parametrize(
        ("terms", "error", "message"),
        [
            ([("Z0", 1)], TypeError, "PauliOperator: expected a dict of term keys to coefficients, got list"),
            ("Z0", TypeError, "PauliOperator: expected a dict of term keys to coefficients, got str"),
            ({0: 1}, TypeError, "PauliOperator: term keys must be str, got int"),
            ({"Z0": "1"}, TypeError, 'PauliOperator: the coefficient of term key "Z0" must be a number, got str'),
            ({"Z0": None}, TypeError, 'PauliOperator: the coefficient of term key "Z0" must be a number, got NoneType'),
            # a symbol without a value: its own conversion refuses with a TypeError
            ({"Z0": sympy.Symbol("x")}, TypeError,
             'PauliOperator: the coefficient of term key "Z0" must be a number, got Symbol'),
            ({"Z0": np.array([1.0])}, TypeError,
             'PauliOperator: the coefficient of term key "Z0" must be a number, got ndarray'),
            ({"Z64": 1}, ValueError, 'PauliOperator: qubit 64 in term key "Z64" is out of range (0 to 63)'),
            ({"X99999999999999999999": 1}, ValueError,
             'PauliOperator: qubit 99999999999999999999 in term key "X99999999999999999999" is out of range (0 to 63)'),
        ],
    )
    def test_bad_input_is_refused(self, terms, error, message):
        with pytest.raises(error) as e:
            PauliOperator(terms)
        assert str(e.value) == message

    @pytest.mark.parametrize("key", ["Q0", "Z", "z0", "Z-1", "Z+1", "Z1.5", "ZZ1", "X0,Z1", "I0", "0"])
    def test_malformed_key_is_refused(self, key):
        with pytest.raises(ValueError) as e:
            PauliOperator({"Z0": 1, key: 1})
        assert str(e.value) == (
            f'PauliOperator: bad term key "{key}": write "" or "I" for the identity, or factors such as '
            '"X0 Z1" (X, Y or Z followed by a qubit index)'
        )


class TestAlgebra:
    @pytest.mark.parametrize("seed", range(4))
    def test_operations_match_dense_matrices(self, seed):
        rng = np.random.default_rng(seed)
        da, db = random_terms(rng, 3, 6), random_terms(rng, 3, 5)
        a, b = PauliOperator(da), PauliOperator(db)
        ma, mb = dense_from_dict(da, 3), dense_from_dict(db, 3)
        for result, expected in [
            (a + b, ma + mb),
            (a - b, ma - mb),
            (a * b, ma @ mb),
            (b * a, mb @ ma),
            (-a, -ma),
            ((2 - 1j) * a, (2 - 1j) * ma),
            (a * 0.5, 0.5 * ma),
        ]:
            np.testing.assert_allclose(dense(result, 3), expected, atol=1e-12)

    @pytest.mark.parametrize(
        ("left", "right", "expected"),
        [
            ("X", "Y", ("Z", 1j)),
            ("Y", "Z", ("X", 1j)),
            ("Z", "X", ("Y", 1j)),
            ("Y", "X", ("Z", -1j)),
            ("Z", "Y", ("X", -1j)),
            ("X", "Z", ("Y", -1j)),
            ("X", "X", ("", 1)),
            ("Y", "Y", ("", 1)),
        ],
    )
    def test_one_qubit_products_carry_exact_phases(self, left, right, expected):
        letter, phase = expected
        result = PauliOperator({f"{left}5": 1}) * PauliOperator({f"{right}5": 1})
        assert listing(result) == [(f"{letter}5" if letter else "", phase)]
        np.testing.assert_array_equal(dense(result, 6), embedded(left, 5, 6) @ embedded(right, 5, 6))

    def test_z_factors_on_distinct_qubits_combine_into_one_term(self):
        assert listing(PauliOperator({"Z2": 2}) * PauliOperator({"Z0": 3})) == [("Z0 Z2", 6)]

    def test_factors_on_the_highest_qubit(self):
        result = PauliOperator({"X63 Z0": 1}) * PauliOperator({"Y63": 1})
        assert listing(result) == [("Z0 Z63", 1j)]

    def test_like_terms_merge(self):
        op = PauliOperator({"": 1, "I": 2, "Z0 Z1": 3, "Z1 Z0": 4})
        assert listing(op) == [("", 3), ("Z0 Z1", 7)]
        assert listing(op + PauliOperator({"Z1 Z0": 1})) == [("", 3), ("Z0 Z1", 8)]

    def test_zero_terms_are_kept(self, p1_of_0):
        assert listing(PauliOperator({"Z0": 0})) == [("Z0", 0)]
        assert listing(p1_of_0 - p1_of_0) == [("", 0), ("Z0", 0)]
        assert listing(0 * p1_of_0) == [("", 0), ("Z0", 0)]
        anticommutator = PauliOperator({"X0": 1}) * PauliOperator({"Y0": 1}) + PauliOperator(
            {"Y0": 1}
        ) * PauliOperator({"X0": 1})
        assert listing(anticommutator) == [("Z0", 0)]

    def test_operands_are_left_unchanged(self, p1_of_0):
        other = PauliOperator({"X1": 2})
        for result in [p1_of_0 + other, p1_of_0 - other, p1_of_0 * other, 3 * p1_of_0, -p1_of_0]:
            assert result is not p1_of_0
        assert listing(p1_of_0) == [("", 0.5), ("Z0", -0.5)]
        assert listing(other) == [("X1", 2)]

    def test_operator_times_itself(self):
        op = PauliOperator({"X0": 1, "Z0": 1j})
        np.testing.assert_allclose(dense(op * op, 1), dense(op, 1) @ dense(op, 1), atol=1e-12)
        op *= op
        assert listing(op) == [("", 0), ("Y0", 0)]


class TestInPlace:
    @pytest.mark.parametrize(
        ("update", "expected"),
        [
            (lambda op: op.__iadd__(PauliOperator({"Z1": 1})), [("", 0.5), ("Z0", -0.5), ("Z1", 1)]),
            (lambda op: op.__isub__(PauliOperator({"": 0.5})), [("", 0), ("Z0", -0.5)]),
            (lambda op: op.__imul__(PauliOperator({"X0": 2})), [("X0", 1), ("Y0", -1j)]),
            (lambda op: op.__imul__(np.float64(4)), [("", 2), ("Z0", -2)]),
            (lambda op: op.__imul__(sympy.Rational(1, 2)), [("", 0.25), ("Z0", -0.25)]),
        ],
    )
    def test_in_place_operators_update_the_object(self, p1_of_0, update, expected):
        alias = p1_of_0
        assert update(p1_of_0) is alias
        assert listing(alias) == expected

    def test_augmented_assignment_accumulates(self):
        total = 0 * PauliOperator({"": 1})
        for q, weight in enumerate([np.float64(1.5), -2, sympy.Rational(1, 4)]):
            total += weight * p_1(q)
        total *= 2
        total -= PauliOperator({"": 1})
        expected = 2 * (1.5 * dense(p_1(0), 3) - 2 * dense(p_1(1), 3) + 0.25 * dense(p_1(2), 3)) - np.eye(8)
        np.testing.assert_allclose(dense(total, 3), expected, atol=1e-12)

    def test_multiplying_by_a_non_number_is_refused(self, p1_of_0):
        with pytest.raises(TypeError) as e:
            p1_of_0 *= [2]
        assert str(e.value) == "unsupported operand type(s) for *=: 'pytarnix3.hamiltonian.PauliOperator' and 'list'"
        assert listing(p1_of_0) == [("", 0.5), ("Z0", -0.5)]


NUMBERS = [
    2,
    -1.5,
    1j,
    True,
    np.float64(2),
    np.int64(-3),
    np.complex128(1 - 2j),
    np.float32(0.5),
    sympy.Rational(1, 2),
    sympy.Float(2.5),
    sympy.Integer(-3),
    sympy.pi,
    sympy.sqrt(2) / 2,
]


class TestNumbers:
    @pytest.mark.parametrize("number", NUMBERS, ids=repr)
    def test_number_on_either_side_scales_every_coefficient(self, p1_of_0, number):
        c = complex(number)
        for result in [number * p1_of_0, p1_of_0 * number]:
            assert isinstance(result, PauliOperator)
            assert listing(result) == [("", c * 0.5), ("Z0", c * -0.5)]

    def test_p_1_expression(self, p1_of_0):
        assert listing(p1_of_0) == [("", 0.5), ("Z0", -0.5)]
        np.testing.assert_array_equal(dense(p1_of_0, 1), np.diag([0, 1]))
        np.testing.assert_array_equal(dense(p_1(2) * p_1(0), 3), np.diag([0, 0, 0, 0, 0, 1, 0, 1]))

    def test_zero_on_the_left_gives_zero_coefficients(self):
        op = 0 * PauliOperator({"": 1, "X0 Y2": 3j})
        assert listing(op) == [("", 0), ("X0 Y2", 0)]

    @pytest.mark.parametrize(
        ("operation", "message"),
        [
            (lambda op: op + 1, "unsupported operand type(s) for +: 'pytarnix3.hamiltonian.PauliOperator' and 'int'"),
            (lambda op: 1 - op, "unsupported operand type(s) for -: 'int' and 'pytarnix3.hamiltonian.PauliOperator'"),
            (lambda op: np.array([1.0, 2.0]) * op,
             "unsupported operand type(s) for *: 'numpy.ndarray' and 'pytarnix3.hamiltonian.PauliOperator'"),
            # a symbol without a value is no number, and takes no product with an operator itself
            (lambda op: sympy.Symbol("x") * op,
             "unsupported operand type(s) for *: 'Symbol' and 'pytarnix3.hamiltonian.PauliOperator'"),
            (lambda op: op * sympy.Symbol("x"),
             "unsupported operand type(s) for *: 'pytarnix3.hamiltonian.PauliOperator' and 'Symbol'"),
            (lambda op: op * None,
             "unsupported operand type(s) for *: 'pytarnix3.hamiltonian.PauliOperator' and 'NoneType'"),
            (lambda op: "ab" * op, "can't multiply sequence by non-int of type 'pytarnix3.hamiltonian.PauliOperator'"),
            (lambda op: len(op), "object of type 'pytarnix3.hamiltonian.PauliOperator' has no len()"),
            (lambda op: iter(op), "'pytarnix3.hamiltonian.PauliOperator' object is not iterable"),
            (lambda op: {op}, "unhashable type: 'pytarnix3.hamiltonian.PauliOperator'"),
        ],
    )
    def test_other_operands_are_refused(self, p1_of_0, operation, message):
        with pytest.raises(TypeError) as e:
            operation(p1_of_0)
        assert str(e.value) == message


def scaled_in_place(x):
    op = PauliOperator({"Z0": 1})
    op *= x
    return op


# Where an operator takes a number: a coefficient, either side of a product, an in-place product.
NUMBER_ARGUMENTS = {
    "coefficient": lambda x: PauliOperator({"Z0": 1, "X1": x}),
    "operator times number": lambda x: PauliOperator({"Z0": 1}) * x,
    "number times operator": lambda x: x * PauliOperator({"Z0": 1}),
    "in-place product": scaled_in_place,
}


class ComplexReturnsStr:
    def __complex__(self):
        return "1"


class FloatReturnsStr:
    def __float__(self):
        return "1"


# Numbers whose own conversion fails with a TypeError: no numbers after all.
NO_NUMBERS_AFTER_ALL = {
    "__complex__ raises": complex_raising(TypeError),
    "__float__ raises": real_raising(TypeError),
    "__index__ raises": integer_raising(TypeError),
    "__complex__ returns a str": ComplexReturnsStr(),
    "__float__ returns a str": FloatReturnsStr(),
    "__index__ returns a str": IndexReturnsStr(),
}


class Parameter:
    """A symbolic parameter without a value, which takes products with operators itself."""
    def __float__(self):
        raise TypeError("the parameter has no value")

    def __mul__(self, other):
        return "Parameter.__mul__", other

    def __rmul__(self, other):
        return "Parameter.__rmul__", other


class HashesAsComplex(str):
    """A name that hashes as "__complex__" and fails to compare with it."""
    def __hash__(self):
        return hash("__complex__")

    def __eq__(self, other):
        raise ValueError("this name cannot be compared")


@pytest.fixture
def complex_hidden_by_a_failing_key():
    # The interpreter's lookup of __complex__ in this class's dictionary fails: it finds nothing.
    return type("A", (), {HashesAsComplex("zz"): 1})()


class TestNumberConversions:
    @ERRORS
    @pytest.mark.parametrize("number", [complex_raising, real_raising, integer_raising],
                             ids=["__complex__", "__float__", "__index__"])
    @pytest.mark.parametrize("call", NUMBER_ARGUMENTS.values(), ids=NUMBER_ARGUMENTS)
    def test_an_error_of_the_numbers_own_conversion_reaches_the_caller(self, call, number, error):
        raises_the_callers_error(call, number(error), error)

    @pytest.mark.parametrize("number", NO_NUMBERS_AFTER_ALL.values(), ids=NO_NUMBERS_AFTER_ALL)
    @pytest.mark.parametrize("call", NUMBER_ARGUMENTS.values(), ids=NUMBER_ARGUMENTS)
    def test_a_type_error_of_the_numbers_own_conversion_makes_it_no_match(self, call, number):
        no_match_as_without_conversions(call, number)

    def test_a_conversion_returning_a_str_makes_the_number_no_match(self):
        with pytest.raises(TypeError) as e:
            PauliOperator({"Z0": type("Number", (), {"__float__": lambda self: "1"})()})
        assert str(e.value) == 'PauliOperator: the coefficient of term key "Z0" must be a number, got Number'

    def test_a_parameter_without_a_value_takes_the_product_itself(self, p1_of_0):
        alias, parameter = p1_of_0, Parameter()
        assert p1_of_0 * parameter == ("Parameter.__rmul__", alias)
        assert parameter * p1_of_0 == ("Parameter.__mul__", alias)
        p1_of_0 *= parameter
        assert p1_of_0 == ("Parameter.__rmul__", alias) and p1_of_0[1] is alias
        assert listing(alias) == [("", 0.5), ("Z0", -0.5)]

    @pytest.mark.parametrize("call, message", list(zip(NUMBER_ARGUMENTS.values(), [
        'PauliOperator: the coefficient of term key "X1" must be a number, got A',
        "unsupported operand type(s) for *: 'pytarnix3.hamiltonian.PauliOperator' and 'A'",
        "unsupported operand type(s) for *: 'A' and 'pytarnix3.hamiltonian.PauliOperator'",
        "unsupported operand type(s) for *=: 'pytarnix3.hamiltonian.PauliOperator' and 'A'",
    ])), ids=NUMBER_ARGUMENTS)
    def test_a_class_whose_dictionary_fails_to_look_up_complex_offers_no_number(
            self, complex_hidden_by_a_failing_key, call, message):
        with pytest.raises(TypeError) as e:
            call(complex_hidden_by_a_failing_key)
        assert type(e.value) is TypeError and str(e.value) == message

    def test_sys_exit_in_a_conversion_ends_the_interpreter_with_its_code(self):
        call = "PauliOperator({'Z0': 1}) * Exits()"
        assert exit_through("from pytarnix3.hamiltonian import PauliOperator", call) == (7, "", "")


class TestTerms:
    def test_identity_first_then_by_qubit_mask(self):
        keys = ["Z2 Z1", "Z3", "Z2", "Z0 Z2", "Z1", "I", "Z0 Z1 Z2", "Z0", "Z0 Z1"]
        op = PauliOperator({key: 1 for key in keys})
        assert [text for text, _ in listing(op)] == ["", "Z0", "Z1", "Z0 Z1", "Z2", "Z0 Z2", "Z1 Z2", "Z0 Z1 Z2", "Z3"]

    def test_terms_on_the_same_qubits_order_by_letters_from_the_lowest_qubit(self):
        keys = ["Z0 X1", "Y0 Y1", "X0 Z1", "Z0", "Y0", "X0", "X0 X1", "Y0 X1"]
        op = PauliOperator({key: 1 for key in keys})
        assert [text for text, _ in listing(op)] == [
            "X0", "Y0", "Z0", "X0 X1", "X0 Z1", "Y0 X1", "Y0 Y1", "Z0 X1",
        ]

    def test_term_interface(self):
        identity, term = PauliOperator({"": 2, "Y4 Z1": -1}).terms()
        assert identity.paulis() == []
        assert type(identity.coef()) is complex and identity.coef() == 2
        factors = term.paulis()
        assert [(type(f.qbit()), f.qbit(), f.pauli_char(), f.is_Z()) for f in factors] == [
            (int, 1, "Z", True),
            (int, 4, "Y", False),
        ]
        assert term.coef() == -1
        assert repr(term) == "<PauliTerm Z1 Y4: (-1+0j)>"
        assert repr(factors[1]) == "<PauliFactor Y4>"

    def test_many_terms(self):
        op = reduce(lambda acc, q: acc + (acc * p_1(q)), range(1, 9), p_1(0))
        terms = op.terms()
        assert len(terms) == 2**9
        masks = [sum(1 << f.qbit() for f in t.paulis()) for t in terms]
        assert masks == list(range(2**9))


class TestEqualityAndText:
    def test_equal_within_tolerance(self, p1_of_0):
        assert p1_of_0 == PauliOperator({"Z0": -0.5 + 1e-13, "I": 0.5})
        assert p1_of_0 != PauliOperator({"Z0": -0.5 + 1e-11, "I": 0.5})
        assert p1_of_0 != PauliOperator({"Z0": -0.5})
        assert PauliOperator({"Z0": 1}) != PauliOperator({"Z0": 1, "Z1": 0})
        assert PauliOperator({"X0": 1}) != PauliOperator({"Y0": 1})
        assert p1_of_0 != {"I": 0.5, "Z0": -0.5}

    def test_repr_reads_back(self, p1_of_0):
        op = p1_of_0 * PauliOperator({"X1": 2}) + PauliOperator({"Y0": 1}) * PauliOperator({"X0": 1})
        assert repr(op) == "PauliOperator({'Z0': -1j, 'X1': (1+0j), 'Z0 X1': (-1+0j)})"
        assert str(p1_of_0) == "PauliOperator({'I': (0.5+0j), 'Z0': (-0.5+0j)})"
        assert eval(repr(op), {"PauliOperator": PauliOperator}) == op

    def test_empty_repr(self):
        assert repr(PauliOperator({})) == "PauliOperator({})"


class TestHamiltonian:
    def test_wraps_a_copy_of_the_operator(self, p1_of_0):
        h = Hamiltonian(p1_of_0)
        p1_of_0 += PauliOperator({"X3": 1})
        assert listing(h) == [("", 0.5), ("Z0", -0.5)]
        assert repr(h) == "Hamiltonian(PauliOperator({'I': (0.5+0j), 'Z0': (-0.5+0j)}))"

    def test_pauli_operator_returns_a_new_copy_at_every_call(self, p1_of_0):
        h = Hamiltonian(p1_of_0)
        first, second = h.pauli_operator(), h.pauli_operator()
        assert first is not second and first is not p1_of_0
        assert first == second == p1_of_0
        first *= 0
        assert listing(h.pauli_operator()) == [("", 0.5), ("Z0", -0.5)]

    def test_only_wraps_an_operator(self):
        with pytest.raises(TypeError) as e:
            Hamiltonian({"Z0": 1})
        assert str(e.value) == "Hamiltonian: expected a PauliOperator, got dict"


# A coefficient's own conversion that changes the dict of terms: Python's own loop over
# the dict raises, and so does the constructor, rather than read a term the walk began without.
@pytest.mark.parametrize("change", [lambda terms: terms.update(Z5=100.0), lambda terms: terms.pop("Z1")])
def test_terms_changed_by_a_coefficient_raise_as_a_python_loop_does(change):
    terms = {}

    class ChangesTheTerms:
        def __complex__(self):
            change(terms)
            return 1 + 0j

    terms.update({"Z0": ChangesTheTerms(), "Z1": 2.0})
    with pytest.raises(RuntimeError) as e:
        PauliOperator(terms)
    assert str(e.value) == "dictionary changed size during iteration"


# A class whose dictionary holds a key that hashes as "__complex__": looking the special
# method up compares it, and its __eq__ gives the class new bases, which frees the method
# resolution order the lookup walks (fresh tuples of its size then take its memory).
CLASS_BASES_CHANGED_DURING_THE_LOOKUP = """
from pytarnix3.hamiltonian import PauliOperator
class Other: pass
class Base: pass
class Key(str):
    armed = False
    def __hash__(self):
        return hash("__complex__")
    def __eq__(self, other):
        if Key.armed:
            Key.armed = False
            C.__bases__ = (Other,)
            global filler
            filler = [(i, i, i) for i in range(1000)]
        return False
C = type("C", (Base,), {Key("odd"): 1})
Key.armed = True
try:
    PauliOperator({"Z0": 1.0}) * C()
except TypeError as e:
    print(e)
"""


def test_class_bases_changed_while_a_special_method_is_looked_up():
    assert run_script(CLASS_BASES_CHANGED_DURING_THE_LOOKUP) == (
        0, "unsupported operand type(s) for *: 'pytarnix3.hamiltonian.PauliOperator' and 'C'\n", "")
