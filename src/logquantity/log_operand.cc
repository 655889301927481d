// Quiet operand coercion for the LogQuarmel operator and comparison slots.
#include "logquantity/log_operand.hh"

namespace quarmel::logquantity {

std::optional<PyNumber> operator_operand(PyObject* o) {
  // Only a float, an int or a LogQuarmel can coerce. Anything else is turned
  // away before the coercion builds its error text: the error is dropped here,
  // and building it would call str() on the operand, which runs arbitrary code
  // and, for a Quarmel, normalises that operand in place.
  if (!PyFloat_Check(o) && !PyLong_Check(o) && !py::is_log_quarmel(o)) return std::nullopt;
  auto number = quantity::coerce_number(o);
  if (!number) PyErr_Clear();  // an int beyond 32 bits, or a LogQuarmel held exclusively
  return number;
}

}  // namespace quarmel::logquantity
