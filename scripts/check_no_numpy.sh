#!/usr/bin/env bash
# quarmel where NumPy is not installed: only arrays need it, loaded on first use, so the
# module and its scalar classes must work without it and an array must say that NumPy is
# missing (scripts/no_numpy.py). quarmel is installed into a fresh virtual environment,
# by its ordinary dependencies (NumPy is not one of them), from the wheel that
# check_ecosystem.sh built when it is there and newer than the sources, else from one
# built here once.
source "$(dirname "$0")/ci_lib.sh"
apt_need_build_tools

py=python3
tag=$("$py" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')
venv="$ci_dir/no-numpy-venv"
rm -rf "$venv"
"$py" -m venv "$venv"

# A wheel for this interpreter (the ecosystem check's is the default python3's), built
# after every change to what goes into it.
fresh_wheel() {
  local wheel
  for wheel in "$@"; do
    [ -f "$wheel" ] || continue
    [ -z "$(find src stubs CMakeLists.txt pyproject.toml -newer "$wheel" -print -quit)" ] ||
      continue
    echo "$wheel"
    return 0
  done
  return 1
}
dist="$ci_dir/no-numpy-dist"
if wheel=$(fresh_wheel "$root"/build/dist-check/quarmel-*-"$tag"-"$tag"-*.whl); then
  echo "the wheel check_ecosystem.sh built: $(basename "$wheel")"
elif wheel=$(fresh_wheel "$dist"/quarmel-*-"$tag"-"$tag"-*.whl); then
  echo "the wheel built here before: $(basename "$wheel")"
else
  # Built by the fresh environment's pip: NumPy, whose headers the build needs, goes into
  # pip's isolated build environment only, as a wheel.
  rm -rf "$dist"
  echo "building a wheel"
  CMAKE_BUILD_PARALLEL_LEVEL=2 "$venv/bin/python" -m pip wheel -q --disable-pip-version-check \
    --no-deps --only-binary=:all: --config-settings=cmake.define.QUARMEL_WERROR=ON \
    --config-settings=build-dir="$ci_dir/wheel-no-numpy" --wheel-dir "$dist" . \
    >"$ci_dir/no-numpy-build.log" 2>&1 || { tail -40 "$ci_dir/no-numpy-build.log"; exit 1; }
  wheel=$(fresh_wheel "$dist"/quarmel-*-"$tag"-"$tag"-*.whl) ||
    { echo "pip built no wheel tagged $tag-$tag in $dist" >&2; exit 1; }
fi

"$venv/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: "$wheel"
# -I: neither PYTHONPATH nor the user's site folder can bring a NumPy in.
"$venv/bin/python" -I scripts/no_numpy.py
