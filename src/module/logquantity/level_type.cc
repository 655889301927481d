// The LevelQuarmel type: a Python face on the levels of logquantity/level.hh: methods,
// operator slots, comparison and the type spec.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logquantity/level.hh"
#include "logquantity/operations.hh"
#include "module/brief_hold.hh"
#include "module/dispatch.hh"
#include "module/logquantity/level_docstrings.hh"
#include "module/pickling.hh"
#include "module/quantity/number_format.hh"
#include "module/types.hh"

namespace quarmel::module::logquantity {

namespace {

namespace core = quarmel::logquantity;
namespace doc = level_doc;
using module::Args;
using module::LevelQuarmelObject;

// Type name passed to every MethodSpec below.
constexpr char kType[] = "LevelQuarmel";

// Unchecked cast. The caller must already know `o` is a LevelQuarmel; richcompare uses it only on
// the `self` its slot is called with.
inline LevelQuarmelObject* level_object(PyObject* o) noexcept {
  return reinterpret_cast<LevelQuarmelObject*>(o);
}

// Core text becomes a Python str under the "strict" error handler, so text that does not decode
// raises instead of being altered.
PyObject* decoded(const std::string& s) { return module::new_str(s, "strict"); }

// A reference argument: a reference's symbol, or a LevelQuarmel whose reference is taken.
const core::LevelReference* reference_argument(PyObject* o, const char* param) {
  // The LevelQuarmel branch keeps only the reference; the value of the copied record is dropped. A
  // refused copy returns null with the error left as copy_record set it.
  if (module::is_level_quarmel(o)) {
    auto record = module::copy_record<LevelQuarmelObject>(o);
    if (!record) return nullptr;
    return record->reference;
  }
  // Any type other than str or LevelQuarmel is refused, with a note naming `param` so the message
  // says which argument was wrong.
  if (!PyUnicode_Check(o)) {
    module::raise_not_instance(o, "str or LevelQuarmel");
    module::add_argument_note(param);
    return nullptr;
  }
  auto text = module::text_argument(o, param);
  if (!text) return nullptr;
  // The symbol is parsed as a level of value 0.0 only to find its reference. That value is never
  // used.
  auto found = core::level_from_text(*text, 0.0);
  if (!found) {
    module::raise_failure(found);
    module::add_argument_note(param);
    return nullptr;
  }
  // The pointer outlives `found`: references are rows of a table, whose addresses
  // reconstruct_level_quarmel also takes from level_references().
  return found->reference;
}

// --- construction and conversion ----------------------------------------------------------------

PyObject* unit(PyObject*, const Args& args) {
  // Only a str is taken here, not a LevelQuarmel as reference_argument would accept.
  auto text = module::text_argument(args[0], "reference");
  if (!text) return nullptr;
  // Parsed with value 1.0, so the text "dBm" gives one unit on that reference, the "1 dBm" that
  // multiply scales.
  auto found = core::level_from_text(*text, 1.0);
  if (!found) return module::raise_failure(found);
  return module::new_level_quarmel(std::move(*found));
}

PyObject* from_quantity(PyObject*, const Args& args) {
  // The type is checked before copy_record, which is given the QuarmelObject layout to read.
  if (!module::is_quarmel(args[0])) {
    module::raise_not_instance(args[0], "Quarmel");
    module::add_argument_note("quantity");
    return nullptr;
  }
  auto quantity = module::copy_record<module::QuarmelObject>(args[0]);
  if (!quantity) return nullptr;
  // The reference may be given as a symbol or as any LevelQuarmel on that reference.
  const core::LevelReference* reference = reference_argument(args[1], "reference");
  if (!reference) return nullptr;
  // Whatever core::level_from_quantity reports as a failure is raised unchanged.
  auto level = core::level_from_quantity(*quantity, *reference);
  if (!level) return module::raise_failure(level);
  return module::new_level_quarmel(std::move(*level));
}

PyObject* as_quantity(LevelQuarmelObject* self) {
  // Turning decibels back into a quantity can fail in the core; that failure becomes the Python
  // exception.
  auto q = core::quantity_of(self->record);
  if (!q) return module::raise_failure(q);
  return module::new_quarmel(std::move(*q));
}

PyObject* as_level(LevelQuarmelObject* self, const Args& args) {
  const core::LevelReference* reference = reference_argument(args[0], "reference");
  if (!reference) return nullptr;
  // Re-expresses self on the new reference. Only the argument's reference matters, never its
  // value.
  auto level = core::level_as(self->record, *reference);
  if (!level) return module::raise_failure(level);
  return module::new_level_quarmel(std::move(*level));
}

PyObject* as_number(LevelQuarmelObject* self, const Args& args) {
  // An omitted argument (null) and an explicit None both give the stored decibels on self's own
  // reference, with no conversion.
  if (!args[0] || args[0] == Py_None) return PyFloat_FromDouble(self->record.value);
  const core::LevelReference* reference = reference_argument(args[0], "reference");
  if (!reference) return nullptr;
  // Otherwise self is converted first, and only the resulting number is returned, without its
  // reference.
  auto level = core::level_as(self->record, *reference);
  if (!level) return module::raise_failure(level);
  return PyFloat_FromDouble(level->value);
}

// Used for both str() and repr() by the slots below.
PyObject* text(LevelQuarmelObject* self) { return decoded(core::level_text(self->record)); }
PyObject* latex(LevelQuarmelObject* self) { return decoded(core::level_latex(self->record)); }

// Gives `format(x, spec)` and f-strings: the spec formats only the number, then the reference
// symbol is joined on by level_with_symbol.
PyObject* format(LevelQuarmelObject* self, const Args& args) {
  auto fmt = module::text_argument(args[0], "format_spec");
  if (!fmt) return nullptr;
  // An empty spec, which format(x) and f"{x}" pass, gives exactly str(x).
  if (fmt->empty()) return text(self);
  // args[0], the Python str itself, is passed on rather than `fmt`; a null result means
  // format_float has already set the error.
  auto number = quantity::format_float(self->record.value, args[0]);
  if (!number) return nullptr;
  return decoded(core::level_with_symbol(std::move(*number), self->record));
}

// --- operators
// ------------------------------------------------------------------------------------

// What the other operand of a level's operator is.
struct LevelOperand {
  // Only the member named by `kind` is filled in; the others keep these defaults.
  enum Kind { Unusable, Number, Gain, Level } kind = Unusable;
  double number = 0.0;
  LogQuarmelRecord gain;
  LevelRecord level;
};

// A plain float or int, a LogQuarmel (a gain) or a LevelQuarmel, copied; a refused borrow
// is reported in `refused` with the error set.
module::SlotOperand<LevelOperand> level_operand(PyObject* o) {
  module::SlotOperand<LevelOperand> out;
  LevelOperand v;
  if (module::is_level_quarmel(o)) {
    auto r = module::copy_record<LevelQuarmelObject>(o);
    // A refused copy is told apart from an unusable operand, so its error propagates instead of
    // turning into NotImplemented.
    if (!r) {
      out.refused = true;
      return out;
    }
    v.kind = LevelOperand::Level;
    v.level = *r;
  } else if (module::is_log_quarmel(o)) {
    auto r = module::copy_record<module::LogQuarmelObject>(o);
    if (!r) {
      out.refused = true;
      return out;
    }
    v.kind = LevelOperand::Gain;
    v.gain = *r;
  } else if (PyFloat_Check(o)) {
    v.kind = LevelOperand::Number;
    v.number = PyFloat_AS_DOUBLE(o);
  } else if (PyLong_Check(o)) {
    // An int too large for a double, such as 10**400, has its OverflowError cleared and is left
    // without an operand, exactly as an unknown type is.
    const double d = PyLong_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return out;
    }
    v.kind = LevelOperand::Number;
    v.number = d;
  } else {
    return out;
  }
  out.operand = std::move(v);
  return out;
}

// Raised directly rather than returning NotImplemented. Returning NotImplemented would let the
// interpreter raise a TypeError without this note.
PyObject* two_levels_do_not_add() {
  PyErr_SetString(PyExc_TypeError,
                  "unsupported operand type(s) for +: 'LevelQuarmel' and 'LevelQuarmel'");
  module::add_note(
      "two levels do not add: their difference is the decibels between them (a LogQuarmel in "
      "dB), and a level plus a gain (a LogQuarmel) is a level; to add the quantities, add "
      "a.as_quantity() + b.as_quantity()");
  return nullptr;
}

PyObject* new_level(LevelRecord&& r) { return module::new_level_quarmel(std::move(r)); }

// Each operator answers for self on the left and, through `right`, on the right; an
// operand it has no meaning for gives NotImplemented so the interpreter raises its own
// TypeError.
template <class Left, class Right>
PyObject* level_dispatch(PyObject* a, PyObject* b, Left&& left, Right&& right) noexcept {
  // The two lambdas capture `left` and `right` by reference, which holds because two_sided runs
  // them before level_dispatch returns.
  return module::two_sided<LevelQuarmelObject, module::is_level_quarmel>(
      a, b,
      [&](const LevelRecord& self, PyObject* other) {
        return module::with_operand(level_operand(other),
                                    [&](LevelOperand&& o) { return left(self, o); });
      },
      [&](PyObject* other, const LevelRecord& self) {
        return module::with_operand(level_operand(other),
                                    [&](LevelOperand&& o) { return right(self, o); });
      });
}

PyObject* add(PyObject* a, PyObject* b) noexcept {
  // One lambda serves both sides, because level + gain and gain + level both give a level. A plain
  // number added to a level is NotImplemented.
  const auto either = [](const LevelRecord& self, const LevelOperand& o) -> PyObject* {
    if (o.kind == LevelOperand::Gain) return new_level(core::add_gain(self, o.gain));
    if (o.kind == LevelOperand::Level) return two_levels_do_not_add();
    return module::new_not_implemented();
  };
  return level_dispatch(a, b, either, either);
}

PyObject* subtract(PyObject* a, PyObject* b) noexcept {
  return level_dispatch(
      a, b,
      [](const LevelRecord& self, const LevelOperand& o) -> PyObject* {
        // level - gain is a level. level - level is the decibels between them as a LogQuarmel, and
        // any failure core::difference reports is raised.
        if (o.kind == LevelOperand::Gain) return new_level(core::subtract_gain(self, o.gain));
        if (o.kind == LevelOperand::Level) {
          auto d = core::difference(self, o.level);
          if (!d) return module::raise_failure(d);
          return module::new_log_quarmel(std::move(*d));
        }
        return module::new_not_implemented();
      },
      // A gain minus a level, or a number minus a level, means nothing.
      [](const LevelRecord&, const LevelOperand&) { return module::new_not_implemented(); });
}

// A number scales the decibels, as it scales a LogQuarmel's value (13 * 1 dBm is 13 dBm).
PyObject* multiply(PyObject* a, PyObject* b) noexcept {
  // Only a plain number scales. The reference is kept and the value multiplied: 2 * (10 on dBm)
  // becomes 20 on dBm.
  const auto either = [](const LevelRecord& self, const LevelOperand& o) -> PyObject* {
    if (o.kind != LevelOperand::Number) return module::new_not_implemented();
    return new_level(LevelRecord{self.reference, self.value * o.number});
  };
  return level_dispatch(a, b, either, either);
}

PyObject* true_divide(PyObject* a, PyObject* b) noexcept {
  return level_dispatch(
      a, b,
      [](const LevelRecord& self, const LevelOperand& o) -> PyObject* {
        if (o.kind != LevelOperand::Number) return module::new_not_implemented();
        // Plain double division. Under IEEE arithmetic a divisor of 0 gives an infinity or NaN,
        // not ZeroDivisionError. A number divided by a level is NotImplemented.
        return new_level(LevelRecord{self.reference, self.value / o.number});
      },
      [](const LevelRecord&, const LevelOperand&) { return module::new_not_implemented(); });
}

// Levels of one quantity compare by their decibels above self's reference. Levels of
// different quantities are unequal, and ordering them raises the incompatible-units error.
PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
  LevelQuarmelObject* obj = level_object(self);
  // The shared borrow is held across the whole comparison, so self's record cannot be taken
  // exclusively while it is read. A self already mutably borrowed raises instead.
  module::SharedBorrow hold(obj->borrow);
  if (!hold) return module::raise_already_mutably_borrowed();
  // boundary runs the comparison so no C++ exception leaves the slot.
  return module::boundary([&]() -> PyObject* {
    // Against a non-level, NotImplemented lets the interpreter fall back: == with a float is then
    // False, and < raises its own TypeError.
    if (!module::is_level_quarmel(other)) return module::new_not_implemented();
    auto theirs = module::copy_record<LevelQuarmelObject>(other);
    if (!theirs) return nullptr;
    // `other` expressed in decibels on self's reference. Self at 10 and other at 13 on that
    // reference compare 10 with 13.
    auto value = core::comparable_value(obj->record, *theirs);
    if (!value) {
      // Only an error result is turned into an answer, and only for == and !=: different
      // quantities are unequal. Ordering them raises the core's error.
      if (value.is_error() && (op == Py_EQ || op == Py_NE)) {
        return Py_NewRef(op == Py_NE ? Py_True : Py_False);
      }
      return module::raise_failure(value);
    }
    return module::compare_doubles(obj->record.value, *value, op);
  });
}

