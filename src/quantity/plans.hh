// The unit half of each quantity operation, worked out once: the unit of the result
// and the constants of the value formula. A scalar operation applies a plan to one
// value; an array operation applies the same plan to every element.
#pragma once

#include "error/error.hh"
#include "quantity/formulas.hh"
#include "unit/shared_collection.hh"

namespace quarmel::quantity {

// Which written side self is on; only subtraction and division care.
enum class Side { Left, Right };

// A raw result's unit after the quick normalisation, and the conversion that carries
// a raw value into it. The value is converted even when the unit stays: (scale x value)
// / scale is not always value.
struct Normalised {
  unit::UnitRef unit;
  formula::Conversion conversion;

  double operator()(double raw) const noexcept { return conversion(raw); }
};

// The value formula of sums and differences: other counted in self's scale, then the
// raw result normalised. Plain data, so a loop over many values keeps it in registers.
struct SumFormula {
  formula::Conversion result;
  double self_scale = 1.0;
  double other_scale = 1.0;

  double add(double self, double other) const noexcept {
    return result(formula::plus(self, formula::in_scale(other, other_scale, self_scale)));
  }
  double subtract(double self, double other, Side side) const noexcept {
    const double theirs = formula::in_scale(other, other_scale, self_scale);
    return result(side == Side::Left ? self - theirs : theirs - self);
  }
};

// Sums and differences: the result is in self's unit, normalised.
struct SumPlan {
  unit::UnitRef unit;
  SumFormula formula;
};

// The quick normalisation of `raw` (published or worked out now).
error::Result<Normalised> normalisation(const unit::UnitRef& raw);

// IncompatibleUnits (self's unit text first) when the dimensions differ.
error::Result<SumPlan> plan_sum(const unit::UnitRef& self, const unit::UnitRef& other);

// Products, quotients and powers: ValueError when the unit holds more single units than
// a collection may, or needs an exponent or dimension that cannot be represented.
error::Result<Normalised> plan_product(const unit::UnitRef& a, const unit::UnitRef& b);
error::Result<Normalised> plan_quotient(const unit::UnitRef& num, const unit::UnitRef& den);
error::Result<Normalised> plan_power(const unit::UnitRef& base, double exponent);
// `unit` itself, normalised: negation and unary plus.
error::Result<Normalised> plan_same(const unit::UnitRef& unit);

// Values of `from` counted in `to`: IncompatibleUnits (from's text first) when the
// dimensions differ.
error::Result<formula::Conversion> plan_conversion(const unit::UnitCollection& from,
                                                   const unit::UnitCollection& to);

}  // namespace quarmel::quantity
