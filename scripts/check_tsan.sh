#!/usr/bin/env bash
# ThreadSanitizer over the C++ core tests: the parallel search, the catalogue's
# shared lookups and the borrow flags, run on real threads.
source "$(dirname "$0")/ci_lib.sh"
need_cmake

build="$ci_dir/tsan"
cmake -S . -B "$build" -G Ninja -DQUARMEL_BUILD_MODULE=OFF -DQUARMEL_BUILD_TESTS=ON \
  -DQUARMEL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null
# halt_on_error: the first race fails the check, with both stacks in the report.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$build/core_tests" --gtest_brief=1
