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

interpreters() {
  # The default python3 first, then every other CPython >= 3.11 that pyenv holds.
  local seen="" py ver
  for py in python3 "$HOME"/.pyenv/versions/*/bin/python3; do
    command -v "$py" >/dev/null 2>&1 || continue
    ver=$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2]) if sys.version_info >= (3, 11) else None' 2>/dev/null) || continue
    [ "$ver" = "None" ] && continue
    case " $seen " in *" $ver "*) continue ;; esac
    seen="$seen $ver"
    echo "$py"
  done
}

mapfile -t pythons < <(interpreters)
first=${pythons[0]}
"$first" -m pip install -q --disable-pip-version-check cmake ninja >/dev/null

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
  ver=$("$py" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  echo "== Python $ver"
  venv="$root/build/venv-$ver"
  [ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
  "$venv/bin/python" -m pip install -q --disable-pip-version-check \
    -C cmake.define.QUARMEL_WERROR=ON -C build-dir="build/wheel-$ver" ".[test]"
  "$venv/bin/python" -m pytest -q -p no:cacheprovider tests || status=1
done

bash scripts/check_ecosystem.sh "$first" || status=1
exit $status
