// The table of parsed unit texts: lock-free lookups, entries published once.
#include "unit/parsed_texts.hh"

#include <cstring>
#include <string>

#include "unit/parser.hh"
#include "unit/published_table.hh"
#include "unit/seeded_hash.hh"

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
// are the key, so a lookup compares one word.
constexpr std::size_t kPackedText = 8;

std::uint64_t packed_bytes(std::string_view text) noexcept {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return packed;
}

// Keyed per process, as the intern table is: texts chosen to share a run of slots under
// one key are scattered under another.
std::uint64_t text_hash(std::string_view text, bool short_text, std::uint64_t packed) noexcept {
  SeededHash h(process_hash_key());
  if (short_text) {
    h.add(packed);
    h.add(text.size());
  } else {
    h.add_bytes(text);
  }
  return h.finish();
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
  const std::uint64_t hash = text_hash(text, short_text, packed);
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
