// Times of full simplification and of the mapping search, with the peak of live helper threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "unit/mapping_search.hh"
#include "unit/render.hh"
#include "unit/simplify.hh"

namespace {

using quarmel::unit::Combination;
using quarmel::unit::CombinationEntry;
using quarmel::unit::Dimensions;
using quarmel::unit::GoalExponents;
using quarmel::unit::SearchLimits;
using quarmel::unit::SingleUnit;
using quarmel::unit::UnitCollection;
using quarmel::unit::UnitEntry;
using quarmel::unit::UnitMap;
namespace stats = quarmel::unit::search_stats;

// Only the sixth of the eight slots is set: m in the order USD, A, cd, K, kg, m, mol, s.
constexpr Dimensions kLength{0, 0, 0, 0, 0, 1, 0, 0};

// The pairs are pushed in order into a UnitMap, which is then moved into from_single_unit_hashmap.
UnitCollection make(std::initializer_list<UnitEntry> entries) {
  UnitMap map;
  for (const UnitEntry& e : entries) map.push_back(e);
  return UnitCollection::from_single_unit_hashmap(std::move(map));
}

struct Timing {
  double median_us;
  double max_us;
};

// Runs `body` until about a quarter second has passed (at least 5 times).
Timing measure(const std::function<void()>& body) {
  std::vector<double> samples;
  const auto begin = std::chrono::steady_clock::now();
  const auto enough = std::chrono::milliseconds(250);
  // Sampling also stops at 100,000 samples. A body slower than 250 ms still gets five samples.
  while (samples.size() < 5 ||
         (std::chrono::steady_clock::now() - begin < enough && samples.size() < 100000)) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    const auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(samples.begin(), samples.end());
  // This is the upper median: with 6 samples, index 3 is the fourth smallest. After sorting, the
  // last sample is the maximum.
  return {samples[samples.size() / 2], samples.back()};
}

void bench_simplify(const char* name, const UnitCollection& c) {
  // Resetting first makes the printed peak cover only this benchmark's calls.
  stats::reset_peak_live_helpers();
  std::string result;
  const Timing t = measure([&] {
    auto r = quarmel::unit::simplify(c);
    if (!r.ok()) {
      result = "internal failure: " + r.internal().message;
    } else if (result.empty()) {
      result = quarmel::unit::as_string(r.value());
    }
  });
  std::printf("simplify %-26s median %10.2f us  max %10.2f us  peak helpers %d  -> %s\n", name,
              t.median_us, t.max_us, stats::peak_live_helpers(), result.c_str());
}

void bench_search(const char* name, const std::vector<const SingleUnit*>& units, std::int32_t goal,
                  const Dimensions& target, const SearchLimits& limits) {
  Combination start;
  GoalExponents goals;
  for (const SingleUnit* u : units) {
    // Every unit starts at exponent 0 with the same goal. Each entry points into its SingleUnit,
    // which must outlive the search.
    start.push_back(CombinationEntry{&u->def(), 0});
    goals.push_back(goal);
  }
  stats::reset_peak_live_helpers();
  std::string outcome;
  const Timing t = measure([&] {
    auto r = quarmel::unit::simplify_mapping_algorithm(goals, start, target, limits);
    // A result that is not ok prints failure. An ok result prints found if it holds a combination,
    // and nothing if it is empty.
    outcome = !r.ok() ? "failure" : (r->has_value() ? "found" : "nothing");
  });
  std::printf("search   %-26s median %10.2f us  max %10.2f us  peak helpers %d  -> %s\n", name,
              t.median_us, t.max_us, stats::peak_live_helpers(), outcome.c_str());
}

}  // namespace

int main() {
  // Indexes 4, 5 and 7 are the kg, m and s slots of the dimension order.
  const SingleUnit& meter = quarmel::unit::base_unit(5);
  const SingleUnit& kilogram = quarmel::unit::base_unit(4);
  const SingleUnit& second = quarmel::unit::base_unit(7);
  const SingleUnit foot = SingleUnit::make("foot", "ft", 0.0, 0.3048, kLength);
  const SingleUnit inch = SingleUnit::make("inch", "in", 0.0, 0.0254, kLength);
  const SingleUnit joule =
      SingleUnit::make("joule", "J", 0.0, 1.0, Dimensions{0, 0, 0, 0, 1, 2, 0, -2});
  const SingleUnit watt =
      SingleUnit::make("watt", "W", 0.0, 1.0, Dimensions{0, 0, 0, 0, 1, 2, 0, -3});

  std::printf("helper thread cap: %d\n", stats::helper_thread_cap());

  bench_simplify("{m:5, ft:5}", make({{meter, 5}, {foot, 5}}));
  bench_simplify("{m:10, ft:10}", make({{meter, 10}, {foot, 10}}));
  bench_simplify("{m:9, ft:9, in:9}", make({{meter, 9}, {foot, 9}, {inch, 9}}));
  bench_simplify("{m:1000, ft:1000}", make({{meter, 1000}, {foot, 1000}}));
  // The dimensions cancel to a watt's: kg·m²·s⁻² over J is dimensionless, which leaves W.
  bench_simplify("{kg.m2.s-2.J-1.W}",
                 make({{kilogram, 1}, {meter, 2}, {second, -2}, {joule, -1}, {watt, 1}}));
  // These are a joule's dimensions written in base units.
  bench_simplify("{kg:1, m:2, s:-2} (no search)", make({{kilogram, 1}, {meter, 2}, {second, -2}}));

  // An exhaustive search: every combination in reach is a whole number of hundredths
  // (up to rounding), the target lies halfway between two, so the whole node budget
  // is spent. Serial against the pool.
  const SingleUnit p = SingleUnit::make("p", "p", 0.0, 1.0, Dimensions{0, 0, 0, 0, 0, 0.64, 0, 0});
  const SingleUnit q = SingleUnit::make("q", "q", 0.0, 1.0, Dimensions{0, 0, 0, 0, 0, 0.76, 0, 0});
  const SingleUnit r = SingleUnit::make("r", "r", 0.0, 1.0, Dimensions{0, 0, 0, 0, 0, 0.13, 0, 0});
  // With every exponent at its goal of 70, the length exponent is 70 × (0.64 + 0.76 + 0.13) =
  // 107.1. So 107.105 sits half a hundredth above it.
  const Dimensions target{0, 0, 0, 0, 0, 107.105, 0, 0};
  SearchLimits serial;
  serial.max_helpers = 0;
  bench_search("exhaustive, serial", {&p, &q, &r}, 70, target, serial);
  bench_search("exhaustive, default", {&p, &q, &r}, 70, target, SearchLimits{});
  // The same three units and goals, this time through the full simplify.
  bench_simplify("{p:70, q:70, r:70}", make({{p, 70}, {q, 70}, {r, 70}}));
  return 0;
}
