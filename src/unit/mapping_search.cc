// The mapping search: a depth-first walk over exponent combinations, serial by
// default, spread over a small fixed pool of helper threads once it turns exhaustive.
#include "unit/mapping_search.hh"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "error/thread_failures.hh"
#include "unit/render.hh"

namespace quarmel::unit {

// How the search is laid out, and why.
//
// Every node moves one unit one step toward its goal, so all paths to a
// combination have the same length and a naive tree visits each combination once
// per step order ({meter: 10, foot: 10} has 121 combinations but C(20, 10) paths).
// Nodes therefore hang in a canonical tree: a node reached by moving unit j only
// descends by moving units j, j + 1, ...; every reachable combination is expanded
// exactly once and no visited set is needed. A node still tests all of its
// successors, canonical or not, before anything deeper runs.
//
// Depth first, the first branch moves unit 0 to its goal, then unit 1, and so on,
// ending at the goal combination, which has the target dimension (up to the rounding
// that same_dimensions allows). So ordinary searches finish on the calling thread after
// at most (units x steps) tests and never back up; a thread would cost far more than
// the whole walk. Only a search that has backed up and is still running after
// `serial_nodes` expansions (its goal misses the target, so the space has to be
// searched exhaustively) hands its pending subtrees, in the order the
// serial walk would take them, to a pool of helper threads. The caller works in
// the pool too. The number of helpers alive in the whole process is capped at
// (cores - 1), at most 3; a search that finds no free slot simply stays serial.
// Helpers are joined before the search returns, so nothing outlives the call.
//
// Cost of a node. Each frame of the walk carries its residual, the target minus
// the dimensions of its combination, so a successor's residual is the frame's
// minus one unit's step: eight subtractions, whatever the number of units (a sum
// over all units per successor made a search over n units cost n^3). Only a
// successor whose carried residual lies within the rounding bound of zero
// (satisfiable_residual_bound) gets the exact check, the same one as always, so
// the answers are those of a search that checks every successor exactly.
//
// Memory. The walk is at most `max_depth` frames deep. The hand-over stores one
// (frame, unit) pair per pending subtree, not a copy of the combination, and no
// more pairs than the remaining budget can expand; the frames themselves pass to
// the helpers, which rebuild a subtree's combination by walking up the path.

namespace {

constexpr std::int64_t kBudgetChunk = 4096;
constexpr std::int64_t kNoPause = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();

std::atomic<int> g_reserved_helpers{0};
std::atomic<int> g_live_helpers{0};
std::atomic<int> g_peak_live_helpers{0};
std::atomic<int> g_failing_spawns{0};

int compute_helper_cap() noexcept {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::min(cores, 4u)) - 1;
}

int helper_cap() noexcept {
  static const int cap = compute_helper_cap();
  return cap;
}

// A child process has none of its parent's helpers: slots that searches on the parent's
// other threads held at the fork would never be given back there.
void forget_helpers_in_child() noexcept {
  g_reserved_helpers.store(0, std::memory_order_relaxed);
  g_live_helpers.store(0, std::memory_order_relaxed);
}

// Takes up to `wanted` of the process-wide helper slots; returns how many it got.
int reserve_helpers(int wanted) noexcept {
  static const bool reset_in_child = pthread_atfork(nullptr, nullptr, forget_helpers_in_child) == 0;
  static_cast<void>(reset_in_child);
  int current = g_reserved_helpers.load(std::memory_order_relaxed);
  for (;;) {
    const int take = std::min(wanted, helper_cap() - current);
    if (take <= 0) return 0;
    if (g_reserved_helpers.compare_exchange_weak(current, current + take,
                                                 std::memory_order_relaxed)) {
      return take;
    }
  }
}

bool can_move(std::int32_t exponent, std::int32_t goal) noexcept {
  return (exponent < goal && goal > 0) || (exponent > goal && goal < 0);
}

std::int32_t step_of(std::int32_t goal) noexcept { return goal > 0 ? 1 : -1; }

// One level of the walk.
struct Frame {
  std::int32_t moved;   // the unit whose step led here, -1 for a subtree root
  std::int32_t next;    // the lowest unit a further child may move
  Dimensions residual;  // target minus the dimensions of this frame's combination
};

// A subtree handed to the helpers: the child of path frame `frame` that moves `unit`.
struct Task {
  std::uint32_t frame;
  std::int32_t unit;
};

// The residual of a combination, summed as check_satisfies_base_units sums it.
Dimensions residual_of(const Combination& combination, const Dimensions& target) noexcept {
  Dimensions residual = target;
  for (const CombinationEntry& entry : combination) {
    const double n = static_cast<double>(entry.exponent);
    for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
      residual[i] -= n * entry.unit->dimensions[i];
    }
  }
  return residual;
}

