"""Where the tests find their inputs. CTest sets every variable; run by
hand from a checkout, the defaults find the Release build's files:

- TUMBREL_LIBRARY: the shared library (else the package's own search);
- TUMBREL_SIM: tumbrel-sim, for the trace comparisons;
- TUMBREL_SAMPLES: the samples folder with models/ and scenes/;
- TUMBREL_INCLUDE: the folder holding tumbrel/tumbrel.h and tumbrel_ext.h;
- TUMBREL_TEST_INSTALLED=1: test the installed tumbrel package instead of
  the one beside these tests.
"""

import os
import sys
from pathlib import Path

import pytest

PACKAGE_ROOT = Path(__file__).resolve().parent.parent
REPOSITORY = PACKAGE_ROOT.parent.parent

if not os.environ.get("TUMBREL_TEST_INSTALLED"):
    sys.path.insert(0, str(PACKAGE_ROOT))


@pytest.fixture(scope="session")
def samples():
    return Path(os.environ.get("TUMBREL_SAMPLES", REPOSITORY / "samples"))


@pytest.fixture(scope="session")
def models(samples):
    return samples / "models"


@pytest.fixture(scope="session")
def sim():
    path = Path(os.environ.get("TUMBREL_SIM", REPOSITORY / "build/default/tools/sim/tumbrel-sim"))
    if not path.is_file():
        pytest.skip("no tumbrel-sim at %s (set TUMBREL_SIM)" % path)
    return path


@pytest.fixture
def world():
    import tumbrel
    with tumbrel.World() as w:
        yield w
