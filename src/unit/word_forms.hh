// The other ways people write one unit word: the micro sign, the ohm sign, plural names.
#pragma once

#include <optional>
#include <string_view>

#include "catalogue/single_unit.hh"

namespace quarmel::unit {

// The unit of a word the catalogue lookup does not find as written: "µm" and "μm" (the
// micro sign and Greek mu as the prefix "u"), "kΩ" written with the ohm sign, and plural
// full names ("meters", "feet", "inches", "centuries", "degrees Celsius"). Symbols have no
// plural: "Ns" is a newton second, never a plural of "N". Nothing when no form fits.
std::optional<SingleUnit> search_word_forms(std::string_view word);

}  // namespace quarmel::unit
