// Text forms of numbers and unit collections: plain, LaTeX and descriptive.
#pragma once

#include <string>

#include "unit/collection.hh"

namespace quarmel::unit {

// Shortest digits that read back as the same double, positional, never an
// exponent: "2", "0.5", "1" followed by 21 zeros for 1e21, "-0", "NaN", "inf", "-inf".
std::string number_text(double value);
void append_number_text(std::string& out, double value);

// In LaTeX, symbols outside ASCII and the micro prefix's "u" are TeX commands (\Omega,
// {}^{\circ}C, \mu m), so every catalogue unit's LaTeX is ASCII; parts sort by their symbols.
std::string as_string(const UnitCollection& c);              // [kg.m2/s2]
std::string as_latex(const UnitCollection& c);               // \mathrm{\frac{kg~m^2}{s^2}}
std::string as_descriptive_string(const UnitCollection& c);  // [kilogram.meter2/second2]

// A dimension vector as in diagnostics: [0.0, 1.0, -2.0, 1e16, 1e-5, NaN, -inf, ...]
std::string dimensions_text(const Dimensions& d);

}  // namespace quarmel::unit
