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
  std::uint64_t packed;  // the text's bytes when it has at most 8, else 0
  std::string text;
  const SharedCollection* unit;

  std::uint64_t hash() const noexcept { return text_hash; }
};

// Most unit texts are short ("km", "m/s", "kg.m2"): their bytes, packed into a word,
// are both the key and, mixed, the hash, so a lookup compares one word.
constexpr std::size_t kPackedText = 8;

std::uint64_t packed_bytes(std::string_view text) noexcept {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return packed;
}

std::uint64_t packed_hash(std::uint64_t packed, std::size_t size) noexcept {
  std::uint64_t h = (packed ^ (static_cast<std::uint64_t>(size) << 59)) * 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

constinit PublishedTable<ParsedText, 2 * kMaxRememberedTexts> g_parsed;

}  // namespace

std::optional<UnitRef> parsed_unit(std::string_view text) {
  const bool cached = text.size() <= kMaxRememberedText && cache::enabled();
  if (!cached) {
    auto parsed = from_unit_name(text);
    if (!parsed) return std::nullopt;
    return UnitRef::make(std::move(*parsed));
  }
  const bool short_text = text.size() <= kPackedText;
  const std::uint64_t packed = short_text ? packed_bytes(text) : 0;
  const std::uint64_t hash =
      short_text ? packed_hash(packed, text.size()) : std::hash<std::string_view>{}(text);
  const auto same_text = [&](const ParsedText& e) {
    if (short_text) return e.packed == packed && e.text.size() == text.size();
    return std::string_view(e.text) == text;
  };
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
        return new ParsedText{hash, packed, std::string(text), unit};
      },
      kMaxRememberedTexts);
  return result;
}

}  // namespace quarmel::unit
