// Full simplification: keeps only the units needed to carry a collection's dimension.
#include "unit/simplify.hh"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "unit/mapping_search.hh"

namespace quarmel::unit {

namespace {

// Whole (rounding halves away from zero leaves it unchanged; NaN is not whole)
// and small enough for the search's 32-bit exponents. A whole exponent outside
// that range, infinity included, would not survive the conversion, so such a
// collection is left as normalised.
bool whole_32_bit(double exponent) noexcept {
  return std::round(exponent) == exponent && exponent >= -2147483648.0 && exponent <= 2147483647.0;
}

// The normalised collection with the combination's exponents; dimensions and
// scale are computed afresh and zero entries stay.
UnitCollection from_combination(UnitCollection&& s, const Combination& combination) {
  for (std::size_t i = 0; i < s.units.size(); ++i) {
    s.units[i].exponent = static_cast<double>(combination[i].exponent);
  }
  return UnitCollection::from_single_unit_hashmap(std::move(s.units));
}

}  // namespace

error::Result<UnitCollection> simplify(const UnitCollection& c, const StepAside& step_aside) {
  error::Result<UnitCollection> normalised = simple_simplify(c);
  if (!normalised) return normalised;
  UnitCollection& s = normalised.value();
  if (s.size() == 1) return normalised;
  for (const UnitEntry& entry : s.units) {
    if (!whole_32_bit(entry.exponent)) return normalised;
  }

  error::Result<SearchStart> start = make_search_start(s);
  if (!start) return std::move(start).forward_failure<UnitCollection>();
  if (start->all_required) return normalised;
  if (check_satisfies_base_units(start->combination, s.dimensions)) {
    return from_combination(std::move(s), start->combination);
  }

  error::Result<std::optional<Combination>> found =
      simplify_mapping_algorithm(start->goals, start->combination, s.dimensions, {}, step_aside);
  if (!found) return std::move(found).forward_failure<UnitCollection>();
  if (!found->has_value()) return normalised;
  return from_combination(std::move(s), **found);
}

}  // namespace quarmel::unit
