// The table of physical constants and its exact-name lookup.
#pragma once

#include <string_view>

namespace quarmel::constant {

struct ConstantDef {
  std::string_view name;
  double value;
  std::string_view unit_expression;  // parsed anew by every Quarmel.constant call
};

// Exact, case-sensitive; an alias leads to its canonical entry, never to another alias.
const ConstantDef* search_for_constant_name(std::string_view name) noexcept;

}  // namespace quarmel::constant
