// Reading a quantity back: its value and unit as held, what it measures, and whether
// another quantity or unit text measures the same. Also the `unit` attribute that is the
// class method on the class and the quantity's unit on an instance.
#include "module/quantity/reading_back.hh"

#include "catalogue/single_unit.hh"
#include "module/array/array_object.hh"
#include "module/brief_hold.hh"
#include "module/quantity/coercion.hh"
#include "module/quantity/methods.hh"
#include "unit/dimension_text.hh"

namespace quarmel::module::quantity {

namespace {

// The object stored in the class dictionary under `unit`. Read from the class it gives the
// class method, already bound to the class (the object the dictionary held before, so
// `Quarmel.unit("m")`, its signature, docstring and help() are what they were, and the read
// makes nothing); read from an instance, that quantity's unit as 1 of it. Immutable once
// made, so threads read it freely.
struct UnitAttribute {
  PyObject_HEAD
  PyObject* class_method;  // owned
};

void dealloc_attribute(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(reinterpret_cast<UnitAttribute*>(self)->class_method);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* get_attribute(PyObject* self, PyObject* instance, PyObject*) noexcept {
  PyObject* method = reinterpret_cast<UnitAttribute*>(self)->class_method;
  if (instance == nullptr || instance == Py_None || !module::is_quarmel(instance)) {
    return Py_NewRef(method);
  }
  return unary_slot<QuarmelObject, Access::Shared, unit_of>(instance);
}

// help() and inspect read the attribute's own docstring from the class dictionary.
PyObject* attribute_doc(PyObject* self, void*) noexcept {
  return PyObject_GetAttrString(reinterpret_cast<UnitAttribute*>(self)->class_method, "__doc__");
}

PyGetSetDef kAttributeGetset[] = {
    {"__doc__", attribute_doc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kAttributeSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_attribute)},
    {Py_tp_descr_get, reinterpret_cast<void*>(get_attribute)},
    {Py_tp_getset, kAttributeGetset},
    {0, nullptr},
};

PyType_Spec kAttributeSpec = {
    "quarmel.unit_attribute", sizeof(UnitAttribute), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    kAttributeSlots};

// The dimension vector of what `is_compatible` is given: a QuarmelArray's unit, or the
// operand a Quarmel operation would make of it (a quantity, a number, a unit text).
std::optional<unit::Dimensions> dimensions_argument(PyObject* o) {
  if (module::array::is_quarmel_array(o)) return module::array::as_array(o)->unit->dimensions;
  auto operand = unit_operand_argument(o, "other");
  if (!operand) return std::nullopt;
  return operand->quantity.unit->dimensions;
}

}  // namespace

PyObject* unit_of(QuarmelObject* self) {
  return module::new_quarmel(QuarmelRecord{self->record.unit, 1.0});
}

PyObject* value_of(QuarmelObject* self) { return PyFloat_FromDouble(self->record.value); }

PyObject* dimension_text_of(const unit::UnitCollection& unit) {
  const std::string text = unit::dimension_text(unit.dimensions);
  return module::new_str(text, "strict");
}

PyObject* kind_text_of(const unit::UnitCollection& unit) {
  const std::string_view kind = unit::kind_of(unit.dimensions);
  if (kind.empty()) return Py_NewRef(Py_None);
  return module::new_str(kind, "strict");
}

PyObject* compatible_with(const unit::UnitCollection& unit, PyObject* other) {
  auto d = dimensions_argument(other);
  if (!d) return nullptr;
  return module::new_bool(unit::single_unit::same_dimensions(unit.dimensions, *d));
}

PyObject* dimensionality(QuarmelObject* self) { return dimension_text_of(*self->record.unit); }
PyObject* kind(QuarmelObject* self) { return kind_text_of(*self->record.unit); }
PyObject* is_compatible(QuarmelObject* self, const Args& args) {
  return compatible_with(*self->record.unit, args[0]);
}

int install_unit_attribute(PyTypeObject* type) noexcept {
  PyObject* owner = reinterpret_cast<PyObject*>(type);
  Ref method = Ref::steal(PyObject_GetAttrString(owner, "unit"));
  if (!method) return -1;
  Ref attribute_type = Ref::steal(PyType_FromSpec(&kAttributeSpec));
  if (!attribute_type) return -1;
  auto* t = reinterpret_cast<PyTypeObject*>(attribute_type.get());
  Ref attribute = Ref::steal(t->tp_alloc(t, 0));
  if (!attribute) return -1;
  reinterpret_cast<UnitAttribute*>(attribute.get())->class_method = method.release();
  return PyObject_SetAttrString(owner, "unit", attribute.get());
}

}  // namespace quarmel::module::quantity
