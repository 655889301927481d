// The operation table of quantities: arithmetic, rounding and unitless math on records.
#pragma once

#include <cstdint>
#include <optional>

#include "error/error.hh"
#include "quantity/plans.hh"
#include "quantity/record.hh"

namespace quarmel::quantity {

using Outcome = error::Result<QuarmelRecord>;

// Sums and differences count other in self's unit (IncompatibleUnits, self's unit
// text first, when the dimensions differ); products, quotients and powers give
// UnrepresentableUnit when the unit would need an exponent or dimension that
// cannot be represented. Every result is normalised, except absolute's.
Outcome add(const QuarmelRecord& self, const QuarmelRecord& other, Side side);
Outcome subtract(const QuarmelRecord& self, const QuarmelRecord& other, Side side);
Outcome multiply(const QuarmelRecord& self, const QuarmelRecord& other, Side side);
Outcome divide(const QuarmelRecord& self, const QuarmelRecord& other, Side side);
// base ** exponent; the exponent must be dimensionless.
Outcome power(const QuarmelRecord& base, const QuarmelRecord& exponent);
Outcome negative(const QuarmelRecord& self);
Outcome positive(const QuarmelRecord& self);
Outcome absolute(const QuarmelRecord& self);

// round() and round_sfig(): self is normalised in place first, as printing does,
// and the rounded value keeps self's (normalised) unit. No ndigits rounds to an integer.
Outcome round(QuarmelRecord& self, std::optional<std::int32_t> ndigits);
Outcome round_sfig(QuarmelRecord& self, std::int32_t n_sig_figs);

// exp, log and log10 of the dimensionless value (IncompatibleUnits otherwise).
error::Result<double> exp(const QuarmelRecord& self);
error::Result<double> log(const QuarmelRecord& self);
error::Result<double> log10(const QuarmelRecord& self);

}  // namespace quarmel::quantity
