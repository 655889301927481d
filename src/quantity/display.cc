// Quantity text forms; the object is normalised in place before any of them is made.
#include "quantity/display.hh"

#include <utility>

#include "quantity/conversion.hh"
#include "unit/render.hh"

namespace quarmel::quantity {

namespace {

// The normalised record's value beside a rendering of its unit.
error::Result<std::string> normalised_text(QuarmelRecord& record, const char* separator,
                                           unit::TextForm form) {
  auto done = ss_inpl_internal(record);
  if (!done) return std::move(done).forward_failure<std::string>();
  std::string scratch;
  return value_and_unit(record.value, separator, record.unit.shared().text(form, scratch));
}

}  // namespace

error::Result<ShownForm> shown_form(QuarmelRecord& record, const unit::StepAside& step_aside) {
  auto done = ss_inpl_internal(record);
  if (!done) return std::move(done).forward_failure<ShownForm>();
  auto simplest = simplify_unit(record.unit, step_aside);
  if (!simplest) return std::move(simplest).forward_failure<ShownForm>();
  auto shown = converted_value(record, **simplest);
  if (!shown) {
    // The simplified unit has the same dimension up to rounding, which the conversion
    // accepts; only a component that is not a number (unequal even to itself) can
    // still refuse it, and then the quantity is shown as it is held.
    return ShownForm{record.value, record.unit};
  }
  return ShownForm{*shown, std::move(*simplest)};
}

std::string value_and_unit(double value, const char* separator, std::string_view unit_text) {
  std::string out;
  unit::append_number_text(out, value);
  out += separator;
  out += unit_text;
  return out;
}

error::Result<std::string> text_internal(QuarmelRecord& record, const unit::StepAside& step_aside) {
  auto shown = shown_form(record, step_aside);
  if (!shown) return std::move(shown).forward_failure<std::string>();
  return shown_text(*shown);
}

std::string shown_text(const ShownForm& shown) {
  std::string scratch;
  return value_and_unit(shown.value, " ", shown.unit.shared().text(unit::TextForm::Plain, scratch));
}

error::Result<std::string> latex_text(QuarmelRecord& record) {
  return normalised_text(record, "~", unit::TextForm::Latex);
}

error::Result<std::string> descriptive_text(QuarmelRecord& record) {
  return normalised_text(record, " ", unit::TextForm::Descriptive);
}

}  // namespace quarmel::quantity
