"""quarmel where NumPy is not installed (run by scripts/check_no_numpy.sh).

NumPy is needed only by QuarmelArray, and loaded on its first use: the module and its
scalar classes must import and work without it, never loading it on the way, and the
first use of an array must raise ImportError naming numpy, chained to the error of the
failed import. Every step is run and reported, so one run shows all that fails; the exit
status is 1 if any failed, 2 if NumPy is importable here (the check would prove nothing).
"""

import copy
import importlib.util
import math
import pickle
import sys

if importlib.util.find_spec("numpy") is not None:
    print("numpy is importable in this environment: it cannot show quarmel without NumPy")
    sys.exit(2)

import quarmel  # noqa: E402
from quarmel import LogQuarmel, Quarmel  # noqa: E402

failures = []


def step(name):
    """Runs the decorated function at once, printing whether it held."""

    def run(check):
        try:
            check()
        except Exception as error:  # every step reports, whatever it raises
            failures.append(name)
            print(f"FAILED  {name}: {type(error).__name__}: {error}")
        else:
            print(f"ok      {name}")
        return check

    return run


def numpy_not_loaded(when):
    assert "numpy" not in sys.modules, f"numpy was loaded by {when}"


@step("import quarmel does not load numpy")
def _():
    numpy_not_loaded("import quarmel")


@step("Quarmel: arithmetic, conversion, comparison, text, pickling")
def _():
    km, hr, m = Quarmel.unit("km"), Quarmel.unit("hr"), Quarmel.unit("m")
    speed = 90 * km / hr
    assert str(speed) == "90 [km/hr]", str(speed)
    assert math.isclose(speed.as_number("m/s"), 90 * 1000 / 3600, rel_tol=1e-15)
    total = 2 * km + 500 * m
    assert math.isclose(total.as_number("m"), 2500.0, rel_tol=1e-15), total
    assert Quarmel.unit("mi") > 1600 * m
    assert km == 1000 * m
    assert f"{speed:.2f}" == "90.00 [km/hr]", f"{speed:.2f}"
    try:
        m + Quarmel.unit("s")
    except TypeError:
        pass
    else:
        raise AssertionError("1 m + 1 s did not raise TypeError")
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(speed, protocol)) == speed
    assert copy.deepcopy(speed) == speed
    numpy_not_loaded("Quarmel's operations")


@step("LogQuarmel: arithmetic and conversion")
def _():
    db = LogQuarmel.unit("dB")
    gain = 3 * db + LogQuarmel.unit("B")
    assert math.isclose(float(gain), 10 ** (13 / 10), rel_tol=1e-12), float(gain)
    neper = LogQuarmel.unit("Np")
    nepers = gain.as_unit(neper)
    # The same ratio, counted in nepers: its natural logarithm.
    assert math.isclose(float(nepers), float(gain), rel_tol=1e-12), nepers
    assert math.isclose(nepers.as_number(neper), math.log(float(gain)), rel_tol=1e-12), nepers
    assert str(nepers).endswith(" [Np]"), str(nepers)
    scaled = 2 * Quarmel.unit("m") * (20 * db)
    assert math.isclose(scaled.as_number("m"), 2 * 10 ** (20 / 10), rel_tol=1e-12), scaled
    numpy_not_loaded("LogQuarmel's operations")


@step("QuarmelArray without numpy: ImportError naming numpy, caused by the failed import")
def _():
    if not hasattr(quarmel, "QuarmelArray"):
        raise AssertionError("this build of quarmel has no QuarmelArray yet")
    # Twice: a failed load must not be remembered as done (nor crash the second time).
    for attempt in (1, 2):
        try:
            quarmel.QuarmelArray([1.0, 2.0], "m")
        except ImportError as error:
            assert "numpy" in str(error).lower(), f"the message does not name numpy: {error}"
            cause = error.__cause__
            assert isinstance(cause, ImportError), (
                f"__cause__ is {cause!r}, not the ImportError of numpy's import"
            )
        else:
            raise AssertionError(f"use {attempt} of QuarmelArray did not raise ImportError")
    numpy_not_loaded("the failed use of QuarmelArray")
    assert math.isclose((Quarmel.unit("km") * 2).as_number("m"), 2000.0, rel_tol=1e-15)


if failures:
    print(f"{len(failures)} failed: {'; '.join(failures)}")
    sys.exit(1)
print("quarmel works without numpy")
