// Quarmel text forms, rounding and numeric export as Python methods; the core does the work.
#include <optional>
#include <string>
#include <utility>

#include "module/brief_hold.hh"
#include "module/quantity/methods.hh"
#include "module/quantity/number_format.hh"
#include "quantity/display.hh"
#include "quantity/operations.hh"
#include "quantity/rounding.hh"

namespace quarmel::module::quantity {

namespace {

PyObject* decoded(const std::string& s) { return module::new_str(s, "replace"); }

PyObject* text_or_raise(const error::Result<std::string>& r) {
  if (!r) return module::raise_failure(r);
  return decoded(*r);
}

}  // namespace

PyObject* new_text(std::string&& s) { return decoded(s); }

PyObject* format(QuarmelObject* self, const Args& args) {
  auto fmt = module::text_argument(args[0], "format_spec");
  if (!fmt) return nullptr;
  // Formatting never gives up the interpreter lock: it runs under the argument
  // layer's boundary, where a thread must not be ended (see lock_release.hh).
  auto shown = core::shown_form(self->record, {});
  if (!shown) return module::raise_failure(shown);
  // An empty format string gives str() exactly: float's empty format would switch to
  // exponent notation where the number text never does.
  if (fmt->empty()) {
    return decoded(core::shown_text(*shown));
  }
  auto number = format_float(shown->value, args[0]);
  if (!number) return nullptr;
  std::string scratch;
  return decoded(
      number->append(" ").append(shown->unit.shared().text(unit::TextForm::Plain, scratch)));
}

PyObject* latex(QuarmelObject* self) { return text_or_raise(core::latex_text(self->record)); }

PyObject* descriptive(QuarmelObject* self) {
  return text_or_raise(core::descriptive_text(self->record));
}

PyObject* round(QuarmelObject* self, const Args& args) {
  std::optional<std::int32_t> ndigits;
  if (args[0] && args[0] != Py_None) {
    ndigits = module::int32_argument(args[0], "ndigits");
    if (!ndigits) return nullptr;
  }
  return new_or_raise(core::round(self->record, ndigits));
}

PyObject* round_sfig(QuarmelObject* self, const Args& args) {
  auto n = module::int32_argument(args[0], "n_sig_figs");
  if (!n) return nullptr;
  return new_or_raise(core::round_sfig(self->record, *n));
}

// As int() of the value as a float: truncated, of any size, and the interpreter's own
// OverflowError for an infinity and ValueError for NaN, never a capped number.
PyObject* as_int(QuarmelObject* self) { return PyLong_FromDouble(self->record.value); }

PyObject* as_float(QuarmelObject* self) { return PyFloat_FromDouble(self->record.value); }

int is_nonzero(PyObject* self) noexcept {
  QuarmelObject* obj = module::as_quarmel(self);
  // Reads one double and runs no Python code: the brief hold suffices, as for operands.
  module::BriefSharedHold hold(obj->borrow);
  if (!hold) {
    module::raise_already_mutably_borrowed();
    return -1;
  }
  // The value as held, as float() gives it: -0.0 equals zero and is false, NaN equals
  // nothing and is true, as for a float. The unit plays no part (0 [°C] is false).
  return obj->record.value != 0.0 ? 1 : 0;
}

}  // namespace quarmel::module::quantity
