// Quarmel arithmetic: the number-protocol slots with their dispatch, division methods, exp/log.
#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "quantity/operations.hh"

namespace quarmel::module::quantity {

namespace {

using core::Side;

using BinaryOp = core::Outcome (*)(const QuarmelRecord&, const QuarmelRecord&, Side);

template <BinaryOp op>
PyObject* dispatch(PyObject* a, PyObject* b) noexcept {
  return module::two_sided<QuarmelObject, module::is_quarmel>(
      a, b,
      [](const QuarmelRecord& self, PyObject* other) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& o) {
          return new_or_raise(op(self, o.quantity, Side::Left));
        });
      },
      [](PyObject* other, const QuarmelRecord& self) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& o) {
          return new_or_raise(op(self, o.quantity, Side::Right));
        });
      });
}

PyObject* division_method(QuarmelObject* self, const Args& args, Side side) {
  auto other = unit_operand_argument(args[0], "other");
  if (!other) return nullptr;
  return new_or_raise(core::divide(self->record, other->quantity, side));
}

}  // namespace

PyObject* new_or_raise(error::Result<QuarmelRecord>&& r) {
  if (!r) return module::raise_failure(r);
  return module::new_quarmel(std::move(*r));
}

PyObject* float_or_raise(const error::Result<double>& r) {
  if (!r) return module::raise_failure(r);
  return PyFloat_FromDouble(*r);
}

PyObject* nb_add(PyObject* a, PyObject* b) noexcept { return dispatch<core::add>(a, b); }
PyObject* nb_subtract(PyObject* a, PyObject* b) noexcept { return dispatch<core::subtract>(a, b); }
PyObject* nb_multiply(PyObject* a, PyObject* b) noexcept { return dispatch<core::multiply>(a, b); }
PyObject* nb_true_divide(PyObject* a, PyObject* b) noexcept { return dispatch<core::divide>(a, b); }

PyObject* nb_power(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  // The modulus of a three-argument pow must coerce as a number; its value is ignored.
  if (modulus != Py_None) {
    auto answer = module::boundary([&] { return module::unless_usable(quiet_number(modulus)); });
    if (answer) return *answer;
  }
  return module::two_sided<QuarmelObject, module::is_quarmel>(
      a, b,
      [](const QuarmelRecord& self, PyObject* other) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& exponent) {
          return new_or_raise(core::power(self, exponent.quantity));
        });
      },
      [](PyObject* other, const QuarmelRecord& self) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& base) {
          return new_or_raise(core::power(base.quantity, self));
        });
      });
}

PyObject* negative(QuarmelObject* self) { return new_or_raise(core::negative(self->record)); }
PyObject* positive(QuarmelObject* self) { return new_or_raise(core::positive(self->record)); }
PyObject* absolute(QuarmelObject* self) { return new_or_raise(core::absolute(self->record)); }

PyObject* div_method(QuarmelObject* self, const Args& args) {
  return division_method(self, args, Side::Left);
}
PyObject* rdiv_method(QuarmelObject* self, const Args& args) {
  return division_method(self, args, Side::Right);
}

PyObject* exp(QuarmelObject* self) { return float_or_raise(core::exp(self->record)); }
PyObject* log(QuarmelObject* self) { return float_or_raise(core::log(self->record)); }
PyObject* log10(QuarmelObject* self) { return float_or_raise(core::log10(self->record)); }

}  // namespace quarmel::module::quantity
