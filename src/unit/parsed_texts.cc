// The table of parsed unit texts: lock-free lookups, entries published once.
#include "unit/parsed_texts.hh"

#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "catalogue/defined_units.hh"
#include "unit/parser.hh"
#include "unit/published_table.hh"
#include "unit/seeded_hash.hh"

namespace quarmel::unit {

namespace {

// A text and what it parses to; `unit` is null for a text that named no unit when the
// defined units were `generation` (unit_defs::defined_units_generation). A definition can
// give such a text a reading, never change a reading it has, so an entry with a unit stays
// right for good, and one without is right only while the generation is the same. An entry
// is published once; a later reading of a text without one updates these two in place.
struct ParsedText {
  std::uint64_t text_hash;
  std::uint64_t packed;  // the text's bytes when it has at most 8, else 0
  std::string text;
  mutable std::atomic<const SharedCollection*> unit;
  mutable std::atomic<std::uint64_t> generation;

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

// In front of the table, the texts last looked up, one to a slot chosen by a cheap hash:
// a text found there costs a multiplication per 8 bytes and one compare instead of the
// keyed hash and the probe. A slot holds an entry of the table (published and never
// freed) or null, so a text found there has the very entry the table gives it. The slot's
// hash needs no key: there is no probing, so texts chosen to share a slot only push one
// another out, and a text not found there costs what it did without the slots, plus
// this hash. A fixed 2 KB, whatever the inputs.
constexpr std::size_t kRecentBits = 8;
constinit std::array<std::atomic<const ParsedText*>, std::size_t{1} << kRecentBits> g_recent{};

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// A short text's slot comes from its packed bytes alone: texts that differ only by
// trailing NUL bytes share a slot, and the length, compared on every hit, tells them
// apart. A longer one's from its length and its bytes, eight at a time.
std::atomic<const ParsedText*>& recent_slot(std::string_view text, bool short_text,
                                            std::uint64_t packed) noexcept {
  std::uint64_t mixed = packed * kGolden;
  if (!short_text) {
    mixed = text.size();
    std::size_t i = 0;
    for (; i + kPackedText <= text.size(); i += kPackedText) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      mixed = (mixed ^ word) * kGolden;
      mixed ^= mixed >> 29;
    }
    mixed = (mixed ^ packed_bytes(text.substr(i))) * kGolden;
  }
  return g_recent[static_cast<std::size_t>(mixed >> (64 - kRecentBits))];
}

// What an entry says about its text: a unit, no unit, or nothing it can still vouch for.
enum class Known { Unit, NoUnit, Stale };

Known known(const ParsedText& e, std::uint64_t generation, const SharedCollection** unit) noexcept {
  // Acquire pairs with the release store of a unit found after the entry was published.
  *unit = e.unit.load(std::memory_order_acquire);
  if (*unit != nullptr) return Known::Unit;
  return e.generation.load(std::memory_order_relaxed) == generation ? Known::NoUnit : Known::Stale;
}

// Records a new reading of the text of a stale entry.
void update(const ParsedText& e, const SharedCollection* unit, std::uint64_t generation) noexcept {
  if (unit != nullptr) {
    const SharedCollection* none = nullptr;
    // Any unit another thread stored meanwhile is the same reading.
    e.unit.compare_exchange_strong(none, unit, std::memory_order_release,
                                   std::memory_order_relaxed);
    return;
  }
  // Generations only grow: an older one never replaces a newer.
  std::uint64_t seen = e.generation.load(std::memory_order_relaxed);
  while (seen < generation &&
         !e.generation.compare_exchange_weak(seen, generation, std::memory_order_relaxed)) {
  }
}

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
  const auto same_text = [&](const ParsedText& e) {
    if (short_text) return e.packed == packed && e.text.size() == text.size();
    return std::string_view(e.text) == text;
  };
  // Read before the text is parsed: a definition made after this is not in the reading,
  // and its generation differs from the one recorded with it.
  const std::uint64_t generation = unit_defs::defined_units_generation();
  const SharedCollection* known_unit = nullptr;
  const ParsedText* stale = nullptr;
  std::atomic<const ParsedText*>& recent = recent_slot(text, short_text, packed);
  // Acquire pairs with the release stores below, made after the storing thread saw the
  // entry through the table's own acquire: the entry's contents are visible here.
  if (const ParsedText* e = recent.load(std::memory_order_acquire); e && same_text(*e)) {
    const Known k = known(*e, generation, &known_unit);
    if (k == Known::Unit) return known_unit->ref();
    if (k == Known::NoUnit) return std::nullopt;
    stale = e;
  }
  const std::uint64_t hash = text_hash(text, short_text, packed);
  if (stale == nullptr) {
    if (const ParsedText* e = g_parsed.find(hash, same_text)) {
      recent.store(e, std::memory_order_release);
      const Known k = known(*e, generation, &known_unit);
      if (k == Known::Unit) return known_unit->ref();
      if (k == Known::NoUnit) return std::nullopt;
      stale = e;
    }
  }
  auto parsed = from_unit_name(text);
  std::optional<UnitRef> result;
  if (parsed) result = UnitRef::make(std::move(*parsed));
  // Only an interned unit (or none) can be kept: the entry outlives every handle.
  const SharedCollection* unit = result ? &result->shared() : nullptr;
  if (unit != nullptr && !unit->interned()) return result;
  if (stale != nullptr) {
    update(*stale, unit, generation);
    return result;
  }
  const ParsedText* kept = g_parsed.find_or_insert(
      hash, same_text,
      [&]() -> const ParsedText* {
        if (!cache::charge(sizeof(ParsedText) + text.size())) return nullptr;
        return new ParsedText{hash, packed, std::string(text), unit, generation};
      },
      kMaxRememberedTexts);
  if (kept != nullptr) {
    recent.store(kept, std::memory_order_release);
    // Another thread may have published an entry for the text first, read under another
    // generation: this reading is as new as any.
    if (kept->unit.load(std::memory_order_relaxed) == nullptr) update(*kept, unit, generation);
  }
  return result;
}

}  // namespace quarmel::unit
