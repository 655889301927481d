// The table of parsed unit texts: lock-free lookups, entries published once.
#include "unit/parsed_texts.hh"

#include <cstring>
#include <functional>
#include <string>

#include "unit/parser.hh"
#include "unit/published_table.hh"

namespace quarmel::unit {

namespace {

// A text and what it parses to; `unit` is null for a text that names no unit.
struct ParsedText {
  std::uint64_t text_hash;
  std::string text;
  const SharedCollection* unit;

  std::uint64_t hash() const noexcept { return text_hash; }
};

constinit PublishedTable<ParsedText, 2 * kMaxRememberedTexts> g_parsed;

}  // namespace

std::optional<UnitRef> parsed_unit(std::string_view text) {
  const bool cached = text.size() <= kMaxRememberedText && cache::enabled();
  if (!cached) {
    auto parsed = from_unit_name(text);
    if (!parsed) return std::nullopt;
    return UnitRef::make(std::move(*parsed));
  }
  const std::uint64_t hash = std::hash<std::string_view>{}(text);
  const auto same_text = [&](const ParsedText& e) { return std::string_view(e.text) == text; };
  if (const ParsedText* e = g_parsed.find(hash, same_text)) {
    if (e->unit == nullptr) return std::nullopt;
    return e->unit->ref();
  }
  auto parsed = from_unit_name(text);
  std::optional<UnitRef> result;
  if (parsed) result = UnitRef::make(std::move(*parsed));
  // Only an interned unit (or none) can be kept: the entry outlives every handle.
  const SharedCollection* unit = result ? &result->shared() : nullptr;
  if (unit != nullptr && !unit->interned()) return result;
  g_parsed.find_or_insert(
      hash, same_text,
      [&]() -> const ParsedText* {
        if (!cache::charge(sizeof(ParsedText) + text.size())) return nullptr;
        return new ParsedText{hash, std::string(text), unit};
      },
      kMaxRememberedTexts);
  return result;
}

}  // namespace quarmel::unit
