// Choosing a prefix: find the unit's unprefixed root, then the power of 1000 that fits.
#include "quantity/compact.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"
#include "quantity/conversion.hh"

namespace quarmel::quantity {

namespace {

namespace defs = unit::unit_defs;

// The units that take SI prefixes in common use. Mass counts in grams (1500 g is 1.5 kg).
constexpr std::array<std::string_view, 28> kPrefixable = {
    "meter", "second",    "ampere",  "kelvin",  "mole",  "candela", "gram",
    "hertz", "newton",    "pascal",  "joule",   "watt",  "coulomb", "volt",
    "farad", "ohm",       "siemens", "weber",   "tesla", "henry",   "lumen",
    "lux",   "becquerel", "gray",    "sievert", "katal", "liter",   "electronvolt"};

bool is_decimal_prefix(const defs::PrefixDef& p) noexcept {
  return !p.name.ends_with("bi") && p.name != "myria";
}

// 1000^k for k in [-10, 10], k != 0: the prefixes a result may take. The same literals as
// the prefix table's, so the comparison is exact.
constexpr std::array<double, 20> kThousands = {1e3,   1e6,   1e9,   1e12,  1e15,  1e18, 1e21,
                                               1e24,  1e27,  1e30,  1e-3,  1e-6,  1e-9, 1e-12,
                                               1e-15, 1e-18, 1e-21, 1e-24, 1e-27, 1e-30};

bool is_thousands_prefix(const defs::PrefixDef& p) noexcept {
  if (!is_decimal_prefix(p)) return false;
  return std::find(kThousands.begin(), kThousands.end(), p.factor) != kThousands.end();
}

struct Root {
  const unit::UnitDef* def;
};

// The catalogue root a single unit is, alone or behind a decimal prefix, checked against the
// root's own numbers so that a custom unit that only shares a name is not taken for it.
std::optional<Root> root_of(const unit::SingleUnit& u) {
  if (u.offset() != 0.0) return std::nullopt;
  for (std::string_view name : kPrefixable) {
    const unit::UnitDef* root = defs::query_unit_names_internal(name, false);
    if (root == nullptr) continue;
    if (!unit::single_unit::identical_dimensions(root->dimensions, u.dimensions())) continue;
    const std::string_view n = u.name();
    if (n == root->name) {
      if (u.scale() == root->scale) return Root{root};
      continue;
    }
    if (!n.ends_with(root->name)) continue;
    const std::string_view prefix = n.substr(0, n.size() - root->name.size());
    for (const defs::PrefixDef& p : defs::kPrefixes) {
      if (p.name == prefix && is_decimal_prefix(p) && u.scale() == root->scale * p.factor) {
        return Root{root};
      }
    }
  }
  return std::nullopt;
}

// The root with the prefix (null: none) in the catalogue's own form ("kilogram" is the base
// unit itself).
std::optional<unit::SingleUnit> prefixed(const Root& root, const defs::PrefixDef* p) {
  if (p == nullptr) return unit::SingleUnit::from_static(*root.def);
  std::string name(p->name);
  name.append(root.def->name);
  return defs::search_for_unit_full_name(name);
}

error::Result<QuarmelRecord> in(const QuarmelRecord& q, const unit::SingleUnit& u) {
  return as_unit_internal(q, unit::UnitRef::make(unit::UnitCollection::from_single_unit(u)));
}

}  // namespace

error::Result<QuarmelRecord> to_compact(const QuarmelRecord& q) {
  if (!std::isfinite(q.value) || q.value == 0.0 || q.unit->size() != 1) return q;
  const unit::UnitEntry& entry = *q.unit->units.begin();
  if (entry.exponent != 1.0) return q;
  const std::optional<Root> root = root_of(entry.unit);
  if (!root) return q;
  // The candidates from the largest factor down, ending with no prefix between kilo and milli.
  std::array<const defs::PrefixDef*, 21> ladder{};
  std::size_t rungs = 0;
  for (const defs::PrefixDef& p : defs::kPrefixes) {
    if (is_thousands_prefix(p) && p.factor > 1.0) ladder[rungs++] = &p;
  }
  ladder[rungs++] = nullptr;
  for (const defs::PrefixDef& p : defs::kPrefixes) {
    if (is_thousands_prefix(p) && p.factor < 1.0) ladder[rungs++] = &p;
  }
  // The value counted in the root: the first rung whose factor it reaches is the one.
  const double in_root = std::fabs(q.value) * entry.unit.scale() / root->def->scale;
  std::size_t pick = rungs - 1;
  for (std::size_t i = 0; i < rungs; ++i) {
    const double factor = ladder[i] == nullptr ? 1.0 : ladder[i]->factor;
    if (in_root >= factor) {
      pick = i;
      break;
    }
  }
  auto unit = prefixed(*root, ladder[pick]);
  if (!unit) return q;
  auto result = in(q, *unit);
  // The conversion rounds: a value that lands on 1000 (or just under 1) moves one rung.
  if (result && std::fabs(result->value) >= 1000.0 && pick > 0) {
    if (auto up = prefixed(*root, ladder[pick - 1])) return in(q, *up);
  } else if (result && std::fabs(result->value) < 1.0 && pick + 1 < rungs) {
    if (auto down = prefixed(*root, ladder[pick + 1])) return in(q, *down);
  }
  return result;
}

}  // namespace quarmel::quantity
