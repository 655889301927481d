// The quantity record: a value counted in a unit collection, with no Python in sight.
#pragma once

#include "unit/shared_collection.hh"

namespace quarmel::quantity {

// A quantity: value x unit->scale in the base units named by unit->dimensions. The unit
// is a shared, immutable collection, so a record is two words and copies without
// touching the collection (an interned one is not even counted).
struct QuarmelRecord {
  unit::UnitRef unit;
  double value = 1.0;
};

// `value` in the empty unit: what a plain number stands for among quantities.
inline QuarmelRecord dimensionless(double value) {
  QuarmelRecord r;
  r.value = value;
  return r;
}

}  // namespace quarmel::quantity
