// The dimension's text and the table of kinds of quantity.
#include "unit/dimension_text.hh"

#include <array>
#include <cmath>
#include <cstddef>

#include "unit/render.hh"

namespace quarmel::unit {

namespace {

// In the order of the dimension vector's components.
constexpr std::array<std::string_view, 8> kBaseNames = {
    "currency", "current", "luminous_intensity", "temperature",
    "mass",     "length",  "substance",          "time"};

// One row of the kind table: an exponent vector in kBaseNames' order and the name kind_of returns
// for it.
struct KindDef {
  Dimensions dimensions;
  std::string_view kind;
};

// Looked up from the top: where two kinds share a dimension the first one listed is named.
// exponents:                 USD   A  cd   K  kg   m mol   s
// clang-format off
constexpr KindDef kKinds[] = {
    {{ 0,  0,  0,  0,  0,  0,  0,  0}, "dimensionless"},
    {{ 1,  0,  0,  0,  0,  0,  0,  0}, "currency"},
    {{ 0,  1,  0,  0,  0,  0,  0,  0}, "electric current"},
    {{ 0,  0,  1,  0,  0,  0,  0,  0}, "luminous intensity"},
    {{ 0,  0,  0,  1,  0,  0,  0,  0}, "temperature"},
    {{ 0,  0,  0,  0,  1,  0,  0,  0}, "mass"},
    {{ 0,  0,  0,  0,  0,  1,  0,  0}, "length"},
    {{ 0,  0,  0,  0,  0,  0,  1,  0}, "amount of substance"},
    {{ 0,  0,  0,  0,  0,  0,  0,  1}, "time"},
    {{ 0,  0,  0,  0,  0,  2,  0,  0}, "area"},
    {{ 0,  0,  0,  0,  0,  3,  0,  0}, "volume"},
    {{ 0,  0,  0,  0,  0, -1,  0,  0}, "wavenumber"},
    {{ 0,  0,  0,  0,  0,  1,  0, -1}, "speed"},
    {{ 0,  0,  0,  0,  0,  1,  0, -2}, "acceleration"},
    {{ 0,  0,  0,  0,  0,  0,  0, -1}, "frequency"},
    {{ 0,  0,  0,  0,  1,  1,  0, -2}, "force"},
    {{ 0,  0,  0,  0,  1, -1,  0, -2}, "pressure"},
    {{ 0,  0,  0,  0,  1,  2,  0, -2}, "energy"},
    {{ 0,  0,  0,  0,  1,  2,  0, -3}, "power"},
    {{ 0,  0,  0,  0,  1,  1,  0, -1}, "momentum"},
    {{ 0,  0,  0,  0,  1,  2,  0, -1}, "angular momentum"},
    {{ 0,  0,  0,  0,  1,  2,  0,  0}, "moment of inertia"},
    {{ 0,  0,  0,  0,  1, -3,  0,  0}, "density"},
    {{ 0,  0,  0,  0,  1, -1,  0, -1}, "dynamic viscosity"},
    {{ 0,  0,  0,  0,  0,  2,  0, -1}, "kinematic viscosity"},
    {{ 0,  0,  0,  0,  0,  2,  0, -2}, "absorbed dose"},
    {{ 0,  0,  0,  0,  0,  3,  0, -1}, "volumetric flow rate"},
    {{ 0,  0,  0,  0,  1,  0,  0, -1}, "mass flow rate"},
    {{ 0,  0,  0,  0,  1,  0,  0, -3}, "irradiance"},
    {{ 0,  0,  0,  0,  1,  0,  0, -2}, "surface tension"},
    {{ 0,  1,  0,  0,  0,  0,  0,  1}, "electric charge"},
    {{ 0, -1,  0,  0,  1,  2,  0, -3}, "voltage"},
    {{ 0,  2,  0,  0, -1, -2,  0,  4}, "capacitance"},
    {{ 0, -2,  0,  0,  1,  2,  0, -3}, "resistance"},
    {{ 0,  2,  0,  0, -1, -2,  0,  3}, "conductance"},
    {{ 0, -1,  0,  0,  1,  2,  0, -2}, "magnetic flux"},
    {{ 0, -1,  0,  0,  1,  0,  0, -2}, "magnetic flux density"},
    {{ 0, -2,  0,  0,  1,  2,  0, -2}, "inductance"},
    {{ 0, -1,  0,  0,  1,  1,  0, -3}, "electric field"},
    {{ 0,  1,  0,  0,  0, -1,  0,  0}, "magnetic field strength"},
    {{ 0,  1,  0,  0, -1,  0,  0,  1}, "exposure"},
    {{ 0,  0,  1,  0,  0, -2,  0,  0}, "illuminance"},
    {{ 0,  0,  0,  0,  0,  0,  1, -1}, "catalytic activity"},
    {{ 0,  0,  0,  0,  0, -3,  1,  0}, "concentration"},
    {{ 0,  0,  0,  0, -1,  0,  1,  0}, "molality"},
    {{ 0,  0,  0,  0,  1,  0, -1,  0}, "molar mass"},
    {{ 0,  0,  0, -1,  1,  2,  0, -2}, "entropy"},
    {{ 0,  0,  0, -1,  0,  2,  0, -2}, "specific heat capacity"},
    {{ 0,  0,  0, -1,  1,  2, -1, -2}, "molar heat capacity"},
    {{ 0,  0,  0, -1,  1,  1,  0, -3}, "thermal conductivity"},
    {{ 0,  0,  0,  0,  1,  2, -1, -2}, "molar energy"},
};
// clang-format on

void append_factor(std::string& out, std::size_t component, double exponent) {
  // Writes the base name, then "^" and the exponent unless it is exactly 1. The denominator pass
  // hands in magnitudes, so length at -2 becomes "length^2".
  out += kBaseNames[component];
  if (exponent == 1.0) return;
  out += '^';
  append_number_text(out, exponent);
}

// The factors whose exponents have the sign asked for, as a product; the count in `factors`.
std::string product(const Dimensions& d, bool positive, int& factors) {
  // Clears the count first, so a reused out-parameter does not carry an earlier total.
  std::string out;
  factors = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double e = d[i];
    // Zero components fail both sign tests and are left out of both products. A NaN component also
    // fails both, so neither pass writes it.
    if (!(positive ? e > 0.0 : e < 0.0)) continue;
    // The separator goes before every factor but the first, and the post-increment leaves
    // `factors` equal to the number written.
    if (factors++ > 0) out += '*';
    // A negative exponent is negated so that the denominator reads "time^2", not "time^-2".
    append_factor(out, i, positive ? e : -e);
  }
  return out;
}

}  // namespace

