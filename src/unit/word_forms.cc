// Spelling variants of one unit word, tried only where the catalogue lookup finds nothing.
#include "unit/word_forms.hh"

#include <array>
#include <cstddef>
#include <string>

#include "catalogue/lookup.hh"

namespace quarmel::unit {

namespace {

using unit_defs::search_for_unit_full_name;
using unit_defs::search_for_unit_name;

constexpr std::string_view kMicroSign = "\u00b5";  // MICRO SIGN, what keyboards type
constexpr std::string_view kGreekMu = "\u03bc";    // GREEK SMALL LETTER MU
constexpr std::string_view kOhmSign = "\u2126";    // OHM SIGN; the catalogue has capital omega
constexpr std::string_view kOmega = "\u03a9";

// Plural words are at most a few words long ("degrees Celsius", "fluid ounces"); longer
// texts are not searched, so the number of lookups per word stays small.
constexpr std::size_t kMaxPluralWords = 4;

std::optional<SingleUnit> singular_of_word(std::string_view text, std::size_t begin,
                                           std::size_t end) {
  const std::string_view word = text.substr(begin, end - begin);
  const auto with = [&](std::string_view singular) {
    std::string candidate;
    candidate.reserve(text.size());
    candidate.append(text.substr(0, begin)).append(singular).append(text.substr(end));
    return search_for_unit_full_name(candidate);
  };
  if (word == "feet") return with("foot");
  if (word.size() < 3 || word.back() != 's') return std::nullopt;
  if (auto u = with(word.substr(0, word.size() - 1))) return u;  // meters, hours
  if (word.ends_with("es")) {
    if (auto u = with(word.substr(0, word.size() - 2))) return u;  // inches
  }
  if (word.ends_with("ies")) {
    std::string y(word.substr(0, word.size() - 3));
    y.push_back('y');
    if (auto u = with(y)) return u;  // centuries
  }
  return std::nullopt;
}

// Any one word of the text may carry the plural: "degrees Celsius", "fluid ounces".
std::optional<SingleUnit> singular(std::string_view text) {
  std::size_t begin = 0;
  for (std::size_t words = 0; words < kMaxPluralWords && begin < text.size(); ++words) {
    std::size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    if (auto u = singular_of_word(text, begin, end)) return u;
    begin = end + 1;
  }
  return std::nullopt;
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0;;) {
    const std::size_t at = text.find(from, pos);
    out.append(text.substr(pos, at - pos));
    if (at == std::string_view::npos) return out;
    out.append(to);
    pos = at + from.size();
  }
}

}  // namespace

std::optional<SingleUnit> search_word_forms(std::string_view word) {
  if (word.empty()) return std::nullopt;
  for (const std::string_view micro : {kMicroSign, kGreekMu}) {
    if (word.size() > micro.size() && word.starts_with(micro)) {
      std::string ascii = "u";
      ascii.append(word.substr(micro.size()));
      if (auto u = search_for_unit_name(ascii)) return u;
      if (auto u = search_word_forms(ascii)) return u;  // "µΩ" with the ohm sign
      return std::nullopt;
    }
  }
  if (word.find(kOhmSign) != std::string_view::npos) {
    return search_for_unit_name(replaced(word, kOhmSign, kOmega));
  }
  return singular(word);
}

}  // namespace quarmel::unit
