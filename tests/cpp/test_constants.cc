// Physical constants: every accepted name, exact matching, and units the catalogue can resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/constants.hh"
#include "catalogue/lookup.hh"
#include "catalogue/suggest.hh"

namespace quarmel::constant {
namespace {

using unit::Dimensions;

// clang-format off
//                                    USD   A  cd   K  kg   m mol   s
constexpr Dimensions kVelocity      = { 0,  0,  0,  0,  0,  1,  0, -1};
constexpr Dimensions kAction        = { 0,  0,  0,  0,  1,  2,  0, -1};
constexpr Dimensions kEntropy       = { 0,  0,  0, -1,  1,  2,  0, -2};
constexpr Dimensions kCharge        = { 0,  1,  0,  0,  0,  0,  0,  1};
constexpr Dimensions kMass          = { 0,  0,  0,  0,  1,  0,  0,  0};
constexpr Dimensions kPerAmount     = { 0,  0,  0,  0,  0,  0, -1,  0};
constexpr Dimensions kGravitation   = { 0,  0,  0,  0, -1,  3,  0, -2};
constexpr Dimensions kAcceleration  = { 0,  0,  0,  0,  0,  1,  0, -2};
constexpr Dimensions kRadiation     = { 0,  0,  0, -4,  1,  0,  0, -3};
constexpr Dimensions kMolarEntropy  = { 0,  0,  0, -1,  1,  2, -1, -2};
constexpr Dimensions kMolarCharge   = { 0,  1,  0,  0,  0,  0, -1,  1};
constexpr Dimensions kPermittivity  = { 0,  2,  0,  0, -1, -3,  0,  4};
constexpr Dimensions kPermeability  = { 0, -2,  0,  0,  1,  1,  0, -2};
constexpr Dimensions kLength        = { 0,  0,  0,  0,  0,  1,  0,  0};
// All zeros, used for the dimensionless fine-structure constant.
constexpr Dimensions kNone          = { 0,  0,  0,  0,  0,  0,  0,  0};
constexpr Dimensions kResistance    = { 0, -2,  0,  0,  1,  2,  0, -3};
// clang-format on

struct Case {
  // Text passed to the lookup, which may be a name, an alias or a symbol.
  const char* asked;
  // Name the found definition must carry.
  const char* canonical;
  // Compared with == against the definition's value, so it must match to the last bit.
  double value;
  // What the definition's unit expression must read as, compared exactly.
  Dimensions dimensions;
};

// clang-format off
const Case kCases[] = {
    {"light speed",               "light speed",               299792458.0,            kVelocity},
    {"c",                         "light speed",               299792458.0,            kVelocity},
    {"speed of light",            "light speed",               299792458.0,            kVelocity},
    {"lightspeed",                "light speed",               299792458.0,            kVelocity},
    {"planck's constant",         "planck's constant",         6.62607015e-34,         kAction},
    {"planck",                    "planck's constant",         6.62607015e-34,         kAction},
    {"reduced planck's constant", "reduced planck's constant", 1.0545718176461565e-34, kAction},
    {"boltzmann's constant",      "boltzmann's constant",      1.380649e-23,           kEntropy},
    {"boltzmann",                 "boltzmann's constant",      1.380649e-23,           kEntropy},
    {"electron charge",           "electron charge",           1.602176634e-19,        kCharge},
    {"elementary charge",         "electron charge",           1.602176634e-19,        kCharge},
    {"electron mass",             "electron mass",             9.1093837139e-31,       kMass},
    {"proton mass",               "proton mass",               1.67262192595e-27,      kMass},
    {"neutron mass",              "neutron mass",              1.67492750056e-27,      kMass},
    {"avogadro's constant",       "avogadro's constant",       6.02214076e23,          kPerAmount},
    {"avogadro",                  "avogadro's constant",       6.02214076e23,          kPerAmount},
    {"avogadro's number",         "avogadro's constant",       6.02214076e23,          kPerAmount},
    {"N_A",                       "avogadro's constant",       6.02214076e23,          kPerAmount},
    {"gravitational constant",    "gravitational constant",    6.6743e-11,             kGravitation},
    {"earth gravity",             "earth gravity",             9.80665,                kAcceleration},
    {"stefan-boltzmann constant", "stefan-boltzmann constant", 5.6703744191844294e-08, kRadiation},
    {"stefan-boltzmann",          "stefan-boltzmann constant", 5.6703744191844294e-08, kRadiation},
    {"stefan boltzmann",          "stefan-boltzmann constant", 5.6703744191844294e-08, kRadiation},
    {"ideal gas constant",        "ideal gas constant",        8.31446261815324,       kMolarEntropy},
    {"gas constant",              "ideal gas constant",        8.31446261815324,       kMolarEntropy},
    {"molar gas constant",        "ideal gas constant",        8.31446261815324,       kMolarEntropy},
    {"faraday constant",          "faraday constant",          96485.33212331001,      kMolarCharge},
    {"faraday",                   "faraday constant",          96485.33212331001,      kMolarCharge},
    {"faraday's constant",        "faraday constant",          96485.33212331001,      kMolarCharge},
    {"vacuum permittivity",       "vacuum permittivity",       8.8541878188e-12,       kPermittivity},
    {"vacuum permeability",       "vacuum permeability",       1.25663706127e-06,      kPermeability},
    {"bohr radius",               "bohr radius",               5.29177210544e-11,      kLength},
    {"fine-structure constant",   "fine-structure constant",   0.0072973525643,        kNone},
    {"characteristic impedance of vacuum", "characteristic impedance of vacuum",
                                                               376.730313412,     kResistance},
    // Symbols.
    {"G",                         "gravitational constant",    6.6743e-11,             kGravitation},
    {"h",                         "planck's constant",         6.62607015e-34,         kAction},
    {"hbar",                      "reduced planck's constant", 1.0545718176461565e-34, kAction},
    {"\u0127",                    "reduced planck's constant", 1.0545718176461565e-34, kAction},
    {"\u210f",                    "reduced planck's constant", 1.0545718176461565e-34, kAction},
    {"e",                         "electron charge",           1.602176634e-19,        kCharge},
    {"k_B",                       "boltzmann's constant",      1.380649e-23,           kEntropy},
    {"k",                         "boltzmann's constant",      1.380649e-23,           kEntropy},
    {"m_e",                       "electron mass",             9.1093837139e-31,       kMass},
    {"m_p",                       "proton mass",               1.67262192595e-27,      kMass},
    {"m_n",                       "neutron mass",              1.67492750056e-27,      kMass},
    {"R",                         "ideal gas constant",        8.31446261815324,       kMolarEntropy},
    {"F",                         "faraday constant",          96485.33212331001,      kMolarCharge},
    {"g_n",                       "earth gravity",             9.80665,                kAcceleration},
    {"\u03c3",                    "stefan-boltzmann constant", 5.6703744191844294e-08, kRadiation},
    {"sigma",                     "stefan-boltzmann constant", 5.6703744191844294e-08, kRadiation},
    {"\u03b50",                   "vacuum permittivity",       8.8541878188e-12,       kPermittivity},
    {"epsilon_0",                 "vacuum permittivity",       8.8541878188e-12,       kPermittivity},
    {"\u03bc0",                   "vacuum permeability",       1.25663706127e-06,      kPermeability},
    {"\u00b50",                   "vacuum permeability",       1.25663706127e-06,      kPermeability},
    {"mu_0",                      "vacuum permeability",       1.25663706127e-06,      kPermeability},
    {"a0",                        "bohr radius",               5.29177210544e-11,      kLength},
    {"\u03b1",                    "fine-structure constant",   0.0072973525643,        kNone},
    {"alpha",                     "fine-structure constant",   0.0072973525643,        kNone},
    {"Z0",                        "characteristic impedance of vacuum",
                                                               376.730313412,     kResistance},
};
// clang-format on

// Reads a constant's unit expression the way the expression language writes it ("N.m2/kg2":
// factors joined by ".", one "/", an optional one-digit exponent) and returns the dimensions
// and scale it denotes, or nothing when a factor does not resolve in the catalogue.
struct Reading {
  // Summed over factors. Empty text leaves all zeros and scale 1.
  Dimensions dimensions{};
  double scale = 1.0;
};

// Trace of "N.m2/kg2": "N" adds force at exponent 1; "m2" adds length at exponent 2; "/" makes
// side -1 for every later factor, so "kg2" adds mass at exponent -2. The scale is multiplied by
// unit scale^(side × exponent). "1/s" reads as s^-1, because the digit-only factor is skipped.
std::optional<Reading> read_expression(std::string_view text) {
  Reading r;
  double side = 1.0;
  while (!text.empty()) {
    // With no separator left, end is npos and substr takes the rest of the text as the last
    // factor.
    const std::size_t end = text.find_first_of("./");
    std::string_view factor = text.substr(0, end);
    double exponent = 1.0;
    // Only the last character is read as an exponent, so exponents are a single digit from 0 to 9
    // and cannot be negative.
    if (!factor.empty() && factor.back() >= '0' && factor.back() <= '9') {
      exponent = factor.back() - '0';
      factor.remove_suffix(1);
    }
    // A factor made only of a digit, such as the "1" of "1/s", is empty after stripping and
    // contributes nothing.
    if (!factor.empty()) {
      std::optional<unit::SingleUnit> u = unit::unit_defs::search_for_unit_name(factor);
      // One factor that does not resolve rejects the whole expression.
      if (!u) return std::nullopt;
      for (std::size_t i = 0; i < r.dimensions.size(); ++i) {
        r.dimensions[i] += side * exponent * u->dimensions()[i];
      }
      r.scale *= std::pow(u->scale(), side * exponent);
    }
    if (end == std::string_view::npos) break;
    // Once a "/" is seen, side stays -1, so every factor after it divides.
    if (text[end] == '/') side = -1.0;
    // Skips the factor and its separator; the next loop reads from the following factor.
    text.remove_prefix(end + 1);
  }
  return r;
}

// Each name, alias and symbol must resolve to its canonical entry with the exact value.
TEST(SearchForConstantName, FindsEveryNameAndAlias) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    const ConstantDef* found = search_for_constant_name(c.asked);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, c.canonical);
    EXPECT_EQ(found->value, c.value);
  }
}

