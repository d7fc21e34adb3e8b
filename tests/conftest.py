import os
import pathlib

import matplotlib
import pytest

# Tests that plot draw off screen.
matplotlib.use("Agg")


def _staged_build_directories():
    """The PYTHONPATH entries that hold a build of the package (a staged CMake build)."""
    entries = os.environ.get("PYTHONPATH", "").split(os.pathsep)
    return [pathlib.Path(e).resolve() for e in entries if e and (pathlib.Path(e) / "vorededo_zaz").is_dir()]


def pytest_configure(config):
    # An editable install's import hook is searched before PYTHONPATH, so its build would be
    # imported instead of the one PYTHONPATH names (a plain install is found after PYTHONPATH
    # and does no harm): refuse to test another build than the one PYTHONPATH names.
    staged = _staged_build_directories()
    if not staged:
        return
    import pytarnix3
    import vorededo_zaz

    for package in (pytarnix3, vorededo_zaz):
        found = pathlib.Path(package.__file__).resolve().parent.parent
        if found != staged[0]:
            raise pytest.UsageError(
                f"PYTHONPATH names the build in {staged[0]}, but {package.__name__} is imported from "
                f"{found}: uninstall the package from this environment (pip uninstall vorededo_zaz) "
                "or drop PYTHONPATH to test the installed build")


@pytest.fixture
def machine_memory():
    """This machine's memory as the SDK names it in MemoryError messages."""
    return f"{os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE') / 2**30:.1f} GiB"
