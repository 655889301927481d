#!/usr/bin/env bash
# ThreadSanitizer over the extension without the GIL: a free-threaded CPython built with
# --with-thread-sanitizer (scripts/provision_freethreaded.sh --tsan, cached under
# /opt/python3.13t-tsan), the extension built with -fsanitize=thread for it, and the
# thread tests and the free-threaded stress tests run on it, with CPython's own
# suppressions for the interpreter's known races. The first report stops the run and
# fails the check; the check then says whether a quarmel frame is in it.
#   scripts/check_tsan_python.sh [PYTEST ARGS...]   # default: the thread and stress tests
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

# The extension is built straight with CMake, not through pip: an isolated build
# environment would install its tools with the instrumented, slow interpreter. Warnings
# are not errors here: GCC 12 sees uninitialised reads in std::variant's destructor that
# only the instrumentation's inlining shows (the other builds keep -Werror).
build="$ci_dir/tsan-python"
"${run[@]}" cmake -S . -B "$build" -G Ninja -DPython_EXECUTABLE="$python" -DQUARMEL_TSAN=ON \
  -DQUARMEL_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$ci_dir/tsan-python-cmake.log" ||
  { cat "$ci_dir/tsan-python-cmake.log"; exit 1; }
"${run[@]}" cmake --build "$build" -j2 --target quarmel >"$ci_dir/tsan-python-build.log" 2>&1 ||
  { tail -40 "$ci_dir/tsan-python-build.log"; exit 1; }

# pytest and its dependencies are pure Python: installed into a folder by the tools'
# interpreter, not by pip running on the instrumented one (which has no pip).
site="$ci_dir/tsan-python-site"
[ -d "$site/pytest" ] || "$tools_venv/bin/python" -m pip install -q --disable-pip-version-check \
  --only-binary=:all: --no-compile --python-version 3.13 --target "$site" "pytest>=7"

tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(tests/test_threads.py tests/test_free_threaded_stress.py)
log="$ci_dir/tsan-python.log"
status=0
# - halt_on_error: the first report ends the process (a subprocess of a test too, whose
#   test then fails with the report in its message).
# - suppressions: CPython's own list for the free-threaded build, kept from its source,
#   and scripts/tsan_suppressions.txt.
export PYTHONPATH="$build:$site"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$suppressions"
# The module declares that it runs without the GIL: importing it must not turn it on, or
# every race below would be kept out by the lock and the check would pass unseen.
"${run[@]}" "$python" -c 'import sys, quarmel
assert not sys._is_gil_enabled(), "importing quarmel enabled the GIL"'
code=0
"${run[@]}" "$python" -m pytest -q -p no:cacheprovider -rs "${tests[@]}" 2>&1 | tee "$log" ||
  code=$?
[ $code -ne 5 ] || echo "no tests were collected from: ${tests[*]}" >&2
[ $code -eq 0 ] || status=1

# Whose race it was: a report with a frame in the extension is quarmel's to fix.
reports=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
ours=$(awk '/WARNING: ThreadSanitizer/ { inside = 1; mine = 0 }
  inside && /quarmel\.cpython-|quarmel::/ { mine = 1 }
  inside && /SUMMARY: ThreadSanitizer/ { inside = 0; n += mine }
  END { print n + 0 }' "$log")
echo "ThreadSanitizer reports: $reports, with a quarmel frame: $ours (full output: $log)"
if [ "$reports" -gt 0 ] && [ "$status" = 0 ]; then status=1; fi
exit $status
