// Inputs chosen to defeat the engine: units that grow past the bound, NaN-scaled customs,
// long names that caches would keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "catalogue/tables.hh"
#include "quantity/construction.hh"
#include "quantity/operations.hh"
#include "unit/collection.hh"
#include "unit/parser.hh"
#include "unit/render.hh"
#include "unit/shared_collection.hh"

namespace quarmel {
namespace {

using quantity::QuarmelRecord;
using quantity::Side;

QuarmelRecord one(std::string_view text) {
  auto r = quantity::from_unit_text(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? std::move(r).value() : QuarmelRecord{};
}

QuarmelRecord custom(const std::string& name, double scale) {
  return quantity::custom(name, name, QuarmelRecord{unit::UnitRef(), scale});
}

TEST(TooManyUnits, MessageNamesTheCountAndTheBound) {
  EXPECT_EQ(error::too_many_units(1025, 1024).message(),
            "a unit of 1025 single units cannot be represented: a unit holds at most 1024");
  EXPECT_TRUE(error::too_many_units(1025, 1024).is_value_error());
}

// Switches caching off for one scope: a test that makes many large collections would
// otherwise fill the process-wide tables, which would change which path every later
// test takes.
class CachingOff {
 public:
  CachingOff() : before_(unit::cache::enabled()) { unit::cache::set_enabled(false); }
  CachingOff(const CachingOff&) = delete;
  CachingOff& operator=(const CachingOff&) = delete;
  ~CachingOff() { unit::cache::set_enabled(before_); }

 private:
  bool before_;
};

TEST(TooManyUnits, AProductChainStopsAtTheBoundWithAnError) {
  CachingOff off;
  // Every step but the last few is built by the collection algebra alone: what the
  // operations check is the step that would grow past the bound.
  unit::UnitCollection c = *one("m").unit;
  for (std::size_t i = 1; i + 2 < unit::kMaxUnits; ++i) {
    c = c * *custom("c" + std::to_string(i), 1.0 + double(i) / 4096).unit;
  }
  QuarmelRecord q{unit::UnitRef::make(std::move(c)), 1.0};
  for (std::size_t i = unit::kMaxUnits - 2; i < unit::kMaxUnits; ++i) {
    auto next = quantity::multiply(q, custom("c" + std::to_string(i), 2.0), Side::Left);
    ASSERT_TRUE(next.ok()) << i;
    q = std::move(next).value();
  }
  ASSERT_EQ(q.unit->size(), unit::kMaxUnits);
  // Growing past the bound is refused, in a product and in a quotient alike...
  for (bool divide : {false, true}) {
    const QuarmelRecord extra = custom("one too many", 3.0);
    auto r =
        divide ? quantity::divide(q, extra, Side::Left) : quantity::multiply(q, extra, Side::Left);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, error::Kind::TooManyUnits);
    EXPECT_EQ(r.error().first, std::to_string(unit::kMaxUnits + 1));
  }
  // ...while what stays within it works as before: a power, a unit already there.
  auto squared = quantity::multiply(q, q, Side::Left);
  ASSERT_TRUE(squared.ok());
  EXPECT_EQ(squared->unit->size(), unit::kMaxUnits);
  auto more_meters = quantity::multiply(q, one("m"), Side::Left);
  ASSERT_TRUE(more_meters.ok());
  EXPECT_EQ(more_meters->unit->size(), unit::kMaxUnits);
}

// Catalogue symbols with and without prefixes that each parse alone to one new unit; the
// first `count` distinct ones, joined into one expression.
std::string expression_of_distinct_units(std::size_t count) {
  std::vector<std::string> words;
  for (const unit::UnitDef& u : unit::unit_defs::kUnitTable) {
    words.emplace_back(u.symbol);
    for (const auto& p : unit::unit_defs::kPrefixes) {
      words.push_back(std::string(p.symbol) + std::string(u.symbol));
    }
  }
  unit::UnitCollection seen;
  std::string text;
  for (const std::string& w : words) {
    if (w.find_first_of("./0123456789") != std::string::npos) continue;
    auto alone = unit::from_unit_name(w);
    if (!alone || alone->size() != 1 || unit::find_unit(seen.units, alone->units[0].unit)) {
      continue;
    }
    seen.units.push_back(alone->units[0]);
    if (!text.empty()) text += '.';
    text += w;
    if (seen.size() == count) return text;
  }
  ADD_FAILURE() << "the catalogue has fewer than " << count << " distinct words";
  return text;
}

TEST(TooManyUnits, AParsedTextOfMoreUnitsThanTheBoundIsRefused) {
  CachingOff off;
  const std::string within = expression_of_distinct_units(unit::kMaxUnits);
  auto r = quantity::from_unit_text(within);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->unit->size(), unit::kMaxUnits);

