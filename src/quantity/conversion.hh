// The one conversion rule every change of a quantity's unit goes through, and the normalisations
// built on it.
#pragma once

#include "error/error.hh"
#include "quantity/formulas.hh"
#include "quantity/record.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

// The value of q in t, whose dimension is known to be q's.
inline double value_in(const QuarmelRecord& q, const unit::UnitCollection& t) noexcept {
  return formula::conversion(*q.unit, t)(q.value);
}

// The value of q expressed in t, or IncompatibleUnits (q's unit text first).
// Offsets apply only between two single units to the first power with different offsets.
error::Result<double> converted_value(const QuarmelRecord& q, const unit::UnitCollection& t);

// q re-expressed in t; the result's unit is t exactly as given.
error::Result<QuarmelRecord> as_unit_internal(const QuarmelRecord& q, unit::UnitRef t);

// q converted into the quick normalisation of its own unit: the copying and the in-place form.
error::Result<QuarmelRecord> ss_internal(const QuarmelRecord& q);
error::Result<error::Done> ss_inpl_internal(QuarmelRecord& q);

// Full simplification of a unit. `step_aside` is called when a search turns to
// helper threads; the Python layer releases the interpreter lock there, so other
// Python threads are not held up (see module/lock_release.hh).
error::Result<unit::UnitRef> simplify_unit(const unit::UnitRef& c,
                                           const unit::StepAside& step_aside = {});

// The dimensionless value of q (converted into the empty unit).
error::Result<double> unitless_value(const QuarmelRecord& q);

// The number as_number gives: q's value in other's unit, divided by other's own
// value when `scale` asks to count in multiples of other rather than of its unit.
error::Result<double> number_in(const QuarmelRecord& q, const QuarmelRecord& other, bool scale);

// q in the base units of its own unit.
error::Result<QuarmelRecord> as_base_units(const QuarmelRecord& q);

// q converted into the full simplification of its unit: the copying and the
// in-place form. `step_aside` as for simplify_unit.
error::Result<QuarmelRecord> simplify_internal(const QuarmelRecord& q,
                                               const unit::StepAside& step_aside);
error::Result<error::Done> simplify_inplace_internal(QuarmelRecord& q,
                                                     const unit::StepAside& step_aside);

}  // namespace quarmel::quantity
