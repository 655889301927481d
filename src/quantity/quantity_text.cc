// Reading "55 mi/hr": the number is read here, by hand and strictly, the unit by the parser.
#include "quantity/quantity_text.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "quantity/construction.hh"

namespace quarmel::quantity {

namespace {

bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a unit word may follow a number with no space: a letter, or a byte of a non-ASCII
// character ("°F", "µs", "Ω"), or "%" and the like that are words of the catalogue. Operators
// ("/", "*", ".", "^", "(") continue an expression instead.
bool starts_word(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || c == '\'';
}

// The decimal exponent of the leading digit of an out-of-range number: positive means too
// large for a double, negative too small. Counted with saturation, so no text overflows it.
long long leading_exponent(std::string_view digits, std::string_view fraction,
                           std::string_view exponent) noexcept {
  constexpr long long kCap = 1'000'000'000LL;
  long long e = 0;
  bool negative = false;
  std::size_t i = 0;
  if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-')) {
    negative = exponent[i] == '-';
    ++i;
  }
  for (; i < exponent.size(); ++i) e = std::min(kCap, e * 10 + (exponent[i] - '0'));
  if (negative) e = -e;
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  if (lead < digits.size()) return e + static_cast<long long>(digits.size() - lead - 1);
  std::size_t zeros = 0;
  while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
  return e - static_cast<long long>(zeros) - 1;
}

}  // namespace

std::optional<LeadingNumber> read_leading_number(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t digits_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::string_view digits = text.substr(digits_start, i - digits_start);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction_start = i + 1;
    std::size_t j = fraction_start;
    while (j < text.size() && is_digit(text[j])) ++j;
    fraction = text.substr(fraction_start, j - fraction_start);
    // "3." reads as 3 and ".5" as 0.5, but a lone "." is no number, and "3.m" keeps its
    // "." for the unit expression ("3 . m" is no number either way).
    if (!fraction.empty() || !digits.empty()) {
      if (!fraction.empty() || j >= text.size() || !starts_word(text[j])) i = j;
    }
  }
  if (digits.empty() && fraction.empty()) return std::nullopt;
  std::string_view exponent;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponent_digits = j;
    while (j < text.size() && is_digit(text[j])) ++j;
    // Without digits the "e" is no exponent: it begins the unit ("3 eV" written "3eV").
    if (j > exponent_digits) {
      exponent = text.substr(i + 1, j - i - 1);
      i = j;
    }
  }
  // from_chars reads the same form (it takes no leading "+"); it never allocates and does
  // not depend on the locale.
  const char* first = text.data() + digits_start;
  const char* last = text.data() + i;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = leading_exponent(digits, fraction, exponent) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (ec != std::errc() || end != last) {
    return std::nullopt;  // cannot happen for the form checked above
  }
  return LeadingNumber{negative ? -value : value, i};
}

error::Result<QuarmelRecord> from_quantity_text(std::string_view text) {
  const std::string_view t = trimmed(text);
  if (t.empty()) {
    return error::unit_not_found(std::string(text), "the text holds neither a number nor a unit");
  }
  const std::optional<LeadingNumber> number = read_leading_number(t);
  if (!number) return from_unit_text(t);
  const std::string_view after = t.substr(number->length);
  if (after.empty()) return dimensionless(number->value);
  // "1/mol", "2*m": the number is the first factor of a unit expression.
  if (!is_space(after.front()) && !starts_word(after.front())) return from_unit_text(t);
  auto unit = from_unit_text(trimmed(after));
  if (!unit) return unit;
  unit->value = number->value;
  return unit;
}

}  // namespace quarmel::quantity
