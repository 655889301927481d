#!/usr/bin/env bash
# ruff on the Python files and clang-format on the C++ sources, both at pinned
# versions so that every machine judges the same way.
#   scripts/check_lint.sh         # check only; exit 1 on any finding
#   scripts/check_lint.sh --fix   # rewrite: clang-format -i, ruff check --fix
source "$(dirname "$0")/ci_lib.sh"

RUFF_VERSION=0.17.7
CLANG_FORMAT_VERSION=22.1.8

fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

venv="$ci_dir/lint-venv"
command -v python3 >/dev/null 2>&1 || apt_need python3
python3 -c 'import ensurepip, venv' 2>/dev/null || apt_need python3-venv
make_venv "$venv"
if [ "$("$venv/bin/ruff" --version 2>/dev/null)" != "ruff $RUFF_VERSION" ] ||
  ! "$venv/bin/clang-format" --version 2>/dev/null | grep -q "version $CLANG_FORMAT_VERSION\b"; then
  pip_need "$venv" "ruff==$RUFF_VERSION" "clang-format==$CLANG_FORMAT_VERSION"
fi

# Every C++ source and header the repository holds; generated tables and aligned data
# keep their layout between "// clang-format off" and "// clang-format on".
mapfile -t sources < <(git ls-files -- '*.cc' '*.hh' '*.h' '*.cpp' '*.hpp')

status=0
if [ $fix -eq 1 ]; then
  "$venv/bin/clang-format" -i "${sources[@]}"
  "$venv/bin/ruff" check --fix . || status=1
else
  echo "clang-format $CLANG_FORMAT_VERSION on ${#sources[@]} files"
  "$venv/bin/clang-format" --dry-run -Werror "${sources[@]}" || status=1
  # How the interpreter was built is asked in one place, after Python's own header
  # (module/python.hh); a raw test anywhere else could run before that header and
  # silently compile the other build's code.
  echo "Python build macros outside src/module/python.hh"
  if git grep -nE '\b(Py_GIL_DISABLED|Py_TRACE_REFS|Py_DEBUG|Py_REF_DEBUG)\b' -- 'src/*' \
      ':!src/module/python.hh'; then
    echo "test the QUARMEL_* macros of module/python.hh instead" >&2
    status=1
  fi
  echo "ruff $RUFF_VERSION"
  "$venv/bin/ruff" check . || status=1
fi
exit $status
