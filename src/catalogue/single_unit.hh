// Dimension vectors and SingleUnit: an immutable, cheaply shared handle to one named unit.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quarmel::unit::single_unit {

// Exponents of the eight base dimensions, in the order
// USD, ampere, candela, kelvin, kilogram, meter, mole, second.
using Dimensions = std::array<double, 8>;
inline constexpr std::size_t kDimensionCount = 8;

// Exact IEEE comparison: -0.0 == 0.0, NaN differs from everything. Unit identity is
// as exact (never the rounding rule below), and counts NaN as one value besides.
inline bool identical_dimensions(const Dimensions& a, const Dimensions& b) noexcept {
  for (std::size_t i = 0; i < kDimensionCount; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// How far apart, relative to their size, two components may be and still be one
// dimension: 64 machine epsilons, 2^-46 or about 1.4e-14.
inline constexpr double kDimensionRounding = 64.0 * std::numeric_limits<double>::epsilon();

// Whether two components of dimension vectors are the same exponent. A component is a
// sum of exponent x component products, and the vector a collection carries through a
// chain of products adds the same terms in another order than the one recomputed from
// its entries: with fractional exponents the two can differ in the last bits
// (0.1 + (0.2 + 0.3) is 0.6, (0.1 + 0.2) + 0.3 is 0.6000000000000001). That rounding
// is not a different dimension, so:
// - equal components are the same (infinities included);
// - two whole numbers are the same only when equal: whole exponents over the catalogue's
//   whole components add without rounding, so integral dimensions stay exact;
// - otherwise two finite components are the same when they differ by at most
//   kDimensionRounding times the larger magnitude, or times 1 when both are smaller: the
//   rounding of a sum follows the size of its terms, and a sum that nearly cancels
//   (m^0.1 ft^0.2 / in^0.3) leaves an error of the terms' size beside a result near
//   zero. Exponents a person writes differ by far more;
// - NaN is the same as nothing, itself included.
// Every test of "same dimension" goes through here, except unit identity above.
//
// `terms` may name the magnitude of the terms that were summed when it is known and
// larger: a sum of large terms that cancels (1e9 x 0.1 + 1e9 x 0.2 - 1e9 x 0.3) rounds
// at the size of its terms, not of its result.
inline bool same_dimension_component(double a, double b, double terms = 0.0) noexcept {
  if (a == b) return true;
  // The distance test comes first: it settles the common mismatch (whole exponents that
  // differ by one or more) without the slower whole-number test. NaN fails it.
  const double distance = std::fabs(a - b);
  const double magnitude = std::max({1.0, std::fabs(a), std::fabs(b), terms});
  if (!(distance <= kDimensionRounding * magnitude)) return false;
  if (!std::isfinite(distance)) return false;  // an infinity against a finite component
  return !(std::trunc(a) == a && std::trunc(b) == b);
}

// The same dimension, component by component, under the rule above.
inline bool same_dimensions(const Dimensions& a, const Dimensions& b) noexcept {
  // Equal vectors, the usual case, are settled without the per-component rule.
  bool equal = true;
  for (std::size_t i = 0; i < kDimensionCount; ++i) equal &= a[i] == b[i];
  if (equal) return true;
  for (std::size_t i = 0; i < kDimensionCount; ++i) {
    if (!same_dimension_component(a[i], b[i])) return false;
  }
  return true;
}

// Each component of a is the negated component of b, under the same rule.
inline bool opposite_dimensions(const Dimensions& a, const Dimensions& b) noexcept {
  for (std::size_t i = 0; i < kDimensionCount; ++i) {
    if (!same_dimension_component(a[i], -b[i])) return false;
  }
  return true;
}

// The plain data of a unit. Catalogue rows are constant UnitDefs with static
// storage; dynamic units (prefixed, user-defined) own a UnitDef whose texts
// point into their own buffers.
struct UnitDef {
  std::string_view name;
  std::string_view symbol;
  double offset;
  double scale;
  Dimensions dimensions;
};

// Full equality over all five fields (the one used for every map lookup): IEEE
// equality per number (-0.0 == 0.0), except that a NaN field equals a NaN field, so
// that equality stays reflexive and a unit is always found again in a map.
bool equal(const UnitDef& a, const UnitDef& b) noexcept;
// Hash of the name bytes only, so equal units always hash alike.
std::uint64_t hash_name(std::string_view name) noexcept;

namespace detail {
struct DynamicUnit;
}

// A reference to an immutable unit. Copying never copies the texts: a static
// unit is a bare pointer, a dynamic one bumps an atomic reference count, so
// handles may be shared freely between threads.
class SingleUnit {
 public:
  // A catalogue row; `def` must outlive every handle (static tables do).
  static SingleUnit from_static(const UnitDef& def) noexcept { return SingleUnit(&def, nullptr); }
  // A new heap unit owning copies of the texts.
  static SingleUnit make(std::string_view name, std::string_view symbol, double offset,
                         double scale, const Dimensions& dimensions);
  // A unit that lives for the rest of the process (used for caches of prefixed
  // units); handles to it are bare pointers like static ones.
  static SingleUnit make_immortal(std::string_view name, std::string_view symbol, double offset,
                                  double scale, const Dimensions& dimensions);

  SingleUnit(const SingleUnit& other) noexcept;
  SingleUnit(SingleUnit&& other) noexcept : def_(other.def_), owner_(other.owner_) {
    other.owner_ = nullptr;
  }
  SingleUnit& operator=(const SingleUnit& other) noexcept;
  SingleUnit& operator=(SingleUnit&& other) noexcept;
  ~SingleUnit();

  const UnitDef& def() const noexcept { return *def_; }
  std::string_view name() const noexcept { return def_->name; }
  std::string_view symbol() const noexcept { return def_->symbol; }
  double offset() const noexcept { return def_->offset; }
  double scale() const noexcept { return def_->scale; }
  const Dimensions& dimensions() const noexcept { return def_->dimensions; }
  std::uint64_t hash() const noexcept { return hash_name(def_->name); }
  // The heap memory a handle keeps alive: a heap unit with its texts, or 0 for a
  // static or immortal unit, whose memory no handle decides about.
  std::size_t heap_bytes() const noexcept;

  friend bool operator==(const SingleUnit& a, const SingleUnit& b) noexcept {
    return equal(*a.def_, *b.def_);
  }

 private:
  SingleUnit(const UnitDef* def, detail::DynamicUnit* owner) noexcept : def_(def), owner_(owner) {}
  void release() noexcept;

  const UnitDef* def_;
  detail::DynamicUnit* owner_;  // null for static and immortal units
};

}  // namespace quarmel::unit::single_unit

namespace quarmel::unit {
using single_unit::Dimensions;
using single_unit::SingleUnit;
using single_unit::UnitDef;
}  // namespace quarmel::unit
