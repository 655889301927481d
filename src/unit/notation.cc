// The wider notation for unit expressions: "m/s^2", "kg*m**2", "J/(kg.K)", "m²·s⁻¹", "s-2",
// "N m".
#include "unit/notation.hh"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <vector>

#include "catalogue/lookup.hh"
#include "unit/unicode.hh"
#include "unit/word_forms.hh"

namespace quarmel::unit {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Parentheses deeper than this are refused: reading recurses once per level.
constexpr int kMaxDepth = 16;
// Exponents are small numbers; longer digit runs are refused rather than read.
constexpr std::size_t kMaxExponentDigits = 4;

// The most words that one name of the catalogue is written with ("unified atomic mass unit"):
// no longer run of words set apart by white space is looked up as one name.
constexpr std::size_t kMaxWordsInName = 5;

constexpr std::string_view kMiddleDot = "\u00b7";    // "m·s"
constexpr std::string_view kDotOperator = "\u22c5";  // "m⋅s"
constexpr std::string_view kMinusSign = "\u2212";    // "s−1"

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

using unicode::trim_white_space;

// The value of a superscript digit, or -1.
int superscript_digit(char32_t c) noexcept {
  switch (c) {
    case U'\u2070': return 0;
    case U'\u00b9': return 1;
    case U'\u00b2': return 2;
    case U'\u00b3': return 3;
    default: return (c >= U'\u2074' && c <= U'\u2079') ? int(c - U'\u2070') : -1;
  }
}

// An optional sign ("+", "-", or the minus sign "−") at the start of `text`: removes it
// and tells whether it was a minus.
bool take_sign(std::string_view& text) noexcept {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  } else if (text.starts_with('-')) {
    text.remove_prefix(1);
    return true;
  } else if (text.starts_with(kMinusSign)) {
    text.remove_prefix(kMinusSign.size());
    return true;
  }
  return false;
}

// A signed integer, or with `decimal` also "0.5" and "-1.5". Nothing else (no exponent
// notation, no white space, no "inf").
std::optional<double> signed_number(std::string_view text, bool decimal) noexcept {
  const bool negative = take_sign(text);
  const std::size_t point = decimal ? text.find('.') : kNone;
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == kNone ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > kMaxExponentDigits) return std::nullopt;
  if (point != kNone && (fraction.empty() || fraction.size() > kMaxExponentDigits)) {
    return std::nullopt;
  }
  for (char c : whole) {
    if (!is_digit(c)) return std::nullopt;
  }
  for (char c : fraction) {
    if (!is_digit(c)) return std::nullopt;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// What follows "^" or "**": a signed decimal, or one in parentheses, or a fraction of two
// signed integers in parentheses ("(1/2)", "(-3/2)").
std::optional<double> operator_exponent(std::string_view text) noexcept {
  text = trim_white_space(text);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    const std::string_view inner = trim_white_space(text.substr(1, text.size() - 2));
    const std::size_t slash = inner.find('/');
    if (slash == kNone) return signed_number(inner, true);
    const auto top = signed_number(trim_white_space(inner.substr(0, slash)), false);
    const auto bottom = signed_number(trim_white_space(inner.substr(slash + 1)), false);
    if (!top || !bottom || *bottom == 0.0) return std::nullopt;
    return *top / *bottom;
  }
  return signed_number(text, true);
}

// A run of superscript digits with an optional superscript sign in front: "²", "⁻¹".
std::optional<double> superscript_exponent(std::string_view text) noexcept {
  double sign = 1.0;
  std::size_t pos = 0;
  if (text.size() > pos) {
    const unicode::Decoded d = unicode::decode_utf8(text, pos);
    if (d.code_point == U'\u207b' || d.code_point == U'\u207a') {
      if (d.code_point == U'\u207b') sign = -1.0;
      pos += d.size;
    }
  }
  double value = 0.0;
  std::size_t digits = 0;
  while (pos < text.size()) {
    const unicode::Decoded d = unicode::decode_utf8(text, pos);
    const int digit = superscript_digit(d.code_point);
    if (digit < 0 || ++digits > kMaxExponentDigits) return std::nullopt;
    value = value * 10.0 + digit;
    pos += d.size;
  }
  if (digits == 0) return std::nullopt;
  return sign * value;
}

