// The per-object borrow flag: shared holders are counted, one exclusive holder marks all bits.
#pragma once

#include <atomic>
#include <cstdint>

namespace quarmel::module {

using BorrowFlag = std::atomic<std::uint32_t>;
inline constexpr std::uint32_t kExclusiveFlag = 0xFFFFFFFFu;

// Every operation is sequentially consistent: the flag publishes the object's
// record to the next holder, and a refusal never waits or retries.
inline bool try_take_shared(BorrowFlag& flag) noexcept {
  std::uint32_t current = flag.load(std::memory_order_seq_cst);
  for (;;) {
    if (current == kExclusiveFlag) return false;
    if (flag.compare_exchange_weak(current, current + 1, std::memory_order_seq_cst)) return true;
    // Lost a race: `current` now holds the fresh value, look again.
  }
}

inline void release_shared(BorrowFlag& flag) noexcept {
  flag.fetch_sub(1, std::memory_order_seq_cst);
}

inline bool try_take_exclusive(BorrowFlag& flag) noexcept {
  std::uint32_t expected = 0;
  return flag.compare_exchange_strong(expected, kExclusiveFlag, std::memory_order_seq_cst);
}

inline void release_exclusive(BorrowFlag& flag) noexcept {
  flag.store(0, std::memory_order_seq_cst);
}

// Scoped holders; an empty holder (refused) releases nothing.
class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& flag) noexcept
      : flag_(try_take_shared(flag) ? &flag : nullptr) {}
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() {
    if (flag_) release_shared(*flag_);
  }
  explicit operator bool() const noexcept { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_;
};

// A shared hold for a stretch that neither runs Python code nor gives up the
// interpreter lock while it reads the record: an operand's copy, an operator slot,
// a comparison. With the GIL only the thread that holds it can take a hold, so
// while this thread runs no exclusive hold can begin; seeing none now (acquire,
// pairing with the release of the last exclusive holder, which may let go without
// the lock) is the whole of a shared hold, and spares two atomic read-modify-writes
// per operand. Without the GIL it is a counted shared hold.
class BriefSharedHold {
 public:
#ifdef Py_GIL_DISABLED
  explicit BriefSharedHold(BorrowFlag& flag) noexcept : hold_(flag) {}
  explicit operator bool() const noexcept { return static_cast<bool>(hold_); }

 private:
  SharedBorrow hold_;
#else
  explicit BriefSharedHold(BorrowFlag& flag) noexcept
      : free_(flag.load(std::memory_order_acquire) != kExclusiveFlag) {}
  explicit operator bool() const noexcept { return free_; }

 private:
  bool free_;
#endif
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& flag) noexcept
      : flag_(try_take_exclusive(flag) ? &flag : nullptr) {}
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() {
    if (flag_) release_exclusive(*flag_);
  }
  explicit operator bool() const noexcept { return flag_ != nullptr; }

 private:
  BorrowFlag* flag_;
};

}  // namespace quarmel::module
