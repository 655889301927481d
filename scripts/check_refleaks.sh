#!/usr/bin/env bash
# Reference leaks: the extension built against Debian's debug interpreter (Py_DEBUG,
# so every reference change is counted), then scripts/refleaks.py runs each method's
# success and error paths in a loop and fails if sys.gettotalrefcount() grows.
#   scripts/check_refleaks.sh [--rounds N]
source "$(dirname "$0")/ci_lib.sh"
# The debug interpreter's header folder links into the release one (python3.11-dev).
apt_need python3.11-dbg python3.11-dev
need_cmake

# Debug: assertions stay on, and it compiles fastest. CMakeLists.txt adds the Py_DEBUG
# that Debian's shared header folder would otherwise drop.
build="$ci_dir/dbg"
cmake -S . -B "$build" -G Ninja -DPython_EXECUTABLE="$(command -v python3.11-dbg)" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2 --target quarmel >/dev/null
PYTHONPATH="$build" python3.11-dbg scripts/refleaks.py "$@"
