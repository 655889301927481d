// The intern table of unit collections, their handles and their published derived forms.
#include "unit/shared_collection.hh"

#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "unit/published_table.hh"
#include "unit/render.hh"

namespace quarmel::unit {

namespace {

std::uint64_t bits(double x) noexcept { return std::bit_cast<std::uint64_t>(x); }

std::uint64_t mix(std::uint64_t h, std::uint64_t x) noexcept {
  h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

bool identical_units(const SingleUnit& a, const SingleUnit& b) noexcept {
  const UnitDef& x = a.def();
  const UnitDef& y = b.def();
  if (&x == &y) return true;
  if (x.name != y.name || x.symbol != y.symbol) return false;
  if (bits(x.offset) != bits(y.offset) || bits(x.scale) != bits(y.scale)) return false;
  return std::memcmp(x.dimensions.data(), y.dimensions.data(), sizeof(Dimensions)) == 0;
}

std::atomic<std::size_t> g_charged{0};

// Twice the bound, so probes stay short.
constinit PublishedTable<SharedCollection, 2 * cache::kMaxCollections> g_interned;

bool is_plain_empty(const UnitCollection& c) noexcept {
  return c.units.empty() && identical(c, UnitCollection{});
}

// What an interned collection keeps alive: itself, its entries past the inline ones, and
// every heap unit it holds with the unit's texts (a custom unit's name may be long). A
// heap unit shared by several collections is charged to each: the bound errs on the
// safe side.
std::size_t footprint(const UnitCollection& c) noexcept {
  std::size_t bytes = sizeof(SharedCollection) + c.units.size() * sizeof(UnitEntry);
  for (const UnitEntry& e : c.units) bytes += e.unit.heap_bytes();
  return bytes;
}

}  // namespace

bool identical(const UnitCollection& a, const UnitCollection& b) noexcept {
  if (a.units.size() != b.units.size()) return false;
  if (bits(a.scale) != bits(b.scale)) return false;
  if (std::memcmp(a.dimensions.data(), b.dimensions.data(), sizeof(Dimensions)) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < a.units.size(); ++i) {
    if (bits(a.units[i].exponent) != bits(b.units[i].exponent)) return false;
    if (!identical_units(a.units[i].unit, b.units[i].unit)) return false;
  }
  return true;
}

std::uint64_t identity_hash(const UnitCollection& c) noexcept {
  std::uint64_t h = mix(0x5155414cULL, bits(c.scale));
  for (const UnitEntry& e : c.units) {
    h = mix(h, e.unit.hash());
    h = mix(h, bits(e.exponent));
  }
  for (double d : c.dimensions) h = mix(h, bits(d));
  // The table probes from the low bits; doubles that differ only in their high bits
  // (1.0, 2.0, 3.0) must still land far apart.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

namespace cache {

std::atomic<bool> detail::enabled{true};
void set_enabled(bool on) noexcept { detail::enabled.store(on, std::memory_order_relaxed); }

bool charge(std::size_t bytes) noexcept {
  std::size_t now = g_charged.load(std::memory_order_relaxed);
  do {
    if (bytes > kMaxBytes - now) return false;
  } while (!g_charged.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

std::size_t charged_bytes() noexcept { return g_charged.load(std::memory_order_relaxed); }
std::size_t interned_count() noexcept { return g_interned.size(); }

}  // namespace cache

// ---- SharedCollection

SharedCollection::SharedCollection(UnitCollection c, std::uint64_t hash, bool interned)
    : collection_(std::move(c)),
      hash_(hash),
      interned_(interned),
      representable_(unit::representable(collection_)) {}

const SharedCollection& empty_shared() noexcept {
  static const SharedCollection* const empty = [] {
    UnitCollection c;
    return new SharedCollection(c, identity_hash(c), true);
  }();
  return *empty;
}

// Only an interned result is published: it lives as long as this collection. Both sides
// of a race publish the same object, since equal bits intern to one collection. An
// owned collection publishes nothing, so nothing is freed with it but the collection.
UnitRef SharedCollection::published(std::atomic<const SharedCollection*>& slot,
                                    UnitRef made) const {
  const SharedCollection& m = made.shared();
  if (!caches() || !m.interned()) return made;
  const SharedCollection* expected = nullptr;
  slot.compare_exchange_strong(expected, &m, std::memory_order_release, std::memory_order_acquire);
  return made;
}

error::Result<UnitRef> SharedCollection::compute_quick_normalisation() const {
  auto normalised = simple_simplify(collection_);
  if (!normalised) return std::move(normalised).forward_failure<UnitRef>();
  return published(quick_, UnitRef::make(std::move(*normalised)));
}

error::Result<UnitRef> SharedCollection::simplest_form(const StepAside& step_aside) const {
  if (caches()) {
    if (const SharedCollection* s = simplest_.load(std::memory_order_acquire)) return s->ref();
  }
  auto simplest = simplify(collection_, step_aside);
  if (!simplest) return std::move(simplest).forward_failure<UnitRef>();
  return published(simplest_, UnitRef::make(std::move(*simplest)));
}

namespace {

std::string render(const UnitCollection& c, TextForm form) {
  switch (form) {
    case TextForm::Latex: return as_latex(c);
    case TextForm::Descriptive: return as_descriptive_string(c);
    case TextForm::Plain: break;
  }
  return as_string(c);
}

}  // namespace

std::string_view SharedCollection::text(TextForm form, std::string& scratch) const {
  auto& slot = texts_[static_cast<std::size_t>(form)];
  const bool cached = caches();
  if (cached) {
    if (const std::string* t = slot.load(std::memory_order_acquire)) return *t;
  }
  scratch = render(collection_, form);
  if (!cached || !cache::charge(sizeof(std::string) + scratch.capacity())) return scratch;
  auto published = std::make_unique<const std::string>(scratch);
  const std::string* expected = nullptr;
  if (slot.compare_exchange_strong(expected, published.get(), std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
    return *published.release();
  }
  return *expected;  // another thread published the same text first
}

void SharedCollection::add_memo(std::uint64_t other, std::uint8_t op,
                                const SharedCollection* raw) const {
  if (!caches() || !raw->interned_) return;
  for (auto& slot : memos_) {
    if (slot.load(std::memory_order_acquire) != nullptr) continue;
    if (!cache::charge(sizeof(OperationMemo))) return;
    auto m = std::make_unique<const OperationMemo>(OperationMemo{other, op, raw});
    const OperationMemo* expected = nullptr;
    if (slot.compare_exchange_strong(expected, m.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      m.release();
      return;
    }
    // Lost the slot to another thread; its memo stays, and the charge is spent.
  }
}

// ---- UnitRef

UnitRef UnitRef::make(UnitCollection c) {
  if (is_plain_empty(c)) return UnitRef();
  const std::uint64_t hash = identity_hash(c);
  if (cache::enabled()) {
    const SharedCollection* found = g_interned.find_or_insert(
        hash, [&](const SharedCollection& s) { return identical(s.collection(), c); },
        [&]() -> const SharedCollection* {
          if (!cache::charge(footprint(c))) return nullptr;
          return new SharedCollection(std::move(c), hash, true);
        },
        cache::kMaxCollections);
    if (found != nullptr) return UnitRef(found);
  }
  return UnitRef(new SharedCollection(std::move(c), hash, false));
}

UnitRef& UnitRef::operator=(const UnitRef& other) noexcept {
  if (this != &other) {
    UnitRef copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void UnitRef::destroy() noexcept {
  if (p_->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  p_ = nullptr;
}

}  // namespace quarmel::unit
