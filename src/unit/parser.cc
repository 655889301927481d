// The unit-expression parser: "W/m2.K4", "J/K.mol", "kg.m2/s2" into a UnitCollection.
#include "unit/parser.hh"

#include <cstddef>
#include <string_view>

#include "catalogue/lookup.hh"
#include "catalogue/suggest.hh"
#include "unit/notation.hh"
#include "unit/unicode.hh"

namespace quarmel::unit {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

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

// Multiplies (or divides) the accumulator by one factor such as "m2". False when the
// factor cannot be read this way; the accumulator is then left as it was.
bool apply_factor(UnitCollection& acc, std::string_view factor, bool denominator) {
  if (factor.empty() || factor == "1") return true;
  std::string_view unit_text = factor;
  double exponent = 1.0;
  if (const std::size_t at = last_numeric(factor); at != kNone) {
    // Nothing after the last numeric character is numeric, so the exponent text
    // reads as a number only when it is that character alone and an ASCII digit
    // ("m²" and "m2x" are unreadable, "m12" leaves the unit text "m1").
    const std::string_view exponent_text = factor.substr(at);
    if (exponent_text.size() != 1 || exponent_text[0] < '0' || exponent_text[0] > '9') {
      return false;
    }
    exponent = exponent_text[0] - '0';
    unit_text = factor.substr(0, at);
  }
  if (unit_text.empty()) return false;
  const std::optional<SingleUnit> unit = unit_defs::search_for_unit_name(unit_text);
  if (!unit) return false;
  const UnitCollection power = UnitCollection::from_single_unit(*unit).pow(exponent);
  acc = denominator ? acc / power : acc * power;
  return true;
}

// Factors are separated by "."; empty pieces are kept (and stand for nothing). Reading
// stops once the collection holds more units than one may: such a text is refused, and
// each further factor would cost a scan of every unit so far. False at the first factor
// that cannot be read.
bool apply_side(UnitCollection& acc, std::string_view side, bool denominator) {
  for (;;) {
    if (acc.size() > kMaxUnits) return true;
    const std::size_t dot = side.find('.');
    if (!apply_factor(acc, side.substr(0, dot), denominator)) return false;
    if (dot == kNone) return true;
    side.remove_prefix(dot + 1);
  }
}

// The customary reading: one "/" at most, factors separated by ".", each a unit word with
// an optional one-digit exponent. Nothing unless every factor reads.
std::optional<UnitCollection> customary_reading(std::string_view text) {
  const std::string_view trimmed = unicode::trim_white_space(text);
  const std::size_t slash = trimmed.find('/');
  const std::string_view numerator = trimmed.substr(0, slash);
  const std::string_view denominator =
      slash == kNone ? std::string_view() : trimmed.substr(slash + 1);
  if (denominator.find('/') != kNone) return std::nullopt;

  UnitCollection acc;
  if (!apply_side(acc, numerator, false)) return std::nullopt;
  if (!apply_side(acc, denominator, true)) return std::nullopt;
  if (acc.empty()) return std::nullopt;
  return acc;
}

// At most this much of the text is quoted in a note; the message quotes all of it.
constexpr std::size_t kMaxQuoted = 64;

std::string quoted(std::string_view part) {
  std::string out = "'";
  if (part.size() <= kMaxQuoted) {
    out.append(part);
  } else {
    std::size_t end = kMaxQuoted;
    // Cut on a character boundary.
    while (end > 0 && (static_cast<unsigned char>(part[end]) & 0xC0) == 0x80) --end;
    out.append(part.substr(0, end)).append("...");
  }
  return out.append("'");
}

// Words set apart by white space were read as units multiplied because together they named
// nothing: the note says so, with the names nearest to the whole run.
void append_spaced(std::string& note, std::string_view spaced) {
  note.append(" (words apart multiply, as in 'N m'; ").append(quoted(spaced));
  note.append(" is not one name either");
  // A long run of words is no misspelt name: only a short one gets the nearest names.
  if (spaced.size() > kMaxQuoted) {
    note.append(")");
    return;
  }
  const std::vector<std::string> near = unit_defs::closest_unit_words(spaced, 3);
  if (!near.empty()) {
    note.append(": did you mean ");
    for (std::size_t i = 0; i < near.size(); ++i) {
      if (i > 0) note.append(", ");
      note.append(near[i]);
    }
    note.append("?");
  }
  note.append(")");
}

}  // namespace

namespace {

// The whole text as one word, then the customary reading: what reads either way reads
// exactly as it always has. The wider notation only gets the texts these cannot read.
std::optional<UnitCollection> word_or_customary(std::string_view text) {
  if (std::optional<SingleUnit> whole = unit_defs::search_for_unit_name(text)) {
    return UnitCollection::from_single_unit(*whole);
  }
  return customary_reading(text);
}

}  // namespace

std::optional<UnitCollection> from_unit_name(std::string_view text) {
  if (std::optional<UnitCollection> read = word_or_customary(text)) return read;
  return read_notation(text).unit;
}

std::string explain_unreadable(std::string_view text) {
  if (word_or_customary(text)) return {};
  const NotationReading reading = read_notation(text);
  if (reading.unit) return {};
  const Unreadable& f = reading.failure;
  switch (f.why) {
    case Unreadable::Why::Unit: {
      if (unit_defs::search_for_log_unit_name(f.part)) {
        return quoted(f.part) + " is a logarithmic unit: LogQuarmel.unit reads it";
      }
      std::string note = quoted(f.part) + " is not a unit name or symbol";
      const std::vector<std::string> near = unit_defs::closest_unit_words(f.part, 3);
      if (!near.empty()) {
        note.append("; did you mean: ");
        for (std::size_t i = 0; i < near.size(); ++i) {
          if (i > 0) note.append(", ");
          note.append(near[i]);
        }
        note.append("?");
      } else if (!f.part.empty() && f.part.front() >= '0' && f.part.front() <= '9') {
        note.append(
            " (a unit text holds no number: multiply the unit by the number, or read both "
            "with Quarmel.parse)");
        return note;
      }
      if (!f.spaced.empty()) append_spaced(note, f.spaced);
      return note;
    }
    case Unreadable::Why::Exponent:
      return "the exponent of " + quoted(f.part) +
             " cannot be read: write it as in m2, m^2, m**2, m^-1, m-1, m² or m⁻¹";
    case Unreadable::Why::SecondSlash:
      return "more than one '/' in " + quoted(f.part) +
             ": put the whole denominator after one '/', as in J/kg.K or J/(kg.K)";
    case Unreadable::Why::Parentheses:
      return "the parentheses in " + quoted(f.part) + " do not match";
    case Unreadable::Why::StarInDenominator:
      return "'*' after '/' in " + quoted(f.part) +
             " could mean a product above or below the line: write J/(kg*K) or J/kg.K "
             "for one below it, J*K/kg for one above";
    case Unreadable::Why::EmptyFactor:
      return "an operator in " + quoted(f.part) + " has no unit on one side";
    case Unreadable::Why::TooDeep:
      return "the parentheses in " + quoted(f.part) + " are nested too deeply";
    case Unreadable::Why::Nothing:
      if (f.part.empty()) return "the unit text is empty";
      return quoted(f.part) + " leaves no unit (a number alone has the unit of Quarmel.empty())";
  }
  return {};
}

}  // namespace quarmel::unit
