#!/usr/bin/env bash
# Installs what the tests need, then runs every test: the C++ core tests and the
# Python suite under each CPython >= 3.11 found on this machine.
#
# CI (.ci/run) splits the work with these variables; unset, everything runs:
#   QUARMEL_PYTHONS="py ..."    these interpreters (maybe none) instead of the ones found
#   QUARMEL_QUICK_VERSIONS=1    the whole suite on python3's version and on free-threaded
#                               builds only; other versions run QUICK_TESTS
#   QUARMEL_SKIP_CORE=1         no C++ core tests
#   QUARMEL_SKIP_ECOSYSTEM=1    no scripts/check_ecosystem.sh
#   QUARMEL_WHEELS=DIR          quarmel from DIR's wheel for an interpreter, where DIR has
#                               one, instead of a build of the working tree (CI's 3.13t
#                               wheel, built from the sdist by scripts/check_sdist_ft.sh)
#
# Nothing is installed into an interpreter itself: each gets a virtual environment under
# build/, so the script runs as well where python3 is a distribution's own interpreter that
# refuses `pip install` (PEP 668's "externally-managed-environment").
set -euo pipefail
source "$(dirname "$0")/ci_lib.sh"  # to the root; apt_need_build_tools, make_venv, cmake_from_pypi

# What another CPython version can break: the C API boundary (module set-up, types,
# argument parsing, errors, pickling, threads, subinterpreters) and the arithmetic that
# goes through the number protocol. The engine underneath is the same on every version.
QUICK_TESTS=(tests/test_module.py tests/test_arithmetic.py tests/test_pickling.py
  tests/test_errors.py tests/test_threads.py tests/test_subinterpreters.py)

# The compiler, GoogleTest (the C++ tests use the distribution's) and, for python3,
# its headers and the venv module with ensurepip (python3-dev and python3-venv on Debian,
# where the interpreter alone has neither): whichever is missing, from the distribution.
if command -v dpkg-query >/dev/null 2>&1; then
  apt_need_build_tools
elif ! [ -f /usr/include/gtest/gtest.h ]; then
  echo "GoogleTest headers are missing (install libgtest-dev)" >&2
  exit 1
fi

# Each interpreter is told apart by version and ABI: 3.13 and 3.13t are different
# builds and get separate virtual environments and build folders.
tag_of() {
  "$1" -c 'import sys, sysconfig
if sys.version_info >= (3, 11):
    print("%d.%d%s" % (sys.version_info[:2] + ("t" if sysconfig.get_config_var("Py_GIL_DISABLED") else "",)))
else:
    print("None")' 2>/dev/null
}

