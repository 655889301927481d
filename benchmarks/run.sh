#!/usr/bin/env bash
# The whole comparison in one command: builds an environment under build/bench-venv with the
# pinned peers (benchmarks/requirements.txt) and a Release build of quarmel, then runs
# benchmarks/compare.py there: the scalar tables, then the array section (--arrays: that section
# only). Arguments go to compare.py (--help lists them); --integrations alone runs the pandas,
# dask and import-time benchmarks instead.
# PYTHON picks the interpreter for the environment (default python3).
set -euo pipefail
cd "$(dirname "$0")/.."
venv=build/bench-venv
# A virtual environment, remade when it has no pip (Debian's python3 leaves one so without
# python3-venv). Build settings as --config-settings: its pip (23.0) has no -C.
[ -x "$venv/bin/pip" ] || "${PYTHON:-python3}" -m venv --clear "$venv"
"$venv/bin/python" -m pip install -q --disable-pip-version-check -r benchmarks/requirements.txt
# Two build jobs at most: the machines this runs on are shared. --only-binary: pip's isolated
# build environment takes NumPy (whose headers the module compiles with) as a wheel, never
# its source (2.5 has no wheel for a free-threaded 3.13).
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} "$venv/bin/python" -m pip install -q \
  --disable-pip-version-check --force-reinstall --no-deps --only-binary=:all: \
  --config-settings=cmake.build-type=Release --config-settings=build-dir=build/bench-wheel .
if [ "${1:-}" = --integrations ]; then
  # quarmel inside pandas and dask, beside the same work on plain float64; then the time of
  # `import quarmel`, which loads none of those libraries.
  "$venv/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: \
    -r benchmarks/requirements-integrations.txt
  "$venv/bin/python" benchmarks/pandas_series.py
  "$venv/bin/python" benchmarks/dask_sum.py
  exec "$venv/bin/python" benchmarks/import_time.py
fi
exec "$venv/bin/python" benchmarks/compare.py "$@"
