// Lookup of one unit word (alias, full name, symbol, one prefix) and of logarithmic units.
#include "catalogue/lookup.hh"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <system_error>

#include "catalogue/defined_units.hh"
#include "catalogue/fork_guard.hh"
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {
namespace {

constexpr std::size_t kBaseCount = std::tuple_size_v<decltype(kBaseUnits)>;
constexpr std::size_t kRowCount = std::tuple_size_v<decltype(kUnitTable)>;
constexpr std::size_t kRecordCount = kBaseCount + kRowCount;
constexpr std::size_t kPrefixCount = std::tuple_size_v<decltype(kPrefixes)>;
constexpr std::size_t kNotFound = kRecordCount;

// Records are numbered in lookup order: the base units, then the unit table.
const UnitDef& record(std::size_t index) noexcept {
  return index < kBaseCount ? kBaseUnits[index] : kUnitTable[index - kBaseCount];
}

// An open-addressing hash index over one text column of a table. Rows are inserted in table
// order and a text already present keeps its earlier row, so a lookup gives exactly the row a
// first-match scan would give. The slots hold row + 1; 0 marks an empty slot.
template <std::size_t kSlots>
class FirstMatchIndex {
  static_assert((kSlots & (kSlots - 1)) == 0, "the slot count must be a power of two");

 public:
  using KeyOf = std::string_view (*)(std::size_t row) noexcept;

  FirstMatchIndex(std::size_t rows, KeyOf key_of) noexcept : key_of_(key_of) {
    for (std::size_t row = 0; row < rows; ++row) {
      const std::string_view key = key_of(row);
      std::size_t slot = home(key);
      while (slots_[slot] != 0 && key_of(slots_[slot] - 1) != key) slot = (slot + 1) & kMask;
      if (slots_[slot] == 0) slots_[slot] = static_cast<std::uint16_t>(row + 1);
    }
  }

  // The first row whose text equals `text`, or `none`.
  std::size_t find(std::string_view text, std::size_t none) const noexcept {
    for (std::size_t slot = home(text); slots_[slot] != 0; slot = (slot + 1) & kMask) {
      if (key_of_(slots_[slot] - 1) == text) return slots_[slot] - 1;
    }
    return none;
  }

 private:
  static constexpr std::size_t kMask = kSlots - 1;
  static std::size_t home(std::string_view text) noexcept {
    return static_cast<std::size_t>(single_unit::hash_name(text)) & kMask;
  }

  KeyOf key_of_;
  std::array<std::uint16_t, kSlots> slots_{};
};

// For each first byte, the prefixes whose name or symbol begins with it, in table order. A word
// can only take a prefix that shares its first byte, so the prefix step tries these few rows
// (at most five for the current table) instead of all of them.
class PrefixCandidates {
 public:
  PrefixCandidates() noexcept {
    for (std::size_t p = 0; p < kPrefixCount; ++p) {
      add(kPrefixes[p].name, p);
      add(kPrefixes[p].symbol, p);
    }
  }

  std::span<const std::uint8_t> for_word(std::string_view text) const noexcept {
    if (text.empty()) return {};
    const List& list = lists_[static_cast<unsigned char>(text.front())];
    return {list.rows.data(), list.count};
  }

 private:
  struct List {
    std::array<std::uint8_t, kPrefixCount> rows{};
    std::uint8_t count = 0;
    void add(std::size_t row) noexcept {
      // Name and symbol often share their first byte; the row is listed once.
      if (count == 0 || rows[count - 1] != row) rows[count++] = static_cast<std::uint8_t>(row);
    }
  };

  // Prefix names and symbols are never empty (the catalogue tests check it).
  void add(std::string_view key, std::size_t row) noexcept {
    lists_[static_cast<unsigned char>(key.front())].add(row);
  }

  std::array<List, 256> lists_{};
};

// Each index is at most half full, so probe chains stay short.
struct Indexes {
  FirstMatchIndex<512> names{kRecordCount, [](std::size_t i) noexcept { return record(i).name; }};
  FirstMatchIndex<512> symbols{kRecordCount,
                               [](std::size_t i) noexcept { return record(i).symbol; }};
  FirstMatchIndex<128> aliases{kAliases.size(),
                               [](std::size_t i) noexcept { return kAliases[i].alias; }};
  PrefixCandidates prefixes;
};
static_assert(2 * kRecordCount <= 512 && 2 * std::tuple_size_v<decltype(kAliases)> <= 128);

// Built on first use (the tables are constants, so every thread builds the same thing; the
// function-local static makes the one build thread-safe).
const Indexes& indexes() noexcept {
  static const Indexes built;
  return built;
}

std::string_view apply_alias(std::string_view text) noexcept {
  const std::size_t none = kAliases.size();
  const std::size_t found = indexes().aliases.find(text, none);
  return found == none ? text : kAliases[found].canonical;
}

std::size_t find_by_name(std::string_view text) noexcept {
  return indexes().names.find(text, kNotFound);
}

std::size_t find_by_symbol(std::string_view text) noexcept {
  return indexes().symbols.find(text, kNotFound);
}

// A prefixed unit depends only on its prefix row and its record, so each pair is built once
// per process and shared from then on: a repeated lookup of "km" allocates nothing. Slots are
// published with release/acquire and read without a lock. Building is serialised by a mutex
// so that no thread builds a unit it then has to throw away (immortal units cannot be freed).
std::atomic<const UnitDef*> prefixed_cache[kPrefixCount][kRecordCount];
std::mutex prefixed_cache_mutex;

SingleUnit build_prefixed(const PrefixDef& prefix, const UnitDef& unit, bool immortal) {
  std::string name;
  name.reserve(prefix.name.size() + unit.name.size());
  name.append(prefix.name).append(unit.name);
  std::string symbol;
  symbol.reserve(prefix.symbol.size() + unit.symbol.size());
  symbol.append(prefix.symbol).append(unit.symbol);
  // A prefix never carries an offset over: offset units are refused before this point.
  const double scale = unit.scale * prefix.factor;
  return immortal ? SingleUnit::make_immortal(name, symbol, 0.0, scale, unit.dimensions)
                  : SingleUnit::make(name, symbol, 0.0, scale, unit.dimensions);
}

SingleUnit prefixed_unit(std::size_t prefix, std::size_t unit) {
  std::atomic<const UnitDef*>& slot = prefixed_cache[prefix][unit];
  if (const UnitDef* def = slot.load(std::memory_order_acquire)) {
    return SingleUnit::from_static(*def);
  }

  static const bool guarded = guard_across_fork(prefixed_cache_mutex);
  static_cast<void>(guarded);
  std::unique_lock<std::mutex> lock(prefixed_cache_mutex, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    // Without the lock the unit cannot be published safely; an unshared unit is still correct.
    return build_prefixed(kPrefixes[prefix], record(unit), /*immortal=*/false);
  }
  // Another thread may have filled the slot while this one waited.
  if (const UnitDef* def = slot.load(std::memory_order_relaxed)) {
    return SingleUnit::from_static(*def);
  }
  SingleUnit built = build_prefixed(kPrefixes[prefix], record(unit), /*immortal=*/true);
  slot.store(&built.def(), std::memory_order_release);
  return built;
}

}  // namespace

const UnitDef* query_unit_names_internal(std::string_view text, bool apply_aliases) noexcept {
  const std::size_t found = find_by_name(apply_aliases ? apply_alias(text) : text);
  return found == kNotFound ? nullptr : &record(found);
}

const UnitDef* query_unit_symbols_internal(std::string_view text) noexcept {
  const std::size_t found = find_by_symbol(text);
  return found == kNotFound ? nullptr : &record(found);
}

namespace {

// The catalogue's reading of one word: alias, name, symbol, one prefix.
std::optional<SingleUnit> catalogue_unit(std::string_view text) {
  text = apply_alias(text);
  if (std::size_t found = find_by_name(text); found != kNotFound) {
    return SingleUnit::from_static(record(found));
  }
  if (std::size_t found = find_by_symbol(text); found != kNotFound) {
    return SingleUnit::from_static(record(found));
  }
  for (const std::size_t p : indexes().prefixes.for_word(text)) {
    const PrefixDef& prefix = kPrefixes[p];
    std::size_t found = kNotFound;
    // The symbol is only tried on words that do not start with the prefix's name, so
    // "myriam" is not read as "myria" + "m" (that prefix's name and symbol coincide).
    if (text.starts_with(prefix.name)) {
      found = find_by_name(apply_alias(text.substr(prefix.name.size())));
    } else if (text.starts_with(prefix.symbol)) {
      found = find_by_symbol(text.substr(prefix.symbol.size()));
    }
    if (found == kNotFound) continue;
    // A shifted zero point makes a prefixed reading meaningless ("m°C"), and no later
    // prefix may reinterpret the word either.
    if (record(found).offset != 0.0) return std::nullopt;
    return prefixed_unit(p, found);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SingleUnit> search_for_unit_name(std::string_view text) {
  if (std::optional<SingleUnit> unit = catalogue_unit(text)) return unit;
  // Defined units come last: a definition is refused when its words read already, so it
  // only ever gives a reading to a word that had none.
  return find_defined_unit(text);
}

std::optional<SingleUnit> search_for_catalogue_unit_name(std::string_view text) {
  return catalogue_unit(text);
}

bool is_prefixed_catalogue_word(std::string_view text) noexcept {
  for (const std::size_t p : indexes().prefixes.for_word(text)) {
    const PrefixDef& prefix = kPrefixes[p];
    if (text.starts_with(prefix.name) &&
        find_by_name(apply_alias(text.substr(prefix.name.size()))) != kNotFound) {
      return true;
    }
    if (text.starts_with(prefix.symbol) &&
        find_by_symbol(text.substr(prefix.symbol.size())) != kNotFound) {
      return true;
    }
  }
  return false;
}

std::optional<SingleUnit> search_for_unit_full_name(std::string_view text) {
  if (std::size_t found = find_by_name(apply_alias(text)); found != kNotFound) {
    return SingleUnit::from_static(record(found));
  }
  for (const std::size_t p : indexes().prefixes.for_word(text)) {
    const PrefixDef& prefix = kPrefixes[p];
    if (!text.starts_with(prefix.name)) continue;
    const std::size_t found = find_by_name(apply_alias(text.substr(prefix.name.size())));
    if (found == kNotFound) continue;
    if (record(found).offset != 0.0) return std::nullopt;
    return prefixed_unit(p, found);
  }
  return std::nullopt;
}

std::optional<LogUnit> search_for_log_unit_name(std::string_view text) noexcept {
  for (const LogUnitDef& row : kLogUnits) {
    if (row.name == text || row.symbol == text) return LogUnit{row.base, row.name, row.symbol};
  }
  return std::nullopt;
}

}  // namespace quarmel::unit::unit_defs
