"""What the package declares to installers matches what it builds for."""
import pathlib
import tomllib

import pytest
from packaging.specifiers import SpecifierSet

PYPROJECT = pathlib.Path(__file__).resolve().parent.parent / "pyproject.toml"


@pytest.mark.parametrize(("version", "admitted"), [
    ("3.12.9", False),
    ("3.13.0", True),
    ("3.13.11", True),
    ("3.14.0", False),  # the build reads interpreter internals of 3.13 alone, and stops on another
])
def test_installers_are_told_the_one_python_version_it_builds_for(version, admitted):
    declared = SpecifierSet(tomllib.loads(PYPROJECT.read_text())["project"]["requires-python"])
    assert declared.contains(version) is admitted
