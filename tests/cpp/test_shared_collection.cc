// Shared unit collections: interning by bits, the bound, derived forms and memoised algebra.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "unit/parsed_texts.hh"
#include "unit/parser.hh"
#include "unit/render.hh"
#include "unit/shared_algebra.hh"
#include "unit/shared_collection.hh"
#include "unit/simplify.hh"

namespace quarmel::unit {
namespace {

// "" stands for the empty unit.
UnitCollection parse(const char* text) {
  if (*text == '\0') return UnitCollection{};
  auto c = from_unit_name(text);
  EXPECT_TRUE(c.has_value()) << text;
  return c ? *c : UnitCollection{};
}

// A custom unit of the given scale, as custom() makes them.
UnitCollection custom_unit(double scale) {
  return UnitCollection::from_single_unit(
      SingleUnit::make("widget", "wd", 0.0, scale, Dimensions{0, 0, 0, 0, 0, 1, 0, 0}));
}

// Runs `body` with caching switched as asked, restoring it afterwards.
template <class Body>
void with_caching(bool on, Body&& body) {
  const bool before = cache::enabled();
  cache::set_enabled(on);
  body();
  cache::set_enabled(before);
}

// The intern table taken as full for one scope: every collection not interned yet is
// owned, as past the bound.
class TableFull {
 public:
  TableFull() : before_(cache::intern_limit()) { cache::set_intern_limit(cache::interned_count()); }
  TableFull(const TableFull&) = delete;
  TableFull& operator=(const TableFull&) = delete;
  ~TableFull() { cache::set_intern_limit(before_); }

 private:
  std::size_t before_;
};

// A custom unit no other test makes, so that it is owned under TableFull.
UnitCollection fresh_unit(const std::string& name, double scale, double length = 1.0) {
  return UnitCollection::from_single_unit(
      SingleUnit::make(name, name, 0.0, scale, Dimensions{0, 0, 0, 0, 0, length, 0, 0}));
}

TEST(UnitRef, NullHandleReadsAsTheEmptyUnit) {
  UnitRef none;
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(none->scale), std::bit_cast<std::uint64_t>(1.0));
  for (double d : none->dimensions) EXPECT_EQ(std::bit_cast<std::uint64_t>(d), 0u);
  std::string scratch;
  EXPECT_EQ(none.shared().text(TextForm::Plain, scratch), as_string(UnitCollection{}));
  EXPECT_EQ(&UnitRef::make(UnitCollection{}).shared(), &none.shared());
}

TEST(UnitRef, EqualBitsInternToOneCollection) {
  UnitRef a = UnitRef::make(parse("kg.m2/s2"));
  UnitRef b = UnitRef::make(parse("kg.m2/s2"));
  ASSERT_TRUE(a.shared().interned());
  EXPECT_EQ(&a.shared(), &b.shared());
  EXPECT_TRUE(identical(*a, parse("kg.m2/s2")));
}

TEST(UnitRef, EqualValuesWithOtherBitsStayApart) {
  // -0.0 == 0.0, yet dividing by them gives opposite infinities: not one unit.
  UnitRef plus = UnitRef::make(custom_unit(0.0));
  UnitRef minus = UnitRef::make(custom_unit(-0.0));
  EXPECT_NE(&plus.shared(), &minus.shared());
  EXPECT_EQ(1.0 / plus->scale, -(1.0 / minus->scale));
  // Entry order is part of identity too.
  UnitCollection ms = parse("m.s");
  UnitCollection sm = parse("s.m");
  if (!identical(ms, sm)) {
    EXPECT_NE(&UnitRef::make(ms).shared(), &UnitRef::make(sm).shared());
  }
}

TEST(UnitRef, OwnedCollectionsAreCountedAndFreed) {
  with_caching(false, [] {
    UnitRef a = UnitRef::make(parse("km/hr"));
    EXPECT_FALSE(a.shared().interned());
    UnitRef b = a;
    UnitRef c = std::move(a);
    EXPECT_EQ(&b.shared(), &c.shared());
    a = c;
    c = UnitRef();
    EXPECT_TRUE(c->empty());
    EXPECT_TRUE(identical(*a, *b));
  });
}

TEST(SharedCollection, DerivedFormsMatchTheDirectComputation) {
  for (const char* text : {"km/m", "kg.m2/s2", "N.m/J", "ft.in/m", "W/m2.K4", "hr/s", "°C"}) {
    const UnitCollection raw = parse(text);
    const UnitRef shared = UnitRef::make(raw);
    for (int pass = 0; pass < 2; ++pass) {  // computed, then published
      auto quick = shared.shared().quick_normalisation();
      auto direct_quick = simple_simplify(raw);
      ASSERT_TRUE(quick.ok() && direct_quick.ok()) << text;
      EXPECT_TRUE(identical(**quick, *direct_quick)) << text;
      auto simplest = shared.shared().simplest_form({});
      auto direct_simplest = simplify(raw);
      ASSERT_TRUE(simplest.ok() && direct_simplest.ok()) << text;
      EXPECT_TRUE(identical(**simplest, *direct_simplest)) << text;
      std::string scratch;
      EXPECT_EQ(shared.shared().text(TextForm::Plain, scratch), as_string(raw));
      EXPECT_EQ(shared.shared().text(TextForm::Latex, scratch), as_latex(raw));
      EXPECT_EQ(shared.shared().text(TextForm::Descriptive, scratch), as_descriptive_string(raw));
    }
  }
}

TEST(SharedAlgebra, RememberedResultsMatchTheCollectionAlgebra) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  const char* texts[] = {"km", "m", "hr", "kg.m2/s2", "1/s", "°C", "ft", ""};
  for (int pass = 0; pass < 3; ++pass) {  // cold, then from the memos and the thread table
    for (const char* x : texts) {
      for (const char* y : texts) {
        const UnitCollection a = parse(x);
        const UnitCollection b = parse(y);
        const UnitRef ra = UnitRef::make(a);
        const UnitRef rb = UnitRef::make(b);
        EXPECT_TRUE(identical(*product(ra, rb), a * b)) << x << " * " << y;
        EXPECT_TRUE(identical(*quotient(ra, rb), a / b)) << x << " / " << y;
      }
      for (double p : {2.0, -1.0, 0.5, 0.0, -0.0, kInf, kNan}) {
        const UnitCollection a = parse(x);
        UnitCollection expected = a.pow(p);
        if (a.empty()) expected.dimensions = a.dimensions;
        EXPECT_TRUE(identical(*raised(UnitRef::make(a), p), expected)) << x << " ** " << p;
      }
    }
  }
}

