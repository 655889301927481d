// UTF-8 decoding and the White_Space and numeric character tables.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "unit/unicode.hh"

namespace quarmel::unit::unicode {
namespace {

// Writes a code point as UTF-8 by its size class: one byte below 0x80, two below 0x800, three
// below 0x10000, else four. The lead byte holds the high bits under its marker, and each
// continuation byte holds six bits under 0x80. For example, 0x20AC gives E2 82 AC. Surrogates are
// not filtered, so callers must skip them.
std::string encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Walks the text by each decoded size, collecting one code point per step; the expectations check
// that every step consumes at least one byte and ends inside the text.
std::vector<char32_t> decode_all(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_utf8(text, pos);
    EXPECT_GE(d.size, 1u);
    EXPECT_LE(pos + d.size, text.size());
    out.push_back(d.code_point);
    pos += d.size;
  }
  return out;
}

TEST(DecodeUtf8, EveryScalarValueRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not scalar values, and the decoder must reject the bytes encode would make
    // for them (see the surrogate malformed case).
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string bytes = encode(cp);
    const Decoded d = decode_utf8(bytes, 0);
    // ASSERT stops at the first wrong code point, so a broken decoder reports one value instead of
    // failing across the whole range.
    ASSERT_EQ(d.code_point, cp);
    ASSERT_EQ(d.size, bytes.size());
  }
}

struct MalformedCase {
  const char* what;
  std::string bytes;
  std::vector<char32_t> expected;
};

TEST(DecodeUtf8, MalformedBytesAreSingleInvalidUnits) {
  const char32_t X = kInvalid;
  // Each rejected byte yields its own kInvalid, so a refused three-byte sequence gives three
  // units. In "valid after invalid", C3 is refused because C2 is not a continuation byte, and
  // decoding then restarts at C2, so C2 B2 gives 0xB2.
  const MalformedCase cases[] = {
      {"lone continuation",
       "\x80"
       "a",
       {X, 'a'}},
      {"overlong two-byte", "\xC0\x80", {X, X}},
      {"overlong C1", "\xC1\xBF", {X, X}},
      {"overlong three-byte", "\xE0\x80\x80", {X, X, X}},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", {X, X, X, X}},
      {"surrogate", "\xED\xA0\x80", {X, X, X}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {X, X, X, X}},
      {"F5 lead", "\xF5\x80\x80\x80", {X, X, X, X}},
      {"FF byte", "\xFFm", {X, 'm'}},
      {"truncated at end", "m\xE2\x82", {'m', X, X}},
      {"interrupted by ASCII",
       "\xE2\x82"
       "2",
       {X, X, '2'}},
      {"valid after invalid", "\xC3\xC2\xB2", {X, 0xB2}},
      {"NUL is a character", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const MalformedCase& c : cases) {
    EXPECT_EQ(decode_all(c.bytes), c.expected) << c.what;
  }
}

// The view ends inside a sequence that the bytes after it would complete.
TEST(DecodeUtf8, NeverReadsPastTheView) {
  // The euro sign's three bytes; lengths 1 and 2 cut the view before its last byte.
  const std::string euro = "\xE2\x82\xAC";
  for (std::size_t len = 1; len < euro.size(); ++len) {
    // The view's buffer still holds the completing bytes, so a decoder that read past the view's
    // size would return 0x20AC here instead of kInvalid.
    const Decoded d = decode_utf8(std::string_view(euro).substr(0, len), 0);
    EXPECT_EQ(d.code_point, kInvalid);
    EXPECT_EQ(d.size, 1u);
  }
  // The full sequence does decode, so the failures above come only from the shortened view.
  EXPECT_EQ(decode_utf8(euro, 0).code_point, 0x20ACu);
}

struct PropertyCase {
  char32_t cp;
  bool expected;
};

TEST(UnicodeProperties, WhiteSpaceIsExactlyTheListedSet) {
  // Besides the listed spaces, the cases take neighbours just outside the ranges (0x08, 0x0E,
  // 0x84) and invisible format characters (0x200B, 0x2060, 0xFEFF) that must not count.
  const PropertyCase cases[] = {
      {'\t', true},    {'\n', true},    {0x0B, true},      {0x0C, true},    {'\r', true},
      {' ', true},     {0x85, true},    {0xA0, true},      {0x1680, true},  {0x2000, true},
      {0x200A, true},  {0x2028, true},  {0x2029, true},    {0x202F, true},  {0x205F, true},
      {0x3000, true},  {0x08, false},   {0x0E, false},     {0x1C, false},   {0x1F, false},
      {'a', false},    {0x84, false},   {0x180E, false},   {0x200B, false}, {0x2060, false},
      {0xFEFF, false}, {0x3001, false}, {kInvalid, false},
  };
  for (const PropertyCase& c : cases) {
    EXPECT_EQ(is_white_space(c.cp), c.expected) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(UnicodeProperties, NumericCoversDigitLetterAndOtherNumbers) {
  // The cases test edges of ranges, such as 0x1FBF9 true and 0x1FBFA false, '/' and ':' around the
  // ASCII digits, and 0x2070 true beside 0x2071 false.
  const PropertyCase cases[] = {
      {'0', true},       {'9', true},       {'/', false},    {':', false},    {'a', false},
      {0xB2, true},      {0xB3, true},      {0xB9, true},    {0xBC, true},    {0xB1, false},
      {0x0663, true},    {0x216B, true},    {0x2460, true},  {0x2070, true},  {0x2074, true},
      {0x2071, false},   {0xFF10, true},    {0x1D7CE, true}, {0x1FBF9, true}, {0x1FBFA, false},
      {0x10FFFF, false}, {kInvalid, false}, {0x00B5, false}, {0x2126, false},
  };
  for (const PropertyCase& c : cases) {
    EXPECT_EQ(is_numeric(c.cp), c.expected) << std::hex << static_cast<unsigned>(c.cp);
  }
}

// The binary search relies on sorted, disjoint, non-adjacent ranges.
TEST(UnicodeProperties, TablesAreSortedAndDisjoint) {
  for (std::span<const CodePointRange> table :
       {std::span<const CodePointRange>(kWhiteSpace), std::span<const CodePointRange>(kNumeric)}) {
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_LE(table[i].first, table[i].last);
      EXPECT_LE(table[i].last, 0x10FFFFu);
      if (i > 0) {
        // A gap of at least one code point is required, so ranges that touch fail too: [0x09,0x0D]
        // followed by [0x0E,…] fails because 0x0E is not greater than 0x0D + 1.
        EXPECT_GT(table[i].first, table[i - 1].last + 1);
      }
      EXPECT_TRUE(in_ranges(table, table[i].first));
      EXPECT_TRUE(in_ranges(table, table[i].last));
      // Probes one past each range's end, which the gap rule above guarantees lies outside every
      // range.
      EXPECT_FALSE(in_ranges(table, table[i].last + 1));
    }
  }
}

}  // namespace
}  // namespace quarmel::unit::unicode
