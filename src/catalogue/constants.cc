// The physical constants, their alternative names, and the exact-name lookup.
#include "catalogue/constants.hh"

#include <array>
#include <span>

namespace quarmel::constant {
namespace {

// Values are written as decimals so that each one is the double nearest to it; the units are
// unit expressions, parsed anew whenever a constant is asked for.
// clang-format off
constexpr std::array<ConstantDef, 19> kConstants = {{
    // name                                value                   unit expression
    {"light speed",                        299792458.0,            "m/s"},
    {"planck's constant",                  6.62607015e-34,         "J.s"},
    {"reduced planck's constant",          1.0545718176461565e-34, "J.s"},
    {"boltzmann's constant",               1.380649e-23,           "J/K"},
    {"electron charge",                    1.602176634e-19,        "C"},
    {"electron mass",                      9.1093837139e-31,       "kg"},
    {"proton mass",                        1.67262192595e-27,      "kg"},
    {"neutron mass",                       1.67492750056e-27,      "kg"},
    {"avogadro's constant",                6.02214076e23,          "1/mol"},
    {"gravitational constant",             6.6743e-11,             "N.m2/kg2"},
    {"earth gravity",                      9.80665,                "m/s2"},
    {"stefan-boltzmann constant",          5.6703744191844294e-08, "W/K4.m2"},
    {"ideal gas constant",                 8.31446261815324,       "J/K.mol"},
    {"faraday constant",                   96485.33212331001,      "C/mol"},
    {"vacuum permittivity",                8.8541878188e-12,       "F/m"},
    {"vacuum permeability",                1.25663706127e-06,      "N/A2"},
    {"bohr radius",                        5.29177210544e-11,      "m"},
    {"fine-structure constant",            0.0072973525643,        ""},
    {"characteristic impedance of vacuum", 376.730313412,          "ohm"},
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

// The symbols physicists write, beside the spellings typed where a keyboard has no Greek. The
// micro sign (U+00B5) and Greek mu (U+03BC) look alike and are both accepted; so are ħ and ℏ.
constexpr std::array<ConstantAlias, 34> kConstantSymbols = {{
    // symbol      constant
    {"G",          "gravitational constant"},
    {"h",          "planck's constant"},
    {"hbar",       "reduced planck's constant"},
    {"ħ",          "reduced planck's constant"},
    {"ℏ",          "reduced planck's constant"},
    {"e",          "electron charge"},
    {"k_B",        "boltzmann's constant"},
    {"k",          "boltzmann's constant"},
    {"m_e",        "electron mass"},
    {"m_p",        "proton mass"},
    {"m_n",        "neutron mass"},
    {"R",          "ideal gas constant"},
    {"F",          "faraday constant"},
    {"g_n",        "earth gravity"},
    {"g_0",        "earth gravity"},
    {"σ",          "stefan-boltzmann constant"},
    {"sigma",      "stefan-boltzmann constant"},
    {"ε0",         "vacuum permittivity"},
    {"ε_0",        "vacuum permittivity"},
    {"epsilon_0",  "vacuum permittivity"},
    {"epsilon0",   "vacuum permittivity"},
    {"μ0",         "vacuum permeability"},
    {"μ_0",        "vacuum permeability"},
    {"µ0",         "vacuum permeability"},
    {"µ_0",        "vacuum permeability"},
    {"mu_0",       "vacuum permeability"},
    {"mu0",        "vacuum permeability"},
    {"a0",         "bohr radius"},
    {"a_0",        "bohr radius"},
    {"α",          "fine-structure constant"},
    {"alpha",      "fine-structure constant"},
    {"Z0",         "characteristic impedance of vacuum"},
    {"Z_0",        "characteristic impedance of vacuum"},
    {"c_0",        "light speed"},
}};
// clang-format on

const ConstantAlias* find_alias(std::span<const ConstantAlias> table,
                                std::string_view name) noexcept {
  for (const ConstantAlias& row : table) {
    if (row.alias == name) return &row;
  }
  return nullptr;
}

}  // namespace

const ConstantDef* search_for_constant_name(std::string_view name) noexcept {
  // One alias or symbol step only: a canonical name is looked up among the constants, never
  // again among the aliases. No symbol is also an alias (the catalogue tests check it).
  if (const ConstantAlias* alias = find_alias(kConstantAliases, name)) {
    name = alias->canonical;
  } else if (const ConstantAlias* symbol = find_alias(kConstantSymbols, name)) {
    name = symbol->canonical;
  }
  for (const ConstantDef& constant : kConstants) {
    if (constant.name == name) return &constant;
  }
  return nullptr;
}

std::span<const ConstantDef> constant_table() noexcept { return kConstants; }
std::span<const ConstantAlias> constant_aliases() noexcept { return kConstantAliases; }
std::span<const ConstantAlias> constant_symbols() noexcept { return kConstantSymbols; }

}  // namespace quarmel::constant
