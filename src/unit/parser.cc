// The unit-expression parser: "W/m2.K4", "J/K.mol", "kg.m2/s2" into a UnitCollection.
#include "unit/parser.hh"

#include <cstddef>
#include <string_view>

#include "catalogue/lookup.hh"
#include "unit/unicode.hh"

namespace quarmel::unit {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Drops White_Space characters at both ends. Scanning forwards keeps the reading
// of malformed bytes the same as everywhere else (each one a non-space unit).
std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = kNone;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::Decoded d = unicode::decode_utf8(text, pos);
    if (!unicode::is_white_space(d.code_point)) {
      if (begin == kNone) begin = pos;
      end = pos + d.size;
    }
    pos += d.size;
  }
  return begin == kNone ? std::string_view() : text.substr(begin, end - begin);
}

// Byte offset of the last numeric character of the factor, or kNone.
std::size_t last_numeric(std::string_view factor) noexcept {
  std::size_t found = kNone;
  for (std::size_t pos = 0; pos < factor.size();) {
    const unicode::Decoded d = unicode::decode_utf8(factor, pos);
    if (unicode::is_numeric(d.code_point)) found = pos;
    pos += d.size;
  }
  return found;
}

// Multiplies (or divides) the accumulator by one factor such as "m2". A factor
// that cannot be read is left out without a word: the rest of the expression
// still counts.
void apply_factor(UnitCollection& acc, std::string_view factor, bool denominator) {
  if (factor.empty() || factor == "1") return;
  std::string_view unit_text = factor;
  double exponent = 1.0;
  if (const std::size_t at = last_numeric(factor); at != kNone) {
    // Nothing after the last numeric character is numeric, so the exponent text
    // reads as a number only when it is that character alone and an ASCII digit
    // ("m²" and "m2x" are unreadable, "m12" leaves the unit text "m1").
    const std::string_view exponent_text = factor.substr(at);
    if (exponent_text.size() != 1 || exponent_text[0] < '0' || exponent_text[0] > '9') return;
    exponent = exponent_text[0] - '0';
    unit_text = factor.substr(0, at);
  }
  if (unit_text.empty()) return;
  const std::optional<SingleUnit> unit = unit_defs::search_for_unit_name(unit_text);
  if (!unit) return;
  const UnitCollection power = UnitCollection::from_single_unit(*unit).pow(exponent);
  acc = denominator ? acc / power : acc * power;
}

// Factors are separated by "."; empty pieces are kept (and then skipped). Reading
// stops once the collection holds more units than one may: such a text is refused,
// and each further factor would cost a scan of every unit so far.
void apply_side(UnitCollection& acc, std::string_view side, bool denominator) {
  for (;;) {
    if (acc.size() > kMaxUnits) return;
    const std::size_t dot = side.find('.');
    apply_factor(acc, side.substr(0, dot), denominator);
    if (dot == kNone) return;
    side.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<UnitCollection> from_unit_name(std::string_view text) {
  if (std::optional<SingleUnit> whole = unit_defs::search_for_unit_name(text)) {
    return UnitCollection::from_single_unit(*whole);
  }

  const std::string_view trimmed = trim_white_space(text);
  const std::size_t slash = trimmed.find('/');
  const std::string_view numerator = trimmed.substr(0, slash);
  const std::string_view denominator =
      slash == kNone ? std::string_view() : trimmed.substr(slash + 1);
  if (denominator.find('/') != kNone) return std::nullopt;

  UnitCollection acc;
  apply_side(acc, numerator, false);
  apply_side(acc, denominator, true);
  if (acc.empty()) return std::nullopt;
  return acc;
}

}  // namespace quarmel::unit