// --- the type
// -------------------------------------------------------------------------------------

constexpr Param kUnitParams[] = {{"reference"}};
constexpr Param kFromQuantityParams[] = {{"quantity"}, {"reference"}};
constexpr Param kReferenceParams[] = {{"reference"}};
// The "None" default lets as_number receive an absent or None argument, which it treats as "no
// conversion".
constexpr Param kOptionalReferenceParams[] = {{"reference", "None"}};
constexpr Param kFormatParams[] = {{"format_spec"}};
constexpr Param kMemoParams[] = {{"memo"}};

// Class methods: unit and from_quantity ignore their first argument, the type.
constexpr MethodSpec kUnit{kType, "unit", Kind::Class, kUnitParams, doc::kUnit};
constexpr MethodSpec kFromQuantity{kType, "from_quantity", Kind::Class, kFromQuantityParams,
                                   doc::kFromQuantity};
constexpr MethodSpec kAsQuantity{kType, "as_quantity", Kind::Instance, {}, doc::kAsQuantity};
constexpr MethodSpec kAsLevel{kType, "as_level", Kind::Instance, kReferenceParams, doc::kAsLevel};
constexpr MethodSpec kAsNumber{kType, "as_number", Kind::Instance, kOptionalReferenceParams,
                               doc::kAsNumber};
