// Rounding helpers shared by Quarmel and LogQuarmel: powers of ten and saturating integers.
#pragma once

#include <cmath>
#include <cstdint>

namespace quarmel::quantity {

// 10^k by repeated squaring over the bits of |k|, the reciprocal for negative k.
// Exact up to 10^22; above that it may differ in the last bit from a correctly rounded power.
inline double power_of_ten(long long k) noexcept {
  unsigned long long n =
      k < 0 ? 0ull - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
  double result = 1.0;
  double square = 10.0;
  while (n != 0) {
    if (n & 1u) result *= square;
    square *= square;
    n >>= 1;
  }
  return k < 0 ? 1.0 / result : result;
}

// Truncation toward zero into 32 bits, saturating at the limits; NaN gives 0.
inline std::int32_t saturating_int32(double v) noexcept {
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v != v) return 0;
  return static_cast<std::int32_t>(v);
}

// Halves away from zero, as std::round does.
inline double round_to(double v, double factor) noexcept { return std::round(factor * v) / factor; }

// v rounded to `n_sig_figs` significant figures: NaN for a zero, infinite or NaN v, and
// when the power of ten it needs is 0 or infinite.
inline double round_to_significant(double v, std::int32_t n_sig_figs) noexcept {
  if (v == 0.0 || !std::isfinite(v)) return NAN;
  const long long magnitude = static_cast<long long>(std::floor(std::log10(std::fabs(v))));
  const long long k = static_cast<long long>(n_sig_figs) - 1 - magnitude;
  const double m = power_of_ten(k);
  if (m == 0.0 || std::isinf(m)) return NAN;
  return round_to(v, m);
}

}  // namespace quarmel::quantity
