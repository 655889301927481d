// LogQuarmel rich comparison: the two linear ratios compared as plain doubles.
#include "logquantity/log_methods.hh"
#include "logquantity/log_operand.hh"

namespace quarmel::logquantity {

PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
  // The interpreter reflects comparisons, so self is always the LogQuarmel.
  LogQuarmelObject* obj = py::as_log_quarmel(self);
  py::SharedBorrow hold(obj->borrow);
  if (!hold) return py::raise_already_mutably_borrowed();
  return py::boundary([&]() -> PyObject* {
    auto number = quantity::quiet_number(other);
    if (!number) return py::new_not_implemented();
    const double mine = quantity::ratio_of(obj->record);
    const double theirs = ratio_of(*number);
    switch (op) {
      case Py_LT: return py::new_bool(mine < theirs);
      case Py_LE: return py::new_bool(mine <= theirs);
      case Py_EQ: return py::new_bool(mine == theirs);
      case Py_NE: return py::new_bool(mine != theirs);
      case Py_GT: return py::new_bool(mine > theirs);
      case Py_GE: return py::new_bool(mine >= theirs);
      default: return py::raise_internal(error::internal_failure("invalid compareop"));
    }
  });
}

}  // namespace quarmel::logquantity
