// Unit algebra of collections: products, quotients, powers, base units and the dimension test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "unit/collection.hh"

namespace quarmel::unit {
namespace {

// Forwards to SingleUnit::make, which takes the offset before the scale; this wrapper moves the
// offset last and defaults it to 0 so most tests can leave it out.
SingleUnit make_unit(const char* name, const char* symbol, double scale, Dimensions d,
                     double offset = 0.0) {
  return SingleUnit::make(name, symbol, offset, scale, d);
}

// Eight components per Dimensions; the tests below rely on index 4 being mass, 5 length and 7
// time, matching base_unit(4), base_unit(5) and base_unit(7).
constexpr Dimensions kLength{0, 0, 0, 0, 0, 1, 0, 0};
constexpr Dimensions kTime{0, 0, 0, 0, 0, 0, 0, 1};
constexpr Dimensions kMass{0, 0, 0, 0, 1, 0, 0, 0};
// Force is mass times length over time squared: +1 at index 4, +1 at index 5, -2 at index 7.
constexpr Dimensions kForce{0, 0, 0, 0, 1, 1, 0, -2};

// Returns NaN for a unit the collection does not hold, so any EXPECT_EQ against a number fails,
// and an absent entry is never mistaken for one with exponent 0.
double exponent_of(const UnitCollection& c, const SingleUnit& u) {
  const UnitEntry* e = find_unit(c.units, u);
  return e ? e->exponent : std::nan("");
}

// Equality covers name, symbol, scale and dimensions; changing any one of them gives a different
// unit.
TEST(SingleUnit, EqualityComparesEveryField) {
  SingleUnit a = make_unit("millimeter", "mm", 0.001, kLength);
  SingleUnit b = make_unit("millimeter", "mm", 0.001, kLength);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Symbols are compared case-sensitively, so "MM" is not "mm".
  EXPECT_FALSE(a == make_unit("millimeter", "MM", 0.001, kLength));
  EXPECT_FALSE(a == make_unit("millimeter", "mm", 0.002, kLength));
  EXPECT_FALSE(a == make_unit("millimeter", "mm", 0.001, kTime));
  // Offsets of -0.0 and 0.0 compare equal, as double == does for signed zeros.
  EXPECT_EQ(make_unit("x", "x", 1, kLength, -0.0), make_unit("x", "x", 1, kLength, 0.0));
}

// A NaN scale still compares equal to itself, so find_unit and the product can find the NaN unit
// and merge with it instead of adding a new entry.
TEST(SingleUnit, NanScaleIsEqualToItselfSoProductsMergeIt) {
  SingleUnit nan_unit = make_unit("nan", "nan", std::nan(""), kLength);
  EXPECT_TRUE(nan_unit == nan_unit);
  UnitMap map;
  map.emplace_back(UnitEntry{nan_unit, 1.0});
  EXPECT_EQ(find_unit(map, nan_unit), &map[0]);
  // Every NaN is one value, whatever its sign or payload; other fields still count.
  SingleUnit other_nan = make_unit("nan", "nan", -std::nan("7"), kLength);
  // Two NaNs of different sign and payload count as one scale value.
  EXPECT_TRUE(nan_unit == other_nan);
  // With NaN scales on both sides, a difference in dimensions or in scale still keeps the units
  // apart.
  EXPECT_FALSE(nan_unit == make_unit("nan", "nan", std::nan(""), kTime));
  EXPECT_FALSE(nan_unit == make_unit("nan", "nan", 1.0, kLength));

  const UnitCollection x = UnitCollection::from_single_unit(nan_unit);
  // x, x and other_nan are equal keys, so the product folds them into one entry with exponent 1 +
  // 1 + 1 = 3.
  const UnitCollection cube = x * x * UnitCollection::from_single_unit(other_nan);
  ASSERT_EQ(cube.size(), 1u);
  EXPECT_EQ(cube.units[0].exponent, 3.0);
  // Multiplying by x^-1 brings the exponent to 0 and removes the entry, leaving an empty
  // collection.
  EXPECT_TRUE((x * x.pow(-1.0)).empty());
}

// A gram and base unit 4 share the mass dimension, but their scales differ, so the product keeps
// two entries while dimension 4 adds up to 1 + 1 = 2.
TEST(SingleUnit, GramAndKilogramAreDifferentKeys) {
  SingleUnit gram = make_unit("gram", "g", 0.001, kMass);
  UnitCollection c =
      UnitCollection::from_single_unit(gram) * UnitCollection::from_single_unit(base_unit(4));
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.dimensions[4], 2.0);
}

TEST(UnitCollection, MeterTimesInverseMeterIsEmpty) {
  auto m = UnitCollection::from_single_unit(base_unit(5));
  // The meter exponent reaches 1 + (-1) = 0, so its entry is removed; the scale returns to exactly
  // 1 and every dimension to 0.
  UnitCollection c = m * m.pow(-1.0);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.scale, 1.0);
  for (double d : c.dimensions) EXPECT_EQ(d, 0.0);
}

