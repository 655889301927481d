// Memoised unit algebra: each operation of two interned collections is computed once.
#include "unit/shared_algebra.hh"

#include <array>
#include <bit>
#include <cstdint>

namespace quarmel::unit {

namespace {

using algebra::key_of;
using algebra::kPower;
using algebra::kProduct;
using algebra::kQuotient;
using algebra::Op;

// The second level, for operations that find the left operand's shared memos taken:
// a direct-mapped table per thread, holding only interned (immortal) collections, so
// an entry can never dangle and the table needs no clean-up beyond the thread's own.
struct ThreadEntry {
  const SharedCollection* left;
  std::uint64_t other;
  std::uint8_t op;
  const SharedCollection* raw;
};
constexpr std::size_t kThreadEntries = 512;
thread_local std::array<ThreadEntry, kThreadEntries> t_entries{};

std::size_t slot_of(const SharedCollection* left, std::uint64_t other, std::uint8_t op) noexcept {
  std::uint64_t h = std::bit_cast<std::uintptr_t>(left) * 0x9e3779b97f4a7c15ULL;
  h ^= (other + op) * 0xc2b2ae3d27d4eb4fULL;
  return static_cast<std::size_t>(h >> 32) & (kThreadEntries - 1);
}

template <class Compute>
UnitRef remembered(const SharedCollection& left, std::uint64_t other, bool other_keyed, Op op,
                   Compute&& compute) {
  const bool cached = left.interned() && other_keyed && cache::enabled();
  if (!cached) return UnitRef::make(compute());
  if (const SharedCollection* raw = left.memo(other, op)) return raw->ref();
  ThreadEntry& entry = t_entries[slot_of(&left, other, op)];
  if (entry.left == &left && entry.other == other && entry.op == op) return entry.raw->ref();
  UnitRef made = UnitRef::make(compute());
  const SharedCollection& raw = made.shared();
  if (raw.interned()) {
    left.add_memo(other, op, &raw);
    entry = ThreadEntry{&left, other, op, &raw};
  }
  return made;
}

}  // namespace

UnitRef algebra::product_slow(const UnitRef& a, const UnitRef& b) {
  const SharedCollection& right = b.shared();
  return remembered(a.shared(), key_of(right), right.interned(), kProduct, [&] { return *a * *b; });
}

UnitRef algebra::quotient_slow(const UnitRef& a, const UnitRef& b) {
  const SharedCollection& right = b.shared();
  return remembered(a.shared(), key_of(right), right.interned(), kQuotient,
                    [&] { return *a / *b; });
}

UnitRef raised(const UnitRef& a, double p) {
  return remembered(a.shared(), std::bit_cast<std::uint64_t>(p), true, kPower, [&] {
    UnitCollection r = a->pow(p);
    if (a->empty()) r.dimensions = a->dimensions;
    return r;
  });
}

}  // namespace quarmel::unit
