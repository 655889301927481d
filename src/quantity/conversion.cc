// as_unit_internal and the normalisations: the single place where values change unit.
#include "quantity/conversion.hh"

#include "unit/render.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

namespace {

// An offset moves the zero of a plain temperature only: both sides one unit to the
// first power, with different offsets. °C², 1/°C or °F^0.5 measure differences or
// per-degree values, which scale and never shift. Equal offsets cancel exactly, so °C
// into °C (the normalisation of every arithmetic result) and K into any unit without
// offset convert by scale alone, never adding and then removing 273.15 on the way.
bool shifts_zero(const unit::UnitCollection& from, const unit::UnitCollection& to) noexcept {
  if (from.size() != 1 || to.size() != 1) return false;
  if (from.units[0].exponent != 1.0 || to.units[0].exponent != 1.0) return false;
  return from.units[0].unit.offset() != to.units[0].unit.offset();
}

// The value of q in t, whose dimension is known to be q's.
double value_in(const QuarmelRecord& q, const unit::UnitCollection& t) noexcept {
  const unit::UnitCollection& from = *q.unit;
  if (shifts_zero(from, t)) {
    // Evaluated in exactly this order: product, subtraction, addition, division.
    const double from_offset = from.units[0].unit.offset();
    const double to_offset = t.units[0].unit.offset();
    return (to_offset + (q.value * from.scale - from_offset)) / t.scale;
  }
  return (from.scale * q.value) / t.scale;
}

}  // namespace

error::Result<double> converted_value(const QuarmelRecord& q, const unit::UnitCollection& t) {
  if (!unit::single_unit::same_dimensions(q.unit->dimensions, t.dimensions)) {
    return error::incompatible_units(unit::as_string(*q.unit), unit::as_string(t));
  }
  return value_in(q, t);
}

error::Result<QuarmelRecord> as_unit_internal(const QuarmelRecord& q, unit::UnitRef t) {
  auto value = converted_value(q, *t);
  if (!value) return std::move(value).forward_failure<QuarmelRecord>();
  return QuarmelRecord{std::move(t), *value};
}

// The quick normalisation's self-check has already compared the dimensions, with the
// allowance for sums of large terms that a plain comparison of two vectors cannot make,
// so the value converts without a second test.
error::Result<QuarmelRecord> ss_internal(const QuarmelRecord& q) {
  auto normalised = q.unit.shared().quick_normalisation();
  if (!normalised) return std::move(normalised).forward_failure<QuarmelRecord>();
  const double value = value_in(q, **normalised);
  return QuarmelRecord{std::move(*normalised), value};
}

error::Result<error::Done> ss_inpl_internal(QuarmelRecord& q) {
  auto normalised = q.unit.shared().quick_normalisation();
  if (!normalised) return std::move(normalised).forward_failure<error::Done>();
  // Unit and value change together, and only once both are known. The value is
  // converted even when the unit stays: (scale x value) / scale is not always value.
  q.value = value_in(q, **normalised);
  q.unit = std::move(*normalised);
  return error::Done{};
}

error::Result<unit::UnitRef> simplify_unit(const unit::UnitRef& c,
                                           const unit::StepAside& step_aside) {
  return c.shared().simplest_form(step_aside);
}

error::Result<double> unitless_value(const QuarmelRecord& q) {
  static const unit::UnitCollection kEmpty{};
  return converted_value(q, kEmpty);
}

error::Result<double> number_in(const QuarmelRecord& q, const QuarmelRecord& other, bool scale) {
  auto value = converted_value(q, *other.unit);
  if (!value) return value;
  return *value / (scale ? other.value : 1.0);
}

error::Result<QuarmelRecord> as_base_units(const QuarmelRecord& q) {
  return as_unit_internal(q, unit::UnitRef::make(q.unit->get_base_units()));
}

error::Result<QuarmelRecord> simplify_internal(const QuarmelRecord& q,
                                               const unit::StepAside& step_aside) {
  auto target = simplify_unit(q.unit, step_aside);
  if (!target) return std::move(target).forward_failure<QuarmelRecord>();
  return as_unit_internal(q, std::move(*target));
}

error::Result<error::Done> simplify_inplace_internal(QuarmelRecord& q,
                                                     const unit::StepAside& step_aside) {
  auto result = simplify_internal(q, step_aside);
  if (!result) return std::move(result).forward_failure<error::Done>();
  q = std::move(*result);
  return error::Done{};
}

}  // namespace quarmel::quantity
