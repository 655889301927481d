// The notations people type for unit expressions beyond the customary "W/m2.K4" form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "unit/collection.hh"

namespace quarmel::unit {

// Why a text could not be read, and which part of it.
struct Unreadable {
  enum class Why : std::uint8_t {
    Unit,               // `part` names no unit
    Exponent,           // `part` has an exponent that cannot be read
    SecondSlash,        // more than one "/" outside parentheses
    Parentheses,        // unbalanced parentheses
    StarInDenominator,  // "J/kg*K": a product after "/" written with "*"
    TooDeep,            // parentheses nested too deeply
    EmptyFactor,        // an operator with nothing on one side: "m*", "*s", "m..s"
    Nothing,            // every factor cancelled or the text is empty
  };
  Why why = Why::Nothing;
  std::string_view part;  // a view into the text that was read
  // The factor whose words were read apart, as units multiplied ("N m"), when `part` is one
  // of them: that text did not read as one name either. Empty otherwise.
  std::string_view spaced;
};

struct NotationReading {
  std::optional<UnitCollection> unit;  // the reading, when the whole text reads
  Unreadable failure;                  // otherwise, the first thing that could not be read
};

// Reads a unit expression written in the wider notation:
//   expression := product ["/" product]
//   product    := factor {("." | "*" | "·" | "⋅") factor}
//   factor     := term {white-space term}
//   term       := ("(" expression ")" | word) [exponent]
//   exponent   := ("^" | "**") number | digits with an optional sign | superscripts
// where a number may be signed, decimal, or a fraction in parentheses ("^(1/2)"). A word is
// anything the catalogue lookup finds, or one of its spelling variants (word_forms.hh).
// White space between two terms multiplies them ("N m", "kg m/s2", "J/(kg K)"), but only where
// the factor does not read as it is: a name with spaces ("degree Celsius", "fl oz") reads as
// that name, a word and an exponent set apart ("m 2") as before, and of the words the longest
// run that reads as one name is taken first ("degree Celsius m"). White space around
// operators is ignored; "1" stands for nothing; the text before a "/" may
// be empty ("/s"), but no factor may be: "m*", "m..s" and "m/" are refused. After a "/" the factors
// all divide (as in "J/kg.K"), but a "*" there is refused: it would read as a product in
// most programming languages. Reading stops once the collection holds more than kMaxUnits
// units, as the customary reading does.
NotationReading read_notation(std::string_view text);

}  // namespace quarmel::unit
