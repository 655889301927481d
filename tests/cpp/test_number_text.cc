// Float texts: positional number text and the dimension vector of diagnostics.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "seeded_random.hh"
#include "unit/render.hh"

namespace quarmel::unit {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits_of(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

struct TextCase {
  double value;
  std::string text;
};

TEST(NumberText, WritesShortestPositionalDigits) {
  const TextCase cases[] = {
      {2.0, "2"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {123.456, "123.456"},
      {1e-7, "0.0000001"},
      {1.0000000000000002, "1.0000000000000002"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1" + std::string(21, '0')},
      {1e22, "1" + std::string(22, '0')},
      {1.5e17, "15" + std::string(16, '0')},
      {9007199254740993.0, "9007199254740992"},
      {3.280839895013123, "3.280839895013123"},
      {1e15 + 0.5, "1000000000000000.5"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {-2.5e-3, "-0.0025"},
      {9007199254740991.0, "9007199254740991"},
      {-4503599627370497.0, "-4503599627370497"},
      {4503599627370495.5, "4503599627370495.5"},
      {562949953421311.9, "562949953421311.9"},
      {281474976710655.75, "281474976710655.75"},
      {123456.789, "123456.789"},
      {0.1, "0.1"},
      {-0.000123, "-0.000123"},
      {0x1p-24, "0.00000005960464477539063"},
      {1e-22, "0.0000000000000000000001"},
      {1e-23, "0.00000000000000000000001"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNan, "NaN"},
      {-kNan, "NaN"},
      {from_bits(0x7ff0000000000001ULL), "NaN"},  // signalling payload
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << "bits " << std::hex << bits_of(c.value);
  }
}

TEST(NumberText, AppendKeepsExistingText) {
  std::string out = "value=";
  append_number_text(out, 0.25);
  append_number_text(out, -3.0);
  EXPECT_EQ(out, "value=0.25-3");
}

// Every finite double must read back bit for bit, with no exponent and no
// trailing zero after a decimal point (that would not be the shortest form).
TEST(NumberText, RandomDoublesReadBackExactly) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    const double v = from_bits(rng());
    if (!std::isfinite(v)) continue;
    const std::string text = number_text(v);
    ASSERT_EQ(text.find_first_of("eE+"), std::string::npos) << text;
    const double back = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(bits_of(back), bits_of(v)) << text;
    if (text.find('.') != std::string::npos) {
      ASSERT_NE(text.back(), '0') << text;
    }
  }
}

// The text as first written, and still written for values outside the quick paths: the
// shortest scientific digits of to_chars, moved into place around the decimal point.
void append_reference_text(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  *res.ptr = '\0';
  char* const e = std::strchr(buf, 'e');
  char* first = buf;
  if (*first == '-') out += *first++;
  // "d.ddd" to "dddd", or a lone "d".
  std::string_view digits(first, static_cast<std::size_t>(e - first));
  char joined[24];
  if (digits.size() > 1) {
    joined[0] = digits[0];
    digits.copy(joined + 1, digits.size() - 2, 2);
    digits = std::string_view(joined, digits.size() - 1);
  }
  const auto count = static_cast<long>(digits.size());
  const long point = std::strtol(e + 1, nullptr, 10) + 1;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits.substr(0, static_cast<std::size_t>(point)));
    out += '.';
    out.append(digits.substr(static_cast<std::size_t>(point)));
  }
}

// Compares the text of each value with the reference; the two buffers are reused
// because millions of values go through one check.
class ReferenceCheck {
 public:
  ::testing::AssertionResult operator()(double v) {
    text_.clear();
    append_number_text(text_, v);
    expected_.clear();
    append_reference_text(expected_, v);
    if (text_ == expected_) return ::testing::AssertionSuccess();
    char bits[17];
    const auto res = std::to_chars(bits, bits + sizeof bits, bits_of(v), 16);
    return ::testing::AssertionFailure() << "bits 0x" << std::string_view(bits, res.ptr) << ": "
                                         << text_ << " instead of " << expected_;
  }

