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
