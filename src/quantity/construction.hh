// Quantities made from text: a unit expression, a named constant, a custom unit's definition.
#pragma once

#include <string_view>

#include "error/error.hh"
#include "quantity/record.hh"

namespace quarmel::quantity {

// 1.0 of the unit the expression names; UnitNotFound (with the text) otherwise.
error::Result<QuarmelRecord> from_unit_text(std::string_view text);

// The named constant in its unit; ConstantNotFound for an unknown name.
error::Result<QuarmelRecord> from_constant(std::string_view name);

// 1.0 of a new unit worth `definition`. The definition's value and every unit fold
// into one scale; offsets are dropped.
QuarmelRecord custom(std::string_view name, std::string_view abbr, const QuarmelRecord& definition);

// As custom, and from then on `name` and `abbr` read as that unit in every unit text of the
// process (not prefixable). DefinitionRefused when a word holds a character unit texts read
// otherwise (white space, digits, operators, brackets), already reads as a unit, is a
// catalogue word in other letter case or a prefixed one, names a defined unit of another
// definition, or when the size is not positive and finite or the table is full. The same
// definition again gives the same unit.
error::Result<QuarmelRecord> define(std::string_view name, std::string_view abbr,
                                    const QuarmelRecord& definition);

}  // namespace quarmel::quantity
