// Nearest catalogue words by edit distance, for the note of a unit text that cannot be read.
#include "catalogue/suggest.hh"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {

namespace {

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Optimal string alignment distance over bytes (a swap of two neighbours is one edit), with
// case folded or not. Both texts are at most a few dozen bytes long.
std::size_t distance(std::string_view a, std::string_view b, bool fold) {
  constexpr std::size_t kMax = kMaxSuggestedWord + 64;
  if (a.size() > kMax || b.size() > kMax) return kMax;
  const auto same = [&](char x, char y) { return fold ? lower(x) == lower(y) : x == y; };
  std::array<std::size_t, kMax + 1> before{}, previous{}, row{};
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    before = previous;
    previous = row;
  }
  return previous[b.size()];
}

struct Candidate {
  std::size_t folded;  // distance ignoring case
  std::size_t exact;   // distance with case
  std::size_t order;   // the order the candidate was found in, for a stable answer
  std::string text;    // the word that reads as the unit
};

// Every name, symbol and alias of the catalogue, in table order.
template <class Visit>
void each_word(Visit&& visit) {
  for (const UnitDef& row : kBaseUnits) {
    visit(row.symbol, true);
    visit(row.name, false);
  }
  for (const UnitDef& row : kUnitTable) {
    visit(row.symbol, true);
    visit(row.name, false);
  }
  for (const AliasDef& row : kAliases) visit(row.alias, false);
}

bool starts_with_folded(std::string_view text, std::string_view start) noexcept {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (lower(text[i]) != lower(start[i])) return false;
  }
  return true;
}

// A word with no letter at all ("2", "55") is not a misspelt unit: nothing is suggested.
bool has_letter(std::string_view word) noexcept {
  for (const char c : word) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || (lower(c) >= 'a' && lower(c) <= 'z')) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> closest_unit_words(std::string_view typed_word, std::size_t limit) {
  std::vector<std::string> out;
  // The micro sign and Greek mu stand for the prefix "u".
  std::string normalised;
  for (const std::string_view micro : {std::string_view("\u00b5"), std::string_view("\u03bc")}) {
    if (normalised.empty() && typed_word.starts_with(micro)) {
      normalised.append("u").append(typed_word.substr(micro.size()));
    }
  }
  if (normalised.empty()) normalised.assign(typed_word);
  const std::string_view word = normalised;
  if (word.empty() || word.size() > kMaxSuggestedWord || limit == 0 || !has_letter(word)) {
    return out;
  }
  const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);

  std::vector<Candidate> found;
  // `typed` is compared with `catalogue_word`; `text` is what would read as the unit.
  const auto consider = [&](std::string_view typed, std::string_view catalogue_word,
                            std::string text, std::size_t penalty) {
    // The distance is at least the difference in length.
    const std::size_t gap = typed.size() > catalogue_word.size()
                                ? typed.size() - catalogue_word.size()
                                : catalogue_word.size() - typed.size();
    if (gap > allowed) return;
    std::size_t folded = distance(typed, catalogue_word, true);
    if (penalty != 0 && distance(word, text, true) == 0) folded = penalty = 0;  // "KM" for "km"
    if (folded + penalty > allowed) return;
    found.push_back({folded + penalty, distance(word, text, false), found.size(), std::move(text)});
  };
  each_word([&](std::string_view w, bool) { consider(word, w, std::string(w), 0); });
  // A prefix the word starts with stays, though the nearest word behind it costs one more
  // edit than a whole word as near: "kmeter" is nearest "km" and "kilometer".
  for (const PrefixDef& prefix : kPrefixes) {
    for (const std::string_view p : {prefix.symbol, prefix.name}) {
      if (word.size() <= p.size() || !starts_with_folded(word, p)) continue;
      const std::string_view rest = word.substr(p.size());
      each_word([&](std::string_view w, bool is_symbol) {
        std::string text(is_symbol ? prefix.symbol : prefix.name);
        text.append(w);
        consider(rest, w, std::move(text), 1);
      });
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.folded != b.folded) return a.folded < b.folded;
    return a.exact < b.exact;
  });

  std::vector<std::string> names_given;
  for (const Candidate& c : found) {
    if (names_given.size() >= limit) break;
    const std::optional<SingleUnit> unit = search_for_unit_name(c.text);
    if (!unit) continue;
    const std::string name(unit->name());
    if (std::find(names_given.begin(), names_given.end(), name) != names_given.end()) continue;
    names_given.push_back(name);
    out.emplace_back(unit->symbol());
    if (unit->symbol() != unit->name()) out.push_back(name);
  }
  return out;
}

}  // namespace quarmel::unit::unit_defs
