// Shared, immutable unit collections: interned when the bound allows, with derived forms kept.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/error.hh"
#include "unit/collection.hh"
#include "unit/seeded_hash.hh"
#include "unit/simplify.hh"

namespace quarmel::unit {

namespace cache {

namespace detail {
extern std::atomic<bool> enabled;
}

// What every cache may hold in all: interned collections, published texts, memos
// and parsed texts. Past either bound new entries are not kept; results are the same.
inline constexpr std::size_t kMaxCollections = 16384;
inline constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
// What owned collections may keep of their derived forms at any one time: returned as
// they are freed. A budget of its own, so that neither kind of cache starves the other.
inline constexpr std::size_t kMaxOwnedBytes = std::size_t{8} << 20;

// Caching and interning on (the default) or off for the whole process. Off, every
// result is computed afresh; the caches' results are compared against that.
inline bool enabled() noexcept { return detail::enabled.load(std::memory_order_relaxed); }
void set_enabled(bool on) noexcept;

// Charges `bytes` to the shared budget, or refuses when it would go past kMaxBytes.
bool charge(std::size_t bytes) noexcept;
std::size_t charged_bytes() noexcept;
std::size_t interned_count() noexcept;
// The same for the forms owned collections keep; returned with refund_owned when the
// collection that kept them is freed.
bool charge_owned(std::size_t bytes) noexcept;
void refund_owned(std::size_t bytes) noexcept;
std::size_t owned_charged_bytes() noexcept;

// The number of collections the intern table takes before new ones are owned: at most
// kMaxCollections. Lowered by tests that need the table full without filling it.
void set_intern_limit(std::size_t limit) noexcept;
std::size_t intern_limit() noexcept;

}  // namespace cache

class SharedCollection;

// A handle to an immutable unit collection; the null handle (all bits zero) reads as
// the empty unit, so a zero-filled record is a valid quantity.
//
// Interned collections are unique by their bits and live for the rest of the process,
// so copying a handle to one costs nothing. Past the interning bound a collection is
// owned instead: an atomic count, freed with its last handle. Both kinds remember what
// is derived from them, and both give the same results: every value is computed by the
// same code from the same collection contents.
class UnitRef {
 public:
  UnitRef() noexcept = default;
  // Interned when the table has room (the existing collection with the same bits, if
  // any), owned otherwise.
  static UnitRef make(UnitCollection c);

  inline UnitRef(const UnitRef& other) noexcept;
  UnitRef(UnitRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  UnitRef& operator=(const UnitRef& other) noexcept;
  inline UnitRef& operator=(UnitRef&& other) noexcept;
  inline ~UnitRef();

  inline const SharedCollection& shared() const noexcept;
  inline const UnitCollection& operator*() const noexcept;
  const UnitCollection* operator->() const noexcept { return &**this; }

 private:
  friend class SharedCollection;
  explicit UnitRef(const SharedCollection* p) noexcept : p_(p) {}
  inline void release() noexcept;
  void destroy() noexcept;  // drops this handle's count on an owned collection

  const SharedCollection* p_ = nullptr;
};

enum class TextForm : std::uint8_t { Plain, Latex, Descriptive };

// One memoised operation: `raw` is kept by the collection that holds the memo.
struct OperationMemo {
  std::uint64_t other;  // the right operand's identity, or a power's bits
  std::uint8_t op;
  const SharedCollection* raw;
};

// An immutable collection and the forms derived from it, each published once.
//
// Whatever a collection publishes it keeps: an interned form as it is (it lives for
// ever), an owned one by a counted reference, texts and memos as its own allocations;
// an owned collection frees all of it with itself, an interned one never. A form with
// the collection's own bits is the collection itself, kept without a reference. Every
// other owned form is made after the collection that keeps it (a fresh result of
// UnitRef::make), so the references run from older to newer collections and can never
// close a cycle. Memos are keyed by the right operand's id, never its address: an id
// is never reused, so a memo outliving its right operand can only go unused, and it
// keeps no reference to it.
class SharedCollection {
 public:
  const UnitCollection& collection() const noexcept { return collection_; }
  bool interned() const noexcept { return interned_; }
  // Every exponent and dimension below 2**53 in magnitude (see unit::representable).
  bool representable() const noexcept { return representable_; }
  std::uint64_t hash() const noexcept { return hash_; }
  // Distinct for every collection the process ever makes, freed or not.
  std::uint64_t id() const noexcept { return id_; }

  // A handle to this collection; for an owned one, a new counted reference.
  UnitRef ref() const noexcept {
    if (!interned_) references_.fetch_add(1, std::memory_order_relaxed);
    return UnitRef(this);
  }

  // The quick normalisation, and the full simplification of the collection (which
  // includes the quick one). Published once.
  inline error::Result<UnitRef> quick_normalisation() const;
  // The quick normalisation when it is published already, else null. It lives as long
  // as this collection.
  const SharedCollection* published_quick_normalisation() const noexcept {
    return cache::enabled() ? quick_.load(std::memory_order_acquire) : nullptr;
  }
  error::Result<UnitRef> simplest_form(const StepAside& step_aside) const;
  // The text of the unit in one of the three forms. The view is into the published
  // text, which lives as long as this collection, or into `scratch`.
  std::string_view text(TextForm form, std::string& scratch) const;

