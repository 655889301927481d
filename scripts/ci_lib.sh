# Shared by the scripts/check_*.sh checks: the working folder, installing what a
# check needs from the distribution and from PyPI, and a timer. Sourced, not run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
source scripts/apt_lib.sh  # apt_get
ci_dir="$root/build/ci"
mkdir -p "$ci_dir"

# Installs the named Debian packages that are missing. The package lists are
# refreshed at most once every six hours (a stamp under build/ci says when), so a
# run of all checks updates them once and a repeated run not at all.
apt_need() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "missing packages ${missing[*]} and no apt-get to install them" >&2
    return 1
  fi
  local stamp="$ci_dir/apt-updated"
  if [ -z "$(find "$stamp" -mmin -360 2>/dev/null)" ]; then
    apt_get update -qq
    touch "$stamp"
  fi
  echo "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt_get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null
}

# The compiler, GoogleTest, and a python3 that makes virtual environments and has its
# headers: always there on the development machines, not on a bare Debian.
apt_need_build_tools() {
  apt_need g++ libgtest-dev
  command -v python3 >/dev/null 2>&1 || apt_need python3
  python3 -c 'import ensurepip, venv' 2>/dev/null || apt_need python3-venv
  python3 -c 'import os, sysconfig
raise SystemExit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' ||
    apt_need python3-dev
}

# make_venv DIR [PYTHON]: a virtual environment at DIR made by PYTHON (python3 by
# default), created once and reused. One without pip is made again: Debian's python3
# leaves such a half-made environment behind when python3-venv is missing.
make_venv() {
  local dir=$1 py=${2:-python3}
  [ -x "$dir/bin/python" ] && [ -x "$dir/bin/pip" ] || "$py" -m venv --clear "$dir"
}

# pip_need VENV REQUIREMENT...: installs into VENV whichever requirements it lacks.
pip_need() {
  local venv=$1
  shift
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: "$@"
}

# CMake and Ninja for the checks that configure their own build trees: need_cmake also
# installs the compiler and the rest of the build tools when missing; cmake_from_pypi puts
# only CMake and Ninja from PyPI, in a virtual environment of their own, on the PATH.
tools_venv="$ci_dir/tools-venv"
cmake_from_pypi() {
  make_venv "$tools_venv"
  [ -x "$tools_venv/bin/cmake" ] && [ -x "$tools_venv/bin/ninja" ] ||
    pip_need "$tools_venv" "cmake>=3.20" ninja
  export PATH="$tools_venv/bin:$PATH"
}
need_cmake() {
  apt_need_build_tools
  cmake_from_pypi
}

# Prints how long the check took when it ends, successful or not.
check_started=$SECONDS
report_time() {
  local status=$?
  echo "-- $(basename "$0"): $((SECONDS - check_started)) s, exit status $status"
}
trap report_time EXIT
