// Nearest catalogue words by edit distance, for the note of a unit text that cannot be read.
#include "catalogue/suggest.hh"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "catalogue/constants.hh"
#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {

namespace {

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

constexpr std::size_t kMaxDistanceText = kMaxSuggestedWord + 64;

// Optimal string alignment distance over bytes (a swap of two neighbours is one edit), with
// case folded or not. Both texts are at most a few dozen bytes long. Once the distance is
// sure to exceed `limit`, some value above `limit` is returned without finishing.
std::size_t distance(std::string_view a, std::string_view b, bool fold,
                     std::size_t limit = kMaxDistanceText) {
  constexpr std::size_t kMax = kMaxDistanceText;
  if (a.size() > kMax || b.size() > kMax) return kMax;
  const auto same = [&](char x, char y) { return fold ? lower(x) == lower(y) : x == y; };
  // Three rows, rotated by pointer: row i - 2, row i - 1 and row i.
  std::array<std::size_t, kMax + 1> rows[3];
  std::size_t* before = rows[0].data();
  std::size_t* previous = rows[1].data();
  std::size_t* row = rows[2].data();
  std::size_t previous_min = 0;
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t row_min = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
      std::size_t d = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        d = std::min(d, before[j - 2] + 1);
      }
      row[j] = d;
      row_min = std::min(row_min, d);
    }
    // Each cell of a later row comes from this row or the one before (plus at least one
    // edit): with both above the limit, so is everything that follows.
    if (row_min > limit && previous_min > limit) return limit + 1;
    previous_min = row_min;
    std::size_t* const oldest = before;
    before = previous;
    previous = row;
    row = oldest;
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

// The micro sign and Greek mu stand for the prefix "u".
std::string normalise_micro(std::string_view typed_word) {
  for (const std::string_view micro : {std::string_view("\u00b5"), std::string_view("\u03bc")}) {
    if (typed_word.starts_with(micro)) {
      return std::string("u").append(typed_word.substr(micro.size()));
    }
  }
  return std::string(typed_word);
}

// Candidates in the order of the answer: nearest ignoring case, then nearest with case, then
// in the order they were found.
void sort_candidates(std::vector<Candidate>& found) {
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.folded != b.folded) return a.folded < b.folded;
    if (a.exact != b.exact) return a.exact < b.exact;
    return a.order < b.order;
  });
}

// Up to `limit` units, each once, as symbol and name, from candidates in answer order.
std::vector<std::string> units_of(const std::vector<Candidate>& found, std::size_t limit) {
  std::vector<std::string> out;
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

// The bytes a text holds, case folded, as a set of 64 buckets. A byte of one text whose
// bucket the other text lacks needs an edit of its own (a substitution or deletion touches
// one byte, a swap none), so the count of such buckets, on either side, is a lower bound of
// the distance ignoring case: a candidate whose bound exceeds the allowed distance cannot be
// near, and is passed over without computing the distance.
std::uint64_t folded_buckets(std::string_view text) noexcept {
  std::uint64_t set = 0;
  for (const char c : text) set |= std::uint64_t{1} << (static_cast<unsigned char>(lower(c)) & 63);
  return set;
}

std::size_t bucket_bound(std::uint64_t a, std::uint64_t b) noexcept {
  return static_cast<std::size_t>(std::max(std::popcount(a & ~b), std::popcount(b & ~a)));
}

// How many bytes of each of 32 buckets a text holds, case folded (at most 255 counted). The
// same argument with counts: a substitution takes one byte from one bucket and adds one to
// another, an insertion or deletion changes one bucket by one, a swap nothing; so the larger
// of the total surplus and the total shortfall of one text's counts against the other's is a
// lower bound of the distance, and a tighter one than the sets' for long texts.
using BucketCounts = std::array<std::uint8_t, 32>;

BucketCounts bucket_counts(std::string_view text) noexcept {
  BucketCounts counts{};
  for (const char c : text) {
    std::uint8_t& n = counts[static_cast<unsigned char>(lower(c)) & 31];
    if (n < 255) ++n;
  }
  return counts;
}

std::size_t count_bound(const BucketCounts& a, const BucketCounts& b) noexcept {
  std::size_t surplus = 0, shortfall = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] > b[i]) surplus += std::size_t(a[i] - b[i]);
    if (b[i] > a[i]) shortfall += std::size_t(b[i] - a[i]);
  }
  return std::max(surplus, shortfall);
}

