// Parsing quantities from unit expressions and constant names, and making custom units.
#include "quantity/construction.hh"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/constants.hh"
#include "catalogue/defined_units.hh"
#include "catalogue/suggest.hh"
#include "unit/parsed_texts.hh"
#include "unit/parser.hh"
#include "unit/render.hh"
#include "unit/unicode.hh"

namespace quarmel::quantity {

error::Result<QuarmelRecord> from_unit_text(std::string_view text) {
  auto parsed = unit::parsed_unit(text);
  if (!parsed) return error::unit_not_found(std::string(text), unit::explain_unreadable(text));
  // The parser stops one unit past the bound; the count is where it stopped.
  if ((*parsed)->size() > unit::kMaxUnits) {
    return error::too_many_units((*parsed)->size(), unit::kMaxUnits);
  }
  return QuarmelRecord{std::move(*parsed), 1.0};
}

namespace {

// What the note of an unknown constant says: that it is none, and the nearest ones.
// A long name is quoted only in part (the message carries all of it), as unit texts are.
std::string constant_note(std::string_view name) {
  constexpr std::size_t kMaxQuoted = 64;
  std::string note = "'";
  if (name.size() <= kMaxQuoted) {
    note.append(name);
  } else {
    std::size_t end = kMaxQuoted;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    note.append(name.substr(0, end)).append("...");
  }
  note.append("' is not a constant name or symbol");
  const std::vector<std::string> near = constant::closest_constant_words(name, 3);
  for (std::size_t i = 0; i < near.size(); ++i) {
    note.append(i == 0 ? "; did you mean: " : ", ").append(near[i]);
  }
  if (!near.empty()) note.append("?");
  return note;
}

}  // namespace

error::Result<QuarmelRecord> from_constant(std::string_view name) {
  const constant::ConstantDef* entry = constant::search_for_constant_name(name);
  if (!entry) return error::constant_not_found(std::string(name), constant_note(name));
  if (entry->unit_expression.empty()) return dimensionless(entry->value);
  auto parsed = unit::parsed_unit(entry->unit_expression);
  if (!parsed) return error::unit_not_found(std::string(entry->unit_expression));
  return QuarmelRecord{std::move(*parsed), entry->value};
}

QuarmelRecord custom(std::string_view name, std::string_view abbr,
                     const QuarmelRecord& definition) {
  const QuarmelRecord& d = definition;
  unit::SingleUnit made =
      unit::SingleUnit::make(name, abbr, 0.0, d.unit->scale * d.value, d.unit->dimensions);
  return QuarmelRecord{unit::UnitRef::make(unit::UnitCollection::from_single_unit(made)), 1.0};
}

namespace {

// Characters a unit text gives a meaning of its own, besides ASCII punctuation, white space and
// numeric characters: the product dots, the minus sign and superscript signs.
constexpr std::string_view kOperatorSigns[] = {"\u00b7", "\u22c5", "\u00d7",
                                               "\u2212", "\u207a", "\u207b"};

// A defined word is one word of letters (any script), '_' and signs such as Ω or °: nothing a
// unit text splits at or reads as an exponent, so no text that reads now can come to read
// otherwise by containing the word.
bool is_plain_word(std::string_view word) noexcept {
  for (std::size_t pos = 0; pos < word.size();) {
    const unit::unicode::Decoded d = unit::unicode::decode_utf8(word, pos);
    const char32_t c = d.code_point;
    if (c < 0x80) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      if (!letter) return false;
    } else {
      if (c == unit::unicode::kInvalid || unit::unicode::is_white_space(c) ||
          unit::unicode::is_numeric(c)) {
        return false;
      }
      for (const std::string_view sign : kOperatorSigns) {
        if (word.substr(pos, d.size) == sign) return false;
      }
    }
    pos += d.size;
  }
  return true;
}

}  // namespace

error::Result<QuarmelRecord> define(std::string_view name, std::string_view abbr,
                                    const QuarmelRecord& definition) {
  const auto refused = [&](std::string reason) {
    std::string unit(name);
    unit.append(" (").append(abbr).append(")");
    return error::definition_refused(std::move(unit), std::move(reason));
  };
  for (const std::string_view word : {name, abbr}) {
    if (!word.empty() && !is_plain_word(word)) {
      std::string reason = "'";
      reason.append(word).append(
          "' holds a character unit texts read otherwise: use letters, '_' and signs such as "
          "\u03a9 (no white space, digits, operators or brackets)");
      return refused(std::move(reason));
    }
  }
  const double scale = definition.unit->scale * definition.value;
  if (!(std::isfinite(scale) && scale > 0.0)) {
    return refused("one unit must be worth a positive, finite amount, not " +
                   unit::number_text(scale));
  }
  for (const double d : definition.unit->dimensions) {
    if (!std::isfinite(d)) return refused("its dimension must be finite");
  }
  // Asked again if another definition is made meanwhile, which could make a word read.
  const auto reads_already = [](std::string_view word) {
    return unit::from_unit_name(word).has_value();
  };
  unit::unit_defs::Definition made =
      unit::unit_defs::define_unit(name, abbr, scale, definition.unit->dimensions, reads_already);
  if (!made.unit) return refused(std::move(made.refusal));
  return QuarmelRecord{unit::UnitRef::make(unit::UnitCollection::from_single_unit(*made.unit)),
                       1.0};
}

}  // namespace quarmel::quantity
