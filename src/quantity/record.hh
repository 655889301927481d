// The quantity record: a value counted in a unit collection, with no Python in sight.
#pragma once

#include "unit/collection.hh"

namespace quarmel::quantity {

// A quantity: value x unit.scale in the base units named by unit.dimensions.
struct QuarmelRecord {
  unit::UnitCollection unit;
  double value = 1.0;
};

// `value` in the empty unit: what a plain number stands for among quantities.
inline QuarmelRecord dimensionless(double value) {
  QuarmelRecord r;
  r.value = value;
  return r;
}

}  // namespace quarmel::quantity
