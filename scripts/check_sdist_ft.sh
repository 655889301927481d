#!/usr/bin/env bash
# A plain `pip install` of the sdist on a free-threaded CPython 3.13 never compiles NumPy:
# the build needs only NumPy's headers, and the build requirement takes them from a
# release that has a cp313t wheel (pyproject.toml says how). The wheel is built from the
# sdist by a fresh virtual environment's pip with an empty cache and none of the options
# that would hide the fault (no --only-binary), and the check fails when pip fetched
# NumPy's source or built a NumPy wheel. NumPy's compilation would take many minutes: the
# check stops pip as soon as its log shows NumPy's source being fetched.
#   scripts/check_sdist_ft.sh [PYTHON3.13t]   # default: scripts/provision_freethreaded.sh's
# The wheel it leaves in build/ci/sdist-ft-dist is the one .ci/run tests on 3.13t.
source "$(dirname "$0")/ci_lib.sh"
apt_need_build_tools

py=${1:-$(bash scripts/provision_freethreaded.sh | tail -n 1)}
"$py" -c 'import sys, sysconfig
sys.exit(sys.version_info[:2] != (3, 13) or not sysconfig.get_config_var("Py_GIL_DISABLED"))' ||
  { echo "$py is not a free-threaded CPython 3.13" >&2; exit 1; }

venv="$ci_dir/sdist-ft-venv"
dist="$ci_dir/sdist-ft-dist"
cache="$ci_dir/sdist-ft-pip-cache"
log="$ci_dir/sdist-ft-build.log"
rm -rf "$venv" "$dist" "$cache"
"$py" -m venv "$venv"
export PIP_CACHE_DIR="$cache" PIP_DISABLE_PIP_VERSION_CHECK=1
# The sdist, as `python -m build` makes it for an upload, with the backend installed here
# (making one compiles nothing and needs no NumPy; what is checked is its install).
"$venv/bin/python" -m pip install -q build scikit-build-core
"$venv/bin/python" -m build --sdist --no-isolation --skip-dependency-check --outdir "$dist" . \
  >"$ci_dir/sdist-ft-sdist.log" 2>&1 || { tail -30 "$ci_dir/sdist-ft-sdist.log"; exit 1; }
sdist=$(ls "$dist"/quarmel-*.tar.gz)
# The pip cache is emptied again: nothing fetched for the sdist may serve the build.
rm -rf "$cache"

# -v shows what pip installs into the isolated build environment, file by file.
setsid "$venv/bin/python" -m pip wheel -v --no-deps --wheel-dir "$dist" \
  --config-settings=cmake.define.QUARMEL_WERROR=ON "$sdist" >"$log" 2>&1 &
pip_pid=$!
# What pip prints when it fetches a file or builds one (with -v it also lists every link it
# passes over, sources of other Pythons among them: those do not count).
fetched='(Downloading|Using cached|Processing) ([^ ]*/)?'
numpy_source="${fetched}numpy-[0-9][^ /]*\.(tar\.gz|zip)|Building wheels? for [^ ]*numpy"
status=0
while kill -0 "$pip_pid" 2>/dev/null; do
  if grep -Eq "$numpy_source" "$log" 2>/dev/null; then
    kill -- -"$pip_pid" 2>/dev/null || true
    break
  fi
  sleep 2
done
wait "$pip_pid" || status=$?

if grep -Eq "$numpy_source" "$log"; then
  echo "pip fetched NumPy's source to build $(basename "$sdist") on $py:" >&2
  grep -E "$numpy_source|Collecting numpy" "$log" | head -5 >&2
  exit 1
fi
[ $status -eq 0 ] || { tail -40 "$log"; echo "pip wheel failed ($status)" >&2; exit 1; }
# A NumPy wheel that pip built (from a source it got in any way) goes into its cache.
built=$(find "$cache" -name 'numpy-*.whl' 2>/dev/null | head -n 1)
if [ -n "$built" ]; then
  echo "pip built NumPy from source: $built" >&2
  exit 1
fi
# And the headers came from a wheel for this very interpreter.
numpy_wheel=$(grep -Eo "${fetched}numpy-[0-9][^ /]*-cp313t-[^ /]*\.whl" "$log" | head -n 1 |
  sed 's|.*/||; s|.* ||')
if [ -z "$numpy_wheel" ]; then
  echo "no cp313t NumPy wheel in pip's log ($log): where did the headers come from?" >&2
  exit 1
fi
wheel=$(ls "$dist"/quarmel-*-cp313-cp313t-*.whl)
echo "$(basename "$sdist") built as $(basename "$wheel") with NumPy's headers from $numpy_wheel"