// The lookup returns the same pointer for an alias and its canonical name, so both lead to one
// definition.
TEST(SearchForConstantName, AliasAndCanonicalNameShareOneEntry) {
  EXPECT_EQ(search_for_constant_name("c"), search_for_constant_name("light speed"));
  EXPECT_EQ(search_for_constant_name("N_A"), search_for_constant_name("avogadro's constant"));
  // The short name is the Planck constant, not the reduced one.
  EXPECT_NE(search_for_constant_name("planck"),
            search_for_constant_name("reduced planck's constant"));
}

// Each constant's unit expression must resolve through the unit catalogue to exactly the expected
// dimensions.
TEST(SearchForConstantName, UnitExpressionsResolveToTheDocumentedDimensions) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    const ConstantDef* found = search_for_constant_name(c.asked);
    ASSERT_NE(found, nullptr);
    std::optional<Reading> r = read_expression(found->unit_expression);
    // A failure prints the expression, so an unresolved factor can be found.
    ASSERT_TRUE(r.has_value()) << found->unit_expression;
    EXPECT_TRUE(unit::single_unit::identical_dimensions(r->dimensions, c.dimensions))
        << found->unit_expression;
    // Every constant is given in coherent SI units.
    EXPECT_EQ(r->scale, 1.0) << found->unit_expression;
  }
}

