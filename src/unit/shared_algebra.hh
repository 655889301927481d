// Products, quotients and powers of shared unit collections, with their raw results remembered.
#pragma once

#include <cstdint>

#include "unit/shared_collection.hh"

namespace quarmel::unit {

// The raw (not normalised) unit of a * b, a / b and a ** p: the collection algebra of
// UnitCollection, remembered by the left operand. A power of the empty unit keeps its
// zero dimensions, which 0 * inf would turn into NaN.
inline UnitRef product(const UnitRef& a, const UnitRef& b);
inline UnitRef quotient(const UnitRef& a, const UnitRef& b);
UnitRef raised(const UnitRef& a, double p);

namespace algebra {

enum Op : std::uint8_t { kProduct = 1, kQuotient = 2, kPower = 3 };

// The key of a right operand: its id, which no other collection ever has, even once
// this one is freed (an address could be reused).
inline std::uint64_t key_of(const SharedCollection& s) noexcept { return s.id(); }

UnitRef product_slow(const UnitRef& a, const UnitRef& b);
UnitRef quotient_slow(const UnitRef& a, const UnitRef& b);

// The raw result the left operand's shared memos hold, or null.
inline const SharedCollection* memoised(const UnitRef& a, const UnitRef& b, Op op) noexcept {
  if (!cache::enabled()) return nullptr;
  return a.shared().memo(key_of(b.shared()), op);
}

// Whether this thread has its table of remembered operations, for tests; and a switch
// that makes its allocation fail, as it does when memory runs out.
bool has_thread_table() noexcept;
void fail_thread_table_allocation(bool fail) noexcept;

}  // namespace algebra

UnitRef product(const UnitRef& a, const UnitRef& b) {
  if (const SharedCollection* raw = algebra::memoised(a, b, algebra::kProduct)) return raw->ref();
  return algebra::product_slow(a, b);
}

UnitRef quotient(const UnitRef& a, const UnitRef& b) {
  if (const SharedCollection* raw = algebra::memoised(a, b, algebra::kQuotient)) return raw->ref();
  return algebra::quotient_slow(a, b);
}

}  // namespace quarmel::unit
