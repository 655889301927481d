// Units a program names once (Quarmel.define) and reads by name or symbol from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "catalogue/single_unit.hh"

namespace quarmel::unit::unit_defs {

// At most this many units can be defined in a process; each lives as long as the process.
inline constexpr std::size_t kMaxDefinedUnits = 256;
// The longest name or symbol of a defined unit, in bytes.
inline constexpr std::size_t kMaxDefinedWord = 64;

// The defined unit whose name or symbol is exactly `word`, or nothing. Lock-free; safe from
// any number of threads while others define units.
std::optional<SingleUnit> find_defined_unit(std::string_view word) noexcept;

// How many units are defined so far. It only grows, and a unit is findable before the count
// that includes it is seen (release/acquire): a reading that found nothing when the count was
// n stays right until the count changes, which makes it the generation of cached readings.
std::uint64_t defined_units_generation() noexcept;

// The outcome of a definition: the unit (new, or the same one defined before), or why not.
struct Definition {
  std::optional<SingleUnit> unit;
  std::string refusal;  // empty with a unit
};

// Defines a unit of no offset, not prefixable. Refused, with the reason, when the count is
// at its bound, when a word is empty, too long, already the name or symbol of another defined
// unit, a catalogue word in any letter case or a prefixed catalogue word, or when
// `reads_already(word)` is true for the name or the symbol (the caller decides what any text
// reads as; the answer is used only if no other definition was made between the question and
// this one, and asked again otherwise). The same name, symbol, scale and dimensions again give
// the unit defined before.
template <class ReadsAlready>
Definition define_unit(std::string_view name, std::string_view symbol, double scale,
                       const Dimensions& dimensions, ReadsAlready&& reads_already);

namespace detail {
// The part of define_unit that needs no template: `reads_already` as a plain callback.
using ReadsAlreadyFn = bool (*)(const void* context, std::string_view word);
Definition define_unit(std::string_view name, std::string_view symbol, double scale,
                       const Dimensions& dimensions, ReadsAlreadyFn reads_already,
                       const void* context);
}  // namespace detail

template <class ReadsAlready>
Definition define_unit(std::string_view name, std::string_view symbol, double scale,
                       const Dimensions& dimensions, ReadsAlready&& reads_already) {
  const auto call = [](const void* context, std::string_view word) {
    return (*static_cast<const std::remove_reference_t<ReadsAlready>*>(context))(word);
  };
  return detail::define_unit(name, symbol, scale, dimensions, call, &reads_already);
}

}  // namespace quarmel::unit::unit_defs
