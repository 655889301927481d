// Unit expressions: whole-word lookup, trimming, "/" and "." splitting, exponents, and that no
// factor is ever left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unit/parser.hh"
#include "unit/render.hh"

namespace quarmel::unit {
namespace {

using Entries = std::map<std::string, double>;  // unit name -> exponent

Entries entries_of(const UnitCollection& c) {
  Entries out;
  for (const UnitEntry& e : c.units) {
    EXPECT_TRUE(out.emplace(std::string(e.unit.name()), e.exponent).second)
        << "unit listed twice: " << e.unit.name();
  }
  return out;
}

// Dimensions must agree with the entries; with whole exponents the sums are exact.
void expect_consistent(const UnitCollection& c, std::string_view text) {
  Dimensions sum{};
  for (const UnitEntry& e : c.units) {
    EXPECT_NE(e.exponent, 0.0) << text;
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += e.exponent * e.unit.dimensions()[i];
  }
  EXPECT_EQ(sum, c.dimensions) << text;
}

struct ParseCase {
  std::string text;
  std::optional<Entries> expected;  // nothing: no collection
};

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch >= 0x20 && ch < 0x7F) {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    }
  }
  return "\"" + out + "\"";
}

void check(const ParseCase& c) {
  const std::optional<UnitCollection> got = from_unit_name(c.text);
  if (!c.expected) {
    EXPECT_FALSE(got.has_value()) << printable(c.text) << " gave " << as_string(*got);
    return;
  }
  ASSERT_TRUE(got.has_value()) << printable(c.text);
  EXPECT_EQ(entries_of(*got), *c.expected) << printable(c.text);
  expect_consistent(*got, c.text);
}

const std::optional<Entries> kNothing;

TEST(FromUnitName, ReadsUnitsExponentsAndFractions) {
  const ParseCase cases[] = {
      {"m", Entries{{"meter", 1}}},
      {"meter", Entries{{"meter", 1}}},
      {"km2", Entries{{"kilometer", 2}}},
      {"kg.m2/s2", Entries{{"kilogram", 1}, {"meter", 2}, {"second", -2}}},
      {"W/m2.K4", Entries{{"watt", 1}, {"meter", -2}, {"kelvin", -4}}},
      {"J/K.mol", Entries{{"joule", 1}, {"kelvin", -1}, {"mole", -1}}},
      {"N.m", Entries{{"newton", 1}, {"meter", 1}}},
      {"km/hr", Entries{{"kilometer", 1}, {"hour", -1}}},
      {"kg.m9", Entries{{"kilogram", 1}, {"meter", 9}}},
      {"Ω.m", Entries{{"ohm", 1}, {"meter", 1}}},
      {"s.s", Entries{{"second", 2}}},
      {"m3/m", Entries{{"meter", 2}}},
      {"m/s2.s", Entries{{"meter", 1}, {"second", -3}}},
      {"deg C", Entries{{"degree Celsius", 1}}},
      {"deg C/s", Entries{{"degree Celsius", 1}, {"second", -1}}},
  };
  for (const ParseCase& c : cases) check(c);
}

TEST(FromUnitName, TrimsWhiteSpaceOnlyAtTheEnds) {
  const ParseCase cases[] = {
      {" m ", Entries{{"meter", 1}}},
      {"\t kg.m/s2\r\n", Entries{{"kilogram", 1}, {"meter", 1}, {"second", -2}}},
      {"\u3000m\u00A0", Entries{{"meter", 1}}},  // ideographic and no-break space
      {"\u2028m/s\u0085", Entries{{"meter", 1}, {"second", -1}}},
      {"\u200Bm", kNothing},  // zero-width space is not White_Space
      // Spaces around operators: the customary rules cannot read these, the wider notation can.
      {"kg . m", Entries{{"kilogram", 1}, {"meter", 1}}},
      {"m /s", Entries{{"meter", 1}, {"second", -1}}},
      {" ", kNothing},
      {"\u3000\u3000", kNothing},
  };
  for (const ParseCase& c : cases) check(c);
}

TEST(FromUnitName, EmptyFactorsAndSlashes) {
  const ParseCase cases[] = {
      {"m/s/s", kNothing},
      {"//", kNothing},
      {"m/", Entries{{"meter", 1}}},
      {"/s", Entries{{"second", -1}}},
      {"1/s", Entries{{"second", -1}}},
      {"1", kNothing},
      {"", kNothing},
      {"/", kNothing},
      {".", kNothing},
      {"m..s", Entries{{"meter", 1}, {"second", 1}}},
      {".m.", Entries{{"meter", 1}}},
      {"m/m", kNothing},
      {"m.m/m.m", kNothing},
      {"m2/m2", kNothing},
  };
  for (const ParseCase& c : cases) check(c);
}

