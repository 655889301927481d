// Float texts: positional number text and the dimension vector of diagnostics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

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
