// The constant catalogue tables: base units, named units, aliases, prefixes, logarithmic units.
#pragma once

#include <array>
#include <string_view>

#include "catalogue/single_unit.hh"

namespace quarmel::unit::unit_defs {

struct AliasDef {
  std::string_view alias;
  std::string_view canonical;
};

struct PrefixDef {
  std::string_view name;
  std::string_view symbol;
  double factor;
};

struct LogUnitDef {
  std::string_view name;
  std::string_view symbol;
  double base;
};

// Table order matters: lookups return the first match, base units before the unit table.
extern const std::array<UnitDef, 8> kBaseUnits;
extern const std::array<UnitDef, 134> kUnitTable;
extern const std::array<AliasDef, 45> kAliases;
extern const std::array<PrefixDef, 34> kPrefixes;
extern const std::array<LogUnitDef, 4> kLogUnits;

}  // namespace quarmel::unit::unit_defs
