"""Type information: the installed stub package is found by mypy and pyright, matches the module,
passes `mypy --strict` on the typed example and rejects misuse."""

import importlib.metadata
import importlib.util
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "typed_usage.py"

MISUSE = '''
from quarmel import LogQuarmel, Quarmel
q: Quarmel = round(LogQuarmel.unit("dB"))
Quarmel.unit(5)
LogQuarmel.unit("dB") + "m"
x: float = Quarmel.unit("m") * 2
LogQuarmel.unit("dB").as_unit("B")
'''


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout + done.stderr


def mypy(tmp_path, *args):
    pytest.importorskip("mypy", reason="mypy is a test dependency")
    # From an empty folder, so only the installed package can supply the types.
    return run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache"), *args],
               tmp_path)


def test_stub_package_is_installed_with_the_module():
    files = {str(f) for f in importlib.metadata.distribution("quarmel").files}
    assert "quarmel-stubs/__init__.pyi" in files


def test_mypy_strict_accepts_the_typed_example(tmp_path):
    code, out = mypy(tmp_path, "--strict", str(EXAMPLE))
    assert code == 0, out
    assert "Success: no issues found" in out


def test_typed_example_types_match_runtime_types():
    code, out = run([sys.executable, str(EXAMPLE)], EXAMPLE.parent)
    assert code == 0, out
    assert "every static type matched the runtime type" in out


def test_mypy_rejects_misuse(tmp_path):
    bad = tmp_path / "misuse.py"
    bad.write_text(MISUSE)
    code, out = mypy(tmp_path, "--strict", str(bad))
    assert code == 1
    assert 'expression has type "float", variable has type "Quarmel"' in out
    assert 'Argument 1 to "unit" of "Quarmel" has incompatible type "int"; expected "str"' in out
    assert 'No overload variant of "__add__" of "LogQuarmel" matches argument type "str"' in out
    assert 'expression has type "Quarmel", variable has type "float"' in out
    assert 'Argument 1 to "as_unit" of "LogQuarmel" has incompatible type "str"' in out


def test_stubs_match_the_runtime_module(tmp_path):
    pytest.importorskip("mypy", reason="mypy is a test dependency")
    code, out = run([sys.executable, "-m", "mypy.stubtest", "quarmel"], tmp_path)
    assert code == 0, out


def test_pyright_finds_the_stubs(tmp_path):
    if importlib.util.find_spec("pyright") is None:
        pytest.skip("pyright is not installed")
    if shutil.which("node") is None:
        pytest.skip("pyright needs node, which this machine lacks")
    (tmp_path / "pyrightconfig.json").write_text('{"typeCheckingMode": "strict"}')
    example = tmp_path / "typed_usage.py"
    shutil.copy(EXAMPLE, example)
    bad = tmp_path / "misuse.py"
    bad.write_text(MISUSE)
    pyright = [sys.executable, "-m", "pyright", "--pythonpath", sys.executable]
    code, out = run(pyright + [str(example)], tmp_path)
    assert code == 0, out
    code, out = run(pyright + [str(bad)], tmp_path)
    assert code == 1
    assert '"float" is not assignable to "Quarmel"' in out
    assert 'Operator "+" not supported for types "LogQuarmel" and "Literal[\'m\']"' in out
