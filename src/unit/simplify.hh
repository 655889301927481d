// Quick normalisation (cancelling opposing units) and full simplification.
#pragma once

#include "error/error.hh"
#include "unit/collection.hh"

namespace quarmel::unit {

// Cancels same-dimension units of opposite sign and negated-dimension units of
// the same sign; recomputes dimensions and scale. Fails only its self-check.
error::Result<UnitCollection> simple_simplify(const UnitCollection& c);

// Lets a caller give something up while a search works on helper threads and the
// calling thread waits with them: the Python layer releases the interpreter lock
// there. Called at most once per call of simplify, and only on that stretch,
// which ordinary units never reach. Nothing is handed back: once simplify has
// returned, the caller takes back what it gave up, in a place of its choosing
// (a thread may be ended while it re-takes the interpreter lock).
struct StepAside {
  void (*call)(void* context) = nullptr;
  void* context = nullptr;
};

// Drops the units whose contributions cancel as a group, without bringing in
// any unit the collection does not hold. May run the bounded mapping search.
error::Result<UnitCollection> simplify(const UnitCollection& c, const StepAside& step_aside = {});

}  // namespace quarmel::unit
