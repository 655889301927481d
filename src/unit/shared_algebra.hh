// Products, quotients and powers of shared unit collections, with their raw results remembered.
#pragma once

#include <cstdint>

#include "unit/shared_collection.hh"

namespace quarmel::unit {

// The raw (not normalised) unit of a * b, a / b and a ** p: the collection algebra of
// UnitCollection, remembered per pair of interned operands. A power of the empty unit
// keeps its zero dimensions, which 0 * inf would turn into NaN.
inline UnitRef product(const UnitRef& a, const UnitRef& b);
inline UnitRef quotient(const UnitRef& a, const UnitRef& b);
UnitRef raised(const UnitRef& a, double p);

namespace algebra {

enum Op : std::uint8_t { kProduct = 1, kQuotient = 2, kPower = 3 };

// The key of an interned right operand: its address, which no other collection
// can ever have, since interned collections are never freed.
inline std::uint64_t key_of(const SharedCollection& s) noexcept {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&s));
}

UnitRef product_slow(const UnitRef& a, const UnitRef& b);
UnitRef quotient_slow(const UnitRef& a, const UnitRef& b);

// The raw result the left operand's shared memos hold, or null.
inline const SharedCollection* memoised(const UnitRef& a, const UnitRef& b, Op op) noexcept {
  const SharedCollection& left = a.shared();
  const SharedCollection& right = b.shared();
  if (!left.interned() || !right.interned() || !cache::enabled()) return nullptr;
  return left.memo(key_of(right), op);
}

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
