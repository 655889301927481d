// The unit-expression parser: "W/m2.K4" and friends into a UnitCollection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "unit/collection.hh"

namespace quarmel::unit {

// The unit a text names: a catalogue word, a customary expression ("W/m2.K4", "J/K.mol",
// factors with a one-digit exponent), or the wider notation of notation.hh ("m/s^2",
// "J/(kg*K)", "m²"). A customary reading is kept whenever every factor reads, so a text keeps
// the meaning it always had. Nothing when any factor of the text cannot be read: no factor is
// ever left out. Reading stops as soon as the collection holds more than kMaxUnits units, so
// a result of more than kMaxUnits units means the text names too many.
std::optional<UnitCollection> from_unit_name(std::string_view text);

// Why from_unit_name finds nothing in `text`, for the note of the error: the part that cannot
// be read and, for a word, the nearest catalogue words. Empty when the text reads.
std::string explain_unreadable(std::string_view text);

}  // namespace quarmel::unit
