// The arithmetic, conversions and rounding of log quantity records.
#include "logquantity/operations.hh"

#include <cmath>
#include <limits>
#include <string>

#include "catalogue/lookup.hh"
#include "quantity/rounding.hh"

namespace quarmel::logquantity {

using quantity::power_of_ten;
using quantity::round_to;
using quantity::saturating_int32;

namespace {

LogQuarmelRecord with_value(const LogQuarmelRecord& self, double value) {
  return LogQuarmelRecord{self.unit, value};
}

// The other operand's ratio as a count of self's unit.
double count_of(const Operand& other, const LogQuarmelRecord& self) {
  return count_in(ratio_of(other), self.unit);
}

}  // namespace

double ratio_of(const LogQuarmelRecord& r) noexcept { return std::pow(r.unit.base, r.value); }

Outcome add(const LogQuarmelRecord& self, const Operand& other, Side) {
  if (!other.is_log) return other.number + ratio_of(self);
  return with_value(self, self.value + count_of(other, self));
}

Outcome subtract(const LogQuarmelRecord& self, const Operand& other, Side side) {
  if (side == Side::Left) {
    if (!other.is_log) return ratio_of(self) - other.number;
    return with_value(self, self.value - count_of(other, self));
  }
  if (!other.is_log) return other.number - ratio_of(self);
  return with_value(self, count_of(other, self) - self.value);
}

Outcome multiply(const LogQuarmelRecord& self, const Operand& other, Side) {
  if (!other.is_log) return with_value(self, self.value * other.number);
  return ratio_of(other) * ratio_of(self);
}

Outcome divide(const LogQuarmelRecord& self, const Operand& other, Side side) {
  if (side == Side::Right) return ratio_of(other) / ratio_of(self);
  if (!other.is_log) return with_value(self, self.value / other.number);
  return ratio_of(self) / ratio_of(other);
}

Outcome power(const LogQuarmelRecord& self, const Operand& other, Side side) {
  if (side == Side::Left) return std::pow(ratio_of(self), ratio_of(other));
  return std::pow(ratio_of(other), ratio_of(self));
}

LogQuarmelRecord negative(const LogQuarmelRecord& self) { return with_value(self, -self.value); }
LogQuarmelRecord positive(const LogQuarmelRecord& self) { return self; }
double absolute(const LogQuarmelRecord& self) { return std::fabs(ratio_of(self)); }

double exp(const LogQuarmelRecord& self) { return std::exp(ratio_of(self)); }
double log(const LogQuarmelRecord& self) { return std::log(ratio_of(self)); }
double log10(const LogQuarmelRecord& self) { return std::log10(ratio_of(self)); }

LogQuarmelRecord as_unit(const LogQuarmelRecord& self, const LogQuarmelRecord& other) {
  return LogQuarmelRecord{other.unit, as_number(self, other)};
}

double as_number(const LogQuarmelRecord& self, const LogQuarmelRecord& other) {
  return count_in(ratio_of(self), other.unit);
}

double round(const LogQuarmelRecord& self, std::optional<std::int32_t> ndigits) {
  const double ratio = ratio_of(self);
  if (!ndigits) return std::round(ratio);
  return round_to(ratio, power_of_ten(*ndigits));
}

double round_sfig(const LogQuarmelRecord& self, std::int32_t n_sig_figs) {
  const double value = self.value;
  // A zero or non-finite value has no magnitude to count figures from. For
  // ordinary counts the arithmetic below already ends in NaN (through a zero or
  // infinite power of ten), but a count near the int32 limits wraps k back into
  // range; answering here keeps the result NaN for every count.
  if (value == 0.0 || !std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
  // The decimals come from the magnitude of the logarithmic value; the number
  // rounded is the ratio.
  const std::int32_t magnitude = saturating_int32(std::floor(std::log10(std::fabs(value))));
  const std::int32_t k = wrapping_sub(wrapping_sub(n_sig_figs, 1), magnitude);
  return round_to(ratio_of(self), power_of_ten(k));
}

error::Result<LogQuarmelRecord> from_unit_text(std::string_view text) {
  auto found = unit::unit_defs::search_for_log_unit_name(text);
  if (!found) return error::log_unit_not_found(std::string(text));
  return LogQuarmelRecord{*found, 1.0};
}

}  // namespace quarmel::logquantity
