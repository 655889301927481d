// Quarmel.as_unit, as_number, as_unitless, as_base_units and to_compact, and the results of
// simplify.
#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "quantity/compact.hh"
#include "quantity/conversion.hh"

namespace quarmel::module::quantity {

namespace {

// Python bools, and NumPy's boolean scalars, which are not bool subclasses.
std::optional<bool> bool_argument(PyObject* o, const char* param) {
  // Only the two bool singletons pass here; comparing with Py_True maps True to true and False to
  // false without calling any Python code.
  if (PyBool_Check(o)) return o == Py_True;
  // The tp_name test accepts NumPy boolean scalars under either name without importing NumPy; a
  // type with any other name is refused with TypeError.
  const char* name = Py_TYPE(o)->tp_name;
  if (std::string_view(name) == "numpy.bool" || std::string_view(name) == "numpy.bool_") {
    const int truth = PyObject_IsTrue(o);
    // A negative PyObject_IsTrue result already has its exception set, so it falls through to the
    // note without a TypeError raised over it.
    if (truth >= 0) return truth == 1;
  } else {
    module::raise_not_instance(o, "bool");
  }
  // Reached on both failure paths, so every refused scale value carries the parameter note.
  module::add_argument_note(param);
  return std::nullopt;
}

}  // namespace

PyObject* as_unit(QuarmelObject* self, const Args& args) {
  auto other = unit_operand_argument(args[0], "other");
  if (!other) return nullptr;
  // Only other's unit is moved into the conversion and its value is dropped, so 5, "m" and 3 [m]
  // all give the same target.
  return new_or_raise(core::as_unit_internal(self->record, std::move(other->quantity.unit)));
}

PyObject* as_number(QuarmelObject* self, const Args& args) {
  // Both arguments are validated before anything is computed.
  std::optional<UnitCoercible> other;
  // A missing or None other leaves other empty, but scale is still checked below, so
  // as_number(None, scale=3) raises TypeError rather than returning the value.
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
  // Without other the held value is returned unconverted and scale plays no part.
  if (!other) return PyFloat_FromDouble(self->record.value);
  return float_or_raise(core::number_in(self->record, other->quantity, scale));
}

PyObject* as_unitless(QuarmelObject* self) {
  return float_or_raise(core::unitless_value(self->record));
}

PyObject* as_base_units(QuarmelObject* self) {
  return new_or_raise(core::as_base_units(self->record));
}

// Result adapters: a record becomes a new Quarmel object, and a completed step with no value
// becomes None.
PyObject* new_quantity(QuarmelRecord&& record) { return module::new_quarmel(std::move(record)); }

PyObject* new_none(error::Done) { return module::new_none(); }

PyObject* to_compact(QuarmelObject* self) { return new_or_raise(core::to_compact(self->record)); }

}  // namespace quarmel::module::quantity
