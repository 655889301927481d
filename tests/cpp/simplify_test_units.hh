// Units and collection builders shared by the normalisation and simplification tests.
#pragma once

#include <initializer_list>
#include <limits>
#include <string>

#include "unit/collection.hh"
#include "unit/render.hh"

namespace quarmel::unit::test_units {

// clang-format off
inline constexpr Dimensions kNone  {0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr Dimensions kMass  {0, 0, 0, 0, 1, 0, 0, 0};
inline constexpr Dimensions kLength{0, 0, 0, 0, 0, 1, 0, 0};
inline constexpr Dimensions kTime  {0, 0, 0, 0, 0, 0, 0, 1};
inline constexpr Dimensions kFreq  {0, 0, 0, 0, 0, 0, 0, -1};
inline constexpr Dimensions kForce {0, 0, 0, 0, 1, 1, 0, -2};
inline constexpr Dimensions kEnergy{0, 0, 0, 0, 1, 2, 0, -2};
inline constexpr Dimensions kPower {0, 0, 0, 0, 1, 2, 0, -3};
// clang-format on

inline const SingleUnit& kilogram = base_unit(4);
inline const SingleUnit& meter = base_unit(5);
inline const SingleUnit& second = base_unit(7);

inline SingleUnit unit(const char* name, const char* symbol, double scale, const Dimensions& d) {
  return SingleUnit::make(name, symbol, 0.0, scale, d);
}

// clang-format off
inline const SingleUnit foot      = unit("foot",      "ft",  0.3048,               kLength);
inline const SingleUnit inch      = unit("inch",      "in",  0.0254,               kLength);
inline const SingleUnit gram      = unit("gram",      "g",   0.001,                kMass);
inline const SingleUnit minute    = unit("minute",    "min", 60.0,                 kTime);
inline const SingleUnit hertz     = unit("hertz",     "Hz",  1.0,                  kFreq);
inline const SingleUnit kilohertz = unit("kilohertz", "kHz", 1000.0,               kFreq);
inline const SingleUnit radian    = unit("radian",    "rad", 1.0,                  kNone);
inline const SingleUnit steradian = unit("steradian", "sr",  1.0,                  kNone);
inline const SingleUnit degree    = unit("degree",    "deg", 0.017453292519943295, kNone);
inline const SingleUnit newton    = unit("newton",    "N",   1.0,                  kForce);
inline const SingleUnit joule     = unit("joule",     "J",   1.0,                  kEnergy);
inline const SingleUnit watt      = unit("watt",      "W",   1.0,                  kPower);
// clang-format on

// A collection over exactly these entries, in this order, with fresh dimensions and scale.
inline UnitCollection make(std::initializer_list<UnitEntry> entries) {
  UnitMap map;
  for (const UnitEntry& e : entries) map.push_back(e);
  return UnitCollection::from_single_unit_hashmap(std::move(map));
}

// The exponent of `u` in `c`, or NaN when `u` is absent.
inline double exponent_of(const UnitCollection& c, const SingleUnit& u) {
  const UnitEntry* e = find_unit(c.units, u);
  return e ? e->exponent : std::numeric_limits<double>::quiet_NaN();
}

// The entries as text, units by symbol in map order ("m:1 ft:-1"), for failure output.
inline std::string describe(const UnitCollection& c) {
  std::string out;
  for (const UnitEntry& e : c.units) {
    if (!out.empty()) out += ' ';
    out.append(e.unit.symbol()).append(":").append(number_text(e.exponent));
  }
  return out;
}

}  // namespace quarmel::unit::test_units
