// Element-wise arithmetic: the unit half planned once per call (so errors are raised
// once, with the scalar's message), then one loop over the values.
#include "module/array/arithmetic.hh"

#include <utility>

#include "catalogue/single_unit.hh"
#include "module/args.hh"
#include "module/array/evaluate.hh"
#include "module/raise.hh"
#include "module/records.hh"
#include "quantity/conversion.hh"
#include "quantity/operations.hh"

namespace quarmel::module::array {

namespace {

namespace core = quarmel::quantity;
namespace kernels = quarmel::array;
using core::Side;

// A null values reference means evaluation already failed and set the exception, so null passes
// straight through.
PyObject* wrap(Ref values, unit::UnitRef unit) noexcept {
  if (!values) return nullptr;
  return new_array(std::move(values), std::move(unit));
}

// A failed Result is raised through raise_failure; a successful one becomes a new Quarmel.
PyObject* scalar_result(error::Result<core::QuarmelRecord>&& r) noexcept {
  if (!r) return raise_failure(r);
  return new_quarmel(std::move(*r));
}

// Each core operation receives the side, so that it can count operands in written order. Power
// swaps them here instead: with Side::Right the other operand is the base, so 2 ** q computes
// power(o, s).
PyObject* scalar_binary(BinaryOp op, const Operand& self, const Operand& other, Side side) {
  const core::QuarmelRecord s = self.record();
  const core::QuarmelRecord o = other.record();
  switch (op) {
    case BinaryOp::Add: return scalar_result(core::add(s, o, side));
    case BinaryOp::Subtract: return scalar_result(core::subtract(s, o, side));
    case BinaryOp::Multiply: return scalar_result(core::multiply(s, o, side));
    case BinaryOp::Divide: return scalar_result(core::divide(s, o, side));
    case BinaryOp::Power:
      return scalar_result(side == Side::Left ? core::power(s, o) : core::power(o, s));
  }
  return nullptr;
}

// An array exponent: each element's unitless value, for a base whose unit any power
// leaves as it is (the empty unit); otherwise each element would need a unit of its own.
PyObject* power_each(const Operand& base, const Operand& exponent) {
  // An exponent array is allowed only when the base unit has no factors. A base in metres is
  // rejected, since each element would need its own power of metres.
  if (base.unit->size() != 0) {
    PyErr_SetString(PyExc_ValueError,
                    "an array of exponents needs a base without unit: each element would "
                    "get a unit of its own; raise to one number at a time");
    return nullptr;
  }
  static const unit::UnitCollection kEmpty{};
  // Converting the exponents into the empty unit requires them to be dimensionless. A dimensioned
  // exponent array raises that conversion's error.
  auto unitless = core::plan_conversion(*exponent.unit, kEmpty);
  if (!unitless) return raise_failure(unitless);
  Operand plain;
  plain.array = evaluate1(exponent.ndarray(), [&](In in, Out out, std::size_t n) {
    kernels::convert(*unitless, in, out, n);
  });
  if (!plain.array) return nullptr;
  auto plan = core::plan_power(base.unit, 1.0);
  if (!plan) return raise_failure(plan);
  return wrap(evaluate2(base, plain, NPY_DOUBLE,
                        [&](In b, In p, Out out, std::size_t n) {
                          kernels::power(plan->conversion, b, p, out, n);
                        }),
              std::move(plan->unit));
}

// Sums and products plan from self and other, so self's unit governs the result. Division and
// power need the written order and use left and right instead.
PyObject* array_binary(BinaryOp op, const Operand& self, const Operand& other, Side side) {
  const Operand& left = side == Side::Left ? self : other;
  const Operand& right = side == Side::Left ? other : self;
  switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Subtract: {
      auto plan = core::plan_sum(self.unit, other.unit);
      if (!plan) return raise_failure(plan);
      const core::SumFormula f = plan->formula;
      Ref out = evaluate2(self, other, NPY_DOUBLE, [&](In s, In o, Out r, std::size_t n) {
        if (op == BinaryOp::Add) {
          kernels::add(f, s, o, r, n);
        } else {
          // Subtraction takes the side, so the kernel can subtract in written order even when self
          // stood on the right.
          kernels::subtract(f, side, s, o, r, n);
        }
      });
      return wrap(std::move(out), std::move(plan->unit));
    }
    case BinaryOp::Multiply: {
      auto plan = core::plan_product(self.unit, other.unit);
      if (!plan) return raise_failure(plan);
      Ref out = evaluate2(self, other, NPY_DOUBLE, [&](In s, In o, Out r, std::size_t n) {
        kernels::multiply(plan->conversion, s, o, r, n);
      });
      return wrap(std::move(out), std::move(plan->unit));
    }
    case BinaryOp::Divide: {
      auto plan = core::plan_quotient(left.unit, right.unit);
      if (!plan) return raise_failure(plan);
      Ref out = evaluate2(left, right, NPY_DOUBLE, [&](In l, In r, Out o, std::size_t n) {
        kernels::divide(plan->conversion, l, r, o, n);
      });
      return wrap(std::move(out), std::move(plan->unit));
    }
    case BinaryOp::Power: {
      const Operand& base = left;
      const Operand& exponent = right;
      // Only arrays with at least one dimension go element-wise. A scalar or a 0-d array is
      // treated as a single exponent.
      if (exponent.is_array() && PyArray_NDIM(exponent.ndarray()) > 0) {
        return power_each(base, exponent);
      }
      // A 0-d array of exponents is one exponent, as NumPy broadcasts it.
      core::QuarmelRecord single = exponent.record();
      if (exponent.is_array())
        single.value = *static_cast<const double*>(PyArray_DATA(exponent.ndarray()));
      // A scalar base raised to a 0-d exponent uses the scalar power, then wraps its value as a
      // 0-d array in the result unit.
      if (!base.is_array()) {
        // A Quarmel to a 0-d array's power: the scalar's result, as a 0-d array.
        auto r = core::power(base.record(), single);
        if (!r) return raise_failure(r);
        return wrap(detail::zero_dimensional(r->value), std::move(r->unit));
      }
      // The exponent must reduce to a plain number, because plan_power derives the result unit
      // from that number.
      auto p = core::unitless_value(single);
      if (!p) return raise_failure(p);
      auto plan = core::plan_power(base.unit, *p);
      if (!plan) return raise_failure(plan);
      Operand plain;
      plain.value = *p;
      Ref out = evaluate2(base, plain, NPY_DOUBLE, [&](In b, In e, Out o, std::size_t n) {
        kernels::power(plan->conversion, b, e, o, n);
      });
      return wrap(std::move(out), std::move(plan->unit));
    }
  }
  return nullptr;
}

// Py_GE and every other code fall to the default, GreaterEqual.
kernels::Comparison comparison_of(int op) noexcept {
  switch (op) {
    case Py_LT: return kernels::Comparison::Less;
    case Py_LE: return kernels::Comparison::LessEqual;
    case Py_EQ: return kernels::Comparison::Equal;
    case Py_NE: return kernels::Comparison::NotEqual;
    case Py_GT: return kernels::Comparison::Greater;
    default: return kernels::Comparison::GreaterEqual;
  }
}

// When self stood on the right, operands are swapped, so a < b becomes b > a. == and != are
// symmetric and pass through unchanged.
int reflected(int op) noexcept {
  switch (op) {
    case Py_LT: return Py_GT;
    case Py_LE: return Py_GE;
    case Py_GT: return Py_LT;
    case Py_GE: return Py_LE;
    default: return op;
  }
}

// A plain zero's operand takes the quantity's unit when the dimensions differ (its value,
// ±0.0, stays), so that sums with a plain 0 work as they do for Quarmel.
void zero_as_unit_of(const Operand& quantity, Operand& zero) {
  // The zero keeps its own unit unless the other operand is a quantity of different dimension. For
  // example, 0 + an array in metres gives the zero metres, while a matching dimension leaves it to
  // the ordinary conversion.
  if (!quantity.quantity) return;
  if (unit::single_unit::same_dimensions(quantity.unit->dimensions, zero.unit->dimensions)) return;
  zero.unit = quantity.unit;
}

template <BinaryOp op>
PyObject* slot(PyObject* a, PyObject* b) noexcept {
  return slot_binary(op, a, b);
}

}  // namespace

