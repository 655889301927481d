// The indexed nearest-word search gives exactly the answers of a comparison with every
// catalogue word, on misspellings of every word of the catalogue and on random texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/suggest.hh"
#include "catalogue/tables.hh"
#include "seeded_random.hh"

namespace quarmel::unit::unit_defs {
namespace {

// Every name, symbol and alias of the catalogue.
std::vector<std::string> catalogue_words() {
  std::vector<std::string> words;
  for (const UnitDef& row : kBaseUnits) {
    words.emplace_back(row.name);
    words.emplace_back(row.symbol);
  }
  for (const UnitDef& row : kUnitTable) {
    words.emplace_back(row.name);
    words.emplace_back(row.symbol);
  }
  for (const AliasDef& row : kAliases) words.emplace_back(row.alias);
  return words;
}

// The misspellings people make, one kind per word in turn, so every kind meets words of
// every length: a dropped, doubled, swapped or wrong letter, the wrong case, a prefix
// before the word (right or wrong case), a letter too many at the end.
std::string misspelt(const std::string& word, std::size_t kind, std::size_t at) {
  std::string out = word;
  const std::size_t i = word.empty() ? 0 : at % word.size();
  switch (kind % 9) {
    case 0:
      if (!out.empty()) out.erase(i, 1);
      break;
    case 1:
      if (!out.empty()) out.insert(i, 1, out[i]);
      break;
    case 2:
      if (out.size() > 1) std::swap(out[i % (out.size() - 1)], out[i % (out.size() - 1) + 1]);
      break;
    case 3:
      if (!out.empty()) out[i] = out[i] == 'x' ? 'q' : 'x';
      break;
    case 4:
      for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
      break;
    case 5: out = "k" + out + "s"; break;
    case 6: out = "Milli" + out; break;
    case 7: out = "\u00b5" + out.substr(out.empty() ? 0 : 1); break;
    default: out += "e"; break;
  }
  return out;
}

TEST(Suggestions, IndexGivesTheAnswersOfTheFullScan) {
  std::vector<std::string> corpus;
  const std::vector<std::string> words = catalogue_words();
  for (std::size_t w = 0; w < words.size(); ++w) {
    corpus.push_back(misspelt(words[w], w, w / 9));
    corpus.push_back(misspelt(words[w], w + 4, w / 5 + 1));
  }
  // Random texts over the letters units are made of, a few of them long.
  test_support::SeededRandom random(28);
  const std::string_view letters = "abcdefghiklmnoprstuvyzAGJKMNPTW 2_-";
  for (int n = 0; n < 200; ++n) {
    std::string text;
    const std::uint64_t length = 1 + random.below(n % 20 == 0 ? 64 : 14);
    for (std::uint64_t i = 0; i < length; ++i) text += letters[random.below(letters.size())];
    corpus.push_back(text);
  }
  std::size_t with_answers = 0;
  for (const std::string& typed : corpus) {
    const std::vector<std::string> indexed = closest_unit_words(typed, 3);
    EXPECT_EQ(indexed, closest_unit_words_by_scan(typed, 3)) << "'" << typed << "'";
    if (!indexed.empty()) ++with_answers;
  }
  // The corpus tests the answers, not only their absence.
  EXPECT_GT(with_answers, corpus.size() / 2);
  for (const std::string_view typed : {"KM", "kmeter", "Kilometre", "mmm", "sekond", "dam"}) {
    for (std::size_t limit : {1u, 2u, 5u}) {
      EXPECT_EQ(closest_unit_words(typed, limit), closest_unit_words_by_scan(typed, limit))
          << typed << " " << limit;
    }
  }
}

}  // namespace
}  // namespace quarmel::unit::unit_defs
