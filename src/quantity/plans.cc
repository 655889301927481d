// The unit half of the operations: result units, their checks and their normalisations.
#include "quantity/plans.hh"

#include <string>
#include <utility>

#include "unit/render.hh"
#include "unit/shared_algebra.hh"

namespace quarmel::quantity {

namespace {

// The raw unit of a product, quotient or power, normalised; or ValueError when it holds
// more single units than a collection may (before the normalisation compares their
// pairs), or needs an exponent or dimension that cannot be represented (before the
// normalisation would find its carried dimensions out of step with its units).
// `describe` names the operation, and runs only for the error.
template <class Describe>
error::Result<Normalised> checked(const unit::UnitRef& raw, Describe&& describe) {
  if (raw->size() > unit::kMaxUnits) return error::too_many_units(raw->size(), unit::kMaxUnits);
  if (!raw.shared().representable()) return error::unrepresentable_unit(describe());
  return normalisation(raw);
}

std::string operation_text(const unit::UnitRef& left, const char* op, const std::string& right) {
  std::string out = unit::as_string(*left);
  out.append(" ").append(op).append(" ").append(right);
  return out;
}

}  // namespace

error::Result<Normalised> normalisation(const unit::UnitRef& raw) {
  // The normalisation's self-check has already compared the dimensions, with the
  // allowance for sums of large terms that a plain comparison of two vectors cannot
  // make, so the value converts without a second test.
  if (const unit::SharedCollection* known = raw.shared().published_quick_normalisation()) {
    return Normalised{known->ref(), formula::conversion(*raw, known->collection())};
  }
  auto normalised = raw.shared().quick_normalisation();
  if (!normalised) return std::move(normalised).forward_failure<Normalised>();
  const formula::Conversion c = formula::conversion(*raw, **normalised);
  return Normalised{std::move(*normalised), c};
}

error::Result<SumPlan> plan_sum(const unit::UnitRef& self, const unit::UnitRef& other) {
  if (!unit::single_unit::same_dimensions(self->dimensions, other->dimensions)) {
    return error::incompatible_units(unit::as_string(*self), unit::as_string(*other));
  }
  auto result = normalisation(self);
  if (!result) return std::move(result).forward_failure<SumPlan>();
  return SumPlan{std::move(result->unit),
                 SumFormula{result->conversion, self->scale, other->scale}};
}

error::Result<Normalised> plan_product(const unit::UnitRef& a, const unit::UnitRef& b) {
  return checked(unit::product(a, b), [&] { return operation_text(a, "*", unit::as_string(*b)); });
}

error::Result<Normalised> plan_quotient(const unit::UnitRef& num, const unit::UnitRef& den) {
  return checked(unit::quotient(num, den),
                 [&] { return operation_text(num, "/", unit::as_string(*den)); });
}

error::Result<Normalised> plan_power(const unit::UnitRef& base, double exponent) {
  // A bare number raised to an infinite or NaN power follows IEEE arithmetic; the
  // raised unit keeps the empty unit's zero dimensions (unit::raised).
  return checked(unit::raised(base, exponent),
                 [&] { return operation_text(base, "**", unit::number_text(exponent)); });
}

error::Result<Normalised> plan_same(const unit::UnitRef& unit) { return normalisation(unit); }

error::Result<formula::Conversion> plan_conversion(const unit::UnitCollection& from,
                                                   const unit::UnitCollection& to) {
  if (!unit::single_unit::same_dimensions(from.dimensions, to.dimensions)) {
    return error::incompatible_units(unit::as_string(from), unit::as_string(to));
  }
  return formula::conversion(from, to);
}

}  // namespace quarmel::quantity