// State shared by every thread of one search. `stop` is the found flag; it is also
// raised when the budget runs out, which ends the search the same way.
struct Shared {
  std::span<const std::int32_t> goals;
  const Dimensions& target;
  std::size_t max_depth;
  // Per unit, its step times its dimensions: what a move takes off the residual.
  std::vector<Dimensions> moves;
  Dimensions bound{};
  // Every thread reads `stop` after each unit; the counters that change often live
  // on other cache lines so that their writes do not disturb those reads.
  alignas(64) std::atomic<bool> stop{false};
  alignas(64) std::atomic<std::int64_t> budget{0};
  std::atomic<bool> out_of_memory{false};

  // The parallel phase: the caller's path when it handed over (root first), the
  // combination at its last frame, and the pending subtrees in the order the
  // serial walk would visit them.
  std::vector<Frame> path;
  GoalExponents deepest;
  std::vector<Task> tasks;
  alignas(64) std::atomic<std::size_t> next_task{0};

  // The reporting task earliest in order wins, as if a parent waited for its
  // workers in start order.
  std::mutex result_mutex;
  std::size_t best_task = kNoIndex;
  Combination best;

  Shared(std::span<const std::int32_t> g, const Combination& start, const Dimensions& t,
         std::size_t depth)
      : goals(g), target(t), max_depth(depth), bound(satisfiable_residual_bound(start, g, t)) {
    moves.reserve(start.size());
    for (std::size_t j = 0; j < start.size(); ++j) {
      const double step = static_cast<double>(step_of(g[j]));
      Dimensions move{};
      for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
        move[i] = step * start[j].unit->dimensions[i];  // exact: step is +1 or -1
      }
      moves.push_back(move);
    }
  }
};

enum class Outcome { kContinue, kLeaf, kFound, kStopped, kExhausted, kPaused };

// Walks one subtree depth first. Owns its current combination and its path.
class Explorer {
 public:
  Explorer(Shared& shared, const Combination& start) : shared_(shared), cur_(start) {}

  void give_budget(std::int64_t work) noexcept { local_budget_ = work; }
  void draw_budget_from_shared() noexcept { refill_from_shared_ = true; }
  std::int64_t remaining_budget() const noexcept { return local_budget_; }
  const Combination& current() const noexcept { return cur_; }

  // Expands `cur_`, whose residual is `residual`, as the root of a subtree whose
  // canonical children start at `first_child`.
  Outcome start(std::int32_t first_child, const Dimensions& residual) {
    stack_.clear();
    backed_up_ = false;
    const Outcome outcome = expand(-1, first_child, residual);
    return outcome == Outcome::kLeaf ? Outcome::kExhausted : outcome;
  }

  // Positions `cur_` on the start of a handed-over subtree: `exponents` moved by
  // one step of `unit`.
  void load(const GoalExponents& exponents, std::int32_t unit) noexcept {
    for (std::size_t i = 0; i < cur_.size(); ++i) cur_[i].exponent = exponents[i];
    redo(unit);
  }

