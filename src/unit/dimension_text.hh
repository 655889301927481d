// What a dimension vector measures, in words: the dimension written over the base dimensions
// ("length/time") and the kind of quantity the catalogue knows it as ("speed").
#pragma once

#include <string>
#include <string_view>

#include "catalogue/single_unit.hh"

namespace quarmel::unit {

// The dimension over the base dimensions' names (currency, current, luminous_intensity,
// temperature, mass, length, substance, time), in that order: the positive exponents joined by
// "*", then "/" and the negative ones ("mass/(length*time^2)"); exponents other than 1 as "^n"
// ("^0.5" for a fractional one). "dimensionless" for the zero vector.
std::string dimension_text(const Dimensions& d);

// The kind of quantity with exactly this dimension ("speed", "pressure", "energy"), or empty
// when the table has none. Where several kinds share a dimension (energy and torque, frequency
// and activity) the table names the first one it lists.
std::string_view kind_of(const Dimensions& d) noexcept;

}  // namespace quarmel::unit