TEST(ParsedTexts, RememberTheParserAnswerIncludingNone) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* text : {"km", "kg.m2/s2", "kilometre/hour", "W/m2.K4", "mA.h"}) {
      auto got = parsed_unit(text);
      auto direct = from_unit_name(text);
      ASSERT_TRUE(got.has_value() && direct.has_value()) << text;
      EXPECT_TRUE(identical(**got, *direct)) << text;
    }
    EXPECT_FALSE(parsed_unit("m/s/s").has_value());
    EXPECT_FALSE(parsed_unit("").has_value() != from_unit_name("").has_value());
  }
  const std::string long_text(300, 'm');  // past the remembered length: parsed each time
  auto got = parsed_unit(long_text);
  auto direct = from_unit_name(long_text);
  ASSERT_EQ(got.has_value(), direct.has_value());
  if (got) {
    EXPECT_TRUE(identical(**got, *direct));
  }
}

// Texts up to the remembered length, more of them than the slots of recent texts in front
// of the table, so that texts share slots and push one another out: units, texts that name
// none, texts that differ from another only by trailing NUL bytes (for short ones the same
// packed word, another length), and longer texts of one length that differ in one byte.
std::vector<std::string> many_texts() {
  std::vector<std::string> texts;
  for (const char* prefix : {"", "k", "c", "m", "M", "G", "n", "u", "d", "h", "T", "p"}) {
    for (const char* name : {"m", "g", "s", "A", "K", "J", "W", "N", "Pa", "Hz", "V", "mol", "ft",
                             "lb", "hr", "m2", "s2", "m/s", "kg.m"}) {
      texts.push_back(std::string(prefix) + name);
    }
  }
  for (int i = 0; i < 60; ++i) texts.push_back("zq" + std::to_string(i));  // no unit
  for (const char* base : {"m", "km", "s", "", "zq"}) {
    for (std::size_t nuls = 1; std::string(base).size() + nuls <= 8; ++nuls) {
      texts.push_back(std::string(base) + std::string(nuls, '\0'));
    }
  }
  texts.push_back("kg.m2/s2");  // eight bytes, the longest packed text
  for (const char* tail : {"m", "g", "s", "A", "K", "J", "W", "N", "V"}) {
    for (const char* head : {"kg.m2/s2.", "km.hr.mol.", "W/m2.K4.cd.mol.A.", "mA.h.kg.lb.ft."}) {
      texts.push_back(std::string(head) + tail);               // nine bytes and more
      texts.push_back(std::string(head) + tail + '\0');        // the same, one NUL longer
      texts.push_back(std::string(head) + tail + "." + head);  // longer still
    }
  }
  texts.push_back(std::string(kMaxRememberedText, 'm'));  // the longest remembered text
  return texts;
}

