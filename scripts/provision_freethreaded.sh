#!/usr/bin/env bash
# Builds a free-threaded CPython 3.13 (configure --disable-gil) from Debian's
# source package and installs it under a prefix, for running the test suite
# without the GIL. Debian ships no free-threaded binary, so we compile the
# upstream tarball that the source package carries.
#
#   bash scripts/provision_freethreaded.sh [PREFIX]
#
# PREFIX defaults to /opt/python3.13t. A finished build there is reused: the
# script prints the interpreter's path and exits. It prints the path of the
# interpreter on its last line in every case.
set -euo pipefail
prefix=${1:-/opt/python3.13t}
python="$prefix/bin/python3.13t"

if [ -x "$python" ] && "$python" -c 'import sys, ssl, zlib; sys.exit(sys._is_gil_enabled())' 2>/dev/null; then
  echo "$python"
  exit 0
fi

need_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "provisioning needs root (apt-get); run as root or install python3.13t yourself" >&2
    exit 1
  fi
}
need_root

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Build dependencies from the host's own distribution.
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq build-essential dpkg-dev libssl-dev zlib1g-dev libffi-dev \
  libbz2-dev liblzma-dev libsqlite3-dev libreadline-dev uuid-dev >/dev/null

# The source package comes from a newer Debian release through a private apt
# state directory, so the host's own package lists are left alone.
mkdir -p "$work/lists/partial"
echo "deb-src [trusted=yes] http://deb.debian.org/debian trixie main" >"$work/sources.list"
apt_src=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/lists" -o Acquire::Check-Valid-Until=false)
apt-get "${apt_src[@]}" update -qq
(cd "$work" && apt-get "${apt_src[@]}" source --download-only python3.13 >/dev/null 2>&1)
tarball=$(ls "$work"/python3.13_*.orig.tar.xz)
tar -C "$work" -xf "$tarball"
src=$(find "$work" -maxdepth 1 -type d -name 'Python-3.13*' | head -1)

cd "$src"
./configure --disable-gil --prefix="$prefix" --with-ensurepip=install >"$work/configure.log" 2>&1 \
  || { tail -50 "$work/configure.log" >&2; exit 1; }
make -j"$(nproc)" >"$work/make.log" 2>&1 || { tail -50 "$work/make.log" >&2; exit 1; }
make install >"$work/install.log" 2>&1 || { tail -50 "$work/install.log" >&2; exit 1; }

"$python" -c 'import sys, ssl, zlib; assert not sys._is_gil_enabled()'
echo "$python"
