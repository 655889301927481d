// Quantities written as text: a number, a unit, or a number followed by a unit ("55 mi/hr").
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "error/error.hh"
#include "quantity/record.hh"

namespace quarmel::quantity {

// A decimal number at the start of a text and how many bytes it takes.
struct LeadingNumber {
  double value;
  std::size_t length;
};

// Reads [+-] digits [. digits] [(e|E) [+-] digits] (or a fraction that starts with ".") from
// the start of `text`; nothing when it does not start so. Only this form is read: no "inf",
// "nan", hexadecimal or digit separators. The value is the nearest double, in any locale; a
// magnitude past the largest double gives an infinity, one below the smallest a signed zero.
// Time is linear in the length of the number.
std::optional<LeadingNumber> read_leading_number(std::string_view text) noexcept;

// The quantity a text names, with white space around it ignored:
// - a number alone ("1e3") is that dimensionless number;
// - a unit alone ("km/hr") is 1 of it, as from_unit_text gives it;
// - a number, then the unit ("55 mi/hr", "-40 °F", "3m") is that many of the unit as written.
// A number that runs straight into an operator ("1/mol") is part of the unit expression,
// where "1" stands for nothing. UnitNotFound for the unit part (with the parser's note), or
// for an empty text; TooManyUnits as from_unit_text.
error::Result<QuarmelRecord> from_quantity_text(std::string_view text);

}  // namespace quarmel::quantity
