// Full simplification and its mapping search: results, limits and the helper thread bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "seeded_random.hh"
#include "simplify_test_units.hh"
#include "unit/mapping_search.hh"
#include "unit/simplify.hh"

namespace quarmel::unit {
namespace {

using namespace test_units;  // NOLINT

// Three lengths whose dimensions make every sum inexact. With exponents of 70 each
// the goal combination reaches 107.1 only up to rounding; every combination in reach
// is a whole number of hundredths up to rounding, so none comes near kUnreachable and
// a search for it has to look at everything.
// clang-format off
const SingleUnit kP = unit("pee",   "p", 1.0, Dimensions{0, 0, 0, 0, 0, 0.64, 0, 0});
const SingleUnit kQ = unit("queue", "q", 1.0, Dimensions{0, 0, 0, 0, 0, 0.76, 0, 0});
const SingleUnit kR = unit("arr",   "r", 1.0, Dimensions{0, 0, 0, 0, 0, 0.13, 0, 0});
// clang-format on
constexpr Dimensions kUnreachable{0, 0, 0, 0, 0, 107.105, 0, 0};

UnitCollection simplified(const UnitCollection& c) {
  error::Result<UnitCollection> r = simplify(c);
  EXPECT_TRUE(r.ok()) << (r.is_internal() ? r.internal().message : std::string());
  return r.ok() ? r.value() : UnitCollection{};
}

// Every order of the given entries.
std::vector<UnitCollection> all_orders(std::vector<UnitEntry> entries) {
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<UnitCollection> out;
  do {
    UnitMap map;
    for (std::size_t i : order) map.push_back(entries[i]);
    out.push_back(UnitCollection::from_single_unit_hashmap(std::move(map)));
  } while (std::next_permutation(order.begin(), order.end()));
  return out;
}

// The exponents of `c` for the given units, in that order.
std::vector<double> exponents(const UnitCollection& c, std::vector<const SingleUnit*> units) {
  std::vector<double> out;
  for (const SingleUnit* u : units) out.push_back(exponent_of(c, *u));
  return out;
}

TEST(Simplify, GroupThatCancelsIsZeroedLeavingWatt) {
  // Only watt alone has the target dimension one step from the all-zero start, so
  // every entry order gives the same answer.
  for (const UnitCollection& in :
       all_orders({{kilogram, 1}, {meter, 2}, {second, -2}, {joule, -1}, {watt, 1}})) {
    UnitCollection out = simplified(in);
    EXPECT_EQ(exponents(out, {&kilogram, &meter, &second, &joule, &watt}),
              (std::vector<double>{0, 0, 0, 0, 1}))
        << describe(in);
    EXPECT_EQ(as_string(out), "[W]");
    EXPECT_EQ(out.dimensions, kPower);
    EXPECT_EQ(out.scale, 1.0);
  }
}

TEST(Simplify, DimensionlessGroupKeepsZeroEntries) {
  UnitCollection out = simplified(make({{newton, 1}, {meter, 1}, {joule, -1}}));
  EXPECT_EQ(exponents(out, {&newton, &meter, &joule}), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(as_string(out), "[]");
  EXPECT_EQ(out.dimensions, kNone);
  EXPECT_EQ(out.scale, 1.0);
}

TEST(Simplify, RequiredUnitAloneSatisfiesTheTarget) {
  UnitCollection out = simplified(make({{kilogram, 1}, {radian, 1}}));
  EXPECT_EQ(exponents(out, {&kilogram, &radian}), (std::vector<double>{1, 0}));
  EXPECT_EQ(as_string(out), "[kg]");

  // With degree the dropped factor goes into the value through the conversion.
  UnitCollection in = make({{kilogram, 1}, {degree, 1}});
  UnitCollection deg_out = simplified(in);
  EXPECT_EQ(as_string(deg_out), "[kg]");
  EXPECT_EQ(1.0 * in.scale / deg_out.scale, 0.017453292519943295);
}

TEST(Simplify, NeverBringsInAUnitNorRaisesAnExponent) {
  // newton is the only carrier of mass; the search walks meter and second to their
  // goals and ends where it started.
  for (const UnitCollection& in : all_orders({{newton, 1}, {meter, 1}, {second, -1}})) {
    UnitCollection out = simplified(in);
    EXPECT_EQ(exponents(out, {&newton, &meter, &second}), (std::vector<double>{1, 1, -1}));
    EXPECT_EQ(out.size(), 3u);
  }
}

TEST(Simplify, ShortcutsReturnTheNormalisedCollection) {
  const UnitCollection cases[] = {
      make({{meter, 2}}),                 // one entry
      make({{meter, 0.5}, {foot, 0.5}}),  // not whole
      make({{meter, 2}, {second, -1}}),   // every unit required
      make({{meter, 3e9}, {foot, 1}}),    // whole, but beyond 32 bits
      make({{meter, 2}, {foot, 1}, {second, 0.25}}),
  };
  for (const UnitCollection& in : cases) {
    UnitCollection out = simplified(in);
    ASSERT_EQ(out.size(), in.size()) << describe(in);
    for (const UnitEntry& e : in.units) EXPECT_EQ(exponent_of(out, e.unit), e.exponent);
    EXPECT_EQ(out.dimensions, in.dimensions);
  }
  EXPECT_TRUE(simplified(make({{meter, 1}, {foot, -1}})).empty());
  EXPECT_TRUE(simplified(UnitCollection{}).empty());
}

TEST(Simplify, InterchangeableUnitsComeBackAtTheirGoals) {
  // The only combination within reach with the full length is the goal itself.
  struct Case {
    std::vector<UnitEntry> entries;
  };
  const Case cases[] = {
      {{{meter, 5}, {foot, 5}}},
      {{{meter, 10}, {foot, 10}}},
      {{{meter, 9}, {foot, 9}, {inch, 9}}},
      {{{meter, -4}, {foot, -7}, {second, 1}}},
  };
  for (const Case& c : cases) {
    for (const UnitCollection& in : all_orders(c.entries)) {
      UnitCollection out = simplified(in);
      ASSERT_EQ(out.size(), in.size());
      for (const UnitEntry& e : in.units) EXPECT_EQ(exponent_of(out, e.unit), e.exponent);
      EXPECT_EQ(out.dimensions, in.dimensions);
    }
  }
}

TEST(Simplify, EitherCancellingPairMayBeKept) {
  // N.m and W.s both carry the dimension of joule, which J^-1 cancels: the nearest
  // solutions keep one of the two pairs. Which one comes back depends on the entry
  // order; when joule comes first, the walk moves it first and ends at the goal.
  int newton_meter = 0;
  int watt_second = 0;
  int everything = 0;
  for (const UnitCollection& in :
       all_orders({{newton, 1}, {meter, 1}, {joule, -1}, {watt, 1}, {second, 1}})) {
    UnitCollection out = simplified(in);
    const std::vector<double> got = exponents(out, {&newton, &meter, &joule, &watt, &second});
    if (got == std::vector<double>{1, 1, 0, 0, 0}) {
      ++newton_meter;
    } else if (got == std::vector<double>{0, 0, 0, 1, 1}) {
      ++watt_second;
    } else if (got == std::vector<double>{1, 1, -1, 1, 1}) {
      ++everything;
    } else {
      ADD_FAILURE() << "unexpected " << describe(out) << " from " << describe(in);
    }
    EXPECT_EQ(out.dimensions, kEnergy);
    EXPECT_EQ(out.scale, 1.0);
  }
  EXPECT_GT(newton_meter, 0);
  EXPECT_GT(watt_second, 0);
}

TEST(Simplify, WholeExponentsOfFractionalDimensionsReachTheirGoal) {
  // The search judges a combination by the same dimension rule as everything else, so
  // whole exponents over fractional dimensions come back as they were.
  UnitCollection in = make({{kP, 70}, {kQ, 70}, {kR, 70}});
  UnitCollection out = simplified(in);
  EXPECT_EQ(exponents(out, {&kP, &kQ, &kR}), (std::vector<double>{70, 70, 70}));
  EXPECT_EQ(out.dimensions, in.dimensions);
}

TEST(Simplify, LeavesItsArgumentAlone) {
  UnitCollection in = make({{kilogram, 1}, {meter, 2}, {second, -2}, {joule, -1}, {watt, 1}});
  in.scale = 3.0;
  UnitCollection out = simplified(in);
  EXPECT_EQ(in.scale, 3.0);
  EXPECT_EQ(exponents(in, {&kilogram, &meter, &second, &joule, &watt}),
            (std::vector<double>{1, 2, -2, -1, 1}));
}

TEST(Simplify, NormalisationFailurePassesThrough) {
  UnitCollection in = make({{meter, 1}, {foot, 1}});
  in.dimensions = kTime;
  error::Result<UnitCollection> r = simplify(in);
  ASSERT_TRUE(r.is_internal());
  EXPECT_EQ(r.internal().message.rfind("Error on simple_simplify\n", 0), 0u);
}

TEST(SearchStart, RequiredUnitsStartAtTheirGoals) {
  struct Case {
    UnitCollection s;
    std::vector<std::int32_t> start;
    bool all_required;
  };
  const Case cases[] = {
      {make({{newton, 1}, {meter, 1}, {second, -1}}), {1, 0, 0}, false},
      // watt is the only carrier of three dimensions and counts once.
      {make({{watt, 2}, {radian, 3}}), {2, 0}, false},
      {make({{watt, 1}, {kilogram, 1}}), {1, 0}, false},
      {make({{meter, 2}, {second, -1}}), {2, -1}, true},
      {make({{newton, 1}, {meter, 1}, {joule, -1}}), {0, 0, 0}, false},
      {UnitCollection{}, {}, true},
  };
  for (const Case& c : cases) {
    error::Result<SearchStart> start = make_search_start(c.s);
    ASSERT_TRUE(start.ok());
    std::vector<std::int32_t> got;
    for (const CombinationEntry& e : start->combination) got.push_back(e.exponent);
    EXPECT_EQ(got, c.start) << describe(c.s);
    EXPECT_EQ(start->all_required, c.all_required) << describe(c.s);
    for (std::size_t i = 0; i < c.s.size(); ++i) {
      EXPECT_EQ(start->goals[i], static_cast<std::int32_t>(c.s.units[i].exponent));
      EXPECT_EQ(start->combination[i].unit, &c.s.units[i].unit.def());
    }
  }
}

TEST(SearchStart, DimensionWithoutCarrierIsAnInternalFailure) {
  UnitCollection s = make({{meter, 1}, {foot, 1}});
  s.dimensions = Dimensions{0, 0, 0, 0, 0, 2, 0, 1};
  error::Result<SearchStart> start = make_search_start(s);
  ASSERT_TRUE(start.is_internal());
  EXPECT_EQ(start.internal().message,
            "Error in simplify - unit [ft.m] has mismatch between single and base units");
}

// A search over explicit units and goals, starting from all zeros.
struct Problem {
  Combination start;
  GoalExponents goals;
  Dimensions target;

  Problem(std::vector<std::pair<const SingleUnit*, std::int32_t>> units, Dimensions t) : target(t) {
    for (const auto& [u, goal] : units) {
      start.push_back(CombinationEntry{&u->def(), 0});
      goals.push_back(goal);
    }
  }
  error::Result<std::optional<Combination>> run(const SearchLimits& limits = {}) const {
    return simplify_mapping_algorithm(goals, start, target, limits);
  }
};

// Hands over to helpers at the first back-up; a smaller budget keeps tests quick.
SearchLimits forced_parallel() {
  SearchLimits limits;
  limits.serial_nodes = 1;
  limits.work_budget = std::int64_t{3} << 16;
  return limits;
}

TEST(MappingSearch, RootWithNothingToMoveFindsNothing) {
  Problem p({{&meter, 0}, {&foot, 0}}, kLength);
  error::Result<std::optional<Combination>> r = p.run();
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
}

TEST(MappingSearch, DeepSolutionIsFoundSeriallyAndInParallel) {
  // Length 3 and time 2 out of meter <= 5, second <= 5 and another length unit
  // <= 5: the goal misses, and the answers are a + c = 3, b = 2. The serial walk
  // has to back up before it finds one, so with a pause after one node the rest
  // runs in the parallel phase.
  const SingleUnit unit_length = unit("lengthy", "l", 1.0, kLength);
  Problem p({{&meter, 5}, {&second, 5}, {&unit_length, 5}}, Dimensions{0, 0, 0, 0, 0, 3, 0, 2});
  for (const SearchLimits& limits : {SearchLimits{}, forced_parallel()}) {
    error::Result<std::optional<Combination>> r = p.run(limits);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->has_value());
    const Combination& c = **r;
    EXPECT_TRUE(check_satisfies_base_units(c, p.target));
    EXPECT_EQ(c[0].exponent + c[2].exponent, 3);
    EXPECT_EQ(c[1].exponent, 2);
  }
}

TEST(MappingSearch, ExhaustedOrOutOfBudgetFindsNothing) {
  Problem small({{&kP, 3}, {&kQ, 3}, {&kR, 3}}, Dimensions{0, 0, 0, 0, 0, 1000, 0, 0});
  Problem large({{&kP, 70}, {&kQ, 70}, {&kR, 70}}, kUnreachable);
  for (const Problem* p : {&small, &large}) {
    for (const SearchLimits& limits : {SearchLimits{}, forced_parallel()}) {
      error::Result<std::optional<Combination>> r = p->run(limits);
      ASSERT_TRUE(r.ok());
      EXPECT_FALSE(r->has_value());
    }
  }
}

TEST(MappingSearch, HelperThreadsStayWithinTheBound) {
  // Several exhaustive searches at once, each asking for more helpers than allowed.
  Problem p({{&kP, 70}, {&kQ, 70}, {&kR, 70}}, kUnreachable);
  SearchLimits limits = forced_parallel();
  limits.max_helpers = 16;
  search_stats::reset_peak_live_helpers();
  std::vector<std::thread> callers;
  std::vector<int> ok(4, 0);
  for (std::size_t i = 0; i < ok.size(); ++i) {
    callers.emplace_back([&, i] {
      error::Result<std::optional<Combination>> r = p.run(limits);
      ok[i] = r.ok() && !r->has_value();
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(ok, std::vector<int>(ok.size(), 1));
  const int cap = search_stats::helper_thread_cap();
  EXPECT_GE(cap, 0);
  EXPECT_LE(cap, 3);
  EXPECT_LE(search_stats::peak_live_helpers(), cap);
  if (cap > 0) {
    EXPECT_GE(search_stats::peak_live_helpers(), 1);
  }
}

TEST(MappingSearch, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  if (search_stats::helper_thread_cap() == 0) GTEST_SKIP() << "no helper threads on one core";
  // The exhaustive search finds nothing; the deep one finds a + c = 3, b = 2.
  const SingleUnit unit_length = unit("lengthy", "l", 1.0, kLength);
  Problem exhaustive({{&kP, 70}, {&kQ, 70}, {&kR, 70}}, kUnreachable);
  Problem deep({{&meter, 5}, {&second, 5}, {&unit_length, 5}}, Dimensions{0, 0, 0, 0, 0, 3, 0, 2});
  for (int refused : {1, 3}) {
    search_stats::fail_thread_spawns_for_testing(refused);
    error::Result<std::optional<Combination>> none = exhaustive.run(forced_parallel());
    search_stats::fail_thread_spawns_for_testing(refused);
    error::Result<std::optional<Combination>> found = deep.run(forced_parallel());
    search_stats::fail_thread_spawns_for_testing(0);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((**found)[0].exponent + (**found)[2].exponent, 3);
    EXPECT_EQ((**found)[1].exponent, 2);
  }
  // The slots are given back: a later search can use helpers again.
  search_stats::reset_peak_live_helpers();
  ASSERT_TRUE(exhaustive.run(forced_parallel()).ok());
  EXPECT_GE(search_stats::peak_live_helpers(), 1);
}

// The search as defined, written plainly: every successor of a node is checked
// exactly, in unit order, before the canonical children (units from the one
// just moved onward) are descended into, depth first.
std::optional<std::vector<std::int32_t>> reference_search(const Problem& p,
                                                          std::vector<std::int32_t>& exps,
                                                          std::size_t first_child) {
  const std::size_t n = exps.size();
  const auto movable = [&](std::size_t j) {
    return (exps[j] < p.goals[j] && p.goals[j] > 0) || (exps[j] > p.goals[j] && p.goals[j] < 0);
  };
  const auto step = [&](std::size_t j) { return p.goals[j] > 0 ? 1 : -1; };
  const auto exact = [&] {
    Combination c = p.start;
    for (std::size_t i = 0; i < n; ++i) c[i].exponent = exps[i];
    return check_satisfies_base_units(c, p.target);
  };
  for (std::size_t j = 0; j < n; ++j) {
    if (!movable(j)) continue;
    exps[j] += step(j);
    if (exact()) return exps;
    exps[j] -= step(j);
  }
  for (std::size_t j = first_child; j < n; ++j) {
    if (!movable(j)) continue;
    exps[j] += step(j);
    if (auto found = reference_search(p, exps, j)) return found;
    exps[j] -= step(j);
  }
  return std::nullopt;
}

TEST(MappingSearch, CarriedResidualsGiveTheAnswersOfExactChecksEverywhere) {
  // Small searches over fractional and whole dimensions, with targets that are
  // reachable, missed by rounding, or out of reach: the search that skips exact
  // checks by its carried residual must return exactly the reference's answer.
  const double dims[] = {0.1, 0.2, 0.3, 0.7, 1.0, 2.0, -1.0, 0.13, -0.3, 1e-300, 3.0};
  test_support::SeededRandom random(0x9E3779B97F4A7C15u);
  const auto next = [&](std::uint64_t bound) { return random.below(bound); };
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = 2 + next(3);
    std::vector<SingleUnit> these;
    std::vector<std::pair<const SingleUnit*, std::int32_t>> goals;
    for (std::size_t i = 0; i < n; ++i) {
      Dimensions d{};
      d[5] = dims[next(std::size(dims))];
      if (next(3) == 0) d[7] = dims[next(std::size(dims))];
      these.push_back(unit(("v" + std::to_string(i)).c_str(), "v", 1.0, d));
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto goal = static_cast<std::int32_t>(1 + next(4)) * (next(4) == 0 ? -1 : 1);
      goals.emplace_back(&these[i], goal);
    }
    // The target: the dimension of some combination within the goals, summed in
    // reverse order (so it may differ from a forward sum by rounding), or shifted.
    Dimensions target{};
    for (std::size_t i = n; i-- > 0;) {
      const std::int32_t goal = goals[i].second;
      const auto reach = static_cast<std::uint64_t>(goal > 0 ? goal : -goal) + 1;
      const double e = static_cast<double>(next(reach)) * (goal > 0 ? 1.0 : -1.0);
      for (std::size_t k = 0; k < 8; ++k) target[k] += e * these[i].dimensions()[k];
    }
    if (next(4) == 0) target[5] += 0.05;
    Problem p(goals, target);
    std::vector<std::int32_t> exps(n, 0);
    const std::optional<std::vector<std::int32_t>> expected = reference_search(p, exps, 0);
    SearchLimits serial;
    serial.max_helpers = 0;
    error::Result<std::optional<Combination>> r = p.run(serial);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->has_value(), expected.has_value()) << "round " << round;
    if (!expected) continue;
    ++found;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ((**r)[i].exponent, (*expected)[i]) << "round " << round;
    }
  }
  EXPECT_GT(found, 100);  // the table reaches answers, not only exhausted searches
}

TEST(MappingSearch, WorkBudgetBoundsTheSearchWhateverTheNumberOfUnits) {
  // Many units whose sums are all inexact: nothing satisfies, and the search
  // stops once it has spent its work, not its nodes.
  std::vector<SingleUnit> these;
  std::vector<std::pair<const SingleUnit*, std::int32_t>> goals;
  for (int i = 0; i < 400; ++i) {
    these.push_back(unit(("w" + std::to_string(i)).c_str(), "w", 1.0,
                         Dimensions{0, 0, 0, 0, 0, 0.1 + 0.001 * i, 0, 0}));
  }
  for (const SingleUnit& u : these) goals.emplace_back(&u, 50);
  Problem p(goals, Dimensions{0, 0, 0, 0, 0, 0.05, 0, 0});
  SearchLimits limits;
  limits.work_budget = 1 << 20;
  limits.max_helpers = 0;
  error::Result<std::optional<Combination>> r = p.run(limits);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
}

TEST(MappingSearch, DepthLimitEndsLikeAnExhaustedSearch) {
  // The only answer is the goal itself, 40 steps deep; a walk limited to 10
  // frames never gets there, serially or in parallel, and finds nothing.
  Problem p({{&meter, 20}, {&foot, 20}}, Dimensions{0, 0, 0, 0, 0, 40, 0, 0});
  for (SearchLimits limits : {SearchLimits{}, forced_parallel()}) {
    error::Result<std::optional<Combination>> full = p.run(limits);
    ASSERT_TRUE(full.ok());
    ASSERT_TRUE(full->has_value());
    limits.max_depth = 10;
    error::Result<std::optional<Combination>> cut = p.run(limits);
    ASSERT_TRUE(cut.ok());
    EXPECT_FALSE(cut->has_value());
  }
}

}  // namespace
}  // namespace quarmel::unit
