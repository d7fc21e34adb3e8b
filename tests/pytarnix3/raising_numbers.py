"""Arguments whose conversion to a number runs the caller's own code: an __index__, __float__
or __complex__ that raises, returns a value of the wrong type or exits. Whatever that code
raises must reach the caller unchanged, as it does from range(); only an object that offers
no such conversion is an argument of the wrong type."""
import pytest

from child_interpreter import run_script

MESSAGE = "the caller's own conversion failed"

# Exceptions the conversions raise: a TypeError of the caller's own is no type mismatch either.
ERRORS = pytest.mark.parametrize("error", [ValueError, TypeError, ZeroDivisionError])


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


class IndexReturnsStr:
    def __index__(self):
        return "0"


def raises_the_callers_error(call, number, error):
    """Fails unless `call(number)` raises `error` with the caller's own message."""
    with pytest.raises(error) as e:
        call(number)
    assert type(e.value) is error and str(e.value) == MESSAGE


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
