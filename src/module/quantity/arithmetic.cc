// Quarmel arithmetic: the number-protocol slots with their dispatch, division methods, exp/log.
#include "module/array/arithmetic.hh"

#include "catalogue/single_unit.hh"
#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "quantity/operations.hh"

namespace quarmel::module::quantity {

namespace {

using core::Side;

using BinaryOp = core::Outcome (*)(const QuarmelRecord&, const QuarmelRecord&, Side);

// A plain zero added to or taken from a quantity of another dimension counts as zero of
// self's unit, so that 0 + q, q - 0 and sum(quantities) work. The zero keeps its sign
// (0 - q is 0.0 - q's value, IEEE, so 0 - (0 m) is +0 m while -(0 m) is -0 m). Any other
// number, and a dimensionless zero quantity, is left to the dimension check.
void zero_as_self_unit(const QuarmelRecord& self, PyObject* object, QuarmelRecord& other) {
  if (!module::is_plain_zero(object)) return;
  if (unit::single_unit::same_dimensions(self.unit->dimensions, other.unit->dimensions)) return;
  other = QuarmelRecord{self.unit, other.value};
}

template <BinaryOp op, bool zero_adds = false>
PyObject* dispatch_scalar(PyObject* a, PyObject* b) noexcept {
  return module::two_sided<QuarmelObject, module::is_quarmel>(
      a, b,
      [](const QuarmelRecord& self, PyObject* other) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& o) {
          if constexpr (zero_adds) zero_as_self_unit(self, other, o.quantity);
          return new_or_raise(op(self, o.quantity, Side::Left));
        });
      },
      [](PyObject* other, const QuarmelRecord& self) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& o) {
          if constexpr (zero_adds) zero_as_self_unit(self, other, o.quantity);
          return new_or_raise(op(self, o.quantity, Side::Right));
        });
      });
}

// An array operand (a QuarmelArray or an ndarray) is no scalar operand: the array
// operation answers, element-wise, with the Quarmel in its written place. Asked only
// once the scalar coercion has found the operand unusable, so the scalar path pays one
// pointer comparison.
PyObject* or_array(PyObject* answer, module::array::BinaryOp op, PyObject* a,
                   PyObject* b) noexcept {
  if (answer != Py_NotImplemented) return answer;
  if (!module::array::is_array_operand(a) && !module::array::is_array_operand(b)) return answer;
  Py_DECREF(answer);
  return module::array::slot_binary(op, a, b);
}

template <BinaryOp op, module::array::BinaryOp array_op, bool zero_adds = false>
PyObject* dispatch(PyObject* a, PyObject* b) noexcept {
  return or_array(dispatch_scalar<op, zero_adds>(a, b), array_op, a, b);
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

PyObject* nb_add(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::add, module::array::BinaryOp::Add, true>(a, b);
}
PyObject* nb_subtract(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::subtract, module::array::BinaryOp::Subtract, true>(a, b);
}
PyObject* nb_multiply(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::multiply, module::array::BinaryOp::Multiply>(a, b);
}
PyObject* nb_true_divide(PyObject* a, PyObject* b) noexcept {
  return dispatch<core::divide, module::array::BinaryOp::Divide>(a, b);
}

PyObject* nb_power(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  // The modulus of a three-argument pow must coerce as a number; its value is ignored.
  if (modulus != Py_None) {
    auto answer = module::boundary([&] { return module::unless_usable(quiet_number(modulus)); });
    if (answer) return *answer;
  }
  PyObject* answer = module::two_sided<QuarmelObject, module::is_quarmel>(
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
  if (modulus != Py_None) return answer;  // the array power takes no modulus
  return or_array(answer, module::array::BinaryOp::Power, a, b);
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
