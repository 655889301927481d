// LogQuarmel construction, conversion between log units, numeric export, rounding and text form.
#include "module/logquantity/methods.hh"

#include <optional>
#include <string>

#include "logquantity/display.hh"
#include "logquantity/operations.hh"
#include "module/quantity/coercion.hh"
#include "module/quantity/number_format.hh"

namespace quarmel::module::logquantity {

namespace {

// `other` of as_unit / as_number: only a LogQuarmel, copied out.
std::optional<LogQuarmelRecord> other_argument(PyObject* o) {
  // On failure the note names "other", so the message says which argument was refused.
  auto record = quantity::copy_log_quarmel(o);
  if (!record) module::add_argument_note("other");
  return record;
}

PyObject* decoded(const std::string& s) { return module::new_str(s, "strict"); }

}  // namespace

PyObject* unit(PyObject*, const Args& args) {
  auto text = module::text_argument(args[0], "unit_name_or_symbol");
  if (!text) return nullptr;
  // Any failure core::from_unit_text reports for the text is raised unchanged.
  auto found = core::from_unit_text(*text);
  if (!found) return module::raise_failure(found);
  return module::new_log_quarmel(std::move(*found));
}

PyObject* as_unit(LogQuarmelObject* self, const Args& args) {
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  // core::as_unit returns a record directly; this path has no failure case.
  return module::new_log_quarmel(core::as_unit(self->record, *other));
}

PyObject* as_number(LogQuarmelObject* self, const Args& args) {
  // An omitted argument (null) and None both return the stored value unconverted.
  if (!args[0] || args[0] == Py_None) return PyFloat_FromDouble(self->record.value);
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  return PyFloat_FromDouble(core::as_number(self->record, *other));
}

PyObject* as_unitless(LogQuarmelObject* self) {
  return PyFloat_FromDouble(core::ratio_of(self->record));
}

// int() of the ratio, as int() of that float gives it: any size, and the interpreter's own
// OverflowError for an infinity and ValueError for NaN.
PyObject* as_int(LogQuarmelObject* self) { return PyLong_FromDouble(core::ratio_of(self->record)); }

PyObject* round(LogQuarmelObject* self, const Args& args) {
  std::optional<std::int32_t> ndigits;
  // An absent or None ndigits stays empty when passed to core::round. Any other value must get
  // through int32_argument, which refuses it with the error set.
  if (args[0] && args[0] != Py_None) {
    ndigits = module::int32_argument(args[0], "ndigits");
    if (!ndigits) return nullptr;
  }
  return PyFloat_FromDouble(core::round(self->record, ndigits));
}

PyObject* round_sfig(LogQuarmelObject* self, const Args& args) {
  auto n_sig_figs = module::int32_argument(args[0], "n_sig_figs");
  if (!n_sig_figs) return nullptr;
  return PyFloat_FromDouble(core::round_sfig(self->record, *n_sig_figs));
}

PyObject* text(LogQuarmelObject* self) { return decoded(core::text(self->record)); }

PyObject* format(LogQuarmelObject* self, const Args& args) {
  auto fmt = module::text_argument(args[0], "format_spec");
  if (!fmt) return nullptr;
  // An empty spec gives exactly str(x). Any other spec formats the number, then with_symbol joins
  // on the unit symbol.
  if (fmt->empty()) return text(self);
  auto number = quantity::format_float(self->record.value, args[0]);
  if (!number) return nullptr;
  return decoded(core::with_symbol(std::move(*number), self->record));
}

}  // namespace quarmel::module::logquantity
