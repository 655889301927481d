// The quantity engines without Python: conversion, the operation tables and the shown form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "logquantity/display.hh"
#include "logquantity/operations.hh"
#include "quantity/construction.hh"
#include "quantity/conversion.hh"
#include "quantity/display.hh"
#include "quantity/operations.hh"
#include "unit/render.hh"

namespace quarmel {
namespace {

using quantity::QuarmelRecord;
using quantity::Side;

// Tests the quantity and log-quantity engines directly in C++: unit conversion with temperature
// offsets, sums, products and powers with their error kinds and texts, and the shown text form.
// Each test builds its operands through quantity_of, which parses a unit text and sets the value,
// or through the log-unit lookup. It then calls one engine function and checks the result's value
// and unit text, or the error's kind and its first and second texts. Results of plain scaling and
// offsets are compared exactly, while log-quantity results are compared within a tolerance.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The temperature scales as the catalogue defines them: a value v is v x scale - offset
// kelvin. Absolute zero is -459.67 °F, so the Fahrenheit offset is -459.67 x 5/9 to the
// nearest double.
constexpr double kCelsiusOffset = -273.15;
constexpr double kFahrenheitScale = 5.0 / 9.0;
constexpr double kFahrenheitOffset = -255.37222222222223;

// On a parse failure this records a non-fatal failure and returns a default record, so the test
// goes on. The value is written into the parsed record before it is moved out.
QuarmelRecord quantity_of(double value, std::string_view unit_text) {
  auto r = quantity::from_unit_text(unit_text);
  EXPECT_TRUE(r.ok()) << unit_text;
  if (!r.ok()) return QuarmelRecord{};
  r->value = value;
  return std::move(r).value();
}

// Checks both that the unit lists no entries and that every dimension is zero, so a unit that
// cancelled must also be empty, not just zero-dimensioned.
void expect_dimensionless(const QuarmelRecord& q) {
  EXPECT_TRUE(q.unit->empty()) << unit::as_string(*q.unit);
  for (double d : q.unit->dimensions) EXPECT_EQ(d, 0.0);
}

struct ConversionCase {
  double value;
  const char* from;
  const char* to;
  double expected;
};

// 20 °C into K is 20 x 1 - (-273.15) = 293.15. The squared, reciprocal and product cases show that
// only a plain temperature unit gets its offset applied.
TEST(ConvertedValue, ShiftsTheZeroOnlyBetweenPlainTemperatures) {
  const ConversionCase cases[] = {
      {20.0, "°C", "K", 293.15},
      {0.0, "°C", "K", 273.15},
      {293.15, "K", "°C", 293.15 - 273.15},
      // A squared or reciprocal degree measures differences: it scales and never shifts.
      {4.0, "°C2", "K2", 4.0},
      {1.0, "1/°C", "1/K", 1.0},
      {2.0, "°C.m", "K.m", 2.0},
      // Equal offsets cancel: °C into °C moves nothing.
      {0.1, "°C", "°C", 0.1},
  };
  for (const ConversionCase& c : cases) {
    // Only the unit of the target record is used, so its value of 1 does not matter.
    auto value =
        quantity::converted_value(quantity_of(c.value, c.from), *quantity_of(1.0, c.to).unit);
    ASSERT_TRUE(value.ok()) << c.from << " -> " << c.to;
    EXPECT_EQ(*value, c.expected) << c.value << " " << c.from << " -> " << c.to;
  }
}

TEST(ConvertedValue, AppliesOffsetsInTheOrderProductSubtractionAdditionDivision) {
  for (double celsius : {1.0, -40.0, 37.5, 100.0}) {
    auto value =
        quantity::converted_value(quantity_of(celsius, "°C"), *quantity_of(1.0, "°F").unit);
    ASSERT_TRUE(value.ok());
    // This fixes the exact order of operations so the result matches bit for bit. For -40 °C: -40
    // + 273.15 = 233.15, plus -255.372... gives -22.222..., and dividing by 5/9 gives -40.
    // EXPECT_NEAR then checks the familiar formula.
    const double expected =
        (kFahrenheitOffset + (celsius * 1.0 - kCelsiusOffset)) / kFahrenheitScale;
    EXPECT_EQ(*value, expected) << celsius;
    EXPECT_NEAR(*value, celsius * 9.0 / 5.0 + 32.0, 1e-9) << celsius;
  }
}

// The error carries both unit texts in bracket form, with the converted quantity's unit first.
TEST(ConvertedValue, RefusesAnotherDimensionWithBothUnitTexts) {
  auto value = quantity::converted_value(quantity_of(1.0, "km"), *quantity_of(1.0, "s").unit);
  ASSERT_TRUE(value.is_error());
  EXPECT_EQ(value.error().kind, error::Kind::IncompatibleUnits);
  EXPECT_EQ(value.error().first, "[km]");
  EXPECT_EQ(value.error().second, "[s]");
}

// Side says where self stands. With Right, subtract computes 500 m - 1 km = -0.5 km. In every case
// the result keeps self's unit, km.
TEST(QuantitySum, CountsTheOtherOperandInSelfsScale) {
  struct Case {
    quantity::Outcome (*op)(const QuarmelRecord&, const QuarmelRecord&, Side);
    Side side;
    double expected;  // 1 km with 500 m, in km
  };
  const Case cases[] = {
      {quantity::add, Side::Left, 1.5},
      {quantity::add, Side::Right, 1.5},
      {quantity::subtract, Side::Left, 0.5},
      {quantity::subtract, Side::Right, -0.5},
  };
  const QuarmelRecord km = quantity_of(1.0, "km");
  const QuarmelRecord m = quantity_of(500.0, "m");
  for (const Case& c : cases) {
    auto r = c.op(km, m, c.side);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->value, c.expected);
    EXPECT_EQ(unit::as_string(*r->unit), "[km]");
  }
}

// Whatever the side, the error's first text is self's unit and the second is the other operand's.
TEST(QuantitySum, OfAnotherDimensionIsIncompatibleWithSelfsUnitFirst) {
  for (auto op : {quantity::add, quantity::subtract}) {
    for (Side side : {Side::Left, Side::Right}) {
      auto r = op(quantity_of(1.0, "km"), quantity_of(1.0, "s"), side);
      ASSERT_TRUE(r.is_error());
      EXPECT_EQ(r.error().kind, error::Kind::IncompatibleUnits);
      EXPECT_EQ(r.error().first, "[km]");
      EXPECT_EQ(r.error().second, "[s]");
    }
  }
}

TEST(QuantityProduct, IsNormalisedSoThatEqualDimensionsCancel) {
  const QuarmelRecord km = quantity_of(1.0, "km");
  const QuarmelRecord m = quantity_of(1.0, "m");

  // With self on the left this is 1 km / 1 m = 1000. With Right it is 1 m / 1 km = 0.001, and both
  // results come out dimensionless.
  auto km_per_m = quantity::divide(km, m, Side::Left);
  ASSERT_TRUE(km_per_m.ok());
  EXPECT_EQ(km_per_m->value, 1000.0);
  expect_dimensionless(*km_per_m);

  auto m_per_km = quantity::divide(km, m, Side::Right);
  ASSERT_TRUE(m_per_km.ok());
  EXPECT_EQ(m_per_km->value, 0.001);
  expect_dimensionless(*m_per_km);

  // 90 km/hr for 2 hr: the hours cancel, 180 km remain.
  auto distance =
      quantity::multiply(quantity_of(90.0, "km/hr"), quantity_of(2.0, "hr"), Side::Left);
  ASSERT_TRUE(distance.ok());
  EXPECT_EQ(distance->value, 180.0);
  EXPECT_EQ(unit::as_string(*distance->unit), "[km]");
}

// A dimensionless base follows the IEEE rules for pow, so 1 ** NaN and 1 ** inf both give 1, not
// NaN.
TEST(QuantityPower, OfABareNumberFollowsIeeeAndKeepsZeroDimensions) {
  struct Case {
    double base;
    double exponent;
    double expected;
  };
  const Case cases[] = {
      {2.0, kInf, kInf}, {0.5, kInf, 0.0}, {2.0, -kInf, 0.0},
      {2.0, kNaN, kNaN}, {1.0, kNaN, 1.0}, {1.0, kInf, 1.0},
  };
  for (const Case& c : cases) {
    auto r = quantity::power(quantity::dimensionless(c.base), quantity::dimensionless(c.exponent));
    ASSERT_TRUE(r.ok()) << c.base << " ** " << c.exponent;
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(r->value)) << c.base << " ** " << c.exponent;
    } else {
      EXPECT_EQ(r->value, c.expected) << c.base << " ** " << c.exponent;
    }
    expect_dimensionless(*r);
  }
}

