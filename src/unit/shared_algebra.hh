// Products, quotients and powers of shared unit collections, with their raw results remembered.
#pragma once

#include "unit/shared_collection.hh"

namespace quarmel::unit {

// The raw (not normalised) unit of a * b, a / b and a ** p: the collection algebra of
// UnitCollection, remembered per pair of interned operands. A power of the empty unit
// keeps its zero dimensions, which 0 * inf would turn into NaN.
UnitRef product(const UnitRef& a, const UnitRef& b);
UnitRef quotient(const UnitRef& a, const UnitRef& b);
UnitRef raised(const UnitRef& a, double p);

}  // namespace quarmel::unit
