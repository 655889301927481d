// The mapping search behind full simplification: steps exponents from a start
// combination toward their goals until a combination has the target dimension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "error/error.hh"
#include "unit/collection.hh"
#include "unit/simplify.hh"
#include "unit/small_vector.hh"

namespace quarmel::unit {

// One entry per unit of the search, always in the same order (the order of the
// collection being simplified). Entries point at units the caller keeps alive.
using Combination = SmallVector<CombinationEntry, 8>;
using GoalExponents = SmallVector<std::int32_t, 8>;

// How far one search may go. The defaults are the product's; tests narrow them.
struct SearchLimits {
  // Work per search, in successor tests: expanding a node of n units costs n, and
  // so does each exact dimension check. Bounds the time of a search whatever the
  // number of units. A search that spends it all ends as one that found nothing.
  std::int64_t work_budget = std::int64_t{1} << 22;
  // Nodes the calling thread expands on its own before helper threads are
  // considered; helpers are only used once the search has had to back up.
  std::int64_t serial_nodes = 2048;
  // Frames of one walk (72 bytes each); a node this deep in its walk has its
  // successors tested but is not descended from (a helper's walk starts at the
  // subtree it took). With the budget it bounds the memory of a search: at most
  // (1 + helpers) walks of this depth, plus two integers per subtree handed over.
  std::size_t max_depth = std::size_t{1} << 16;
  // Helper threads this search may use; the process-wide cap applies as well.
  int max_helpers = 3;
};

// The start of a search over the units of a normalised collection s whose
// exponents are all whole and fit 32 bits: goals are those exponents, the start
// holds the goal for every required unit (the only carrier of a dimension the
// target needs) and 0 for every other unit.
struct SearchStart {
  Combination combination;
  GoalExponents goals;
  bool all_required = false;
};

// Fails with an internal failure when the target needs a dimension that no unit
// of s carries (s then contradicts its own dimensions).
error::Result<SearchStart> make_search_start(const UnitCollection& s);

// Searches the combinations reachable from `start` by moving one exponent at a
// time one step toward its goal. A node tests all of its successors, in unit
// order, before anything deeper runs; the first that satisfies the target wins.
// Returns a combination that satisfies the target exactly, or nothing when the
// budget ran out. Helper threads that cannot be started leave their work to the
// others and the caller. Memory exhausted on any thread of the search throws
// std::bad_alloc on the calling thread; any other exception is an internal failure.
error::Result<std::optional<Combination>> simplify_mapping_algorithm(
    std::span<const std::int32_t> goals, const Combination& start, const Dimensions& target,
    const SearchLimits& limits = {}, const StepAside& step_aside = {});

// Process-wide figures of the helper threads, for tests and benchmarks.
namespace search_stats {
// The most helper threads that may be alive at once in the whole process.
int helper_thread_cap() noexcept;
// The most helper threads seen alive at once since the last reset.
int peak_live_helpers() noexcept;
void reset_peak_live_helpers() noexcept;
// Makes the next `count` helper thread starts fail as if resources were exhausted.
void fail_thread_spawns_for_testing(int count) noexcept;
}  // namespace search_stats

}  // namespace quarmel::unit
