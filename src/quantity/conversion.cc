// as_unit_internal and the normalisations: the single place where values change unit.
#include "quantity/conversion.hh"

#include "unit/render.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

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
  if (const unit::SharedCollection* known = q.unit.shared().published_quick_normalisation()) {
    return QuarmelRecord{known->ref(), value_in(q, known->collection())};
  }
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
