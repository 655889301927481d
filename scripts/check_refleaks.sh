#!/usr/bin/env bash
# Reference leaks: the extension built against Debian's debug interpreter (Py_DEBUG,
# so every reference change is counted), then scripts/refleaks.py runs each method's
# success and error paths in a loop and fails if sys.gettotalrefcount() grows.
#   scripts/check_refleaks.sh [--rounds N]
source "$(dirname "$0")/ci_lib.sh"
# The debug interpreter's header folder links into the release one (python3.11-dev).
apt_need python3.11-dbg python3.11-dev
need_cmake

# NumPy (>= 2) has no build for the debug interpreter on PyPI or in Debian, but the debug
# interpreter also loads release extensions (".cpython-311-x86_64-linux-gnu.so"): a
# release wheel, put into a folder by the tools' interpreter, gives both the headers the
# extension is built with and a NumPy to import. Its own reference changes are not counted
# (it was compiled without Py_REF_DEBUG): each object it makes and frees inside a call adds
# one to sys.gettotalrefcount() (a loop of a few NumPy calls on a small array adds about
# 100 per round), so a case that runs NumPy's own code cannot be judged by the total alone.
numpy_site="$ci_dir/dbg-numpy"
[ -d "$numpy_site/numpy" ] || pip_need "$tools_venv" --no-compile --target "$numpy_site" \
  --python-version 3.11 --implementation cp --abi cp311 "numpy>=2"
numpy_include=$(PYTHONPATH="$numpy_site" "$tools_venv/bin/python" -c \
  'import numpy; print(numpy.get_include())')

# Debug: assertions stay on, and it compiles fastest. CMakeLists.txt adds the Py_DEBUG
# that Debian's shared header folder would otherwise drop.
build="$ci_dir/dbg"
cmake -S . -B "$build" -G Ninja -DPython_EXECUTABLE="$(command -v python3.11-dbg)" \
  -DQUARMEL_NUMPY_INCLUDE_DIR="$numpy_include" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2 --target quarmel >/dev/null
PYTHONPATH="$build:$numpy_site" python3.11-dbg scripts/refleaks.py "$@"
