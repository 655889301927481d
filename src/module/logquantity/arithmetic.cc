// LogQuarmel arithmetic: the operator slots with their two-sided dispatch, and the named methods.
#include <utility>
#include <variant>

#include "logquantity/operations.hh"
#include "module/logquantity/methods.hh"
#include "module/quantity/coercion.hh"

namespace quarmel::module::logquantity {

namespace {

using core::Outcome;
using core::Side;
using quantity::PyNumber;

// Outcome holds either a double or a LogQuarmelRecord. A double becomes a Python float, for
// example the ratio left when one LogQuarmel divides another. Any other alternative is read as a
// record and wrapped in a new LogQuarmel.
PyObject* to_python(Outcome&& outcome) {
  if (auto* ratio = std::get_if<double>(&outcome)) return PyFloat_FromDouble(*ratio);
  return module::new_log_quarmel(std::move(std::get<LogQuarmelRecord>(outcome)));
}

using BinaryOp = Outcome (*)(const LogQuarmelRecord&, const PyNumber&, Side);

// Left operand first, then right; a third pow() argument must coerce like an
// operand, though its value is never used.
template <BinaryOp op>
PyObject* dispatch(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  // Py_None means pow() was called with two arguments, and the four other slots pass it too. A
  // real third argument goes through unless_usable. If it is unusable the answer is
  // NotImplemented; if its borrow is refused, the answer is null with the error set. Only a usable
  // modulus lets the operands be dispatched.
  if (modulus != Py_None) {
    auto answer =
        module::boundary([&] { return module::unless_usable(quantity::quiet_number(modulus)); });
    if (answer) return *answer;
  }
  // Both sides coerce with quiet_number, so an unusable other operand yields nothing and two_sided
  // moves on to the next side. The Side tells op which operand self was, so 2 - x and x - 2 stay
  // distinct.
  return module::two_sided<LogQuarmelObject, module::is_log_quarmel>(
      a, b,
      [](const LogQuarmelRecord& self, PyObject* other) {
        return module::with_operand(quantity::quiet_number(other), [&](PyNumber&& o) {
          return to_python(op(self, o, Side::Left));
        });
      },
      [](PyObject* other, const LogQuarmelRecord& self) {
        return module::with_operand(quantity::quiet_number(other), [&](PyNumber&& o) {
          return to_python(op(self, o, Side::Right));
        });
      });
}

// `other` of __div__ / __rdiv__: here a failed coercion is the caller's error.
std::optional<PyNumber> other_argument(PyObject* o) {
  // Unlike quiet_number in dispatch, a coercion that fails here stays an exception. The note names
  // the argument 'other', as the method docstrings promise.
  auto number = quantity::coerce_number(o);
  if (!number) module::add_argument_note("other");
  return number;
}

// Side::Left computes self / other and Side::Right computes other / self. Both go through the same
// core::divide as the / operator, but an unusable operand raises here instead of answering
// NotImplemented.
PyObject* division_method(LogQuarmelObject* self, const Args& args, Side side) {
  auto other = other_argument(args[0]);
  if (!other) return nullptr;
  return to_python(core::divide(self->record, *other, side));
}

}  // namespace

PyObject* add(PyObject* a, PyObject* b) noexcept { return dispatch<core::add>(a, b, Py_None); }
PyObject* subtract(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::subtract>(a, b, Py_None);
}
PyObject* multiply(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::multiply>(a, b, Py_None);
}
PyObject* true_divide(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::divide>(a, b, Py_None);
}
// Only a three-argument pow() brings a modulus other than Py_None. Its value is never passed to
// core::power.
PyObject* power(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  return dispatch<core::power>(a, b, modulus);
}

PyObject* negative(LogQuarmelObject* self) {
  return module::new_log_quarmel(core::negative(self->record));
}

PyObject* positive(LogQuarmelObject* self) {
  return module::new_log_quarmel(core::positive(self->record));
}

// The result is a float, not a LogQuarmel, because abs() works on the linear ratio.
PyObject* absolute(LogQuarmelObject* self) {
  return PyFloat_FromDouble(core::absolute(self->record));
}

PyObject* div(LogQuarmelObject* self, const Args& args) {
  return division_method(self, args, Side::Left);
}

PyObject* rdiv(LogQuarmelObject* self, const Args& args) {
  return division_method(self, args, Side::Right);
}

// All three return plain floats computed from the linear ratio, not from the logarithmic value.
PyObject* exp(LogQuarmelObject* self) { return PyFloat_FromDouble(core::exp(self->record)); }
PyObject* log(LogQuarmelObject* self) { return PyFloat_FromDouble(core::log(self->record)); }
PyObject* log10(LogQuarmelObject* self) { return PyFloat_FromDouble(core::log10(self->record)); }

}  // namespace quarmel::module::logquantity
