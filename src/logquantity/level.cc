// Levels above a reference quantity: the reference table, conversions to and from the
// quantity, gains, differences and texts.
#include "logquantity/level.hh"

#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "catalogue/lookup.hh"
#include "logquantity/numeric.hh"
#include "quantity/conversion.hh"
#include "unit/parsed_texts.hh"
#include "unit/render.hh"

namespace quarmel::logquantity {

namespace {

// clang-format off
constexpr std::array<LevelReference, 5> kReferences = {{
    // symbol    name                      kind               amount   unit
    {"dBm",     "decibel-milliwatt",       LevelKind::Power,  1.0,     "mW"},
    {"dBW",     "decibel-watt",            LevelKind::Power,  1.0,     "W"},
    {"dBV",     "decibel-volt",            LevelKind::Field,  1.0,     "V"},
    {"dBuV",    "decibel-microvolt",       LevelKind::Field,  1.0,     "uV"},
    // The threshold of hearing, 20 µPa, in pascal so a level's quantity reads in Pa.
    {"dB SPL",  "decibel sound pressure",  LevelKind::Field,  0.00002, "Pa"},
}};
// clang-format on

// Other spellings of a reference: the micro sign and the Greek mu for dBuV, and SPL
// without its space.
struct Spelling {
  std::string_view text;
  std::size_t row;
};
constexpr std::array<Spelling, 3> kSpellings = {{
    {"dB\u00B5V", 3},
    {"dB\u03BCV", 3},
    {"dBSPL", 4},
}};

// The decibel of the log unit table: gains are counted in it, differences are given in it.
const unit::LogUnit& decibel() {
  static const unit::LogUnit db = *unit::unit_defs::search_for_log_unit_name("dB");
  return db;
}

// The reference's unit, parsed once per call through the parsed-text cache.
error::Result<unit::UnitRef> reference_unit(const LevelReference& r) {
  auto parsed = unit::parsed_unit(r.unit_text);
  if (!parsed) return error::internal_failure("level reference unit does not parse");
  return std::move(*parsed);
}

// The reference quantity in base units: its amount times its unit's scale.
error::Result<double> reference_in_base(const LevelReference& r) {
  auto u = reference_unit(r);
  if (!u) return std::move(u).forward_failure<double>();
  return r.amount * (*u)->scale;
}

std::string bracketed(std::string_view symbol) {
  std::string out;
  out.append("[").append(symbol).append("]");
  return out;
}

error::QuarmelError incompatible(const LevelReference& a, const LevelReference& b) {
  return error::incompatible_units(bracketed(a.symbol), bracketed(b.symbol));
}

// A gain in decibels. Decibels and bels count exactly (3 dB added is 3); other log
// units go through their ratio, as LogQuarmel converts between units.
double gain_in_decibels(const LogQuarmelRecord& gain) {
  if (gain.unit.base == decibel().base) return gain.value;
  if (gain.unit.base == 10.0) return 10.0 * gain.value;
  return count_in(ratio_of(gain), decibel());
}

}  // namespace

std::span<const LevelReference> level_references() noexcept { return kReferences; }

const LevelReference* find_level_reference(std::string_view text) noexcept {
  for (const LevelReference& r : kReferences) {
    if (r.symbol == text) return &r;
  }
  for (const Spelling& s : kSpellings) {
    if (s.text == text) return &kReferences[s.row];
  }
  return nullptr;
}

bool same_quantity(const LevelReference& a, const LevelReference& b) {
  if (&a == &b) return true;
  if (a.kind != b.kind) return false;
  auto ua = reference_unit(a);
  auto ub = reference_unit(b);
  return ua && ub && unit::single_unit::same_dimensions((*ua)->dimensions, (*ub)->dimensions);
}

error::Result<LevelRecord> level_from_text(std::string_view text, double value) {
  const LevelReference* r = find_level_reference(text);
  if (!r) {
    error::QuarmelError e = error::log_unit_not_found(std::string(text));
    e.note = "a level's reference is one of dBm, dBW, dBV, dBuV (or dB\u00B5V), dB SPL (or dBSPL)";
    return e;
  }
  return LevelRecord{r, value};
}

error::Result<LevelRecord> level_from_quantity(const quantity::QuarmelRecord& q,
                                               const LevelReference& reference) {
  auto u = reference_unit(reference);
  if (!u) return std::move(u).forward_failure<LevelRecord>();
  // The quantity in the reference's own unit, by the one conversion rule; a quantity of
  // another dimension fails there with IncompatibleUnits.
  auto in_unit = quantity::converted_value(q, **u);
  if (!in_unit) return std::move(in_unit).forward_failure<LevelRecord>();
  const double ratio = *in_unit / reference.amount;
  return LevelRecord{&reference, decibels_per_decade(reference) * std::log10(ratio)};
}

error::Result<quantity::QuarmelRecord> quantity_of(const LevelRecord& level) {
  const LevelReference& r = *level.reference;
  auto u = reference_unit(r);
  if (!u) return std::move(u).forward_failure<quantity::QuarmelRecord>();
  const double ratio = std::pow(10.0, level.value / decibels_per_decade(r));
  return quantity::QuarmelRecord{std::move(*u), r.amount * ratio};
}

error::Result<LevelRecord> level_as(const LevelRecord& level, const LevelReference& reference) {
  const LevelReference& from = *level.reference;
  if (&from == &reference) return level;
  if (!same_quantity(from, reference)) return incompatible(from, reference);
  auto a = reference_in_base(from);
  if (!a) return std::move(a).forward_failure<LevelRecord>();
  auto b = reference_in_base(reference);
  if (!b) return std::move(b).forward_failure<LevelRecord>();
  // Moving the zero from one reference to the other adds the decibels between them.
  const double shift = decibels_per_decade(reference) * std::log10(*a / *b);
  return LevelRecord{&reference, level.value + shift};
}

LevelRecord add_gain(const LevelRecord& level, const LogQuarmelRecord& gain) {
  return LevelRecord{level.reference, level.value + gain_in_decibels(gain)};
}

LevelRecord subtract_gain(const LevelRecord& level, const LogQuarmelRecord& gain) {
  return LevelRecord{level.reference, level.value - gain_in_decibels(gain)};
}

error::Result<double> comparable_value(const LevelRecord& a, const LevelRecord& b) {
  // Checked here so that the message names a's reference first.
  if (!same_quantity(*a.reference, *b.reference)) return incompatible(*a.reference, *b.reference);
  auto moved = level_as(b, *a.reference);
  if (!moved) return std::move(moved).forward_failure<double>();
  return moved->value;
}

error::Result<LogQuarmelRecord> difference(const LevelRecord& a, const LevelRecord& b) {
  auto other = comparable_value(a, b);
  if (!other) return std::move(other).forward_failure<LogQuarmelRecord>();
  return LogQuarmelRecord{decibel(), a.value - *other};
}

std::string level_text(const LevelRecord& level) {
  std::string out;
  out.reserve(32);
  unit::append_number_text(out, level.value);
  return level_with_symbol(std::move(out), level);
}

std::string level_with_symbol(std::string number, const LevelRecord& level) {
  number.append(" [").append(level.reference->symbol).append("]");
  return number;
}

std::string level_latex(const LevelRecord& level) {
  std::string out;
  unit::append_number_text(out, level.value);
  out += "~\\mathrm{";
  for (const char c : level.reference->symbol) {
    if (c == ' ') {
      out += '~';
    } else {
      out += c;
    }
  }
  out += '}';
  // The micro of dBuV is written as TeX writes it.
  const std::size_t u = out.find("dBuV");
  if (u != std::string::npos) out.replace(u + 2, 1, "\\mu ");
  return out;
}

}  // namespace quarmel::logquantity
