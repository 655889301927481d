// Levels: a decibel value above a fixed reference quantity (dBm above 1 mW, dB SPL above
// 20 µPa), and the table of those references.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hh"
#include "logquantity/record.hh"
#include "quantity/record.hh"

namespace quarmel::logquantity {

// A power level counts 10 log10 of a ratio of powers; a field (root-power) level counts
// 20 log10 of a ratio of amplitudes, so that a field ratio and the power ratio it makes
// show the same number of decibels.
enum class LevelKind : std::uint8_t { Power, Field };

// One reference: `amount` of the unit `unit_text` is the quantity 0 of this level stands for.
struct LevelReference {
  std::string_view symbol;  // as shown: "dBm", "dB SPL"
  std::string_view name;    // "decibel-milliwatt"
  LevelKind kind;
  double amount;               // in unit_text: 1 for dBm (mW), 0.00002 for dB SPL (Pa)
  std::string_view unit_text;  // the unit a level's quantity is given in
};

// The table, in the order the documentation lists it.
std::span<const LevelReference> level_references() noexcept;

// A reference by its symbol or one of its spellings: "dBm", "dBW", "dBV", "dBuV", "dBµV"
// (micro sign or Greek mu), "dBSPL", "dB SPL". Null when none matches.
const LevelReference* find_level_reference(std::string_view text) noexcept;

// A level: `value` decibels above `reference`. The reference is a table row, so the record
// is two words and copies freely.
struct LevelRecord {
  const LevelReference* reference;
  double value = 0.0;
};

// 10 for power levels, 20 for field levels: decibels per decade of the ratio.
inline double decibels_per_decade(const LevelReference& r) noexcept {
  return r.kind == LevelKind::Power ? 10.0 : 20.0;
}

// Two references measure the same kind of quantity (same kind and dimension), so their
// levels convert, subtract and compare.
bool same_quantity(const LevelReference& a, const LevelReference& b);

// `value` decibels above the reference named by `text`; LogUnitNotFound (with a note listing
// the references) when no reference has that name.
error::Result<LevelRecord> level_from_text(std::string_view text, double value);

// The level of quantity `q` above `reference`: 10 or 20 log10(q / reference).
// IncompatibleUnits when q's dimension is not the reference's.
error::Result<LevelRecord> level_from_quantity(const quantity::QuarmelRecord& q,
                                               const LevelReference& reference);

// The quantity a level stands for, in its reference's unit (13 dBm is 19.95... mW).
error::Result<quantity::QuarmelRecord> quantity_of(const LevelRecord& level);

// The same level above another reference of the same quantity (0 dBW is 30 dBm);
// IncompatibleUnits naming both symbols otherwise.
error::Result<LevelRecord> level_as(const LevelRecord& level, const LevelReference& reference);

// Level + gain and level - gain: the gain (a log quantity) counted in decibels.
LevelRecord add_gain(const LevelRecord& level, const LogQuarmelRecord& gain);
LevelRecord subtract_gain(const LevelRecord& level, const LogQuarmelRecord& gain);

// a - b: the decibels between two levels of one quantity, as a log quantity in dB
// (b is first expressed above a's reference). IncompatibleUnits otherwise.
error::Result<LogQuarmelRecord> difference(const LevelRecord& a, const LevelRecord& b);

// The other level's value above a's reference, for comparisons; IncompatibleUnits when the
// two do not measure the same quantity.
error::Result<double> comparable_value(const LevelRecord& a, const LevelRecord& b);

// str() and repr(): "13 [dBm]"; `number` already written out, then the bracketed symbol.
std::string level_text(const LevelRecord& level);
std::string level_with_symbol(std::string number, const LevelRecord& level);
// LaTeX: "13~\mathrm{dBm}", "94~\mathrm{dB~SPL}", "10~\mathrm{dB\mu V}".
std::string level_latex(const LevelRecord& level);

}  // namespace quarmel::logquantity
