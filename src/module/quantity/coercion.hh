// Operand coercion: Python objects into quantity operands (UnitCoercible) or numbers (PyNumber).
#pragma once

#include <optional>
#include <string>

#include "logquantity/operations.hh"
#include "module/dispatch.hh"
#include "module/records.hh"

namespace quarmel::module::quantity {

namespace core = quarmel::quantity;

// A coerced operand, already made into the quantity it stands for: a quantity is
// copied, a number is dimensionless, a unit text is 1.0 of its unit and a log
// quantity is its linear ratio. Nothing refers back to the Python object, and no
// caller needs to know which kind of object it came from.
struct UnitCoercible {
  QuarmelRecord quantity;
};

// A float, an int (as a double) or a copied log quantity: the operand of the
// log quantity operations.
using PyNumber = quarmel::logquantity::Operand;

// Each returns nothing with a Python exception set when the object does not fit:
// the borrow error, OverflowError, LookupError for a text naming no unit,
// TypeError "... cannot be coerced into a unit/number".
std::optional<UnitCoercible> coerce_unit_operand(PyObject* o);
std::optional<PyNumber> coerce_number(PyObject* o);
// Copies a LogQuarmel's record under a shared access; TypeError for other objects.
std::optional<LogQuarmelRecord> copy_log_quarmel(PyObject* o);

// The operator-slot flavour: a failed coercion is dropped there, so these give
// an unusable operand with no exception set, and never call str() on a
// rejected operand (that could run arbitrary code, or normalise a Quarmel
// operand in place). The one failure kept is a quantity operand's refused
// borrow, which the slot raises.
module::SlotOperand<UnitCoercible> quiet_unit_operand(PyObject* o);
module::SlotOperand<PyNumber> quiet_number(PyObject* o);

// The named-method flavour: a failure also gets the note naming the parameter.
std::optional<UnitCoercible> unit_operand_argument(PyObject* o, const char* param);

// str(o), or "<unprintable T object>" after reporting the str() failure as unraisable.
std::string text_form(PyObject* o);

}  // namespace quarmel::module::quantity
