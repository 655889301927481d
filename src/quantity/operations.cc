// The arithmetic on quantity records; every result goes through the quick normalisation.
#include "quantity/operations.hh"

#include <cmath>
#include <string>
#include <utility>

#include "quantity/conversion.hh"
#include "quantity/plans.hh"
#include "quantity/rounding.hh"
#include "unit/render.hh"
#include "unit/shared_algebra.hh"

namespace quarmel::quantity {

namespace {

// self's unit with another value, not normalised.
QuarmelRecord with_value(const QuarmelRecord& self, double value) {
  // Shares self's unit reference and skips the normalisation that the other operations apply.
  return QuarmelRecord{self.unit, value};
}

// A planned result: the plan's unit, and the value the formula gives.
template <class Plan, class Formula>
Outcome apply(error::Result<Plan>&& plan, Formula&& formula) {
  // A failed plan is passed on before the formula runs. The formula receives the plan and uses it
  // to map the raw result value into the plan's normalised unit.
  if (!plan) return std::move(plan).template forward_failure<QuarmelRecord>();
  const double value = formula(*plan);
  return QuarmelRecord{std::move(plan->unit), value};
}

error::Result<double> unitless_math(const QuarmelRecord& self, double (*fn)(double)) {
  // Fails with IncompatibleUnits before fn is called unless self converts into the empty unit.
  auto v = unitless_value(self);
  if (!v) return v;
  return fn(*v);
}

}  // namespace

// plan_sum checks that the dimensions match and normalises self's unit. The side is not used,
// because the formula counts other in self's scale in either order.
Outcome add(const QuarmelRecord& self, const QuarmelRecord& other, Side) {
  auto plan = plan_sum(self.unit, other.unit);
  if (!plan) return std::move(plan).forward_failure<QuarmelRecord>();
  const double value = plan->formula.add(self.value, other.value);
  return QuarmelRecord{std::move(plan->unit), value};
}

Outcome subtract(const QuarmelRecord& self, const QuarmelRecord& other, Side side) {
  auto plan = plan_sum(self.unit, other.unit);
  if (!plan) return std::move(plan).forward_failure<QuarmelRecord>();
  // The side is passed on so that the formula can put the operands in their written order.
  const double value = plan->formula.subtract(self.value, other.value, side);
  return QuarmelRecord{std::move(plan->unit), value};
}

Outcome multiply(const QuarmelRecord& self, const QuarmelRecord& other, Side) {
  // The raw product of the values is in the product unit, and n converts it into the normalised
  // unit.
  return apply(plan_product(self.unit, other.unit),
               [&](const Normalised& n) { return n(formula::times(self.value, other.value)); });
}

Outcome divide(const QuarmelRecord& self, const QuarmelRecord& other, Side side) {
  // With Side::Right, self is the right operand, so `2 / (4 s)` on the 4 s object divides other's
  // 2 by self's 4.
  const QuarmelRecord& num = side == Side::Left ? self : other;
  const QuarmelRecord& den = side == Side::Left ? other : self;
  return apply(plan_quotient(num.unit, den.unit),
               [&](const Normalised& n) { return n(num.value / den.value); });
}

Outcome power(const QuarmelRecord& base, const QuarmelRecord& exponent) {
  // The exponent must be dimensionless, and its value there is used both to raise the unit and to
  // raise the value.
  auto p = unitless_value(exponent);
  if (!p) return std::move(p).forward_failure<QuarmelRecord>();
  return apply(plan_power(base.unit, *p),
               [&](const Normalised& n) { return n(formula::power(base.value, *p)); });
}

Outcome negative(const QuarmelRecord& self) {
  return apply(plan_same(self.unit), [&](const Normalised& n) { return n(-self.value); });
}
Outcome positive(const QuarmelRecord& self) {
  // Even unary plus normalises its unit, so its result may differ from self in both unit and
  // value.
  return apply(plan_same(self.unit), [&](const Normalised& n) { return n(self.value); });
}
Outcome absolute(const QuarmelRecord& self) {
  return with_value(self, std::fabs(self.value));  // not normalised
}

Outcome round(QuarmelRecord& self, std::optional<std::int32_t> ndigits) {
  // Normalises self in place before rounding, so the caller's record changes even though a new
  // record is returned. ss_inpl_internal leaves it untouched when it fails.
  if (auto done = ss_inpl_internal(self); !done)
    return std::move(done).forward_failure<QuarmelRecord>();
  const double v = self.value;
  // Without ndigits the value rounds to an integer, with halves going away from zero as std::round
  // does.
  if (!ndigits) return with_value(self, std::round(v));
  return with_value(self, round_to(v, power_of_ten(*ndigits)));
}

Outcome round_sfig(QuarmelRecord& self, std::int32_t n_sig_figs) {
  if (auto done = ss_inpl_internal(self); !done)
    return std::move(done).forward_failure<QuarmelRecord>();
  // Rounds the normalised value to n_sig_figs significant figures and keeps the normalised unit.
  return with_value(self, round_to_significant(self.value, n_sig_figs));
}

error::Result<double> exp(const QuarmelRecord& self) {
  return unitless_math(self, [](double v) { return std::exp(v); });
}
error::Result<double> log(const QuarmelRecord& self) {
  // After the unitless check, a negative value gives NaN and zero gives -infinity, as std::log
  // defines.
  return unitless_math(self, [](double v) { return std::log(v); });
}
error::Result<double> log10(const QuarmelRecord& self) {
  return unitless_math(self, [](double v) { return std::log10(v); });
}

}  // namespace quarmel::quantity