// The scale is a running product: 0.3048 times 0.3048^-1 rounds to 0.9999999999999999. It is not
// reset to 1 even though no entries remain.
TEST(UnitCollection, FootTimesInverseFootCarriesScale) {
  auto ft = UnitCollection::from_single_unit(make_unit("foot", "ft", 0.3048, kLength));
  UnitCollection c = ft * ft.pow(-1.0);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.scale, 0.9999999999999999);
}

// pow(0) sets every exponent to 0 but keeps the entries, unlike multiplication, which removes an
// entry its product cancels. Scale and dimensions still become neutral.
TEST(UnitCollection, PowZeroKeepsEntries) {
  auto m2 = UnitCollection::from_single_unit(base_unit(5)).pow(2.0);
  UnitCollection c = m2.pow(0.0);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c.units[0].exponent, 0.0);
  EXPECT_EQ(c.scale, 1.0);
  for (double d : c.dimensions) EXPECT_EQ(d, 0.0);
}

TEST(UnitCollection, DivisionRemovesCancelledEntry) {
  auto m = UnitCollection::from_single_unit(base_unit(5));
  auto s = UnitCollection::from_single_unit(base_unit(7));
  // m / (m·s) gives m^(1-1) and s^(0-1); the cancelled meter entry is removed, so one entry is
  // left: s^-1.
  UnitCollection c = m / (m * s);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(exponent_of(c, base_unit(7)), -1.0);
  EXPECT_EQ(c.dimensions[5], 0.0);
  EXPECT_EQ(c.dimensions[7], -1.0);
}

// The zero-exponent meter entry from pow(0) survives, because the product with seconds never
// changes the meter entry.
TEST(UnitCollection, UntouchedZeroEntrySurvivesMultiplication) {
  auto zero_m = UnitCollection::from_single_unit(base_unit(5)).pow(0.0);
  UnitCollection c = zero_m * UnitCollection::from_single_unit(base_unit(7));
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(exponent_of(c, base_unit(5)), 0.0);
}

// Dimensions are summed as exponent times each unit's dimensions: ft^2 gives length 2 and s^-1
// gives time -1. The scale is 0.3048^2. The kg^0 entry is kept but adds nothing.
TEST(UnitCollection, FromHashmapComputesDimensionsAndScale) {
  UnitMap map;
  map.emplace_back(UnitEntry{make_unit("foot", "ft", 0.3048, kLength), 2.0});
  map.emplace_back(UnitEntry{base_unit(7), -1.0});
  map.emplace_back(UnitEntry{base_unit(4), 0.0});
  UnitCollection c = UnitCollection::from_single_unit_hashmap(std::move(map));
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(c.dimensions[5], 2.0);
  EXPECT_EQ(c.dimensions[7], -1.0);
  EXPECT_EQ(c.dimensions[4], 0.0);
  EXPECT_EQ(c.scale, std::pow(0.3048, 2.0));
}

TEST(UnitCollection, BaseUnitsOfNewtonHaveEightEntries) {
  UnitCollection n = UnitCollection::from_single_unit(make_unit("newton", "N", 1.0, kForce));
  // This scale is set by hand so the test can show that get_base_units does not carry it over.
  n.scale = 3.5;
  // The result has an entry for each of the eight base units, zero exponents included, with
  // exponents taken from the newton's dimensions and scale 1.
  UnitCollection b = n.get_base_units();
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b.scale, 1.0);
  EXPECT_EQ(exponent_of(b, base_unit(4)), 1.0);
  EXPECT_EQ(exponent_of(b, base_unit(5)), 1.0);
  EXPECT_EQ(exponent_of(b, base_unit(7)), -2.0);
  // The base units the newton does not involve are still present, with exponent 0.
  for (std::size_t i : {0u, 1u, 2u, 3u, 6u}) EXPECT_EQ(exponent_of(b, base_unit(i)), 0.0);
}

