#!/usr/bin/env bash
# ThreadSanitizer over the extension without the GIL: a free-threaded CPython built with
# --with-thread-sanitizer (scripts/provision_freethreaded.sh --tsan, cached under
# /opt/python3.13t-tsan), the extension built with -fsanitize=thread for it (the array
# kernels too, compiled once for the baseline), and the thread tests, the array thread
# tests and the free-threaded stress tests run on it, with CPython's own suppressions for
# the interpreter's known races. A report with a quarmel frame fails the check; one inside
# the interpreter alone is shown and counted, not failed.
#   scripts/check_tsan_python.sh [PYTEST ARGS...]   # default: the tests named above
source "$(dirname "$0")/ci_lib.sh"
need_cmake

python=$(bash scripts/provision_freethreaded.sh --tsan | tail -n 1)
prefix=$(dirname "$(dirname "$python")")
# CPython's own list, with the few interpreter-internal races it misses in this build.
suppressions="$ci_dir/tsan-python-suppressions.txt"
cat "$prefix/share/tsan/suppressions_free_threading.txt" scripts/tsan_suppressions.txt \
  >"$suppressions"

# GCC 12's ThreadSanitizer cannot map its shadow memory where the kernel randomises
# mmap addresses with more bits than it expects; without address randomisation it can.
# Every process started from here (pytest's subprocesses too) inherits the setting.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi

# NumPy for the instrumented interpreter, which has no pip: PyPI's free-threaded 3.13
# wheel, put into a folder by the tools' interpreter (--only-binary: NumPy 2.5 has no
# cp313t wheel, and its source must not be compiled). It gives the headers the extension
# is built with and a NumPy to import; NumPy's own code is not instrumented, so a race
# inside it goes unseen and only quarmel's side of an array's memory is checked: the
# kernels' reads and writes of the values, the units, and the loading of NumPy's C API.
numpy_site="$ci_dir/tsan-python-numpy"
[ -d "$numpy_site/numpy" ] || "$tools_venv/bin/python" -m pip install -q \
  --disable-pip-version-check --only-binary=:all: --no-compile --python-version 3.13 \
  --implementation cp --abi cp313t --target "$numpy_site" "numpy>=2"
numpy_include="$numpy_site/numpy/_core/include"

# The extension is built straight with CMake, not through pip: an isolated build
# environment would install its tools with the instrumented, slow interpreter. Warnings
# are not errors here: GCC 12 sees uninitialised reads in std::variant's destructor that
# only the instrumentation's inlining shows (the other builds keep -Werror).
build="$ci_dir/tsan-python"
"${run[@]}" cmake -S . -B "$build" -G Ninja -DPython_EXECUTABLE="$python" -DQUARMEL_TSAN=ON \
  -DQUARMEL_NUMPY_INCLUDE_DIR="$numpy_include" -DQUARMEL_WERROR=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$ci_dir/tsan-python-cmake.log" ||
  { cat "$ci_dir/tsan-python-cmake.log"; exit 1; }
"${run[@]}" cmake --build "$build" -j2 --target quarmel >"$ci_dir/tsan-python-build.log" 2>&1 ||
  { tail -40 "$ci_dir/tsan-python-build.log"; exit 1; }

# pytest and its dependencies are pure Python: installed into a folder by the tools'
# interpreter, not by pip running on the instrumented one (which has no pip).
site="$ci_dir/tsan-python-site"
[ -d "$site/pytest" ] || "$tools_venv/bin/python" -m pip install -q --disable-pip-version-check \
  --only-binary=:all: --no-compile --python-version 3.13 --target "$site" "pytest>=7"

