// Dimension vectors and SingleUnit: an immutable, cheaply shared handle to one named unit.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarmel::unit::single_unit {

// Exponents of the eight base dimensions, in the order
// USD, ampere, candela, kelvin, kilogram, meter, mole, second.
using Dimensions = std::array<double, 8>;
inline constexpr std::size_t kDimensionCount = 8;

// Exact IEEE comparison: -0.0 == 0.0, NaN differs from everything.
inline bool same_dimensions(const Dimensions& a, const Dimensions& b) noexcept {
  for (std::size_t i = 0; i < kDimensionCount; ++i) {
    if (!(a[i] == b[i])) return false;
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

// Full equality over all five fields (the one used for every map lookup).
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
