// The one conversion rule every change of a quantity's unit goes through, and the normalisations
// built on it.
#pragma once

#include "error/error.hh"
#include "module/records.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

// The value of q expressed in t, or IncompatibleUnits (q's unit text first).
// Offsets apply only between two single units to the first power with different offsets.
error::Result<double> converted_value(const QuarmelRecord& q, const unit::UnitCollection& t);

// q re-expressed in t; the result's unit is t exactly as given.
error::Result<QuarmelRecord> as_unit_internal(const QuarmelRecord& q, unit::UnitCollection t);

// q converted into the quick normalisation of its own unit: the copying and the in-place form.
error::Result<QuarmelRecord> ss_internal(QuarmelRecord q);
error::Result<error::Done> ss_inpl_internal(QuarmelRecord& q);

// Full simplification of a unit. `step_aside` is called when a search turns to
// helper threads; the Python layer releases the interpreter lock there, so other
// Python threads are not held up (see module/lock_release.hh).
error::Result<unit::UnitCollection> simplify_unit(const unit::UnitCollection& c,
                                                  const unit::StepAside& step_aside = {});

// The dimensionless value of q (converted into the empty unit).
error::Result<double> unitless_value(const QuarmelRecord& q);

}  // namespace quarmel::quantity
