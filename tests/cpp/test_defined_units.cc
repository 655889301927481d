// Units defined once by name and symbol: read in every text afterwards, refused where they
// would change what a text reads as, never stale in the table of parsed texts, and safe while
// other threads read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "catalogue/defined_units.hh"
#include "catalogue/lookup.hh"
#include "quantity/construction.hh"
#include "unit/parsed_texts.hh"
#include "unit/parser.hh"

namespace quarmel::quantity {
namespace {

QuarmelRecord metres(double value) {
  auto m = from_unit_text("m");
  EXPECT_TRUE(m.ok());
  QuarmelRecord r = *m;
  r.value = value;
  return r;
}

bool holds(const unit::UnitCollection& c, std::string_view name) {
  for (const unit::UnitEntry& e : c.units) {
    if (e.unit.name() == name) return true;
  }
  return false;
}

std::string refusal(std::string_view name, std::string_view abbr, const QuarmelRecord& d) {
  auto made = define(name, abbr, d);
  EXPECT_FALSE(made.ok()) << name << " " << abbr;
  return made.ok() ? std::string() : made.error().message();
}

TEST(DefinedUnits, ReadByNameAndSymbolInEveryTextAfterwards) {
  // Looked up first: the failure is remembered by the table of parsed texts.
  EXPECT_FALSE(unit::parsed_unit("glorp").has_value());
  EXPECT_FALSE(unit::parsed_unit("glp/s").has_value());
  auto made = define("glorp", "glp", metres(1.5));
  ASSERT_TRUE(made.ok()) << made.error().message();
  for (const std::string_view text : {"glorp", "glp", "glp/s", "kg.glorp2", "glp^2/s"}) {
    SCOPED_TRACE(text);
    const auto parsed = unit::parsed_unit(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(holds(**parsed, "glorp"));
  }
  const auto one = unit::unit_defs::search_for_unit_name("glp");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->name(), "glorp");
  EXPECT_EQ(one->symbol(), "glp");
  EXPECT_EQ(one->scale(), 1.5);
  EXPECT_EQ(one->offset(), 0.0);
  // Not prefixable, and not part of the catalogue that pickles refer to.
  EXPECT_FALSE(unit::unit_defs::search_for_unit_name("kglp").has_value());
  EXPECT_FALSE(unit::unit_defs::search_for_unit_name("kiloglorp").has_value());
  EXPECT_FALSE(unit::unit_defs::search_for_catalogue_unit_name("glorp").has_value());
  // The same definition again is the same unit; another is refused.
  auto again = define("glorp", "glp", metres(1.5));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(&(*again->unit->units.begin()).unit.def(), &one->def());
  EXPECT_EQ(refusal("glorp", "glp", metres(2.0)),
            "Unit glorp (glp) cannot be defined: 'glorp' already names a defined unit of "
            "another definition");
  EXPECT_EQ(refusal("glorpish", "glp", metres(1.5)),
            "Unit glorpish (glp) cannot be defined: 'glp' already names a defined unit of "
            "another definition");
  EXPECT_EQ(refusal("glorp", "gl", metres(1.5)),
            "Unit glorp (gl) cannot be defined: 'glorp' already names a defined unit of "
            "another definition");
}

TEST(DefinedUnits, RefusedWhereATextWouldReadOtherwise) {
  struct Case {
    const char* name;
    const char* abbr;
    const char* reason;
  };
  const Case kCases[] = {
      {"meter", "mtr", "'meter' is a catalogue word"},
      {"blurb", "Meter", "'Meter' differs from the catalogue word 'meter' only in case"},
      {"blurb", "mm", "'mm' is a prefixed catalogue word"},
      {"blurb", "kft", "'kft' is a prefixed catalogue word"},
      {"blurb", "kiloAU", "'kiloAU' is a prefixed catalogue word"},
      {"blurb", "m\u00b0C", "'m\u00b0C' is a prefixed catalogue word"},
      {"blurb", "meters", "'meters' already reads as a unit"},
      {"blurb", "\u00b5s", "'\u00b5s' already reads as a unit"},
      {"blurb", "KG", "'KG' differs from the catalogue word 'kg' only in case"},
      {"Blurb", "dB", "'dB' is a catalogue word"},
      {"blurb", "", "a name or symbol cannot be empty"},
      {"blurb", "a b", "'a b' holds a character"},
      {"blurb", "b2", "'b2' holds a character"},
      {"blurb", "b.c", "'b.c' holds a character"},
      {"blurb", "b/c", "'b/c' holds a character"},
      {"blurb", "b\u00b7c", "'b\u00b7c' holds a character"},
      {"blurb", "b\u00b2", "'b\u00b2' holds a character"},
      {"blurb", "(b)", "'(b)' holds a character"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.abbr);
    const std::string message = refusal(c.name, c.abbr, metres(1.0));
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(
        message.rfind(std::string("Unit ") + c.name + " (" + c.abbr + ") cannot be defined: ", 0),
        0u);
  }
  EXPECT_NE(refusal(std::string(65, 'z'), "zz", metres(1.0)).find("at most 64 bytes"),
            std::string::npos);
  for (const double bad : {0.0, -1.0, 1.0 / 0.0}) {
    EXPECT_NE(refusal("blurb", "blb", metres(bad)).find("positive, finite"), std::string::npos);
  }
  // Nothing refused was defined.
  EXPECT_FALSE(unit::unit_defs::search_for_unit_name("blurb").has_value());
}

// Threads read texts while units are defined: a text reads as nothing or as its unit, never
// as anything else, and once its definition is known to be made, always as its unit.
TEST(DefinedUnits, DefinitionsRacingReadsGiveNoStaleOrTornResult) {
  constexpr int kWords = 24;
  std::vector<std::string> words;
  for (int i = 0; i < kWords; ++i) words.push_back("racewd" + std::string(1, char('a' + i)));
  std::atomic<int> defined{0};
  std::atomic<bool> failed{false};
  const auto reader = [&] {
    while (defined.load(std::memory_order_acquire) < kWords) {
      const int known = defined.load(std::memory_order_acquire);
      for (int i = 0; i < kWords; ++i) {
        const std::string text = words[std::size_t(i)] + "/s";
        const auto parsed = unit::parsed_unit(text);
        if (i < known && !parsed) failed = true;  // stale: defined before this read began
        if (parsed && !holds(**parsed, words[std::size_t(i)])) failed = true;
      }
    }
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) readers.emplace_back(reader);
  for (int i = 0; i < kWords; ++i) {
    ASSERT_TRUE(define(words[std::size_t(i)], words[std::size_t(i)], metres(i + 1.0)).ok());
    defined.store(i + 1, std::memory_order_release);
    std::this_thread::yield();
  }
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(failed.load());
}

// The table of defined units is bounded; run in a child process, so that this process keeps
// room for the other tests.
TEST(DefinedUnitsDeathTest, TheTableIsBounded) {
  EXPECT_EXIT(
      {
        std::size_t made = 0;
        for (std::size_t i = 0; i < 2 * unit::unit_defs::kMaxDefinedUnits; ++i) {
          std::string word = "bnd";
          for (std::size_t n = i; n > 0 || word.size() == 3; n /= 26) word += char('a' + n % 26);
          auto r = define(word, word, metres(1.0));
          if (!r.ok()) {
            const bool bound = r.error().message().find(
                                   "no more than 256 units can be "
                                   "defined") != std::string::npos;
            const bool full =
                unit::unit_defs::defined_units_generation() == unit::unit_defs::kMaxDefinedUnits;
            std::_Exit(bound && full && made > 0 ? 0 : 1);
          }
          ++made;
        }
        std::_Exit(2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarmel::quantity
