// Reading unit texts as UTF-8: a bounds-safe decoder and the White_Space and numeric tests.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "unit/unicode_tables.hh"

namespace quarmel::unit::unicode {

// Stands for one byte that starts no well-formed sequence; it matches no table.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // kInvalid for a malformed byte
  std::size_t size;     // bytes consumed, at least 1
};

// Decodes the character starting at text[pos] (pos < text.size()). Only the
// well-formed sequences of the Unicode standard are accepted: no overlong forms,
// no surrogates, nothing above U+10FFFF, no truncated tails. Anything else is a
// single byte of kInvalid, so scanning resynchronises on the very next byte and
// never reads past the end.
constexpr Decoded decode_utf8(std::string_view text, std::size_t pos) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};

  std::size_t size = 0;
  char32_t cp = 0;
  unsigned low = 0x80;  // allowed range of the second byte, narrowed for E0, ED, F0, F4
  unsigned high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {kInvalid, 1};
  }
  if (text.size() - pos < size) return {kInvalid, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned b = byte(pos + i);
    if (b < low || b > high) return {kInvalid, 1};
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, size};
}

constexpr bool in_ranges(std::span<const CodePointRange> ranges, char32_t cp) noexcept {
  // Binary search for the last range that starts at or before cp.
  std::size_t lo = 0;
  std::size_t hi = ranges.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (ranges[mid].first <= cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo > 0 && cp <= ranges[lo - 1].last;
}

constexpr bool is_white_space(char32_t cp) noexcept {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  return in_ranges(kWhiteSpace, cp);
}

// ASCII digits and every character of general category Nd, Nl or No (², ½, Ⅻ, ...).
constexpr bool is_numeric(char32_t cp) noexcept {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return in_ranges(kNumeric, cp);
}

// Drops White_Space characters at both ends. Scanning forwards keeps the reading of malformed
// bytes the same as everywhere else (each one a non-space unit).
constexpr std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_utf8(text, pos);
    if (!is_white_space(d.code_point)) {
      if (begin == std::string_view::npos) begin = pos;
      end = pos + d.size;
    }
    pos += d.size;
  }
  return begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin);
}

}  // namespace quarmel::unit::unicode
