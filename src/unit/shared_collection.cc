// The intern table of unit collections, their handles and their published derived forms.
#include "unit/shared_collection.hh"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "unit/published_table.hh"
#include "unit/render.hh"

namespace quarmel::unit {

namespace {

std::uint64_t bits(double x) noexcept { return std::bit_cast<std::uint64_t>(x); }

bool identical_units(const SingleUnit& a, const SingleUnit& b) noexcept {
  const UnitDef& x = a.def();
  const UnitDef& y = b.def();
  if (&x == &y) return true;
  if (x.name != y.name || x.symbol != y.symbol) return false;
  if (bits(x.offset) != bits(y.offset) || bits(x.scale) != bits(y.scale)) return false;
  return std::memcmp(x.dimensions.data(), y.dimensions.data(), sizeof(Dimensions)) == 0;
}

std::atomic<std::size_t> g_charged{0};
std::atomic<std::size_t> g_owned_charged{0};
std::atomic<std::size_t> g_intern_limit{cache::kMaxCollections};
// Ids start at 1; a relaxed increment is enough to make each one unique.
std::atomic<std::uint64_t> g_next_id{1};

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

std::uint64_t identity_hash(const UnitCollection& c, const HashKey& key) noexcept {
  SeededHash h(key);
  h.add(bits(c.scale));
  for (const UnitEntry& e : c.units) {
    h.add_bytes(e.unit.def().name);
    h.add(bits(e.exponent));
  }
  for (double d : c.dimensions) h.add(bits(d));
  return h.finish();
}

std::uint64_t identity_hash(const UnitCollection& c) noexcept {
  return identity_hash(c, process_hash_key());
}

namespace cache {

std::atomic<bool> detail::enabled{true};
void set_enabled(bool on) noexcept { detail::enabled.store(on, std::memory_order_relaxed); }

namespace {

// Counters only: no other memory is read on the strength of their values.
bool charge_to(std::atomic<std::size_t>& budget, std::size_t bound, std::size_t bytes) noexcept {
  std::size_t now = budget.load(std::memory_order_relaxed);
  do {
    if (bytes > bound - now) return false;
  } while (!budget.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
  return true;
}

}  // namespace

bool charge(std::size_t bytes) noexcept { return charge_to(g_charged, kMaxBytes, bytes); }
std::size_t charged_bytes() noexcept { return g_charged.load(std::memory_order_relaxed); }
std::size_t interned_count() noexcept { return g_interned.size(); }

bool charge_owned(std::size_t bytes) noexcept {
  return charge_to(g_owned_charged, kMaxOwnedBytes, bytes);
}
void refund_owned(std::size_t bytes) noexcept {
  g_owned_charged.fetch_sub(bytes, std::memory_order_relaxed);
}
std::size_t owned_charged_bytes() noexcept {
  return g_owned_charged.load(std::memory_order_relaxed);
}

void set_intern_limit(std::size_t limit) noexcept {
  g_intern_limit.store(std::min(limit, kMaxCollections), std::memory_order_relaxed);
}
std::size_t intern_limit() noexcept { return g_intern_limit.load(std::memory_order_relaxed); }

}  // namespace cache

// ---- SharedCollection

SharedCollection::SharedCollection(UnitCollection c, std::uint64_t hash, bool interned)
    : collection_(std::move(c)),
      hash_(hash),
      id_(g_next_id.fetch_add(1, std::memory_order_relaxed)),
      interned_(interned),
      representable_(unit::representable(collection_)) {}

// Only owned collections that were never pinned are destroyed, by free_owned, which has
// released their kept collections already; what is left are the allocations they own
// outright, and the charges for all they kept.
SharedCollection::~SharedCollection() {
  for (auto& slot : texts_) delete slot.load(std::memory_order_relaxed);
  for (auto& slot : memos_) delete slot.load(std::memory_order_relaxed);
  refund(charged_.load(std::memory_order_relaxed));
}

const SharedCollection& empty_shared() noexcept {
  static const SharedCollection* const empty = [] {
    UnitCollection c;
    return new SharedCollection(c, identity_hash(c), true);
  }();
  return *empty;
}

bool SharedCollection::charge(std::size_t bytes, std::size_t& refundable) const noexcept {
  refundable = 0;
  if (permanent()) return cache::charge(bytes);
  if (!cache::charge_owned(bytes)) return false;
  charged_.fetch_add(bytes, std::memory_order_relaxed);
  refundable = bytes;
  return true;
}

void SharedCollection::refund(std::size_t refundable) const noexcept {
  if (refundable == 0) return;
  charged_.fetch_sub(refundable, std::memory_order_relaxed);
  cache::refund_owned(refundable);
}

SharedCollection::Kept SharedCollection::keep(const UnitRef& made, std::size_t extra_bytes) const {
  const SharedCollection& m = made.shared();
  std::size_t refundable = 0;
  // An interned form is kept as it is. An owned form with this collection's bits is this
  // collection, so that a normalised unit goes on using the forms it has already
  // published (equal bits, equal results).
  const bool as_is = m.interned_ || (!interned_ && identical(m.collection_, collection_));
  if (as_is) {
    if (extra_bytes != 0 && !charge(extra_bytes, refundable)) return {nullptr, 0};
    return {m.interned_ ? &m : this, refundable};
  }
  if (!charge(footprint(m.collection_) + extra_bytes, refundable)) return {nullptr, 0};
  m.references_.fetch_add(1, std::memory_order_relaxed);
  return {&m, refundable};
}

void SharedCollection::kept_in_slot(const Kept& kept) const noexcept {
  // An owned form a permanent collection keeps never dies either: what it keeps in turn
  // is charged for good, not to the owned budget, which it would fill for ever.
  if (kept.form != this && !kept.form->interned_ && permanent()) {
    kept.form->pinned_.store(true, std::memory_order_relaxed);
  }
}

void SharedCollection::unkeep(const Kept& kept) const noexcept {
  if (kept.form != this && !kept.form->interned_) {
    // `made`, which the caller still holds, keeps the count above zero.
    kept.form->references_.fetch_sub(1, std::memory_order_relaxed);
  }
  refund(kept.refundable);  // a permanent collection's charge is spent
}

// Both sides of a race compute the same bits; the loser hands out the winner's form.
UnitRef SharedCollection::published(std::atomic<const SharedCollection*>& slot,
                                    UnitRef made) const {
  if (!cache::enabled()) return made;
  const Kept kept = keep(made, 0);
  if (kept.form == nullptr) return made;
  const SharedCollection* expected = nullptr;
  if (slot.compare_exchange_strong(expected, kept.form, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
    kept_in_slot(kept);
    return kept.form == &made.shared() ? std::move(made) : kept.form->ref();
  }
  unkeep(kept);
  return expected->ref();
}

error::Result<UnitRef> SharedCollection::compute_quick_normalisation() const {
  auto normalised = simple_simplify(collection_);
  if (!normalised) return std::move(normalised).forward_failure<UnitRef>();
  return published(quick_, UnitRef::make(std::move(*normalised)));
}

error::Result<UnitRef> SharedCollection::simplest_form(const StepAside& step_aside) const {
  if (cache::enabled()) {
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
  const bool cached = cache::enabled();
  if (cached) {
    if (const std::string* t = slot.load(std::memory_order_acquire)) return *t;
  }
  scratch = render(collection_, form);
  std::size_t refundable = 0;
  if (!cached || !charge(sizeof(std::string) + scratch.capacity(), refundable)) return scratch;
  auto* published = new (std::nothrow) const std::string(scratch);
  if (published == nullptr) {
    refund(refundable);
    return scratch;
  }
  const std::string* expected = nullptr;
  if (slot.compare_exchange_strong(expected, published, std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
    return *published;
  }
  delete published;  // another thread published the same text first
  refund(refundable);
  return *expected;
}

UnitRef SharedCollection::add_memo(std::uint64_t other, std::uint8_t op, UnitRef made) const {
  if (!cache::enabled()) return made;
  for (auto& slot : memos_) {
    if (slot.load(std::memory_order_acquire) != nullptr) continue;
    const Kept kept = keep(made, sizeof(OperationMemo));
    if (kept.form == nullptr) return made;
    auto* m = new (std::nothrow) const OperationMemo{other, op, kept.form};
    if (m == nullptr) {
      unkeep(kept);
      return made;
    }
    const OperationMemo* expected = nullptr;
    if (slot.compare_exchange_strong(expected, m, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      kept_in_slot(kept);
      return kept.form == &made.shared() ? std::move(made) : kept.form->ref();
    }
    delete m;  // lost the slot to another thread: try the next one
    unkeep(kept);
  }
  return made;
}

void SharedCollection::release_forms(const SharedCollection*& dead) const noexcept {
  const auto release = [&](const SharedCollection* form) {
    if (form == nullptr || form == this || form->interned_) return;
    if (form->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      form->next_dead_ = dead;
      dead = form;
    }
  };
  release(quick_.load(std::memory_order_relaxed));
  release(simplest_.load(std::memory_order_relaxed));
  for (auto& slot : memos_) {
    if (const OperationMemo* m = slot.load(std::memory_order_relaxed)) release(m->raw);
  }
}

void SharedCollection::free_owned(const SharedCollection* first) noexcept {
  const SharedCollection* dead = first;
  first->next_dead_ = nullptr;
  while (dead != nullptr) {
    const SharedCollection* p = dead;
    dead = p->next_dead_;
    p->release_forms(dead);
    delete p;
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
        cache::intern_limit());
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

// The decrement releases this handle's use of the collection and, on the last one,
// acquires every other handle's, so that the thread which frees it sees all they did.
void UnitRef::destroy() noexcept {
  const SharedCollection* p = p_;
  p_ = nullptr;
  if (p->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    SharedCollection::free_owned(p);
  }
}

}  // namespace quarmel::unit