constexpr MethodSpec kLatex{kType, "latex", Kind::Instance, {}, doc::kLatex};
constexpr MethodSpec kFormat{kType, "__format__", Kind::Instance, kFormatParams, doc::kFormat};
constexpr MethodSpec kReduce{kType, "__reduce__", Kind::Instance, {}, doc::kReduce};
constexpr MethodSpec kCopy{kType, "__copy__", Kind::Instance, {}, doc::kCopy};
constexpr MethodSpec kDeepcopy{kType, "__deepcopy__", Kind::Instance, kMemoParams, doc::kDeepcopy};

using V = LevelQuarmelObject;
// Every instance entry below takes self with shared access; none needs it exclusively.
constexpr auto kShared = Access::Shared;

// The final all-null entry is the sentinel that ends a PyMethodDef table.
std::vector<PyMethodDef> make_methods() {
  return {
      class_entry<kUnit, unit>(),
      class_entry<kFromQuantity, from_quantity>(),
      noargs_entry<V, kAsQuantity, kShared, as_quantity>(),
      instance_entry<V, kAsLevel, kShared, as_level>(),
      instance_entry<V, kAsNumber, kShared, as_number>(),
      noargs_entry<V, kLatex, kShared, latex>(),
      instance_entry<V, kFormat, kShared, format>(),
      noargs_entry<V, kReduce, kShared, reduce_level_quarmel>(),
      noargs_entry<V, kCopy, kShared, copy_level_quarmel>(),
      instance_entry<V, kDeepcopy, kShared, deepcopy_level_quarmel>(),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

}  // namespace

PyType_Spec* level_type_spec() {
  // Static, so the table outlives the type that keeps methods.data() and is built only once.
  static std::vector<PyMethodDef> methods = make_methods();
  // No hash slot: with rich comparison and no hash, instances are unhashable, as
  // LogQuarmel's are. No number export either: whether a level's float would be its
  // decibels or its quantity is not obvious, so as_number() and as_quantity() say which.
  // clang-format off
  static PyType_Slot slots[] = {
      {Py_tp_doc,         const_cast<char*>(doc::kClass)},
      {Py_tp_dealloc,     function_pointer(dealloc_instance<V>)},
      {Py_tp_alloc,       function_pointer(alloc_for_object_new<V>)},
      {Py_tp_methods,     methods.data()},
      {Py_tp_str,         function_pointer(unary_slot<V, kShared, text>)},
      {Py_tp_repr,        function_pointer(unary_slot<V, kShared, text>)},
      {Py_nb_add,         function_pointer(add)},
      {Py_nb_subtract,    function_pointer(subtract)},
      {Py_nb_multiply,    function_pointer(multiply)},
      {Py_nb_true_divide, function_pointer(true_divide)},
      {Py_tp_richcompare, function_pointer(richcompare)},
      {0, nullptr},
  };
  // clang-format on
  static PyType_Spec spec = {"quarmel.LevelQuarmel", sizeof(LevelQuarmelObject), 0, kTypeFlags,
                             slots};
  // Each call returns the same static spec, whose slots point into the static table above.
  return &spec;
}

}  // namespace quarmel::module::logquantity
