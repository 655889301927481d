// A fixed-capacity hash table whose entries are published once and never removed.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "catalogue/fork_guard.hh"

namespace quarmel::unit {

// Open addressing over atomic pointers to immutable entries. An entry, once stored,
// stays for the life of the process, so a reader holds no lock and never sees one go:
// it loads a slot with acquire ordering, which pairs with the release store of the
// insert and makes the entry's contents visible before its address. Inserts are
// serialised by a mutex, re-probe under it so no entry is stored twice, and stop at
// `limit` entries, well below the capacity, so probes stay short and always end on
// an empty slot. The mutex is guarded across fork() (catalogue/fork_guard.hh): a child
// forked while another thread inserts can still insert.
//
// Entry must have a member function `std::uint64_t hash() const`.
template <class Entry, std::size_t kCapacity>
class PublishedTable {
  static_assert(std::has_single_bit(kCapacity), "the capacity is a power of two");

 public:
  constexpr PublishedTable() = default;
  PublishedTable(const PublishedTable&) = delete;
  PublishedTable& operator=(const PublishedTable&) = delete;

  template <class Match>
  const Entry* find(std::uint64_t hash, Match&& match) const noexcept {
    for (std::size_t i = start(hash);; i = next(i)) {
      const Entry* e = slots_[i].load(std::memory_order_acquire);
      if (e == nullptr) return nullptr;
      if (e->hash() == hash && match(*e)) return e;
    }
  }

  // The entry that matches, or the one `make` builds (an owning pointer the table takes
  // over, or null to give up), or null when the table holds `limit` entries already.
  template <class Match, class Make>
  const Entry* find_or_insert(std::uint64_t hash, Match&& match, Make&& make, std::size_t limit) {
    if (const Entry* e = find(hash, match)) return e;
    if (!guarded_.load(std::memory_order_acquire)) {
      guard_across_fork(mutex_);
      guarded_.store(true, std::memory_order_release);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t i = start(hash);
    for (;; i = next(i)) {
      const Entry* e = slots_[i].load(std::memory_order_relaxed);
      if (e == nullptr) break;
      if (e->hash() == hash && match(*e)) return e;
    }
    if (count_ >= limit || count_ >= kCapacity / 2) return nullptr;
    const Entry* made = make();
    if (made == nullptr) return nullptr;
    slots_[i].store(made, std::memory_order_release);
    ++count_;
    return made;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  static std::size_t start(std::uint64_t hash) noexcept {
    return static_cast<std::size_t>(hash) & (kCapacity - 1);
  }
  static std::size_t next(std::size_t i) noexcept { return (i + 1) & (kCapacity - 1); }

  std::array<std::atomic<const Entry*>, kCapacity> slots_{};
  std::size_t count_ = 0;  // guarded by mutex_
  mutable std::mutex mutex_;
  std::atomic<bool> guarded_{false};  // registered with guard_across_fork
};

}  // namespace quarmel::unit
