// Quick normalisation (cancelling opposing units) and full simplification.
#pragma once

#include "module/error.hh"
#include "unit/collection.hh"

namespace quarmel::unit {

// Cancels same-dimension units of opposite sign and negated-dimension units of
// the same sign; recomputes dimensions and scale. Fails only its self-check.
error::Result<UnitCollection> simple_simplify(const UnitCollection& c);

// Lets a caller step aside while a search runs on helper threads and the
// calling thread waits with them: the Python layer releases the interpreter lock
// there. Called only around that stretch, which ordinary units never reach.
struct ParallelSection {
  void* (*enter)() = nullptr;
  void (*leave)(void* token) = nullptr;
};

// Drops the units whose contributions cancel as a group, without bringing in
// any unit the collection does not hold. May run the bounded mapping search.
error::Result<UnitCollection> simplify(const UnitCollection& c,
                                       const ParallelSection& section = {});

}  // namespace quarmel::unit