// Where the exponent of a factor starts, or kNone: the last "^" or "**", else a trailing run
// of superscripts, else trailing ASCII digits with an optional sign in front.
std::size_t exponent_start(std::string_view factor) noexcept {
  const std::size_t caret = factor.rfind('^');
  const std::size_t stars = factor.rfind("**");
  if (caret != kNone || stars != kNone) {
    if (caret == kNone) return stars;
    if (stars == kNone) return caret;
    return caret > stars ? caret : stars;
  }
  std::size_t start = kNone;
  for (std::size_t pos = 0; pos < factor.size();) {
    const unicode::Decoded d = unicode::decode_utf8(factor, pos);
    const bool part = superscript_digit(d.code_point) >= 0 || d.code_point == U'\u207b' ||
                      d.code_point == U'\u207a';
    if (!part)
      start = kNone;
    else if (start == kNone)
      start = pos;
    pos += d.size;
  }
  if (start != kNone) return start;
  std::size_t at = factor.size();
  while (at > 0 && is_digit(factor[at - 1])) --at;
  if (at == factor.size()) return kNone;
  if (at > 0 && (factor[at - 1] == '-' || factor[at - 1] == '+')) return at - 1;
  if (at >= kMinusSign.size() && factor.substr(0, at).ends_with(kMinusSign)) {
    return at - kMinusSign.size();
  }
  return at;
}

// The value of an exponent as exponent_start finds it.
std::optional<double> exponent_value(std::string_view exponent) noexcept {
  if (exponent.starts_with('^')) return operator_exponent(exponent.substr(1));
  if (exponent.starts_with("**")) return operator_exponent(exponent.substr(2));
  if (auto sup = superscript_exponent(exponent)) return sup;
  return signed_number(exponent, false);
}

std::optional<SingleUnit> find_word(std::string_view word) {
  if (auto unit = unit_defs::search_for_unit_name(word)) return unit;
  return search_word_forms(word);
}

// The index of the ")" that closes the "(" at the start of `text`, or kNone.
std::size_t closing_parenthesis(std::string_view text) noexcept {
  int level = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '(') ++level;
    if (text[pos] == ')' && --level == 0) return pos;
  }
  return kNone;
}

bool starts_with_white_space(std::string_view text) noexcept {
  return !text.empty() && unicode::is_white_space(unicode::decode_utf8(text, 0).code_point);
}

// The terms of a factor: the runs of text between white space outside parentheses.
std::vector<std::string_view> terms_of(std::string_view text) {
  std::vector<std::string_view> terms;
  std::size_t begin = kNone;
  int level = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::Decoded d = unicode::decode_utf8(text, pos);
    const bool apart = level == 0 && unicode::is_white_space(d.code_point);
    if (d.code_point == U'(') ++level;
    if (d.code_point == U')') --level;
    if (apart && begin != kNone) {
      terms.push_back(text.substr(begin, pos - begin));
      begin = kNone;
    } else if (!apart && begin == kNone) {
      begin = pos;
    }
    pos += d.size;
  }
  if (begin != kNone) terms.push_back(text.substr(begin));
  return terms;
}

bool has_terms_apart(std::string_view text) {
  int level = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::Decoded d = unicode::decode_utf8(text, pos);
    if (d.code_point == U'(') ++level;
    if (d.code_point == U')') --level;
    if (level == 0 && unicode::is_white_space(d.code_point)) return true;
    pos += d.size;
  }
  return false;
}

class Reader {
 public:
  explicit Reader(NotationReading& out) : out_(out) {}

