import os

import pytest


@pytest.fixture
def machine_memory():
    """This machine's memory as the SDK names it in MemoryError messages."""
    return f"{os.sysconf('SC_PHYS_PAGES') * os.sysconf('SC_PAGE_SIZE') / 2**30:.1f} GiB"
