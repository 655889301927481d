// Unit catalogue: tables, first-match word lookup, prefixes, log units and the prefix cache.
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"

namespace quarmel::unit::unit_defs {
namespace {

// Each Dimensions holds eight exponents; from these constants length sits at index 5, mass at 4
// and time at 7, so velocity is +1 at 5 and -1 at 7.
constexpr Dimensions kDimensionless{0, 0, 0, 0, 0, 0, 0, 0};
constexpr Dimensions kTemperature{0, 0, 0, 1, 0, 0, 0, 0};
constexpr Dimensions kMass{0, 0, 0, 0, 1, 0, 0, 0};
constexpr Dimensions kLength{0, 0, 0, 0, 0, 1, 0, 0};
constexpr Dimensions kTime{0, 0, 0, 0, 0, 0, 0, 1};
constexpr Dimensions kLuminous{0, 0, 1, 0, 0, 0, 0, 0};
constexpr Dimensions kArea{0, 0, 0, 0, 0, 2, 0, 0};
constexpr Dimensions kVolume{0, 0, 0, 0, 0, 3, 0, 0};
constexpr Dimensions kVelocity{0, 0, 0, 0, 0, 1, 0, -1};
constexpr Dimensions kPressure{0, 0, 0, 0, 1, -1, 0, -2};
constexpr Dimensions kResistance{0, -2, 0, 0, 1, 2, 0, -3};
constexpr Dimensions kCurrency{1, 0, 0, 0, 0, 0, 0, 0};

// Absolute zero is -459.67 °F: the offset is -459.67 x 5/9 = -255.3722…, written out to more
// digits than a double holds so the compiler rounds it to the nearest double.
constexpr double kFahrenheitOffset = -255.37222222222222222222;

// Used only in failure messages; std::to_string prints each exponent with six decimals.
std::string dims_text(const Dimensions& d) {
  std::string out;
  for (double x : d) out += std::to_string(x) + " ";
  return out;
}

// One word and the unit it must resolve to, field by field.
struct Found {
  const char* word;
  const char* name;
  const char* symbol;
  // Scale and offset are compared with EXPECT_EQ, so they must equal the lookup's value exactly,
  // not approximately.
  double scale;
  double offset;
  Dimensions dimensions;
};

// Scales of prefixed units are written as the product the lookup must compute in doubles.
const Found kFoundCases[] = {
    {"m", "meter", "m", 1.0, 0.0, kLength},
    {"meter", "meter", "m", 1.0, 0.0, kLength},
    {"metre", "meter", "m", 1.0, 0.0, kLength},
    {"mm", "millimeter", "mm", 1.0 * 1e-3, 0.0, kLength},
    {"millimeter", "millimeter", "mm", 1.0 * 1e-3, 0.0, kLength},
    {"millimetre", "millimeter", "mm", 1.0 * 1e-3, 0.0, kLength},
    {"km", "kilometer", "km", 1.0 * 1e3, 0.0, kLength},
    {"Mm", "megameter", "Mm", 1.0 * 1e6, 0.0, kLength},
    {"fm", "femtometer", "fm", 1.0 * 1e-15, 0.0, kLength},
    {"dam", "decameter", "dam", 1.0 * 1e1, 0.0, kLength},
    {"dm", "decimeter", "dm", 1.0 * 1e-1, 0.0, kLength},
    {"dekameter", "dekameter", "dam", 1.0 * 1e1, 0.0, kLength},
    {"myriameter", "myriameter", "myriam", 1.0 * 1e4, 0.0, kLength},
    {"Gim", "gibimeter", "Gim", 1073741824.0, 0.0, kLength},
    {"yobimeter", "yobimeter", "Yim", 1208925819614629174706176.0, 0.0, kLength},
    {"da", "day", "d", 86400.0, 0.0, kTime},
    {"d", "day", "d", 86400.0, 0.0, kTime},
    {"md", "milliday", "md", 86400.0 * 1e-3, 0.0, kTime},
    {"darcy", "darcy", "d", 9.869232667160128e-13, 0.0, kArea},
    {"kg", "kilogram", "kg", 1.0, 0.0, kMass},
    {"kilogram", "kilogram", "kg", 1.0, 0.0, kMass},
    {"g", "gram", "g", 0.001, 0.0, kMass},
    {"gram", "gram", "g", 0.001, 0.0, kMass},
    {"mg", "milligram", "mg", 0.001 * 0.001, 0.0, kMass},
    {"milligram", "milligram", "mg", 0.001 * 0.001, 0.0, kMass},
    {"°C", "degree Celsius", "°C", 1.0, -273.15, kTemperature},
    {"deg C", "degree Celsius", "°C", 1.0, -273.15, kTemperature},
    {"celsius", "degree Celsius", "°C", 1.0, -273.15, kTemperature},
    {"Celsius", "degree Celsius", "°C", 1.0, -273.15, kTemperature},
    {"degree Celsius", "degree Celsius", "°C", 1.0, -273.15, kTemperature},
    {"°F", "degree Fahrenheit", "°F", 0.5555555555555556, kFahrenheitOffset, kTemperature},
    {"deg f", "degree Fahrenheit", "°F", 0.5555555555555556, kFahrenheitOffset, kTemperature},
    {"rankine", "Rankine", "°R", 0.5555555555555556, 0.0, kTemperature},
    // A zero offset lets a temperature unit take a prefix.
    {"m°R", "milliRankine", "m°R", 0.5555555555555556 * 1e-3, 0.0, kTemperature},
    {"K", "kelvin", "K", 1.0, 0.0, kTemperature},
    {"mK", "millikelvin", "mK", 1.0 * 1e-3, 0.0, kTemperature},
    {"micron", "micrometer", "um", 1.0 * 1e-6, 0.0, kLength},
    {"um", "micrometer", "um", 1.0 * 1e-6, 0.0, kLength},
    {"cc", "milliliter", "mL", 0.001 * 1e-3, 0.0, kVolume},
    {"mL", "milliliter", "mL", 0.001 * 1e-3, 0.0, kVolume},
    {"mmHg", "millimeter of mercury", "mmHg", 133322.387415 * 0.001, 0.0, kPressure},
    {"kiloAU", "kiloastronomical unit", "kua", 149597870700.0 * 1e3, 0.0, kLength},
    {"AU", "astronomical unit", "ua", 149597870700.0, 0.0, kLength},
    // An alias is applied to the rest after a prefix name.
    {"kilodegree", "kilodegree (angle)", "k°", 0.017453292519943295 * 1e3, 0.0, kDimensionless},
    {"min", "minute", "min", 60.0, 0.0, kTime},
    {"pt", "pint", "pt", 0.00047317647299999996, 0.0, kVolume},
    {"nmi", "nautical mile", "nmi", 1852.0, 0.0, kLength},
    {"cd", "candela", "cd", 1.0, 0.0, kLuminous},
    {"c", "light speed", "c", 299792458.0, 0.0, kVelocity},
    {"ha", "hectare", "ha", 10000.0, 0.0, kArea},
    {"ft", "foot", "ft", 0.3048, 0.0, kLength},
    {"y", "year", "y", 31556925.9746784, 0.0, kTime},
    {"Ω", "ohm", "Ω", 1.0, 0.0, kResistance},
    {"kΩ", "kiloohm", "kΩ", 1.0 * 1e3, 0.0, kResistance},
    {"Å", "angstrom", "Å", 1e-10, 0.0, kLength},
    {"¢", "cent", "¢", 0.01, 0.0, kCurrency},
    {"fl oz", "fluid ounce", "fl oz", 2.9573529562499998e-05, 0.0, kVolume},
    {"millenium", "millennium", "millenium", 31556925974.678402, 0.0, kTime},
    {"ly", "lightyear", "ly", 9460730472580800.0, 0.0, kLength},
    {"pc", "parsec", "pc", 30856775814913672.0, 0.0, kLength},
    {"slug", "slug", "slug", 14.593902937206364, 0.0, kMass},
};

// Each word must resolve, and its name, symbol, exact scale, exact offset and dimensions must all
// match the expected row.
TEST(SearchForUnitName, ResolvesWordsToTheirCanonicalUnits) {
  for (const Found& c : kFoundCases) {
    SCOPED_TRACE(c.word);
    std::optional<SingleUnit> u = search_for_unit_name(c.word);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->name(), c.name);
    EXPECT_EQ(u->symbol(), c.symbol);
    EXPECT_EQ(u->scale(), c.scale);
    EXPECT_EQ(u->offset(), c.offset);
    EXPECT_TRUE(single_unit::identical_dimensions(u->dimensions(), c.dimensions))
        << dims_text(u->dimensions());
  }
}

TEST(SearchForUnitName, RejectsWordsWithoutAReading) {
  const char* const kMissing[] = {
      // Offset units take no prefix, and the search stops there.
      "m°C",
      "millidegree Celsius",
      "kilodeg C",
      "m°F",
      "kilodegree Fahrenheit",
      "kilocelsius",
      // No case folding, no trimming, no empty word.
      "Meter",
      " m",
      "m ",
      "",
      "MILLImeter",
      "deg  C",
      "Deg C",
      // Aliases never apply to the rest after a prefix symbol, even when the alias leads
      // to a name that is also a symbol ("calendar year", "gill", "rod").
      "kAU",
      "mdeg",
      "mdeg C",
      "kcommon year",
      "mteacup",
      "kpole",
      // One prefix only; micrometer is reachable only through a prefix.
      "kilomicron",
      "mmm",
      "kkm",
      "micrometer2",
      "kilomilligram",
      // A word starting with a prefix name never falls back to that prefix's symbol.
      "myriam",
      "kilom",
      // Symbols are not names and names are not symbols.
      "mmeter",
      "millim",
      "mM",
  };
  // Each rejected word must give an empty optional, not a unit with some fallback reading.
  for (const char* word : kMissing) {
    EXPECT_FALSE(search_for_unit_name(word).has_value()) << "'" << word << "'";
  }
}

// Addresses are compared, so this holds only if def() refers to the table entry itself; a record
// with equal fields stored elsewhere would fail.
TEST(SearchForUnitName, CatalogueRowsAreTheStaticRecords) {
  EXPECT_EQ(&search_for_unit_name("m")->def(), &kBaseUnits[5]);
  EXPECT_EQ(&search_for_unit_name("kilogram")->def(), &kBaseUnits[4]);
  EXPECT_EQ(&search_for_unit_name("g")->def(), &kUnitTable[0]);
  EXPECT_EQ(&search_for_unit_name("d")->def(), &kUnitTable[25]);
  EXPECT_EQ(&search_for_unit_name("darcy")->def(), &kUnitTable[80]);
  EXPECT_EQ(&search_for_unit_name("link")->def(), &kUnitTable[127]);
}

// EXPECT_EQ alone would accept -0.0 because -0.0 == 0.0, so signbit is checked as well to require
// a positive zero.
TEST(SearchForUnitName, PrefixedUnitHasPositiveZeroOffset) {
  for (const char* word : {"mm", "mK", "m°R", "kilodegree"}) {
    std::optional<SingleUnit> u = search_for_unit_name(word);
    ASSERT_TRUE(u.has_value()) << word;
    EXPECT_EQ(u->offset(), 0.0) << word;
    EXPECT_FALSE(std::signbit(u->offset())) << word;
  }
}

TEST(SearchForUnitName, PrefixedUnitEqualsOneBuiltFromTheTables) {
  // The expected unit is built from the base meter row's scale times 1e-3 with a zero offset; the
  // lookup must equal it and hash the same, whichever of the three spellings is used.
  SingleUnit built = SingleUnit::make("millimeter", "mm", 0.0, kBaseUnits[5].scale * 1e-3, kLength);
  for (const char* word : {"mm", "millimeter", "millimetre"}) {
    std::optional<SingleUnit> u = search_for_unit_name(word);
    ASSERT_TRUE(u.has_value()) << word;
    EXPECT_EQ(*u, built) << word;
    EXPECT_EQ(u->hash(), built.hash()) << word;
  }
  // deca and deka share their symbol but give differently named units.
  EXPECT_FALSE(*search_for_unit_name("dam") == *search_for_unit_name("dekameter"));
}

// Looking up a prefixed word twice, or by its prefix name instead of its symbol, must give the
// same record address, while another prefix on the same row must give a different one.
TEST(SearchForUnitName, RepeatedPrefixedLookupSharesOneRecord) {
  std::optional<SingleUnit> first = search_for_unit_name("km");
  std::optional<SingleUnit> second = search_for_unit_name("km");
  std::optional<SingleUnit> by_name = search_for_unit_name("kilometer");
  ASSERT_TRUE(first && second && by_name);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(&first->def(), &second->def());
  // The prefix's name and symbol lead to the same (prefix, record) pair.
  EXPECT_EQ(&first->def(), &by_name->def());
  // Different prefixes of the same record are different units.
  EXPECT_NE(&first->def(), &search_for_unit_name("mm")->def());
}

// Many threads race to fill the same empty cache slots; every one must see the same unit.
TEST(SearchForUnitName, ConcurrentPrefixedLookupsAgree) {
  // Words are built from whatever these two rows hold, so the expected names and scales follow the
  // table rather than being written out here.
  const UnitDef& liter = kUnitTable[29];
  const UnitDef& pascal = kUnitTable[5];
  struct Expected {
    std::string word;
    std::string name;
    double scale;
  };
  std::vector<Expected> words;
  for (const PrefixDef& p : kPrefixes) {
    // The expected scale for a prefixed second is the prefix factor alone.
    words.push_back({std::string(p.name) + "second", std::string(p.name) + "second", p.factor});
    words.push_back({std::string(p.name) + std::string(liter.name),
                     std::string(p.name) + std::string(liter.name), liter.scale * p.factor});
    // Words by symbol. "myria" is left out because its name and symbol coincide, "deka"
    // because its symbol reads as the earlier "deca".
    if (p.name != "myria" && p.name != "deka") {
      // A word by symbol must still produce the name formed from the prefix name and the row's
      // name.
      words.push_back({std::string(p.symbol) + "Pa", std::string(p.name) + std::string(pascal.name),
                       pascal.scale * p.factor});
    }
  }

  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kRounds = 20;
  // seen keeps the record address of every lookup in order round * words.size() + i; results keeps
  // only the units from round 0.
  std::vector<std::vector<const UnitDef*>> seen(kThreads);
  std::vector<std::vector<std::optional<SingleUnit>>> results(kThreads);
  // The latch releases all threads together, so their first lookups of each word contend for the
  // same empty slots.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t round = 0; round < kRounds; ++round) {
        for (const Expected& e : words) {
          std::optional<SingleUnit> u = search_for_unit_name(e.word);
          if (round == 0) results[t].push_back(u);
          // A failed lookup records nullptr so indexes stay aligned, and it then fails the
          // comparison with the reference address.
          seen[t].push_back(u ? &u->def() : nullptr);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();

  for (std::size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(words[i].word);
    // Thread 0's first-round result is the reference; every thread in every round must give an
    // equal unit and the same record address.
    const std::optional<SingleUnit>& ref = results[0][i];
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->name(), words[i].name);
    EXPECT_EQ(ref->scale(), words[i].scale);
    for (std::size_t t = 0; t < kThreads; ++t) {
      ASSERT_TRUE(results[t][i].has_value());
      EXPECT_EQ(*results[t][i], *ref);
      for (std::size_t round = 0; round < kRounds; ++round) {
        EXPECT_EQ(seen[t][round * words.size() + i], &ref->def());
      }
    }
  }
}

// A plain transcription of the lookup rules with linear first-match scans; the real lookup
// (indexes, candidate prefixes, cache) must agree with it on every word.
namespace reference {

// Base units come before the unit table, matching the first-match order the scans below rely on;
// the list is built once on first use.
const std::vector<const UnitDef*>& records() {
  static const std::vector<const UnitDef*> all = [] {
    std::vector<const UnitDef*> out;
    for (const UnitDef& u : kBaseUnits) out.push_back(&u);
    for (const UnitDef& u : kUnitTable) out.push_back(&u);
    return out;
  }();
  return all;
}

// Only the first matching alias is applied, and only once; text with no alias is returned
// unchanged.
std::string_view alias(std::string_view text) {
  for (const AliasDef& a : kAliases) {
    if (a.alias == text) return a.canonical;
  }
  return text;
}

const UnitDef* by_name(std::string_view text) {
  for (const UnitDef* u : records()) {
    if (u->name == text) return u;
  }
  return nullptr;
}

const UnitDef* by_symbol(std::string_view text) {
  for (const UnitDef* u : records()) {
    if (u->symbol == text) return u;
  }
  return nullptr;
}

// Order matters: alias, then exact name, then exact symbol, then prefixes in table order. For each
// prefix a name match takes the alias-plus-name route, and only if the word does not start with
// the prefix name is the symbol route tried, with no alias. For example, "myriam" starts with
// "myria" but "m" is not a name, so that prefix's symbol route is never tried.
std::optional<SingleUnit> search(std::string_view text) {
  text = alias(text);
  if (const UnitDef* u = by_name(text)) return SingleUnit::from_static(*u);
  if (const UnitDef* u = by_symbol(text)) return SingleUnit::from_static(*u);
  for (const PrefixDef& p : kPrefixes) {
    const UnitDef* u = nullptr;
    if (text.starts_with(p.name)) {
      u = by_name(alias(text.substr(p.name.size())));
    } else if (text.starts_with(p.symbol)) {
      u = by_symbol(text.substr(p.symbol.size()));
    }
    // A prefix whose rest finds no row is skipped, and the next prefix is tried.
    if (u == nullptr) continue;
    // The first prefix whose rest finds a row decides the result: "m°C" splits as milli plus the
    // Celsius row, whose offset is not zero, so the search ends empty instead of trying later
    // prefixes.
    if (u->offset != 0.0) return std::nullopt;
    // The prefixed unit joins the prefix name to the row name and the prefix symbol to the row
    // symbol, takes a literal 0.0 offset and multiplies the row scale by the prefix factor.
    return SingleUnit::make(std::string(p.name) + std::string(u->name),
                            std::string(p.symbol) + std::string(u->symbol), 0.0,
                            u->scale * p.factor, u->dimensions);
  }
  return std::nullopt;
}

}  // namespace reference

TEST(SearchForUnitName, AgreesWithPlainScansOnEveryCatalogueWord) {
  // Stems are every row name, every row symbol and every alias, plus a few empty, spaced or
  // malformed words.
  std::vector<std::string> stems;
  for (const UnitDef* u : reference::records()) {
    stems.emplace_back(u->name);
    stems.emplace_back(u->symbol);
  }
  for (const AliasDef& a : kAliases) stems.emplace_back(a.alias);
  stems.insert(stems.end(), {"", " ", "x", "mm", "kilomicron", "°", "\xc2", "m ", " m"});
  // The empty head makes the unprefixed stems part of the sweep too; every head is joined to every
  // stem.
  std::vector<std::string> heads = {""};
  for (const PrefixDef& p : kPrefixes) {
    heads.emplace_back(p.name);
    heads.emplace_back(p.symbol);
  }
  std::size_t found = 0;
  for (const std::string& head : heads) {
    for (const std::string& stem : stems) {
      const std::string word = head + stem;
      std::optional<SingleUnit> expected = reference::search(word);
      std::optional<SingleUnit> actual = search_for_unit_name(word);
      // ASSERT stops the sweep at the first disagreement, so the message names the word that split
      // the two lookups.
      ASSERT_EQ(actual.has_value(), expected.has_value()) << "'" << word << "'";
      if (!expected) continue;
      ++found;
      ASSERT_EQ(*actual, *expected) << "'" << word << "' gave " << actual->name();
    }
  }
  // Most combinations of a prefix and a catalogue word do resolve.
  EXPECT_GT(found, heads.size() * stems.size() / 2);
}

// Names are also looked up as symbols and symbols as names, so the internal indexes must agree
// with the plain scans on cross-kind misses as well as on hits.
TEST(QueryUnitNames, AgreesWithPlainScans) {
  for (const UnitDef* u : reference::records()) {
    EXPECT_EQ(query_unit_names_internal(u->name, false), reference::by_name(u->name));
    EXPECT_EQ(query_unit_symbols_internal(u->symbol), reference::by_symbol(u->symbol));
    EXPECT_EQ(query_unit_names_internal(u->symbol, false), reference::by_name(u->symbol));
    EXPECT_EQ(query_unit_symbols_internal(u->name), reference::by_symbol(u->name));
  }
  for (const AliasDef& a : kAliases) {
    // With aliases on, an alias must find its canonical row; with them off it is treated as an
    // ordinary name.
    EXPECT_EQ(query_unit_names_internal(a.alias, true), reference::by_name(a.canonical));
    EXPECT_EQ(query_unit_names_internal(a.alias, false), reference::by_name(a.alias));
  }
}

TEST(QueryUnitNames, AppliesAliasesOnlyWhenAsked) {
  EXPECT_EQ(query_unit_names_internal("meter", false), &kBaseUnits[5]);
  EXPECT_EQ(query_unit_names_internal("metre", true), &kBaseUnits[5]);
  EXPECT_EQ(query_unit_names_internal("metre", false), nullptr);
  // kUnitTable[17] is the Celsius row, the one the offset check below expects to carry -273.15.
  EXPECT_EQ(query_unit_names_internal("deg C", true), &kUnitTable[17]);
  // Canonical names that are not rows resolve to nothing here.
  EXPECT_EQ(query_unit_names_internal("micron", true), nullptr);
  EXPECT_EQ(query_unit_names_internal("cc", true), nullptr);
  // A symbol is not a name.
  EXPECT_EQ(query_unit_names_internal("kg", true), nullptr);
  EXPECT_EQ(query_unit_names_internal("degree Celsius", false), &kUnitTable[17]);
}

// "d" must find kUnitTable[25] (day) rather than kUnitTable[80] (darcy), which shares that symbol
// but comes later.
TEST(QueryUnitSymbols, FindsTheFirstRowAndNeverAnAlias) {
  EXPECT_EQ(query_unit_symbols_internal("kg"), &kBaseUnits[4]);
  EXPECT_EQ(query_unit_symbols_internal("cd"), &kBaseUnits[2]);
  EXPECT_EQ(query_unit_symbols_internal("d"), &kUnitTable[25]);
  EXPECT_EQ(query_unit_symbols_internal("°C"), &kUnitTable[17]);
  // A symbol may contain spaces and parentheses and still has to match exactly.
  EXPECT_EQ(query_unit_symbols_internal("hundredweight (imp)"), &kUnitTable[118]);
  EXPECT_EQ(query_unit_symbols_internal("AU"), nullptr);
  EXPECT_EQ(query_unit_symbols_internal("meter"), nullptr);
  EXPECT_EQ(query_unit_symbols_internal(""), nullptr);
}

// Every pair of names across both tables is compared, so a duplicate anywhere fails; in the unit
// table only rows 17 and 70 may have a non-zero offset.
TEST(CatalogueTables, NamesAreUniqueAndOnlyTheTemperaturesHaveOffsets) {
  std::vector<std::string_view> names;
  for (const UnitDef& u : kBaseUnits) names.push_back(u.name);
  for (const UnitDef& u : kUnitTable) names.push_back(u.name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  }
  for (std::size_t i = 0; i < kUnitTable.size(); ++i) {
    const double expected = i == 17 ? -273.15 : i == 70 ? kFahrenheitOffset : 0.0;
    EXPECT_EQ(kUnitTable[i].offset, expected) << kUnitTable[i].name;
  }
}

// Every alias must resolve through the full search to a unit named by its canonical text, which
// may be a prefixed unit rather than a row.
TEST(CatalogueTables, AliasTargetsAreRowsOrPrefixedRows) {
  for (const AliasDef& a : kAliases) {
    SCOPED_TRACE(std::string(a.alias));
    std::optional<SingleUnit> u = search_for_unit_name(a.alias);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->name(), a.canonical);
  }
}

