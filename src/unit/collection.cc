// Unit algebra: products, quotients and powers of collections, base-unit expansion, the dimension test.
#include "unit/collection.hh"

#include <cmath>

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
  for (const UnitEntry& entry : units) c.units.emplace_back(UnitEntry{entry.unit, p * entry.exponent});
  for (std::size_t i = 0; i < single_unit::kDimensionCount; ++i) c.dimensions[i] = dimensions[i] * p;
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
