// Quarmel text forms, rounding and numeric export; the text forms normalise the object in place
// first.
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "quantity/conversion.hh"
#include "quantity/methods.hh"
#include "quantity/number_format.hh"
#include "quantity/rounding.hh"
#include "unit/render.hh"

namespace quarmel::quantity {

namespace {

PyObject* decoded(const std::string& s) {
  return PyUnicode_DecodeUTF8(s.data(), Py_ssize_t(s.size()), "replace");
}

// Runs the in-place normalisation, raising its failure; true when it succeeded.
bool normalise(QuarmelObject* self) {
  auto done = ss_inpl_internal(self->record);
  if (!done) module::raise_failure(done);
  return done.ok();
}

std::string value_and_unit(double value, const char* separator, std::string&& unit_text) {
  std::string out = unit::number_text(value);
  out += separator;
  out += unit_text;
  return out;
}

PyObject* rounded(QuarmelObject* self, double value) {
  return module::new_quarmel(QuarmelRecord{self->record.unit, value});
}

using Shown = std::pair<double, std::string>;

// What str() shows, after the in-place normalisation and the full simplification:
// the value and the unit text.
error::Result<Shown> shown_form(QuarmelRecord& record, const unit::StepAside& step_aside) {
  auto done = ss_inpl_internal(record);
  if (!done) return std::move(done).forward_failure<Shown>();
  auto simplest = simplify_unit(record.unit, step_aside);
  if (!simplest) return std::move(simplest).forward_failure<Shown>();
  // Only the text shows the fully simplified unit; the object keeps its own.
  auto shown = converted_value(record, *simplest);
  if (!shown) {
    // The simplified unit has the same dimension up to rounding, which the conversion
    // accepts; only a component that is not a number (unequal even to itself) can
    // still refuse it, and then the quantity is shown as it is held.
    return Shown{record.value, unit::as_string(record.unit)};
  }
  return Shown{*shown, unit::as_string(*simplest)};
}

}  // namespace

error::Result<std::string> text_internal(QuarmelRecord& record, const unit::StepAside& step_aside) {
  auto shown = shown_form(record, step_aside);
  if (!shown) return std::move(shown).forward_failure<std::string>();
  return value_and_unit(shown->first, " ", std::move(shown->second));
}

PyObject* new_text(std::string&& s) { return decoded(s); }

PyObject* format(QuarmelObject* self, const Args& args) {
  auto fmt = module::text_argument(args[0], "format_spec");
  if (!fmt) return nullptr;
  // Formatting never gives up the interpreter lock: it runs under the argument
  // layer's boundary, where a thread must not be ended (see lock_release.hh).
  auto shown = shown_form(self->record, {});
  if (!shown) return module::raise_failure(shown);
  // An empty format string gives str() exactly: float's empty format would switch to
  // exponent notation where the number text never does.
  if (fmt->empty()) return decoded(value_and_unit(shown->first, " ", std::move(shown->second)));
  auto number = format_float(shown->first, args[0]);
  if (!number) return nullptr;
  return decoded(number->append(" ").append(shown->second));
}

PyObject* latex(QuarmelObject* self) {
  if (!normalise(self)) return nullptr;
  return decoded(value_and_unit(self->record.value, "~", unit::as_latex(self->record.unit)));
}

PyObject* descriptive(QuarmelObject* self) {
  if (!normalise(self)) return nullptr;
  return decoded(
      value_and_unit(self->record.value, " ", unit::as_descriptive_string(self->record.unit)));
}

PyObject* round(QuarmelObject* self, const Args& args) {
  std::optional<std::int32_t> ndigits;
  if (args[0] && args[0] != Py_None) {
    ndigits = module::int32_argument(args[0], "ndigits");
    if (!ndigits) return nullptr;
  }
  if (!normalise(self)) return nullptr;
  const double v = self->record.value;
  if (!ndigits) return rounded(self, std::round(v));
  return rounded(self, round_to(v, power_of_ten(*ndigits)));
}

PyObject* round_sfig(QuarmelObject* self, const Args& args) {
  auto n = module::int32_argument(args[0], "n_sig_figs");
  if (!n) return nullptr;
  if (!normalise(self)) return nullptr;
  const double v = self->record.value;
  if (v == 0.0 || !std::isfinite(v)) return rounded(self, NAN);
  const long long magnitude = static_cast<long long>(std::floor(std::log10(std::fabs(v))));
  const long long k = static_cast<long long>(*n) - 1 - magnitude;
  const double m = power_of_ten(k);
  if (m == 0.0 || std::isinf(m)) return rounded(self, NAN);
  return rounded(self, round_to(v, m));
}

PyObject* as_int(QuarmelObject* self) {
  return PyLong_FromLong(saturating_int32(self->record.value));
}

PyObject* as_float(QuarmelObject* self) { return PyFloat_FromDouble(self->record.value); }

}  // namespace quarmel::quantity