// The parser's own answer for each text: the unit, or none.
std::vector<std::optional<UnitCollection>> direct_answers(const std::vector<std::string>& texts) {
  std::vector<std::optional<UnitCollection>> answers;
  for (const std::string& t : texts) answers.push_back(from_unit_name(t));
  return answers;
}

::testing::AssertionResult same_answer(const std::optional<UnitRef>& got,
                                       const std::optional<UnitCollection>& direct) {
  if (got.has_value() != direct.has_value()) {
    return ::testing::AssertionFailure() << (got ? "a unit" : "none") << " where the parser gives "
                                         << (direct ? "a unit" : "none");
  }
  if (got && !identical(**got, *direct)) return ::testing::AssertionFailure() << "another unit";
  return ::testing::AssertionSuccess();
}

TEST(ParsedTexts, TextsSharingRecentSlotsEachGetTheirOwnAnswer) {
  const std::vector<std::string> texts = many_texts();
  ASSERT_GT(texts.size(), 400u);
  const auto direct = direct_answers(texts);
  ASSERT_TRUE(direct[0].has_value());  // "m" reads; "zq0" and the NUL-padded texts do not
  // Forward, backward and with a stride: each order pushes other texts out of the slots.
  const std::size_t n = texts.size();
  for (int pass = 0; pass < 6; ++pass) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = pass % 3 == 0 ? k : pass % 3 == 1 ? n - 1 - k : (k * 37) % n;
      EXPECT_TRUE(same_answer(parsed_unit(texts[i]), direct[i])) << "text #" << i;
      // The same text again at once: answered from its slot.
      EXPECT_TRUE(same_answer(parsed_unit(texts[i]), direct[i])) << "text #" << i;
    }
  }
}

TEST(ParsedTexts, RacingThreadsLookingUpSharedSlotsGetTheParserAnswers) {
  const std::vector<std::string> texts = many_texts();
  const auto direct = direct_answers(texts);
  constexpr std::size_t kThreads = 4;
  std::atomic<std::size_t> wrong{0};
  std::barrier start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const std::size_t n = texts.size();
      for (std::size_t k = 0; k < 20 * n; ++k) {
        const std::size_t i = (k * (2 * t + 1) + t * 97) % n;  // each thread its own order
        if (!same_answer(parsed_unit(texts[i]), direct[i])) wrong.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0u);
}

