// The text forms of a quantity: what str() shows, LaTeX and words; each normalises in place first.
#pragma once

#include <string>
#include <string_view>

#include "error/error.hh"
#include "quantity/record.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

// What str() shows: the value and the unit text of the fully simplified unit.
struct ShownForm {
  double value;
  unit::UnitRef unit;
};

// The shown form, after the in-place normalisation of `record` and the full
// simplification of its unit, which only the text shows: the record keeps its own
// unit. `step_aside` as for simplify_unit.
error::Result<ShownForm> shown_form(QuarmelRecord& record, const unit::StepAside& step_aside);

// The number text of the value, `separator`, then the unit text: "90 km/hr".
std::string value_and_unit(double value, const char* separator, std::string_view unit_text);
// The plain text of a shown form: "90 km/hr".
std::string shown_text(const ShownForm& shown);

// The text of str and repr: the shown form as value_and_unit joins it with a space.
error::Result<std::string> text_internal(QuarmelRecord& record, const unit::StepAside& step_aside);

// The LaTeX and descriptive texts of the normalised record, in its own unit.
error::Result<std::string> latex_text(QuarmelRecord& record);
error::Result<std::string> descriptive_text(QuarmelRecord& record);

}  // namespace quarmel::quantity
