// Time per call of the positional number text that every str() of a quantity writes.
//   bench_number_text            # ns per call for each value
//   bench_number_text N I        # only N calls with value number I, untimed: for counting
//                                # instructions, e.g. valgrind --tool=callgrind
//                                # --toggle-collect='*append_number_text*' and divide by N
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "unit/render.hh"

namespace {

// Whole numbers, short decimals, and values whose shortest digits run to 16 or 17.
constexpr double kValues[] = {1.0,   0.5,     90.0,      25.0,      3.0000000000000004,
                              -1.25, 1.23456, 1.0 / 3.0, 0.1 + 0.2, 1e21,
                              1e-7,  5e-324};

// Read through a volatile so that the optimiser cannot format the value once, ahead of the loop.
volatile double g_value;

void run(std::string& out, long iterations) {
  for (long i = 0; i < iterations; ++i) {
    out.clear();
    quarmel::unit::append_number_text(out, g_value);
    asm volatile("" : : "r"(out.data()) : "memory");
  }
}

void measure(double value, long iterations) {
  std::string out;
  out.reserve(400);
  g_value = value;
  run(out, 1000);
  const auto start = std::chrono::steady_clock::now();
  run(out, iterations);
  const auto stop = std::chrono::steady_clock::now();
  const double ns = std::chrono::duration<double, std::nano>(stop - start).count() /
                    static_cast<double>(iterations);
  std::printf("%-24.17g %8.1f ns  %.40s%s\n", value, ns, out.c_str(), out.size() > 40 ? "..." : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    const auto index = std::strtoul(argv[2], nullptr, 10);
    if (index >= std::size(kValues)) return 2;
    std::string out;
    out.reserve(400);
    g_value = kValues[index];
    run(out, std::atol(argv[1]));
    return 0;
  }
  for (double value : kValues) measure(value, 5'000'000);
  return 0;
}
