// Two-sided dispatch of the binary operator slots, shared by both quantity types.
#pragma once

#include <optional>
#include <utility>

#include "module/brief_hold.hh"
#include "module/raise.hh"

namespace quarmel::module {

// What an operator slot makes of its other operand: usable, unusable (the slot
// answers NotImplemented so the interpreter can ask the other type), or a
// quantity whose borrow was refused, with the RuntimeError already set.
// A default SlotOperand is an unusable one.
template <class T>
struct SlotOperand {
  std::optional<T> operand;
  bool refused = false;
};

// One side's answer: a finished call (a new object, or null with an exception
// set), or nothing when the other operand is unusable for this side.
using SideResult = std::optional<PyObject*>;

// A side that uses its operand: refused gives the finished call with the
// error set, unusable gives nothing, and a usable operand goes to `use`.
template <class T, class Use>
SideResult with_operand(SlotOperand<T>&& other, Use&& use) {
  if (other.refused) return SideResult(std::in_place, nullptr);
  if (!other.operand) return std::nullopt;
  return SideResult(std::in_place, use(std::move(*other.operand)));
}

// For an operand that is checked but not used: nothing when usable, otherwise
// the slot's answer (NotImplemented, or null with the borrow error set).
template <class T>
SideResult unless_usable(const SlotOperand<T>& other) noexcept {
  if (other.refused) return SideResult(std::in_place, nullptr);
  if (!other.operand) return new_not_implemented();
  return std::nullopt;
}

// The left operand's slot first, then the right one's; an operand of another
// type that is unusable on one side is offered to the next, and with no side
// left the interpreter gets NotImplemented.
//
// A quantity operand whose borrow is refused ends the call with the borrow
// error on the spot. Skipping it instead would let the result depend on timing:
// the other side would run with the roles swapped (a sum in the other unit),
// or the interpreter would report an unsupported operand, or a comparison
// would fall back to identity.
//
// `left(record, other)` runs with self as the left operand and `right(other,
// record)` with self as the right one, each while self is held shared.
template <class Object, bool (*is_self)(PyObject*) noexcept, class Left, class Right>
PyObject* two_sided(PyObject* a, PyObject* b, Left&& left, Right&& right) noexcept {
  return boundary([&]() -> PyObject* {
    if (is_self(a)) {
      auto* self = reinterpret_cast<Object*>(a);
      BriefSharedHold hold(self->borrow);
      if (!hold) return raise_already_mutably_borrowed();
      if (SideResult done = left(self->record, b)) return *done;
    }
    if (is_self(b)) {
      auto* self = reinterpret_cast<Object*>(b);
      BriefSharedHold hold(self->borrow);
      if (!hold) return raise_already_mutably_borrowed();
      if (SideResult done = right(a, self->record)) return *done;
    }
    return new_not_implemented();
  });
}

}  // namespace quarmel::module
