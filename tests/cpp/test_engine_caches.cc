// The caches change no result: a corpus of quantities run through every engine operation with
// caching off, then on (cold and warm, and from several threads at once), compared bit for bit.
#include <gtest/gtest.h>

#include <barrier>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "logquantity/display.hh"
#include "logquantity/operations.hh"
#include "quantity/construction.hh"
#include "quantity/conversion.hh"
#include "quantity/display.hh"
#include "quantity/operations.hh"
#include "seeded_random.hh"
#include "unit/render.hh"
#include "unit/shared_collection.hh"

namespace quarmel {
namespace {

using quantity::QuarmelRecord;
using quantity::Side;
using test_support::SeededRandom;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Switches caching for one scope and restores what was there, even when an assertion
// leaves the test early: another test may run after this one in the same process.
class CachingSwitch {
 public:
  explicit CachingSwitch(bool on) : before_(unit::cache::enabled()) {
    unit::cache::set_enabled(on);
  }
  CachingSwitch(const CachingSwitch&) = delete;
  CachingSwitch& operator=(const CachingSwitch&) = delete;
  ~CachingSwitch() { unit::cache::set_enabled(before_); }

 private:
  bool before_;
};

// The intern table taken as full for one scope, as past its bound: every collection not
// interned yet is owned, and keeps its own derived forms.
class TableFull {
 public:
  TableFull() : before_(unit::cache::intern_limit()) {
    unit::cache::set_intern_limit(unit::cache::interned_count());
  }
  TableFull(const TableFull&) = delete;
  TableFull& operator=(const TableFull&) = delete;
  ~TableFull() { unit::cache::set_intern_limit(before_); }

