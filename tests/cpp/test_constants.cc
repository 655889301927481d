// Physical constants: every accepted name, exact matching, and units the catalogue can resolve.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/constants.hh"
#include "catalogue/lookup.hh"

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
// clang-format on

struct Case {
  const char* asked;
  const char* canonical;
  double value;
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
};
// clang-format on

// Reads a constant's unit expression the way the expression language writes it ("N.m2/kg2":
// factors joined by ".", one "/", an optional one-digit exponent) and returns the dimensions
// and scale it denotes, or nothing when a factor does not resolve in the catalogue.
struct Reading {
  Dimensions dimensions{};
  double scale = 1.0;
};

std::optional<Reading> read_expression(std::string_view text) {
  Reading r;
  double side = 1.0;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("./");
    std::string_view factor = text.substr(0, end);
    double exponent = 1.0;
    if (!factor.empty() && factor.back() >= '0' && factor.back() <= '9') {
      exponent = factor.back() - '0';
      factor.remove_suffix(1);
    }
    if (!factor.empty()) {
      std::optional<unit::SingleUnit> u = unit::unit_defs::search_for_unit_name(factor);
      if (!u) return std::nullopt;
      for (std::size_t i = 0; i < r.dimensions.size(); ++i) {
        r.dimensions[i] += side * exponent * u->dimensions()[i];
      }
      r.scale *= std::pow(u->scale(), side * exponent);
    }
    if (end == std::string_view::npos) break;
    if (text[end] == '/') side = -1.0;
    text.remove_prefix(end + 1);
  }
  return r;
}

TEST(SearchForConstantName, FindsEveryNameAndAlias) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    const ConstantDef* found = search_for_constant_name(c.asked);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, c.canonical);
    EXPECT_EQ(found->value, c.value);
  }
}

TEST(SearchForConstantName, AliasAndCanonicalNameShareOneEntry) {
  EXPECT_EQ(search_for_constant_name("c"), search_for_constant_name("light speed"));
  EXPECT_EQ(search_for_constant_name("N_A"), search_for_constant_name("avogadro's constant"));
  // The short name is the Planck constant, not the reduced one.
  EXPECT_NE(search_for_constant_name("planck"),
            search_for_constant_name("reduced planck's constant"));
}

TEST(SearchForConstantName, UnitExpressionsResolveToTheDocumentedDimensions) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    const ConstantDef* found = search_for_constant_name(c.asked);
    ASSERT_NE(found, nullptr);
    std::optional<Reading> r = read_expression(found->unit_expression);
    ASSERT_TRUE(r.has_value()) << found->unit_expression;
    EXPECT_TRUE(unit::single_unit::identical_dimensions(r->dimensions, c.dimensions))
        << found->unit_expression;
    // Every constant is given in coherent SI units.
    EXPECT_EQ(r->scale, 1.0) << found->unit_expression;
  }
}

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
      "G",
      // Unit words and log units are not constants.
      "m",
      "dB",
  };
  for (const char* name : kMissing) {
    EXPECT_EQ(search_for_constant_name(name), nullptr) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace quarmel::constant
