// Lookup of one unit word (name, symbol, alias, prefixed form) and of logarithmic units.
#pragma once

#include <optional>
#include <string_view>

#include "catalogue/log_unit.hh"
#include "catalogue/single_unit.hh"

namespace quarmel::unit::unit_defs {

// First-match lookups over the base units, then the unit table, in row order.
const UnitDef* query_unit_names_internal(std::string_view text, bool apply_aliases) noexcept;
const UnitDef* query_unit_symbols_internal(std::string_view text) noexcept;

// Alias step, name, symbol, then one prefix; then the units defined by the program (by exact
// name or symbol, never prefixed); nothing when no reading fits.
std::optional<SingleUnit> search_for_unit_name(std::string_view text);

// The same without the defined units: the catalogue alone, as in every process.
std::optional<SingleUnit> search_for_catalogue_unit_name(std::string_view text);

// Whether the text is a prefix followed by a catalogue unit's name or symbol (as the prefix
// step reads it), an offset unit's included ("m°C", which reads as nothing).
bool is_prefixed_catalogue_word(std::string_view text) noexcept;

// Names only: a full name or alias, alone or behind a prefix's full name ("kilometer").
std::optional<SingleUnit> search_for_unit_full_name(std::string_view text);

// Exact name or symbol of one of the four logarithmic units.
std::optional<LogUnit> search_for_log_unit_name(std::string_view text) noexcept;

}  // namespace quarmel::unit::unit_defs
