// LogQuarmel rich comparison: the two linear ratios compared as plain doubles.
#include "logquantity/log_methods.hh"
#include "logquantity/log_operand.hh"

namespace quarmel::logquantity {

PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
  // The interpreter reflects comparisons, so self is always the LogQuarmel.
  LogQuarmelObject* obj = module::as_log_quarmel(self);
  module::SharedBorrow hold(obj->borrow);
  if (!hold) return module::raise_already_mutably_borrowed();
  return module::boundary([&]() -> PyObject* {
    auto number = module::quantity::quiet_number(other);
    if (auto answer = module::unless_usable(number)) return *answer;
    const double mine = module::quantity::ratio_of(obj->record);
    const double theirs = ratio_of(*number.operand);
    return module::compare_doubles(mine, theirs, op);
  });
}

}  // namespace quarmel::logquantity
