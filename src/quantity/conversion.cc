// as_unit_internal and the normalisations: the single place where values change unit.
#include "quantity/conversion.hh"

#include "unit/render.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

error::Result<double> converted_value(const QuarmelRecord& q, const unit::UnitCollection& t) {
  if (!unit::single_unit::same_dimensions(q.unit.dimensions, t.dimensions)) {
    return error::incompatible_units(unit::as_string(q.unit), unit::as_string(t));
  }
  if (q.unit.size() == 1 && t.size() == 1) {
    // Evaluated in exactly this order: product, subtraction, addition, division.
    const double from_offset = q.unit.units[0].unit.offset();
    const double to_offset = t.units[0].unit.offset();
    return (to_offset + (q.value * q.unit.scale - from_offset)) / t.scale;
  }
  return (q.unit.scale * q.value) / t.scale;
}

error::Result<QuarmelRecord> as_unit_internal(const QuarmelRecord& q, unit::UnitCollection t) {
  auto value = converted_value(q, t);
  if (!value) return std::move(value).forward_failure<QuarmelRecord>();
  return QuarmelRecord{std::move(t), *value};
}

error::Result<QuarmelRecord> ss_internal(QuarmelRecord q) {
  auto normalised = unit::simple_simplify(q.unit);
  if (!normalised) return std::move(normalised).forward_failure<QuarmelRecord>();
  return as_unit_internal(q, std::move(*normalised));
}

error::Result<error::Done> ss_inpl_internal(QuarmelRecord& q) {
  auto normalised = unit::simple_simplify(q.unit);
  if (!normalised) return std::move(normalised).forward_failure<error::Done>();
  auto value = converted_value(q, *normalised);
  if (!value) return std::move(value).forward_failure<error::Done>();
  // Unit and value change together, and only once both are known.
  q.unit = std::move(*normalised);
  q.value = *value;
  return error::Done{};
}

error::Result<unit::UnitCollection> simplify_unit(const unit::UnitCollection& c,
                                                  const unit::StepAside& step_aside) {
  return unit::simplify(c, step_aside);
}

error::Result<double> unitless_value(const QuarmelRecord& q) {
  static const unit::UnitCollection kEmpty{};
  return converted_value(q, kEmpty);
}

}  // namespace quarmel::quantity