PyObject* binary(BinaryOp op, const Operand& left, const Operand& right) noexcept {
  return boundary([&]() -> PyObject* {
    // Self is left when left is a quantity or when neither is. For 2 * arr, left is not a
    // quantity, so self is arr and the side is Right.
    const bool left_is_self = left.quantity || !right.quantity;
    const Operand& self = left_is_self ? left : right;
    const Operand& other = left_is_self ? right : left;
    const Side side = left_is_self ? Side::Left : Side::Right;
    if (!self.is_array() && !other.is_array()) return scalar_binary(op, self, other, side);
    return array_binary(op, self, other, side);
  });
}

PyObject* compare(const Operand& left, const Operand& right, int op) noexcept {
  return boundary([&]() -> PyObject* {
    const bool left_is_self = left.quantity || !right.quantity;
    const Operand& self = left_is_self ? left : right;
    const Operand& other = left_is_self ? right : left;
    const int code = left_is_self ? op : reflected(op);
    // Other converted into self's unit, as Quarmel compares: other's unit text first
    // in the error.
    auto c = core::plan_conversion(*other.unit, *self.unit);
    if (!c) {
      // equality_across_dimensions returns a new reference or null, so the result is stolen. Null
      // means the failure is either not a dimension mismatch or an ordering, and is raised.
      Ref same = Ref::steal(equality_across_dimensions(c, code));
      if (!same) return raise_failure(c);
      if (!self.is_array() && !other.is_array()) return same.release();
      // Every element differs in dimension: all False for ==, all True for !=, in the
      // broadcast shape of the operands.
      const unsigned char answer = same.get() == Py_True ? 1 : 0;
      return evaluate2(self, other, NPY_BOOL,
                       [&](In, In, Out r, std::size_t n) {
                         for (std::size_t i = 0; i < n; ++i) {
                           r.data[static_cast<std::ptrdiff_t>(i) * r.step] =
                               static_cast<char>(answer);
                         }
                       })
          .release();
    }
    if (!self.is_array() && !other.is_array()) {
      // (*c) converts other's value into self's unit before the IEEE comparison.
      return compare_doubles(self.value, (*c)(other.value), code);
    }
    const kernels::Comparison how = comparison_of(code);
    return evaluate2(
               self, other, NPY_BOOL,
               [&](In s, In o, Out r, std::size_t n) { kernels::compare(how, *c, s, o, r, n); })
        .release();
  });
}