TEST(FromUnitName, ExponentIsOneTrailingAsciiDigit) {
  const ParseCase cases[] = {
      {"m0", kNothing},  // exponent 0 cancels at once
      {"m0.s", Entries{{"second", 1}}},
      // Read by the wider notation where the customary one-digit rule cannot read them.
      {"m12", Entries{{"meter", 12}}},
      {"m²", Entries{{"meter", 2}}},
      {"m²/s", Entries{{"meter", 2}, {"second", -1}}},
      {"m³.kg", Entries{{"meter", 3}, {"kilogram", 1}}},
      {"m\u0663", kNothing},  // Arabic-Indic three (Nd)
      {"m\u00BD", kNothing},  // one half (No)
      {"m\u216B", kNothing},  // Roman numeral twelve (Nl)
      {"m2x", kNothing},      // text after the digit
      {"m-1", Entries{{"meter", -1}}},
      // A factor that cannot be read makes the whole text unreadable; none is left out.
      {"m.foo", kNothing},
      {"m.2", kNothing},  // a number is no unit
      {"m.1", Entries{{"meter", 1}}},
      {"m.9/2", kNothing},
  };
  for (const ParseCase& c : cases) check(c);
}

TEST(FromUnitName, MalformedBytesNeverMatch) {
  const ParseCase cases[] = {
      {"m\xFF", kNothing},
      {"m\xFF.s", kNothing},
      {"m\xB2", kNothing},    // a stray continuation byte, not "²"
      {"s.m\xC2", kNothing},  // truncated sequence at the end
      {"\xE2\x80"
       "m",
       kNothing},
      {"\xC2\xA0m", Entries{{"meter", 1}}},  // the same bytes well formed: a no-break space
      {std::string("m\0", 2), kNothing},
      {std::string("m.\0.s", 5), kNothing},
      {std::string("\0m", 2), kNothing},  // NUL is not White_Space
  };
  for (const ParseCase& c : cases) check(c);
}

TEST(FromUnitName, PrefixedPowerCarriesScale) {
  const std::optional<UnitCollection> km2 = from_unit_name("km2");
  ASSERT_TRUE(km2.has_value());
  EXPECT_EQ(km2->scale, 1e6);
  EXPECT_EQ(km2->dimensions, (Dimensions{0, 0, 0, 0, 0, 2, 0, 0}));

  const std::optional<UnitCollection> rate = from_unit_name("km/hr");
  ASSERT_TRUE(rate.has_value());
  EXPECT_EQ(rate->scale, 1000.0 / 3600.0);
  EXPECT_EQ(as_string(*rate), "[km/hr]");
}

TEST(FromUnitName, WholeTextLookupComesFirst) {
  // "m" resolves as a word: one entry, nothing built through the accumulator.
  const std::optional<UnitCollection> m = from_unit_name("m");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->scale, 1.0);
  EXPECT_EQ(as_string(*m), "[m]");
}

TEST(FromUnitName, LongTextsAndManySeparators) {
  const std::size_t n = 200000;
  std::string repeated;
  for (std::size_t i = 0; i < n; ++i) repeated += "m.";
  repeated += "m";

  std::string slashes_then_unit(n, '/');
  slashes_then_unit += "m";

  std::string long_fraction = "m/";
  for (std::size_t i = 0; i < n; ++i) long_fraction += "s.";

  const ParseCase cases[] = {
      {repeated, Entries{{"meter", static_cast<double>(n + 1)}}},
      {std::string(n, '.'), kNothing},
      {"m" + std::string(n, '.'), Entries{{"meter", 1}}},
      {std::string(n, '.') + "/" + std::string(n, '.') + "s", Entries{{"second", -1}}},
      {slashes_then_unit, kNothing},
      {long_fraction, Entries{{"meter", 1}, {"second", -static_cast<double>(n)}}},
      {std::string(n, ' ') + "m" + std::string(n, ' '), Entries{{"meter", 1}}},
      {std::string(n, 'a'), kNothing},
      {std::string(n, 'a') + "2.m", kNothing},
      {std::string(n, '2'), kNothing},
      {std::string(n, '\xFF') + ".s", kNothing},
  };
  for (const ParseCase& c : cases) check(c);
}

// Random texts built from the pieces the grammar cares about, plus malformed
// bytes: no crash, and every result is a consistent collection without zeros.
TEST(FromUnitName, RandomTextsGiveConsistentCollections) {
  const std::string_view pieces[] = {"m", "s",      "kg", "km", "hr", ".",    "/",        "2",
                                     "3", "0",      "1",  " ",  "²",  "\xFF", "\xE2\x82", "\xC2",
                                     "Ω", "\u3000", "x",  "\t", "N",  "mol",  "K",        "9"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> any_byte(0, 255);
  for (int round = 0; round < 10000; ++round) {
    std::string text;
    for (int i = length(rng); i > 0; --i) {
      // Every other text also gets arbitrary single bytes between the pieces.
      if (round % 2 && i % 3 == 0) text += static_cast<char>(any_byte(rng));
      text += pieces[pick(rng)];
    }
    const std::optional<UnitCollection> got = from_unit_name(text);
    if (!got) continue;
    EXPECT_FALSE(got->empty()) << printable(text);
    expect_consistent(*got, text);
  }
}

}  // namespace
}  // namespace quarmel::unit
