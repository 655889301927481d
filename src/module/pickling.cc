// Pickling and copying: both records as tuples of ints and texts, and the checked way back.
#include "module/pickling.hh"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/lookup.hh"
#include "catalogue/tables.hh"
#include "module/names.hh"

namespace quarmel::module {

namespace {

// Layout of the state, after the version and the kind:
//   Quarmel:    (1, "Quarmel", value, scale, dimensions, units)
//               units = ((name, symbol, offset, scale, dimensions, exponent), ...)
//   LogQuarmel: (1, "LogQuarmel", value, log unit name)
//   LevelQuarmel: (1, "LevelQuarmel", value, reference symbol)
// Floats travel as their IEEE-754 bit patterns (ints in 0 .. 2**64-1): pickle's
// text protocol writes floats through repr(), which drops the sign and payload
// of a NaN. Units travel with every field, so a custom unit comes back as it
// was, and the collection's dimensions and scale are the carried ones, which
// need not equal a recomputation from the entries.
constexpr long kStateVersion = 1;
constexpr char kQuarmelKind[] = "Quarmel";
constexpr char kLogQuarmelKind[] = "LogQuarmel";
constexpr char kLevelQuarmelKind[] = "LevelQuarmel";
constexpr Py_ssize_t kQuarmelItems = 6;
constexpr Py_ssize_t kLogQuarmelItems = 4;
constexpr Py_ssize_t kLevelQuarmelItems = 4;
constexpr Py_ssize_t kUnitItems = 6;
constexpr Py_ssize_t kDimensionItems = Py_ssize_t(unit::single_unit::kDimensionCount);

// --- writing -----------------------------------------------------------------------------------

Ref bits_of(double d) noexcept {
  return Ref::steal(PyLong_FromUnsignedLongLong(std::bit_cast<std::uint64_t>(d)));
}

Ref text_of(std::string_view s) noexcept {
  return Ref::steal(PyUnicode_DecodeUTF8(s.data(), Py_ssize_t(s.size()), "strict"));
}

// A tuple that takes the items over; null (with the error set) if any item is null.
template <class... Items>
Ref tuple_of(Items&&... items) noexcept {
  if ((!items || ...)) return Ref();
  Ref tuple = Ref::steal(PyTuple_New(sizeof...(Items)));
  if (!tuple) return Ref();
  Py_ssize_t i = 0;
  ((PyTuple_SET_ITEM(tuple.get(), i++, items.release())), ...);
  return tuple;
}

Ref dimensions_of(const unit::Dimensions& d) noexcept {
  return tuple_of(bits_of(d[0]), bits_of(d[1]), bits_of(d[2]), bits_of(d[3]), bits_of(d[4]),
                  bits_of(d[5]), bits_of(d[6]), bits_of(d[7]));
}

Ref unit_entry_of(const unit::UnitEntry& e) noexcept {
  return tuple_of(text_of(e.unit.name()), text_of(e.unit.symbol()), bits_of(e.unit.offset()),
                  bits_of(e.unit.scale()), dimensions_of(e.unit.dimensions()), bits_of(e.exponent));
}

Ref version_of() noexcept { return Ref::steal(PyLong_FromLong(kStateVersion)); }

// The catalogue unit a name names (not a symbol or an alias), if any.
// Units defined in this process are not references: another process may not define them.
std::optional<unit::SingleUnit> catalogue_unit_named(std::string_view name) {
  auto found = unit::unit_defs::search_for_catalogue_unit_name(name);
  if (found && found->name() == name) return found;
  return std::nullopt;
}

bool identical(const unit::UnitDef& a, const unit::UnitDef& b) noexcept;

// With `references`, a unit identical to the catalogue unit of its name travels as
// (name, exponent): the catalogue gives back every other field.
Ref units_of(const unit::UnitCollection& u, bool references) {
  Ref units = Ref::steal(PyTuple_New(Py_ssize_t(u.units.size())));
  if (!units) return Ref();
  Py_ssize_t i = 0;
  for (const unit::UnitEntry& e : u.units) {
    Ref entry;
    std::optional<unit::SingleUnit> named;
    if (references) named = catalogue_unit_named(e.unit.name());
    if (named && identical(named->def(), e.unit.def())) {
      entry = tuple_of(text_of(e.unit.name()), bits_of(e.exponent));
    } else {
      entry = unit_entry_of(e);
    }
    if (!entry) return Ref();
    PyTuple_SET_ITEM(units.get(), i++, entry.release());
  }
  return units;
}

// (Quarmel._reconstruct, (state,)): the helper is found on the type, so pickle
// stores it as getattr(Quarmel, "_reconstruct").
PyObject* reduce_with(Ref state) noexcept {
  if (!state) return nullptr;
  Ref helper = Ref::steal(
      PyObject_GetAttr(reinterpret_cast<PyObject*>(quarmel_type()), interned_names().reconstruct));
  return tuple_of(std::move(helper), tuple_of(std::move(state))).release();
}

// --- reading -----------------------------------------------------------------------------------

// Where a part sits in the state ("units[2].dimensions[5]"), spelled out only
// when a message needs it, so that reading good data builds no texts.
class Part {
 public:
  Part(const char* name) noexcept : name_(name) {}  // NOLINT: a plain name is a part
  Part at(Py_ssize_t i) const noexcept {
    Part p = *this;
    (field_ ? p.field_index_ : p.index_) = i;
    return p;
  }
  Part dot(const char* field) const noexcept {
    Part p = *this;
    p.field_ = field;
    return p;
  }
  std::string text() const {
    std::string out = name_;
    if (index_ >= 0) out.append("[").append(std::to_string(index_)).append("]");
    if (field_) out.append(".").append(field_);
    if (field_index_ >= 0) out.append("[").append(std::to_string(field_index_)).append("]");
    return out;
  }