bool is_array_operand(PyObject* o) noexcept {
  return is_quarmel_array(o) || is_ndarray(o) || is_numpy_number(o);
}

PyObject* slot_binary(BinaryOp op, PyObject* a, PyObject* b) noexcept {
  return boundary([&]() -> PyObject* {
    // A null operand without an exception means an unsupported type. NotImplemented then lets
    // Python try the other operand's slot.
    auto left = slot_operand(a);
    if (!left) return PyErr_Occurred() ? nullptr : new_not_implemented();
    auto right = slot_operand(b);
    if (!right) return PyErr_Occurred() ? nullptr : new_not_implemented();
    if (op == BinaryOp::Add || op == BinaryOp::Subtract) {
      // As for Quarmel: a plain zero is zero of the other operand's unit.
      if (is_plain_zero(a)) zero_as_unit_of(*right, *left);
      if (is_plain_zero(b)) zero_as_unit_of(*left, *right);
    }
    return binary(op, *left, *right);
  });
}

PyObject* nb_add(PyObject* a, PyObject* b) noexcept { return slot<BinaryOp::Add>(a, b); }
PyObject* nb_subtract(PyObject* a, PyObject* b) noexcept { return slot<BinaryOp::Subtract>(a, b); }
PyObject* nb_multiply(PyObject* a, PyObject* b) noexcept { return slot<BinaryOp::Multiply>(a, b); }
PyObject* nb_true_divide(PyObject* a, PyObject* b) noexcept { return slot<BinaryOp::Divide>(a, b); }

