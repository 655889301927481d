// The value formulas of the quantity engine, one inline function each. The scalar
// operations and the array kernels both evaluate these, with the same operands in the
// same order, so an element of an array result is the bits the scalar gives for it.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "unit/collection.hh"

namespace quarmel::quantity::formula {

// IEEE leaves open which NaN the sum or product of two NaNs carries. x86 gives its first
// source operand's, and a compiler may swap the operands of a commutative operation, so
// a vectorised loop and the scalar code could give different payloads for the same two
// NaNs. These give the written first operand's NaN, quieted as the hardware quiets it;
// with one NaN or none the hardware's result is already fixed by the operands. Only two
// values meet this way: a unit's scale or offset is a NaN only in a custom unit defined
// as one, so the conversions below multiply plainly and cost nothing extra.
inline double quieted(double nan) noexcept {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 0x0008'0000'0000'0000u);
}
inline double times(double x, double y) noexcept {
  const double r = x * y;
  return std::isnan(x) ? quieted(x) : r;
}
inline double plus(double x, double y) noexcept {
  const double r = x + y;
  return std::isnan(x) ? quieted(x) : r;
}

// x to the power p. The exponents written most often take the operation IEEE defines for
// them, correctly rounded and many times faster than pow: x·x, 1/x and the square root.
// They give what pow gives for zeros, infinities and NaNs (pow(-0, 0.5) is +0 and
// pow(-inf, 0.5) is +inf, where the square root gives -0 and NaN), and in the last bit are
// never further from the exact power than pow, which is not always correctly rounded.
inline double power(double x, double p) noexcept {
  if (p == 2.0) return times(x, x);
  if (p == -1.0) return 1.0 / x;
  if (p == 0.5) {
    if (x == 0.0) return 0.0;
    if (x == -HUGE_VAL) return HUGE_VAL;
    return std::sqrt(x);
  }
  return std::pow(x, p);
}

// An offset moves the zero of a plain temperature only: both sides one unit to the
// first power, with different offsets. °C², 1/°C or °F^0.5 measure differences or
// per-degree values, which scale and never shift. Equal offsets cancel exactly, so °C
// into °C (the normalisation of every arithmetic result) and K into any unit without
// offset convert by scale alone, never adding and then removing 273.15 on the way.
inline bool shifts_zero(const unit::UnitCollection& from, const unit::UnitCollection& to) noexcept {
  if (from.size() != 1 || to.size() != 1) return false;
  if (from.units[0].exponent != 1.0 || to.units[0].exponent != 1.0) return false;
  return from.units[0].unit.offset() != to.units[0].unit.offset();
}

// A value's change from one unit into another of the same dimensions, taken apart once
// so that many values can go through it.
struct Conversion {
  double from_scale = 1.0;
  double to_scale = 1.0;
  double from_offset = 0.0;
  double to_offset = 0.0;
  bool shift = false;

  // Evaluated in exactly this order: product, subtraction, addition, division.
  double shifted(double v) const noexcept {
    return (to_offset + (v * from_scale - from_offset)) / to_scale;
  }
  double scaled(double v) const noexcept { return (from_scale * v) / to_scale; }
  double operator()(double v) const noexcept { return shift ? shifted(v) : scaled(v); }
  // (1 x v) / 1 is v itself for every v but a signalling NaN (which the product quiets):
  // a loop over results of arithmetic, never signalling, may leave such a conversion out.
  bool identity() const noexcept { return !shift && from_scale == 1.0 && to_scale == 1.0; }
};

inline Conversion conversion(const unit::UnitCollection& from,
                             const unit::UnitCollection& to) noexcept {
  Conversion c;
  c.from_scale = from.scale;
  c.to_scale = to.scale;
  if (shifts_zero(from, to)) {
    c.shift = true;
    c.from_offset = from.units[0].unit.offset();
    c.to_offset = to.units[0].unit.offset();
  }
  return c;
}

// The other operand of a sum or difference counted in self's scale; offsets take no
// part, as for a difference.
inline double in_scale(double other_value, double other_scale, double self_scale) noexcept {
  return (other_scale * other_value) / self_scale;
}

}  // namespace quarmel::quantity::formula
