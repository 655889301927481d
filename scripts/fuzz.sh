#!/usr/bin/env bash
# Fuzzes the quarmel module with atheris for a time budget, in seconds (default 300).
#
#   bash scripts/fuzz.sh [SECONDS]
#
# The target is fuzz/fuzz_quarmel.py, started from the kept seeds in fuzz/seeds;
# inputs may reach 64 KB from the start (the length limit does not grow slowly),
# so unit expressions of thousands of factors are tried. When clang++ (15 or
# later) is present the module is built with libFuzzer's coverage
# instrumentation, so the search is guided by coverage of the native code;
# otherwise only by coverage of the Python harness. Runs at the lowest CPU
# priority. New corpus entries go to build/fuzz/corpus, findings (crashing
# inputs) to build/fuzz/findings; each finding belongs in a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
venv=build/fuzz-venv
[ -x "$venv/bin/python" ] || python3 -m venv "$venv"
"$venv/bin/python" -m pip install -q --disable-pip-version-check atheris

# The newest clang++ found (std::source_location needs clang 15 or later).
clang=""
for c in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15; do
  if command -v "$c" >/dev/null 2>&1; then clang=$c; break; fi
done
preload=""
# --only-binary: pip's isolated build environment takes NumPy (whose headers the module
# compiles with) as a wheel, never compiled from source.
if [ -n "$clang" ]; then
  CXX=$clang "$venv/bin/python" -m pip install -q --disable-pip-version-check --force-reinstall \
    --no-deps --only-binary=:all: --config-settings=build-dir=build/fuzz-wheel \
    --config-settings=cmake.define.CMAKE_CXX_FLAGS="-fsanitize-coverage=inline-8bit-counters,pc-table,trace-cmp -g" \
    --config-settings=cmake.define.CMAKE_BUILD_TYPE=RelWithDebInfo .
  # The coverage hooks the module calls live in the libFuzzer that atheris ships
  # (here bundled with the UBSan runtime), which must be loaded first.
  preload=$("$venv/bin/python" -c 'import atheris; print(atheris.path())')/ubsan_with_fuzzer.so
else
  echo "clang++ 15 or later not found (apt-get install clang-16): fuzzing without coverage of the native code" >&2
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --force-reinstall \
    --no-deps --only-binary=:all: --config-settings=build-dir=build/fuzz-wheel-gcc .
fi

mkdir -p build/fuzz/corpus build/fuzz/findings
exec nice -n 19 env LD_PRELOAD="$preload" "$venv/bin/python" fuzz/fuzz_quarmel.py build/fuzz/corpus fuzz/seeds \
  -max_len=65536 -len_control=0 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1
