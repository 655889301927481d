// LogQuarmel construction, conversion between log units, numeric export, rounding and text form.
#include "logquantity/log_methods.hh"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "catalogue/lookup.hh"
#include "logquantity/log_numeric.hh"
#include "module/quantity/coercion.hh"
#include "module/quantity/number_format.hh"
#include "quantity/rounding.hh"
#include "unit/render.hh"

namespace quarmel::logquantity {

using module::quantity::ratio_of;
using quantity::power_of_ten;
using quantity::round_to;
using quantity::saturating_int32;

namespace {

// `other` of as_unit / as_number: only a LogQuarmel, copied out.
std::optional<LogQuarmelRecord> other_argument(PyObject* o) {
  auto record = module::quantity::copy_log_quarmel(o);
  if (!record) module::add_argument_note("other");
  return record;
}

}  // namespace

PyObject* unit(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "unit_name_or_symbol");
  if (!text) return nullptr;
  auto found = unit::unit_defs::search_for_log_unit_name(*text);
  if (!found) return module::raise_error(error::log_unit_not_found(std::string(*text)));
  return module::new_log_quarmel(LogQuarmelRecord{*found, 1.0});
}

PyObject* as_unit(LogQuarmelObject* self, const Args& args) {
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  const double value = count_in(ratio_of(self->record), other->unit);
  return module::new_log_quarmel(LogQuarmelRecord{other->unit, value});
}

PyObject* as_number(LogQuarmelObject* self, const Args& args) {
  if (!args[0] || args[0] == Py_None) return PyFloat_FromDouble(self->record.value);
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  return PyFloat_FromDouble(count_in(ratio_of(self->record), other->unit));
}

PyObject* as_unitless(LogQuarmelObject* self) { return PyFloat_FromDouble(ratio_of(self->record)); }

PyObject* as_int(LogQuarmelObject* self) {
  return PyLong_FromLong(saturating_int32(ratio_of(self->record)));
}

PyObject* round(LogQuarmelObject* self, const Args& args) {
  const double ratio = ratio_of(self->record);
  if (!args[0] || args[0] == Py_None) return PyFloat_FromDouble(std::round(ratio));
  auto ndigits = module::int32_argument(args[0], "ndigits");
  if (!ndigits) return nullptr;
  return PyFloat_FromDouble(round_to(ratio, power_of_ten(*ndigits)));
}

PyObject* round_sfig(LogQuarmelObject* self, const Args& args) {
  auto n_sig_figs = module::int32_argument(args[0], "n_sig_figs");
  if (!n_sig_figs) return nullptr;
  const double value = self->record.value;
  // A zero or non-finite value has no magnitude to count figures from. For
  // ordinary counts the arithmetic below already ends in NaN (through a zero or
  // infinite power of ten), but a count near the int32 limits wraps k back into
  // range; answering here keeps the result NaN for every count.
  if (value == 0.0 || !std::isfinite(value)) {
    return PyFloat_FromDouble(std::numeric_limits<double>::quiet_NaN());
  }
  // The decimals come from the magnitude of the logarithmic value; the number
  // rounded is the ratio.
  const std::int32_t magnitude = saturating_int32(std::floor(std::log10(std::fabs(value))));
  const std::int32_t k = wrapping_sub(wrapping_sub(*n_sig_figs, 1), magnitude);
  return PyFloat_FromDouble(round_to(ratio_of(self->record), power_of_ten(k)));
}

PyObject* text(LogQuarmelObject* self) {
  const unit::LogUnit& u = self->record.unit;
  std::string out;
  out.reserve(32);
  unit::append_number_text(out, self->record.value);
  out.append(" [").append(u.symbol).append("]");
  return PyUnicode_DecodeUTF8(out.data(), Py_ssize_t(out.size()), "strict");
}

PyObject* format(LogQuarmelObject* self, const Args& args) {
  auto fmt = module::text_argument(args[0], "format_spec");
  if (!fmt) return nullptr;
  if (fmt->empty()) return text(self);
  auto out = module::quantity::format_float(self->record.value, args[0]);
  if (!out) return nullptr;
  out->append(" [").append(self->record.unit.symbol).append("]");
  return PyUnicode_DecodeUTF8(out->data(), Py_ssize_t(out->size()), "strict");
}

}  // namespace quarmel::logquantity
