// Memoised unit algebra: each operation on a collection is computed once.
#include "unit/shared_algebra.hh"

#include <pthread.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <new>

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

// The table lives on the heap, allocated without throwing, so that a thread that cannot
// have one goes without. Only the pointer is thread-local, and in the initial-exec model:
// it sits in the static TLS block made with the thread. A thread_local array in a library
// loaded by dlopen would be dynamic TLS instead, which the loader allocates on a thread's
// first use and, when that fails, aborts the process.
constinit thread_local ThreadTable* t_table [[gnu::tls_model("initial-exec")]] = nullptr;

std::atomic<bool> g_fail_allocation{false};

// Frees a thread's table when the thread ends; created once per process.
struct TableKey {
  pthread_key_t key{};
  bool ok = false;
  TableKey() noexcept {
    ok = pthread_key_create(&key, [](void* table) {
           t_table = nullptr;
           delete static_cast<ThreadTable*>(table);
         }) == 0;
  }
};

ThreadTable* thread_table() noexcept {
  if (ThreadTable* table = t_table) return table;
  static const TableKey key;
  if (!key.ok || g_fail_allocation.load(std::memory_order_relaxed)) return nullptr;
  auto* table = new (std::nothrow) ThreadTable();
  if (table == nullptr) return nullptr;
  if (pthread_setspecific(key.key, table) != 0) {
    delete table;  // nothing would free it at thread exit
    return nullptr;
  }
  t_table = table;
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

bool algebra::has_thread_table() noexcept { return t_table != nullptr; }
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
