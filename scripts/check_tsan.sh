#!/usr/bin/env bash
# ThreadSanitizer over the C++ core tests: the parallel search, the catalogue's
# shared lookups and the borrow flags, run on real threads.
source "$(dirname "$0")/ci_lib.sh"
need_cmake

build="$ci_dir/tsan"
cmake -S . -B "$build" -G Ninja -DQUARMEL_BUILD_MODULE=OFF -DQUARMEL_BUILD_TESTS=ON \
  -DQUARMEL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null
# GCC 12's ThreadSanitizer cannot map its shadow memory on kernels that randomise
# mmap addresses with more bits than it expects (vm.mmap_rnd_bits = 32); without
# address randomisation it always can.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
# halt_on_error: the first race fails the check, with both stacks in the report.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${run[@]}" "$build/core_tests" \
  --gtest_brief=1