  // Runs the walk. Returns kPaused, before a step, once it has backed up at least
  // once and expanded `pause_after` nodes in all.
  Outcome walk(std::int64_t pause_after) {
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      const std::int32_t j = next_child(top.next);
      if (j < 0) {
        if (top.moved >= 0) undo(top.moved);
        stack_.pop_back();
        backed_up_ = true;
        continue;
      }
      if (backed_up_ && expanded_ >= pause_after) return Outcome::kPaused;
      top.next = j + 1;
      const Dimensions residual = child_residual(top.residual, j);
      redo(j);
      const Outcome outcome = expand(j, j, residual);  // may move the stack
      if (outcome == Outcome::kLeaf) {
        undo(j);
        backed_up_ = true;
        continue;
      }
      if (outcome != Outcome::kContinue) return outcome;
    }
    return Outcome::kExhausted;
  }

  // Turns the pending children on the path into tasks, deepest frame first and in
  // unit order within a frame: the order in which the walk would reach them. Only
  // the first `max_tasks` are kept; the budget could not expand more.
  void hand_over_pending(std::size_t max_tasks) {
    Shared& shared = shared_;
    const std::size_t n = cur_.size();
    shared.deepest.clear();
    for (const CombinationEntry& entry : cur_) shared.deepest.push_back(entry.exponent);
    GoalExponents exps = shared.deepest;
    for (std::size_t f = stack_.size(); f-- > 0 && shared.tasks.size() < max_tasks;) {
      const Frame& frame = stack_[f];
      for (std::size_t j = static_cast<std::size_t>(frame.next); j < n; ++j) {
        if (!can_move(exps[j], shared.goals[j])) continue;
        if (shared.tasks.size() == max_tasks) break;
        shared.tasks.push_back(Task{static_cast<std::uint32_t>(f), static_cast<std::int32_t>(j)});
      }
      if (frame.moved >= 0) {
        const auto moved = static_cast<std::size_t>(frame.moved);
        exps[moved] -= step_of(shared.goals[moved]);
      }
    }
    shared.path = std::move(stack_);
    stack_.clear();
  }

 private:
  std::int32_t next_child(std::int32_t from) const noexcept {
    for (std::size_t j = static_cast<std::size_t>(from); j < cur_.size(); ++j) {
      if (can_move(cur_[j].exponent, shared_.goals[j])) return static_cast<std::int32_t>(j);
    }
    return -1;
  }

  void redo(std::int32_t unit) noexcept {
    const auto j = static_cast<std::size_t>(unit);
    cur_[j].exponent += step_of(shared_.goals[j]);
  }
  void undo(std::int32_t unit) noexcept {
    const auto j = static_cast<std::size_t>(unit);
    cur_[j].exponent -= step_of(shared_.goals[j]);
  }

  Dimensions child_residual(const Dimensions& residual, std::int32_t unit) const noexcept {
    const Dimensions& move = shared_.moves[static_cast<std::size_t>(unit)];
    Dimensions out;
    for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) out[i] = residual[i] - move[i];
    return out;
  }

  // False when the carried residual proves that the exact check fails. NaN never
  // compares greater, so a NaN residual always goes to the exact check.
  bool might_satisfy(const Dimensions& residual, std::size_t unit) const noexcept {
    const Dimensions& move = shared_.moves[unit];
    for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
      if (std::fabs(residual[i] - move[i]) > shared_.bound[i]) return false;
    }
    return true;
  }

  bool take_work(std::int64_t cost) noexcept {
    if (local_budget_ >= cost) {
      local_budget_ -= cost;
      return true;
    }
    if (!refill_from_shared_) return false;
    const std::int64_t chunk = std::max(kBudgetChunk, cost);
    const std::int64_t before = shared_.budget.fetch_sub(chunk, std::memory_order_relaxed);
    if (before <= 0) return false;
    local_budget_ += std::min(before, chunk);
    if (local_budget_ < cost) return false;
    local_budget_ -= cost;
    return true;
  }

  Outcome out_of_budget() noexcept {
    shared_.stop.store(true, std::memory_order_relaxed);
    return Outcome::kStopped;
  }

  // Tests the successors of `cur_` in unit order; on success `cur_` is left on the
  // satisfying successor. Otherwise pushes the node so that the walk descends, or
  // returns kLeaf at the depth limit.
  Outcome expand(std::int32_t moved, std::int32_t first_child, const Dimensions& residual) {
    const std::size_t n = cur_.size();
    const auto cost = static_cast<std::int64_t>(std::max<std::size_t>(n, 1));
    if (!take_work(cost)) return out_of_budget();
    ++expanded_;
    const std::span<const std::int32_t> goals = shared_.goals;
    for (std::size_t j = 0; j < n; ++j) {
      const std::int32_t e = cur_[j].exponent;
      if (can_move(e, goals[j]) && might_satisfy(residual, j)) {
        if (!take_work(cost)) return out_of_budget();
        cur_[j].exponent = e + step_of(goals[j]);
        if (check_satisfies_base_units(cur_, shared_.target)) {
          shared_.stop.store(true, std::memory_order_relaxed);
          return Outcome::kFound;
        }
        cur_[j].exponent = e;
      }
      // One look at the flag after every unit: another thread may have finished.
      if (shared_.stop.load(std::memory_order_relaxed)) return Outcome::kStopped;
    }
    if (stack_.size() >= shared_.max_depth) return Outcome::kLeaf;
    stack_.push_back(Frame{moved, first_child, residual});
    return Outcome::kContinue;
  }

  Shared& shared_;
  Combination cur_;
  std::vector<Frame> stack_;
  std::int64_t expanded_ = 0;
  std::int64_t local_budget_ = 0;
  bool refill_from_shared_ = false;
  bool backed_up_ = false;
};

