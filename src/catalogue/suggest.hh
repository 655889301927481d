// The catalogue words nearest to a word that names no unit, for "did you mean" hints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarmel::unit::unit_defs {

// Up to `limit` units whose name, symbol or alias (alone or behind a prefix) is closest to
// `word` by edit distance, ignoring ASCII case, within a third of its length (at least one
// edit). Each unit is given as its symbol and its name ("hr", "hour"), nearest first; a
// symbol equal to its name is given once. Nothing for words longer than kMaxSuggestedWord.
std::vector<std::string> closest_unit_words(std::string_view word, std::size_t limit);

inline constexpr std::size_t kMaxSuggestedWord = 64;

}  // namespace quarmel::unit::unit_defs
