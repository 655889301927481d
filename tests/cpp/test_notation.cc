// The wider notation ("m/s^2", "J/(kg*K)", "m²", plurals, µ), the notes that say what cannot be
// read, and the nearest-word hints.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/suggest.hh"
#include "unit/notation.hh"
#include "unit/parser.hh"
#include "unit/render.hh"

namespace quarmel::unit {
namespace {

using Entries = std::map<std::string, double>;  // unit name -> exponent

// Flattens a parsed collection into a map from unit name to exponent, so cases can be written by
// name and compared regardless of order; nullopt means the text did not read.
std::optional<Entries> read(std::string_view text) {
  const std::optional<UnitCollection> got = from_unit_name(text);
  if (!got) return std::nullopt;
  Entries out;
  for (const UnitEntry& e : got->units) out[std::string(e.unit.name())] = e.exponent;
  return out;
}

struct Case {
  std::string text;
  std::optional<Entries> expected;
};

// Expecting kNothing means the text must be refused.
const std::optional<Entries> kNothing;

void check_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

// Accepted exponents come as ^, **, trailing digits, U+2212 minus, superscripts or parenthesized
// fractions; refused are a zero exponent, a missing or non-numeric one, five digits, scientific
// notation, inf, a division by zero, and text after a superscript or a lone superscript minus.
TEST(Notation, ExponentsPeopleType) {
  check_all({
      {"m/s^2", Entries{{"meter", 1}, {"second", -2}}},
      {"m^-2", Entries{{"meter", -2}}},
      {"s**2", Entries{{"second", 2}}},
      {"kg.m2.s-2", Entries{{"kilogram", 1}, {"meter", 2}, {"second", -2}}},
      {"s\u22121", Entries{{"second", -1}}},  // the minus sign
      {"m^+3", Entries{{"meter", 3}}},
      {"m^ 2", Entries{{"meter", 2}}},
      {"m^(-2)", Entries{{"meter", -2}}},
      {"Hz^0.5", Entries{{"hertz", 0.5}}},
      {"Hz^(1/2)", Entries{{"hertz", 0.5}}},
      {"Hz**(-3/2)", Entries{{"hertz", -1.5}}},
      {"m²", Entries{{"meter", 2}}},
      {"s⁻¹", Entries{{"second", -1}}},
      {"m¹⁰", Entries{{"meter", 10}}},
      {"m1234", Entries{{"meter", 1234}}},
      {"m^0", kNothing},
      {"m^", kNothing},
      {"m^x", kNothing},
      {"m^12345", kNothing},  // more than four digits
      {"m^1e3", kNothing},
      {"m^inf", kNothing},
      {"m^(1/0)", kNothing},
      {"m²x", kNothing},
      {"m⁻", kNothing},
  });
}

// One '/' takes everything after it as the denominator, so J/kg·K puts kelvin at −1; a second '/',
// or a '*' after '/', is refused, as are an empty group and a group whose units cancel.
TEST(Notation, ProductsQuotientsAndParentheses) {
  check_all({
      {"kg*m/s^2", Entries{{"kilogram", 1}, {"meter", 1}, {"second", -2}}},
      {"m·s", Entries{{"meter", 1}, {"second", 1}}},
      {"m⋅s", Entries{{"meter", 1}, {"second", 1}}},
      {"J/(kg.K)", Entries{{"joule", 1}, {"kilogram", -1}, {"kelvin", -1}}},
      {"J/(kg*K)", Entries{{"joule", 1}, {"kilogram", -1}, {"kelvin", -1}}},
      {"W/(m2.K4)", Entries{{"watt", 1}, {"meter", -2}, {"kelvin", -4}}},
      {"J/kg·K", Entries{{"joule", 1}, {"kilogram", -1}, {"kelvin", -1}}},
      {"(m/s)^2", Entries{{"meter", 2}, {"second", -2}}},
      {"(m/s)2", Entries{{"meter", 2}, {"second", -2}}},
      {"((m))", Entries{{"meter", 1}}},
      {"1/(s.m)", Entries{{"second", -1}, {"meter", -1}}},
      {"kg / m^3", Entries{{"kilogram", 1}, {"meter", -3}}},
      {"gal (imp)/h", Entries{{"gallon (imperial)", 1}, {"hour", -1}}},
      {"m/s/s", kNothing},
      {"J/kg*K", kNothing},  // "*" after "/" has no safe reading
      {"m/(s", kNothing},
      {"m)/s", kNothing},
      {"m*", kNothing},
      {"*m", kNothing},
      {"m**", kNothing},
      {"()", kNothing},
      {"(m/m)", kNothing},
  });
}

// Plurals are read for names only, never for symbols; both micro characters read as the micro
// prefix, but a lone µ is not a unit.
TEST(Notation, WordsPeopleType) {
  check_all({
      {"km/h", Entries{{"kilometer", 1}, {"hour", -1}}},
      {"kg/sec", Entries{{"kilogram", 1}, {"second", -1}}},
      {"µm", Entries{{"micrometer", 1}}},
      {"μm", Entries{{"micrometer", 1}}},
      {"µ", kNothing},
      {"k\u2126", Entries{{"kiloohm", 1}}},  // the ohm sign
      {"meters", Entries{{"meter", 1}}},
      {"metres", Entries{{"meter", 1}}},
      {"kilometres", Entries{{"kilometer", 1}}},
      {"feet", Entries{{"foot", 1}}},
      {"inches", Entries{{"inch", 1}}},
      {"centuries", Entries{{"century", 1}}},
      {"degrees Celsius", Entries{{"degree Celsius", 1}}},
      {"fluid ounces", Entries{{"fluid ounce", 1}}},
      {"miles per hour", Entries{{"mile per hour", 1}}},
      {"meters/seconds^2", Entries{{"meter", 1}, {"second", -2}}},
      {"Ns", kNothing},  // symbols have no plural
      {"kgs", kNothing},
      {"ss", kNothing},
      {"mph", Entries{{"mile per hour", 1}}},
      {"%", Entries{{"percent", 1}}},
      {"kbyte", Entries{{"kilobyte", 1}}},
      {"sec", Entries{{"second", 1}}},
      {"ml", Entries{{"milliliter", 1}}},
  });
}

// Under the customary rules m0.s drops the meter that has exponent zero and m/ reads as meter
// alone, while the wider notation refuses m^0 and m*.
TEST(Notation, CustomaryTextsKeepTheirReading) {
  // Texts the customary rules read in full never reach the wider notation, even where it
  // would read them differently: "m/s.s" divides by both seconds.
  check_all({
      {"m/s.s", Entries{{"meter", 1}, {"second", -2}}},
      {"m..s", Entries{{"meter", 1}, {"second", 1}}},
      {"m/", Entries{{"meter", 1}}},
      {"m0.s", Entries{{"second", 1}}},
  });
}

// explain_unreadable returns the empty string for a text that reads, and a note for one that does
// not.
std::string note(std::string_view text) { return explain_unreadable(text); }

TEST(Notation, NotesSayWhatCannotBeRead) {
  // An unknown word gets the nearest unit words as hints when some are close; far words such as
  // qwertzuiop get the hint about spaces instead.
  EXPECT_EQ(note("m.foo"), "'foo' is not a unit name or symbol; did you mean: ft, foot?");
  EXPECT_EQ(note("m/s/s"),
            "more than one '/' in 'm/s/s': put the whole denominator after one '/', as in "
            "J/kg.K or J/(kg.K)");
  EXPECT_EQ(note("m^x"),
            "the exponent of 'm^x' cannot be read: write it as in m2, m^2, m**2, m^-1, m-1, m² "
            "or m⁻¹");
  EXPECT_EQ(note("m/(s"), "the parentheses in 'm/(s' do not match");
  EXPECT_EQ(note("m*"), "an operator in 'm*' has no unit on one side");
  EXPECT_EQ(note("m/m"), "'m/m' leaves no unit (a number alone has the unit of Quarmel.empty())");
  EXPECT_EQ(note(""), "the unit text is empty");
  EXPECT_EQ(note("dB"), "'dB' is a logarithmic unit: LogQuarmel.unit reads it");
  EXPECT_EQ(note("55 mi/hr"),
            "'55' is not a unit name or symbol (a unit text holds no number: multiply the "
            "unit by the number, or read both with Quarmel.parse)");
  EXPECT_EQ(note("N qwertzuiop"),
            "'qwertzuiop' is not a unit name or symbol (words apart multiply, as in 'N m'; "
            "'N qwertzuiop' is not one name either)");
  EXPECT_TRUE(note("N mx").starts_with("'mx' is not a unit name or symbol; did you mean: "));
  EXPECT_EQ(note("m"), "");  // it reads
  // A long part is quoted in part, cut on a character boundary.
  const std::string long_word = "m." + std::string(63, 'x') + "é" + std::string(100, 'y');
  EXPECT_EQ(note(long_word), "'" + std::string(63, 'x') + "...' is not a unit name or symbol");
}

// White space multiplies, but a bare number after a unit is that unit's exponent, and names with
// spaces such as degree Celsius are matched as one name wherever they stand.
TEST(Notation, WhiteSpaceBetweenTermsMultiplies) {
  check_all({
      {"N m", Entries{{"newton", 1}, {"meter", 1}}},
      {"kg m/s2", Entries{{"kilogram", 1}, {"meter", 1}, {"second", -2}}},
      {"J/(kg K)", Entries{{"joule", 1}, {"kilogram", -1}, {"kelvin", -1}}},
      {"(kg K) m", Entries{{"kilogram", 1}, {"kelvin", 1}, {"meter", 1}}},
      {"kg m 2", Entries{{"kilogram", 1}, {"meter", 2}}},
      {"degree Celsius m", Entries{{"degree Celsius", 1}, {"meter", 1}}},
      {"m degree Celsius", Entries{{"degree Celsius", 1}, {"meter", 1}}},
      {"fl oz2 m", Entries{{"fluid ounce", 2}, {"meter", 1}}},
      // What read before reads the same: a name with spaces, a word and its exponent apart.
      {"degree Celsius", Entries{{"degree Celsius", 1}}},
      {"m 2", Entries{{"meter", 2}}},
      {"(m/s) 2", Entries{{"meter", 2}, {"second", -2}}},
      {"N mx", kNothing},
      {"55 mi", kNothing},
  });
}

TEST(Notation, DeepAndLongTextsStayBounded) {
  // 100000 levels of parentheses are refused with a note rather than recursing without limit,
  // while 15 levels still read.
  const std::string deep = std::string(100000, '(') + "m" + std::string(100000, ')');
  EXPECT_EQ(read(deep), kNothing);
  EXPECT_NE(note(deep).find("nested too deeply"), std::string::npos);
  const std::string fifteen = std::string(15, '(') + "m" + std::string(15, ')');
  EXPECT_EQ(read(fifteen), (Entries{{"meter", 1}}));

  std::string many;
  for (int i = 0; i < 100000; ++i) many += "m*";
  many += "m";
  // A flat chain of 100001 meters reads as one entry with their exponents summed.
  EXPECT_EQ(read(many), (Entries{{"meter", 100001}}));

  std::string spaced;
  for (int i = 0; i < 100000; ++i) spaced += "m ";
  EXPECT_EQ(read(spaced + "s"), (Entries{{"meter", 100000}, {"second", 1}}));
  // One unknown word after 100000 spaced units makes the whole text unreadable.
  EXPECT_EQ(read(spaced + "wombat"), kNothing);
  const std::string nested_spaced = std::string(15, '(') + "m s" + std::string(15, ')') + " kg";
  EXPECT_EQ(read(nested_spaced), (Entries{{"meter", 1}, {"second", 1}, {"kilogram", 1}}));
}

// In the results shown here, each hint pairs a symbol with its name, and the symbol comes first.
TEST(Suggestions, NearestWordsByEditDistance) {
  using unit_defs::closest_unit_words;
  EXPECT_EQ(closest_unit_words("foo", 3), (std::vector<std::string>{"ft", "foot"}));
  EXPECT_EQ(closest_unit_words("sekond", 3), (std::vector<std::string>{"s", "second"}));
  EXPECT_EQ(closest_unit_words("psig", 3),
            (std::vector<std::string>{"psi", "pounds per square inch"}));
  // A prefix stays, and a case-only difference comes first.
  const std::vector<std::string> km = closest_unit_words("KM", 1);
  EXPECT_EQ(km, (std::vector<std::string>{"km", "kilometer"}));
  const std::vector<std::string> kmeter = closest_unit_words("kmeter", 3);
  EXPECT_NE(std::find(kmeter.begin(), kmeter.end(), "kilometer"), kmeter.end());
  // µl is hinted as uL, spelled with an ASCII u, together with its name.
  EXPECT_EQ(closest_unit_words("µl", 1), (std::vector<std::string>{"uL", "microliter"}));
  // Nothing for numbers, empty or overlong words, or words far from every unit.
  EXPECT_TRUE(closest_unit_words("2", 3).empty());
  EXPECT_TRUE(closest_unit_words("", 3).empty());
  // A 65-character word gets no hints at all.
  EXPECT_TRUE(closest_unit_words(std::string(65, 'm'), 3).empty());
  EXPECT_TRUE(closest_unit_words("qwertzuiop", 3).empty());
}

// Random texts of the wider notation's pieces: no crash, and each result is a consistent
// collection without zero exponents.
TEST(Notation, RandomTextsGiveConsistentCollections) {
  // The pieces include the invalid byte \xFF, multibyte symbols and partial exponents and
  // operators, so random joins exercise broken UTF-8 and malformed expressions.
  const std::string_view pieces[] = {"m", "s", "kg", "(",    ")",      "^",     "**", "*", "·",
                                     "-", "/", ".",  "2",    "0",      "1",     " ",  "²", "⁻",
                                     "µ", "h", "x",  "\xFF", "meters", "(1/2)", "0.5"};
  // The fixed seed gives the same 8000 texts on every run, so a failing text can be reproduced.
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 10);
  for (int round = 0; round < 8000; ++round) {
    std::string text;
    for (int i = length(rng); i > 0; --i) text += pieces[pick(rng)];
    const std::optional<UnitCollection> got = from_unit_name(text);
    // The parser and explain_unreadable must agree: there is a note exactly when the text is
    // refused.
    if (!got) {
      EXPECT_FALSE(explain_unreadable(text).empty()) << text;
      continue;
    }
    EXPECT_FALSE(got->empty()) << text;
    EXPECT_TRUE(explain_unreadable(text).empty()) << text;
    for (const UnitEntry& e : got->units) EXPECT_NE(e.exponent, 0.0) << text;
  }
}

}  // namespace
}  // namespace quarmel::unit