// The catalogue's words sorted by length, each with its bucket set and its place in
// `each_word` order: a search visits only the lengths within the allowed distance of the
// word it looks for, and of those only the words that the bucket bound does not rule out.
class WordIndex {
 public:
  struct Word {
    std::string_view text;
    std::uint64_t buckets;
    BucketCounts counts;
    std::uint32_t order;  // place in each_word order
    bool is_symbol;
  };

  WordIndex() {
    std::uint32_t order = 0;
    each_word([&](std::string_view w, bool is_symbol) {
      words_.push_back({w, folded_buckets(w), bucket_counts(w), order++, is_symbol});
    });
    std::stable_sort(words_.begin(), words_.end(),
                     [](const Word& a, const Word& b) { return a.text.size() < b.text.size(); });
    const std::size_t longest = words_.empty() ? 0 : words_.back().text.size();
    first_of_length_.assign(longest + 2, words_.size());
    for (std::size_t i = words_.size(); i-- > 0;) first_of_length_[words_[i].text.size()] = i;
    for (std::size_t n = longest + 1; n-- > 0;) {
      first_of_length_[n] = std::min(first_of_length_[n], first_of_length_[n + 1]);
    }
  }

  // The words whose length is within `gap` of `length`, in index order.
  std::span<const Word> near_length(std::size_t length, std::size_t gap) const noexcept {
    const std::size_t top = first_of_length_.size() - 1;
    const std::size_t low = std::min(length > gap ? length - gap : 0, top);
    const std::size_t high = std::min(length + gap + 1, top);
    const std::size_t begin = first_of_length_[low];
    const std::size_t end = first_of_length_[high];
    return {words_.data() + begin, end - begin};
  }

 private:
  std::vector<Word> words_;
  // first_of_length_[n]: the first word of length n or more; the last entry is the end.
  std::vector<std::size_t> first_of_length_;
};

const WordIndex& word_index() {
  static const WordIndex built;
  return built;
}

constexpr std::size_t kWordsPerPass = 1 << 16;  // above the catalogue's word count

}  // namespace