  bool expression(std::string_view text, int depth, UnitCollection& acc) {
    std::size_t slash = kNone;
    int level = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      const char c = text[pos];
      if (c == '(') {
        ++level;
      } else if (c == ')') {
        if (--level < 0) return fail(Unreadable::Why::Parentheses, text);
      } else if (c == '/' && level == 0) {
        if (slash != kNone) return fail(Unreadable::Why::SecondSlash, text);
        slash = pos;
      }
    }
    if (level != 0) return fail(Unreadable::Why::Parentheses, text);
    if (!product(text.substr(0, slash), depth, acc, false)) return false;
    if (slash == kNone || stopped_) return true;
    return product(text.substr(slash + 1), depth, acc, true);
  }

  bool stopped() const noexcept { return stopped_; }

 private:
  bool fail(Unreadable::Why why, std::string_view part) {
    out_.failure = {why, part, {}};
    return false;
  }

  // Factors of a product, split at separators outside parentheses. A "." between digits of
  // an exponent written with "^" or "**" is a decimal point ("Hz^0.5"), not a separator.
  bool product(std::string_view text, int depth, UnitCollection& acc, bool divide) {
    std::size_t begin = 0;
    int level = 0;
    bool operator_exponent_seen = false;
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t separator = 0;
      if (pos == text.size()) {
        separator = 1;
      } else if (text[pos] == '(') {
        ++level;
      } else if (text[pos] == ')') {
        --level;
      } else if (level == 0) {
        const std::string_view rest = text.substr(pos);
        if (rest.starts_with("**") || rest.starts_with('^')) {
          operator_exponent_seen = true;
          pos += rest.starts_with("**") ? 2U : 1U;
          continue;
        }
        if (rest.starts_with('*')) {
          if (divide) return fail(Unreadable::Why::StarInDenominator, text);
          separator = 1;
        } else if (rest.starts_with('.')) {
          const bool decimal_point = operator_exponent_seen && pos > begin &&
                                     is_digit(text[pos - 1]) && rest.size() > 1 &&
                                     is_digit(rest[1]);
          if (!decimal_point) separator = 1;
        } else if (rest.starts_with(kMiddleDot)) {
          separator = kMiddleDot.size();
        } else if (rest.starts_with(kDotOperator)) {
          separator = kDotOperator.size();
        }
      }
      if (separator == 0) {
        ++pos;
        continue;
      }
      const std::string_view piece = trim_white_space(text.substr(begin, pos - begin));
      // Only a numerator may be empty as a whole ("/s"); an operator needs a factor on
      // each side.
      if (piece.empty() && !(begin == 0 && pos == text.size() && !divide)) {
        return fail(Unreadable::Why::EmptyFactor, text);
      }
      if (!factor(piece, depth, acc, divide)) return false;
      if (stopped_) return true;
      pos += separator;
      begin = pos;
      operator_exponent_seen = false;
    }
    return true;
  }

  bool factor(std::string_view text, int depth, UnitCollection& acc, bool divide) {
    if (text.empty() || text == "1") return true;
    if (text.front() == '(') {
      // "(kg K) m": what follows the group apart from it is more terms, not its exponent.
      const std::size_t close = closing_parenthesis(text);
      if (close != kNone) {
        const std::string_view after = text.substr(close + 1);
        const std::string_view rest = trim_white_space(after);
        if (!rest.empty() && starts_with_white_space(after) && !exponent_value(rest)) {
          return terms_apart(text, depth, acc, divide);
        }
      }
      return group(text, depth, acc, divide);
    }
    if (std::optional<UnitCollection> read = word_term(text, true)) {
      apply(acc, *read, divide);
      return true;
    }
    // Only a text that reads no other way has its terms read apart.
    if (has_terms_apart(text)) return terms_apart(text, depth, acc, divide);
    return false;
  }

  // A word, or a word and its exponent: the unit to the power. Nothing when it does not
  // read; with `record`, the failure is recorded as the reading's.
  std::optional<UnitCollection> word_term(std::string_view text, bool record) {
    if (auto unit = find_word(text)) return UnitCollection::from_single_unit(*unit);
    const std::size_t at = exponent_start(text);
    const std::string_view word =
        at == kNone ? std::string_view() : trim_white_space(text.substr(0, at));
    if (word.empty()) {
      if (record) fail(Unreadable::Why::Unit, text);
      return std::nullopt;
    }
    const std::optional<double> exponent = exponent_value(text.substr(at));
    if (!exponent) {
      if (record) fail(Unreadable::Why::Exponent, text);
      return std::nullopt;
    }
    const std::optional<SingleUnit> unit = find_word(word);
    if (!unit) {
      if (record) fail(Unreadable::Why::Unit, word);
      return std::nullopt;
    }
    return UnitCollection::from_single_unit(*unit).pow(*exponent);
  }

  // The terms of a factor multiplied: from each term on, the longest run of terms that reads
  // as one name (with its exponent) is taken, so names with spaces read as names. A group
  // in parentheses is a term of its own, read once. Each term starts at most
  // kMaxWordsInName lookups: the time stays linear in the text.
  bool terms_apart(std::string_view text, int depth, UnitCollection& acc, bool divide) {
    const std::vector<std::string_view> terms = terms_of(text);
    const auto run = [&](std::size_t first, std::size_t count) {
      const char* begin = terms[first].data();
      const char* end = terms[first + count - 1].data() + terms[first + count - 1].size();
      return std::string_view(begin, static_cast<std::size_t>(end - begin));
    };
    for (std::size_t i = 0; i < terms.size();) {
      if (terms[i].front() == '(') {
        if (!group(terms[i], depth, acc, divide)) return false;
        if (stopped_) return true;
        ++i;
        continue;
      }
      std::size_t taken = 0;
      const std::size_t longest = std::min(kMaxWordsInName, terms.size() - i);
      for (std::size_t count = longest; count >= 1 && taken == 0; --count) {
        if (std::optional<UnitCollection> read = word_term(run(i, count), count == 1)) {
          apply(acc, *read, divide);
          taken = count;
        }
      }
      if (taken == 0) {
        out_.failure.spaced = text;
        return false;
      }
      if (stopped_) return true;
      i += taken;
    }
    return true;
  }

  // "(kg.K)", "(m/s)2", "(m/s)^-1".
  bool group(std::string_view text, int depth, UnitCollection& acc, bool divide) {
    const std::size_t close = closing_parenthesis(text);
    if (close == kNone) return fail(Unreadable::Why::Parentheses, text);
    if (depth + 1 > kMaxDepth) return fail(Unreadable::Why::TooDeep, text);
    const std::string_view rest = trim_white_space(text.substr(close + 1));
    double exponent = 1.0;
    if (!rest.empty()) {
      const std::optional<double> value = exponent_value(rest);
      if (!value) return fail(Unreadable::Why::Exponent, text);
      exponent = *value;
    }
    UnitCollection inner;
    if (!expression(text.substr(1, close - 1), depth + 1, inner)) return false;
    if (stopped_) {
      acc = std::move(inner);
      return true;
    }
    apply(acc, inner.pow(exponent), divide);
    return true;
  }

  void apply(UnitCollection& acc, const UnitCollection& factor, bool divide) {
    acc = divide ? acc / factor : acc * factor;
    if (acc.size() > kMaxUnits) stopped_ = true;
  }

  NotationReading& out_;
  bool stopped_ = false;
};

}  // namespace

NotationReading read_notation(std::string_view text) {
  NotationReading out;
  const std::string_view trimmed = trim_white_space(text);
  UnitCollection acc;
  Reader reader(out);
  if (!reader.expression(trimmed, 0, acc)) return out;
  if (acc.empty() && !reader.stopped()) {
    out.failure = {Unreadable::Why::Nothing, trimmed, {}};
    return out;
  }
  out.unit = std::move(acc);
  return out;
}

}  // namespace quarmel::unit