 private:
  std::size_t before_;
};

std::string plain_text(const unit::UnitRef& u) {
  std::string scratch;
  return std::string(u.shared().text(unit::TextForm::Plain, scratch));
}

// ---- The corpus

// Parsed units: prefixes, compounds, temperatures with and without offsets, dimensionless.
constexpr std::string_view kUnitTexts[] = {
    "",      "m",    "km", "um",  "kg",      "mg",       "s",       "ms",    "hr",
    "km/hr", "m/s2", "N",  "kJ",  "W/m2.K4", "N.m/J",    "ft.in/m", "mi/hr", "°C",
    "°F",    "K",    "mK", "°R",  "°C/s",    "Hz",       "MHz",     "L",     "gal",
    "psi",   "eV",   "Ω",  "rad", "km/m",    "kg.m2/s2", "J/K.mol",
};

constexpr std::string_view kConstantNames[] = {"c", "planck", "boltzmann", "gas constant",
                                               "vacuum permeability"};

// Custom units defined by a value in a parsed unit: signed zeros, the largest and the
// smallest doubles, NaN and infinity as scales, a dimensionless one and one defined in °C
// (whose offset is dropped). Their names get the corpus's tag, so that a corpus can start
// from collections no cache has seen yet.
struct CustomDefinition {
  std::string_view name;
  std::string_view abbr;
  std::string_view unit;
  double value;
};
constexpr CustomDefinition kCustoms[] = {
    {"negzero", "nz", "m", -0.0},
    {"poszero", "pz", "kg", 0.0},
    {"hugeunit", "hu", "s", 1e308},
    {"tinyunit", "tu", "m", 5e-324},
    {"nanunit", "nu", "K", std::numeric_limits<double>::quiet_NaN()},
    {"infunit", "iu", "m/s", kInf},
    {"widget", "wd", "", -2.5},
    {"warmth", "wm", "°C", 3.0},
};

// Units the engine makes from earlier ones: products, quotients and powers with fractional,
// negative and very large exponents. Where the engine refuses (an exponent a double cannot
// carry), the refusal is part of the corpus.
enum class Make { Product, Quotient, Power };
struct Compound {
  std::string_view name;
  Make make;
  std::string_view left;
  std::string_view right;  // unused by a power
  double exponent;         // used by a power only
};
constexpr Compound kCompounds[] = {
    {"km^0.1", Make::Power, "km", {}, 0.1},
    {"s^-3", Make::Power, "s", {}, -3.0},
    {"m^1e6", Make::Power, "m", {}, 1e6},
    {"m^2^52", Make::Power, "m", {}, 0x1p52},
    {"m^2^53", Make::Product, "m^2^52", "m^2^52", 0.0},
    {"m^2^52^2", Make::Power, "m^2^52", {}, 2.0},
    {"tinyunit^2", Make::Power, "tinyunit", {}, 2.0},
    {"energy.widget", Make::Product, "kg.m2/s2", "widget", 0.0},
    {"°C per s", Make::Quotient, "°C", "s", 0.0},
    {"°F.°F", Make::Product, "°F", "°F", 0.0},
    {"(W/m2.K4)^0.5", Make::Power, "W/m2.K4", {}, 0.5},
    {"c.hr", Make::Product, "c", "hr", 0.0},
    {"planck/eV", Make::Quotient, "planck", "eV", 0.0},
    {"(mi/hr)^-0.5", Make::Power, "mi/hr", {}, -0.5},
    {"km^0.1.ft.in/m", Make::Product, "km^0.1", "ft.in/m", 0.0},
    {"hugeunit/negzero", Make::Quotient, "hugeunit", "negzero", 0.0},
    {"nanunit.K", Make::Product, "nanunit", "K", 0.0},
    {"infunit^-1", Make::Power, "infunit", {}, -1.0},
    {"empty^inf", Make::Power, "", {}, kInf},
    {"(km/hr)^(1/3)", Make::Power, "km/hr", {}, 1.0 / 3.0},
    {"warmth.°C", Make::Product, "warmth", "°C", 0.0},
    {"s^-3.m^1e6", Make::Product, "s^-3", "m^1e6", 0.0},
};

constexpr std::string_view kLogUnits[] = {"dB", "B", "Np", "stn"};

// What goes into a corpus; the threaded run uses a smaller one.
struct CorpusPlan {
  std::string_view tag;  // appended to the custom units' names and abbreviations
  std::span<const std::string_view> texts;
  std::span<const std::string_view> constants;
  std::span<const CustomDefinition> customs;
  std::span<const Compound> compounds;
  std::span<const double> edge_values;
  int random_values;      // random bit patterns beside the edge values
  int random_unit_pairs;  // beside every unit with itself
  int values_per_unit_pair;
  bool levels;  // the log engine's records too
};

struct Corpus {
  std::vector<std::string> names;  // how each unit was made
  std::vector<unit::UnitRef> units;
  std::vector<std::string> refused;  // the recipes the engine refused, with its message
  std::vector<double> values;
  std::vector<QuarmelRecord> records;  // every unit with every value, then the constants
  std::vector<std::size_t> unit_of;    // the unit of each record
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // of records
  std::vector<logquantity::LogQuarmelRecord> levels;