  // Up to kMemos operations on this collection whose raw result is known, shared by
  // every thread; null when the operation is not among them. The result lives as long
  // as this collection.
  static constexpr std::size_t kMemos = 4;
  inline const SharedCollection* memo(std::uint64_t other, std::uint8_t op) const noexcept;
  // Remembers `made` as the raw result of an operation when a memo slot and the budget
  // allow; returns the handle to give the caller (this collection itself when `made`
  // has its very bits).
  UnitRef add_memo(std::uint64_t other, std::uint8_t op, UnitRef made) const;

  SharedCollection(UnitCollection c, std::uint64_t hash, bool interned);
  SharedCollection(const SharedCollection&) = delete;
  SharedCollection& operator=(const SharedCollection&) = delete;
  ~SharedCollection();

 private:
  friend class UnitRef;
  // A form this collection keeps: the pointer its slot holds, and the bytes charged to
  // the owned collections' budget, returned when it is freed or the slot is lost.
  struct Kept {
    const SharedCollection* form;
    std::size_t refundable;
  };
  Kept keep(const UnitRef& made, std::size_t extra_bytes) const;
  void kept_in_slot(const Kept& kept) const noexcept;  // the slot is taken
  void unkeep(const Kept& kept) const noexcept;        // a slot lost to another thread
  // Lives for the rest of the process: interned, or kept by one that does.
  bool permanent() const noexcept { return interned_ || pinned_.load(std::memory_order_relaxed); }
  // What a permanent collection keeps is charged to the budget of interned ones, for
  // good; what an owned one keeps, to the owned budget, and `refundable` says so.
  bool charge(std::size_t bytes, std::size_t& refundable) const noexcept;
  void refund(std::size_t refundable) const noexcept;
  // `made` as a handle, published in `slot` first when caching is on.
  UnitRef published(std::atomic<const SharedCollection*>& slot, UnitRef made) const;
  error::Result<UnitRef> compute_quick_normalisation() const;
  // Frees `first`, whose count reached zero, and every owned form only it kept, in a
  // loop rather than by recursion: a chain of kept forms may be long.
  static void free_owned(const SharedCollection* first) noexcept;
  // Releases this collection's kept owned forms, adding those it held last to `dead`.
  void release_forms(const SharedCollection*& dead) const noexcept;

  UnitCollection collection_;
  std::uint64_t hash_;
  std::uint64_t id_;
  bool interned_;
  bool representable_;
  mutable std::atomic<std::uint32_t> references_{1};     // owned collections only
  mutable std::atomic<std::size_t> charged_{0};          // owned collections only
  mutable std::atomic<bool> pinned_{false};              // kept by a permanent one
  mutable const SharedCollection* next_dead_ = nullptr;  // while being freed
  // Derived forms, each published once (null until then).
  mutable std::atomic<const SharedCollection*> quick_{nullptr};
  mutable std::atomic<const SharedCollection*> simplest_{nullptr};
  mutable std::array<std::atomic<const std::string*>, 3> texts_{};
  mutable std::array<std::atomic<const OperationMemo*>, kMemos> memos_{};
};

// Bit-for-bit identity of two collections: the same entries in the same order, and the
// same bits in every exponent, unit field, dimension and the scale. Equal values are not
// enough: a unit of scale -0.0 and one of 0.0 compare equal but divide differently.
bool identical(const UnitCollection& a, const UnitCollection& b) noexcept;
// Keyed by the process's hash key (see seeded_hash.hh), or by another for tests.
std::uint64_t identity_hash(const UnitCollection& c) noexcept;
std::uint64_t identity_hash(const UnitCollection& c, const HashKey& key) noexcept;

// The empty unit every null handle reads as; immortal like an interned collection.
const SharedCollection& empty_shared() noexcept;

// ---- Inline members: the hot path of every operation.

UnitRef::UnitRef(const UnitRef& other) noexcept : p_(other.p_) {
  if (p_ != nullptr && !p_->interned_) p_->references_.fetch_add(1, std::memory_order_relaxed);
}

UnitRef& UnitRef::operator=(UnitRef&& other) noexcept {
  if (this != &other) {
    release();
    p_ = other.p_;
    other.p_ = nullptr;
  }
  return *this;
}

UnitRef::~UnitRef() { release(); }

void UnitRef::release() noexcept {
  if (p_ != nullptr && !p_->interned_) destroy();
}

const SharedCollection& UnitRef::shared() const noexcept {
  return p_ != nullptr ? *p_ : empty_shared();
}

const UnitCollection& UnitRef::operator*() const noexcept { return shared().collection(); }

error::Result<UnitRef> SharedCollection::quick_normalisation() const {
  if (const SharedCollection* q = published_quick_normalisation()) return q->ref();
  return compute_quick_normalisation();
}

const SharedCollection* SharedCollection::memo(std::uint64_t other,
                                               std::uint8_t op) const noexcept {
  for (const auto& slot : memos_) {
    const OperationMemo* m = slot.load(std::memory_order_acquire);
    if (m == nullptr) return nullptr;
    if (m->other == other && m->op == op) return m->raw;
  }
  return nullptr;
}

}  // namespace quarmel::unit
