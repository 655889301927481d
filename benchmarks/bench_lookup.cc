// Time and heap allocations per unit-word and constant lookup.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "catalogue/constants.hh"
#include "catalogue/lookup.hh"

namespace {
// Process-wide count of calls to the replaced operator new; relaxed order is enough because only
// the total is read, before and after a loop.
std::atomic<long> g_allocations{0};
}

// Counting every allocation in the process shows whether a lookup touches the heap.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request still needs a distinct non-null block, so malloc is asked for one byte
  // instead.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both delete forms return memory to free, matching the malloc above; the sized form ignores its
// size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

template <class F>
void measure(const char* label, std::string_view word, F&& lookup) {
  constexpr int kWarmup = 1000;
  constexpr int kIterations = 2'000'000;
  bool found = false;
  // Warm-up calls come before the counter is read, so allocations made only on the first calls are
  // not charged to the timed loop.
  for (int i = 0; i < kWarmup; ++i) found = lookup(word);
  const long allocations_before = g_allocations.load();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kIterations; ++i) {
    found = lookup(word);
    // Keeps the compiler from hoisting the lookup out of the loop.
    asm volatile("" : : "r"(&word) : "memory");
  }
  const auto stop = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(stop - start).count() / kIterations;
  // Allocations per lookup: 2,000,000 calls that each allocate once print 1.00, and a lookup that
  // never touches the heap prints 0.00.
  const double allocations = double(g_allocations.load() - allocations_before) / kIterations;
  // The view is printed by its length with %.*s, since a string_view need not end in a null byte.
  std::printf("%-9s %-22.*s %-9s %8.1f ns  %5.2f allocations\n", label, int(word.size()),
              word.data(), found ? "found" : "not found", ns, allocations);
}

bool unit_lookup(std::string_view word) {
  return quarmel::unit::unit_defs::search_for_unit_name(word).has_value();
}
bool log_lookup(std::string_view word) {
  return quarmel::unit::unit_defs::search_for_log_unit_name(word).has_value();
}
bool constant_lookup(std::string_view word) {
  return quarmel::constant::search_for_constant_name(word) != nullptr;
}

}  // namespace

int main() {
  // The words run from bare symbols and aliases to prefixed forms and one word expected to miss,
  // so failing lookups are timed as well.
  for (std::string_view word :
       {"m", "kg", "link", "°C", "deg C", "km", "mm", "millimetre", "kiloAU", "mmHg",
        "quectogill (imperial)", "m°C", "kilomicron", "no such unit"}) {
    measure("unit", word, unit_lookup);
  }
  for (std::string_view word : {"dB", "semitone", "mB"}) measure("log unit", word, log_lookup);
  // "c" and "faraday's constant" resolve through the alias table and "vacuum permeability" is a
  // canonical name. "C" is in no list, because matching is exact and case-sensitive, so it reports
  // not found.
  for (std::string_view word : {"c", "vacuum permeability", "faraday's constant", "C"}) {
    measure("constant", word, constant_lookup);
  }
  return 0;
}