  std::size_t find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return names.size();
  }
  QuarmelRecord one(std::string_view name) const {
    const std::size_t i = find(name);
    return QuarmelRecord{i < units.size() ? units[i] : unit::UnitRef(), 1.0};
  }
};

std::string failure_text(const error::Result<QuarmelRecord>& r) {
  return r.is_error() ? r.error().message() : "internal failure: " + r.internal().message;
}

void add_unit(Corpus& corpus, std::string name, const error::Result<QuarmelRecord>& made) {
  if (!made) {
    corpus.refused.push_back(name + ": " + failure_text(made));
    return;
  }
  corpus.names.push_back(std::move(name));
  corpus.units.push_back(made->unit);
}

// The values every unit is paired with: the edges of the doubles (NaNs with payloads, a
// signalling one among them, and subnormals), then random bit patterns.
const double kEdgeValues[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              kInf,
                              -kInf,
                              std::bit_cast<double>(std::uint64_t{0x7ff800000000dead}),
                              std::bit_cast<double>(std::uint64_t{0xfff0000000000123}),
                              std::numeric_limits<double>::denorm_min(),
                              -2.2250738585072e-309,
                              1e308,
                              -1e-308,
                              0.1};

std::vector<double> corpus_values(std::span<const double> edges, SeededRandom& random,
                                  int random_patterns) {
  std::vector<double> values(edges.begin(), edges.end());
  for (int i = 0; i < random_patterns; ++i) {
    std::uint64_t pattern = 0;
    for (int part = 0; part < 3; ++part) pattern = (pattern << 22) | random.below(1u << 22);
    values.push_back(std::bit_cast<double>(pattern));
  }
  return values;
}

// 1.0 of the unit a text names; "" is the empty unit, which the parser does not name.
error::Result<QuarmelRecord> one_of(std::string_view text) {
  if (text.empty()) return quantity::dimensionless(1.0);
  return quantity::from_unit_text(text);
}

// Builds the corpus from texts and numbers alone: under any caching setting it holds the
// same records, bit for bit.
Corpus build_corpus(const CorpusPlan& plan) {
  Corpus corpus;
  SeededRandom random(0x9e3779b97f4a7c15u);
  for (std::string_view text : plan.texts) {
    add_unit(corpus, std::string(text), one_of(text));
  }
  for (std::string_view name : plan.constants) {
    add_unit(corpus, std::string(name), quantity::from_constant(name));
  }
  for (const CustomDefinition& d : plan.customs) {
    auto definition = one_of(d.unit);
    if (!definition) {
      add_unit(corpus, std::string(d.name), definition);
      continue;
    }
    definition->value = d.value;
    const std::string name = std::string(d.name) + std::string(plan.tag);
    const std::string abbr = std::string(d.abbr) + std::string(plan.tag);
    add_unit(corpus, std::string(d.name), quantity::custom(name, abbr, *definition));
  }
  for (const Compound& c : plan.compounds) {
    const QuarmelRecord left = corpus.one(c.left);
    const QuarmelRecord right = corpus.one(c.right);
    switch (c.make) {
      case Make::Product:
        add_unit(corpus, std::string(c.name), quantity::multiply(left, right, Side::Left));
        break;
      case Make::Quotient:
        add_unit(corpus, std::string(c.name), quantity::divide(left, right, Side::Left));
        break;
      case Make::Power:
        add_unit(corpus, std::string(c.name),
                 quantity::power(left, quantity::dimensionless(c.exponent)));
        break;
    }
  }

  corpus.values = corpus_values(plan.edge_values, random, plan.random_values);
  const std::size_t n_values = corpus.values.size();
  for (std::size_t u = 0; u < corpus.units.size(); ++u) {
    for (double v : corpus.values) {
      corpus.records.push_back(QuarmelRecord{corpus.units[u], v});
      corpus.unit_of.push_back(u);
    }
  }
  for (std::string_view name : plan.constants) {
    auto constant = quantity::from_constant(name);
    if (!constant) continue;
    corpus.records.push_back(*constant);
    corpus.unit_of.push_back(corpus.find(name));
  }

  // Every unit with itself (offsets cancel there), then random pairs of units, every other
  // one of the same dimension, so that sums and conversions succeed as often as they are
  // refused; each with a few random pairs of values, and every constant with a random record.
  const std::size_t n_units = corpus.units.size();
  auto value_pairs = [&](std::size_t a, std::size_t b) {
    for (int k = 0; k < plan.values_per_unit_pair; ++k) {
      corpus.pairs.emplace_back(a * n_values + random.below(n_values),
                                b * n_values + random.below(n_values));
    }
  };
  for (std::size_t u = 0; u < n_units; ++u) value_pairs(u, u);
  for (int k = 0; k < plan.random_unit_pairs; ++k) {
    const std::size_t a = random.below(n_units);
    std::vector<std::size_t> alike;
    for (std::size_t b = 0; b < n_units; ++b) {
      if (unit::single_unit::same_dimensions(corpus.units[a]->dimensions,
                                             corpus.units[b]->dimensions)) {
        alike.push_back(b);
      }
    }
    if (k % 2 == 1 && !alike.empty()) {
      value_pairs(a, alike[random.below(alike.size())]);
    } else {
      value_pairs(a, random.below(n_units));
    }
  }
  for (std::size_t c = n_units * n_values; c < corpus.records.size(); ++c) {
    const std::size_t other = random.below(n_units * n_values);
    corpus.pairs.emplace_back(c, other);
    corpus.pairs.emplace_back(other, c);
  }

  if (plan.levels) {
    for (std::string_view text : kLogUnits) {
      auto level = logquantity::from_unit_text(text);
      if (!level) continue;
      for (double v : corpus.values) corpus.levels.push_back({level->unit, v});
    }
  }
  return corpus;
}

// ---- Observing the engines

enum class Form : std::uint8_t { Number, Record, Text, Shown, Level, Failure, Internal };

constexpr std::size_t kNoOperand = SIZE_MAX;

// One result of one operation on one or two records (or levels) of the corpus.
struct Observation {
  const char* op = "";
  std::size_t left = 0;
  std::size_t right = kNoOperand;
  Form form = Form::Number;
  std::uint64_t bits = 0;  // the value
  unit::UnitRef unit;      // of a record or a shown form
  std::string text;        // a text, the unit's plain text, or a failure's message
  error::Kind kind{};
};

class Recorder {
 public:
  std::vector<Observation> seen;

