#!/usr/bin/env bash
# The extension built with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# whole Python test suite run against it in an ordinary interpreter.
source "$(dirname "$0")/ci_lib.sh"
apt_need_build_tools

venv="$ci_dir/asan-venv"
make_venv "$venv"
CMAKE_BUILD_PARALLEL_LEVEL=2 pip_need "$venv" --config-settings=cmake.define.QUARMEL_SANITIZE=ON \
  --config-settings=cmake.build-type=RelWithDebInfo \
  --config-settings=build-dir="$ci_dir/wheel-asan" ".[test]"

# The interpreter itself is not instrumented, so the sanitizer runtimes must be
# loaded before anything else: preloaded, the ones g++ linked the extension against.
# - detect_leaks=0: the interpreter keeps much of its memory until exit by design;
#   reference leaks are the debug interpreter's check (check_refleaks.sh).
# - PYTHONMALLOC=malloc: objects come from malloc instead of the interpreter's
#   pools, so a use of a freed or overrun Python object is seen too.
# - UBSan stops at its first report instead of printing and going on.
# - QUARMEL_UNDER_ASAN lets the few tests that cannot work here skip themselves.
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  ASAN_OPTIONS="detect_leaks=0 check_initialization_order=1" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  PYTHONMALLOC=malloc \
  QUARMEL_UNDER_ASAN=1 \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider tests
