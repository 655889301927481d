// Numeric rules of the log quantities: ratios, unit counts of a ratio and the wrapping figure
// count.
#pragma once

#include <cmath>
#include <cstdint>

#include "logquantity/record.hh"

namespace quarmel::logquantity {

// The linear ratio a log quantity stands for.
double ratio_of(const LogQuarmelRecord& r) noexcept;

// A linear ratio as a count of `unit`: the only way a value changes unit. It
// always goes through the natural logarithm, even between equal units, so that
// every path from one unit to another rounds the same way.
inline double count_in(double ratio, const unit::LogUnit& unit) noexcept {
  return std::log(ratio) / std::log(unit.base);
}

// a - b with the two's-complement wrap of 32-bit hardware arithmetic, without
// the undefined behaviour of signed overflow.
inline std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace quarmel::logquantity
