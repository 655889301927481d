// Quick normalisation: pairwise cancellation, recomputed fields and the self-check.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "seeded_random.hh"
#include "simplify_test_units.hh"
#include "unit/simplify.hh"

namespace quarmel::unit {
namespace {

using namespace test_units;  // NOLINT

void expect_all_zero(const Dimensions& d) {
  for (double x : d) EXPECT_EQ(x, 0.0);
}

UnitCollection normalised(const UnitCollection& c) {
  error::Result<UnitCollection> r = simple_simplify(c);
  EXPECT_TRUE(r.ok()) << (r.is_internal() ? r.internal().message : std::string());
  return r.ok() ? r.value() : UnitCollection{};
}

// Both entry orders of a two-unit collection.
std::vector<UnitCollection> both_orders(const UnitEntry& a, const UnitEntry& b) {
  return {make({a, b}), make({b, a})};
}

struct EmptyCase {
  const char* what;
  UnitEntry a;
  UnitEntry b;
};

TEST(SimpleSimplify, OpposingPairsCancelToTheEmptyCollection) {
  // clang-format off
  const EmptyCase cases[] = {
      {"m/ft",     {meter, 1},    {foot, -1}},
      {"kg/g",     {kilogram, 1}, {gram, -1}},
      {"rad/sr",   {radian, 1},   {steradian, -1}},
      {"Hz.s",     {hertz, 1},    {second, 1}},
      {"1/(Hz.s)", {hertz, -3},   {second, -3}},
  };
  // clang-format on
  for (const EmptyCase& c : cases) {
    for (const UnitCollection& in : both_orders(c.a, c.b)) {
      UnitCollection out = normalised(in);
      EXPECT_TRUE(out.empty()) << c.what << ": " << describe(out);
      expect_all_zero(out.dimensions);
      EXPECT_EQ(out.scale, 1.0) << c.what;
    }
  }
}

struct SurvivorCase {
  const char* what;
  UnitEntry a;
  UnitEntry b;
  const SingleUnit* survivor;
  double exponent;
  double scale;
};

TEST(SimpleSimplify, OneUnitKeepsTheDifference) {
  // clang-format off
  const SurvivorCase cases[] = {
      {"m2/ft",     {meter, 2},  {foot, -1},    &meter,  1,  1.0},
      {"ft2/m",     {foot, 2},   {meter, -1},   &foot,   1,  0.3048},
      {"Hz2.s",     {hertz, 2},  {second, 1},   &hertz,  1,  1.0},
      {"1/(Hz2.s)", {hertz, -2}, {second, -1},  &second, 1,  1.0},
      {"1/(Hz.s2)", {hertz, -1}, {second, -2},  &hertz,  1,  1.0},
      {"kHz3.s2",   {kilohertz, 3}, {second, 2}, &kilohertz, 1, 1000.0},
      {"s/min3",    {second, 1}, {minute, -3},  &minute, -2, std::pow(60.0, -2.0)},
  };
  // clang-format on
  for (const SurvivorCase& c : cases) {
    for (const UnitCollection& in : both_orders(c.a, c.b)) {
      UnitCollection out = normalised(in);
      ASSERT_EQ(out.size(), 1u) << c.what << ": " << describe(out);
      EXPECT_EQ(out.units[0].unit, *c.survivor) << c.what;
      EXPECT_EQ(out.units[0].exponent, c.exponent) << c.what;
      EXPECT_EQ(out.scale, c.scale) << c.what;
      EXPECT_TRUE(single_unit::identical_dimensions(out.dimensions, in.dimensions)) << c.what;
    }
  }
}

TEST(SimpleSimplify, PairsThatDoNotOpposeStayUnchanged) {
  // Same-dimension units of the same sign are never merged. Dimensionless units
  // also pass the negated-dimension test, but the same-dimension test comes first,
  // so rad.sr is not cancelled. Hz/s has negated dimensions but opposite signs.
  const UnitCollection cases[] = {
      make({{meter, 1}, {foot, 1}}),         make({{radian, 1}, {steradian, 1}}),
      make({{radian, -2}, {steradian, -1}}), make({{hertz, 1}, {second, -1}}),
      make({{meter, 0.0}, {foot, 1}}),       make({{kilogram, 1}, {meter, 2}, {second, -2}}),
  };
  for (const UnitCollection& in : cases) {
    UnitCollection out = normalised(in);
    ASSERT_EQ(out.size(), in.size()) << describe(out);
    for (std::size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(exponent_of(out, in.units[i].unit), in.units[i].exponent) << describe(in);
    }
    EXPECT_TRUE(single_unit::identical_dimensions(out.dimensions, in.dimensions));
  }
}

TEST(SimpleSimplify, SignIsTheSignBit) {
  // -0.0 is negative: it opposes foot 1, cancels by 0 and leaves the map as a zero.
  for (const UnitCollection& in : both_orders({meter, -0.0}, {foot, 1})) {
    UnitCollection out = normalised(in);
    ASSERT_EQ(out.size(), 1u) << describe(out);
    EXPECT_EQ(out.units[0].unit, foot);
    EXPECT_EQ(out.units[0].exponent, 1.0);
    EXPECT_EQ(out.scale, 0.3048);
  }
  // +0.0 has the same sign as 1: nothing happens (covered above), and a -0.0
  // against a negative exponent is a same-sign pair too.
  UnitCollection out = normalised(make({{meter, -0.0}, {foot, -1}}));
  EXPECT_EQ(out.size(), 2u) << describe(out);
}

TEST(SimpleSimplify, ThreeLengthsEndInOneOfTheAllowedForms) {
  // m2.ft-1.in-3: which units remain depends on the entry order, the dimension never.
  const UnitEntry entries[] = {{meter, 2}, {foot, -1}, {inch, -3}};
  std::vector<int> order = {0, 1, 2};
  int inch_only = 0;
  int foot_and_inch = 0;
  do {
    UnitCollection in = make({entries[order[0]], entries[order[1]], entries[order[2]]});
    UnitCollection out = normalised(in);
    EXPECT_EQ(out.dimensions, (Dimensions{0, 0, 0, 0, 0, -2, 0, 0}));
    if (out.size() == 1 && exponent_of(out, inch) == -2.0) {
      ++inch_only;
      EXPECT_EQ(out.scale, std::pow(0.0254, -2.0));
    } else if (out.size() == 2 && exponent_of(out, foot) == -1.0 &&
               exponent_of(out, inch) == -1.0) {
      ++foot_and_inch;
      EXPECT_EQ(out.scale, std::pow(0.3048, -1.0) * std::pow(0.0254, -1.0));
    } else {
      ADD_FAILURE() << "unexpected result " << describe(out);
    }
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(inch_only + foot_and_inch, 6);
}

TEST(SimpleSimplify, ScanRestartsFromTheFirstEntryAfterEachAdjustment) {
  // White-box: the flat map is walked in insertion order. Hz-1 and s-2 cancel
  // first and turn hertz positive (Hz1). The restarted scan then pairs hertz with
  // kHz-1 (an earlier entry) before min1 (a later one): both leave, min1 remains.
  // Going on with the interrupted scan would have paired hertz with minute and
  // left kHz-1.
  UnitCollection in = make({{hertz, -1}, {kilohertz, -1}, {second, -2}, {minute, 1}});
  UnitCollection out = normalised(in);
  ASSERT_EQ(out.size(), 1u) << describe(out);
  EXPECT_EQ(out.units[0].unit, minute);
  EXPECT_EQ(out.units[0].exponent, 1.0);
  EXPECT_EQ(out.dimensions, kTime);
  EXPECT_EQ(out.scale, 60.0);
}

TEST(SimpleSimplify, ScaleIsRecomputedFromTheEntries) {
  // ft x ft^-1 carries a scale of 0.9999999999999999; the fresh one is exactly 1.0.
  UnitCollection ft = UnitCollection::from_single_unit(foot);
  UnitCollection carried = ft * ft.pow(-1.0);
  ASSERT_TRUE(carried.empty());
  ASSERT_NE(carried.scale, 1.0);
  EXPECT_EQ(normalised(carried).scale, 1.0);

  // Nothing to cancel: same entries and dimensions, fresh scale.
  UnitCollection in = make({{kilogram, 1}, {foot, 2}, {second, -2}});
  in.scale = 7.0;
  UnitCollection out = normalised(in);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(out.dimensions, in.dimensions);
  EXPECT_EQ(out.scale, std::pow(0.3048, 2.0));
}

TEST(SimpleSimplify, ConvertedValueOfMeterPerFoot) {
  UnitCollection in =
      UnitCollection::from_single_unit(meter) / UnitCollection::from_single_unit(foot);
  UnitCollection out = normalised(in);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(1.0 * in.scale / out.scale, 3.280839895013123);
}

TEST(SimpleSimplify, LeavesItsArgumentAlone) {
  UnitCollection in = make({{meter, 2}, {foot, -1}});
  const UnitCollection copy = in;
  UnitCollection out = normalised(in);
  EXPECT_EQ(out.size(), 1u);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in.units[0].exponent, copy.units[0].exponent);
  EXPECT_EQ(in.units[1].exponent, copy.units[1].exponent);
  EXPECT_EQ(in.scale, copy.scale);
}

// m^0.1, ft^0.2 and in^0.3 multiplied in one grouping; the carried length exponent
// depends on the grouping, the recomputed one on the entry order.
UnitCollection fractional_lengths(int grouping, const SingleUnit* order[3]) {
  const double powers[3] = {0.1, 0.2, 0.3};
  UnitCollection a = UnitCollection::from_single_unit(*order[0]).pow(powers[0]);
  UnitCollection b = UnitCollection::from_single_unit(*order[1]).pow(powers[1]);
  UnitCollection c = UnitCollection::from_single_unit(*order[2]).pow(powers[2]);
  return grouping == 0 ? (a * b) * c : a * (b * c);
}

TEST(SimpleSimplify, RoundingOfFractionalExponentsPassesTheSelfCheck) {
  // Carried 0.1 + (0.2 + 0.3) = 0.6, recomputed (0.1 + 0.2) + 0.3 = 0.6000000000000001:
  // the same dimension, not a broken invariant.
  const SingleUnit* order[3] = {&meter, &foot, &inch};
  UnitCollection in = fractional_lengths(1, order);
  ASSERT_EQ(in.dimensions[5], 0.1 + (0.2 + 0.3));
  UnitCollection out = normalised(in);
  EXPECT_EQ(out.size(), 3u) << describe(out);
  // The result carries the sum over its own entries.
  EXPECT_EQ(out.dimensions[5], (0.1 + 0.2) + 0.3);
  EXPECT_EQ(out.scale, std::pow(0.3048, 0.2) * std::pow(0.0254, 0.3));
}

TEST(SimpleSimplify, FractionalExponentsInEveryOrderAndGroupingNormalise) {
  const SingleUnit* units[3] = {&meter, &foot, &inch};
  int permutation[3] = {0, 1, 2};
  do {
    const SingleUnit* order[3] = {units[permutation[0]], units[permutation[1]],
                                  units[permutation[2]]};
    for (int grouping = 0; grouping < 2; ++grouping) {
      UnitCollection in = fractional_lengths(grouping, order);
      error::Result<UnitCollection> r = simple_simplify(in);
      ASSERT_TRUE(r.ok()) << describe(in) << ": " << r.internal().message;
      EXPECT_EQ(r->size(), 3u);
      EXPECT_NEAR(r->dimensions[5], 0.6, 1e-15);
    }
  } while (std::next_permutation(permutation, permutation + 3));
}

TEST(SimpleSimplify, NearlyCancellingFractionalSumPassesTheSelfCheck) {
  // (m^0.2 . ft^0.1) / in^0.3 is dimensionless: carried 0.30000000000000004 - 0.3, while
  // the cancellation leaves a sliver of an exponent whose recomputed sum is another sliver.
  UnitCollection in = (UnitCollection::from_single_unit(meter).pow(0.2) *
                       UnitCollection::from_single_unit(foot).pow(0.1)) /
                      UnitCollection::from_single_unit(inch).pow(0.3);
  ASSERT_NE(in.dimensions[5], 0.0);
  UnitCollection out = normalised(in);
  EXPECT_LT(std::fabs(out.dimensions[5]), 1e-15) << describe(out);
}

TEST(SimpleSimplify, UnitsWhoseDimensionsDifferByRoundingOppose) {
  // Two user units for the same root of a length, defined along different paths.
  const SingleUnit written = unit("written", "wr", 2.0, Dimensions{0, 0, 0, 0, 0, 0.6, 0, 0});
  const SingleUnit summed =
      unit("summed", "sm", 3.0, Dimensions{0, 0, 0, 0, 0, (0.1 + 0.2) + 0.3, 0, 0});
  const SingleUnit inverse =
      unit("inverse", "iv", 5.0, Dimensions{0, 0, 0, 0, 0, -((0.1 + 0.2) + 0.3), 0, 0});
  ASSERT_FALSE(written == summed);
  for (const UnitCollection& in : both_orders({written, 1}, {summed, -1})) {
    EXPECT_TRUE(normalised(in).empty()) << describe(in);
  }
  for (const UnitCollection& in : both_orders({written, 1}, {inverse, 1})) {
    EXPECT_TRUE(normalised(in).empty()) << describe(in);
  }
}

TEST(SimpleSimplify, SelfCheckStillFailsForAFractionalMismatch) {
  // A carried vector that is wrong by 0.1 in a fractional component is a real mismatch.
  UnitCollection in = UnitCollection::from_single_unit(meter).pow(0.5);
  in.dimensions[5] = 0.6;
  error::Result<UnitCollection> r = simple_simplify(in);
  ASSERT_TRUE(r.is_internal());
  EXPECT_EQ(r.internal().message,
            "Error on simple_simplify\n"
            "Started with: [m0.5], [0.0, 0.0, 0.0, 0.0, 0.0, 0.6, 0.0, 0.0]\n"
            "Ended with: [m0.5], [0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0]");
}

TEST(SimpleSimplify, SelfCheckComparesWithTheStoredDimensions) {
  UnitCollection in = make({{meter, 1}, {second, -1}});
  in.dimensions = Dimensions{0, 0, 0, 0, 0, 2.5, 0, -1};
  error::Result<UnitCollection> r = simple_simplify(in);
  ASSERT_TRUE(r.is_internal());
  EXPECT_EQ(r.internal().message,
            "Error on simple_simplify\n"
            "Started with: [m/s], [0.0, 0.0, 0.0, 0.0, 0.0, 2.5, 0.0, -1.0]\n"
            "Ended with: [m/s], [0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, -1.0]");
}

TEST(SimpleSimplify, NonFiniteExponentsStillTerminate) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // All but the last would leave both exponents non-zero (inf - inf, NaN) and so
  // make no progress; such a pair is left alone. Every non-finite exponent puts
  // NaN into the dimensions (inf x 0), which no self-check accepts.
  const UnitCollection cases[] = {
      make({{meter, inf}, {foot, -inf}}), make({{hertz, inf}, {second, inf}}),
      make({{meter, nan}, {foot, -1}}),   make({{meter, -nan}, {foot, nan}}),
      make({{meter, inf}, {foot, -1}}),
  };
  for (const UnitCollection& in : cases) {
    EXPECT_TRUE(simple_simplify(in).is_internal()) << describe(in);
  }
}

// The normalisation as documented, written plainly: find the first pair in scan
// order (every row, every partner) that works against itself, adjust it, start
// over from the first entry; stop when no pair is left. "Same dimension" is exact
// equality, or, `with_rounding`, the rule that allows for the rounding of fractional
// exponents (same_dimensions, opposite_dimensions): the reference for collections
// larger than the pair scan handles itself.
UnitMap restarting_normalisation(UnitMap work, bool with_rounding = false) {
  const auto negative = [](double e) { return std::signbit(e); };
  for (;;) {
    bool adjusted = false;
    for (std::size_t i = 0; i < work.size() && !adjusted; ++i) {
      for (std::size_t j = 0; j < work.size() && !adjusted; ++j) {
        if (i == j) continue;
        const double a = work[i].exponent;
        const double b = work[j].exponent;
        const Dimensions& da = work[i].unit.dimensions();
        const Dimensions& db = work[j].unit.dimensions();
        bool negated = true;
        for (std::size_t k = 0; k < 8; ++k) negated = negated && da[k] == -db[k];
        const bool same = with_rounding ? single_unit::same_dimensions(da, db) : da == db;
        const bool opposite = with_rounding ? single_unit::opposite_dimensions(da, db) : negated;
        double a_out = 0.0;
        double b_out = 0.0;
        if (same) {
          if (negative(a) == negative(b)) continue;
          const double x = negative(a) ? std::min(std::fabs(a), b) : std::min(a, std::fabs(b));
          a_out = negative(a) ? a + x : a - x;
          b_out = negative(a) ? b - x : b + x;
        } else if (opposite) {
          if (negative(a) != negative(b)) continue;
          const double x = std::min(a, b);
          a_out = a - x;
          b_out = b - x;
        } else {
          continue;
        }
        if (a_out != 0.0 && b_out != 0.0) continue;
        work[i].exponent = a_out;
        work[j].exponent = b_out;
        const std::size_t first = std::min(i, j);
        const std::size_t second = std::max(i, j);
        if (work[second].exponent == 0.0) work.erase(work.begin() + second);
        if (work[first].exponent == 0.0) work.erase(work.begin() + first);
        adjusted = true;
      }
    }
    if (!adjusted) return work;
  }
}

TEST(SimpleSimplify, ResumedScanAdjustsTheSamePairsAsStartingOver) {
  // Random collections of units of equal and of negated dimensions, with
  // exponents of both signs (two negative exponents of negated dimensions turn
  // the survivor positive): the result must be exactly the documented one.
  const SingleUnit pool[] = {meter,  foot,   inch,   second, minute, hertz, kilohertz,
                             radian, degree, newton, joule,  watt,   gram};
  const double exponents[] = {1, -1, 2, -2, 3, -3, 0.5, -0.5, 1.5, -4};
  test_support::SeededRandom random(0x2545F4914F6CDD1Du);
  const auto next = [&](std::uint64_t bound) { return random.below(bound); };
  int changed = 0;
  for (int round = 0; round < 2000; ++round) {
    UnitMap map;
    const std::size_t n = 2 + next(12);
    for (std::size_t k = 0; k < n; ++k) {
      const SingleUnit& u = pool[next(std::size(pool))];
      if (find_unit(map, u)) continue;
      map.push_back(UnitEntry{u, exponents[next(std::size(exponents))]});
    }
    const UnitCollection in = UnitCollection::from_single_unit_hashmap(map);
    const UnitMap expected = restarting_normalisation(map);
    const UnitCollection out = normalised(in);
    ASSERT_EQ(out.size(), expected.size()) << describe(in);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(out.units[k].unit, expected[k].unit) << describe(in);
      EXPECT_EQ(out.units[k].exponent, expected[k].exponent) << describe(in);
    }
    changed += expected.size() != map.size();
  }
  EXPECT_GT(changed, 500);  // most collections had pairs to adjust
}

}  // namespace
}  // namespace quarmel::unit