// Takes tasks in order until none is left or the search stops. Running out of
// memory stops the whole search and is reported to the caller, which raises it.
void work_on_tasks(Shared& shared, const Combination& start) noexcept {
  try {
    Explorer explorer(shared, start);
    explorer.draw_budget_from_shared();
    // The combination at path frame `at`; tasks come in order, deepest frame
    // first, so it only ever walks up the path.
    GoalExponents exps = shared.deepest;
    std::size_t at = shared.path.size() - 1;
    while (!shared.stop.load(std::memory_order_relaxed)) {
      const std::size_t index = shared.next_task.fetch_add(1, std::memory_order_relaxed);
      if (index >= shared.tasks.size()) return;
      const Task task = shared.tasks[index];
      for (; at > task.frame; --at) {
        const std::int32_t moved = shared.path[at].moved;
        if (moved < 0) continue;
        const auto u = static_cast<std::size_t>(moved);
        exps[u] -= step_of(shared.goals[u]);
      }
      explorer.load(exps, task.unit);
      Dimensions residual = shared.path[task.frame].residual;
      const Dimensions& move = shared.moves[static_cast<std::size_t>(task.unit)];
      for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) residual[i] -= move[i];
      Outcome outcome = explorer.start(task.unit, residual);
      if (outcome == Outcome::kContinue) outcome = explorer.walk(kNoPause);
      if (outcome != Outcome::kFound) continue;
      std::lock_guard<std::mutex> lock(shared.result_mutex);
      if (index < shared.best_task) {
        shared.best_task = index;
        shared.best = explorer.current();
      }
    }
  } catch (const std::bad_alloc&) {
    shared.out_of_memory.store(true, std::memory_order_relaxed);
    shared.stop.store(true, std::memory_order_relaxed);
  } catch (const std::exception&) {
    // This thread takes no more tasks; the others finish them.
  }
}

void helper_main(Shared& shared, const Combination& start) noexcept {
  // A new thread: its first throw must not abort the process (error/thread_failures.hh).
  if (!error::thread_can_fail()) {
    shared.out_of_memory.store(true, std::memory_order_relaxed);
    shared.stop.store(true, std::memory_order_relaxed);
    return;
  }
  const int live = g_live_helpers.fetch_add(1, std::memory_order_relaxed) + 1;
  int peak = g_peak_live_helpers.load(std::memory_order_relaxed);
  while (live > peak &&
         !g_peak_live_helpers.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  work_on_tasks(shared, start);
  g_live_helpers.fetch_sub(1, std::memory_order_relaxed);
}

// Holds the helper slots of one search; on every way out it stops the search,
// joins the helpers and frees the slots.
class HelperPool {
 public:
  HelperPool(Shared& shared, int wanted) : shared_(shared), slots_(reserve_helpers(wanted)) {}
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;
  ~HelperPool() {
    shared_.stop.store(true, std::memory_order_relaxed);
    join();
  }

  // Starts one helper per slot. A thread that cannot be started (memory or
  // thread limits reached) ends the starting: the search goes on with the
  // helpers it has, or with the caller alone, and the other slots go back.
  void spawn(const Combination& start) noexcept {
    int started = 0;
    try {
      threads_.reserve(static_cast<std::size_t>(slots_));
      for (; started < slots_; ++started) {
        if (g_failing_spawns.load(std::memory_order_relaxed) > 0 &&
            g_failing_spawns.fetch_sub(1, std::memory_order_relaxed) > 0) {
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                  "thread creation refused for testing");
        }
        threads_.emplace_back([this, &start] { helper_main(shared_, start); });
      }
    } catch (const std::exception&) {
      g_reserved_helpers.fetch_sub(slots_ - started, std::memory_order_relaxed);
      slots_ = started;
    }
  }

  int slots() const noexcept { return slots_; }

  void join() noexcept {
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    threads_.clear();
    if (slots_ > 0) g_reserved_helpers.fetch_sub(slots_, std::memory_order_relaxed);
    slots_ = 0;
  }

 private:
  Shared& shared_;
  int slots_;
  std::vector<std::thread> threads_;
};

