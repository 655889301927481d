#!/usr/bin/env bash
# Builds a free-threaded CPython 3.13 (configure --disable-gil) from Debian's
# source package and installs it under a prefix, for running the test suite
# without the GIL. Debian ships no free-threaded binary, so we compile the
# upstream tarball that the source package carries.
#
#   bash scripts/provision_freethreaded.sh [--tsan] [PREFIX]
#
# PREFIX defaults to /opt/python3.13t, or /opt/python3.13t-tsan with --tsan.
# --tsan builds the interpreter with ThreadSanitizer (--with-thread-sanitizer)
# and installs CPython's own suppression file for the free-threaded build next
# to it, as PREFIX/share/tsan/suppressions_free_threading.txt, since only the
# source tree has it. A finished build under PREFIX is reused: the script prints
# the interpreter's path and exits. It prints the path of the interpreter on its
# last line in every case.
set -euo pipefail
tsan=no
if [ "${1:-}" = --tsan ]; then
  tsan=yes
  shift
fi
if [ $tsan = yes ]; then prefix=${1:-/opt/python3.13t-tsan}; else prefix=${1:-/opt/python3.13t}; fi
python="$prefix/bin/python3.13t"
suppressions="$prefix/share/tsan/suppressions_free_threading.txt"

# GCC 12's ThreadSanitizer cannot map its shadow memory where the kernel
# randomises mmap addresses with more bits than it expects; without address
# randomisation it always can. Everything that runs the TSan interpreter,
# the build's own steps included, goes through this.
run=()
if [ $tsan = yes ] && setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi

usable() {
  [ -x "$python" ] || return 1
  [ $tsan = no ] || [ -f "$suppressions" ] || return 1
  "${run[@]}" "$python" -c 'import sys, ssl, zlib; sys.exit(sys._is_gil_enabled())' 2>/dev/null
}
if usable; then
  echo "$python"
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "provisioning needs root (apt-get); run as root or install python3.13t yourself" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/cpython_source.sh"
src=$(cpython_source "$work")

configure=(--disable-gil --prefix="$prefix")
install=()
if [ $tsan = no ]; then
  configure+=(--with-ensurepip=install)
else
  # The instrumented interpreter runs Python code many times slower, and installing
  # compiles the whole library three times over (longer than building the interpreter)
  # and pip once more: it gets neither. Bytecode is then written on first import, and
  # the check that uses it (check_tsan_python.sh) brings its test tools itself.
  configure+=(--with-thread-sanitizer --with-ensurepip=no)
  install=(PYTHON_FOR_BUILD=true)  # the install's only use of it is the bytecode step
fi
cd "$src"
./configure "${configure[@]}" >"$work/configure.log" 2>&1 \
  || { tail -50 "$work/configure.log" >&2; exit 1; }
"${run[@]}" make -j"$(nproc)" >"$work/make.log" 2>&1 || { tail -50 "$work/make.log" >&2; exit 1; }
"${run[@]}" make install "${install[@]}" >"$work/install.log" 2>&1 \
  || { tail -50 "$work/install.log" >&2; exit 1; }
if [ $tsan = yes ]; then
  install -D -m 644 Tools/tsan/suppressions_free_threading.txt "$suppressions"
fi

usable || { echo "the interpreter installed under $prefix does not run without the GIL" >&2; exit 1; }
echo "$python"
