// A fixed-seed generator for the randomized core tests: every run sees the same cases.
#pragma once

#include <cstdint>

namespace quarmel::test_support {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) noexcept : state_(seed) {}

  // A number in [0, bound), from the high bits of a 64-bit linear congruential step.
  std::uint64_t below(std::uint64_t bound) noexcept {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return (state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_;
};

}  // namespace quarmel::test_support