TEST(QuantityPower, OfAUnitByAnUnrepresentableExponentNamesTheOperation) {
  struct Case {
    double exponent;
    const char* operation;
  };
  // Each case is rejected as UnrepresentableUnit, and the operation text writes the exponent in
  // its shortest positional form.
  const Case cases[] = {
      {kNaN, "[m] ** NaN"},
      {kInf, "[m] ** inf"},
      {9007199254740992.0, "[m] ** 9007199254740992"},  // 2**53
  };
  for (const Case& c : cases) {
    auto r = quantity::power(quantity_of(1.0, "m"), quantity::dimensionless(c.exponent));
    ASSERT_TRUE(r.is_error()) << c.operation;
    EXPECT_EQ(r.error().kind, error::Kind::UnrepresentableUnit);
    EXPECT_EQ(r.error().first, c.operation);
  }
}

// The exponent's unit comes first and "[]" second, the dimensionless unit an exponent must have.
TEST(QuantityPower, RefusesAnExponentWithAUnit) {
  auto r = quantity::power(quantity_of(2.0, "m"), quantity_of(2.0, "s"));
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().kind, error::Kind::IncompatibleUnits);
  EXPECT_EQ(r.error().first, "[s]");
  EXPECT_EQ(r.error().second, "[]");
}

