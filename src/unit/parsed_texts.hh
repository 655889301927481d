// Unit texts parsed once: the parser's result for a text, shared by every later call.
#pragma once

#include <optional>
#include <string_view>

#include "unit/shared_collection.hh"

namespace quarmel::unit {

// from_unit_name, interned: the unit of the text, or nothing where the parser finds none.
// Texts up to kMaxRememberedText bytes are remembered, the answer of "no unit" as well,
// up to kMaxRememberedTexts of them; "no unit" only until a unit is next defined
// (Quarmel.define), which may give the text one.
std::optional<UnitRef> parsed_unit(std::string_view text);

inline constexpr std::size_t kMaxRememberedText = 128;
inline constexpr std::size_t kMaxRememberedTexts = 4096;

}  // namespace quarmel::unit
