// Operands of the LogQuarmel operators: plain numbers or copied log quantities.
#pragma once

#include <optional>

#include "quantity/coercion.hh"

namespace quarmel::logquantity {

using quantity::PyNumber;

// The operand as a number for an operator slot, or nothing with no exception
// left set: operators drop a failed coercion and answer NotImplemented.
std::optional<PyNumber> operator_operand(PyObject* o);

// The linear ratio an operand stands for: the number itself or pow(base, value).
inline double ratio_of(const PyNumber& n) noexcept {
  return n.is_log ? quantity::ratio_of(n.log) : n.number;
}

}  // namespace quarmel::logquantity