TEST(ShownForm, OfASpeedKeepsItsUnitAndValue) {
  QuarmelRecord speed = quantity_of(90.0, "km/hr");
  // Empty options keep the stored value and unit. text_internal then joins the number text and the
  // bracketed unit with a space.
  auto shown = quantity::shown_form(speed, {});
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->value, 90.0);
  EXPECT_EQ(unit::as_string(*shown->unit), "[km/hr]");
  auto text = quantity::text_internal(speed, {});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "90 [km/hr]");
}

// A decibel is a tenth of a bel: its ratio base is 10^(1/10).
TEST(LogQuantitySum, OfTwoLevelsAddsTheirCountsInSelfsUnit) {
  auto db = logquantity::from_unit_text("dB");
  auto bel = logquantity::from_unit_text("B");
  ASSERT_TRUE(db.ok() && bel.ok());
  const logquantity::LogQuarmelRecord three_db{db->unit, 3.0};
  // The Operand form used for a level is true, an unused number and a level. Further down, a plain
  // number is false, the number and an empty level.
  const logquantity::Operand two_bel{true, 0.0, {bel->unit, 2.0}};

  // Worked: 2 B is 20 dB, so the sum is 3 + 20 = 23 dB. With Right the difference is 20 - 3 = 17.
  // Three decibels read in bels is 0.3.
  auto sum = logquantity::add(three_db, two_bel, Side::Left);
  ASSERT_TRUE(std::holds_alternative<logquantity::LogQuarmelRecord>(sum));
  const auto& level = std::get<logquantity::LogQuarmelRecord>(sum);
  EXPECT_EQ(level.unit.symbol, "dB");
  EXPECT_NEAR(level.value, 23.0, 1e-12);

  auto difference = logquantity::subtract(three_db, two_bel, Side::Right);
  ASSERT_TRUE(std::holds_alternative<logquantity::LogQuarmelRecord>(difference));
  EXPECT_NEAR(std::get<logquantity::LogQuarmelRecord>(difference).value, 17.0, 1e-12);

  EXPECT_NEAR(logquantity::as_number(three_db, *bel), 0.3, 1e-15);
}

TEST(LogQuantitySum, WithAPlainNumberIsARatio) {
  auto db = logquantity::from_unit_text("dB");
  ASSERT_TRUE(db.ok());
  const logquantity::LogQuarmelRecord ten_db{db->unit, 10.0};  // a ratio of 10
  struct Case {
    logquantity::Outcome (*op)(const logquantity::LogQuarmelRecord&, const logquantity::Operand&,
                               Side);
    Side side;
    double expected;  // 10 dB with the number 20
  };
  // Ten dB is the ratio 10. So add gives 10 + 20 = 30, subtract Left gives 10 - 20 = -10, and
  // subtract Right gives 20 - 10. Power Left gives 10^20 and power Right gives 20^10 = 1.024e13,
  // each compared with a relative tolerance of 1e-13.
  const Case cases[] = {
      {logquantity::add, Side::Left, 30.0},       {logquantity::add, Side::Right, 30.0},
      {logquantity::subtract, Side::Left, -10.0}, {logquantity::subtract, Side::Right, 10.0},
      {logquantity::power, Side::Left, 1e20},     {logquantity::power, Side::Right, 1.024e13},
  };
  const logquantity::Operand twenty{false, 20.0, {}};
  for (const Case& c : cases) {
    auto r = c.op(ten_db, twenty, c.side);
    ASSERT_TRUE(std::holds_alternative<double>(r));
    EXPECT_NEAR(std::get<double>(r), c.expected, std::fabs(c.expected) * 1e-13);
  }
  EXPECT_EQ(logquantity::text(ten_db), "10 [dB]");
}

TEST(LogQuantityUnit, UnknownNameIsALookupFailureWithTheText) {
  // The failure keeps the unmatched input text as its first text.
  auto r = logquantity::from_unit_text("decibels");
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().kind, error::Kind::LogUnitNotFound);
  EXPECT_EQ(r.error().first, "decibels");
}

}  // namespace
}  // namespace quarmel
