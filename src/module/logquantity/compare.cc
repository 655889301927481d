// LogQuarmel rich comparison: the two linear ratios compared as plain doubles.
#include "logquantity/operations.hh"
#include "module/logquantity/methods.hh"
#include "module/quantity/coercion.hh"

namespace quarmel::module::logquantity {

PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
  // The interpreter reflects comparisons, so self is always the LogQuarmel.
  LogQuarmelObject* obj = module::as_log_quarmel(self);
  module::SharedBorrow hold(obj->borrow);
  if (!hold) return module::raise_already_mutably_borrowed();
  return module::boundary([&]() -> PyObject* {
    auto number = quantity::quiet_number(other);
    if (auto answer = module::unless_usable(number)) return *answer;
    const double mine = core::ratio_of(obj->record);
    const double theirs = core::ratio_of(*number.operand);
    return module::compare_doubles(mine, theirs, op);
  });
}

}  // namespace quarmel::module::logquantity