tests=("$@")
# The array thread test whose writers race on one buffer skips itself here: that race is
# the program's own (docs/arrays.md), and ThreadSanitizer would rightly report it.
[ ${#tests[@]} -gt 0 ] ||
  tests=(tests/test_threads.py tests/test_array_threads.py tests/test_free_threaded_stress.py)
log="$ci_dir/tsan-python.log"
reports_dir="$ci_dir/tsan-python-reports"
rm -rf "$reports_dir"
mkdir -p "$reports_dir"
status=0
# - log_path: every process (the stress races run in subprocesses of their tests) writes
#   its reports to a file of its own, so none is lost in a test's captured output.
# - exitcode=0: a report does not end or fail the run by itself; the reports are judged
#   below, where one with a quarmel frame fails the check. A report inside the
#   interpreter alone (its known races, as CPython's own list has them) is shown, not
#   counted against the extension.
# - suppressions: CPython's own list for the free-threaded build, kept from its source,
#   and scripts/tsan_suppressions.txt.
export PYTHONPATH="$build:$site:$numpy_site"
export TSAN_OPTIONS="exitcode=0 second_deadlock_stack=1 log_path=$reports_dir/report suppressions=$suppressions"
# The module declares that it runs without the GIL: importing it must not turn it on, or
# every race below would be kept out by the lock and the check would pass unseen.
# With exitcode=0 a process that ThreadSanitizer itself ends (a crash, "nested bug") exits
# with 0 too: each run must also print what shows that it got to its end.
imported=$("${run[@]}" "$python" -c 'import sys, quarmel
assert not sys._is_gil_enabled(), "importing quarmel enabled the GIL"
print("imported without the GIL")') || status=1
if [ "$imported" != "imported without the GIL" ]; then
  echo "importing quarmel did not end normally (ThreadSanitizer's reports: $reports_dir)" >&2
  status=1
fi
code=0
"${run[@]}" "$python" -m pytest -q -p no:cacheprovider -rs "${tests[@]}" 2>&1 | tee "$log" ||
  code=$?
[ $code -ne 5 ] || echo "no tests were collected from: ${tests[*]}" >&2
[ $code -eq 0 ] || status=1
if ! grep -Eq '[0-9]+ (passed|failed|skipped)' "$log"; then
  echo "pytest ended without its summary line" >&2
  status=1
fi

# Whose race it was: a report with a frame in the extension is quarmel's to fix.
cat "$reports_dir"/report.* >"$ci_dir/tsan-python-reports.txt" 2>/dev/null || true
reports=$(grep -c "WARNING: ThreadSanitizer" "$ci_dir/tsan-python-reports.txt" || true)
ours=$(awk '/WARNING: ThreadSanitizer/ { inside = 1; mine = 0 }
  inside && /quarmel\.cpython-|quarmel::/ { mine = 1 }
  inside && /SUMMARY: ThreadSanitizer/ { inside = 0; n += mine }
  END { print n + 0 }' "$ci_dir/tsan-python-reports.txt")
echo "ThreadSanitizer reports: $reports, with a quarmel frame: $ours" \
  "(all of them: $ci_dir/tsan-python-reports.txt)"
# An error of ThreadSanitizer's own (a crash it caught, a fault inside its runtime) ended
# a process, whoever's it was.
if grep -q "ERROR: ThreadSanitizer\|ThreadSanitizer: nested bug" "$ci_dir/tsan-python-reports.txt"; then
  grep -A12 "ERROR: ThreadSanitizer\|ThreadSanitizer: nested bug" "$ci_dir/tsan-python-reports.txt" |
    head -60
  status=1
fi
if [ "$ours" -gt 0 ]; then
  awk '/WARNING: ThreadSanitizer/ { inside = 1; mine = 0; block = "" }
    inside { block = block $0 "\n" }
    inside && /quarmel\.cpython-|quarmel::/ { mine = 1 }
    inside && /SUMMARY: ThreadSanitizer/ { inside = 0; if (mine) printf "%s", block }' \
    "$ci_dir/tsan-python-reports.txt"
  status=1
elif [ "$reports" -gt 0 ]; then
  echo "(those are inside the interpreter alone; see the file above)"
fi
exit $status
