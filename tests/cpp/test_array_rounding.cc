// The array rounding loops against the scalar engine's round() and round_sfig(), element
// by element and bit for bit, over strided runs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "array/rounding.hh"
#include "quantity/construction.hh"
#include "quantity/operations.hh"
#include "quantity/plans.hh"

namespace quarmel {
namespace {

using quantity::QuarmelRecord;

// The inputs cover signed zeros, halfway cases, very large and very small magnitudes, the smallest
// subnormal, the largest finite double, both infinities and two values built from raw bit
// patterns. Results are compared as bit patterns, so the sign of a zero and every bit of a
// non-finite value must match.
const double kValues[] = {
    0.0,
    -0.0,
    1.0,
    2.5,
    -2.5,
    1.2345,
    12345.6,
    0.00123456,
    1e22,
    1e23,
    1e300,
    -1e-300,
    5e-324,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::bit_cast<double>(0xFFF8'0000'0000'1234ull),
    std::bit_cast<double>(0x7FF8'0000'0000'00ABull),
    1.0 / 3.0,
    999.9999999,
    -7.25e-5,
};

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

class ArrayRounding : public ::testing::TestWithParam<std::string_view> {
 protected:
  QuarmelRecord unit_record() {
    auto r = quantity::from_unit_text(GetParam());
    EXPECT_TRUE(r.ok()) << GetParam();
    return std::move(r).value();
  }

  // The scalar result for every value, from a fresh record each time (the scalar
  // normalises itself in place).
  template <class Scalar>
  std::vector<std::uint64_t> scalar_bits(Scalar&& scalar) {
    std::vector<std::uint64_t> out;
    for (double v : kValues) {
      QuarmelRecord q = unit_record();
      q.value = v;
      auto r = scalar(q);
      EXPECT_TRUE(r.ok());
      // A failed scalar call still pushes a slot (0) so that index i keeps lining up with
      // kValues[i] in the array result.
      out.push_back(r.ok() ? bits(r->value) : 0);
    }
    return out;
  }

  // The loop over the values read with a stride of two and written with a stride of three.
  template <class Loop>
  std::vector<std::uint64_t> array_bits(Loop&& loop) {
    constexpr std::size_t n = std::size(kValues);
    // Both buffers start as 99.0 so any write outside the strided output slots shows up as a
    // changed sentinel.
    std::vector<double> in(2 * n, 99.0), out(3 * n, 99.0);
    for (std::size_t i = 0; i < n; ++i) in[2 * i] = kValues[i];
    // The loop is given the conversion of a same-unit plan built from the parameter's unit, so
    // both paths work in the same unit.
    auto plan = quantity::plan_same(unit_record().unit);
    EXPECT_TRUE(plan.ok());
    // Strides are in bytes: 16 is two doubles between reads and 24 is three doubles between
    // writes.
    loop(plan->conversion, array::In{reinterpret_cast<const char*>(in.data()), 16},
         array::Out{reinterpret_cast<char*>(out.data()), 24}, n);
    std::vector<std::uint64_t> got;
    for (std::size_t i = 0; i < n; ++i) got.push_back(bits(out[3 * i]));
    // Only slots 0, 3, 6, … may change; every other slot must still hold the sentinel.
    for (std::size_t i = 0; i < 3 * n; ++i) {
      if (i % 3 != 0) {
        EXPECT_EQ(out[i], 99.0) << "wrote outside its run at " << i;
      }
    }
    return got;
  }
};

// Integer rounding is the scalar round() with no digit count.
TEST_P(ArrayRounding, ToIntegerIsTheScalarRoundPerElement) {
  EXPECT_EQ(array_bits([](auto& c, auto in, auto out, std::size_t n) {
              array::round_to_integer(c, in, out, n);
            }),
            scalar_bits([](QuarmelRecord& q) { return quantity::round(q, std::nullopt); }));
}

TEST_P(ArrayRounding, ToDigitsIsTheScalarRoundPerElement) {
  // The digit counts include zero, negatives, counts beyond double precision and both int32
  // extremes, so both paths must agree at their overflow edges as well.
  for (std::int32_t digits : {0, 2, -2, 7, 23, 400, -400, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(array_bits([digits](auto& c, auto in, auto out, std::size_t n) {
                array::round_to_digits(c, digits, in, out, n);
              }),
              scalar_bits([digits](QuarmelRecord& q) { return quantity::round(q, digits); }))
        << digits;
  }
}

TEST_P(ArrayRounding, SignificantIsTheScalarRoundSfigPerElement) {
  // Zero and negative figure counts and both int32 extremes are included, so the array path must
  // give the same result as the scalar path even for counts outside the usual range.
  for (std::int32_t figures : {1, 3, 17, 0, -2, 330, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(array_bits([figures](auto& c, auto in, auto out, std::size_t n) {
                array::round_to_significant(c, figures, in, out, n);
              }),
              scalar_bits([figures](QuarmelRecord& q) { return quantity::round_sfig(q, figures); }))
        << figures;
  }
}

// Every test above runs once per unit text, including offset temperatures and compound or ratio
// units.
INSTANTIATE_TEST_SUITE_P(Units, ArrayRounding,
                         ::testing::Values("m", "mm/m", "degree Celsius", "km/hr", "m/ft",
                                           "kg.m2.W/s2.J", "°F"));

}  // namespace
}  // namespace quarmel
