// Quarmel rich comparison: the other operand converted into self's unit, then exact float
// comparison. Quantities of different dimensions are unequal; only an ordering of them raises.
#include "module/array/arithmetic.hh"
#include "module/brief_hold.hh"
#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "quantity/conversion.hh"

namespace quarmel::module::quantity {

namespace {

PyObject* scalar_compare(PyObject* o, PyObject* other_object, int op) noexcept {
  return module::boundary([&]() -> PyObject* {
    auto* self = module::as_quarmel(o);
    module::BriefSharedHold hold(self->borrow);
    if (!hold) return module::raise_already_mutably_borrowed();
    auto other = quiet_unit_operand(other_object);
    if (auto answer = module::unless_usable(other)) return *answer;
    // Converting other into self's unit puts other's unit text first in the error.
    auto converted = core::converted_value(other.operand->quantity, *self->record.unit);
    if (!converted) {
      if (PyObject* answer = module::equality_across_dimensions(converted, op)) return answer;
      return module::raise_failure(converted);
    }
    return module::compare_doubles(self->record.value, *converted, op);
  });
}

}  // namespace

PyObject* richcompare(PyObject* o, PyObject* other_object, int op) noexcept {
  PyObject* answer = scalar_compare(o, other_object, op);
  // An array (a QuarmelArray or an ndarray) compares element-wise with this Quarmel as
  // self: the array's values counted in its unit, as q < qa[i] counts them. Asked only
  // once the scalar coercion has found the operand unusable.
  if (answer != Py_NotImplemented || !module::array::is_array_operand(other_object)) {
    return answer;
  }
  Py_DECREF(answer);
  return module::array::richcompare(o, other_object, op);
}

}  // namespace quarmel::module::quantity
