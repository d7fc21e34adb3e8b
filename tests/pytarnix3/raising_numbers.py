"""Arguments whose conversion to a number runs the caller's own code: an __index__, __float__
or __complex__ that raises, returns a value of the wrong type or exits. A TypeError there means
"not a number of that kind", as Python's operators read it: the argument is no match, just as
an object that offers no such conversion. Anything else that code raises must reach the caller
unchanged, as it does from range()."""
import pytest

from child_interpreter import run_script

MESSAGE = "the caller's own conversion failed"

# Exceptions the conversions raise that must reach the caller unchanged.
ERRORS = pytest.mark.parametrize("error", [ValueError, ZeroDivisionError, OverflowError])


def integer_raising(error):
    """An integer whose __index__ raises `error`."""
    class Integer:
        def __index__(self):
            raise error(MESSAGE)
    return Integer()


def real_raising(error):
    """A real number whose __float__ raises `error`."""
    class Real:
        def __float__(self):
            raise error(MESSAGE)
    return Real()


def complex_raising(error):
    """A complex number whose __complex__ raises `error`."""
    class Complex:
        def __complex__(self):
            raise error(MESSAGE)
    return Complex()


class RaisingAfter:
    """A sequence that is no list or tuple, so read by iterating it: `items`, then one more
    item whose access raises `error`."""

    def __init__(self, items, error):
        self.items, self.error = items, error

    def __len__(self):
        return len(self.items) + 1

    def __getitem__(self, index):
        if index == len(self.items):
            raise self.error(MESSAGE)
        return self.items[index]


class IndexReturnsStr:
    def __index__(self):
        return "0"


def raises_the_callers_error(call, number, error):
    """Fails unless `call(number)` raises `error` with the caller's own message."""
    with pytest.raises(error) as e:
        call(number)
    assert type(e.value) is error and str(e.value) == MESSAGE


def without_conversions(number):
    """An object of a class of the same name as `number`'s that offers no conversion at all."""
    cls = type(number)
    return type(cls.__name__, (), {"__module__": cls.__module__, "__qualname__": cls.__qualname__})()


def no_match_as_without_conversions(call, number):
    """Fails unless `call(number)` raises the TypeError, in the same words, that `call` raises
    for an object of the same class name that offers no conversion: the argument is no match."""
    with pytest.raises(TypeError) as expected:
        call(without_conversions(number))
    with pytest.raises(TypeError) as e:
        call(number)
    assert type(e.value) is TypeError and str(e.value) == str(expected.value)
    assert MESSAGE not in str(e.value)


# In a child interpreter: `Exits` is a number each of whose conversions calls sys.exit(7).
EXITS = """
import sys
class Exits:
    def __index__(self):
        sys.exit(7)
    def __float__(self):
        sys.exit(7)
    def __complex__(self):
        sys.exit(7)
"""


def exit_through(setup, call):
    """Runs `setup` and then `call`, a statement that passes Exits() to the library, in a fresh
    interpreter: (returncode, stdout, stderr), which are (7, "", "") when sys.exit(7) in the
    conversion ends the interpreter as it does from range(Exits())."""
    return run_script(EXITS, setup, call)