// Example: exponents mass 1, length -1, time -2 give numerator "mass" (above 1) and denominator
// "length*time^2" (below 2), so the result is "mass/(length*time^2)".
std::string dimension_text(const Dimensions& d) {
  int above = 0;
  int below = 0;
  std::string numerator = product(d, true, above);
  std::string denominator = product(d, false, below);
  // A component that is not a number (it cannot come from a unit the catalogue reads) is
  // written as it is rather than dropped.
  for (std::size_t i = 0; i < d.size(); ++i) {
    // NaN is never 1.0, so a NaN factor is always written with "^" and the number text.
    if (!std::isnan(d[i])) continue;
    // Continues the numerator's own count, so the '*' separator stays correct after the positive
    // factors.
    if (above++ > 0) numerator += '*';
    append_factor(numerator, i, d[i]);
  }
  // Only a vector with every component zero reaches this. A NaN component has already raised
  // `above`.
  if (above == 0 && below == 0) return "dimensionless";
  // With nothing below, there is no slash: length 1 and time 0 give just "length".
  if (below == 0) return numerator;
  // With no positive factor, "1" stands in the numerator: time -1 gives "1/time".
  std::string out = above == 0 ? "1" : std::move(numerator);
  out += '/';
  // Parentheses appear only around two or more denominator factors: "length/time", but
  // "mass/(length*time^2)".
  if (below > 1) out += '(';
  out += denominator;
  if (below > 1) out += ')';
  return out;
}

// Scans the table from the top and returns the first row whose dimensions same_dimensions accepts.
// The returned view refers to a string literal in a static table, so it stays valid. No match
// gives an empty view.
std::string_view kind_of(const Dimensions& d) noexcept {
  for (const KindDef& k : kKinds) {
    if (single_unit::same_dimensions(k.dimensions, d)) return k.kind;
  }
  return {};
}

}  // namespace quarmel::unit
