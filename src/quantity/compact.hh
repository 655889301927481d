// The automatic SI prefix: 1500 m as 1.5 km, 0.0000012 s as 1.2 us.
#pragma once

#include "error/error.hh"
#include "quantity/record.hh"

namespace quarmel::quantity {

// q in the prefixed form of its unit whose value has a magnitude in [1, 1000), with the
// prefixes that are powers of 1000 (quecto to quetta; beyond them the outermost one). Only a
// unit of exactly one SI unit to the first power (meter, gram, second, newton, volt, liter,
// electronvolt, ... with or without a decimal prefix) takes a prefix; q comes back as it is
// for any other unit and for a value that is zero, infinite or not a number.
error::Result<QuarmelRecord> to_compact(const QuarmelRecord& q);

}  // namespace quarmel::quantity