namespace quarmel::unit {
namespace {

// Large collections are cancelled by classes of units (same dimension vector, same
// sign) instead of pair by pair; the result must be the documented one bit for bit:
// the same entries, in the same order, with the same exponents. Dimensions come from
// a few vectors and their negations (whole, fractional, zero, and two that differ by
// rounding alone, which the classes cannot tell apart and leave to the pair scan).
TEST(SimpleSimplify, LargeCollectionsCancelExactlyAsTheDocumentedScan) {
  const double third = 1.0 / 3.0;
  const Dimensions vectors[] = {
      {0, 0, 0, 0, 0, 1, 0, 0},    {0, 0, 0, 0, 0, -1, 0, 0},    {0, 0, 0, 0, 0, 0, 0, 1},
      {0, 0, 0, 0, 0, 1, 0, -1},   {0, 0, 0, 0, 0, -1, 0, 1},    {},
      {0, 0, 0, 0, 1, 2, 0, -2},   {0, 0, 0, 0, -1, -2, 0, 2},   {0, 0, 0, 0, 0, 0.5, 0, 0},
      {0, 0, 0, 0, 0, -0.5, 0, 0}, {0, 0, 0, 0, 0, third, 0, 0}, {0, 0, 0, 0, 0, -third, 0, 0},
      {0, 0, 0, 0, -0.0, 1, 0, 0}, {0, 3, 0, 0, 0, 0, 0, 0},
  };
  const Dimensions rounded = {0, 0, 0, 0, 0, (0.1 + 0.2) + 0.3, 0, 0};
  const Dimensions written = {0, 0, 0, 0, 0, 0.6, 0, 0};
  const double exponents[] = {1, -1, 2, -2, 3, -3, 0.5, -0.5, 0, -0.0, 1.5, -4, 7};
  test_support::SeededRandom random(0x9E3779B97F4A7C15u);
  const auto next = [&](std::uint64_t bound) { return random.below(bound); };
  std::vector<SingleUnit> pool;
  for (std::size_t k = 0; k < 400; ++k) {
    const Dimensions& d = vectors[next(std::size(vectors))];
    pool.push_back(SingleUnit::make("u" + std::to_string(k), "u", 0.0, 1.0 + double(k), d));
  }
  const SingleUnit near_a = SingleUnit::make("near a", "na", 0.0, 2.0, rounded);
  const SingleUnit near_b = SingleUnit::make("near b", "nb", 0.0, 3.0, written);
  int changed = 0;
  for (int round = 0; round < 300; ++round) {
    UnitMap map;
    const std::size_t n = 17 + next(round % 10 == 0 ? 300 : 60);
    if (round % 7 == 0) {
      map.push_back(UnitEntry{near_a, 1.0});
      map.push_back(UnitEntry{near_b, -1.0});
    }
    while (map.size() < n) {
      const SingleUnit& u = pool[next(pool.size())];
      if (find_unit(map, u)) continue;
      map.push_back(UnitEntry{u, exponents[next(std::size(exponents))]});
    }
    const UnitCollection in = UnitCollection::from_single_unit_hashmap(map);
    const UnitMap expected = restarting_normalisation(map, true);
    const UnitCollection out = normalised(in);
    ASSERT_EQ(out.size(), expected.size()) << "round " << round;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(out.units[k].unit == expected[k].unit) << "round " << round << ", entry " << k;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out.units[k].exponent),
                std::bit_cast<std::uint64_t>(expected[k].exponent))
          << "round " << round << ", entry " << k;
    }
    changed += expected.size() != map.size();
  }
  EXPECT_GT(changed, 250);  // nearly every collection had pairs to adjust
}

}  // namespace
}  // namespace quarmel::unit
