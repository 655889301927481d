// Element-wise exp, log and log10 of dimensionless values: each element converted into
// the empty unit, then the same C library function the scalar Quarmel.exp, .log and
// .log10 call, so an element of the result is the float the scalar method returns.
#pragma once

#include <cstddef>

#include "array/kernels.hh"

namespace quarmel::array {

enum class UnitlessMath { Exp, Log, Log10 };

// fn(c(v)) for every element, `c` being the conversion into the empty unit.
void unitless_math(UnitlessMath fn, const quantity::formula::Conversion& into_unitless, In in,
                   Out out, std::size_t n) noexcept;

}  // namespace quarmel::array
