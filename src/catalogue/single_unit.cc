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

namespace {
// IEEE equality, except that NaN is one value: a key must equal itself, or every
// product with a NaN-scaled unit would add an entry instead of raising its
// exponent (x * x giving x.x, where x ** 2 gives x2).
bool same_field(double a, double b) noexcept { return a == b || (a != a && b != b); }
}  // namespace

bool equal(const UnitDef& a, const UnitDef& b) noexcept {
  // Cheap numeric tests first.
  if (!same_field(a.scale, b.scale) || !same_field(a.offset, b.offset)) return false;
  if (a.name != b.name || a.symbol != b.symbol) return false;
  for (std::size_t i = 0; i < kDimensionCount; ++i) {
    if (!same_field(a.dimensions[i], b.dimensions[i])) return false;
  }
  return true;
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

std::size_t SingleUnit::heap_bytes() const noexcept {
  if (owner_ == nullptr) return 0;
  // A text longer than the string's inline buffer (the capacity of an empty string)
  // is one more allocation, of its capacity and the terminating zero.
  const auto text_bytes = [](const std::string& s) -> std::size_t {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
  };
  return sizeof(detail::DynamicUnit) + text_bytes(owner_->name) + text_bytes(owner_->symbol);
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
