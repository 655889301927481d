"""Subinterpreters of every kind refuse the import; the main interpreter is unaffected.

The types, instance caches and unit tables belong to the process, so a subinterpreter
(with its own object allocator, or its own type version tags) must not share them. Each
case runs in a fresh interpreter, so a crash is reported instead of ending the suite, and
so that the subinterpreter may be the first to try the import.
"""

import sys

import pytest

from helpers import run_python_json

REFUSAL = "quarmel cannot be imported in a subinterpreter: import it in the main interpreter only"

# Each kind of subinterpreter this interpreter can make: a name, then the statements that
# run `code` (a str) in a new one. Legacy subinterpreters share the main allocator and run
# the module's execution step; isolated ones are refused by the import system. `run_in`
# answers whether the subinterpreter checks extensions itself (the free-threaded build
# makes every subinterpreter check them).
if sys.version_info >= (3, 13):
    _RUN = """
import _interpreters
def run_in(kind, code):
    config = {"legacy": lambda: _interpreters.new_config("legacy"),
              "isolated-shared-gil": lambda: _interpreters.new_config("isolated", gil="shared"),
              "isolated-own-gil": lambda: _interpreters.new_config("isolated", gil="own")}[kind]()
    interp = _interpreters.create(config)
    try:
        _interpreters.exec(interp, code)
    finally:
        _interpreters.destroy(interp)
    return config.check_multi_interp_extensions
"""
    KINDS = ["legacy", "isolated-shared-gil", "isolated-own-gil"]
elif sys.version_info >= (3, 12):
    _RUN = """
import _testcapi
def run_in(kind, code):
    isolated = kind != "legacy"
    gil = {"legacy": 1, "isolated-shared-gil": 1, "isolated-own-gil": 2}[kind]
    _testcapi.run_in_subinterp_with_config(
        code, use_main_obmalloc=not isolated, allow_fork=not isolated,
        allow_exec=not isolated, allow_threads=True, allow_daemon_threads=not isolated,
        check_multi_interp_extensions=isolated, gil=gil)
    return isolated
"""
    KINDS = ["legacy", "isolated-shared-gil", "isolated-own-gil"]
else:
    _RUN = """
import _testcapi
def run_in(kind, code):
    _testcapi.run_in_subinterp(code)
    return False
"""
    KINDS = ["legacy"]

# The subinterpreter writes what its import did to a file: no object crosses over.
SCRIPT = _RUN + """
import json, os, sys, tempfile
kind, main_first = sys.argv[1], sys.argv[2] == "main-first"
if main_first:
    from quarmel import Quarmel
    before = str(Quarmel.unit("km") / Quarmel.unit("hr"))
out = os.path.join(tempfile.mkdtemp(), "outcome")
checks = run_in(kind, f'''
try:
    import quarmel
    outcome = ["imported"]
except BaseException as e:
    outcome = [type(e).__name__, str(e)]
import json
with open({out!r}, "w") as f:
    json.dump(outcome, f)
''')
with open(out) as f:
    outcome = json.load(f)

# The main interpreter imports and computes as usual afterwards, and its method lookups
# still find the library's own methods (not those of another class of the same version tag).
from quarmel import Quarmel

class Unrelated:
    def secret_method(self):
        return "unrelated"
    def as_number(self):
        return "unrelated"

Unrelated().secret_method(), Unrelated().as_number()
q = 36 * Quarmel.unit("km") / Quarmel.unit("hr")
after = {"as_number": q.as_number("m/s"), "has_secret": hasattr(q, "secret_method"),
         "text": str(q)}
json.dump({"outcome": outcome, "checks": checks, "after": after}, sys.stdout)
"""


@pytest.mark.parametrize("order", ["main-first", "subinterpreter-first"])
@pytest.mark.parametrize("kind", KINDS)
def test_every_kind_of_subinterpreter_refuses_the_import(kind, order):
    result = run_python_json(SCRIPT, kind, order)
    outcome = result["outcome"]
    assert outcome[0] == "ImportError", outcome
    if result["checks"]:
        # Refused by the import system, with its own message, before the module runs.
        assert "does not support loading in subinterpreters" in outcome[1]
    else:
        assert outcome[1] == REFUSAL
    assert result["after"] == {"as_number": 10.0, "has_secret": False, "text": "36 [km/hr]"}


def test_the_module_declares_it_does_not_support_isolated_subinterpreters():
    # The slot is what lets the import system refuse before any code of the module runs.
    if sys.version_info < (3, 12):
        pytest.skip("the slot exists from Python 3.12 on")
    result = run_python_json(_RUN + """
import json, os, sys, tempfile
out = os.path.join(tempfile.mkdtemp(), "outcome")
run_in("isolated-shared-gil", f'''
try:
    import quarmel
    outcome = "imported"
except ImportError as e:
    outcome = str(e)
with open({out!r}, "w") as f:
    f.write(outcome)
''')
print(json.dumps(open(out).read()))
""")
    assert "does not support loading in subinterpreters" in result