  const std::string past = expression_of_distinct_units(unit::kMaxUnits + 1);
  auto refused = quantity::from_unit_text(past);
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error().kind, error::Kind::TooManyUnits);
  // The parser stops reading at the first unit past the bound, however long the text.
  auto longer = unit::from_unit_name(past + "/" + within);
  ASSERT_TRUE(longer.has_value());
  EXPECT_EQ(longer->size(), unit::kMaxUnits + 1);
}

TEST(NanScale, AProductChainRaisesOneExponentAsAPowerDoes) {
  const QuarmelRecord x = custom("x", std::numeric_limits<double>::quiet_NaN());
  QuarmelRecord q = x;
  for (int i = 2; i <= 50; ++i) {
    auto next = quantity::multiply(q, x, Side::Left);
    ASSERT_TRUE(next.ok());
    q = std::move(next).value();
    ASSERT_EQ(q.unit->size(), 1u) << unit::as_string(*q.unit);
    EXPECT_EQ(q.unit->units[0].exponent, double(i));
  }
  auto cube = quantity::power(x, quantity::dimensionless(50.0));
  ASSERT_TRUE(cube.ok());
  EXPECT_EQ(unit::as_string(*cube->unit), unit::as_string(*q.unit));
  auto gone = quantity::divide(q, q, Side::Left);
  ASSERT_TRUE(gone.ok());
  EXPECT_TRUE(gone->unit->empty());
}

// The texts of custom units count against the cache budget like everything else an
// interned collection keeps: collections of units with 64 KiB names are interned only
// while their names fit in the budget, and past it they are owned (freed with their
// last handle). Runs in a child process: it fills the budget, which would change which
// path every later test takes.
TEST(CacheBudgetDeathTest, ChargesTheNamesAndSymbolsOfTheUnitsAnInternedCollectionKeeps) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr std::size_t kNameBytes = std::size_t{64} << 10;
        const std::size_t count = 2 * unit::cache::kMaxBytes / kNameBytes;
        const std::size_t before = unit::cache::charged_bytes();
        std::size_t interned = 0;
        for (std::size_t i = 0; i < count; ++i) {
          std::string name(kNameBytes, 'n');
          name += std::to_string(i);
          const QuarmelRecord q = custom(name, 2.0);
          if (q.unit.shared().interned()) ++interned;
        }
        if (interned == 0) std::exit(2);  // the budget was full before: nothing was tested
        if (interned * kNameBytes > unit::cache::kMaxBytes) std::exit(3);
        if (unit::cache::charged_bytes() - before < interned * kNameBytes) std::exit(4);
        if (unit::cache::charged_bytes() > unit::cache::kMaxBytes) std::exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CacheBudget, UnitHeapBytesCountTheTextsOfAHeapUnitOnly) {
  const unit::SingleUnit shortname = unit::SingleUnit::make("x", "x", 0.0, 1.0, {});
  const unit::SingleUnit longname =
      unit::SingleUnit::make(std::string(1000, 'n'), std::string(500, 's'), 0.0, 1.0, {});
  EXPECT_GT(shortname.heap_bytes(), 0u);
  EXPECT_GE(longname.heap_bytes(), shortname.heap_bytes() + 1500);
  EXPECT_EQ(unit::base_unit(5).heap_bytes(), 0u);
}

}  // namespace
}  // namespace quarmel
