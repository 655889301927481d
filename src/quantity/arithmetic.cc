// Quarmel arithmetic: the number-protocol slots with their dispatch, division methods, exp/log.
#include <cmath>
#include <string>

#include "quantity/coercion.hh"
#include "quantity/conversion.hh"
#include "quantity/methods.hh"
#include "unit/render.hh"

namespace quarmel::quantity {

namespace {

using Outcome = error::Result<QuarmelRecord>;

// Which written side self is on; only subtraction and division care.
enum class Side { Left, Right };

error::Result<error::Done> check_same_dimension(const QuarmelRecord& self,
                                                const QuarmelRecord& other) {
  if (!unit::single_unit::same_dimensions(self.unit.dimensions, other.unit.dimensions)) {
    return error::incompatible_units(unit::as_string(self.unit), unit::as_string(other.unit));
  }
  return error::Done{};
}

// other's amount counted in self's scale; offsets take no part, as for a difference.
double in_self_scale(const QuarmelRecord& self, const QuarmelRecord& other) {
  return (other.unit.scale * other.value) / self.unit.scale;
}

Outcome add(const QuarmelRecord& self, QuarmelRecord&& other, Side) {
  if (auto ok = check_same_dimension(self, other); !ok)
    return std::move(ok).forward_failure<QuarmelRecord>();
  return ss_internal(QuarmelRecord{self.unit, self.value + in_self_scale(self, other)});
}

Outcome subtract(const QuarmelRecord& self, QuarmelRecord&& other, Side side) {
  if (auto ok = check_same_dimension(self, other); !ok)
    return std::move(ok).forward_failure<QuarmelRecord>();
  const double theirs = in_self_scale(self, other);
  const double value = side == Side::Left ? self.value - theirs : theirs - self.value;
  return ss_internal(QuarmelRecord{self.unit, value});
}

// The raw result of a product, quotient or power, normalised; or ValueError when
// its unit needs an exponent or dimension that cannot be represented, before
// the normalisation would find its carried dimensions out of step with its units.
// `describe` names the operation, and runs only for the error.
template <class Describe>
Outcome checked(QuarmelRecord&& raw, Describe&& describe) {
  if (!unit::representable(raw.unit)) return error::unrepresentable_unit(describe());
  return ss_internal(std::move(raw));
}

std::string operation_text(const unit::UnitCollection& left, const char* op,
                           const std::string& right) {
  std::string out = unit::as_string(left);
  out.append(" ").append(op).append(" ").append(right);
  return out;
}

Outcome multiply(const QuarmelRecord& self, QuarmelRecord&& other, Side) {
  return checked(QuarmelRecord{self.unit * other.unit, self.value * other.value},
                 [&] { return operation_text(self.unit, "*", unit::as_string(other.unit)); });
}

Outcome divide(const QuarmelRecord& self, QuarmelRecord&& other, Side side) {
  const QuarmelRecord& num = side == Side::Left ? self : other;
  const QuarmelRecord& den = side == Side::Left ? other : self;
  return checked(QuarmelRecord{num.unit / den.unit, num.value / den.value},
                 [&] { return operation_text(num.unit, "/", unit::as_string(den.unit)); });
}

Outcome power(const QuarmelRecord& base, const QuarmelRecord& exponent) {
  auto p = unitless_value(exponent);
  if (!p) return std::move(p).forward_failure<QuarmelRecord>();
  unit::UnitCollection raised = base.unit.pow(*p);
  // A bare number raised to an infinite or NaN power follows IEEE arithmetic;
  // only the zero dimensions of its empty unit must not become 0 * inf = NaN.
  if (base.unit.empty()) raised.dimensions = base.unit.dimensions;
  return checked(QuarmelRecord{std::move(raised), std::pow(base.value, *p)},
                 [&] { return operation_text(base.unit, "**", unit::number_text(*p)); });
}

PyObject* finish(Outcome&& r) {
  if (!r) return module::raise_failure(r);
  return module::new_quarmel(std::move(*r));
}

using BinaryOp = Outcome (*)(const QuarmelRecord&, QuarmelRecord&&, Side);

template <BinaryOp op>
PyObject* dispatch(PyObject* a, PyObject* b) noexcept {
  return module::two_sided<QuarmelObject, module::is_quarmel>(
      a, b,
      [](const QuarmelRecord& self, PyObject* other) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& o) {
          return finish(op(self, std::move(o.quantity), Side::Left));
        });
      },
      [](PyObject* other, const QuarmelRecord& self) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& o) {
          return finish(op(self, std::move(o.quantity), Side::Right));
        });
      });
}

PyObject* unary(QuarmelObject* self, double value, bool normalise) {
  QuarmelRecord raw{self->record.unit, value};
  if (!normalise) return module::new_quarmel(std::move(raw));
  return finish(ss_internal(std::move(raw)));
}

PyObject* division_method(QuarmelObject* self, const Args& args, Side side) {
  auto other = unit_operand_argument(args[0], "other");
  if (!other) return nullptr;
  return finish(divide(self->record, std::move(other->quantity), side));
}

PyObject* math_method(QuarmelObject* self, double (*fn)(double)) {
  auto v = unitless_value(self->record);
  if (!v) return module::raise_failure(v);
  return PyFloat_FromDouble(fn(*v));
}

}  // namespace

PyObject* nb_add(PyObject* a, PyObject* b) noexcept { return dispatch<add>(a, b); }
PyObject* nb_subtract(PyObject* a, PyObject* b) noexcept { return dispatch<subtract>(a, b); }
PyObject* nb_multiply(PyObject* a, PyObject* b) noexcept { return dispatch<multiply>(a, b); }
PyObject* nb_true_divide(PyObject* a, PyObject* b) noexcept { return dispatch<divide>(a, b); }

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
          return finish(power(self, exponent.quantity));
        });
      },
      [](PyObject* other, const QuarmelRecord& self) {
        return module::with_operand(quiet_unit_operand(other), [&](UnitCoercible&& base) {
          return finish(power(base.quantity, self));
        });
      });
}

PyObject* negative(QuarmelObject* self) { return unary(self, -self->record.value, true); }
PyObject* positive(QuarmelObject* self) { return unary(self, self->record.value, true); }
PyObject* absolute(QuarmelObject* self) {
  return unary(self, std::fabs(self->record.value), false);  // not normalised
}

PyObject* div_method(QuarmelObject* self, const Args& args) {
  return division_method(self, args, Side::Left);
}
PyObject* rdiv_method(QuarmelObject* self, const Args& args) {
  return division_method(self, args, Side::Right);
}

PyObject* exp(QuarmelObject* self) {
  return math_method(self, [](double v) { return std::exp(v); });
}
PyObject* log(QuarmelObject* self) {
  return math_method(self, [](double v) { return std::log(v); });
}
PyObject* log10(QuarmelObject* self) {
  return math_method(self, [](double v) { return std::log10(v); });
}

}  // namespace quarmel::quantity
