// Unit algebra: products, quotients and powers of collections, base-unit expansion, the dimension
// test.
#include "unit/collection.hh"

#include <algorithm>
#include <cmath>
#include <limits>

#include "catalogue/tables.hh"

namespace quarmel::unit {

namespace {

template <class Map>
auto* find_in(Map& map, const SingleUnit& u) noexcept {
  for (auto& entry : map) {
    if (entry.unit == u) return &entry;
  }
  return static_cast<decltype(&*map.begin())>(nullptr);
}

// Multiplication and division differ only in the sign of the right operand's exponents.
UnitMap merge(const UnitMap& left, const UnitMap& right, double sign) {
  UnitMap out = left;
  out.reserve(left.size() + right.size());
  for (const UnitEntry& entry : right) {
    UnitEntry* mine = find_in(out, entry.unit);
    if (mine) {
      mine->exponent = sign > 0 ? mine->exponent + entry.exponent : mine->exponent - entry.exponent;
    } else {
      mine = &out.emplace_back(UnitEntry{entry.unit, sign > 0 ? entry.exponent : -entry.exponent});
    }
    if (mine->exponent == 0.0) out.erase(mine);
  }
  return out;
}

// pow(x, 1) is exactly x for every x (NaN included), and exponent 1 is by far
// the most common, so it skips the library call without changing any result.
double unit_power(double base, double exponent) noexcept {
  return exponent == 1.0 ? base : std::pow(base, exponent);
}

struct BaseUnits {
  std::array<SingleUnit, 8> units;
  BaseUnits()
      : units{SingleUnit::from_static(unit_defs::kBaseUnits[0]),
              SingleUnit::from_static(unit_defs::kBaseUnits[1]),
              SingleUnit::from_static(unit_defs::kBaseUnits[2]),
              SingleUnit::from_static(unit_defs::kBaseUnits[3]),
              SingleUnit::from_static(unit_defs::kBaseUnits[4]),
              SingleUnit::from_static(unit_defs::kBaseUnits[5]),
              SingleUnit::from_static(unit_defs::kBaseUnits[6]),
              SingleUnit::from_static(unit_defs::kBaseUnits[7])} {}
};

}  // namespace

UnitEntry* find_unit(UnitMap& map, const SingleUnit& u) noexcept { return find_in(map, u); }
const UnitEntry* find_unit(const UnitMap& map, const SingleUnit& u) noexcept {
  return find_in(map, u);
}

Dimensions satisfiable_residual_bound(std::span<const CombinationEntry> units,
                                      std::span<const std::int32_t> goals,
                                      const Dimensions& target) noexcept {
  // A sum of m rounded terms is within gamma(m) * (sum of the terms' magnitudes) of
  // the exact sum, gamma(m) = m u / (1 - m u), u = 2^-53; a rounded product adds
  // one more u. Both sums are within that of the exact residual, hence the factor
  // 2, doubled again for the rounding of the bound itself; the last term covers
  // products that underflow.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double terms = static_cast<double>(units.size()) + 2.0;
  for (std::int32_t goal : goals) terms += std::fabs(static_cast<double>(goal));
  const double mu = terms * 0x1p-53;
  const double gamma = mu < 0.25 ? mu / (1.0 - mu) : kInfinity;
  Dimensions bound{};
  for (std::size_t k = 0; k < single_unit::kDimensionCount; ++k) {
    double magnitude = std::fabs(target[k]);
    for (std::size_t i = 0; i < units.size(); ++i) {
      magnitude +=
          std::fabs(static_cast<double>(goals[i])) * std::fabs(units[i].unit->dimensions[k]);
    }
    // The check itself takes components within kDimensionRounding of each other for
    // one dimension, and |sum| <= magnitude on the way to the goal: a residual that
    // small must still reach it.
    const double accepted = single_unit::kDimensionRounding * std::max(1.0, magnitude);
    const double b = 4.0 * gamma * magnitude +
                     4.0 * terms * std::numeric_limits<double>::denorm_min() + accepted;
    bound[k] = std::isnan(b) ? kInfinity : b;
  }
  return bound;
}

const SingleUnit& base_unit(std::size_t index) noexcept {
  static const BaseUnits base;  // static handles: no reference counting involved
  return base.units[index];
}

UnitCollection UnitCollection::from_single_unit(const SingleUnit& u) {
  UnitCollection c;
  c.units.emplace_back(UnitEntry{u, 1.0});
  c.dimensions = u.dimensions();
  c.scale = u.scale();
  return c;
}

UnitCollection UnitCollection::from_single_unit_hashmap(UnitMap map) {
  UnitCollection c;
  for (const UnitEntry& entry : map) {
    const Dimensions& d = entry.unit.dimensions();
    for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
      c.dimensions[i] += entry.exponent * d[i];
    }
    c.scale *= unit_power(entry.unit.scale(), entry.exponent);
  }
  c.units = std::move(map);
  return c;
}

UnitCollection UnitCollection::operator*(const UnitCollection& other) const {
  UnitCollection c;
  c.units = merge(units, other.units, 1.0);
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
    c.dimensions[i] = dimensions[i] + other.dimensions[i];
  }
  c.scale = scale * other.scale;
  return c;
}

UnitCollection UnitCollection::operator/(const UnitCollection& other) const {
  UnitCollection c;
  c.units = merge(units, other.units, -1.0);
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
    c.dimensions[i] = dimensions[i] - other.dimensions[i];
  }
  c.scale = scale / other.scale;
  return c;
}

UnitCollection UnitCollection::pow(double p) const {
  UnitCollection c;
  c.units.reserve(units.size());
  for (const UnitEntry& entry : units)
    c.units.emplace_back(UnitEntry{entry.unit, p * entry.exponent});
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i)
    c.dimensions[i] = dimensions[i] * p;
  c.scale = unit_power(scale, p);
  return c;
}

UnitCollection UnitCollection::get_base_units() const {
  UnitCollection c;
  c.units.reserve(single_unit::kDimensionCount);
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
    c.units.emplace_back(UnitEntry{base_unit(i), dimensions[i]});
  }
  c.dimensions = dimensions;
  c.scale = 1.0;
  return c;
}

bool representable(const UnitCollection& c) noexcept {
  for (const UnitEntry& entry : c.units) {
    if (!representable(entry.exponent)) return false;
  }
  for (double d : c.dimensions) {
    if (!representable(d)) return false;
  }
  return true;
}

bool check_satisfies_base_units(std::span<const CombinationEntry> combination,
                                const Dimensions& target) noexcept {
  Dimensions sum{};
  for (const CombinationEntry& entry : combination) {
    const double n = static_cast<double>(entry.exponent);
    for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) {
      sum[i] += n * entry.unit->dimensions[i];
    }
  }
  return single_unit::same_dimensions(sum, target);
}

}  // namespace quarmel::unit
