// Operands of the LogQuarmel operators: plain numbers or copied log quantities.
#pragma once

#include <optional>

#include "module/quantity/coercion.hh"

namespace quarmel::logquantity {

using module::quantity::PyNumber;

// The linear ratio an operand stands for: the number itself or pow(base, value).
inline double ratio_of(const PyNumber& n) noexcept {
  return n.is_log ? module::quantity::ratio_of(n.log) : n.number;
}

}  // namespace quarmel::logquantity
