#!/usr/bin/env bash
# The free-threaded stress races (tests/test_free_threaded_stress.py) for longer than the
# suite's few seconds: each for MINUTES, printing how many calls each made.
#   bash scripts/stress.sh [MINUTES] [PYTHON]
# MINUTES defaults to 10; PYTHON to the free-threaded environment scripts/test.sh makes.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
python=${2:-build/venv-3.13t/bin/python}
"$python" -c 'import sys, quarmel; sys.exit(sys._is_gil_enabled())' ||
  { echo "$python does not run quarmel without the GIL" >&2; exit 1; }
QUARMEL_STRESS_SECONDS=$((minutes * 60)) "$python" -m pytest -q -p no:cacheprovider -s \
  tests/test_free_threaded_stress.py