// Runs the pending subtrees on the caller and the pool's helpers.
std::optional<Combination> run_parallel(Shared& shared, const Combination& start, HelperPool& pool,
                                        const StepAside& step_aside) {
  // The caller only waits from here on (and works like a helper); the step aside
  // is never undone here, the caller of the search does that.
  if (step_aside.call) step_aside.call(step_aside.context);
  pool.spawn(start);
  work_on_tasks(shared, start);
  pool.join();
  if (shared.out_of_memory.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (shared.best_task == kNoIndex) return std::nullopt;
  return std::move(shared.best);
}

}  // namespace

error::Result<SearchStart> make_search_start(const UnitCollection& s) {
  SearchStart out;
  const std::size_t n = s.size();
  out.combination.reserve(n);
  out.goals.reserve(n);
  for (const UnitEntry& entry : s.units) {
    out.goals.push_back(static_cast<std::int32_t>(entry.exponent));
    out.combination.push_back(CombinationEntry{&entry.unit.def(), 0});
  }

  SmallVector<bool, 8> required;
  for (std::size_t i = 0; i < n; ++i) required.push_back(false);
  for (std::size_t k = 0; k < single_unit::kDimensionCount; ++k) {
    if (s.dimensions[k] == 0.0) continue;
    std::size_t carrier = kNoIndex;
    bool shared_dimension = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (s.units[i].unit.dimensions()[k] == 0.0) continue;
      if (carrier != kNoIndex) {
        shared_dimension = true;
        break;
      }
      carrier = i;
    }
    if (shared_dimension) continue;
    if (carrier == kNoIndex) {
      std::string message = "Error in simplify - unit ";
      message.append(as_string(s)).append(" has mismatch between single and base units");
      return error::internal_failure(std::move(message));
    }
    required[carrier] = true;
    out.combination[carrier].exponent = out.goals[carrier];
  }
  out.all_required = std::all_of(required.begin(), required.end(), [](bool r) { return r; });
  return out;
}

error::Result<std::optional<Combination>> simplify_mapping_algorithm(
    std::span<const std::int32_t> goals, const Combination& start, const Dimensions& target,
    const SearchLimits& limits, const StepAside& step_aside) {
  try {
    Shared shared(goals, start, target, std::max<std::size_t>(limits.max_depth, 1));
    Explorer root(shared, start);
    root.give_budget(limits.work_budget);
    Outcome outcome = root.start(0, residual_of(start, target));
    if (outcome == Outcome::kContinue) outcome = root.walk(limits.serial_nodes);
    if (outcome == Outcome::kPaused) {
      HelperPool pool(shared, limits.max_helpers);
      if (pool.slots() > 0) {
        const std::int64_t remaining = root.remaining_budget();
        const auto per_task = static_cast<std::int64_t>(std::max<std::size_t>(start.size(), 1));
        shared.budget.store(remaining, std::memory_order_relaxed);
        root.hand_over_pending(static_cast<std::size_t>(remaining / per_task + 1));
        return run_parallel(shared, start, pool, step_aside);
      }
      outcome = root.walk(kNoPause);
    }
    if (outcome == Outcome::kFound) return std::optional<Combination>{root.current()};
    return std::optional<Combination>{};
  } catch (const std::bad_alloc&) {
    throw;  // MemoryError at the Python boundary, like any other allocation
  } catch (const std::exception& e) {
    std::string message = "simplification search failed: ";
    message.append(e.what());
    return error::internal_failure(std::move(message));
  }
}

namespace search_stats {
int helper_thread_cap() noexcept { return helper_cap(); }
int peak_live_helpers() noexcept { return g_peak_live_helpers.load(std::memory_order_relaxed); }
void reset_peak_live_helpers() noexcept { g_peak_live_helpers.store(0, std::memory_order_relaxed); }
void fail_thread_spawns_for_testing(int count) noexcept {
  g_failing_spawns.store(count, std::memory_order_relaxed);
}
}  // namespace search_stats

}  // namespace quarmel::unit