std::vector<std::string> closest_unit_words(std::string_view typed_word, std::size_t limit) {
  const std::string normalised = normalise_micro(typed_word);
  const std::string_view word = normalised;
  if (word.empty() || word.size() > kMaxSuggestedWord || limit == 0 || !has_letter(word)) {
    return {};
  }
  const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
  const WordIndex& index = word_index();

  std::vector<Candidate> found;
  // `typed` is compared with each near catalogue word; `pass` and the word's place give the
  // order in which a scan of every word would have found it; `start` is the prefix text the
  // word begins with (empty for the whole word). A scan would also meet, in the pass of a
  // prefix's other spelling ("d" for "deci"), words whose text is the typed word but for case;
  // the pass of the matching spelling finds each of them with the same cost, so the answer is
  // the same without them.
  const auto search = [&](std::string_view typed, std::size_t pass, std::string_view start,
                          std::string_view prefix_symbol, std::string_view prefix_name,
                          std::size_t penalty) {
    const std::size_t budget = allowed - penalty;
    const std::uint64_t typed_buckets = folded_buckets(typed);
    const BucketCounts typed_counts = bucket_counts(typed);
    for (const WordIndex::Word& w : index.near_length(typed.size(), budget)) {
      if (bucket_bound(typed_buckets, w.buckets) > budget) continue;
      if (count_bound(typed_counts, w.counts) > budget) continue;
      const std::size_t folded = distance(typed, w.text, true, budget);
      if (folded > budget) continue;
      const std::string_view prefix = w.is_symbol ? prefix_symbol : prefix_name;
      std::string text(prefix);
      text.append(w.text);
      // A case-only difference from a prefixed word costs nothing: "KM" for "km". (The word
      // then is the text but for case.)
      const bool case_only =
          folded == 0 && start.size() == prefix.size() && starts_with_folded(start, prefix);
      const std::size_t cost = case_only ? 0 : folded + penalty;
      found.push_back(
          {cost, distance(word, text, false), pass * kWordsPerPass + w.order, std::move(text)});
    }
  };
  search(word, 0, {}, {}, {}, 0);
  // A prefix the word starts with stays, though the nearest word behind it costs one more
  // edit than a whole word as near: "kmeter" is nearest "km" and "kilometer".
  for (std::size_t p = 0; p < kPrefixes.size(); ++p) {
    const PrefixDef& prefix = kPrefixes[p];
    const std::string_view starts[] = {prefix.symbol, prefix.name};
    for (std::size_t s = 0; s < 2; ++s) {
      const std::string_view start = starts[s];
      if (word.size() <= start.size() || !starts_with_folded(word, start)) continue;
      search(word.substr(start.size()), 1 + 2 * p + s, start, prefix.symbol, prefix.name, 1);
    }
  }
  sort_candidates(found);
  return units_of(found, limit);
}

std::vector<std::string> closest_unit_words_by_scan(std::string_view typed_word,
                                                    std::size_t limit) {
  const std::string normalised = normalise_micro(typed_word);
  const std::string_view word = normalised;
  if (word.empty() || word.size() > kMaxSuggestedWord || limit == 0 || !has_letter(word)) {
    return {};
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
  sort_candidates(found);
  return units_of(found, limit);
}

}  // namespace quarmel::unit::unit_defs

namespace quarmel::constant {

std::vector<std::string> closest_constant_words(std::string_view typed_word, std::size_t limit) {
  using unit::unit_defs::distance;
  std::vector<std::string> out;
  if (typed_word.empty() || typed_word.size() > unit::unit_defs::kMaxSuggestedWord || limit == 0 ||
      !unit::unit_defs::has_letter(typed_word)) {
    return out;
  }
  const std::size_t allowed = std::max<std::size_t>(1, typed_word.size() / 3);
  struct Near {
    std::size_t folded, exact, order;
    std::string_view word, canonical;
  };
  std::vector<Near> found;
  const auto consider = [&](std::string_view word, std::string_view canonical) {
    const std::size_t folded = distance(typed_word, word, true, allowed);
    if (folded > allowed) return;
    found.push_back({folded, distance(typed_word, word, false), found.size(), word, canonical});
  };
  // A few dozen words: a scan costs less than an index would save.
  for (const ConstantDef& c : constant_table()) consider(c.name, c.name);
  for (const ConstantAlias& a : constant_symbols()) consider(a.alias, a.canonical);
  for (const ConstantAlias& a : constant_aliases()) consider(a.alias, a.canonical);
  std::sort(found.begin(), found.end(), [](const Near& a, const Near& b) {
    if (a.folded != b.folded) return a.folded < b.folded;
    if (a.exact != b.exact) return a.exact < b.exact;
    return a.order < b.order;
  });
  std::vector<std::string_view> given;
  for (const Near& n : found) {
    // Only the nearest: one letter from "C" is every one-letter symbol, but "c" is nearer.
    if (given.size() >= limit || n.folded > found.front().folded) break;
    if (std::find(given.begin(), given.end(), n.canonical) != given.end()) continue;
    given.push_back(n.canonical);
    out.emplace_back(n.word);
    if (n.word != n.canonical) out.emplace_back(n.canonical);
  }
  return out;
}

}  // namespace quarmel::constant
