// Lookup of one unit word (alias, full name, symbol, one prefix) and of logarithmic units.
#include "catalogue/lookup.hh"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <system_error>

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

std::string_view apply_alias(std::string_view text) noexcept {
  for (const AliasDef& alias : kAliases) {
    if (alias.alias == text) return alias.canonical;
  }
  return text;
}

// Plain first-match scans: string_view equality rejects most rows on the length alone,
// and 136 rows are too few for an index to pay for its upkeep.
std::size_t find_by_name(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    if (record(i).name == text) return i;
  }
  return kNotFound;
}

std::size_t find_by_symbol(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kRecordCount; ++i) {
    if (record(i).symbol == text) return i;
  }
  return kNotFound;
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
  if (const UnitDef* def = slot.load(std::memory_order_acquire)) return SingleUnit::from_static(*def);

  std::unique_lock<std::mutex> lock(prefixed_cache_mutex, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    // Without the lock the unit cannot be published safely; an unshared unit is still correct.
    return build_prefixed(kPrefixes[prefix], record(unit), /*immortal=*/false);
  }
  // Another thread may have filled the slot while this one waited.
  if (const UnitDef* def = slot.load(std::memory_order_acquire)) return SingleUnit::from_static(*def);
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

std::optional<SingleUnit> search_for_unit_name(std::string_view text) {
  text = apply_alias(text);
  if (std::size_t found = find_by_name(text); found != kNotFound) {
    return SingleUnit::from_static(record(found));
  }
  if (std::size_t found = find_by_symbol(text); found != kNotFound) {
    return SingleUnit::from_static(record(found));
  }
  for (std::size_t p = 0; p < kPrefixCount; ++p) {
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

std::optional<LogUnit> search_for_log_unit_name(std::string_view text) noexcept {
  for (const LogUnitDef& row : kLogUnits) {
    if (row.name == text || row.symbol == text) return LogUnit{row.base, row.name, row.symbol};
  }
  return std::nullopt;
}

}  // namespace quarmel::unit::unit_defs
