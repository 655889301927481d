// SingleUnit storage: equality, name hashing and the reference-counted heap units.
#include "catalogue/single_unit.hh"

#include <memory>

namespace quarmel::unit::single_unit {

namespace detail {
struct DynamicUnit {
  DynamicUnit(std::string_view n, std::string_view s, double offset, double scale,
              const Dimensions& dims)
      : name(n), symbol(s), def{{}, {}, offset, scale, dims} {
    def.name = name;
    def.symbol = symbol;
  }
  std::atomic<std::uint32_t> refs{1};
  std::string name;
  std::string symbol;
  UnitDef def;
};
}  // namespace detail

bool equal(const UnitDef& a, const UnitDef& b) noexcept {
  // Cheap numeric tests first; NaN anywhere makes a unit unequal even to itself.
  return a.scale == b.scale && a.offset == b.offset && a.name == b.name && a.symbol == b.symbol &&
         identical_dimensions(a.dimensions, b.dimensions);
}

std::uint64_t hash_name(std::string_view name) noexcept {
  // FNV-1a: names are a few bytes long, so a simple byte loop is the fastest.
  std::uint64_t h = 14695981039346656037ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

SingleUnit SingleUnit::make(std::string_view name, std::string_view symbol, double offset,
                            double scale, const Dimensions& dimensions) {
  auto* unit = new detail::DynamicUnit(name, symbol, offset, scale, dimensions);
  return SingleUnit(&unit->def, unit);
}

SingleUnit SingleUnit::make_immortal(std::string_view name, std::string_view symbol, double offset,
                                     double scale, const Dimensions& dimensions) {
  // Deliberately never freed: such units back process-wide caches.
  auto* unit = new detail::DynamicUnit(name, symbol, offset, scale, dimensions);
  return SingleUnit(&unit->def, nullptr);
}

SingleUnit::SingleUnit(const SingleUnit& other) noexcept : def_(other.def_), owner_(other.owner_) {
  // Relaxed is enough for an increment: the caller already holds a reference.
  if (owner_) owner_->refs.fetch_add(1, std::memory_order_relaxed);
}

SingleUnit& SingleUnit::operator=(const SingleUnit& other) noexcept {
  if (this != &other) {
    if (other.owner_) other.owner_->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    def_ = other.def_;
    owner_ = other.owner_;
  }
  return *this;
}

SingleUnit& SingleUnit::operator=(SingleUnit&& other) noexcept {
  if (this != &other) {
    release();
    def_ = other.def_;
    owner_ = other.owner_;
    other.owner_ = nullptr;
  }
  return *this;
}

SingleUnit::~SingleUnit() { release(); }

void SingleUnit::release() noexcept {
  // acq_rel so the deleting thread sees every other thread's last use.
  if (owner_ && owner_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete owner_;
  owner_ = nullptr;
}

}  // namespace quarmel::unit::single_unit
