// Quantities from text ("55 mi/hr"), the automatic prefix, and what a dimension is called.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quantity/compact.hh"
#include "quantity/construction.hh"
#include "quantity/conversion.hh"
#include "quantity/quantity_text.hh"
#include "unit/dimension_text.hh"
#include "unit/render.hh"

namespace quarmel {
namespace {

using quantity::QuarmelRecord;

// The expected result when a decimal exponent is past the range of double: reading saturates to
// infinity instead of failing, as the "1e400" cases show.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares the bytes of the two doubles, so -0.0 and 0.0 count as different; with ==, the cases
// that expect -0.0 ("-1e-400", "-0") would pass with either sign.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The unit comes from parsing the text; whatever value the parse gave is then replaced by `value`,
// so one unit text serves any number.
QuarmelRecord of(double value, std::string_view unit) {
  auto r = quantity::from_unit_text(unit);
  EXPECT_TRUE(r.ok()) << unit;
  QuarmelRecord q = *r;
  q.value = value;
  return q;
}

// `length` is the count of bytes the number takes: "-40 °F" gives 3 and stops at the space. An "e"
// counts only when digits follow it, with or without a sign, so "3eV", "3e" and "2e-" each take 1.
// Magnitudes below the smallest double keep their sign: "-1e-400" gives -0.0.
TEST(LeadingNumber, ReadsTheDecimalFormOnly) {
  struct Case {
    std::string_view text;
    double value;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"55 mi/hr", 55.0, 2},    {"-40 °F", -40.0, 3},
      {"+7", 7.0, 2},           {"6.02214076e23 1/mol", 6.02214076e23, 13},
      {"1.5e-3 kg", 1.5e-3, 6}, {"1E+2", 100.0, 4},
      {".5s", 0.5, 2},          {"5.", 5.0, 2},
      {"3m", 3.0, 1},           {"3eV", 3.0, 1},  // an "e" without digits begins the unit
      {"3e", 3.0, 1},           {"2e-", 2.0, 1},
      {"0.1", 0.1, 3},          {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},     {"1e-400", 0.0, 6},
      {"-1e-400", -0.0, 7},     {"-0", -0.0, 2},
  };
  for (const Case& c : cases) {
    const auto n = quantity::read_leading_number(c.text);
    ASSERT_TRUE(n.has_value()) << c.text;
    // The comparison is by bits, so each case also checks the sign of a zero result.
    EXPECT_TRUE(same_bits(n->value, c.value)) << c.text << " gave " << n->value;
    EXPECT_EQ(n->length, c.length) << c.text;
  }
}

TEST(LeadingNumber, RefusesWhatIsNoDecimalNumber) {
  // No whitespace is skipped (" 3" is refused), a lone sign or point is no number, a leading
  // exponent is no number, and "inf" and "nan" are not read as words.
  for (std::string_view text : {"", ".", "-", "+", "e5", "inf", "nan", "m", "-.", "°C", " 3"}) {
    EXPECT_FALSE(quantity::read_leading_number(text).has_value()) << text;
  }
}

TEST(LeadingNumber, AHugeExponentSaturatesInsteadOfOverflowing) {
  // An exponent of one hundred nines does not fit any integer type, so the reader has to clamp it
  // and not wrap around to a small or negative power.
  const std::string big = "1e" + std::string(100, '9');
  EXPECT_EQ(quantity::read_leading_number(big)->value, kInf);
  const std::string tiny = "1e-" + std::string(100, '9');
  EXPECT_EQ(quantity::read_leading_number(tiny)->value, 0.0);
  // Many leading zeros in the fraction move the leading digit down, not up.
  const std::string small = "0." + std::string(400, '0') + "1";
  EXPECT_EQ(quantity::read_leading_number(small)->value, 0.0);
}

// Space around the text is trimmed, a missing number means 1.0, and a number with no unit gives
// the empty unit. "1/mol" keeps its "1" as part of the unit.
TEST(QuantityText, SplitsTheNumberFromTheUnit) {
  struct Case {
    std::string_view text;
    double value;
    std::string_view unit;
  };
  const std::vector<Case> cases = {
      {"55 mi/hr", 55.0, "mi/hr"},
      {" 2.5 km ", 2.5, "km"},
      {"3m", 3.0, "m"},
      {"-40 °F", -40.0, "°F"},
      {"1e3", 1000.0, ""},
      {"km/hr", 1.0, "km/hr"},
      {"1/mol", 1.0, "1/mol"},
      {"6.02214076e23 1/mol", 6.02214076e23, "1/mol"},
  };
  for (const Case& c : cases) {
    auto q = quantity::from_quantity_text(c.text);
    ASSERT_TRUE(q.ok()) << c.text;
    EXPECT_EQ(q->value, c.value) << c.text;
    // The expected text is the parser's own rendering of the unit alone, so the test depends only
    // on the split and not on how units are written; the empty unit renders as "[]".
    const std::string expected =
        c.unit.empty() ? std::string("[]") : unit::as_string(*of(1.0, c.unit).unit);
    EXPECT_EQ(unit::as_string(*q->unit), expected) << c.text;
  }
}

TEST(QuantityText, RefusesAnUnreadableUnitWithTheParsersNote) {
  // "first" holds the whole unit part after the number, and the note names the piece the parser
  // could not read.
  auto q = quantity::from_quantity_text("55 mi/hrr");
  ASSERT_TRUE(q.is_error());
  EXPECT_EQ(q.error().kind, error::Kind::UnitNotFound);
  EXPECT_EQ(q.error().first, "mi/hrr");
  EXPECT_NE(q.error().note.find("hrr"), std::string::npos);
  // Text made only of spaces has no unit to find, so it fails as UnitNotFound and not as a bad
  // number.
  auto empty = quantity::from_quantity_text("  ");
  ASSERT_TRUE(empty.is_error());
  EXPECT_EQ(empty.error().kind, error::Kind::UnitNotFound);
}

// The prefix is chosen so that the magnitude lands in [1, 1000): 150 cm becomes 1.5 m, 0.001 kg
// becomes 1 g, and -2.5e7 W becomes -25 MW because only the absolute value picks the prefix.
TEST(Compact, PicksThePowerOfAThousandThatFits) {
  struct Case {
    double value;
    std::string_view unit;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {1500, "m", "km"}, {0.0000012, "s", "us"}, {1, "m", "m"},    {999, "m", "m"},
      {1500, "g", "kg"}, {0.001, "kg", "g"},     {150, "cm", "m"}, {-2.5e7, "W", "MW"},
      {3e35, "m", "Qm"}, {3e-35, "m", "qm"},     {1e4, "Ω", "kΩ"}, {0.25, "L", "mL"},
  };
  // Every power of 1000 is a rung: 5 x 1000^k metres is 5 of the k-th prefix.
  const char* const rungs[] = {"qm", "rm", "ym", "zm", "am", "fm", "pm", "nm", "um", "mm", "m",
                               "km", "Mm", "Gm", "Tm", "Pm", "Em", "Zm", "Ym", "Rm", "Qm"};
  // k runs from -10 to 10, so rungs[k + 10] maps k = -10 to "qm" and k = 1 (5000 m) to "km".
  for (int k = -10; k <= 10; ++k) {
    const QuarmelRecord q = of(5.0 * std::pow(1000.0, k), "m");
    auto compact = quantity::to_compact(q);
    EXPECT_EQ(unit::as_string(*compact->unit), "[" + std::string(rungs[k + 10]) + "]") << k;
    EXPECT_GE(std::fabs(compact->value), 1.0) << k;
    EXPECT_LT(std::fabs(compact->value), 1000.0) << k;
  }
  for (const Case& c : cases) {
    const QuarmelRecord q = of(c.value, c.unit);
    auto compact = quantity::to_compact(q);
    ASSERT_TRUE(compact.ok()) << c.value << " " << c.unit;
    EXPECT_EQ(unit::as_string(*compact->unit), "[" + std::string(c.expected) + "]")
        << c.value << " " << c.unit;
    // The value must equal, bit for bit, a plain conversion to the expected unit. Being close is
    // not enough.
    auto expected = quantity::as_unit_internal(q, of(1.0, c.expected).unit);
    EXPECT_TRUE(same_bits(compact->value, expected->value)) << c.value << " " << c.unit;
  }
}

TEST(Compact, LeavesOtherUnitsAndValuesAsTheyAre) {
  // Nothing changes for compound or powered units, non-metric or offset units, currency,
  // dimensionless values, byte, zero, infinity or NaN; the bits of the value stay the same too.
  const std::vector<QuarmelRecord> cases = {
      of(1500, "km/hr"), of(1500, "m2"),
      of(1500, "hr"),    of(1500, "ft"),
      of(1500, "°C"),    of(0.0, "m"),
      of(kInf, "m"),     of(std::nan(""), "m"),
      of(1500, "USD"),   quantity::dimensionless(1500),
      of(1500, "byte"),
  };
  for (const QuarmelRecord& q : cases) {
    auto compact = quantity::to_compact(q);
    ASSERT_TRUE(compact.ok());
    EXPECT_EQ(unit::as_string(*compact->unit), unit::as_string(*q.unit));
    EXPECT_TRUE(same_bits(compact->value, q.value));
  }
  // A custom unit that only shares a catalogue name keeps its own unit.
  const QuarmelRecord fake = quantity::custom("meter", "m", of(1.0, "ft"));
  QuarmelRecord many = fake;
  many.value = 1500;
  auto compact = quantity::to_compact(many);
  EXPECT_EQ(compact->unit->units.begin()->unit.scale(), fake.unit->units.begin()->unit.scale());
}

// Positive exponents go above the slash and negative ones below it, and a denominator with more
// than one part is put in parentheses. kind_of gives "" when no kind name fits, for example with a
// fractional power or with currency.
TEST(DimensionText, WritesTheDimensionOverTheBaseNames) {
  struct Case {
    std::string_view unit;
    std::string_view text;
    std::string_view kind;
  };
  const std::vector<Case> cases = {
      {"m/s", "length/time", "speed"},
      {"Pa", "mass/(length*time^2)", "pressure"},
      {"J", "mass*length^2/time^2", "energy"},
      {"Hz", "1/time", "frequency"},
      {"V", "mass*length^2/(current*time^3)", "voltage"},
      {"km/m", "dimensionless", "dimensionless"},
      {"m^0.5", "length^0.5", ""},
      {"USD/kg", "currency/mass", ""},
  };
  for (const Case& c : cases) {
    const QuarmelRecord q = of(1.0, c.unit);
    EXPECT_EQ(unit::dimension_text(q.unit->dimensions), c.text) << c.unit;
    EXPECT_EQ(unit::kind_of(q.unit->dimensions), c.kind) << c.unit;
  }
}

}  // namespace
}  // namespace quarmel
