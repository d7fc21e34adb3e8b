"""The support layer as module authors use it, through two small probe modules: functions
defined by Python signature text, closures, classes with super(), **kwargs, the guards of
C++ shortcuts, exceptions passing through, star imports and SDK objects shared by modules."""
import builtins
import inspect
import pickle

import numpy as np
import pytest

from pytarnix3.core import CPUQVM, QCircuit, QProg
from vorededo_zaz._testing import support_probe_a as a
from vorededo_zaz._testing import support_probe_b as b


def test_signature_text_gives_defaults_annotations_and_metadata():
    assert str(inspect.signature(a.scale)) == "(values: list, factor=2.0) -> list"
    assert a.scale.__defaults__ == (2.0,)
    assert a.scale.__annotations__ == {"values": list, "return": list}
    assert (a.scale.__name__, a.scale.__qualname__, a.scale.__module__, a.scale.__doc__) == (
        "scale", "scale", "vorededo_zaz._testing.support_probe_a", "Scales every value.")
    assert a.scale([1, 2]) == [2.0, 4.0] and a.scale(factor=3, values=[1]) == [3]
    assert pickle.loads(pickle.dumps(a.scale)) is a.scale


@pytest.mark.parametrize("call, error, message", [
    (lambda: a.scale((1, 2)), TypeError, "Argument 'values' has incorrect type (expected list, got tuple)"),
    (lambda: a.scale(), TypeError, "scale() missing 1 required positional argument: 'values'"),
    (lambda: a.scale([1], 2, 3), TypeError, "scale() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda: a.scale([1], factr=2), TypeError, "scale() got an unexpected keyword argument 'factr'. Did you mean 'factor'?"),
    (lambda: a.Base(True), TypeError, "Argument 'x' has incorrect type (expected int, got bool)"),
])
def test_argument_errors_are_the_interpreters(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message


def test_closure_captures_and_is_named_as_a_nested_def():
    add = a.make_adder(10)
    assert add.__qualname__ == "make_adder.<locals>.add"
    assert add(1) == 12 and add(1, y=5) == 16
    assert add.__defaults__ == (1,)


def test_kwargs_arrive_as_a_new_dict():
    assert a.options(1, x=2, y=3) == (1, {"x": 2, "y": 3})
    assert a.options(a=1) == (1, {})


def test_comparisons_are_the_interpreters_also_for_one_object():
    nan = float("nan")
    assert a.equal(nan, nan) is False and a.equal(1, 1.0) is True
    array = np.array([1, 2])
    with pytest.raises(ValueError):  # the truth of an array, as `if a == b:` asks it
        a.equal(array, array)


def test_exceptions_pass_through_unchanged():
    class Own(Exception):
        pass

    error = Own("kept")

    def fail():
        raise error

    with pytest.raises(Own) as caught:
        a.call_back(fail)
    assert caught.value is error


def test_classes_are_plain_classes_with_super_and_subclassing():
    child = a.Child(1, 2)
    assert vars(child) == {"x": 1, "y": 2}
    assert a.Child.__mro__[1] is a.Base and a.Child.__init__.__qualname__ == "Child.__init__"
    assert str(inspect.signature(a.Base)) == "(x: int = 0) -> None"

    class Mine(a.Base):
        def extra(self):
            return self.x

    assert Mine(5).extra() == 5


def test_global_guard_follows_replacement_of_the_module_global(monkeypatch):
    assert a.road() == "shortcut"
    monkeypatch.setattr(a, "np", np)          # the same object again: still original
    assert a.road() == "shortcut"
    monkeypatch.setattr(a, "np", object())
    assert a.road() == "python"
    monkeypatch.undo()
    assert a.road() == "shortcut"


def test_method_guard_sees_instance_subclass_and_class_replacement(monkeypatch):
    assert a.Base().step() == "shortcut"

    class Sub(a.Base):
        def bump(self):
            self.x += 10

    sub = Sub()
    assert sub.step() == "python" and sub.x == 10

    shadowed = a.Base()
    shadowed.bump = lambda: None
    assert shadowed.step() == "python"

    monkeypatch.setattr(a.Base, "bump", lambda self: None)
    assert a.Base().step() == "python"


def test_method_guard_of_a_static_method(monkeypatch):
    assert a.Base().tag_road() == "shortcut" and a.Base().tag(3) == 3

    class Sub(a.Base):
        tag = staticmethod(lambda x: -x)

    assert Sub().tag_road() == "python"

    shadowed = a.Base()
    shadowed.tag = lambda x: x
    assert shadowed.tag_road() == "python"
    shadowed.tag = a.Base.tag                 # the class's own function again
    assert shadowed.tag_road() == "shortcut"

    monkeypatch.setattr(a.Base, "tag", staticmethod(lambda x: x))
    assert a.Base().tag_road() == "python"


def test_star_import_hands_on_the_public_names_in_order():
    names = [n for n in vars(b) if not n.startswith("_")]
    assert names == ["np", "QCircuit", "H", "scale", "make_adder", "options", "equal", "call_back", "call_back_watched",
                     "road", "make_circuit", "Base", "Child", "CNOT", "extend", "original", "original_in"]


def test_star_imported_names_and_builtins_are_guarded(monkeypatch):
    assert b.original("scale") and b.original("np") and b.original("divmod")
    assert not b.original("not_bound_anywhere")
    monkeypatch.setattr(b, "scale", lambda values: values)
    assert not b.original("scale")
    monkeypatch.setattr(b, "divmod", lambda x, y: 0, raising=False)
    assert not b.original("divmod")
    monkeypatch.undo()
    monkeypatch.setattr(builtins, "divmod", lambda x, y: 0)
    assert not b.original("divmod")


def test_guards_seen_from_another_module(monkeypatch):
    assert b.original_in(a.road, "np") and b.original_in(a.road, "sum")
    assert not b.original_in(print, "np") and not b.original_in(lambda: None, "np")
    monkeypatch.setattr(a, "sum", lambda values: 0, raising=False)
    assert not b.original_in(a.road, "sum") and b.original("sum")
    monkeypatch.setattr(a, "np", None)
    assert not b.original_in(a.road, "np")


def test_two_modules_share_sdk_objects():
    circuit = b.extend(a.make_circuit(0), 0)
    assert type(circuit) is QCircuit
    prog = QProg(2)
    prog << circuit
    qvm = CPUQVM()
    qvm.run(prog, 1)
    probabilities = qvm.result().get_prob_dict([0, 1])
    assert probabilities["00"] == pytest.approx(0.5) and probabilities["11"] == pytest.approx(0.5)