 private:
  const char* name_;
  Py_ssize_t index_ = -1;
  const char* field_ = nullptr;
  Py_ssize_t field_index_ = -1;
};

PyObject* bad(PyObject* exception, const std::string& detail) noexcept {
  PyErr_Format(exception, "invalid quarmel pickle data: %s", detail.c_str());
  return nullptr;
}

// The tuple `o` with exactly `items` items, or null with TypeError / ValueError set.
PyObject* expect_tuple(PyObject* o, const Part& what, Py_ssize_t items) {
  if (!PyTuple_Check(o)) {
    return bad(PyExc_TypeError,
               what.text() + " must be a tuple, not '" + Py_TYPE(o)->tp_name + "'");
  }
  if (PyTuple_GET_SIZE(o) != items) {
    return bad(PyExc_ValueError, what.text() + " must hold " + std::to_string(items) +
                                     " items, not " + std::to_string(PyTuple_GET_SIZE(o)));
  }
  return o;
}

bool read_bits(PyObject* o, const Part& what, double& out) {
  if (!PyLong_Check(o) || PyBool_Check(o)) {
    bad(PyExc_TypeError,
        what.text() + " must be an int (a 64-bit pattern), not '" + Py_TYPE(o)->tp_name + "'");
    return false;
  }
  const unsigned long long bits = PyLong_AsUnsignedLongLong(o);
  if (bits == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
    PyErr_Clear();
    bad(PyExc_ValueError, what.text() + " must be a 64-bit pattern in 0 .. 2**64-1");
    return false;
  }
  out = std::bit_cast<double>(static_cast<std::uint64_t>(bits));
  return true;
}

bool read_text(PyObject* o, const Part& what, std::string_view& out) {
  if (!PyUnicode_Check(o)) {
    bad(PyExc_TypeError, what.text() + " must be a str, not '" + Py_TYPE(o)->tp_name + "'");
    return false;
  }
  auto text = utf8_of(o);
  if (!text) {
    // Lone surrogates have no UTF-8 form; the codec's own error is replaced, so that
    // every refusal of the data reads the same way.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
    PyErr_Clear();
    bad(PyExc_ValueError, what.text() + " must be text without lone surrogates");
    return false;
  }
  out = *text;
  return true;
}

// An exponent or a dimension component: operations make none that is not finite or
// not below 2**53 in magnitude (they refuse such a result), and every sum over
// exponents and dimensions relies on it.
bool read_representable(PyObject* o, const Part& what, double& out) {
  if (!read_bits(o, what, out)) return false;
  if (unit::representable(out)) return true;
  bad(PyExc_ValueError, what.text() + " must be finite and below 2**53 in magnitude");
  return false;
}

bool read_dimensions(PyObject* o, const Part& what, unit::Dimensions& out) {
  if (!expect_tuple(o, what, kDimensionItems)) return false;
  for (Py_ssize_t i = 0; i < kDimensionItems; ++i) {
    if (!read_representable(PyTuple_GET_ITEM(o, i), what.at(i), out[std::size_t(i)])) {
      return false;
    }
  }
  return true;
}

bool same_bits(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool identical(const unit::UnitDef& a, const unit::UnitDef& b) noexcept {
  if (a.name != b.name || a.symbol != b.symbol || !same_bits(a.offset, b.offset) ||
      !same_bits(a.scale, b.scale)) {
    return false;
  }
  for (std::size_t i = 0; i < unit::single_unit::kDimensionCount; ++i) {
    if (!same_bits(a.dimensions[i], b.dimensions[i])) return false;
  }
  return true;
}

// A catalogue or cached prefixed unit when one has exactly these fields (no
// allocation, and the same sharing as a parsed unit), otherwise a new unit.
unit::SingleUnit unit_from_fields(const unit::UnitDef& fields) {
  if (auto found = unit::unit_defs::search_for_unit_name(fields.name)) {
    if (identical(found->def(), fields)) return *found;
  }
  return unit::SingleUnit::make(fields.name, fields.symbol, fields.offset, fields.scale,
                                fields.dimensions);
}

// Each unit copies its texts, so a pickle that names one long text object in many
// units (its memo makes a repeat cost two bytes) would make a few bytes cost a
// gigabyte. Texts the state repeats are counted, and their sum is bounded: what
// pickling writes repeats at most the one-character texts Python shares.
class RepeatedTexts {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

  bool read(PyObject* o, const Part& what, std::string_view& out) {
    if (!read_text(o, what, out)) return false;
    if (seen_.insert(o).second) return true;
    repeated_ += out.size();
    if (repeated_ <= kMaxBytes) return true;
    bad(PyExc_ValueError,
        "units repeat more than " + std::to_string(kMaxBytes) + " bytes of name and symbol texts");
    return false;
  }

 private:
  std::unordered_set<const PyObject*> seen_;
  std::size_t repeated_ = 0;
};

// (name, exponent): the catalogue unit of that name.
bool read_unit_reference(PyObject* o, const Part& what, RepeatedTexts& texts,
                         unit::UnitEntry& out) {
  std::string_view name;
  if (!texts.read(PyTuple_GET_ITEM(o, 0), what.dot("name"), name)) return false;
  double exponent = 0.0;
  if (!read_representable(PyTuple_GET_ITEM(o, 1), what.dot("exponent"), exponent)) return false;
  auto named = catalogue_unit_named(name);
  if (!named) {
    bad(PyExc_ValueError,
        what.dot("name").text() + " '" + std::string(name) + "' names no catalogue unit");
    return false;
  }
  out = unit::UnitEntry{std::move(*named), exponent};
  return true;
}

bool read_unit_entry(PyObject* o, const Part& what, RepeatedTexts& texts, unit::UnitEntry& out,
                     bool references = false) {
  if (references && PyTuple_Check(o) && PyTuple_GET_SIZE(o) == 2) {
    return read_unit_reference(o, what, texts, out);
  }
  if (!expect_tuple(o, what, kUnitItems)) return false;
  unit::UnitDef fields{};
  if (!texts.read(PyTuple_GET_ITEM(o, 0), what.dot("name"), fields.name)) return false;
  if (!texts.read(PyTuple_GET_ITEM(o, 1), what.dot("symbol"), fields.symbol)) return false;
  if (!read_bits(PyTuple_GET_ITEM(o, 2), what.dot("offset"), fields.offset)) return false;
  if (!read_bits(PyTuple_GET_ITEM(o, 3), what.dot("scale"), fields.scale)) return false;
  if (!read_dimensions(PyTuple_GET_ITEM(o, 4), what.dot("dimensions"), fields.dimensions)) {
    return false;
  }
  double exponent = 0.0;
  if (!read_representable(PyTuple_GET_ITEM(o, 5), what.dot("exponent"), exponent)) return false;
  // Catalogue offsets are finite and every other unit's offset is zero.
  if (!std::isfinite(fields.offset)) {
    bad(PyExc_ValueError, what.dot("offset").text() + " must be finite");
    return false;
  }
  out = unit::UnitEntry{unit_from_fields(fields), exponent};
  return true;
}

// Strict order over units, consistent with unit equality: +0.0 and -0.0 are one
// value there, and so is every NaN; each field is ordered by the bits of that value.
bool unit_less(const unit::UnitDef& a, const unit::UnitDef& b) noexcept {
  const auto one_value = [](double x) {
    return std::isnan(x) ? ~std::uint64_t{0} : std::bit_cast<std::uint64_t>(x + 0.0);
  };
  const auto key = [&](const unit::UnitDef& d) {
    std::array<std::uint64_t, 2 + unit::single_unit::kDimensionCount> k{};
    k[0] = one_value(d.scale);
    k[1] = one_value(d.offset);
    for (std::size_t i = 0; i < unit::single_unit::kDimensionCount; ++i)
      k[2 + i] = one_value(d.dimensions[i]);
    return k;
  };
  if (a.name != b.name) return a.name < b.name;
  if (a.symbol != b.symbol) return a.symbol < b.symbol;
  return key(a) < key(b);
}

// A map never holds one unit twice: it would be two keys for one unit. Sorting
// keeps the check O(n log n) whatever the data holds.
bool check_distinct(const unit::UnitMap& units) {
  std::vector<const unit::UnitDef*> defs;
  defs.reserve(units.size());
  for (const unit::UnitEntry& e : units) defs.push_back(&e.unit.def());
  std::sort(defs.begin(), defs.end(),
            [](const unit::UnitDef* a, const unit::UnitDef* b) { return unit_less(*a, *b); });
  for (std::size_t i = 1; i < defs.size(); ++i) {
    if (unit::single_unit::equal(*defs[i - 1], *defs[i])) {
      bad(PyExc_ValueError, "unit '" + std::string(defs[i]->name) + "' appears twice in units");
      return false;
    }
  }
  return true;
}

// The carried dimensions must be what the entries add up to, summed as every
// normalisation sums them: that is the invariant the normalisation checks
// before it trusts a unit, and every quantity the module makes keeps it. The
// carried scale has no such check: it may differ from a recomputation.
bool check_dimensions(const unit::UnitCollection& c) {
  unit::Dimensions sum{};
  for (const unit::UnitEntry& e : c.units) {
    for (std::size_t i = 0; i < unit::single_unit::kDimensionCount; ++i) {
      sum[i] += e.exponent * e.unit.dimensions()[i];
    }
  }
  if (unit::single_unit::same_dimensions(sum, c.dimensions)) return true;
  bad(PyExc_ValueError, "dimensions do not match the units and their exponents");
  return false;
}

// A unit from its three parts (scale, dimensions, units), each checked.
std::optional<unit::UnitRef> read_unit(PyObject* scale, PyObject* dimensions, PyObject* units,
                                       bool references = false) {
  unit::UnitCollection collection;
  // Without carried dimensions and scale (a state that derives them), the entries are
  // read and checked alone; the caller derives the rest.
  const bool carried = scale != nullptr;
  if (carried && !read_bits(scale, "scale", collection.scale)) return std::nullopt;
  if (carried && !read_dimensions(dimensions, "dimensions", collection.dimensions)) {
    return std::nullopt;
  }
  if (!PyTuple_Check(units)) {
    bad(PyExc_TypeError,
        std::string("units must be a tuple, not '") + Py_TYPE(units)->tp_name + "'");
    return std::nullopt;
  }
  const Py_ssize_t count = PyTuple_GET_SIZE(units);
  if (std::size_t(count) > unit::kMaxUnits) {
    bad(PyExc_ValueError, "units must hold at most " + std::to_string(unit::kMaxUnits) +
                              " items, not " + std::to_string(count));
    return std::nullopt;
  }
  collection.units.reserve(std::size_t(count));
  RepeatedTexts texts;
  for (Py_ssize_t i = 0; i < count; ++i) {
    unit::UnitEntry entry{unit::base_unit(0), 0.0};
    if (!read_unit_entry(PyTuple_GET_ITEM(units, i), Part("units").at(i), texts, entry,
                         references)) {
      return std::nullopt;
    }
    collection.units.push_back(std::move(entry));
  }
  if (!check_distinct(collection.units)) return std::nullopt;
  if (!carried) {
    collection = unit::UnitCollection::from_single_unit_hashmap(std::move(collection.units));
  }
  if (!check_dimensions(collection)) return std::nullopt;
  return unit::UnitRef::make(std::move(collection));
}

PyObject* reconstruct_quarmel(PyObject* state) {
  if (!expect_tuple(state, "a Quarmel state", kQuarmelItems)) return nullptr;
  QuarmelRecord record;
  if (!read_bits(PyTuple_GET_ITEM(state, 2), "value", record.value)) return nullptr;
  auto unit =
      read_unit(PyTuple_GET_ITEM(state, 3), PyTuple_GET_ITEM(state, 4), PyTuple_GET_ITEM(state, 5));
  if (!unit) return nullptr;
  record.unit = std::move(*unit);
  return new_quarmel(std::move(record));
}

PyObject* reconstruct_log_quarmel(PyObject* state) {
  if (!expect_tuple(state, "a LogQuarmel state", kLogQuarmelItems)) return nullptr;
  LogQuarmelRecord record;
  if (!read_bits(PyTuple_GET_ITEM(state, 2), "value", record.value)) return nullptr;
  std::string_view name;
  if (!read_text(PyTuple_GET_ITEM(state, 3), "log unit name", name)) return nullptr;
  // Only the four catalogue units exist: a log unit's texts live in that table.
  for (const unit::unit_defs::LogUnitDef& row : unit::unit_defs::kLogUnits) {
    if (row.name == name) {
      record.unit = unit::LogUnit{row.base, row.name, row.symbol};
      return new_log_quarmel(std::move(record));
    }
  }
  return bad(PyExc_ValueError, "unknown logarithmic unit '" + std::string(name) + "'");
}

PyObject* reconstruct_level_quarmel(PyObject* state) {
  if (!expect_tuple(state, "a LevelQuarmel state", kLevelQuarmelItems)) return nullptr;
  LevelRecord record;
  if (!read_bits(PyTuple_GET_ITEM(state, 2), "value", record.value)) return nullptr;
  std::string_view symbol;
  if (!read_text(PyTuple_GET_ITEM(state, 3), "level reference", symbol)) return nullptr;
  // Only the table's references exist, found by the symbol they are shown with.
  for (const logquantity::LevelReference& row : logquantity::level_references()) {
    if (row.symbol == symbol) {
      record.reference = &row;
      return new_level_quarmel(std::move(record));
    }
  }
  return bad(PyExc_ValueError, "unknown level reference '" + std::string(symbol) + "'");
}

}  // namespace

PyObject* reduce_quarmel(QuarmelObject* self) {
  const QuarmelRecord& r = self->record;
  const unit::UnitCollection& u = *r.unit;
  Ref units = units_of(u, false);
  if (!units) return nullptr;
  return reduce_with(tuple_of(version_of(), text_of(kQuarmelKind), bits_of(r.value),
                              bits_of(u.scale), dimensions_of(u.dimensions), std::move(units)));
}

PyObject* reduce_log_quarmel(LogQuarmelObject* self) {
  const LogQuarmelRecord& r = self->record;
  return reduce_with(
      tuple_of(version_of(), text_of(kLogQuarmelKind), bits_of(r.value), text_of(r.unit.name)));
}

PyObject* reduce_level_quarmel(LevelQuarmelObject* self) {
  const LevelRecord& r = self->record;
  return reduce_with(tuple_of(version_of(), text_of(kLevelQuarmelKind), bits_of(r.value),
                              text_of(r.reference->symbol)));
}

PyObject* copy_quarmel(QuarmelObject* self) { return new_quarmel(QuarmelRecord(self->record)); }
PyObject* deepcopy_quarmel(QuarmelObject* self, const Args&) { return copy_quarmel(self); }
PyObject* copy_log_quarmel(LogQuarmelObject* self) {
  return new_log_quarmel(LogQuarmelRecord(self->record));
}
PyObject* deepcopy_log_quarmel(LogQuarmelObject* self, const Args&) {
  return copy_log_quarmel(self);
}
PyObject* copy_level_quarmel(LevelQuarmelObject* self) {
  return new_level_quarmel(LevelRecord(self->record));
}
PyObject* deepcopy_level_quarmel(LevelQuarmelObject* self, const Args&) {
  return copy_level_quarmel(self);
}

bool supported_state_version(PyObject* version, long expected) noexcept {
  int overflow = 0;
  const long v = PyLong_AsLongAndOverflow(version, &overflow);
  if (v == -1 && !overflow && PyErr_Occurred()) return false;
  if (overflow != 0 || v != expected) {
    PyErr_Format(PyExc_ValueError,
                 "invalid quarmel pickle data: version %R is not supported (this build reads "
                 "version %ld)",
                 version, expected);
    return false;
  }
  return true;
}

PyObject* invalid_pickle_data(PyObject* exception, const std::string& detail) noexcept {
  return bad(exception, detail);
}

namespace {

// Dimensions and scale exactly (bit for bit) what the entries give when they are summed
// and multiplied up as a collection built from them is.
bool derivable(const unit::UnitCollection& unit) {
  const unit::UnitCollection derived = unit::UnitCollection::from_single_unit_hashmap(unit.units);
  if (!same_bits(derived.scale, unit.scale)) return false;
  for (std::size_t i = 0; i < unit::single_unit::kDimensionCount; ++i) {
    if (!same_bits(derived.dimensions[i], unit.dimensions[i])) return false;
  }
  return true;
}

}  // namespace

Ref unit_state(const unit::UnitCollection& unit) {
  if (derivable(unit)) return tuple_of(units_of(unit, true));
  return tuple_of(bits_of(unit.scale), dimensions_of(unit.dimensions), units_of(unit, true));
}

std::optional<unit::UnitRef> read_unit_state(PyObject* state) {
  if (PyTuple_Check(state) && PyTuple_GET_SIZE(state) == 1) {
    // Only the entries: dimensions and scale are derived from them, as they were written.
    return read_unit(nullptr, nullptr, PyTuple_GET_ITEM(state, 0), true);
  }
  if (!expect_tuple(state, "unit", 3)) return std::nullopt;
  return read_unit(PyTuple_GET_ITEM(state, 0), PyTuple_GET_ITEM(state, 1),
                   PyTuple_GET_ITEM(state, 2), true);
}

PyObject* reconstruct(PyObject*, const Args& args) {
  PyObject* state = args[0];
  if (!PyTuple_Check(state)) {
    return bad(PyExc_TypeError,
               std::string("state must be a tuple, not '") + Py_TYPE(state)->tp_name + "'");
  }
  if (PyTuple_GET_SIZE(state) < 2) {
    return bad(PyExc_ValueError, "state must begin with a version and a kind");
  }
  PyObject* version = PyTuple_GET_ITEM(state, 0);
  if (!PyLong_CheckExact(version)) {
    return bad(PyExc_TypeError,
               std::string("version must be an int, not '") + Py_TYPE(version)->tp_name + "'");
  }
  if (!supported_state_version(version, kStateVersion)) return nullptr;
  std::string_view kind;
  if (!read_text(PyTuple_GET_ITEM(state, 1), "kind", kind)) return nullptr;
  if (kind == kQuarmelKind) return reconstruct_quarmel(state);
  if (kind == kLogQuarmelKind) return reconstruct_log_quarmel(state);
  if (kind == kLevelQuarmelKind) return reconstruct_level_quarmel(state);
  return bad(PyExc_ValueError, "unknown kind '" + std::string(kind) + "'");
}

}  // namespace quarmel::module