// A word is an alias, a symbol or a name of one constant only: none of the three tables may
// take a word from another, so that the order of the lookup steps never decides.
TEST(SearchForConstantName, NamesAliasesAndSymbolsAreDistinct) {
  std::vector<std::string_view> words;
  // Every word from the names, aliases and symbols goes into one list, so a clash between tables
  // is caught as well as one within a table.
  for (const ConstantDef& c : constant_table()) words.push_back(c.name);
  for (const ConstantAlias& a : constant_aliases()) {
    words.push_back(a.alias);
    // The canonical name an alias or symbol points to must itself be found.
    EXPECT_NE(search_for_constant_name(a.canonical), nullptr) << a.alias;
  }
  for (const ConstantAlias& a : constant_symbols()) {
    words.push_back(a.alias);
    EXPECT_NE(search_for_constant_name(a.canonical), nullptr) << a.alias;
  }
  // After sorting, equal words sit next to each other, so adjacent_find returning end means no
  // word appears twice.
  std::sort(words.begin(), words.end());
  EXPECT_EQ(std::adjacent_find(words.begin(), words.end()), words.end());
}

// The suggestions ignore case, since "C" finds "c" and "k_b" finds "k_B". Where an alias or symbol
// matches, its canonical name follows it. "foo", the empty string and digits get no suggestions.
TEST(ClosestConstantWords, NearestNamesAliasesAndSymbols) {
  struct Near {
    const char* typed;
    std::vector<std::string> expected;
  };
  const Near kNear[] = {
      {"C", {"c", "light speed"}},
      {"hbra", {"hbar", "reduced planck's constant"}},
      {"plank", {"planck", "planck's constant"}},
      {"Light speed", {"light speed"}},
      {"k_b", {"k_B", "boltzmann's constant"}},
      {"foo", {}},
      {"", {}},
      {"42", {}},
  };
  for (const Near& n : kNear) {
    // The expected vectors fix both which words are suggested and their order.
    EXPECT_EQ(closest_constant_words(n.typed, 3), n.expected) << n.typed;
  }
  // A one-letter symbol close to many words returns at most six suggestions.
  EXPECT_LE(closest_constant_words("g", 3).size(), 6u);
  // A 65-character input returns no suggestions.
  EXPECT_TRUE(closest_constant_words(std::string(65, 'c'), 3).empty());
}

// Lookup has no case folding, trimming, partial matching or spelling tolerance, and does not
// return units or log units; each text here must give nullptr.
TEST(SearchForConstantName, MatchesExactlyOrNotAtAll) {
  const char* const kMissing[] = {
      "C",
      "Light speed",
      "light speed ",
      " light speed",
      "LIGHT SPEED",
      "c ",
      "",
      "light",
      "speed",
      "Planck",
      "reduced planck",
      "reduced planck constant",
      "plancks constant",
      "n_a",
      "NA",
      "avogadro's constant ",
      "stefan_boltzmann",
      "gas",
      "faradays constant",
      "g",
      "H",
      "K",
      "hbar ",
      "Alpha",
      "mu",
      "\u03bc",
      "epsilon",
      // Unit words and log units are not constants.
      "m",
      "dB",
  };
  for (const char* name : kMissing) {
    // The text is printed in quotes so that stray spaces show in a failure.
    EXPECT_EQ(search_for_constant_name(name), nullptr) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace quarmel::constant
