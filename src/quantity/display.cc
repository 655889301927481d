// Quantity text forms; the object is normalised in place before any of them is made.
#include "quantity/display.hh"

#include <utility>

#include "quantity/conversion.hh"
#include "unit/render.hh"

namespace quarmel::quantity {

namespace {

// The normalised record's value beside a rendering of its unit.
template <class Render>
error::Result<std::string> normalised_text(QuarmelRecord& record, const char* separator,
                                           Render&& render) {
  auto done = ss_inpl_internal(record);
  if (!done) return std::move(done).forward_failure<std::string>();
  return value_and_unit(record.value, separator, render(record.unit));
}

}  // namespace

error::Result<ShownForm> shown_form(QuarmelRecord& record, const unit::StepAside& step_aside) {
  auto done = ss_inpl_internal(record);
  if (!done) return std::move(done).forward_failure<ShownForm>();
  auto simplest = simplify_unit(record.unit, step_aside);
  if (!simplest) return std::move(simplest).forward_failure<ShownForm>();
  auto shown = converted_value(record, *simplest);
  if (!shown) {
    // The simplified unit has the same dimension up to rounding, which the conversion
    // accepts; only a component that is not a number (unequal even to itself) can
    // still refuse it, and then the quantity is shown as it is held.
    return ShownForm{record.value, unit::as_string(record.unit)};
  }
  return ShownForm{*shown, unit::as_string(*simplest)};
}

std::string value_and_unit(double value, const char* separator, std::string&& unit_text) {
  std::string out = unit::number_text(value);
  out += separator;
  out += unit_text;
  return out;
}

error::Result<std::string> text_internal(QuarmelRecord& record, const unit::StepAside& step_aside) {
  auto shown = shown_form(record, step_aside);
  if (!shown) return std::move(shown).forward_failure<std::string>();
  return value_and_unit(shown->value, " ", std::move(shown->unit_text));
}

error::Result<std::string> latex_text(QuarmelRecord& record) {
  return normalised_text(record, "~",
                         [](const unit::UnitCollection& u) { return unit::as_latex(u); });
}

error::Result<std::string> descriptive_text(QuarmelRecord& record) {
  return normalised_text(
      record, " ", [](const unit::UnitCollection& u) { return unit::as_descriptive_string(u); });
}

}  // namespace quarmel::quantity