interpreters() {
  # The default python3 first, then every other CPython >= 3.11 that pyenv holds, then
  # any free-threaded build on the PATH or where scripts/provision_freethreaded.sh puts it.
  local seen="" py tag
  for py in python3 "$HOME"/.pyenv/versions/*/bin/python3 python3.13t python3.14t \
      /opt/python3.13t/bin/python3.13t; do
    command -v "$py" >/dev/null 2>&1 || continue
    tag=$(tag_of "$py") || continue
    [ -z "$tag" ] || [ "$tag" = "None" ] && continue
    case " $seen " in *" $tag "*) continue ;; esac
    seen="$seen $tag"
    echo "$py"
  done
}

if [ -n "${QUARMEL_PYTHONS+set}" ]; then
  read -r -a pythons <<<"$QUARMEL_PYTHONS"
else
  mapfile -t pythons < <(interpreters)
fi
first=${pythons[0]:-python3}  # also runs the packaging check
default_tag=$(tag_of python3)

free_threaded=""
for py in ${pythons[@]+"${pythons[@]}"}; do
  case "$(tag_of "$py")" in *t) free_threaded="$py" ;; esac
done
if [ -z "$free_threaded" ] && [ -z "${QUARMEL_PYTHONS+set}" ]; then
  echo "NOTE: no free-threaded interpreter (python3.13t or python3.14t) found: the suite runs" \
    "with the GIL only and the thread tests that need it skip." \
    "'bash scripts/provision_freethreaded.sh' builds one under /opt/python3.13t."
fi

# pytest, failing also when it collected nothing (exit status 5): a selection that
# matches no test must not pass as a green run.
run_pytest() {
  local python=$1 code=0
  shift
  "$python" -m pytest -q -p no:cacheprovider "$@" || code=$?
  [ $code -ne 5 ] || echo "no tests were collected from: $*" >&2
  return $code
}

if [ "${QUARMEL_SKIP_CORE:-}" != 1 ]; then
  cmake_from_pypi
  echo "== C++ core tests"
  cmake -S . -B build/ci-core -G Ninja -DQUARMEL_BUILD_MODULE=OFF \
    -DQUARMEL_BUILD_TESTS=ON -DQUARMEL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build/ci-core
  (cd build/ci-core && ./core_tests --gtest_brief=1)

  echo "== C++ core tests under address and undefined-behaviour sanitizers"
  cmake -S . -B build/ci-sanitize -G Ninja -DQUARMEL_BUILD_MODULE=OFF \
    -DQUARMEL_BUILD_TESTS=ON -DQUARMEL_WERROR=ON -DQUARMEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build build/ci-sanitize
  (cd build/ci-sanitize && UBSAN_OPTIONS=halt_on_error=1 ./core_tests --gtest_brief=1)
fi

status=0
for py in ${pythons[@]+"${pythons[@]}"}; do
  tag=$(tag_of "$py")
  echo "== Python $tag ($py)"
  venv="$root/build/venv-$tag"
  make_venv "$venv" "$py"
  selection=(tests)
  if [ "${QUARMEL_QUICK_VERSIONS:-}" = 1 ]; then
    case "$tag" in
      *t | "$default_tag") ;;
      *)
        selection=()
        for file in "${QUICK_TESTS[@]}"; do [ ! -f "$file" ] || selection+=("$file"); done
        echo "(quick subset: ${selection[*]})"
        ;;
    esac
  fi
  # The libraries that quarmel_integrations works in, for a run of the whole suite. A
  # free-threaded interpreter takes those that have wheels for it: dask needs PyYAML, which
  # has none for 3.13t, so the dask tests skip there.
  extras=test
  if [ "${selection[*]}" = tests ]; then
    case "$tag" in
      *t) extras=test,pandas,xarray ;;
      *) extras=test,integrations ;;
    esac
  fi
  # Wheels only for the test tools: a free-threaded build must not fall back to compiling
  # numpy or matplotlib from source (a project directory is still built). On 3.13t NumPy 2.5
  # has no wheel: the option makes pip take 2.4's. The build requirement needs no such
  # option, being bounded on 3.13t to releases that have its wheel (pyproject.toml).
  # --config-settings, not -C: the pip that Debian 12's python3 puts into a virtual
  # environment (23.0) lacks -C.
  project=.
  if [ -n "${QUARMEL_WHEELS:-}" ]; then
    abi=$(echo "$tag" | tr -d .)
    for wheel in "$QUARMEL_WHEELS"/quarmel-*-cp"${abi%t}"-cp"$abi"-*.whl; do
      [ ! -f "$wheel" ] || { project=$wheel; echo "(quarmel from $wheel)"; }
    done
    # A reused environment may hold a build of the same version, which pip would keep.
    [ "$project" = . ] || "$venv/bin/python" -m pip uninstall -q -y quarmel 2>/dev/null || true
  fi
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: \
    --config-settings=cmake.define.QUARMEL_WERROR=ON --config-settings=build-dir="build/wheel-$tag" \
    "$project[$extras]"
  case "$tag" in
    *t)
      # The module declares that it runs without the GIL: importing it must not turn it on.
      "$venv/bin/python" -W error -c 'import sys, quarmel
assert not sys._is_gil_enabled(), "importing quarmel enabled the GIL"
print("GIL disabled after import quarmel")' || status=1
      ;;
  esac
  run_pytest "$venv/bin/python" "${selection[@]}" || status=1
done

if [ "${QUARMEL_SKIP_ECOSYSTEM:-}" != 1 ]; then
  bash scripts/check_ecosystem.sh "$first" || status=1
fi
exit $status
