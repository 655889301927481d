// Float texts: positional shortest round-trip digits, and the dimension vector of diagnostics.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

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
