#!/usr/bin/env bash
# Installs what the tests need, then runs every test: the C++ core tests and the
# Python suite under each CPython >= 3.11 found on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The C++ tests use GoogleTest from the distribution.
if ! [ -f /usr/include/gtest/gtest.h ]; then
  if command -v apt-get >/dev/null 2>&1; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev >/dev/null
  else
    echo "GoogleTest headers are missing (install libgtest-dev)" >&2
    exit 1
  fi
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

mapfile -t pythons < <(interpreters)
first=${pythons[0]}
"$first" -m pip install -q --disable-pip-version-check cmake ninja >/dev/null

free_threaded=""
for py in "${pythons[@]}"; do
  case "$(tag_of "$py")" in *t) free_threaded="$py" ;; esac
done
if [ -z "$free_threaded" ]; then
  echo "NOTE: no free-threaded interpreter (python3.13t or python3.14t) found: the suite runs" \
    "with the GIL only and the thread tests that need it skip." \
    "'bash scripts/provision_freethreaded.sh' builds one under /opt/python3.13t."
fi

echo "== C++ core tests"
"$first" -m cmake -S . -B build/ci-core -G Ninja -DQUARMEL_BUILD_MODULE=OFF \
  -DQUARMEL_BUILD_TESTS=ON -DQUARMEL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
"$first" -m cmake --build build/ci-core
(cd build/ci-core && ./core_tests --gtest_brief=1)

echo "== C++ core tests under address and undefined-behaviour sanitizers"
"$first" -m cmake -S . -B build/ci-sanitize -G Ninja -DQUARMEL_BUILD_MODULE=OFF \
  -DQUARMEL_BUILD_TESTS=ON -DQUARMEL_WERROR=ON -DQUARMEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
"$first" -m cmake --build build/ci-sanitize
(cd build/ci-sanitize && UBSAN_OPTIONS=halt_on_error=1 ./core_tests --gtest_brief=1)

status=0
for py in "${pythons[@]}"; do
  tag=$(tag_of "$py")
  echo "== Python $tag ($py)"
  venv="$root/build/venv-$tag"
  [ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
  # Wheels only for the test tools: a free-threaded build must not fall back to compiling
  # numpy or matplotlib from source (a project directory is still built).
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: \
    -C cmake.define.QUARMEL_WERROR=ON -C build-dir="build/wheel-$tag" ".[test]"
  case "$tag" in
    *t)
      # The module declares that it runs without the GIL: importing it must not turn it on.
      "$venv/bin/python" -W error -c 'import sys, quarmel
assert not sys._is_gil_enabled(), "importing quarmel enabled the GIL"
print("GIL disabled after import quarmel")' || status=1
      ;;
  esac
  "$venv/bin/python" -m pytest -q -p no:cacheprovider tests || status=1
done

bash scripts/check_ecosystem.sh "$first" || status=1
exit $status
