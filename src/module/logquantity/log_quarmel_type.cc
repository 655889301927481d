// The LogQuarmel type: its method table (with parameter tables), slots and type spec.
#include <vector>

#include "module/logquantity/docstrings.hh"
#include "module/logquantity/methods.hh"
#include "module/pickling.hh"
#include "module/types.hh"

namespace quarmel::module::logquantity {

namespace {

// Type name passed to every MethodSpec below.
constexpr char kType[] = "LogQuarmel";

constexpr Param kUnitParams[] = {{"unit_name_or_symbol"}};
constexpr Param kOtherParams[] = {{"other"}};
// as_number's `other` may be omitted or None, which gives the stored value unconverted.
constexpr Param kOptionalOtherParams[] = {{"other", "None"}};
constexpr Param kSigFigParams[] = {{"n_sig_figs"}};
// round(x) calls __round__ with no argument and round(x, None) passes None; the body treats the
// two alike.
constexpr Param kRoundParams[] = {{"ndigits", "None"}};
constexpr Param kFormatParams[] = {{"format_spec"}};
constexpr Param kMemoParams[] = {{"memo"}};

// A class method: its first argument, the type, goes unused.
constexpr MethodSpec kUnit{kType, "unit", Kind::Class, kUnitParams, doc::kUnit};
constexpr MethodSpec kAsUnit{kType, "as_unit", Kind::Instance, kOtherParams, doc::kAsUnit};
constexpr MethodSpec kAsNumber{kType, "as_number", Kind::Instance, kOptionalOtherParams,
                               doc::kAsNumber};
constexpr MethodSpec kAsUnitless{kType, "as_unitless", Kind::Instance, {}, doc::kAsUnitless};
// The one entry wired with Exclusive access below; every other entry shares self.
constexpr MethodSpec kRoundSfig{kType, "round_sfig", Kind::Instance, kSigFigParams,
                                doc::kRoundSfig};
// Python 3 operators never look up __div__ or __rdiv__; these are ordinary methods callable by
// name, apart from the nb_true_divide slot.
constexpr MethodSpec kDiv{kType, "__div__", Kind::Instance, kOtherParams, doc::kDiv};
constexpr MethodSpec kRdiv{kType, "__rdiv__", Kind::Instance, kOtherParams, doc::kRdiv};
constexpr MethodSpec kRound{kType, "__round__", Kind::Instance, kRoundParams, doc::kRound};
// Each dunder name and its plain name share one body and one docstring, as do log and log10 below.
constexpr MethodSpec kDunderExp{kType, "__exp__", Kind::Instance, {}, doc::kExp};
constexpr MethodSpec kExp{kType, "exp", Kind::Instance, {}, doc::kExp};
constexpr MethodSpec kDunderLog{kType, "__log__", Kind::Instance, {}, doc::kLog};
constexpr MethodSpec kLog{kType, "log", Kind::Instance, {}, doc::kLog};
constexpr MethodSpec kDunderLog10{kType, "__log10__", Kind::Instance, {}, doc::kLog10};
constexpr MethodSpec kLog10{kType, "log10", Kind::Instance, {}, doc::kLog10};
// Python protocols; unpickling goes through Quarmel._reconstruct.
constexpr MethodSpec kFormat{kType, "__format__", Kind::Instance, kFormatParams, doc::kFormat};
constexpr MethodSpec kReduce{kType, "__reduce__", Kind::Instance, {}, doc::kReduce};
constexpr MethodSpec kCopy{kType, "__copy__", Kind::Instance, {}, doc::kCopy};
constexpr MethodSpec kDeepcopy{kType, "__deepcopy__", Kind::Instance, kMemoParams, doc::kDeepcopy};

using L = LogQuarmelObject;
constexpr auto kShared = Access::Shared;
constexpr auto kExclusive = Access::Exclusive;

// The final all-null entry is the sentinel that ends a PyMethodDef table.
std::vector<PyMethodDef> make_methods() {
  return {
      class_entry<kUnit, unit>(),
      instance_entry<L, kAsUnit, kShared, as_unit>(),
      instance_entry<L, kAsNumber, kShared, as_number>(),
      noargs_entry<L, kAsUnitless, kShared, as_unitless>(),
      instance_entry<L, kRoundSfig, kExclusive, round_sfig>(),
      instance_entry<L, kDiv, kShared, div>(),
      instance_entry<L, kRdiv, kShared, rdiv>(),
      instance_entry<L, kRound, kShared, round>(),
      noargs_entry<L, kDunderExp, kShared, exp>(),
      noargs_entry<L, kExp, kShared, exp>(),
      noargs_entry<L, kDunderLog, kShared, log>(),
      noargs_entry<L, kLog, kShared, log>(),
      noargs_entry<L, kDunderLog10, kShared, log10>(),
      noargs_entry<L, kLog10, kShared, log10>(),
      instance_entry<L, kFormat, kShared, format>(),
      noargs_entry<L, kReduce, kShared, reduce_log_quarmel>(),
      noargs_entry<L, kCopy, kShared, copy_log_quarmel>(),
      instance_entry<L, kDeepcopy, kShared, deepcopy_log_quarmel>(),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

}  // namespace

PyType_Spec* type_spec() {
  // Static, so the table outlives the type that keeps methods.data() and is built only once.
  static std::vector<PyMethodDef> methods = make_methods();
  // No hash slot: with rich comparison and no hash, instances are unhashable.
  // No truth slot either: every instance is true. It stands for a ratio, and 0 dB is the
  // ratio 1, not nothing.
  // clang-format off
  static PyType_Slot slots[] = {
      {Py_tp_doc,         const_cast<char*>(doc::kClass)},
      {Py_tp_dealloc,     function_pointer(dealloc_instance<L>)},
      {Py_tp_alloc,       function_pointer(alloc_for_object_new<L>)},
      {Py_tp_methods,     methods.data()},
      {Py_tp_str,         function_pointer(unary_slot<L, kShared, text>)},
      {Py_tp_repr,        function_pointer(unary_slot<L, kShared, text>)},
      {Py_nb_int,         function_pointer(unary_slot<L, kShared, as_int>)},
      {Py_nb_float,       function_pointer(unary_slot<L, kShared, as_unitless>)},
      {Py_nb_positive,    function_pointer(unary_slot<L, kShared, positive>)},
      {Py_nb_negative,    function_pointer(unary_slot<L, kShared, negative>)},
      {Py_nb_absolute,    function_pointer(unary_slot<L, kShared, absolute>)},
      {Py_nb_add,         function_pointer(add)},
      {Py_nb_subtract,    function_pointer(subtract)},
      {Py_nb_multiply,    function_pointer(multiply)},
      {Py_nb_true_divide, function_pointer(true_divide)},
      {Py_nb_power,       function_pointer(power)},
      {Py_tp_richcompare, function_pointer(richcompare)},
      {0, nullptr},
  };
  // clang-format on
  static PyType_Spec spec = {"quarmel.LogQuarmel", sizeof(LogQuarmelObject), 0, kTypeFlags, slots};
  // Each call returns the same static spec.
  return &spec;
}

}  // namespace quarmel::module::logquantity
