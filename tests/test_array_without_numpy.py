"""quarmel without NumPy: the scalars work as before, the first array raises ImportError naming
numpy (chained to the import's own error), and importing quarmel never imports NumPy."""

import pytest

from helpers import run_python

# Each script runs in a fresh interpreter: NumPy is either blocked before quarmel is imported
# (None in sys.modules makes `import numpy` raise ImportError) or never imported at all.
BLOCKED = "import sys\nsys.modules['numpy'] = None\n"


def test_scalars_work_without_numpy():
    out = run_python(BLOCKED + """
from quarmel import LogQuarmel, Quarmel
speed = 90 * Quarmel.unit("km/hr")
print(speed.as_unit("m/s"))
print(Quarmel.unit("degC") * 20 + Quarmel.unit("K") * 1)
print(Quarmel.unit("m") < Quarmel.unit("km"))
print(LogQuarmel.unit("dB") * 3 + LogQuarmel.unit("dB") * 3)
print(float(Quarmel.unit("km") / Quarmel.unit("m")))
try:
    Quarmel.unit("m") + [1.0]
except TypeError as e:
    print(type(e).__name__)
""")
    expected = run_python("""
from quarmel import LogQuarmel, Quarmel
print((90 * Quarmel.unit("km/hr")).as_unit("m/s"))
print(Quarmel.unit("degC") * 20 + Quarmel.unit("K") * 1)
print(Quarmel.unit("m") < Quarmel.unit("km"))
print(LogQuarmel.unit("dB") * 3 + LogQuarmel.unit("dB") * 3)
print(float(Quarmel.unit("km") / Quarmel.unit("m")))
print("TypeError")
""")
    assert out == expected
    assert out.splitlines()[0] == "25 [m/s]"


@pytest.mark.parametrize("make", [
    'QuarmelArray([1.0], "m")', 'QuarmelArray([1.0])', 'QuarmelArray([Quarmel.unit("m")])',
])
def test_first_array_raises_import_error_naming_numpy(make):
    out = run_python(BLOCKED + f"""
from quarmel import Quarmel, QuarmelArray
for attempt in range(2):  # no half-loaded state: the second attempt fails the same way
    try:
        {make}
    except ImportError as e:
        print(type(e).__name__, "numpy" in str(e), isinstance(e.__cause__, ImportError),
              "numpy" in str(e.__cause__))
    else:
        print("made an array")
print(Quarmel.unit("m") * 2)
""")
    assert out.splitlines() == ["ImportError True True True"] * 2 + ["2 [m]"]


def test_importing_quarmel_does_not_import_numpy():
    out = run_python("""
import sys
import quarmel
from quarmel import LogQuarmel, Quarmel, QuarmelArray
q = Quarmel.unit("km") * 3
str(q), repr(q), q + Quarmel.unit("m"), q < Quarmel.unit("mi"), q ** 0.5, q.as_number("m")
str(LogQuarmel.unit("dB") * 2)
for other in ([1.0], (1.0,), object(), "m"):
    try:
        q * other
    except (TypeError, LookupError):
        pass
print("numpy" in sys.modules, [m for m in sys.modules if m.startswith("numpy")][:3])
""")
    assert out.strip() == "False []"
