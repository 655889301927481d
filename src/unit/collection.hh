// UnitCollection: a compound unit (single unit -> exponent) with its carried dimensions and scale.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "catalogue/single_unit.hh"
#include "unit/small_vector.hh"

namespace quarmel::unit {

struct UnitEntry {
  SingleUnit unit;
  double exponent;
};

// A small flat map: lookups are linear scans with the full unit equality, which
// beats hashing for the handful of entries a compound unit has. Entries keep
// insertion order, but nothing may rely on any order.
using UnitMap = SmallVector<UnitEntry, 4>;

// Finds the entry for `u`, or null.
UnitEntry* find_unit(UnitMap& map, const SingleUnit& u) noexcept;
const UnitEntry* find_unit(const UnitMap& map, const SingleUnit& u) noexcept;

class UnitCollection {
 public:
  UnitMap units;
  Dimensions dimensions{};
  double scale = 1.0;

  // The empty collection: no entries, dimensionless, scale 1.0.
  UnitCollection() = default;

  static UnitCollection from_single_unit(const SingleUnit& u);
  // Derives dimensions and scale from the map; entries with exponent 0.0 stay.
  static UnitCollection from_single_unit_hashmap(UnitMap map);

  // Dimensions and scale are carried arithmetically from the operands, never
  // recomputed; entries whose exponent becomes exactly 0.0 are removed.
  UnitCollection operator*(const UnitCollection& other) const;
  UnitCollection operator/(const UnitCollection& other) const;
  // Keeps every entry, even those whose exponent becomes 0.0.
  UnitCollection pow(double p) const;
  // The same dimension written in all eight base units (zero exponents included), scale 1.0.
  UnitCollection get_base_units() const;

  std::size_t size() const noexcept { return units.size(); }
  bool empty() const noexcept { return units.empty(); }
};

// True when every exponent and every dimension component is finite and below
// 2**53 in magnitude. Past that a double no longer holds every whole number, so
// adding a unit's small exponent or dimension to a huge one is lost (1e17 + 1 is
// 1e17) and the carried dimensions stop matching the units; non-finite values
// break the sums outright (inf * 0 is NaN). Below the bound, sums and products of
// whole exponents and whole dimensions are exact.
bool representable(const UnitCollection& c) noexcept;
// The same test for one number.
inline bool representable(double x) noexcept { return std::fabs(x) < 0x1p53; }  // NaN: false

// The most single units one collection may hold. Every result that could grow past it
// (products, quotients, parsed texts, loaded data) is refused with an error instead,
// so every operation on a collection, some of them quadratic in its size (the quick
// normalisation compares pairs), stays bounded; a person's units hold a handful.
inline constexpr std::size_t kMaxUnits = 1024;

// One unit of a combination of the simplification search, with a whole exponent.
// Units are referenced, not owned: the search keeps the owning handles alive.
struct CombinationEntry {
  const UnitDef* unit;
  std::int32_t exponent;
};

// True when the combination has the target dimension (same_dimensions: whole
// components exactly, fractional ones up to rounding).
bool check_satisfies_base_units(std::span<const CombinationEntry> combination,
                                const Dimensions& target) noexcept;

// For a search that carries the residual (target minus dimensions) of a
// combination from step to step instead of summing it afresh: per component, the
// largest magnitude such a carried residual can have while
// check_satisfies_base_units holds, for any combination whose exponents lie
// between 0 and `goals` (each entry of `units` paired with the goal at its index).
// It covers the rounding of both sums, the check's and a carried one of at most
// (units + 1 + the sum of the goals' magnitudes) terms. A carried residual beyond
// it proves the check false, so the check may be skipped; it must stay a
// necessary condition of the check if the check ever changes. Components that
// cannot be bounded are infinite.
Dimensions satisfiable_residual_bound(std::span<const CombinationEntry> units,
                                      std::span<const std::int32_t> goals,
                                      const Dimensions& target) noexcept;

// The eight base units, in dimension order (USD, A, cd, K, kg, m, mol, s).
const SingleUnit& base_unit(std::size_t index) noexcept;

}  // namespace quarmel::unit