TEST(UnitCollection, BaseUnitsOfEmptyAreAllZero) {
  // Even a default, empty collection yields all eight base units at exponent 0.
  UnitCollection b = UnitCollection().get_base_units();
  ASSERT_EQ(b.size(), 8u);
  for (const UnitEntry& e : b.units) EXPECT_EQ(e.exponent, 0.0);
}

// Two components and whether they are one dimension exponent.
struct ComponentCase {
  // Label printed with a failing expectation.
  const char* what;
  double a;
  double b;
  // Expected result of every comparison the loop makes, in both argument orders.
  bool same;
};

// The cases put the tolerance between 60 and 70 epsilons of 1 near 0.5 and between 60 and 70
// epsilons of 1000 near 1000, so it grows with magnitude. Infinities match only when they are
// equal, and NaN matches nothing, not even itself.
TEST(SameDimensions, RoundingIsTheSameDimensionAndAnythingMoreIsNot) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double eps = std::numeric_limits<double>::epsilon();
  // The same three terms summed in two orders round to neighbouring doubles, which is the kind of
  // difference the tolerance must absorb.
  const double six_tenths_left = (0.1 + 0.2) + 0.3;
  const double six_tenths_right = 0.1 + (0.2 + 0.3);
  ASSERT_NE(six_tenths_left, six_tenths_right);  // the premise: order of addition shows
  // Cancellation leaves a tiny nonzero residue that should still count as exponent 0.
  const double near_zero = (0.1 + 0.2) - 0.3;
  ASSERT_NE(near_zero, 0.0);
  // clang-format off
  const ComponentCase cases[] = {
      {"equal",                          0.6,               0.6,                     true},
      {"signed zeros",                   0.0,               -0.0,                    true},
      {"sums in two orders",             six_tenths_left,   six_tenths_right,        true},
      {"a cancelling sum and zero",      near_zero,         0.0,                     true},
      {"a few ulps apart",               0.6,               std::nextafter(std::nextafter(0.6, 1.0), 1.0), true},
      {"a few ulps of a large exponent", 1000.3,            std::nextafter(1000.3, 0.0), true},
      {"60 epsilons of 1 apart",         0.5,               0.5 + 60 * eps,          true},
      {"70 epsilons of 1 apart",         0.5,               0.5 + 70 * eps,          false},
      {"60 epsilons of 1000 apart",      1000.0,            1000.0 + 60000 * eps,    true},
      {"70 epsilons of 1000 apart",      1000.0,            1000.0 + 70000 * eps,    false},
      {"a billionth apart",              0.6,               0.6 + 1e-9,              false},
      {"different whole exponents",      1.0,               2.0,                     false},
      {"huge whole exponents one apart", 1e15,              1e15 + 1.0,              false},
      {"infinities",                     inf,               inf,                     true},
      {"opposite infinities",            inf,               -inf,                    false},
      {"infinity and the largest float", inf,               1.7976931348623157e308,  false},
      {"NaN and itself",                 nan,               nan,                     false},
      {"NaN and zero",                   nan,               0.0,                     false},
  };
  // clang-format on
  for (const ComponentCase& c : cases) {
    EXPECT_EQ(single_unit::same_dimension_component(c.a, c.b), c.same) << c.what;
    // The comparison must be symmetric, so each pair is checked with its arguments swapped as
    // well.
    EXPECT_EQ(single_unit::same_dimension_component(c.b, c.a), c.same) << c.what << ", swapped";
    // Both vectors hold length 1 and differ only at index 3, so same_dimensions must agree with
    // the per-component test.
    Dimensions a = kLength;
    Dimensions b = kLength;
    a[3] = c.a;
    b[3] = c.b;
    EXPECT_EQ(single_unit::same_dimensions(a, b), c.same) << c.what;
    // Negating every component of b must make opposite_dimensions(a, -b) give the same answer as
    // same_dimensions(a, b).
    Dimensions minus_b = b;
    for (double& x : minus_b) x = -x;
    EXPECT_EQ(single_unit::opposite_dimensions(a, minus_b), c.same) << c.what;
  }
}

