"""Type information: the installed stub package is found by mypy and pyright, matches the module,
passes `mypy --strict` and pyright's strict mode on the typed examples and rejects misuse."""

import importlib.metadata
import importlib.util
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLES_DIR = Path(__file__).resolve().parent.parent / "examples"
EXAMPLE = EXAMPLES_DIR / "typed_usage.py"
# QuarmelArray's example needs NumPy at run time and for its types.
ARRAY_EXAMPLE = EXAMPLES_DIR / "typed_arrays.py"
EXAMPLES = [EXAMPLE, ARRAY_EXAMPLE]

MISUSE = '''
from quarmel import LogQuarmel, Quarmel
q: Quarmel = round(LogQuarmel.unit("dB"))
Quarmel.unit(5)
LogQuarmel.unit("dB") + "m"
x: float = Quarmel.unit("m") * 2
LogQuarmel.unit("dB").as_unit("B")
'''

LEVEL_MISUSE = '''
from quarmel import LevelQuarmel, LogQuarmel
a = LevelQuarmel.unit("dBm")
a + a
a + 1
LogQuarmel.unit("dB") - a
f: float = a.as_quantity()
'''

ARRAY_MISUSE = '''
from quarmel import Quarmel, QuarmelArray
a = QuarmelArray([1.0, 2.0], "km")
q: Quarmel = a[1:]
b: bool = a < Quarmel.unit("m")
a.as_number(unit="m")
x: float = a.as_number("m")
QuarmelArray([1.0], unit=[1, 2])
'''


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout + done.stderr


def mypy(tmp_path, *args):
    pytest.importorskip("mypy", reason="mypy is a test dependency")
    # From an empty folder, so only the installed package can supply the types.
    return run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache"), *args],
               tmp_path)


def needs_numpy_for(example):
    if example == ARRAY_EXAMPLE:
        pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")


def test_stub_package_is_installed_with_the_module():
    files = {str(f) for f in importlib.metadata.distribution("quarmel").files}
    assert "quarmel-stubs/__init__.pyi" in files


@pytest.mark.parametrize("example", EXAMPLES, ids=[e.name for e in EXAMPLES])
def test_mypy_strict_accepts_the_typed_example(tmp_path, example):
    needs_numpy_for(example)
    code, out = mypy(tmp_path, "--strict", str(example))
    assert code == 0, out
    assert "Success: no issues found" in out


@pytest.mark.parametrize("example", EXAMPLES, ids=[e.name for e in EXAMPLES])
def test_typed_example_types_match_runtime_types(example):
    needs_numpy_for(example)
    code, out = run([sys.executable, str(example)], example.parent)
    assert code == 0, out
    assert "every static type matched the runtime type" in out


def test_mypy_rejects_misuse(tmp_path):
    bad = tmp_path / "misuse.py"
    bad.write_text(MISUSE)
    code, out = mypy(tmp_path, "--strict", str(bad))
    assert code == 1
    assert 'expression has type "float", variable has type "Quarmel"' in out
    # Quarmel.unit is the class method read through the class's `unit` attribute.
    assert 'Argument 1 to "__call__" of "_UnitClassMethod" has incompatible type "int"; ' \
           'expected "str"' in out
    assert 'No overload variant of "__add__" of "LogQuarmel" matches argument type "str"' in out
    assert 'expression has type "Quarmel", variable has type "float"' in out
    assert 'Argument 1 to "as_unit" of "LogQuarmel" has incompatible type "str"' in out


def test_mypy_rejects_level_misuse(tmp_path):
    bad = tmp_path / "level_misuse.py"
    bad.write_text(LEVEL_MISUSE)
    code, out = mypy(tmp_path, "--strict", str(bad))
    assert code == 1
    assert 'Unsupported operand types for + ("LevelQuarmel" and "LevelQuarmel")' in out
    assert 'Unsupported operand types for + ("LevelQuarmel" and "int")' in out
    assert ('No overload variant of "__sub__" of "LogQuarmel" matches argument type '
            '"LevelQuarmel"') in out
    assert 'expression has type "Quarmel", variable has type "float"' in out


def test_mypy_rejects_array_misuse(tmp_path):
    pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")
    bad = tmp_path / "array_misuse.py"
    bad.write_text(ARRAY_MISUSE)
    code, out = mypy(tmp_path, "--strict", str(bad))
    assert code == 1
    assert 'expression has type "QuarmelArray", variable has type "Quarmel"' in out
    # A comparison gives a boolean array, never a bool.
    assert 'variable has type "builtins.bool"' in out
    assert 'Unexpected keyword argument "unit" for "as_number" of "QuarmelArray"' in out
    assert ('expression has type "ndarray[tuple[Any, ...], dtype[float64]]", '
            'variable has type "float"') in out
    assert 'Argument "unit" to "QuarmelArray" has incompatible type "list[int]"' in out


def test_stubs_match_the_runtime_module(tmp_path):
    pytest.importorskip("mypy", reason="mypy is a test dependency")
    # The stubs name NumPy's types, which stubtest must resolve to compare QuarmelArray.
    pytest.importorskip("numpy", reason="stubtest needs NumPy's types for QuarmelArray")
    allowlist = Path(__file__).parent / "data" / "stubtest_allowlist.txt"
    code, out = run([sys.executable, "-m", "mypy.stubtest", "quarmel", "--allowlist",
                     str(allowlist), "--ignore-unused-allowlist"], tmp_path)
    assert code == 0, out


def pyright(tmp_path, source):
    if importlib.util.find_spec("pyright") is None:
        pytest.skip("pyright is not installed")
    if shutil.which("node") is None:
        pytest.skip("pyright needs node, which this machine lacks")
    (tmp_path / "pyrightconfig.json").write_text('{"typeCheckingMode": "strict"}')
    return run([sys.executable, "-m", "pyright", "--pythonpath", sys.executable, str(source)],
               tmp_path)


@pytest.mark.parametrize("example", EXAMPLES, ids=[e.name for e in EXAMPLES])
def test_pyright_accepts_the_typed_example(tmp_path, example):
    needs_numpy_for(example)
    copied = tmp_path / example.name
    shutil.copy(example, copied)
    code, out = pyright(tmp_path, copied)
    assert code == 0, out


def test_pyright_finds_the_stubs(tmp_path):
    bad = tmp_path / "misuse.py"
    bad.write_text(MISUSE)
    code, out = pyright(tmp_path, bad)
    assert code == 1
    assert '"float" is not assignable to "Quarmel"' in out
    assert 'Operator "+" not supported for types "LogQuarmel" and "Literal[\'m\']"' in out


def test_pyright_rejects_array_misuse(tmp_path):
    pytest.importorskip("numpy", reason="QuarmelArray needs NumPy")
    bad = tmp_path / "array_misuse.py"
    bad.write_text(ARRAY_MISUSE)
    code, out = pyright(tmp_path, bad)
    assert code == 1
    assert 'Type "QuarmelArray" is not assignable to declared type "Quarmel"' in out
    assert 'Type "_BoolArray" is not assignable to declared type "bool"' in out
    assert 'No parameter named "unit"' in out
    assert 'Type "_Float64Array" is not assignable to declared type "float"' in out
    assert 'cannot be assigned to parameter "unit"' in out
