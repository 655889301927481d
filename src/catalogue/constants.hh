// The table of physical constants and its exact-name lookup.
#pragma once

#include <span>
#include <string_view>

namespace quarmel::constant {

struct ConstantDef {
  std::string_view name;
  double value;
  // Parsed anew by every Quarmel.constant call; empty for a plain number (the fine-structure
  // constant).
  std::string_view unit_expression;
};

struct ConstantAlias {
  std::string_view alias;
  std::string_view canonical;
};

// Exact, case-sensitive; an alias or a symbol ("G", "hbar", "ε0") leads to its canonical
// entry, never to another alias.
const ConstantDef* search_for_constant_name(std::string_view name) noexcept;

// The two tables in lookup order, for listings generated from them.
std::span<const ConstantDef> constant_table() noexcept;
std::span<const ConstantAlias> constant_aliases() noexcept;
std::span<const ConstantAlias> constant_symbols() noexcept;

}  // namespace quarmel::constant
