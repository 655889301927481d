// Float texts: positional shortest round-trip digits, and the dimension vector of diagnostics.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "unit/render.hh"

namespace quarmel::unit {

namespace {

// A finite double split into its shortest round-trip significant digits and the
// decimal exponent of the first digit: value = d.ddd × 10^exponent.
struct ShortestDigits {
  char digits[24];
  std::size_t count;
  int exponent;
  bool negative;
};

// The scientific form of to_chars is the shortest one that reads back exactly;
// its layout ("-d.ddde±xx") is fixed, so the pieces can be picked out directly.
ShortestDigits shortest_digits(double value) noexcept {
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // 40 bytes always suffice for a double ("-d.16digitse-308" is 24).
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));

  ShortestDigits out{};
  std::size_t i = 0;
  if (text[i] == '-') {
    out.negative = true;
    ++i;
  }
  const std::size_t e_pos = text.find('e', i);
  for (; i < e_pos; ++i) {
    if (text[i] != '.') out.digits[out.count++] = text[i];
  }
  int exponent = 0;
  std::from_chars(text.data() + e_pos + 1 + (text[e_pos + 1] == '+' ? 1 : 0),
                  text.data() + text.size(), exponent);
  out.exponent = exponent;
  return out;
}

// Writes the digits with the decimal point placed by the exponent, padding with
// zeros on either side; no point at all for whole numbers.
void append_positional(std::string& out, const ShortestDigits& d) {
  const std::string_view digits(d.digits, d.count);
  const long count = static_cast<long>(d.count);
  const long point = d.exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
}

// Every power of ten a double holds exactly (5^22 < 2^53). A whole number below 2^53
// divided by one of them is rounded once, so the quotient is the double nearest the decimal.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPow10 = 22;

// For a double whose unit in the last place is 2^-n (a binade [2^(52-n), 2^(53-n))): the most
// fraction digits D with 10^D < 2^n, at most 22. A step of 10^-D is then wider than the
// interval of decimals that read back as the double, so at most one D-digit decimal does.
// Indexed by n, up to the first n that reaches 22 digits.
constexpr auto kFractionDigits = [] {
  std::array<int, 75> digits{};
  double power_of_two = 1;
  for (int& d : digits) {
    while (d < kMaxExactPow10 && kPow10[d + 1] < power_of_two) ++d;
    power_of_two *= 2;
  }
  return digits;
}();
static_assert(kFractionDigits[1] == 0 && kFractionDigits[4] == 1 && kFractionDigits[53] == 15);
static_assert(kFractionDigits.back() == kMaxExactPow10 &&
              kFractionDigits[kFractionDigits.size() - 2] < kMaxExactPow10);

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of n to end at `end`, zero-padded to at least min_count
// digits, and returns where they begin.
char* write_digits(char* end, std::uint64_t n, std::ptrdiff_t min_count) {
  char* p = end;
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  while (end - p < min_count) *--p = '0';
  return p;
}

// Whole numbers below 2^53 and decimals of up to D fraction digits (kFractionDigits) are
// most of what is printed; they are written here without the general shortest-digit
// search, and with the same result. False leaves the value to that search.
//
// Doubles below 2^53 lie at most one apart, so no other whole number reads back as a whole
// one, and a decimal with a fraction would be longer: its own digits are the shortest. For a
// double with a fraction, the D-digit decimal nearest to it is the only decimal of D fraction
// digits that can read back as it. If it does, then without its trailing zeros it is the
// shortest that does: a decimal of fewer digits would either have fewer fraction digits, and
// so be the same decimal, or begin a place lower, and then the interval would hold the power
// of ten in between, itself of at most D fraction digits and so again the same decimal. The
// only candidate is also the nearest, which the general search takes among equally short ones.
bool append_short_decimal(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  // Also false for NaN and the infinities.
  if (!(magnitude < 0x1p53)) return false;
  // At most 16 digits before the point (2^53 has 16) and 22 after it, the point and the sign.
  char buf[48];
  char* const end = buf + sizeof buf;
  char* first = end;
  const auto whole = static_cast<std::int64_t>(magnitude);
  if (static_cast<double>(whole) != magnitude) {
    // Not whole, so below 2^52: the biased exponent is at most 1074 and n at least 1.
    const auto biased_exponent = std::bit_cast<std::uint64_t>(magnitude) >> 52;
    const std::size_t n = 1075 - biased_exponent;
    int fraction_digits = kFractionDigits[std::min(n, kFractionDigits.size() - 1)];
    const double scale = kPow10[fraction_digits];
    // Below 2^53 because 10^D < 2^n. A candidate off by one from the rounding of the
    // product fails the check and goes the general way.
    const auto scaled = static_cast<std::int64_t>(magnitude * scale + 0.5);
    if (static_cast<double>(scaled) / scale != magnitude) return false;
    // The interval that reads back as a double with a fraction holds no whole number, so
    // the decimal has the same whole part as the double. The product is exact: it is a
    // whole number no greater than scaled.
    const auto whole_scaled = static_cast<std::int64_t>(static_cast<double>(whole) * scale);
    auto fraction = static_cast<std::uint64_t>(scaled - whole_scaled);
    // Up to 21 trailing zeros (0.5 is 5 followed by 14 of them), dropped in blocks.
    const auto drop_zeros = [&](int count, std::uint64_t block) {
      if (fraction_digits >= count && fraction % block == 0) {
        fraction /= block;
        fraction_digits -= count;
      }
    };
    drop_zeros(8, 100000000);
    drop_zeros(8, 100000000);
    drop_zeros(4, 10000);
    drop_zeros(2, 100);
    drop_zeros(1, 10);
    first = write_digits(first, fraction, fraction_digits);
    *--first = '.';
  }
  first = write_digits(first, static_cast<std::uint64_t>(whole), 1);
  if (std::signbit(value)) *--first = '-';
  out.append(first, static_cast<std::size_t>(end - first));
  return true;
}

// NaN (whatever its sign bit) and the infinities read the same in every float text.
bool append_non_finite(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
  } else {
    return false;
  }
  return true;
}

// One dimension component: shortest digits, whole numbers with ".0", and the
// exponent form outside [1e-4, 1e16).
void append_component(std::string& out, double value) {
  if (append_non_finite(out, value)) return;
  const ShortestDigits d = shortest_digits(value);
  if (d.negative) out += '-';
  if (d.exponent < -4 || d.exponent >= 16) {
    out += d.digits[0];
    if (d.count > 1) {
      out += '.';
      out.append(d.digits + 1, d.count - 1);
    }
    out += 'e';
    char buf[8];
    const auto res = std::to_chars(buf, buf + sizeof buf, d.exponent);
    out.append(buf, res.ptr);
    return;
  }
  append_positional(out, d);
  if (d.exponent + 1 >= static_cast<int>(d.count)) out += ".0";
}

}  // namespace

void append_number_text(std::string& out, double value) {
  if (append_short_decimal(out, value)) return;
  if (append_non_finite(out, value)) return;
  const ShortestDigits d = shortest_digits(value);
  if (d.negative) out += '-';
  append_positional(out, d);
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

std::string dimensions_text(const Dimensions& d) {
  std::string out = "[";
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (i) out += ", ";
    append_component(out, d[i]);
  }
  out += ']';
  return out;
}

}  // namespace quarmel::unit
