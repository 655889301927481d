#!/usr/bin/env bash
# Checks what surrounds the module rather than the module itself: the generated catalogue
# listings in docs/ are up to date, `python -m build` makes an sdist and a wheel whose
# sdist builds on its own and passes the tests in a clean virtual environment, and the API
# reference (docs/api.md) is the one the wheel's docstrings give.
# Usage: bash scripts/check_ecosystem.sh [python]   (the default is python3)
set -euo pipefail
source "$(dirname "$0")/ci_lib.sh"  # moves to the repository's root; make_venv, cmake_from_pypi
py=${1:-python3}

echo "== Generated catalogue listings"
cmake_from_pypi  # the listings come from a tool built from the tables
"$py" scripts/gen_catalogue_docs.py --check

echo "== Packaging: sdist and wheel, then the sdist's own tests in a clean venv"
tools="$root/build/venv-packaging"
make_venv "$tools" "$py"
"$tools/bin/python" -m pip install -q --disable-pip-version-check build
dist="$root/build/dist-check"
rm -rf "$dist"
# The wheel is built from the sdist, in an isolated environment: that is the sdist building.
# Warnings are errors, as in every build of the tests: in CI this is the build that the
# whole suite runs on under the default python3.
# PIP_ONLY_BINARY reaches the pip that fills the isolated environment: NumPy (whose headers
# the build needs) as a wheel, never compiled from source (2.5 has no wheel for 3.13t).
PIP_ONLY_BINARY=:all: "$tools/bin/python" -m build --config-setting=cmake.define.QUARMEL_WERROR=ON \
  --outdir "$dist" . \
  >"$root/build/packaging.log" 2>&1 ||
  { tail -40 "$root/build/packaging.log"; exit 1; }
sdist=$(ls "$dist"/quarmel-*.tar.gz)
wheel=$(ls "$dist"/quarmel-*.whl)
echo "built $(basename "$sdist") and $(basename "$wheel")"

clean="$root/build/venv-sdist"
rm -rf "$clean" "$root/build/sdist-src"
"$py" -m venv "$clean"
# Wheels only: the test tools must not fall back to compiling from source.
"$clean/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: "${wheel}[test,integrations]"
mkdir -p "$root/build/sdist-src"
tar -xzf "$sdist" -C "$root/build/sdist-src"
# From the unpacked sdist, so the tests, docs and examples are the sdist's own.
(cd "$root"/build/sdist-src/quarmel-* && "$clean/bin/python" -m pytest -q -p no:cacheprovider tests)

echo "== Generated API reference"
"$clean/bin/python" scripts/gen_api_docs.py --check
