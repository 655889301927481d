// Plain, LaTeX and descriptive texts of unit collections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"
#include "unit/render.hh"

namespace quarmel::unit {
namespace {

// The Dimensions arrays below use these same positions: ohm's {0,-2,0,0,1,2,0,-3} reads as
// kg·m²/(s³·A²).
const SingleUnit& kUsd = base_unit(0);
const SingleUnit& kAmpere = base_unit(1);
const SingleUnit& kKelvin = base_unit(3);
const SingleUnit& kKilogram = base_unit(4);
const SingleUnit& kMeter = base_unit(5);
const SingleUnit& kMole = base_unit(6);
const SingleUnit& kSecond = base_unit(7);

// Function-local statics are built once, on first use, so the returned references stay valid for
// the rest of the run.
const SingleUnit& ohm() {
  static const SingleUnit u =
      SingleUnit::make("ohm", "Ω", 0.0, 1.0, Dimensions{0, -2, 0, 0, 1, 2, 0, -3});
  return u;
}
const SingleUnit& celsius() {
  // Offset -273.15 with scale 1 against kelvin (position 3): an offset unit, whose symbol starts
  // with a byte outside ASCII.
  static const SingleUnit u =
      SingleUnit::make("celsius", "°C", -273.15, 1.0, Dimensions{0, 0, 0, 1, 0, 0, 0, 0});
  return u;
}
const SingleUnit& newton() {
  static const SingleUnit u =
      SingleUnit::make("newton", "N", 0.0, 1.0, Dimensions{0, 0, 0, 0, 1, 1, 0, -2});
  return u;
}

// Goes through the unordered map constructor, so the texts must come out the same whatever order
// the entries were inserted in.
UnitCollection collection(std::vector<UnitEntry> entries) {
  UnitMap map;
  for (UnitEntry& e : entries) map.push_back(std::move(e));
  return UnitCollection::from_single_unit_hashmap(std::move(map));
}

struct RenderCase {
  const char* what;
  std::vector<UnitEntry> entries;
  std::string plain;
  std::string latex;
  std::string descriptive;
};

// Layout shown by these cases: positive exponents form the numerator and negative ones the
// denominator, with "1/" when the numerator is empty. An exponent of 1 is left out. Parts sort by
// symbol bytes, so "K" comes before "m" and "m2" before "mol". Zero, -0.0 and NaN exponents are
// dropped. Exponents print in their shortest round-trip digits. In LaTeX, parts are joined with
// "~", a denominator brings \frac, and an exponent longer than one character is put in braces.
std::vector<RenderCase> render_cases() {
  const double third = 1.0 / 3.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // clang-format off
  return {
      {"energy", {{kKilogram, 1}, {kMeter, 2}, {kSecond, -2}},
       "[kg.m2/s2]", "\\mathrm{\\frac{kg~m^2}{s^2}}", "[kilogram.meter2/second2]"},
      {"meter", {{kMeter, 1}}, "[m]", "\\mathrm{m}", "[meter]"},
      {"per second", {{kSecond, -1}}, "[1/s]", "\\mathrm{\\frac{1}{s}}", "[1/second]"},
      {"per second squared", {{kSecond, -2}},
       "[1/s2]", "\\mathrm{\\frac{1}{s^2}}", "[1/second2]"},
      {"empty", {}, "[]", "\\mathrm{}", "[]"},
      {"square root", {{kMeter, 0.5}}, "[m0.5]", "\\mathrm{m^{0.5}}", "[meter0.5]"},
      {"capital first", {{kMeter, 1}, {kKelvin, 1}},
       "[K.m]", "\\mathrm{K~m}", "[kelvin.meter]"},
      {"ampere second", {{kSecond, 1}, {kAmpere, 1}},
       "[A.s]", "\\mathrm{A~s}", "[ampere.second]"},
      {"digit before letter", {{kMole, 1}, {kMeter, 2}},
       "[m2.mol]", "\\mathrm{m^2~mol}", "[meter2.mole]"},
      {"prefix sorts first", {{kMole, 1}, {kMeter, 1}},
       "[m.mol]", "\\mathrm{m~mol}", "[meter.mole]"},
      {"third", {{kMeter, third}},
       "[m0.3333333333333333]", "\\mathrm{m^{0.3333333333333333}}", "[meter0.3333333333333333]"},
      {"inverse third", {{kSecond, -third}},
       "[1/s0.3333333333333333]", "\\mathrm{\\frac{1}{s^{0.3333333333333333}}}",
       "[1/second0.3333333333333333]"},
      {"zero, negative zero and NaN hidden",
       {{kMeter, 0.0}, {kSecond, -0.0}, {kKelvin, nan}, {kUsd, 3}},
       "[USD3]", "\\mathrm{USD^3}", "[USD3]"},
      {"only zeros", {{kMeter, 0.0}, {kSecond, -0.0}}, "[]", "\\mathrm{}", "[]"},
      {"both sides sorted",
       {{kSecond, -1}, {kKelvin, 1}, {kMeter, -2}, {kKilogram, -1}, {kAmpere, 4}},
       "[A4.K/kg.m2.s]", "\\mathrm{\\frac{A^4~K}{kg~m^2~s}}",
       "[ampere4.kelvin/kilogram.meter2.second]"},
      {"large and fractional exponents", {{kMeter, 25}, {kSecond, -1.5}},
       "[m25/s1.5]", "\\mathrm{\\frac{m^{25}}{s^{1.5}}}", "[meter25/second1.5]"},
      {"one-character exponents stay bare, longer ones are grouped",
       {{kMeter, 9}, {kKelvin, 10}, {kSecond, -12}, {kAmpere, -2}},
       "[K10.m9/A2.s12]", "\\mathrm{\\frac{K^{10}~m^9}{A^2~s^{12}}}",
       "[kelvin10.meter9/ampere2.second12]"},
      {"non-finite exponents are grouped too", {{kMeter, inf}, {kSecond, -inf}},
       "[minf/sinf]", "\\mathrm{\\frac{m^{inf}}{s^{inf}}}", "[meterinf/secondinf]"},
      {"non-ASCII after ASCII, as TeX commands", {{ohm(), 1}, {kMeter, 1}, {celsius(), -1}},
       "[m.Ω/°C]", "\\mathrm{\\frac{m~\\Omega}{{}^{\\circ}C}}", "[meter.ohm/celsius]"},
  };
  // clang-format on
}

// Each case is checked in all three forms: plain, LaTeX and descriptive.
TEST(Render, AllThreeFormsFollowTheLayout) {
  for (const RenderCase& c : render_cases()) {
    const UnitCollection u = collection(c.entries);
    EXPECT_EQ(as_string(u), c.plain) << c.what;
    EXPECT_EQ(as_latex(u), c.latex) << c.what;
    EXPECT_EQ(as_descriptive_string(u), c.descriptive) << c.what;
  }
}

// The map has no defined order: every permutation of the entries must give the same texts.
TEST(Render, TextDoesNotDependOnEntryOrder) {
  // The case is taken by value so its entries can be reordered. Starting from the sorted indices,
  // next_permutation visits every order, for example 120 orders for the five-entry case.
  for (RenderCase c : render_cases()) {
    std::vector<int> order(c.entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    do {
      std::vector<UnitEntry> permuted;
      for (int i : order) permuted.push_back(c.entries[static_cast<std::size_t>(i)]);
      const UnitCollection u = collection(permuted);
      ASSERT_EQ(as_string(u), c.plain) << c.what;
      ASSERT_EQ(as_latex(u), c.latex) << c.what;
      ASSERT_EQ(as_descriptive_string(u), c.descriptive) << c.what;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(Render, BaseUnitsOfNewtonHideZeroExponents) {
  // get_base_units gives all eight base entries, mostly with zero exponents, and only kg, m and s
  // may show.
  const UnitCollection base = UnitCollection::from_single_unit(newton()).get_base_units();
  ASSERT_EQ(base.size(), 8u);
  EXPECT_EQ(as_string(base), "[kg.m/s2]");
  EXPECT_EQ(as_latex(base), "\\mathrm{\\frac{kg~m}{s^2}}");
  EXPECT_EQ(as_descriptive_string(base), "[kilogram.meter/second2]");
}

TEST(Render, PowZeroRendersEmpty) {
  // pow(0.0) keeps both entries with exponent 0 (size 2), and zero exponents render as nothing.
  const UnitCollection u = collection({{kKilogram, 1}, {kSecond, -2}}).pow(0.0);
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(as_string(u), "[]");
  EXPECT_EQ(as_latex(u), "\\mathrm{}");
}

// Many entries force the part lists off their inline storage.
TEST(Render, ManyUnitsAreJoinedInOrder) {
  UnitMap map;
  std::string expected_num;
  std::string expected_den;
  std::vector<SingleUnit> keep;
  // Symbols "ut" down to "ua" are inserted in reverse order; odd i go to the numerator with
  // exponent 1 and even i to the denominator with exponent -2.
  for (int i = 19; i >= 0; --i) {
    const std::string sym = "u" + std::string(1, static_cast<char>('a' + i));
    keep.push_back(SingleUnit::make(sym, sym, 0.0, 1.0, Dimensions{}));
    map.push_back(UnitEntry{keep.back(), i % 2 ? 1.0 : -2.0});
  }
  // The expected sides are built in ascending symbol order, so the test passes only if the
  // renderer sorts all twenty parts.
  for (int i = 0; i < 20; ++i) {
    const std::string sym = "u" + std::string(1, static_cast<char>('a' + i));
    std::string& side = i % 2 ? expected_num : expected_den;
    if (!side.empty()) side += '.';
    side += i % 2 ? sym : sym + "2";
  }
  const UnitCollection u = UnitCollection::from_single_unit_hashmap(std::move(map));
  EXPECT_EQ(as_string(u), "[" + expected_num + "/" + expected_den + "]");
}

// The LaTeX form spells every character outside ASCII as a TeX command, and writes the
// micro prefix's "u" as \mu; the order of the parts stays that of the symbols.
struct LatexSymbolCase {
  const char* what;
  // `name` matters too: as the cases show, the "u" prefix becomes \mu only when the name starts
  // with "micro" and more of the symbol follows the "u".
  const char* name;
  const char* symbol;
  double exponent;
  std::string latex;
};

TEST(Render, LatexSpellsSymbolsAsCommands) {
  // clang-format off
  const std::vector<LatexSymbolCase> cases = {
      {"micro prefix", "micrometer", "um", 1, "\\mathrm{\\mu m}"},
      {"micro prefix, squared", "microgram", "ug", 2, "\\mathrm{\\mu g^2}"},
      {"micro prefix before a command", "microohm", "uΩ", 1, "\\mathrm{\\mu\\Omega}"},
      {"a u that is no prefix", "unit u", "uu", 1, "\\mathrm{uu}"},
      {"a micro name without the u", "microfoo", "mf", 1, "\\mathrm{mf}"},
      {"a lone u", "microscopic", "u", 1, "\\mathrm{u}"},
      {"ohm sign", "ohm sign", "\u2126", 1, "\\mathrm{\\Omega}"},
      {"kilo-ohm", "kiloohm", "kΩ", 3, "\\mathrm{k\\Omega^3}"},
      {"degree Celsius", "degree Celsius", "°C", 1, "\\mathrm{{}^{\\circ}C}"},
      {"degree Celsius, squared", "degree Celsius", "°C", 2, "\\mathrm{{}^{\\circ}C^2}"},
      {"angle degree", "degree (angle)", "°", 1, "\\mathrm{{}^{\\circ}}"},
      {"angle degree, squared: grouped", "degree (angle)", "°", 2, "\\mathrm{{{}^{\\circ}}^2}"},
      {"angle degree, long exponent", "degree (angle)", "°", 12,
       "\\mathrm{{{}^{\\circ}}^{12}}"},
      {"angstrom letter", "angstrom", "Å", 1, "\\mathrm{\\mathring{A}}"},
      {"angstrom sign", "angstrom sign", "\u212B", 2, "\\mathrm{\\mathring{A}^2}"},
      {"cent", "cent", "¢", 1, "\\mathrm{\\cent}"},
      {"cent before a letter", "cent-x", "¢x", 1, "\\mathrm{\\cent x}"},
      {"micro sign", "micro sign", "µs", 1, "\\mathrm{\\mu s}"},
      {"greek small", "lambda unit", "λx", 1, "\\mathrm{\\lambda x}"},
      {"greek capital", "sigma unit", "Σ", 1, "\\mathrm{\\Sigma}"},
      {"no command: copied", "snowman", "☃", 1, "\\mathrm{☃}"},
      {"copied after a command, spaced", "micro snowman", "u☃", 1, "\\mathrm{\\mu ☃}"},
      {"escaped ASCII beside a command", "percent ohm", "%Ω", 1, "\\mathrm{\\%\\Omega}"},
  };
  // clang-format on
  for (const LatexSymbolCase& c : cases) {
    const SingleUnit u = SingleUnit::make(c.name, c.symbol, 0.0, 1.0, Dimensions{});
    // A command followed by a letter gets a space ("\mu m", "\cent x"), but one followed by
    // another command does not ("\mu\Omega"). A lone degree sign is put in braces before an
    // exponent is added.
    EXPECT_EQ(as_latex(collection({{u, c.exponent}})), c.latex) << c.what;
    // The plain form never has a backslash, so TeX commands appear only in the LaTeX text.
    EXPECT_EQ(as_string(collection({{u, c.exponent}})).find('\\'), std::string::npos) << c.what;
  }
}

// Parts sort by their symbols as before, not by the commands that spell them: "\Omega" would
// sort before "m" by its backslash, the symbol Ω after it.
TEST(Render, LatexOrderFollowsTheSymbols) {
  const SingleUnit micro = SingleUnit::make("micrometer", "um", 0.0, 1.0, Dimensions{});
  // Plain order "m.um.Ω" comes from the symbols; the LaTeX form must keep it even though "\Omega"
  // would sort first.
  const UnitCollection u = collection({{ohm(), 1}, {micro, 1}, {kMeter, 1}, {kSecond, -1}});
  EXPECT_EQ(as_string(u), "[m.um.Ω/s]");
  EXPECT_EQ(as_latex(u), "\\mathrm{\\frac{m~\\mu m~\\Omega}{s}}");
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every catalogue unit, bare and with every prefix that reads on it, gives pure ASCII LaTeX.
TEST(Render, EveryCatalogueLatexIsAscii) {
  std::vector<SingleUnit> units;
  for (const UnitDef& d : unit_defs::kBaseUnits) units.push_back(SingleUnit::from_static(d));
  for (const UnitDef& d : unit_defs::kUnitTable) units.push_back(SingleUnit::from_static(d));
  const std::size_t bare = units.size();
  // Stopping at `bare` means units added by this loop are not given a prefix a second time.
  for (std::size_t i = 0; i < bare; ++i) {
    for (const unit_defs::PrefixDef& p : unit_defs::kPrefixes) {
      const std::string name = std::string(p.name) + std::string(units[i].name());
      // Only prefixed names that the catalogue search finds are added; the other combinations are
      // skipped.
      if (std::optional<SingleUnit> found = unit_defs::search_for_unit_name(name))
        units.push_back(*found);
    }
  }
  // Guards against the prefix search quietly finding almost nothing.
  ASSERT_GT(units.size(), bare * 10);
  int non_ascii_symbols = 0;
  for (const SingleUnit& u : units) {
    non_ascii_symbols += is_ascii(u.symbol()) ? 0 : 1;
    // These exponents cover a bare power, a braced power (-12), a fraction and the denominator
    // side; kMeter makes each result a multi-part collection.
    for (const double e : {1.0, 2.0, -1.0, -12.0, 0.5}) {
      const std::string latex = as_latex(collection({{u, e}, {kMeter, 1}}));
      EXPECT_TRUE(is_ascii(latex)) << u.name() << ": " << latex;
    }
  }
  // Without at least one non-ASCII symbol, the ASCII checks above would pass without testing
  // anything.
  EXPECT_GT(non_ascii_symbols, 0);  // the scan did meet the symbols it is about
  // Spot checks through the catalogue: the micro prefix spelled \mu, and kΩ spelled with \Omega.
  EXPECT_EQ(as_latex(collection({{*unit_defs::search_for_unit_name("micrometer"), 1}})),
            "\\mathrm{\\mu m}");
  EXPECT_EQ(as_latex(collection({{*unit_defs::search_for_unit_name("kΩ"), 1}})),
            "\\mathrm{k\\Omega}");
}

}  // namespace
}  // namespace quarmel::unit
