// The table of defined units: a fixed array filled once per slot, read without a lock.
#include "catalogue/defined_units.hh"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>

#include "catalogue/fork_guard.hh"
#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {
namespace {

// Slot i is written once, before the count that includes it is published; readers read the
// count (acquire), then only slots below it. Units are immortal: a slot never changes and
// a handle to its unit is a bare pointer.
constinit std::array<std::atomic<const UnitDef*>, kMaxDefinedUnits> g_defined{};
constinit std::atomic<std::uint64_t> g_count{0};
// Serialises definitions (readers never take it).
std::mutex g_define_mutex;

bool same_number(double a, double b) noexcept { return a == b || (a != a && b != b); }

bool same_size(const UnitDef& def, double scale, const Dimensions& dimensions) noexcept {
  if (!same_number(def.scale, scale)) return false;
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
    if (!same_number(def.dimensions[i], dimensions[i])) return false;
  }
  return true;
}

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equal_but_for_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The catalogue word (name, symbol or alias of a unit, or of a logarithmic unit) that `word`
// spells but for ASCII case, if any: "KG" would read as something else than "kg" does, which
// no reader would expect.
std::string_view catalogue_word_like(std::string_view word) noexcept {
  for (const UnitDef& row : kBaseUnits) {
    if (equal_but_for_case(word, row.name)) return row.name;
    if (equal_but_for_case(word, row.symbol)) return row.symbol;
  }
  for (const UnitDef& row : kUnitTable) {
    if (equal_but_for_case(word, row.name)) return row.name;
    if (equal_but_for_case(word, row.symbol)) return row.symbol;
  }
  for (const AliasDef& row : kAliases) {
    if (equal_but_for_case(word, row.alias)) return row.alias;
  }
  for (const LogUnitDef& row : kLogUnits) {
    if (equal_but_for_case(word, row.name)) return row.name;
    if (equal_but_for_case(word, row.symbol)) return row.symbol;
  }
  return {};
}

std::string quoted(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 2);
  out.push_back('\'');
  out.append(word);
  out.push_back('\'');
  return out;
}

// Why `word` cannot be a defined unit's name or symbol, given the units defined so far (the
// caller holds the mutex), or nothing; `*same` is set to a defined unit it names, if any.
std::string word_refusal(std::string_view word, std::size_t count, const UnitDef** same) {
  if (word.empty()) return "a name or symbol cannot be empty";
  if (word.size() > kMaxDefinedWord) {
    return "a name or symbol is at most " + std::to_string(kMaxDefinedWord) + " bytes long";
  }
  for (std::size_t i = 0; i < count; ++i) {
    const UnitDef* def = g_defined[i].load(std::memory_order_relaxed);
    if (def->name == word || def->symbol == word) {
      *same = def;
      return {};
    }
  }
  if (is_prefixed_catalogue_word(word)) return quoted(word) + " is a prefixed catalogue word";
  if (const std::string_view like = catalogue_word_like(word); !like.empty()) {
    if (like == word) return quoted(word) + " is a catalogue word";
    return quoted(word) + " differs from the catalogue word " + quoted(like) + " only in case";
  }
  return {};
}

}  // namespace

std::optional<SingleUnit> find_defined_unit(std::string_view word) noexcept {
  const std::uint64_t count = g_count.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < count; ++i) {
    const UnitDef* def = g_defined[i].load(std::memory_order_relaxed);
    if (def->name == word || def->symbol == word) return SingleUnit::from_static(*def);
  }
  return std::nullopt;
}

std::uint64_t defined_units_generation() noexcept {
  return g_count.load(std::memory_order_acquire);
}

namespace detail {

Definition define_unit(std::string_view name, std::string_view symbol, double scale,
                       const Dimensions& dimensions, ReadsAlreadyFn reads_already,
                       const void* context) {
  static const bool guarded = guard_across_fork(g_define_mutex);
  static_cast<void>(guarded);
  std::unique_lock<std::mutex> lock(g_define_mutex, std::defer_lock);
  std::size_t count = 0;
  bool reads[2] = {false, false};
  for (;;) {
    // What the words read as is asked without the lock (reading a text may take other
    // guarded locks, and none is ever held while another is taken), then holds for as long
    // as no definition is made: if one was made meanwhile, ask again. At most as many
    // rounds as there are definitions still to be made.
    const std::uint64_t seen = g_count.load(std::memory_order_acquire);
    reads[0] = reads_already(context, name);
    reads[1] = reads_already(context, symbol);
    try {
      lock.lock();
    } catch (const std::system_error&) {
      return {std::nullopt, "the table of defined units cannot be locked"};
    }
    count = g_count.load(std::memory_order_relaxed);
    if (count == seen) break;
    lock.unlock();
  }
  const UnitDef* same_name = nullptr;
  const UnitDef* same_symbol = nullptr;
  if (std::string why = word_refusal(name, count, &same_name); !why.empty()) return {{}, why};
  if (std::string why = word_refusal(symbol, count, &same_symbol); !why.empty()) return {{}, why};
  if (same_name != nullptr || same_symbol != nullptr) {
    // Defined before: the very same unit again is no change; anything else would change
    // what texts already read as.
    const UnitDef* def = same_name != nullptr ? same_name : same_symbol;
    if (same_name == same_symbol && def->name == name && def->symbol == symbol &&
        same_size(*def, scale, dimensions)) {
      return {SingleUnit::from_static(*def), {}};
    }
    const std::string_view taken = same_name != nullptr ? name : symbol;
    return {{}, quoted(taken) + " already names a defined unit of another definition"};
  }
  if (reads[0]) return {{}, quoted(name) + " already reads as a unit"};
  if (reads[1]) return {{}, quoted(symbol) + " already reads as a unit"};
  if (count >= kMaxDefinedUnits) {
    return {{}, "no more than " + std::to_string(kMaxDefinedUnits) + " units can be defined"};
  }
  const SingleUnit made = SingleUnit::make_immortal(name, symbol, 0.0, scale, dimensions);
  g_defined[count].store(&made.def(), std::memory_order_relaxed);
  g_count.store(count + 1, std::memory_order_release);
  return {made, {}};
}

}  // namespace detail

}  // namespace quarmel::unit::unit_defs
