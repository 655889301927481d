// Unit algebra of collections: products, quotients, powers, base units and the dimension test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "unit/collection.hh"

namespace quarmel::unit {
namespace {

SingleUnit make_unit(const char* name, const char* symbol, double scale, Dimensions d,
                     double offset = 0.0) {
  return SingleUnit::make(name, symbol, offset, scale, d);
}

constexpr Dimensions kLength{0, 0, 0, 0, 0, 1, 0, 0};
constexpr Dimensions kTime{0, 0, 0, 0, 0, 0, 0, 1};
constexpr Dimensions kMass{0, 0, 0, 0, 1, 0, 0, 0};
constexpr Dimensions kForce{0, 0, 0, 0, 1, 1, 0, -2};

double exponent_of(const UnitCollection& c, const SingleUnit& u) {
  const UnitEntry* e = find_unit(c.units, u);
  return e ? e->exponent : std::nan("");
}

TEST(SingleUnit, EqualityComparesEveryField) {
  SingleUnit a = make_unit("millimeter", "mm", 0.001, kLength);
  SingleUnit b = make_unit("millimeter", "mm", 0.001, kLength);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a == make_unit("millimeter", "MM", 0.001, kLength));
  EXPECT_FALSE(a == make_unit("millimeter", "mm", 0.002, kLength));
  EXPECT_FALSE(a == make_unit("millimeter", "mm", 0.001, kTime));
  EXPECT_EQ(make_unit("x", "x", 1, kLength, -0.0), make_unit("x", "x", 1, kLength, 0.0));
}

TEST(SingleUnit, NanScaleIsUnequalToItself) {
  SingleUnit nan_unit = make_unit("nan", "nan", std::nan(""), kLength);
  EXPECT_FALSE(nan_unit == nan_unit);
  UnitMap map;
  map.emplace_back(UnitEntry{nan_unit, 1.0});
  EXPECT_EQ(find_unit(map, nan_unit), nullptr);
}

TEST(SingleUnit, GramAndKilogramAreDifferentKeys) {
  SingleUnit gram = make_unit("gram", "g", 0.001, kMass);
  UnitCollection c = UnitCollection::from_single_unit(gram) *
                     UnitCollection::from_single_unit(base_unit(4));
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.dimensions[4], 2.0);
}

TEST(UnitCollection, MeterTimesInverseMeterIsEmpty) {
  auto m = UnitCollection::from_single_unit(base_unit(5));
  UnitCollection c = m * m.pow(-1.0);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.scale, 1.0);
  for (double d : c.dimensions) EXPECT_EQ(d, 0.0);
}

TEST(UnitCollection, FootTimesInverseFootCarriesScale) {
  auto ft = UnitCollection::from_single_unit(make_unit("foot", "ft", 0.3048, kLength));
  UnitCollection c = ft * ft.pow(-1.0);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.scale, 0.9999999999999999);
}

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
  UnitCollection c = m / (m * s);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(exponent_of(c, base_unit(7)), -1.0);
  EXPECT_EQ(c.dimensions[5], 0.0);
  EXPECT_EQ(c.dimensions[7], -1.0);
}

TEST(UnitCollection, UntouchedZeroEntrySurvivesMultiplication) {
  auto zero_m = UnitCollection::from_single_unit(base_unit(5)).pow(0.0);
  UnitCollection c = zero_m * UnitCollection::from_single_unit(base_unit(7));
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(exponent_of(c, base_unit(5)), 0.0);
}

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
  n.scale = 3.5;
  UnitCollection b = n.get_base_units();
  ASSERT_EQ(b.size(), 8u);
  EXPECT_EQ(b.scale, 1.0);
  EXPECT_EQ(exponent_of(b, base_unit(4)), 1.0);
  EXPECT_EQ(exponent_of(b, base_unit(5)), 1.0);
  EXPECT_EQ(exponent_of(b, base_unit(7)), -2.0);
  for (std::size_t i : {0u, 1u, 2u, 3u, 6u}) EXPECT_EQ(exponent_of(b, base_unit(i)), 0.0);
}

TEST(UnitCollection, BaseUnitsOfEmptyAreAllZero) {
  UnitCollection b = UnitCollection().get_base_units();
  ASSERT_EQ(b.size(), 8u);
  for (const UnitEntry& e : b.units) EXPECT_EQ(e.exponent, 0.0);
}

TEST(CheckSatisfiesBaseUnits, NewtonPerMeterIsMassPerTimeSquared) {
  SingleUnit newton = make_unit("newton", "N", 1.0, kForce);
  std::vector<CombinationEntry> comb{{&newton.def(), 1}, {&base_unit(5).def(), -1}};
  EXPECT_TRUE(check_satisfies_base_units(comb, Dimensions{0, 0, 0, 0, 1, 0, 0, -2}));
  EXPECT_FALSE(check_satisfies_base_units(comb, Dimensions{0, 0, 0, 0, 1, 0, 0, -1}));
  EXPECT_FALSE(check_satisfies_base_units(comb, Dimensions{}));
  EXPECT_TRUE(check_satisfies_base_units({}, Dimensions{}));
  EXPECT_FALSE(check_satisfies_base_units({}, kLength));
}

TEST(SmallVector, GrowsBeyondInlineCapacityAndKeepsOrder) {
  UnitMap map;
  std::vector<SingleUnit> units;
  for (int i = 0; i < 10; ++i) {
    units.push_back(make_unit(("u" + std::to_string(i)).c_str(), "u", 1.0, kLength));
    map.emplace_back(UnitEntry{units.back(), double(i)});
  }
  UnitMap copy = map;
  copy.erase(copy.begin() + 3);
  ASSERT_EQ(copy.size(), 9u);
  EXPECT_EQ(copy[3].exponent, 4.0);
  UnitMap moved = std::move(copy);
  EXPECT_EQ(moved.size(), 9u);
  EXPECT_EQ(moved[8].exponent, 9.0);
}

}  // namespace
}  // namespace quarmel::unit
