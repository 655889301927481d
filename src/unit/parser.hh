// The unit-expression parser: "W/m2.K4" and friends into a UnitCollection.
#pragma once

#include <optional>
#include <string_view>

#include "unit/collection.hh"

namespace quarmel::unit {

// Nothing when the text has two or more "/" or when no factor is left; factors
// that cannot be read are skipped silently. Never fails otherwise. Reading stops
// as soon as the collection holds more than kMaxUnits units, so a result of more
// than kMaxUnits units means the text names too many.
std::optional<UnitCollection> from_unit_name(std::string_view text);

}  // namespace quarmel::unit
