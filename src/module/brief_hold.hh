// The shared hold of a short stretch that runs no Python code: counted without the GIL,
// a look with it.
#pragma once

// First: which of the two holds is compiled depends on how the interpreter was built.
#include "module/python.hh"

#include <optional>

#include "module/borrow.hh"
#include "module/raise.hh"

namespace quarmel::module {

// A shared hold for a stretch that neither runs Python code nor gives up the
// interpreter lock while it reads the record: an operand's copy, an operator slot,
// a comparison. With the GIL only the thread that holds it can take a hold, so
// while this thread runs no exclusive hold can begin; seeing none now (acquire,
// pairing with the release of the last exclusive holder, which may let go without
// the lock) is the whole of a shared hold, and spares two atomic read-modify-writes
// per operand. Without the GIL it is a counted shared hold.
class BriefSharedHold {
 public:
#if QUARMEL_FREE_THREADED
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

// A copy of an instance's record, taken under a brief shared hold; nothing with the
// "already mutably borrowed" RuntimeError set when another thread holds it exclusively.
template <class Object>
auto copy_record(PyObject* o) -> std::optional<decltype(Object::record)> {
  auto* obj = reinterpret_cast<Object*>(o);
  BriefSharedHold hold(obj->borrow);
  if (!hold) {
    raise_already_mutably_borrowed();
    return std::nullopt;
  }
  return obj->record;
}

}  // namespace quarmel::module
