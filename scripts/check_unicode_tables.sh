#!/usr/bin/env bash
# The generated Unicode tables match what the generator makes from the Unicode version
# they name. unicodedata carries one version per Python release, so the check runs
# under an interpreter of that version: the header names the version, and the first
# interpreter found that carries it is used (python3, then python3.N, then pyenv's).
source "$(dirname "$0")/ci_lib.sh"

header=src/unit/unicode_tables.hh
want=$(sed -n 's/.*kUnicodeVersion\[\] = "\([^"]*\)".*/\1/p' "$header")
[ -n "$want" ] || { echo "$header names no Unicode version" >&2; exit 1; }

find_python() {
  local py
  for py in python3 python3.11 python3.12 python3.13 python3.14 /usr/bin/python3 \
    "$HOME"/.pyenv/versions/*/bin/python3; do
    command -v "$py" >/dev/null 2>&1 || continue
    if [ "$("$py" -c 'import unicodedata; print(unicodedata.unidata_version)' 2>/dev/null)" \
      = "$want" ]; then
      echo "$py"
      return 0
    fi
  done
  return 1
}

if ! py=$(find_python); then
  # Unicode 14.0.0 is Python 3.11's, Debian 12's own python3.
  apt_need python3
  py=$(find_python) || {
    echo "no interpreter here carries Unicode $want, which $header was made from" >&2
    exit 1
  }
fi
echo "Unicode $want from $("$py" -c 'import sys; print(sys.executable, sys.version.split()[0])')"
"$py" scripts/gen_unicode_tables.py --check
