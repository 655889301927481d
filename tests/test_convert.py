"""The converter command examples/convert.py, run as a user runs it: in a subprocess."""

import subprocess
import sys
from pathlib import Path

import pytest

from conftest import Quarmel

SCRIPT = Path(__file__).resolve().parent.parent / "examples" / "convert.py"


def convert(*args):
    done = subprocess.run([sys.executable, str(SCRIPT), *args], capture_output=True, text=True,
                          timeout=60)
    return done.returncode, done.stdout, done.stderr


def test_the_documented_example():
    assert convert("55 mi/hr", "km/hr") == (0, "88.51392 [km/hr]\n", "")


# arguments, what the module itself gives for the same request
CASES = [
    (["55 mi/hr", "km/hr"], lambda: str((Quarmel.unit("mi/hr") * 55).as_unit("km/hr"))),
    (["55 mi/hr", "km/h"], lambda: str((Quarmel.unit("mi/hr") * 55).as_unit("km/hr"))),
    (["--latex", "55 mi/hr", "km/hr"],
     lambda: (Quarmel.unit("mi/hr") * 55).as_unit("km/hr").latex()),
    (["--words", "55 mi/hr", "km/hr"],
     lambda: (Quarmel.unit("mi/hr") * 55).as_unit("km/hr").descriptive()),
    (["100 degree Celsius", "°F"],
     lambda: str((Quarmel.unit("degree Celsius") * 100).as_unit("°F"))),
    (["-1.5e3 m", "km"], lambda: str((Quarmel.unit("m") * -1500.0).as_unit("km"))),
    (["mi", "ft"], lambda: str(Quarmel.unit("mi").as_unit("ft"))),
    (["  2.5   kg.m2/s2 ", "J"], lambda: str((Quarmel.unit("kg.m2/s2") * 2.5).as_unit("J"))),
    (["3m", "ft"], lambda: str((Quarmel.unit("m") * 3).as_unit("ft"))),
    (["--latex", "2 m2", "ft2"], lambda: (Quarmel.unit("m2") * 2).as_unit("ft2").latex()),
]


@pytest.mark.parametrize("args, expected", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_prints_the_converted_quantity_in_the_chosen_form(args, expected):
    assert convert(*args) == (0, expected() + "\n", "")


ERRORS = [
    (["55 wombats", "km"], "convert.py: Unit wombats not found"),
    (["1 m", "foo"], "convert.py: Unit foo not found"),
    (["1 m", "s"], "convert.py: [m] and [s] are not compatible"),
    (["--words", "3 kg", "m/s"], "convert.py: [kg] and [m/s] are not compatible"),
    (["3", "m"], "convert.py: [] and [m] are not compatible"),
    (["1 m/s/s", "m"], "convert.py: Unit m/s/s not found"),
    # Quarmel.parse reads decimal numbers only.
    (["nan m", "km"], "convert.py: Unit nan m not found"),
]


@pytest.mark.parametrize("args, message", ERRORS, ids=[" ".join(c[0]) for c in ERRORS])
def test_errors_are_one_line_on_stderr_and_a_failing_status(args, message):
    code, out, err = convert(*args)
    assert code == 1
    assert out == ""
    assert err == message + "\n"


def test_latex_and_words_exclude_each_other():
    code, out, err = convert("--latex", "--words", "1 m", "ft")
    assert code == 2 and out == ""
    assert "not allowed with argument" in err


def test_the_module_itself_has_no_command_line():
    done = subprocess.run([sys.executable, "-m", "quarmel", "55 mi/hr", "km/hr"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode != 0
    assert "88.51392" not in done.stdout
