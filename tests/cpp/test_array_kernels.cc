// The element-wise loops against the scalar quantity operations: every element of a loop's
// run is the bits the scalar operation gives for that element, in each shape of run the
// loops treat apart (contiguous, strided, one repeated value) and for run lengths that end
// inside and after a vector block.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "array/kernels.hh"
#include "quantity/construction.hh"
#include "quantity/conversion.hh"
#include "quantity/operations.hh"
#include "seeded_random.hh"
#include "unit/render.hh"

namespace quarmel {
namespace {

using quantity::QuarmelRecord;
using quantity::Side;
using Conversion = quantity::formula::Conversion;

// Comparing bit patterns instead of values makes signed zeros and NaN payloads count, which == on
// doubles would not.
double from_bits(std::uint64_t b) { return std::bit_cast<double>(b); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Special values (signed zeros, NaNs with payloads, signalling NaNs, infinities, subnormals,
// the extremes) followed by random values of every magnitude.
std::vector<double> corpus(std::uint64_t seed, std::size_t n) {
  std::vector<double> v = {0.0,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           from_bits(0x7FF8'0000'0000'0000),
                           from_bits(0xFFF8'0000'0000'1234),
                           from_bits(0x7FF0'0000'0000'0001),
                           from_bits(0x7FF4'0000'0000'0000),
                           from_bits(0xFFF0'0000'0000'0BAD),
                           5e-324,
                           -5e-324,
                           2.225073858507201e-308,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           1e300,
                           1e-300,
                           1.0,
                           -1.0,
                           0.1,
                           273.15,
                           -40.0,
                           -459.67};
  test_support::SeededRandom rng(seed);
  while (v.size() < n) {
    // The mantissa takes 30 random bits in [0, 1) and the exponent lies in [-300, 299], so values
    // reach from zero up to just under 1e299 in either sign.
    const double mantissa = static_cast<double>(rng.below(1u << 30)) / (1u << 30);
    const int exponent = static_cast<int>(rng.below(600)) - 300;
    const double sign = rng.below(2) ? -1.0 : 1.0;
    v.push_back(sign * mantissa * std::pow(10.0, exponent));
  }
  // Shuffled, so that NaNs meet NaNs of other payloads in pairs of two corpora.
  for (std::size_t i = v.size() - 1; i > 0; --i) std::swap(v[i], v[rng.below(i + 1)]);
  // The list holds 22 special values, so resize only trims when n is below 22. Because trimming
  // follows the shuffle, the survivors are a random subset of them.
  v.resize(n);
  return v;
}

// A parse failure is recorded against the unit text, so a bad entry in kUnits shows up by name.
QuarmelRecord unit_of(const char* text) {
  auto r = quantity::from_unit_text(text);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r).value();
}

QuarmelRecord with(const QuarmelRecord& unit, double value) {
  return QuarmelRecord{unit.unit, value};
}

// A run of `n` values laid out with `step` doubles between them (0: one value repeated).
struct Input {
  // Unused slots hold -7.0. With step 0 only one double is stored, and every index reads it back:
  // values {a, b, c} at step 2 give {a, -7, b, -7, c, -7}.
  std::vector<double> storage;
  std::ptrdiff_t step_doubles;

  Input(const std::vector<double>& values, std::ptrdiff_t step) : step_doubles(step) {
    storage.assign(step == 0 ? 1 : values.size() * static_cast<std::size_t>(step), -7.0);
    for (std::size_t i = 0; i < (step == 0 ? 1 : values.size()); ++i) {
      storage[i * static_cast<std::size_t>(step == 0 ? 1 : step)] = values[i];
    }
  }
  array::In in() const {
    // The loops take their step in bytes, so the step in doubles is multiplied by 8. Step 0 keeps
    // every element at the same address.
    return array::In{reinterpret_cast<const char*>(storage.data()),
                     step_doubles * static_cast<std::ptrdiff_t>(sizeof(double))};
  }
  double at(std::size_t i) const {
    return storage[step_doubles == 0 ? 0 : i * static_cast<std::size_t>(step_doubles)];
  }
};

struct Output {
  std::vector<double> storage;
  std::ptrdiff_t step_doubles;

  // Every slot starts as -9.0, so an untouched gap between outputs can be told apart from a
  // written element.
  Output(std::size_t n, std::ptrdiff_t step)
      : storage(n * static_cast<std::size_t>(step), -9.0), step_doubles(step) {}
  array::Out out() {
    return array::Out{reinterpret_cast<char*>(storage.data()),
                      step_doubles * static_cast<std::ptrdiff_t>(sizeof(double))};
  }
  double at(std::size_t i) const { return storage[i * static_cast<std::size_t>(step_doubles)]; }
};

// The layouts the loops tell apart: (self step, other step, out step) in doubles.
struct Layout {
  std::ptrdiff_t a, b, out;
};
// In order: all contiguous, other broadcast, self broadcast, self strided, other strided, all
// strided, output strided, and both inputs broadcast.
constexpr Layout kLayouts[] = {{1, 1, 1}, {1, 0, 1}, {0, 1, 1}, {2, 1, 1},
                               {1, 3, 1}, {2, 2, 2}, {1, 1, 2}, {0, 0, 1}};
// The lengths fall on both sides of multiples of 4 and 8, and 257 is one past 256, so the tails
// after whole vector blocks are exercised.
constexpr std::size_t kLengths[] = {1, 3, 4, 5, 7, 8, 9, 15, 17, 64, 257};

const char* const kUnits[] = {"m",     "km",       "ft", "km/hr", "m/s", "degC", "degF",    "K",
                              "m^0.5", "Hz^(1/2)", "%",  "J",     "mi",  "s",    "kg.m2/s2"};
// The other operand's units: one of each kind the formulas treat apart (same unit, another
// scale, an offset, a fractional exponent, a compound, no unit).
const char* const kOtherUnits[] = {"m", "degF", "K", "Hz^(1/2)", "km/hr", "%"};

struct Mismatches {
  std::size_t count = 0;
  std::size_t checked = 0;
  std::string first;

  // Every element is counted, but only the first mismatch is described, with both bit patterns in
  // hex, so a systematic fault does not flood the output.
  void check(double got, double want, const std::string& what) {
    ++checked;
    if (bits(got) == bits(want)) return;
    if (count++ == 0) {
      char text[160];
      std::snprintf(text, sizeof text, ": got %016llx, scalar %016llx",
                    static_cast<unsigned long long>(bits(got)),
                    static_cast<unsigned long long>(bits(want)));
      first = what + text;
    }
  }
};

#define EXPECT_NO_MISMATCHES(m)                                                                \
  EXPECT_EQ((m).count, 0u) << (m).count << " of " << (m).checked << " elements differ; first " \
                           << (m).first

// Runs `loop` and `scalar` over two corpora in every layout and length, for every unit pair.
template <class Loop, class Scalar>
Mismatches binary(const char* name, Loop&& loop, Scalar&& scalar) {
  Mismatches m;
  const auto xs = corpus(11, 257);
  const auto ys = corpus(12, 257);
  for (const char* ut : kUnits) {
    for (const char* vt : kOtherUnits) {
      const QuarmelRecord u = unit_of(ut), v = unit_of(vt);
      for (const Layout& l : kLayouts) {
        for (std::size_t n : kLengths) {
          const std::vector<double> x(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
          const std::vector<double> y(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(n));
          const Input a(x, l.a), b(y, l.b);
          Output out(n, l.out);
          // Without a plan the unit pair is incompatible, and every other length fails the same
          // way, so the break only skips work. The next layout tries again and fails again.
          if (!loop(u, v, a.in(), b.in(), out.out(), n)) break;  // no plan: nothing to run
          for (std::size_t i = 0; i < n; ++i) {
            const double want = scalar(with(u, a.at(i)), with(v, b.at(i)));
            m.check(out.at(i), want,
                    std::string(name) + " " + ut + ", " + vt + " steps " + std::to_string(l.a) +
                        "/" + std::to_string(l.b) + "/" + std::to_string(l.out) + " n " +
                        std::to_string(n) + " element " + std::to_string(i));
          }
          // Only a step of 2 appears among the output steps, so the odd indices are exactly the
          // gaps between outputs.
          if (l.out > 1) {
            for (std::size_t i = 0; i < n; ++i) {  // the gaps between outputs stay untouched
              m.check(out.storage[i * 2 + 1], -9.0, std::string(name) + " wrote into a gap");
            }
          }
        }
      }
    }
  }
  return m;
}

// A failed scalar result is flagged as a test failure and turns into NaN, which then also shows up
// as a mismatch unless the loop produced that NaN's exact bits.
double value_of(error::Result<QuarmelRecord>&& r) {
  EXPECT_TRUE(r.ok());
  return r.ok() ? r->value : std::nan("");
}

TEST(ArrayKernels, AddMatchesScalarSum) {
  auto m = binary(
      "add",
      [](const QuarmelRecord& u, const QuarmelRecord& v, array::In a, array::In b, array::Out o,
         std::size_t n) {
        // The formula is planned once for the unit pair and then applied to all n elements, while
        // the scalar side redoes the unit work for each element.
        auto plan = quantity::plan_sum(u.unit, v.unit);
        if (!plan) return false;
        array::add(plan->formula, a, b, o, n);
        return true;
      },
      [](const QuarmelRecord& s, const QuarmelRecord& o) {
        return value_of(quantity::add(s, o, Side::Left));
      });
  EXPECT_NO_MISMATCHES(m);
  EXPECT_GT(m.checked, 0u);
}

TEST(ArrayKernels, SubtractMatchesScalarOnEitherSide) {
  // Both sides share one plan for the unit pair, so the Side argument is all that changes which
  // operand is subtracted from which.
  for (Side side : {Side::Left, Side::Right}) {
    auto m = binary(
        "subtract",
        [side](const QuarmelRecord& u, const QuarmelRecord& v, array::In a, array::In b,
               array::Out o, std::size_t n) {
          auto plan = quantity::plan_sum(u.unit, v.unit);
          if (!plan) return false;
          array::subtract(plan->formula, side, a, b, o, n);
          return true;
        },
        [side](const QuarmelRecord& s, const QuarmelRecord& o) {
          return value_of(quantity::subtract(s, o, side));
        });
    EXPECT_NO_MISMATCHES(m);
    EXPECT_GT(m.checked, 0u);
  }
}

TEST(ArrayKernels, MultiplyMatchesScalarProduct) {
  auto m = binary(
      "multiply",
      [](const QuarmelRecord& u, const QuarmelRecord& v, array::In a, array::In b, array::Out o,
         std::size_t n) {
        auto plan = quantity::plan_product(u.unit, v.unit);
        if (!plan) return false;
        array::multiply(plan->conversion, a, b, o, n);
        return true;
      },
      [](const QuarmelRecord& s, const QuarmelRecord& o) {
        return value_of(quantity::multiply(s, o, Side::Left));
      });
  EXPECT_NO_MISMATCHES(m);
  EXPECT_GT(m.checked, 0u);
}

TEST(ArrayKernels, DivideMatchesScalarQuotient) {
  auto m = binary(
      "divide",
      [](const QuarmelRecord& u, const QuarmelRecord& v, array::In a, array::In b, array::Out o,
         std::size_t n) {
        auto plan = quantity::plan_quotient(u.unit, v.unit);
        if (!plan) return false;
        array::divide(plan->conversion, a, b, o, n);
        return true;
      },
      [](const QuarmelRecord& s, const QuarmelRecord& o) {
        return value_of(quantity::divide(s, o, Side::Left));
      });
  EXPECT_NO_MISMATCHES(m);
  EXPECT_GT(m.checked, 0u);
}

TEST(ArrayKernels, CompareMatchesScalarComparisonInSelfsUnit) {
  using array::Comparison;
  const Comparison ops[] = {Comparison::Less,     Comparison::LessEqual, Comparison::Equal,
                            Comparison::NotEqual, Comparison::Greater,   Comparison::GreaterEqual};
  for (Comparison op : ops) {
    auto m = binary(
        "compare",
        [op](const QuarmelRecord& u, const QuarmelRecord& v, array::In a, array::In b, array::Out o,
             std::size_t n) {
          // The other operand is converted into self's unit, mirroring the scalar side, which
          // converts o to s's unit before comparing.
          auto c = quantity::plan_conversion(*v.unit, *u.unit);
          if (!c) return false;
          // One byte per element, written at the front of the output; spread to doubles so
          // the shared checker can compare them.
          std::vector<unsigned char> flags(n * static_cast<std::size_t>(o.step / 8), 2);
          array::compare(op, *c, a, b,
                         array::Out{reinterpret_cast<char*>(flags.data()), o.step / 8}, n);
          for (std::size_t i = 0; i < n; ++i) {
            const double f = flags[i * static_cast<std::size_t>(o.step / 8)];
            // Each flag is written as a double into the output slot, so out.at(i) and the gap
            // check work just as they do for the arithmetic loops.
            std::memcpy(o.data + static_cast<std::ptrdiff_t>(i) * o.step, &f, sizeof f);
          }
          return true;
        },
        [op](const QuarmelRecord& s, const QuarmelRecord& o) {
          auto other = quantity::converted_value(o, *s.unit);
          EXPECT_TRUE(other.ok());
          const double x = s.value, y = *other;
          bool r = false;
          switch (op) {
            case Comparison::Less: r = x < y; break;
            case Comparison::LessEqual: r = x <= y; break;
            case Comparison::Equal: r = x == y; break;
            case Comparison::NotEqual: r = x != y; break;
            case Comparison::Greater: r = x > y; break;
            case Comparison::GreaterEqual: r = x >= y; break;
          }
          return r ? 1.0 : 0.0;
        });
    EXPECT_NO_MISMATCHES(m);
    EXPECT_GT(m.checked, 0u);
  }
}

// One-operand loops: (loop, scalar) over every unit, layout and length.
template <class Loop, class Scalar>
Mismatches unary(const char* name, Loop&& loop, Scalar&& scalar) {
  Mismatches m;
  const auto xs = corpus(13, 257);
  // Each pair is an input step and an output step, both in doubles. The output step of 3 leaves
  // gaps that nothing here checks.
  const std::ptrdiff_t steps[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}};
  for (const char* ut : kUnits) {
    const QuarmelRecord u = unit_of(ut);
    for (const auto& step : steps) {
      for (std::size_t n : kLengths) {
        const std::vector<double> x(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
        const Input a(x, step[0]);
        Output out(n, step[1]);
        // The break has the same reason as in binary: a missing plan fails for every length of
        // this unit.
        if (!loop(u, a.in(), out.out(), n)) break;
        for (std::size_t i = 0; i < n; ++i) {
          m.check(out.at(i), scalar(with(u, a.at(i))),
                  std::string(name) + " " + ut + " n " + std::to_string(n) + " element " +
                      std::to_string(i));
        }
      }
    }
  }
  return m;
}

TEST(ArrayKernels, NegativePositiveAndAbsoluteMatchScalar) {
  auto neg = unary(
      "negative",
      [](const QuarmelRecord& u, array::In a, array::Out o, std::size_t n) {
        auto plan = quantity::plan_same(u.unit);
        if (!plan) return false;
        array::negative(plan->conversion, a, o, n);
        return true;
      },
      [](const QuarmelRecord& s) { return value_of(quantity::negative(s)); });
  EXPECT_NO_MISMATCHES(neg);
  auto pos = unary(
      "positive",
      [](const QuarmelRecord& u, array::In a, array::Out o, std::size_t n) {
        auto plan = quantity::plan_same(u.unit);
        if (!plan) return false;
        array::convert(plan->conversion, a, o, n);
        return true;
      },
      [](const QuarmelRecord& s) { return value_of(quantity::positive(s)); });
  EXPECT_NO_MISMATCHES(pos);
  auto abs = unary(
      "absolute",
      [](const QuarmelRecord&, array::In a, array::Out o, std::size_t n) {
        array::absolute(a, o, n);
        return true;
      },
      [](const QuarmelRecord& s) { return value_of(quantity::absolute(s)); });
  EXPECT_NO_MISMATCHES(abs);
  EXPECT_GT(neg.checked + pos.checked + abs.checked, 0u);
}

TEST(ArrayKernels, PowerMatchesScalarForEachExponent) {
  // Both 0.0 and -0.0 appear, so the exponent's sign bit has to reach the result just as the
  // scalar power sees it.
  const double exponents[] = {0.5, -1.0, 1.0 / 3.0, 2.0, 0.0, 3.0, -2.5, -0.0};
  for (double p : exponents) {
    auto m = unary(
        "power",
        [p](const QuarmelRecord& u, array::In a, array::Out o, std::size_t n) {
          auto plan = quantity::plan_power(u.unit, p);
          if (!plan) return false;
          // The exponent is a one-value input with step 0, so the same p is read for every
          // element.
          array::power(plan->conversion, a, array::In{reinterpret_cast<const char*>(&p), 0}, o, n);
          return true;
        },
        [p](const QuarmelRecord& s) {
          return value_of(quantity::power(s, quantity::dimensionless(p)));
        });
    EXPECT_NO_MISMATCHES(m);
  }
}

TEST(ArrayKernels, ConvertMatchesScalarConversionIncludingOffsets) {
  // The offset units degC and degF are included, so conversions that add a term and do not only
  // scale are compared bit for bit.
  const char* const targets[] = {"K", "degC", "degF", "m", "mi", "km/hr", "%", "m^0.5"};
  for (const char* target : targets) {
    const QuarmelRecord t = unit_of(target);
    auto m = unary(
        "convert",
        [&](const QuarmelRecord& u, array::In a, array::Out o, std::size_t n) {
          // The conversion is planned from the record's unit to the target. Incompatible
          // dimensions give no plan, and that unit is skipped.
          auto c = quantity::plan_conversion(*u.unit, *t.unit);
          if (!c) return false;
          array::convert(*c, a, o, n);
          return true;
        },
        [&](const QuarmelRecord& s) {
          auto v = quantity::converted_value(s, *t.unit);
          EXPECT_TRUE(v.ok());
          return v.ok() ? *v : std::nan("");
        });
    EXPECT_NO_MISMATCHES(m);
  }
}

TEST(ArrayKernels, NaNOfTheWrittenFirstOperandWinsInEveryLayout) {
  // Two NaNs of different payloads: sums and products carry self's, quieted, whether the
  // loop ran four wide or one at a time.
  const double self_nan = from_bits(0xFFF8'0000'0000'ABCD);
  // A signalling NaN with a payload different from self's, so the test can tell which operand's
  // NaN reached the output.
  const double other_nan = from_bits(0x7FF0'0000'0000'0001);  // signalling
  const QuarmelRecord m_unit = unit_of("m");
  auto plan = quantity::plan_product(m_unit.unit, m_unit.unit);
  ASSERT_TRUE(plan.ok());
  for (std::size_t n : kLengths) {
    for (const Layout& l : kLayouts) {
      const Input a(std::vector<double>(n, self_nan), l.a);
      const Input b(std::vector<double>(n, other_nan), l.b);
      Output out(n, l.out);
      array::multiply(plan->conversion, a.in(), b.in(), out.out(), n);
      // In every layout and length, each element must carry self_nan's exact bits and never
      // other_nan's.
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(bits(out.at(i)), 0xFFF8'0000'0000'ABCDu);
    }
  }
}

}  // namespace
}  // namespace quarmel