 private:
  std::string text_;
  std::string expected_;
};

double step_ulps(double v, std::int64_t steps) {
  return from_bits(bits_of(v) + static_cast<std::uint64_t>(steps));
}

// 64 random bits out of the generator's 31 per draw.
std::uint64_t random_bits(test_support::SeededRandom& random) {
  const std::uint64_t high = random.below(std::uint64_t{1} << 31);
  const std::uint64_t middle = random.below(std::uint64_t{1} << 31);
  return high << 33 ^ middle << 2 ^ random.below(4);
}

// Whole numbers on both sides of the powers of two up to 2^64 (below 2^53 every whole number
// is a double, above it they thin out) and of the powers of ten up to 10^22, and the
// neighbouring doubles of every power of two and ten.
TEST(NumberText, MatchesReferenceNearPowersOfTwoAndTen) {
  ReferenceCheck matches_reference;
  for (const double sign : {1.0, -1.0}) {
    for (int p = 0; p <= 64; ++p) {
      const double base = std::ldexp(1.0, p);
      for (int k = -1000; k <= 1000; ++k) ASSERT_TRUE(matches_reference(sign * (base + k)));
    }
    double ten = 1;
    for (int p = 0; p <= 22; ++p, ten *= 10) {
      for (int k = -1000; k <= 1000; ++k) ASSERT_TRUE(matches_reference(sign * (ten + k)));
    }
    for (int p = -1074; p <= 1023; ++p) {
      const double base = std::ldexp(sign, p);
      for (int k = -32; k <= 32; ++k) ASSERT_TRUE(matches_reference(step_ulps(base, k)));
    }
    for (int p = -323; p <= 308; ++p) {
      const std::string decimal = "1e" + std::to_string(p);
      const double base = sign * std::strtod(decimal.c_str(), nullptr);
      for (int k = -32; k <= 32; ++k) ASSERT_TRUE(matches_reference(step_ulps(base, k)));
    }
  }
}

// Values read from decimals of 1 to 17 digits with up to 17 of them after the point,
// and the doubles on either side, which such a decimal does not read back as.
TEST(NumberText, MatchesReferenceForShortDecimalsAndTheirNeighbours) {
  ReferenceCheck matches_reference;
  test_support::SeededRandom random(0x5DEECE66Du);
  double pow10[18] = {1};
  for (int d = 1; d < 18; ++d) pow10[d] = pow10[d - 1] * 10;
  for (int i = 0; i < 300000; ++i) {
    const auto digits = static_cast<int>(1 + random.below(17));
    const auto point = static_cast<int>(random.below(18));
    const std::uint64_t k = random_bits(random) % static_cast<std::uint64_t>(pow10[digits]);
    const double sign = random.below(2) ? -1.0 : 1.0;
    const double v = sign * (static_cast<double>(k) / pow10[point]);
    for (int step = -1; step <= 1; ++step) ASSERT_TRUE(matches_reference(step_ulps(v, step)));
  }
}

TEST(NumberText, MatchesReferenceForRandomBitPatterns) {
  ReferenceCheck matches_reference;
  test_support::SeededRandom random(20240611);
  for (int i = 0; i < 250000; ++i) ASSERT_TRUE(matches_reference(from_bits(random_bits(random))));
  // The same, with the exponents of the binades below 2^53, where decimals of 15 to 17
  // digits lie and the quick path has to decline most of them.
  constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
  for (int i = 0; i < 250000; ++i) {
    const std::uint64_t biased_exponent = 1075 - 90 + random.below(91);
    const std::uint64_t sign = random.below(2) << 63;
    ASSERT_TRUE(matches_reference(
        from_bits(sign | biased_exponent << 52 | (random_bits(random) & kMantissa))));
  }
}

TEST(NumberText, MatchesReferenceForSubnormalsAndSpecialValues) {
  ReferenceCheck matches_reference;
  test_support::SeededRandom random(0xC0FFEEu);
  constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(
        matches_reference(from_bits(random_bits(random) & (kMantissa | std::uint64_t{1} << 63))));
  }
  for (std::uint64_t m = 1; m <= 2000; ++m) {
    ASSERT_TRUE(matches_reference(from_bits(m)));
    ASSERT_TRUE(matches_reference(from_bits(kMantissa + 1 - m)));
  }
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kMinNormal = std::numeric_limits<double>::min();
  // Zeros, infinities, NaNs and the extremes.
  for (const double v : {0.0, -0.0, kInf, -kInf, kNan, -kNan, 1e308, -1e308, kMax, -kMax, 5e-324,
                         -5e-324, kMinNormal, -kMinNormal}) {
    ASSERT_TRUE(matches_reference(v));
  }
  // Sums and quotients with 16 or 17 digits, and the edges of the quick paths.
  for (const double v : {0.1 + 0.2, 0.1 + 0.7, 1.0 / 3.0, 2.0 / 3.0, 1e15 + 0.3, 0x1p52 - 0.5,
                         0x1p52 + 1, 0x1p53 - 1, 0x1p53, 0x1p53 + 2}) {
    ASSERT_TRUE(matches_reference(v));
  }
  // NaNs with payloads, signalling and quiet, of either sign.
  for (const std::uint64_t payload : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{0x12345},
                                      std::uint64_t{1} << 51, kMantissa}) {
    for (const std::uint64_t sign : {std::uint64_t{0}, std::uint64_t{1} << 63}) {
      ASSERT_TRUE(matches_reference(from_bits(sign | std::uint64_t{0x7ff} << 52 | payload)));
    }
  }
}

TEST(DimensionsText, WritesComponentsShortestWithExponentOutsideRange) {
  const TextCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-2.0, "-2.0"},
      {0.5, "0.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e-4, "0.0001"},
      {-1.5e-4, "-0.00015"},
      {1e-5, "1e-5"},
      {-1e-5, "-1e-5"},
      {1.2345e-7, "1.2345e-7"},
      {5e-324, "5e-324"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {-1e300, "-1e300"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNan, "NaN"},
  };
  for (const TextCase& c : cases) {
    Dimensions d{};
    d[3] = c.value;
    EXPECT_EQ(dimensions_text(d), "[0.0, 0.0, 0.0, " + c.text + ", 0.0, 0.0, 0.0, 0.0]");
  }
}

TEST(DimensionsText, KeepsDimensionOrder) {
  const Dimensions force{0, 0, 0, 0, 1, 1, 0, -2};
  EXPECT_EQ(dimensions_text(force), "[0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, -2.0]");
}

}  // namespace
}  // namespace quarmel::unit