TEST(SharedCollection, RacingThreadsPublishOneForm) {
  constexpr std::size_t kThreads = 4;
  std::vector<UnitCollection> inputs;
  for (int i = 1; i <= 40; ++i) {
    inputs.push_back(custom_unit(1.0 + i / 64.0) / parse("hr") * parse("km"));
  }
  std::vector<std::vector<const SharedCollection*>> seen(kThreads);
  std::barrier start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (const UnitCollection& c : inputs) {
        UnitRef r = UnitRef::make(c);
        auto q = r.shared().quick_normalisation();
        std::string scratch;
        std::string text(r.shared().text(TextForm::Plain, scratch));
        EXPECT_EQ(text, as_string(c));
        seen[t].push_back(&r.shared());
        seen[t].push_back(q.ok() ? &q->shared() : nullptr);
        seen[t].push_back(&product(r, r).shared());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
}

TEST(OwnedCollection, KeepsItsDerivedFormsAndHandsOutTheSameOnes) {
  const TableFull full;
  const UnitCollection raw = fresh_unit("kept_a", 2.5) * parse("km") / fresh_unit("kept_b", 0.5);
  const UnitRef owned = UnitRef::make(raw);
  ASSERT_FALSE(owned.shared().interned());
  auto quick = owned.shared().quick_normalisation();
  auto simplest = owned.shared().simplest_form({});
  ASSERT_TRUE(quick.ok() && simplest.ok());
  EXPECT_TRUE(identical(**quick, *simple_simplify(raw)));
  EXPECT_TRUE(identical(**simplest, *simplify(raw)));
  // Asked again: the published forms, not new collections of the same bits.
  EXPECT_EQ(&owned.shared().quick_normalisation()->shared(), &quick->shared());
  EXPECT_EQ(&owned.shared().simplest_form({})->shared(), &simplest->shared());
  EXPECT_EQ(owned.shared().published_quick_normalisation(), &quick->shared());
  std::string scratch;
  const std::string_view text = owned.shared().text(TextForm::Plain, scratch);
  EXPECT_EQ(text, as_string(raw));
  EXPECT_EQ(owned.shared().text(TextForm::Plain, scratch).data(), text.data());
  const UnitRef other = UnitRef::make(fresh_unit("kept_c", 3.0));
  const UnitRef p = product(owned, other);
  EXPECT_TRUE(identical(*p, raw * *other));
  EXPECT_EQ(&product(owned, other).shared(), &p.shared());
  EXPECT_EQ(&raised(owned, 0.5).shared(), &raised(owned, 0.5).shared());
}

TEST(OwnedCollection, AFormWithItsOwnBitsIsTheCollectionItself) {
  const TableFull full;
  // Nothing to normalise or simplify: the forms are the collection.
  const UnitRef owned = UnitRef::make(fresh_unit("selfish", 7.0));
  ASSERT_FALSE(owned.shared().interned());
  EXPECT_EQ(&owned.shared().quick_normalisation()->shared(), &owned.shared());
  EXPECT_EQ(&owned.shared().simplest_form({})->shared(), &owned.shared());
  // A product with the empty unit has the left operand's bits.
  EXPECT_EQ(&product(owned, UnitRef()).shared(), &owned.shared());
}

TEST(OwnedCollection, KeptFormsAreFreedWithTheCollectionThatKeptThem) {
  const TableFull full;
  const std::size_t before = cache::owned_charged_bytes();
  {
    UnitRef x = UnitRef::make(fresh_unit("freed_x", 1.5) / parse("s"));
    const UnitRef first = x;
    std::string scratch;
    // A chain: each product is kept by its left operand, each normalisation by the
    // product, until the budget says no more. Dropping `first` frees the whole chain,
    // in a loop: a recursive release would overflow the stack here.
    const UnitRef step = UnitRef::make(fresh_unit("freed_step", 3.0));
    for (int i = 0; i < 60000; ++i) {
      UnitRef raw = product(x, step);
      x = *raw.shared().quick_normalisation();
      if (i % 1000 == 0) x.shared().text(TextForm::Latex, scratch);
    }
    EXPECT_GT(cache::owned_charged_bytes(), before);
    EXPECT_LE(cache::owned_charged_bytes(), cache::kMaxOwnedBytes);
  }
  EXPECT_EQ(cache::owned_charged_bytes(), before);
}

TEST(OwnedCollection, FormsKeptByAnInternedCollectionChargeTheBudgetOfInternedOnes) {
  const UnitRef x = UnitRef::make(fresh_unit("pinning_x", 3.0));
  ASSERT_TRUE(x.shared().interned());
  const TableFull full;
  const std::size_t owned_before = cache::owned_charged_bytes();
  const UnitRef r = raised(x, 0.37);
  ASSERT_FALSE(r.shared().interned());
  EXPECT_EQ(&raised(x, 0.37).shared(), &r.shared());  // kept by x, for good
  // So are r's own forms: charged for good, never to the owned budget they would fill.
  std::string scratch;
  EXPECT_EQ(r.shared().text(TextForm::Plain, scratch), as_string(*r));
  const UnitRef q = product(r, UnitRef::make(fresh_unit("pinning_y", 5.0)));
  EXPECT_TRUE(identical(*q, *r * *UnitRef::make(fresh_unit("pinning_y", 5.0))));
  EXPECT_EQ(cache::owned_charged_bytes(), owned_before);
}

TEST(OwnedCollection, AMemoIsNeverFoundForAnotherOperandAtTheSameAddress) {
  const TableFull full;
  const UnitRef left = UnitRef::make(fresh_unit("addr_left", 2.0));
  for (int i = 0; i < 200; ++i) {
    // Each right operand is freed before the next is made, which the allocator is
    // likely to place at the same address.
    const UnitCollection right = fresh_unit("addr_right", 1.0 + i, 0.5 * i);
    const UnitRef r = UnitRef::make(right);
    EXPECT_TRUE(identical(*product(left, r), *left * right)) << i;
    EXPECT_TRUE(identical(*quotient(left, r), *left / right)) << i;
  }
}

TEST(ThreadTable, WithoutOneTheAlgebraStillRemembersNothingWrong) {
  // A new thread whose table cannot be allocated goes without it; once allocation works
  // again it gets one.
  std::thread([] {
    algebra::fail_thread_table_allocation(true);
    const char* texts[] = {"km", "m", "hr", "kg.m2/s2", "ft", "°C", "N", "W", "J"};
    for (int pass = 0; pass < 2; ++pass) {
      for (const char* x : texts) {
        for (const char* y : texts) {
          const UnitRef a = UnitRef::make(parse(x));
          const UnitRef b = UnitRef::make(parse(y));
          EXPECT_TRUE(identical(*product(a, b), parse(x) * parse(y))) << x << " * " << y;
        }
      }
    }
    EXPECT_FALSE(algebra::has_thread_table());
    algebra::fail_thread_table_allocation(false);
    // More right operands than a collection's shared memos: some go to the thread's table.
    for (const char* y : texts) {
      const UnitRef a = UnitRef::make(parse("km"));
      const UnitRef b = UnitRef::make(parse(y));
      EXPECT_TRUE(identical(*quotient(a, b), parse("km") / parse(y))) << y;
    }
    EXPECT_TRUE(algebra::has_thread_table());
  }).join();
}

TEST(IdentityHash, EqualCollectionsHashAlikeUnderAnyKey) {
  for (const HashKey& key : {HashKey{1, 2}, HashKey{0xdeadbeef, 77}, process_hash_key()}) {
    for (const char* text : {"km", "kg.m2/s2", "°C", "W/m2.K4"}) {
      EXPECT_EQ(identity_hash(parse(text), key), identity_hash(parse(text), key)) << text;
    }
    EXPECT_NE(identity_hash(custom_unit(0.0), key), identity_hash(custom_unit(-0.0), key));
  }
  EXPECT_EQ(identity_hash(parse("km")), identity_hash(parse("km"), process_hash_key()));
}

// An attacker who knows the hash function can choose units that share a run of slots;
// under another key they land anywhere.
TEST(IdentityHash, UnitsChosenToClusterUnderOneKeyScatterUnderAnother) {
  constexpr std::uint64_t kBuckets = 1024;
  constexpr std::size_t kChosen = 64;
  const HashKey known{0x0123456789abcdefULL, 0xfedcba9876543210ULL};
  std::vector<UnitCollection> chosen;
  for (int i = 0; chosen.size() < kChosen; ++i) {
    UnitCollection c = fresh_unit("n" + std::to_string(i), 1.0);
    if ((identity_hash(c, known) & (kBuckets - 1)) == 0) chosen.push_back(std::move(c));
  }
  for (const HashKey& other : {HashKey{1, 2}, HashKey{~known.k0, known.k1}, process_hash_key()}) {
    std::vector<int> buckets(kBuckets);
    int fullest = 0;
    for (const UnitCollection& c : chosen) {
      fullest = std::max(fullest, ++buckets[identity_hash(c, other) & (kBuckets - 1)]);
    }
    // 64 keys in 1024 buckets: six in one bucket would be a one-in-ten-million event.
    EXPECT_LE(fullest, 5);
  }
}

// fork() copies a mutex in the state it has at that moment; one another thread held then
// would stay locked in the child for good.
TEST(ForkGuard, AChildForkedWhileAnotherThreadInternsCanIntern) {
  const TableFull full;  // every new unit still takes the table's mutex, and nothing is kept
  std::atomic<bool> stop{false};
  std::thread hammer([&stop] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      UnitRef::make(fresh_unit("fork_hammer", 1.0 + i));
    }
  });
  int hung = 0;
  for (int k = 0; k < 40 && hung == 0; ++k) {
    const pid_t pid = fork();
    if (pid == 0) {
      const UnitRef made = UnitRef::make(fresh_unit("fork_child", 2.0 + k));
      _exit(made->units.size() == 1 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t done = 0;
    for (int wait = 0; wait < 1000 && done == 0; ++wait) {  // up to 10 s
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      ++hung;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fork " << k;
    }
  }
  stop = true;
  hammer.join();
  EXPECT_EQ(hung, 0);
}

// Runs in a child process: it fills the process-wide tables, which would change
// which path every later test takes.
TEST(SharedCollectionDeathTest, TheInternTableStopsAtItsBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::size_t limit = cache::kMaxCollections + 100;
        for (std::size_t i = 0; i < limit; ++i) {
          UnitRef r = UnitRef::make(custom_unit(1.0 + static_cast<double>(i)));
          if (i >= cache::kMaxCollections && r.shared().interned()) std::exit(2);
        }
        if (cache::interned_count() > cache::kMaxCollections) std::exit(3);
        if (cache::charged_bytes() > cache::kMaxBytes) std::exit(4);
        // Past the bound: owned, freed with the last handle, and results unchanged.
        UnitCollection last = custom_unit(1e9);
        UnitRef owned = UnitRef::make(last);
        if (owned.shared().interned()) std::exit(5);
        if (!identical(*product(owned, owned), last * last)) std::exit(6);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quarmel::unit
