// Reading a quantity back, shared by Quarmel and QuarmelArray.
#pragma once

#include "module/args.hh"
#include "module/records.hh"

namespace quarmel::module::quantity {

// The dimension of a unit as text ("length/time"), and the kind of quantity it measures
// ("speed"), None when the catalogue names none.
PyObject* dimension_text_of(const unit::UnitCollection& unit);
PyObject* kind_text_of(const unit::UnitCollection& unit);
// Whether `other` (a quantity, a QuarmelArray, a unit text, a number) has unit's dimension;
// the coercion error of a Quarmel operation, noted for "other", when it is none of those.
PyObject* compatible_with(const unit::UnitCollection& unit, PyObject* other);

// Quarmel's own: the value and unit as held (1 of it), and the two texts above.
PyObject* unit_of(QuarmelObject* self);
PyObject* value_of(QuarmelObject* self);
PyObject* dimensionality(QuarmelObject* self);
PyObject* kind(QuarmelObject* self);
PyObject* is_compatible(QuarmelObject* self, const Args& args);

// Puts the `unit` attribute in the class dictionary in place of the bound class method
// (which it keeps and gives when read from the class). Before the type is published.
int install_unit_attribute(PyTypeObject* type) noexcept;

}  // namespace quarmel::module::quantity
