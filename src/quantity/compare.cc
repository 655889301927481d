// Quarmel rich comparison: the other operand converted into self's unit, then exact float
// comparison.
#include "quantity/coercion.hh"
#include "quantity/conversion.hh"
#include "quantity/methods.hh"

namespace quarmel::quantity {

PyObject* richcompare(PyObject* o, PyObject* other_object, int op) noexcept {
  return py::boundary([&]() -> PyObject* {
    auto* self = py::as_quarmel(o);
    py::SharedBorrow hold(self->borrow);
    if (!hold) return py::raise_already_mutably_borrowed();
    auto other = quiet_unit_operand(other_object);
    if (auto answer = py::unless_usable(other)) return *answer;
    // Converting other into self's unit puts other's unit text first in the error.
    auto converted = converted_value(other.operand->quantity, self->record.unit);
    if (!converted) return py::raise_failure(converted);
    return py::compare_doubles(self->record.value, *converted, op);
  });
}

}  // namespace quarmel::quantity
