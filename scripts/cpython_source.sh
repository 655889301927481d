# Fetches the CPython 3.13 source from Debian's source package, for the scripts that
# build an interpreter of their own (scripts/provision_freethreaded.sh). Sourced, not run.
#
#   src=$(cpython_source WORK)   # installs the build dependencies (needs root), unpacks
#                                # the upstream tarball under WORK, prints its folder

source "$(dirname "${BASH_SOURCE[0]}")/apt_lib.sh"  # apt_get

# What building CPython needs from the host's own distribution.
CPYTHON_BUILD_DEPS=(build-essential dpkg-dev libssl-dev zlib1g-dev libffi-dev libbz2-dev
  liblzma-dev libsqlite3-dev libreadline-dev uuid-dev)

cpython_source() {
  local work=$1 pkg missing=()
  # Only what is missing: CI installs everything first, so that no apt-get runs here
  # while another one holds dpkg's lock.
  for pkg in "${CPYTHON_BUILD_DEPS[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  export DEBIAN_FRONTEND=noninteractive
  if [ ${#missing[@]} -gt 0 ]; then
    apt_get update -qq >&2
    apt_get install -y -qq "${missing[@]}" >/dev/null
  fi

  # The source package comes from a newer Debian release through a private apt
  # state directory, so the host's own package lists are left alone.
  mkdir -p "$work/lists/partial"
  echo "deb-src [trusted=yes] http://deb.debian.org/debian trixie main" >"$work/sources.list"
  local apt_src=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Acquire::Check-Valid-Until=false)
  apt_get "${apt_src[@]}" update -qq >&2
  (cd "$work" && apt_get "${apt_src[@]}" source --download-only python3.13 >/dev/null 2>&1)
  local tarball src
  tarball=$(ls "$work"/python3.13_*.orig.tar.xz) || return 1
  tar -C "$work" -xf "$tarball" || return 1
  src=$(find "$work" -maxdepth 1 -type d -name 'Python-3.13*' | head -1)
  [ -n "$src" ] && [ -x "$src/configure" ] || { echo "no CPython source under $work" >&2; return 1; }
  echo "$src"
}