PyObject* nb_power(PyObject* a, PyObject* b, PyObject* modulus) noexcept {
  // Python passes Py_None as the modulus for the two-argument pow and for **.
  if (modulus != Py_None) {
    PyErr_SetString(PyExc_TypeError, "pow() with a modulus is not supported for QuarmelArray");
    return nullptr;
  }
  return slot<BinaryOp::Power>(a, b);
}

namespace {

// Each unary operation plans from the array's unit, runs the kernel over every value, and gives
// the result the planned unit. A planning failure is raised before any evaluation.
template <class Plan, class Kernel>
PyObject* unary(PyObject* a, Plan&& plan, Kernel&& kernel) noexcept {
  return boundary([&]() -> PyObject* {
    ArrayObject* self = as_array(a);
    auto p = plan(self->unit);
    if (!p) return raise_failure(p);
    return wrap(
        evaluate1(self->values, [&](In in, Out out, std::size_t n) { kernel(*p, in, out, n); }),
        std::move(p->unit));
  });
}

}  // namespace

// Negation runs through plan_same, so the result is in the unit that plan gives, with each value
// converted and negated.
PyObject* nb_negative(PyObject* a) noexcept {
  return unary(a, core::plan_same, [](const core::Normalised& p, In in, Out out, std::size_t n) {
    kernels::negative(p.conversion, in, out, n);
  });
}

PyObject* nb_positive(PyObject* a) noexcept {
  return unary(a, core::plan_same, [](const core::Normalised& p, In in, Out out, std::size_t n) {
    kernels::convert(p.conversion, in, out, n);
  });
}

PyObject* nb_absolute(PyObject* a) noexcept {
  // Not normalised, as for Quarmel.
  return boundary([&]() -> PyObject* {
    // The values become absolute while the unit reference is reused as it stands.
    ArrayObject* self = as_array(a);
    return wrap(evaluate1(self->values,
                          [](In in, Out out, std::size_t n) { kernels::absolute(in, out, n); }),
                self->unit);
  });
}

PyObject* nb_matrix_multiply(PyObject* a, PyObject* b) noexcept {
  return boundary([&]() -> PyObject* {
    // Operands of other kinds get NotImplemented, as from the other slots; ours go to
    // np.matmul, whose ufunc protocol holds the unit rule.
    for (PyObject* o : {a, b}) {
      if (!slot_operand(o)) return PyErr_Occurred() ? nullptr : new_not_implemented();
    }
    // numpy.matmul is looked up on each call, and a failed import or lookup returns null.
    Ref matmul = imported_attribute("numpy", "matmul");
    if (!matmul) return nullptr;
    PyObject* args[] = {a, b};
    return PyObject_Vectorcall(matmul.get(), args, 2, nullptr);
  });
}

PyObject* richcompare(PyObject* a, PyObject* b, int op) noexcept {
  return boundary([&]() -> PyObject* {
    // An operand type that cannot be handled yields NotImplemented, so Python falls back to the
    // reflected comparison or its default.
    auto left = slot_operand(a);
    if (!left) return PyErr_Occurred() ? nullptr : new_not_implemented();
    auto right = slot_operand(b);
    if (!right) return PyErr_Occurred() ? nullptr : new_not_implemented();
    return compare(*left, *right, op);
  });
}

}  // namespace quarmel::module::array
