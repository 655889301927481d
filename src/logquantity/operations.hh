// The operation table of log quantities: arithmetic, conversion between log units and rounding.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "error/error.hh"
#include "logquantity/numeric.hh"
#include "logquantity/record.hh"
#include "quantity/operations.hh"

namespace quarmel::logquantity {

using quantity::Side;

// The other operand of an operation: a plain number, or a log quantity.
struct Operand {
  bool is_log;
  double number;  // the number; unused when is_log
  LogQuarmelRecord log;
};

// The linear ratio an operand stands for: the number itself or pow(base, value).
inline double ratio_of(const Operand& n) noexcept { return n.is_log ? ratio_of(n.log) : n.number; }

// A result: a plain ratio, or a log quantity (always in self's unit, so only the
// value is ever computed).
using Outcome = std::variant<double, LogQuarmelRecord>;

// self and other, with self on the written side `side`. A number added to or
// subtracted from a log quantity meets its ratio and gives a ratio; two log
// quantities add and subtract as counts of self's unit. A number scales the value;
// a product or quotient of two log quantities, and every power, is of ratios.
Outcome add(const LogQuarmelRecord& self, const Operand& other, Side side);
Outcome subtract(const LogQuarmelRecord& self, const Operand& other, Side side);
Outcome multiply(const LogQuarmelRecord& self, const Operand& other, Side side);
Outcome divide(const LogQuarmelRecord& self, const Operand& other, Side side);
Outcome power(const LogQuarmelRecord& self, const Operand& other, Side side);

LogQuarmelRecord negative(const LogQuarmelRecord& self);
LogQuarmelRecord positive(const LogQuarmelRecord& self);
double absolute(const LogQuarmelRecord& self);  // of the ratio

// Unitless math on the ratio.
double exp(const LogQuarmelRecord& self);
double log(const LogQuarmelRecord& self);
double log10(const LogQuarmelRecord& self);

// self re-expressed in other's unit, and that value alone.
LogQuarmelRecord as_unit(const LogQuarmelRecord& self, const LogQuarmelRecord& other);
double as_number(const LogQuarmelRecord& self, const LogQuarmelRecord& other);

// round() rounds the ratio (to an integer without ndigits); round_sfig counts
// figures from the magnitude of the logarithmic value, and rounds the ratio.
double round(const LogQuarmelRecord& self, std::optional<std::int32_t> ndigits);
double round_sfig(const LogQuarmelRecord& self, std::int32_t n_sig_figs);

// 1.0 of the log unit named; LogUnitNotFound (with the text) otherwise.
error::Result<LogQuarmelRecord> from_unit_text(std::string_view text);

}  // namespace quarmel::logquantity
