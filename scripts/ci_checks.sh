#!/usr/bin/env bash
# Runs every check the project declares, each in its own script, one after another
# (each build uses both cores), and goes on after a failure so that one run reports
# them all. Exits non-zero if any failed. Each check installs what it needs.
#   scripts/ci_checks.sh [CHECK...]    # e.g. scripts/ci_checks.sh lint tsan
set -uo pipefail
cd "$(dirname "$0")/.."

checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(lint unicode_tables refleaks tsan asan no_numpy sdist_ft tsan_python)

failed=()
summary=()
for check in "${checks[@]}"; do
  script="scripts/check_$check.sh"
  if ! [ -f "$script" ]; then
    echo "no such check: $check ($script)" >&2
    failed+=("$check")
    continue
  fi
  echo "== $check"
  started=$SECONDS
  if bash "$script"; then result=ok; else result=FAILED; failed+=("$check"); fi
  summary+=("$(printf '%-16s %-7s %4d s' "$check" "$result" $((SECONDS - started)))")
done

echo "== checks"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all ${#checks[@]} checks passed"
