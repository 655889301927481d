// LogUnit: one logarithmic ratio unit (bel, decibel, neper, semitone).
#pragma once

#include <string_view>

namespace quarmel::unit {

// The texts point into the static logarithmic table, so copies are free.
struct LogUnit {
  double base;  // the ratio that a logarithmic value of 1 stands for
  std::string_view name;
  std::string_view symbol;
};

}  // namespace quarmel::unit
