// The physical constants, their alternative names, and the exact-name lookup.
#include "catalogue/constants.hh"

#include <array>

namespace quarmel::constant {
namespace {

// Values are written as decimals so that each one is the double nearest to it; the units are
// unit expressions, parsed anew whenever a constant is asked for.
// clang-format off
constexpr std::array<ConstantDef, 16> kConstants = {{
    // name                        value                   unit expression
    {"light speed",                299792458.0,            "m/s"},
    {"planck's constant",          6.62607015e-34,         "J.s"},
    {"reduced planck's constant",  1.0545718176461565e-34, "J.s"},
    {"boltzmann's constant",       1.380649e-23,           "J/K"},
    {"electron charge",            1.602176634e-19,        "C"},
    {"electron mass",              9.1093837139e-31,       "kg"},
    {"proton mass",                1.67262192595e-27,      "kg"},
    {"neutron mass",               1.67492750056e-27,      "kg"},
    {"avogadro's constant",        6.02214076e23,          "1/mol"},
    {"gravitational constant",     6.6743e-11,             "N.m2/kg2"},
    {"earth gravity",              9.80665,                "m/s2"},
    {"stefan-boltzmann constant",  5.6703744191844294e-08, "W/K4.m2"},
    {"ideal gas constant",         8.31446261815324,       "J/K.mol"},
    {"faraday constant",           96485.33212331001,      "C/mol"},
    {"vacuum permittivity",        8.8541878188e-12,       "F/m"},
    {"vacuum permeability",        1.25663706127e-06,      "N/A2"},
}};

constexpr std::array<ConstantAlias, 15> kConstantAliases = {{
    // alias                 constant
    {"c",                    "light speed"},
    {"speed of light",       "light speed"},
    {"lightspeed",           "light speed"},
    {"planck",               "planck's constant"},
    {"boltzmann",            "boltzmann's constant"},
    {"elementary charge",    "electron charge"},
    {"avogadro",             "avogadro's constant"},
    {"avogadro's number",    "avogadro's constant"},
    {"N_A",                  "avogadro's constant"},
    {"stefan-boltzmann",     "stefan-boltzmann constant"},
    {"stefan boltzmann",     "stefan-boltzmann constant"},
    {"gas constant",         "ideal gas constant"},
    {"molar gas constant",   "ideal gas constant"},
    {"faraday",              "faraday constant"},
    {"faraday's constant",   "faraday constant"},
}};
// clang-format on

}  // namespace

const ConstantDef* search_for_constant_name(std::string_view name) noexcept {
  // One alias step only: a canonical name is looked up among the constants, never again
  // among the aliases.
  for (const ConstantAlias& alias : kConstantAliases) {
    if (alias.alias == name) {
      name = alias.canonical;
      break;
    }
  }
  for (const ConstantDef& constant : kConstants) {
    if (constant.name == name) return &constant;
  }
  return nullptr;
}

std::span<const ConstantDef> constant_table() noexcept { return kConstants; }
std::span<const ConstantAlias> constant_aliases() noexcept { return kConstantAliases; }

}  // namespace quarmel::constant
