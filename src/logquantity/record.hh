// The log quantity record: a logarithmic value in one log unit, with no Python in sight.
#pragma once

#include "catalogue/log_unit.hh"

namespace quarmel::logquantity {

// A logarithmic ratio quantity; its linear ratio is pow(unit.base, value).
struct LogQuarmelRecord {
  unit::LogUnit unit;
  double value = 1.0;
};

}  // namespace quarmel::logquantity