  void at(const char* op, std::size_t left, std::size_t right = kNoOperand) {
    Observation& o = seen.emplace_back();
    o.op = op;
    o.left = left;
    o.right = right;
  }

  void number(double v) { seen.back().bits = bits(v); }
  void record(const QuarmelRecord& q) {
    Observation& o = seen.back();
    o.form = Form::Record;
    o.bits = bits(q.value);
    o.unit = q.unit;
    o.text = plain_text(q.unit);
  }
  void text(std::string t) {
    seen.back().form = Form::Text;
    seen.back().text = std::move(t);
  }
  void shown(const quantity::ShownForm& f) {
    Observation& o = seen.back();
    o.form = Form::Shown;
    o.bits = bits(f.value);
    o.unit = f.unit;
    o.text = quantity::shown_text(f);
  }
  void level(const logquantity::Outcome& r) {
    if (const double* ratio = std::get_if<double>(&r)) return number(*ratio);
    const auto& l = std::get<logquantity::LogQuarmelRecord>(r);
    seen.back().form = Form::Level;
    seen.back().bits = bits(l.value);
    seen.back().text = logquantity::text(l);
  }

  template <class T, class OnValue>
  void result(const error::Result<T>& r, OnValue&& on_value) {
    if (r.ok()) return on_value(*r);
    Observation& o = seen.back();
    if (r.is_error()) {
      o.form = Form::Failure;
      o.kind = r.error().kind;
      o.text = r.error().message();
    } else {
      o.form = Form::Internal;
      o.text = r.internal().message;
    }
  }
  void result(const error::Result<double>& r) {
    result(r, [&](double v) { number(v); });
  }
  void result(const error::Result<QuarmelRecord>& r) {
    result(r, [&](const QuarmelRecord& q) { record(q); });
  }
  void result(const error::Result<std::string>& r) {
    result(r, [&](const std::string& t) { text(t); });
  }
};

// The unit's expression without the brackets of its plain text.
std::string without_brackets(std::string text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

void run_single(Recorder& rec, const Corpus& corpus, std::size_t i) {
  const QuarmelRecord& q = corpus.records[i];
  rec.at("negative", i);
  rec.result(quantity::negative(q));
  rec.at("positive", i);
  rec.result(quantity::positive(q));
  rec.at("absolute", i);
  rec.result(quantity::absolute(q));
  rec.at("ss_internal", i);
  rec.result(quantity::ss_internal(q));
  rec.at("as_base_units", i);
  rec.result(quantity::as_base_units(q));
  rec.at("simplify_internal", i);
  rec.result(quantity::simplify_internal(q, {}));
  {
    QuarmelRecord self = q;
    rec.at("ss_inpl_internal", i);
    rec.result(quantity::ss_inpl_internal(self), [&](error::Done) { rec.record(self); });
  }
  {
    QuarmelRecord self = q;
    rec.at("simplify_inplace_internal", i);
    rec.result(quantity::simplify_inplace_internal(self, {}),
               [&](error::Done) { rec.record(self); });
  }
  struct Rounding {
    const char* op;
    bool figures;
    std::optional<std::int32_t> n;
  };
  constexpr Rounding kRoundings[] = {{"round", false, std::nullopt}, {"round 2", false, 2},
                                     {"round -3", false, -3},        {"round_sfig 3", true, 3},
                                     {"round_sfig 0", true, 0},      {"round_sfig 17", true, 17}};
  for (const Rounding& r : kRoundings) {
    QuarmelRecord self = q;
    rec.at(r.op, i);
    rec.result(r.figures ? quantity::round_sfig(self, *r.n) : quantity::round(self, r.n));
  }
  rec.at("exp", i);
  rec.result(quantity::exp(q));
  rec.at("log", i);
  rec.result(quantity::log(q));
  rec.at("log10", i);
  rec.result(quantity::log10(q));
  rec.at("unitless_value", i);
  rec.result(quantity::unitless_value(q));
  struct Exponent {
    const char* op;
    double p;
  };
  constexpr Exponent kExponents[] = {{"power 2", 2.0},
                                     {"power 0.5", 0.5},
                                     {"power -1", -1.0},
                                     {"power 0.1", 0.1},
                                     {"power 2^52", 0x1p52}};
  for (const Exponent& e : kExponents) {
    rec.at(e.op, i);
    rec.result(quantity::power(q, quantity::dimensionless(e.p)));
  }
  {
    QuarmelRecord self = q;
    rec.at("shown_form", i);
    rec.result(quantity::shown_form(self, {}), [&](const quantity::ShownForm& f) { rec.shown(f); });
    rec.at("shown_form's record", i);
    rec.record(self);
  }
  {
    QuarmelRecord self = q;
    rec.at("text_internal", i);
    rec.result(quantity::text_internal(self, {}));
  }
  {
    QuarmelRecord self = q;
    rec.at("latex_text", i);
    rec.result(quantity::latex_text(self));
  }
  {
    QuarmelRecord self = q;
    rec.at("descriptive_text", i);
    rec.result(quantity::descriptive_text(self));
  }
  std::string scratch;
  rec.at("unit latex", i);
  rec.text(std::string(q.unit.shared().text(unit::TextForm::Latex, scratch)));
  rec.at("unit descriptive", i);
  rec.text(std::string(q.unit.shared().text(unit::TextForm::Descriptive, scratch)));
  // The unit's own text read back, as it is shown and without its brackets.
  const std::string shown = plain_text(q.unit);
  rec.at("from_unit_text shown", i);
  rec.result(quantity::from_unit_text(shown));
  rec.at("from_unit_text bare", i);
  rec.result(quantity::from_unit_text(without_brackets(shown)));
}

void run_pair(Recorder& rec, const Corpus& corpus, std::size_t i, std::size_t j) {
  const QuarmelRecord& q = corpus.records[i];
  const QuarmelRecord& o = corpus.records[j];
  rec.at("add", i, j);
  rec.result(quantity::add(q, o, Side::Left));
  rec.at("add right", i, j);
  rec.result(quantity::add(q, o, Side::Right));
  rec.at("subtract", i, j);
  rec.result(quantity::subtract(q, o, Side::Left));
  rec.at("subtract right", i, j);
  rec.result(quantity::subtract(q, o, Side::Right));
  rec.at("multiply", i, j);
  rec.result(quantity::multiply(q, o, Side::Left));
  rec.at("divide", i, j);
  rec.result(quantity::divide(q, o, Side::Left));
  rec.at("divide right", i, j);
  rec.result(quantity::divide(q, o, Side::Right));
  rec.at("power", i, j);
  rec.result(quantity::power(q, o));
  rec.at("converted_value", i, j);
  rec.result(quantity::converted_value(q, *o.unit));
  rec.at("as_unit_internal", i, j);
  rec.result(quantity::as_unit_internal(q, o.unit));
  rec.at("number_in", i, j);
  rec.result(quantity::number_in(q, o, true));
}

void run_level(Recorder& rec, const Corpus& corpus, std::size_t i) {
  const auto& levels = corpus.levels;
  const logquantity::LogQuarmelRecord& l = levels[i];
  const std::size_t j = (i * 7 + 3) % levels.size();
  const logquantity::Operand operands[] = {
      {true, 0.0, levels[j]}, {false, corpus.values[(i * 5 + 1) % corpus.values.size()], {}}};
  using Binary = logquantity::Outcome (*)(const logquantity::LogQuarmelRecord&,
                                          const logquantity::Operand&, Side);
  struct Op {
    const char* name;
    Binary op;
    Side side;
  };
  constexpr Op kOps[] = {{"level add", logquantity::add, Side::Left},
                         {"level subtract", logquantity::subtract, Side::Left},
                         {"level subtract right", logquantity::subtract, Side::Right},
                         {"level multiply", logquantity::multiply, Side::Left},
                         {"level divide", logquantity::divide, Side::Left},
                         {"level divide right", logquantity::divide, Side::Right},
                         {"level power", logquantity::power, Side::Left},
                         {"level power right", logquantity::power, Side::Right}};
  for (const logquantity::Operand& other : operands) {
    for (const Op& op : kOps) {
      rec.at(op.name, i, other.is_log ? j : kNoOperand);
      rec.level(op.op(l, other, op.side));
    }
  }
  rec.at("level negative", i);
  rec.level(logquantity::negative(l));
  rec.at("level absolute", i);
  rec.number(logquantity::absolute(l));
  rec.at("level log10", i);
  rec.number(logquantity::log10(l));
  rec.at("level as_unit", i, j);
  rec.level(logquantity::as_unit(l, levels[j]));
  rec.at("level as_number", i, j);
  rec.number(logquantity::as_number(l, levels[j]));
  rec.at("level round 1", i);
  rec.number(logquantity::round(l, 1));
  rec.at("level round_sfig 3", i);
  rec.number(logquantity::round_sfig(l, 3));
  rec.at("level text", i);
  rec.text(logquantity::text(l));
}

std::vector<Observation> run_corpus(const Corpus& corpus) {
  Recorder rec;
  for (std::size_t i = 0; i < corpus.records.size(); ++i) run_single(rec, corpus, i);
  for (const auto& [i, j] : corpus.pairs) run_pair(rec, corpus, i, j);
  for (std::size_t i = 0; i < corpus.levels.size(); ++i) run_level(rec, corpus, i);
  return std::move(rec.seen);
}

// ---- Comparing

std::string describe_value(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (0x%016llx)", v, static_cast<unsigned long long>(bits(v)));
  return text;
}

std::string describe_record(const Corpus& corpus, std::size_t i) {
  return describe_value(corpus.records[i].value) + " of " + corpus.names[corpus.unit_of[i]];
}

std::string describe_case(const Corpus& corpus, const Observation& o) {
  const bool level = std::string_view(o.op).starts_with("level");
  auto operand = [&](std::size_t i) {
    if (!level) return describe_record(corpus, i);
    const auto& l = corpus.levels[i];
    return describe_value(l.value) + " [" + std::string(l.unit.symbol) + "]";
  };
  std::string out = std::string(o.op) + "(" + operand(o.left);
  if (o.right != kNoOperand) out += ", " + operand(o.right);
  return out + ")";
}

// What differs between two observations of one case, or nothing.
std::string difference(const Observation& want, const Observation& got) {
  if (std::string_view(want.op) != got.op || want.left != got.left || want.right != got.right) {
    return "a different case: " + std::string(got.op);
  }
  if (want.form != got.form) {
    return "form " + std::to_string(static_cast<int>(got.form)) + " instead of " +
           std::to_string(static_cast<int>(want.form)) + " (" + got.text + " / " + want.text + ")";
  }
  if (want.bits != got.bits) {
    char text[96];
    std::snprintf(text, sizeof text, "value bits 0x%016llx instead of 0x%016llx",
                  static_cast<unsigned long long>(got.bits),
                  static_cast<unsigned long long>(want.bits));
    return text;
  }
  if (!unit::identical(*want.unit, *got.unit)) {
    return "unit " + unit::as_string(*got.unit) + " instead of " + unit::as_string(*want.unit) +
           " (bits differ)";
  }
  if (want.text != got.text) return "text '" + got.text + "' instead of '" + want.text + "'";
  if (want.kind != got.kind) return "another error kind, message " + got.text;
  return {};
}

void expect_same_results(const Corpus& corpus, const std::vector<Observation>& reference,
                         const std::vector<Observation>& got, std::string_view mode) {
  ASSERT_EQ(got.size(), reference.size()) << mode;
  std::size_t mismatches = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const std::string d = difference(reference[k], got[k]);
    if (d.empty()) continue;
    // The first few say what broke; the total says how far it spread.
    if (++mismatches <= 20) {
      ADD_FAILURE() << mode << ": " << describe_case(corpus, reference[k]) << ": " << d;
    }
  }
  EXPECT_EQ(mismatches, 0u) << mode << ", of " << got.size() << " results";
}

void expect_same_corpus(const Corpus& reference, const Corpus& got) {
  EXPECT_EQ(got.names, reference.names);
  EXPECT_EQ(got.refused, reference.refused);
  ASSERT_EQ(got.records.size(), reference.records.size());
  for (std::size_t i = 0; i < got.records.size(); ++i) {
    EXPECT_EQ(bits(got.records[i].value), bits(reference.records[i].value));
    EXPECT_TRUE(unit::identical(*got.records[i].unit, *reference.records[i].unit))
        << describe_record(reference, i);
  }
  EXPECT_EQ(got.pairs, reference.pairs);
  EXPECT_EQ(got.levels.size(), reference.levels.size());
}

const CorpusPlan kFullPlan{.tag = "_diff",
                           .texts = kUnitTexts,
                           .constants = kConstantNames,
                           .customs = kCustoms,
                           .compounds = kCompounds,
                           .edge_values = kEdgeValues,
                           .random_values = 3,
                           .random_unit_pairs = 700,
                           .values_per_unit_pair = 3,
                           .levels = true};

TEST(EngineCaches, ChangeNoResultColdOrWarm) {
  Corpus reference;
  std::vector<Observation> uncached;
  {
    const CachingSwitch off(false);
    reference = build_corpus(kFullPlan);
    uncached = run_corpus(reference);
  }
  // Every text, constant and custom definition names a unit; only the exponents past
  // 2**53 are refused.
  EXPECT_EQ(reference.names.size(), std::size(kUnitTexts) + std::size(kConstantNames) +
                                        std::size(kCustoms) + std::size(kCompounds) -
                                        reference.refused.size());
  for (const std::string& r : reference.refused) EXPECT_TRUE(r.starts_with("m^2^5")) << r;

  const CachingSwitch on(true);
  const Corpus cached = build_corpus(kFullPlan);
  expect_same_corpus(reference, cached);
  const std::vector<Observation> cold = run_corpus(cached);
  const std::vector<Observation> warm = run_corpus(cached);
  expect_same_results(reference, uncached, cold, "caching on, cold");
  expect_same_results(reference, uncached, warm, "caching on, warm");
  RecordProperty("results_per_mode", static_cast<int>(uncached.size()));
}

// The threaded run starts from custom units no cache has seen, so that the threads race to
// intern them and to publish every form derived from them.
constexpr std::string_view kRacerTexts[] = {"", "m", "km", "s", "°C", "°F", "K", "kg.m2/s2"};
constexpr std::string_view kRacerConstants[] = {"c"};
constexpr Compound kRacerCompounds[] = {
    {"tinyunit^2", Make::Power, "tinyunit", {}, 2.0},
    {"energy.widget", Make::Product, "kg.m2/s2", "widget", 0.0},
    {"hugeunit/negzero", Make::Quotient, "hugeunit", "negzero", 0.0},
    {"nanunit.K", Make::Product, "nanunit", "K", 0.0},
    {"infunit^-1", Make::Power, "infunit", {}, -1.0},
    {"warmth.°C", Make::Product, "warmth", "°C", 0.0},
    {"widget^0.1", Make::Power, "widget", {}, 0.1},
    {"c/poszero", Make::Quotient, "c", "poszero", 0.0},
};
const double kRacerValues[] = {-0.0,
                               1.0,
                               -kInf,
                               std::bit_cast<double>(std::uint64_t{0x7ff800000000dead}),
                               std::numeric_limits<double>::denorm_min(),
                               1e308};
const CorpusPlan kRacerPlan{.tag = "_racer",
                            .texts = kRacerTexts,
                            .constants = kRacerConstants,
                            .customs = kCustoms,
                            .compounds = kRacerCompounds,
                            .edge_values = kRacerValues,
                            .random_values = 0,
                            .random_unit_pairs = 60,
                            .values_per_unit_pair = 1,
                            .levels = false};

TEST(EngineCaches, ChangeNoResultWhenThreadsRaceToFillThem) {
  Corpus reference;
  std::vector<Observation> uncached;
  {
    const CachingSwitch off(false);
    reference = build_corpus(kRacerPlan);
    uncached = run_corpus(reference);
  }

  const CachingSwitch on(true);
  constexpr std::size_t kThreads = 4;
  struct Run {
    Corpus corpus;
    std::vector<Observation> cold;
    std::vector<Observation> warm;
  };
  std::vector<Run> runs(kThreads);
  std::barrier start(static_cast<std::ptrdiff_t>(kThreads));
  {
    std::vector<std::jthread> threads;
    for (Run& run : runs) {
      threads.emplace_back([&start, &run] {
        start.arrive_and_wait();
        run.corpus = build_corpus(kRacerPlan);
        run.cold = run_corpus(run.corpus);
        run.warm = run_corpus(run.corpus);
      });
    }
  }
  for (const Run& run : runs) {
    expect_same_corpus(reference, run.corpus);
    expect_same_results(reference, uncached, run.cold, "threads, cold");
    expect_same_results(reference, uncached, run.warm, "threads, warm");
  }
  // The threads share one interned collection per unit (while the intern table has room).
  for (std::size_t u = 0; u < reference.units.size(); ++u) {
    if (!runs[0].corpus.units[u].shared().interned()) continue;
    for (const Run& run : runs) {
      EXPECT_EQ(&run.corpus.units[u].shared(), &runs[0].corpus.units[u].shared())
          << reference.names[u];
    }
  }
  RecordProperty("results_per_thread_and_pass", static_cast<int>(uncached.size()));
}

// A corpus and its results with caching off: what every cached run must reproduce.
struct UncachedRun {
  Corpus corpus;
  std::vector<Observation> results;
};
UncachedRun uncached_run(const CorpusPlan& plan) {
  const CachingSwitch off(false);
  UncachedRun run;
  run.corpus = build_corpus(plan);
  run.results = run_corpus(run.corpus);
  return run;
}

// Past the interning bound new collections are owned, and they keep their derived forms
// as interned ones do: the same results, cold, warm and from racing threads, with the
// corpus's own custom units and everything made from them owned.
TEST(EngineCaches, ChangeNoResultPastTheInternBound) {
  CorpusPlan plan = kFullPlan;
  plan.tag = "_owned";
  plan.random_unit_pairs = 300;
  const auto [reference, uncached] = uncached_run(plan);
  const CachingSwitch on(true);
  const TableFull full;
  const Corpus cached = build_corpus(plan);
  expect_same_corpus(reference, cached);
  std::size_t owned = 0;
  for (const unit::UnitRef& u : cached.units) {
    if (!u.shared().interned()) ++owned;
  }
  EXPECT_GE(owned, std::size(kCustoms));
  const std::vector<Observation> cold = run_corpus(cached);
  const std::vector<Observation> warm = run_corpus(cached);
  expect_same_results(reference, uncached, cold, "past the bound, cold");
  expect_same_results(reference, uncached, warm, "past the bound, warm");
  RecordProperty("owned_units", static_cast<int>(owned));
}

TEST(EngineCaches, ChangeNoResultWhenThreadsRaceOnOwnedCollections) {
  CorpusPlan plan = kRacerPlan;
  plan.tag = "_owned_racer";
  const auto [reference, uncached] = uncached_run(plan);
  const CachingSwitch on(true);
  const TableFull full;
  // One corpus shared by every thread, so that they race to publish the forms of the
  // same owned collections.
  const Corpus shared = build_corpus(plan);
  expect_same_corpus(reference, shared);
  constexpr std::size_t kThreads = 4;
  std::vector<std::vector<Observation>> cold(kThreads), warm(kThreads);
  std::barrier start(static_cast<std::ptrdiff_t>(kThreads));
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        cold[t] = run_corpus(shared);
        warm[t] = run_corpus(shared);
      });
    }
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    expect_same_results(reference, uncached, cold[t], "owned, threads, cold");
    expect_same_results(reference, uncached, warm[t], "owned, threads, warm");
  }
}

}  // namespace
}  // namespace quarmel
