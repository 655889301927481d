// Quarmel.as_unit, as_number, as_unitless, as_base_units, simplify and simplify_inplace.
#include "quantity/coercion.hh"
#include "quantity/conversion.hh"
#include "quantity/methods.hh"

namespace quarmel::quantity {

namespace {

// Python bools, and NumPy's boolean scalars, which are not bool subclasses.
std::optional<bool> bool_argument(PyObject* o, const char* param) {
  // Python bools are matched by identity with Py_True.
  if (PyBool_Check(o)) return o == Py_True;
  const char* name = Py_TYPE(o)->tp_name;
  // NumPy boolean scalars are recognised by type name only. PyObject_IsTrue returns -1 with an
  // exception set, and that case falls through to the argument note below.
  if (std::string_view(name) == "numpy.bool" || std::string_view(name) == "numpy.bool_") {
    const int truth = PyObject_IsTrue(o);
    if (truth >= 0) return truth == 1;
  } else {
    // Any other type raises a not-an-instance-of-bool error.
    module::raise_not_instance(o, "bool");
  }
  // Both failure paths end here, so the raised error always carries the parameter's name before
  // nothing is returned.
  module::add_argument_note(param);
  return std::nullopt;
}

// A failed result raises its error; a successful one is moved into a new Python object.
PyObject* new_or_raise(error::Result<QuarmelRecord>&& r) {
  if (!r) return module::raise_failure(r);
  return module::new_quarmel(std::move(*r));
}

}  // namespace

PyObject* as_unit(QuarmelObject* self, const Args& args) {
  auto other = unit_operand_argument(args[0], "other");
  if (!other) return nullptr;
  // The result keeps the other operand's unit exactly and ignores its value; the unit is moved out
  // of the local coerced operand.
  return new_or_raise(as_unit_internal(self->record, std::move(other->quantity.unit)));
}

PyObject* as_number(QuarmelObject* self, const Args& args) {
  // Both arguments are validated before anything is computed.
  std::optional<UnitCoercible> other;
  // A missing argument or None leaves `other` empty, and then no conversion is made.
  if (args[0] && args[0] != Py_None) {
    other = unit_operand_argument(args[0], "other");
    if (!other) return nullptr;
  }
  bool scale = false;
  if (args[1]) {
    auto flag = bool_argument(args[1], "scale");
    if (!flag) return nullptr;
    scale = *flag;
  }
  // With no other, the stored value comes back in self's own unit, and scale has no effect.
  if (!other) return PyFloat_FromDouble(self->record.value);
  auto value = converted_value(self->record, other->quantity.unit);
  if (!value) return module::raise_failure(value);
  // For example, self 90 km/hr with other 5 m/s: the value in m/s is 25, and with scale it is 25 /
  // 5 = 5.
  return PyFloat_FromDouble(*value / (scale ? other->quantity.value : 1.0));
}

PyObject* as_unitless(QuarmelObject* self) {
  // Fails with IncompatibleUnits unless the unit is dimensionless.
  auto value = unitless_value(self->record);
  if (!value) return module::raise_failure(value);
  return PyFloat_FromDouble(*value);
}

PyObject* as_base_units(QuarmelObject* self) {
  return new_or_raise(as_unit_internal(self->record, self->record.unit.get_base_units()));
}

error::Result<QuarmelRecord> simplify_internal(const QuarmelRecord& record,
                                               const unit::StepAside& step_aside) {
  // The simplified unit goes through as_unit_internal, which checks the dimensions again before
  // converting the value.
  auto target = simplify_unit(record.unit, step_aside);
  if (!target) return std::move(target).forward_failure<QuarmelRecord>();
  return as_unit_internal(record, std::move(*target));
}

error::Result<error::Done> simplify_inplace_internal(QuarmelRecord& record,
                                                     const unit::StepAside& step_aside) {
  // The record is replaced only after the copy succeeds, so on failure it is unchanged.
  auto result = simplify_internal(record, step_aside);
  if (!result) return std::move(result).forward_failure<error::Done>();
  record = std::move(*result);
  return error::Done{};
}

PyObject* new_quantity(QuarmelRecord&& record) { return module::new_quarmel(std::move(record)); }

PyObject* new_none(error::Done) { return module::new_none(); }

}  // namespace quarmel::quantity
