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
// An index of the catalogue's words by length, and a cheap lower bound of the distance, leave
// only a few candidates to compare in full: an unreadable text costs microseconds.
std::vector<std::string> closest_unit_words(std::string_view word, std::size_t limit);

// The same answer from a comparison with every word: the reference the index is tested
// against.
std::vector<std::string> closest_unit_words_by_scan(std::string_view word, std::size_t limit);

inline constexpr std::size_t kMaxSuggestedWord = 64;

}  // namespace quarmel::unit::unit_defs

namespace quarmel::constant {

// Up to `limit` constants whose name, alias or symbol is closest to `word` by the same edit
// distance and bound as unit words, only those at the smallest distance found. Each is given
// as the word that came nearest and, when that is not the name itself, its name ("hbar",
// "reduced planck's constant"), nearest first.
std::vector<std::string> closest_constant_words(std::string_view word, std::size_t limit);

}  // namespace quarmel::constant
