// Numeric rules of the log quantities: unit counts of a ratio, powers of ten, rounding, int export.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "catalogue/log_unit.hh"

namespace quarmel::logquantity {

// A linear ratio as a count of `unit`: the only way a value changes unit. It
// always goes through the natural logarithm, even between equal units, so that
// every path from one unit to another rounds the same way.
inline double count_in(double ratio, const unit::LogUnit& unit) noexcept {
  return std::log(ratio) / std::log(unit.base);
}

// 10^k by repeated squaring over the bits of |k|. Deliberately not std::pow:
// results must match the documented squaring (exact up to 1e22, then possibly
// one ulp off a correctly rounded power). The magnitude goes through uint32 so
// that k = INT32_MIN has a well-defined |k|.
inline double power_of_ten(std::int32_t k) noexcept {
  std::uint32_t bits = k < 0 ? 0u - static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k);
  double result = 1.0;
  double square = 10.0;
  while (bits != 0) {
    if (bits & 1u) result *= square;
    square *= square;
    bits >>= 1;
  }
  return k < 0 ? 1.0 / result : result;
}

// (x * scale rounded half away from zero) / scale.
inline double round_scaled(double x, double scale) noexcept {
  return std::round(x * scale) / scale;
}

// Truncation toward zero that saturates at the int32 limits; NaN gives 0.
inline std::int32_t saturating_int32(double x) noexcept {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(kMax)) return kMax;
  if (x <= static_cast<double>(kMin)) return kMin;
  return static_cast<std::int32_t>(x);
}

// a - b with the two's-complement wrap of 32-bit hardware arithmetic, without
// the undefined behaviour of signed overflow.
inline std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace quarmel::logquantity
