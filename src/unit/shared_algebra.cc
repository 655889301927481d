// Memoised unit algebra: each operation on a collection is computed once.
#include "unit/shared_algebra.hh"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <new>

#include "platform/thread_slot.hh"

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
struct ThreadTable {
  std::array<ThreadEntry, kThreadEntries> entries{};
};

// The table lives on the heap, allocated without throwing, and is found through a pthread
// key (platform/thread_slot.hh says why not a thread_local), so that a thread that cannot
// have one goes without. The key frees it when the thread ends.
std::atomic<bool> g_fail_allocation{false};

const platform::ThreadSlot& table_slot() noexcept {
  static const platform::ThreadSlot slot(
      [](void* table) { delete static_cast<ThreadTable*>(table); });
  return slot;
}

ThreadTable* thread_table() noexcept {
  const platform::ThreadSlot& slot = table_slot();
  if (void* table = slot.get()) return static_cast<ThreadTable*>(table);
  if (!slot.usable() || g_fail_allocation.load(std::memory_order_relaxed)) return nullptr;
  auto* table = new (std::nothrow) ThreadTable();
  if (table == nullptr) return nullptr;
  if (!slot.set(table)) {
    delete table;  // nothing would free it at thread exit
    return nullptr;
  }
  return table;
}

std::size_t slot_of(const SharedCollection* left, std::uint64_t other, std::uint8_t op) noexcept {
  std::uint64_t h = std::bit_cast<std::uintptr_t>(left) * 0x9e3779b97f4a7c15ULL;
  h ^= (other + op) * 0xc2b2ae3d27d4eb4fULL;
  return static_cast<std::size_t>(h >> 32) & (kThreadEntries - 1);
}

template <class Compute>
UnitRef remembered(const SharedCollection& left, std::uint64_t other, Op op, Compute&& compute) {
  if (!cache::enabled()) return UnitRef::make(compute());
  if (const SharedCollection* raw = left.memo(other, op)) return raw->ref();
  // Only an interned left operand and result can go into the thread's table: it holds
  // no references.
  ThreadEntry* entry = nullptr;
  if (left.interned()) {
    if (ThreadTable* table = thread_table()) {
      entry = &table->entries[slot_of(&left, other, op)];
      if (entry->left == &left && entry->other == other && entry->op == op) {
        return entry->raw->ref();
      }
    }
  }
  UnitRef made = left.add_memo(other, op, UnitRef::make(compute()));
  const SharedCollection& raw = made.shared();
  if (entry != nullptr && raw.interned()) *entry = ThreadEntry{&left, other, op, &raw};
  return made;
}

}  // namespace

bool algebra::has_thread_table() noexcept { return table_slot().get() != nullptr; }
void algebra::fail_thread_table_allocation(bool fail) noexcept {
  g_fail_allocation.store(fail, std::memory_order_relaxed);
}

UnitRef algebra::product_slow(const UnitRef& a, const UnitRef& b) {
  return remembered(a.shared(), key_of(b.shared()), kProduct, [&] { return *a * *b; });
}

UnitRef algebra::quotient_slow(const UnitRef& a, const UnitRef& b) {
  return remembered(a.shared(), key_of(b.shared()), kQuotient, [&] { return *a / *b; });
}

UnitRef raised(const UnitRef& a, double p) {
  return remembered(a.shared(), std::bit_cast<std::uint64_t>(p), kPower, [&] {
    UnitCollection r = a->pow(p);
    if (a->empty()) r.dimensions = a->dimensions;
    return r;
  });
}

}  // namespace quarmel::unit