// An empty prefix name or symbol would make the search's starts_with check true for every word.
TEST(CatalogueTables, PrefixNamesAndSymbolsAreNeverEmpty) {
  for (const PrefixDef& p : kPrefixes) {
    EXPECT_FALSE(p.name.empty());
    EXPECT_FALSE(p.symbol.empty()) << p.name;
  }
}

// The first eight prefixes are the binary ones: index 0 is 2^10 = 1024 and index 7 is 2^80, the
// yobi factor in the cases above.
TEST(CatalogueTables, BinaryPrefixesAreExactPowersOfTwo) {
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(kPrefixes[i].factor, std::ldexp(1.0, 10 * static_cast<int>(i + 1)))
        << kPrefixes[i].name;
  }
  // Index 8 is the first decimal prefix and index 33 the last, so the decimal ones run from 1e30
  // down to 1e-30.
  EXPECT_EQ(kPrefixes[8].factor, 1e30);
  EXPECT_EQ(kPrefixes[33].factor, 1e-30);
}

TEST(SearchForLogUnitName, MatchesExactNamesAndSymbols) {
  struct Case {
    const char* word;
    const char* name;
    const char* symbol;
    double base;
  };
  const Case kCases[] = {
      {"B", "bel", "B", 10.0},
      {"bel", "bel", "B", 10.0},
      {"dB", "decibel", "dB", 1.2589254117941673},
      {"decibel", "decibel", "dB", 1.2589254117941673},
      {"Np", "neper", "Np", 2.718281828459045},
      {"neper", "neper", "Np", 2.718281828459045},
      {"stn", "semitone", "stn", 1.0594630943592953},
      {"semitone", "semitone", "stn", 1.0594630943592953},
  };
  for (const Case& c : kCases) {
    std::optional<LogUnit> u = search_for_log_unit_name(c.word);
    ASSERT_TRUE(u.has_value()) << c.word;
    EXPECT_EQ(u->name, c.name);
    EXPECT_EQ(u->symbol, c.symbol);
    EXPECT_EQ(u->base, c.base);
  }
  // The bases must equal these library calls exactly, so the tables hold the same doubles std::pow
  // and std::exp return.
  EXPECT_EQ(search_for_log_unit_name("dB")->base, std::pow(10.0, 0.1));
  EXPECT_EQ(search_for_log_unit_name("Np")->base, std::exp(1.0));
}

// Log units match exact names and symbols only: no case folding, no trimming, no plurals and no
// prefixes.
TEST(SearchForLogUnitName, RejectsEverythingElse) {
  for (const char* word : {"", "db", "DB", "Bel", "BEL", "decibels", " dB", "dB ", "mB", "kB",
                           "kilobel", "millineper", "cB", "m", "deg", "metre", "semitones"}) {
    EXPECT_FALSE(search_for_log_unit_name(word).has_value()) << "'" << word << "'";
  }
}

}  // namespace
}  // namespace quarmel::unit::unit_defs
