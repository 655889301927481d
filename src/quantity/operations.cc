// The arithmetic on quantity records; every result goes through the quick normalisation.
#include "quantity/operations.hh"

#include <cmath>
#include <string>
#include <utility>

#include "quantity/conversion.hh"
#include "quantity/rounding.hh"
#include "unit/render.hh"
#include "unit/shared_algebra.hh"

namespace quarmel::quantity {

namespace {

error::Result<error::Done> check_same_dimension(const QuarmelRecord& self,
                                                const QuarmelRecord& other) {
  if (!unit::single_unit::same_dimensions(self.unit->dimensions, other.unit->dimensions)) {
    return error::incompatible_units(unit::as_string(*self.unit), unit::as_string(*other.unit));
  }
  return error::Done{};
}

// other's amount counted in self's scale; offsets take no part, as for a difference.
double in_self_scale(const QuarmelRecord& self, const QuarmelRecord& other) {
  return (other.unit->scale * other.value) / self.unit->scale;
}

// The raw result of a product, quotient or power, normalised; or ValueError when
// its unit holds more single units than a collection may (before the normalisation
// compares their pairs), or needs an exponent or dimension that cannot be
// represented (before the normalisation would find its carried dimensions out of
// step with its units). `describe` names the operation, and runs only for the error.
template <class Describe>
Outcome checked(const QuarmelRecord& raw, Describe&& describe) {
  if (raw.unit->size() > unit::kMaxUnits) {
    return error::too_many_units(raw.unit->size(), unit::kMaxUnits);
  }
  if (!raw.unit.shared().representable()) return error::unrepresentable_unit(describe());
  return ss_internal(raw);
}

std::string operation_text(const unit::UnitRef& left, const char* op, const std::string& right) {
  std::string out = unit::as_string(*left);
  out.append(" ").append(op).append(" ").append(right);
  return out;
}

// self's unit with another value, normalised or not.
Outcome with_value(const QuarmelRecord& self, double value, bool normalise) {
  QuarmelRecord raw{self.unit, value};
  if (!normalise) return raw;
  return ss_internal(raw);
}

error::Result<double> unitless_math(const QuarmelRecord& self, double (*fn)(double)) {
  auto v = unitless_value(self);
  if (!v) return v;
  return fn(*v);
}

}  // namespace

Outcome add(const QuarmelRecord& self, const QuarmelRecord& other, Side) {
  if (auto ok = check_same_dimension(self, other); !ok)
    return std::move(ok).forward_failure<QuarmelRecord>();
  return ss_internal(QuarmelRecord{self.unit, self.value + in_self_scale(self, other)});
}

Outcome subtract(const QuarmelRecord& self, const QuarmelRecord& other, Side side) {
  if (auto ok = check_same_dimension(self, other); !ok)
    return std::move(ok).forward_failure<QuarmelRecord>();
  const double theirs = in_self_scale(self, other);
  const double value = side == Side::Left ? self.value - theirs : theirs - self.value;
  return ss_internal(QuarmelRecord{self.unit, value});
}

Outcome multiply(const QuarmelRecord& self, const QuarmelRecord& other, Side) {
  return checked(QuarmelRecord{unit::product(self.unit, other.unit), self.value * other.value},
                 [&] { return operation_text(self.unit, "*", unit::as_string(*other.unit)); });
}

Outcome divide(const QuarmelRecord& self, const QuarmelRecord& other, Side side) {
  const QuarmelRecord& num = side == Side::Left ? self : other;
  const QuarmelRecord& den = side == Side::Left ? other : self;
  return checked(QuarmelRecord{unit::quotient(num.unit, den.unit), num.value / den.value},
                 [&] { return operation_text(num.unit, "/", unit::as_string(*den.unit)); });
}

Outcome power(const QuarmelRecord& base, const QuarmelRecord& exponent) {
  auto p = unitless_value(exponent);
  if (!p) return std::move(p).forward_failure<QuarmelRecord>();
  // A bare number raised to an infinite or NaN power follows IEEE arithmetic; the
  // raised unit keeps the empty unit's zero dimensions (unit::raised).
  return checked(QuarmelRecord{unit::raised(base.unit, *p), std::pow(base.value, *p)},
                 [&] { return operation_text(base.unit, "**", unit::number_text(*p)); });
}

Outcome negative(const QuarmelRecord& self) { return with_value(self, -self.value, true); }
Outcome positive(const QuarmelRecord& self) { return with_value(self, self.value, true); }
Outcome absolute(const QuarmelRecord& self) {
  return with_value(self, std::fabs(self.value), false);  // not normalised
}

Outcome round(QuarmelRecord& self, std::optional<std::int32_t> ndigits) {
  if (auto done = ss_inpl_internal(self); !done)
    return std::move(done).forward_failure<QuarmelRecord>();
  const double v = self.value;
  if (!ndigits) return with_value(self, std::round(v), false);
  return with_value(self, round_to(v, power_of_ten(*ndigits)), false);
}

Outcome round_sfig(QuarmelRecord& self, std::int32_t n_sig_figs) {
  if (auto done = ss_inpl_internal(self); !done)
    return std::move(done).forward_failure<QuarmelRecord>();
  const double v = self.value;
  if (v == 0.0 || !std::isfinite(v)) return with_value(self, NAN, false);
  const long long magnitude = static_cast<long long>(std::floor(std::log10(std::fabs(v))));
  const long long k = static_cast<long long>(n_sig_figs) - 1 - magnitude;
  const double m = power_of_ten(k);
  if (m == 0.0 || std::isinf(m)) return with_value(self, NAN, false);
  return with_value(self, round_to(v, m), false);
}

error::Result<double> exp(const QuarmelRecord& self) {
  return unitless_math(self, [](double v) { return std::exp(v); });
}
error::Result<double> log(const QuarmelRecord& self) {
  return unitless_math(self, [](double v) { return std::log(v); });
}
error::Result<double> log10(const QuarmelRecord& self) {
  return unitless_math(self, [](double v) { return std::log10(v); });
}

}  // namespace quarmel::quantity