// Only the dimension test tolerates rounding. identical_dimensions and SingleUnit equality compare
// exactly, so a rounded 0.6 and a written 0.6 give two distinct units.
TEST(SameDimensions, UnitIdentityStaysExact) {
  const double recomputed = (0.1 + 0.2) + 0.3;
  Dimensions rounded{0, 0, 0, 0, 0, recomputed, 0, 0};
  Dimensions written{0, 0, 0, 0, 0, 0.6, 0, 0};
  EXPECT_TRUE(single_unit::same_dimensions(rounded, written));
  EXPECT_FALSE(single_unit::identical_dimensions(rounded, written));
  EXPECT_FALSE(make_unit("root", "rt", 1.0, rounded) == make_unit("root", "rt", 1.0, written));
}

TEST(CheckSatisfiesBaseUnits, FractionalDimensionsUpToRounding) {
  // Whole exponents of units with fractional dimensions: 3 x 0.1 is not 0.3 exactly.
  SingleUnit tenth = make_unit("tenth", "tn", 1.0, Dimensions{0, 0, 0, 0, 0, 0.1, 0, 0});
  // Each CombinationEntry pairs a unit definition with a whole exponent; here the tenth is cubed.
  std::vector<CombinationEntry> comb{{&tenth.def(), 3}};
  // The premise: 3 × 0.1 rounds to a double other than 0.3, so only a tolerant comparison accepts
  // the first target.
  ASSERT_NE(3.0 * 0.1, 0.3);
  EXPECT_TRUE(check_satisfies_base_units(comb, Dimensions{0, 0, 0, 0, 0, 0.3, 0, 0}));
  EXPECT_FALSE(check_satisfies_base_units(comb, Dimensions{0, 0, 0, 0, 0, 0.4, 0, 0}));
}

TEST(CheckSatisfiesBaseUnits, NewtonPerMeterIsMassPerTimeSquared) {
  SingleUnit newton = make_unit("newton", "N", 1.0, kForce);
  // newton^1 × meter^-1 gives kg·m·s^-2 / m = kg·s^-2.
  std::vector<CombinationEntry> comb{{&newton.def(), 1}, {&base_unit(5).def(), -1}};
  EXPECT_TRUE(check_satisfies_base_units(comb, Dimensions{0, 0, 0, 0, 1, 0, 0, -2}));
  EXPECT_FALSE(check_satisfies_base_units(comb, Dimensions{0, 0, 0, 0, 1, 0, 0, -1}));
  // A nonzero combination does not satisfy all-zero dimensions.
  EXPECT_FALSE(check_satisfies_base_units(comb, Dimensions{}));
  // An empty combination sums to zero dimensions: it satisfies only the all-zero target and not
  // length.
  EXPECT_TRUE(check_satisfies_base_units({}, Dimensions{}));
  EXPECT_FALSE(check_satisfies_base_units({}, kLength));
}

// Ten entries, with exponents 0 to 9, so the order can be read back from the exponents.
TEST(SmallVector, GrowsBeyondInlineCapacityAndKeepsOrder) {
  UnitMap map;
  std::vector<SingleUnit> units;
  for (int i = 0; i < 10; ++i) {
    units.push_back(make_unit(("u" + std::to_string(i)).c_str(), "u", 1.0, kLength));
    map.emplace_back(UnitEntry{units.back(), double(i)});
  }
  UnitMap copy = map;
  // Erasing index 3 shifts later entries down: the entry now at index 3 has exponent 4.
  copy.erase(copy.begin() + 3);
  ASSERT_EQ(copy.size(), 9u);
  EXPECT_EQ(copy[3].exponent, 4.0);
  // After the move, all nine remaining entries are still there in order, with exponent 9 last.
  UnitMap moved = std::move(copy);
  EXPECT_EQ(moved.size(), 9u);
  EXPECT_EQ(moved[8].exponent, 9.0);
}

}  // namespace
}  // namespace quarmel::unit
