// Log quantities: ratios, sums and conversions between log units; levels above a reference
// quantity: the reference table, conversions to and from quantities, gains and differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "logquantity/display.hh"
#include "logquantity/level.hh"
#include "logquantity/operations.hh"
#include "quantity/construction.hh"
#include "quantity/conversion.hh"
#include "unit/render.hh"

namespace quarmel::logquantity {
namespace {

LogQuarmelRecord log_of(const char* symbol, double value) {
  auto r = from_unit_text(symbol);
  EXPECT_TRUE(r.ok()) << symbol;
  // The value is set after parsing, so from_unit_text supplies only the unit and the given number
  // replaces whatever value the text produced.
  LogQuarmelRecord out = *r;
  out.value = value;
  return out;
}

// The first field says which part is used: true takes the log record and ignores the number, false
// takes the number and leaves the record empty.
Operand log_operand(const LogQuarmelRecord& r) { return Operand{true, 0.0, r}; }
Operand number_operand(double n) { return Operand{false, n, {}}; }

quantity::QuarmelRecord quantity_of_text(const char* text, double value) {
  auto q = quantity::from_unit_text(text);
  EXPECT_TRUE(q.ok()) << text;
  quantity::QuarmelRecord out = *q;
  out.value = value;
  return out;
}

// --- log quantities ---------------------------------------------------------------------------

TEST(LogQuantity, UnitsAndRatios) {
  // ratio_of gives the plain ratio that a log value stands for; one bel is a ratio of 10.
  EXPECT_EQ(ratio_of(log_of("B", 1)), 10.0);
  EXPECT_EQ(ratio_of(log_of("dB", 1)), 1.2589254117941673);
  EXPECT_EQ(ratio_of(log_of("Np", 1)), 2.718281828459045);
  // Lookup is exact and case-sensitive: a wrong case, an unknown prefix, the empty text and the
  // level symbol dBm are all refused, each with a message that quotes the text.
  for (const char* bad : {"db", "DB", "mB", "", "dBm"}) {
    auto r = from_unit_text(bad);
    ASSERT_TRUE(r.is_error()) << bad;
    EXPECT_EQ(r.error().message(), "Logarithmic ratio unit " + std::string(bad) + " not found");
  }
}

TEST(LogQuantity, SumsGoThroughTheRatioInTheLeftUnit) {
  const LogQuarmelRecord bel = log_of("B", 1);
  const LogQuarmelRecord three_db = log_of("dB", 3);
  // The right-hand 1 B is turned into the left unit through its ratio, log(10)/log(base of dB)
  // decibels, and added to 3 dB; the sum stays in dB.
  auto sum = add(three_db, log_operand(bel), Side::Left);
  ASSERT_TRUE(std::holds_alternative<LogQuarmelRecord>(sum));
  const LogQuarmelRecord& s = std::get<LogQuarmelRecord>(sum);
  EXPECT_EQ(s.unit.symbol, "dB");
  EXPECT_EQ(s.value, 3.0 + std::log(10.0) / std::log(three_db.unit.base));
  // A number meets the ratio and gives a ratio.
  auto plain = add(bel, number_operand(1), Side::Left);
  ASSERT_TRUE(std::holds_alternative<double>(plain));
  EXPECT_EQ(std::get<double>(plain), 11.0);
  // Side::Right puts the number on the left of the operation: 5 − 10 = −5.
  auto diff = subtract(bel, number_operand(5), Side::Right);
  EXPECT_EQ(std::get<double>(diff), -5.0);
}

TEST(LogQuantity, ConversionAndText) {
  // as_unit takes only the unit of its second argument; that argument's value 7 plays no part in
  // the result.
  const LogQuarmelRecord db = as_unit(log_of("B", 1), log_of("dB", 7));
  EXPECT_EQ(db.unit.symbol, "dB");
  EXPECT_EQ(db.value, std::log(10.0) / std::log(1.2589254117941673));
  EXPECT_EQ(text(log_of("Np", 0.5)), "0.5 [Np]");
  EXPECT_EQ(text(log_of("stn", -1.5)), "-1.5 [stn]");
  // A value of zero gives NaN, while 1 dB gives 1.26, its ratio rounded to three significant
  // figures.
  EXPECT_TRUE(std::isnan(round_sfig(log_of("dB", 0), 3)));
  EXPECT_EQ(round_sfig(log_of("dB", 1), 3), 1.26);
}

// --- levels -----------------------------------------------------------------------------------

LevelRecord level(const char* reference, double value) {
  // The text names the reference and the value is passed apart; the check reports which reference
  // failed to read.
  auto r = level_from_text(reference, value);
  EXPECT_TRUE(r.ok()) << reference;
  return *r;
}

TEST(Level, ReferencesBySymbolAndSpelling) {
  struct Case {
    const char* text;
    const char* symbol;
    LevelKind kind;
  };
  // Both the micro sign U+00B5 and the Greek mu U+03BC map to the reference dBuV, and dBSPL
  // without its space maps to dB SPL; only dBm and dBW are power levels.
  const std::vector<Case> cases = {
      {"dBm", "dBm", LevelKind::Power},        {"dBW", "dBW", LevelKind::Power},
      {"dBV", "dBV", LevelKind::Field},        {"dBuV", "dBuV", LevelKind::Field},
      {"dB\u00B5V", "dBuV", LevelKind::Field}, {"dB\u03BCV", "dBuV", LevelKind::Field},
      {"dB SPL", "dB SPL", LevelKind::Field},  {"dBSPL", "dB SPL", LevelKind::Field},
  };
  for (const Case& c : cases) {
    const LevelReference* r = find_level_reference(c.text);
    ASSERT_NE(r, nullptr) << c.text;
    EXPECT_EQ(r->symbol, c.symbol) << c.text;
    EXPECT_EQ(r->kind, c.kind) << c.text;
  }
  // A wrong case, an extra letter, a doubled space, bare dB, dBu and the empty text match no
  // reference; the lookup error's note then lists the known references.
  for (const char* bad : {"dB", "dbm", "DBM", "dBmW", "dB  SPL", "", "dBu"}) {
    EXPECT_EQ(find_level_reference(bad), nullptr) << bad;
    auto r = level_from_text(bad, 1.0);
    ASSERT_TRUE(r.is_error()) << bad;
    EXPECT_TRUE(r.error().is_lookup_error());
    EXPECT_NE(r.error().note.find("dBm, dBW, dBV"), std::string::npos);
  }
}

// Every reference's zero is its reference quantity, and a level goes to its quantity and
// back through the ratio's decibels: 10 log10 for power, 20 log10 for field quantities.
TEST(Level, QuantityAndBack) {
  struct Case {
    const char* reference;
    double level;
    const char* unit;
    double quantity;  // in `unit`
  };
  // Traced through the rule: 13 dBm is 10^(13/10) mW, 20 dBV is 10^(20/20) = 10 V, 40 dBuV is 10^2
  // uV, and 94 dB SPL is 0.00002·10^(94/20) Pa.
  const std::vector<Case> cases = {
      {"dBm", 13, "mW", std::pow(10.0, 1.3)},
      {"dBm", 0, "mW", 1.0},
      {"dBW", -30, "W", std::pow(10.0, -3.0)},
      {"dBV", 20, "V", 10.0},
      {"dBV", 6, "V", std::pow(10.0, 0.3)},
      {"dBuV", 40, "uV", 100.0},
      {"dB SPL", 94, "Pa", 0.00002 * std::pow(10.0, 94.0 / 20.0)},
  };
  for (const Case& c : cases) {
    const LevelRecord l = level(c.reference, c.level);
    auto q = quantity_of(l);
    ASSERT_TRUE(q.ok()) << c.reference;
    EXPECT_EQ(unit::as_string(*q->unit), std::string("[") + c.unit + "]") << c.reference;
    EXPECT_EQ(q->value, c.quantity) << c.reference << " " << c.level;
    auto back = level_from_quantity(*q, *l.reference);
    ASSERT_TRUE(back.ok()) << c.reference;
    // The way back goes through a logarithm and can lose the last bits, so it is compared within
    // 1e-12 rather than exactly.
    EXPECT_NEAR(back->value, c.level, 1e-12) << c.reference;
  }
}

TEST(Level, FromQuantitiesInOtherUnits) {
  const LevelReference& dbm = *find_level_reference("dBm");
  // A quantity in another unit of the same dimension is first brought to the reference unit: 1 W
  // is 1000 mW, and 10·log10(1000) gives 30 dBm.
  auto from_watts = level_from_quantity(quantity_of_text("W", 1.0), dbm);
  ASSERT_TRUE(from_watts.ok());
  EXPECT_EQ(from_watts->value, 30.0);
  // 0.01 J/s is 10 mW, which gives 10 dBm.
  auto from_joules = level_from_quantity(quantity_of_text("J/s", 0.01), dbm);
  ASSERT_TRUE(from_joules.ok());
  EXPECT_NEAR(from_joules->value, 10.0, 1e-12);
  // 1 Pa against the 0.00002 Pa reference gives 20·log10(1/0.00002), about 93.98 dB SPL.
  auto spl = level_from_quantity(quantity_of_text("Pa", 1.0), *find_level_reference("dBSPL"));
  ASSERT_TRUE(spl.ok());
  EXPECT_NEAR(spl->value, 93.97940008672037, 1e-12);
  // Zero and negative quantities give the logarithm's IEEE answers, never an error.
  auto zero = level_from_quantity(quantity_of_text("mW", 0.0), dbm);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->value, -std::numeric_limits<double>::infinity());
}

TEST(Level, QuantityOfTheWrongDimensionIsIncompatible) {
  struct Case {
    const char* unit;
    const char* reference;
    const char* message;
  };
  // The message names the quantity's unit first and then the reference's own unit, not the level
  // symbol.
  const std::vector<Case> cases = {
      {"m", "dBm", "[m] and [mW] are not compatible"},
      {"V", "dBW", "[V] and [W] are not compatible"},
      {"W", "dBV", "[W] and [V] are not compatible"},
      {"kg", "dB SPL", "[kg] and [Pa] are not compatible"},
  };
  for (const Case& c : cases) {
    auto r = level_from_quantity(quantity_of_text(c.unit, 1.0), *find_level_reference(c.reference));
    ASSERT_TRUE(r.is_error()) << c.unit;
    EXPECT_EQ(r.error().kind, error::Kind::IncompatibleUnits);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Level, ConversionBetweenReferences) {
  // 0 dBW is 1 W, or 1000 mW, so 30 dBm; 13 dBm becomes 13 − 30 = −17 dBW; 0 dBV is 10^6 uV, so
  // 20·6 = 120 dBuV.
  auto dbm = level_as(level("dBW", 0), *find_level_reference("dBm"));
  ASSERT_TRUE(dbm.ok());
  EXPECT_EQ(dbm->value, 30.0);
  EXPECT_EQ(dbm->reference->symbol, "dBm");
  auto dbw = level_as(level("dBm", 13), *find_level_reference("dBW"));
  ASSERT_TRUE(dbw.ok());
  EXPECT_NEAR(dbw->value, -17.0, 1e-12);
  auto dbuv = level_as(level("dBV", 0), *find_level_reference("dBuV"));
  ASSERT_TRUE(dbuv.ok());
  EXPECT_NEAR(dbuv->value, 120.0, 1e-12);
  // The same reference keeps the value bit for bit.
  auto same = level_as(level("dBV", 0.1), *find_level_reference("dBV"));
  EXPECT_EQ(same->value, 0.1);
  // Different quantities, or a power level against a field level, do not convert.
  for (const char* other : {"dBV", "dB SPL"}) {
    auto r = level_as(level("dBm", 1), *find_level_reference(other));
    ASSERT_TRUE(r.is_error()) << other;
    // Unlike level_from_quantity, this message names the two level symbols in brackets.
    EXPECT_EQ(r.error().message(), "[dBm] and [" + std::string(other) + "] are not compatible");
  }
}

TEST(Level, GainsAndDifferences) {
  const LevelRecord ten = level("dBm", 10);
  // Gains add in decibels whatever their log unit: 2 B is 20 dB, and 1 Np adds 10/ln(10) dB; the
  // result keeps the level's reference.
  EXPECT_EQ(add_gain(ten, log_of("dB", 3)).value, 13.0);
  EXPECT_EQ(add_gain(ten, log_of("B", 2)).value, 30.0);
  EXPECT_EQ(subtract_gain(ten, log_of("dB", 3)).value, 7.0);
  EXPECT_NEAR(add_gain(ten, log_of("Np", 1)).value, 10.0 + 10.0 / std::log(10.0), 1e-12);
  EXPECT_EQ(add_gain(ten, log_of("dB", 3)).reference, ten.reference);

  auto d = difference(level("dBm", 13), level("dBm", 10));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->unit.symbol, "dB");
  EXPECT_EQ(d->value, 3.0);
  // Levels on different references are brought to one scale first: 30 dBm is 0 dBW, so 0 − (−3)
  // gives 3 dB.
  auto across = difference(level("dBm", 30), level("dBW", -3));
  ASSERT_TRUE(across.ok());
  EXPECT_NEAR(across->value, 3.0, 1e-12);
  auto bad = difference(level("dBm", 30), level("dBV", 0));
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error().message(), "[dBm] and [dBV] are not compatible");
  // comparable_value gives 0 here because 0 dBW and 30 dBm are the same power.
  auto cmp = comparable_value(level("dBW", 0), level("dBm", 30));
  ASSERT_TRUE(cmp.ok());
  EXPECT_EQ(*cmp, 0.0);
}

TEST(Level, Texts) {
  EXPECT_EQ(level_text(level("dBm", 13)), "13 [dBm]");
  // Negative zero keeps its sign in the text.
  EXPECT_EQ(level_text(level("dB SPL", -0.0)), "-0 [dB SPL]");
  EXPECT_EQ(level_text(level("dBuV", 1.5)), "1.5 [dBuV]");
  EXPECT_EQ(level_with_symbol("13.00", level("dBW", 13)), "13.00 [dBW]");
  EXPECT_EQ(level_latex(level("dBm", 13)), "13~\\mathrm{dBm}");
  // In LaTeX a space inside the symbol becomes ~, and the u of dBuV becomes \mu.
  EXPECT_EQ(level_latex(level("dB SPL", 94)), "94~\\mathrm{dB~SPL}");
  EXPECT_EQ(level_latex(level("dBuV", 10)), "10~\\mathrm{dB\\mu V}");
}

}  // namespace
}  // namespace quarmel::logquantity
