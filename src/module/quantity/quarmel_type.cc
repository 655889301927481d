// The Quarmel type: its method table (with parameter tables), slots and type spec.
#include <vector>

#include "module/array/ufunc.hh"
#include "module/lock_release.hh"
#include "module/pickling.hh"
#include "module/quantity/docstrings.hh"
#include "module/quantity/methods.hh"
#include "module/quantity/reading_back.hh"
#include "module/types.hh"
#include "quantity/conversion.hh"
#include "quantity/display.hh"

namespace quarmel::module::quantity {

namespace {

// Type name shared by every MethodSpec below, paired with each method's own name.
constexpr char kType[] = "Quarmel";

// Parameter tables list argument names in call order. One table can serve several methods, as
// kOtherParams and kCustomParams do.
constexpr Param kUnitParams[] = {{"unit_name_or_symbol"}};
constexpr Param kConstantParams[] = {{"constant_name"}};
constexpr Param kParseParams[] = {{"text"}};
constexpr Param kCustomParams[] = {{"name"}, {"abbr"}, {"definition"}};
constexpr Param kOtherParams[] = {{"other"}};
// Only kAsNumberParams and kRoundParams carry a second string per parameter, spelled as Python
// literals ("None", "False").
constexpr Param kAsNumberParams[] = {{"other", "None"}, {"scale", "False"}};
constexpr Param kSigFigsParams[] = {{"n_sig_figs"}};
constexpr Param kRoundParams[] = {{"ndigits", "None"}};
constexpr Param kFormatParams[] = {{"format_spec"}};
constexpr Param kMemoParams[] = {{"memo"}};
constexpr Param kStateParams[] = {{"state"}};

// Each MethodSpec joins the type name, the Python method name, whether it binds to the class or to
// an instance, its parameter table and its docstring. An empty table means the method takes no
// arguments.
constexpr MethodSpec kUnit{kType, "unit", Kind::Class, kUnitParams, doc::kUnit};
constexpr MethodSpec kConstant{kType, "constant", Kind::Class, kConstantParams, doc::kConstant};
constexpr MethodSpec kParse{kType, "parse", Kind::Class, kParseParams, doc::kParse};
constexpr MethodSpec kEmpty{kType, "empty", Kind::Class, {}, doc::kEmpty};
constexpr MethodSpec kCustom{kType, "custom", Kind::Class, kCustomParams, doc::kCustom};
constexpr MethodSpec kIsCompatible{kType, "is_compatible", Kind::Instance, kOtherParams,
                                   doc::kIsCompatible};
// define takes the same three parameters as custom through the shared kCustomParams, but has its
// own name, docstring and body.
constexpr MethodSpec kDefine{kType, "define", Kind::Class, kCustomParams, doc::kDefine};
constexpr MethodSpec kAsUnit{kType, "as_unit", Kind::Instance, kOtherParams, doc::kAsUnit};
constexpr MethodSpec kAsNumber{kType, "as_number", Kind::Instance, kAsNumberParams, doc::kAsNumber};
constexpr MethodSpec kAsUnitless{kType, "as_unitless", Kind::Instance, {}, doc::kAsUnitless};
constexpr MethodSpec kAsBaseUnits{kType, "as_base_units", Kind::Instance, {}, doc::kAsBaseUnits};
constexpr MethodSpec kToCompact{kType, "to_compact", Kind::Instance, {}, doc::kToCompact};
constexpr MethodSpec kRoundSfig{kType, "round_sfig", Kind::Instance, kSigFigsParams,
                                doc::kRoundSfig};
constexpr MethodSpec kSimplify{kType, "simplify", Kind::Instance, {}, doc::kSimplify};
constexpr MethodSpec kSimplifyInplace{
    kType, "simplify_inplace", Kind::Instance, {}, doc::kSimplifyInplace};
// __div__ and __rdiv__ are plain named methods here. The / operator goes through the
// nb_true_divide slot in type_spec, not through these.
constexpr MethodSpec kDiv{kType, "__div__", Kind::Instance, kOtherParams, doc::kDiv};
constexpr MethodSpec kRdiv{kType, "__rdiv__", Kind::Instance, kOtherParams, doc::kRdiv};
constexpr MethodSpec kRound{kType, "__round__", Kind::Instance, kRoundParams, doc::kRound};
// exp, log and log10 are each registered twice, under a dunder and a plain name, with one
// docstring and one body, so both names behave identically.
constexpr MethodSpec kExpDunder{kType, "__exp__", Kind::Instance, {}, doc::kExp};
constexpr MethodSpec kExp{kType, "exp", Kind::Instance, {}, doc::kExp};
constexpr MethodSpec kLogDunder{kType, "__log__", Kind::Instance, {}, doc::kLog};
constexpr MethodSpec kLog{kType, "log", Kind::Instance, {}, doc::kLog};
constexpr MethodSpec kLog10Dunder{kType, "__log10__", Kind::Instance, {}, doc::kLog10};
constexpr MethodSpec kLog10{kType, "log10", Kind::Instance, {}, doc::kLog10};
constexpr MethodSpec kDescriptive{kType, "descriptive", Kind::Instance, {}, doc::kDescriptive};
constexpr MethodSpec kLatex{kType, "latex", Kind::Instance, {}, doc::kLatex};
// Python protocols (format(), pickle, copy) and the one helper unpickling calls.
constexpr MethodSpec kFormat{kType, "__format__", Kind::Instance, kFormatParams, doc::kFormat};
constexpr MethodSpec kReduce{kType, "__reduce__", Kind::Instance, {}, doc::kReduce};
constexpr MethodSpec kCopy{kType, "__copy__", Kind::Instance, {}, doc::kCopy};
constexpr MethodSpec kDeepcopy{kType, "__deepcopy__", Kind::Instance, kMemoParams, doc::kDeepcopy};
constexpr MethodSpec kReconstruct{kType, "_reconstruct", Kind::Class, kStateParams,
                                  doc::kReconstruct};

using Q = QuarmelObject;
// Short names for the access a wrapper takes on the object before running a body: shared for
// reads, exclusive for the entries that change the object in place. A refused access raises
// RuntimeError (raise.hh).
constexpr auto kShared = Access::Shared;
constexpr auto kExclusive = Access::Exclusive;

// Table order is the order the class lists its methods in.
std::vector<PyMethodDef> make_methods() {
  // The trailing all-null PyMethodDef ends the table for Python, so it must stay last. simplify
  // and simplify_inplace use the same lock-releasing entry and differ only in core function,
  // access and result maker: new_quantity gives a new Quarmel, new_none gives None.
  return {
      class_entry<kUnit, unit>(),
      class_entry<kConstant, constant>(),
      class_entry<kParse, parse>(),
      class_noargs_entry<kEmpty, empty>(),
      class_entry<kCustom, custom>(),
      class_entry<kDefine, define>(),
      instance_entry<Q, kAsUnit, kShared, as_unit>(),
      instance_entry<Q, kIsCompatible, kShared, is_compatible>(),
      instance_entry<Q, kAsNumber, kShared, as_number>(),
      noargs_entry<Q, kAsUnitless, kShared, as_unitless>(),
      noargs_entry<Q, kAsBaseUnits, kShared, as_base_units>(),
      noargs_entry<Q, kToCompact, kShared, to_compact>(),
      instance_entry<Q, kRoundSfig, kExclusive, round_sfig>(),
      lock_releasing_entry<Q, kSimplify, kShared, core::simplify_internal, new_quantity>(),
      lock_releasing_entry<Q, kSimplifyInplace, kExclusive, core::simplify_inplace_internal,
                           new_none>(),
      instance_entry<Q, kDiv, kShared, div_method>(),
      instance_entry<Q, kRdiv, kShared, rdiv_method>(),
      instance_entry<Q, kRound, kExclusive, round>(),
      noargs_entry<Q, kExpDunder, kShared, exp>(),
      noargs_entry<Q, kExp, kShared, exp>(),
      noargs_entry<Q, kLogDunder, kShared, log>(),
      noargs_entry<Q, kLog, kShared, log>(),
      noargs_entry<Q, kLog10Dunder, kShared, log10>(),
      noargs_entry<Q, kLog10, kShared, log10>(),
      noargs_entry<Q, kDescriptive, kExclusive, descriptive>(),
      noargs_entry<Q, kLatex, kExclusive, latex>(),
      // format() normalises in place as printing does.
      instance_entry<Q, kFormat, kExclusive, format>(),
      noargs_entry<Q, kReduce, kShared, reduce_quarmel>(),
      noargs_entry<Q, kCopy, kShared, copy_quarmel>(),
      instance_entry<Q, kDeepcopy, kShared, deepcopy_quarmel>(),
      class_entry<kReconstruct, reconstruct>(),
      // NumPy's ufuncs on a Quarmel (np.sqrt(q), ndarray * q) give quantities, never
      // object arrays. NumPy itself is loaded only when NumPy calls this.
      module::array::ufunc_method_def(),
      module::array::function_method_def(),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

// Adapts a one-argument body to the getter signature, ignoring the closure pointer. It runs the
// body through unary_slot with shared access, so reading value, dimensionality or kind never needs
// exclusive access.
template <auto body>
PyObject* getter(PyObject* self, void*) noexcept {
  return unary_slot<Q, kShared, body>(self);
}

// `unit` is no entry here: it is the class method on the class (see finish_type).
PyGetSetDef kGetset[] = {
    {"value", getter<value_of>, nullptr, const_cast<char*>(doc::kValue), nullptr},
    {"dimensionality", getter<dimensionality>, nullptr, const_cast<char*>(doc::kDimensionality),
     nullptr},
    {"kind", getter<kind>, nullptr, const_cast<char*>(doc::kKind), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Runs on the created type before it is published. It swaps the class method `unit` in the class
// dictionary for the attribute that also serves instances, and passes on that call's -1 or 0.
int finish_type(PyTypeObject* type) noexcept { return install_unit_attribute(type); }

PyType_Spec* type_spec() {
  // Function statics, so the method table, slot array and spec are built once and outlive every
  // type made from them. The type keeps the pointer from methods.data(), so the vector must never
  // be resized after this.
  static std::vector<PyMethodDef> methods = make_methods();
  // Printing normalises the object in place, hence exclusive access; every
  // other slot only reads it (the truth test takes its hold inside is_nonzero). No hash slot: with
  // rich comparison and no hash, instances are unhashable.
  // clang-format off
  static PyType_Slot slots[] = {
      {Py_tp_doc,         const_cast<char*>(doc::kClass)},
      {Py_tp_dealloc,     function_pointer(dealloc_instance<Q>)},
      {Py_tp_alloc,       function_pointer(alloc_for_object_new<Q>)},
      {Py_tp_methods,     methods.data()},
      {Py_tp_getset,      kGetset},
      {Py_tp_str,         function_pointer(lock_releasing_slot<Q, kExclusive, core::text_internal, new_text>)},
      {Py_tp_repr,        function_pointer(lock_releasing_slot<Q, kExclusive, core::text_internal, new_text>)},
      {Py_tp_richcompare, function_pointer(richcompare)},
      {Py_nb_int,         function_pointer(unary_slot<Q, kShared, as_int>)},
      {Py_nb_float,       function_pointer(unary_slot<Q, kShared, as_float>)},
      {Py_nb_positive,    function_pointer(unary_slot<Q, kShared, positive>)},
      {Py_nb_negative,    function_pointer(unary_slot<Q, kShared, negative>)},
      {Py_nb_absolute,    function_pointer(unary_slot<Q, kShared, absolute>)},
      {Py_nb_bool,        function_pointer(is_nonzero)},
      {Py_nb_add,         function_pointer(nb_add)},
      {Py_nb_subtract,    function_pointer(nb_subtract)},
      {Py_nb_multiply,    function_pointer(nb_multiply)},
      {Py_nb_true_divide, function_pointer(nb_true_divide)},
      {Py_nb_power,       function_pointer(nb_power)},
      {0, nullptr},
  };
  // clang-format on
  static PyType_Spec spec = {"quarmel.Quarmel", sizeof(QuarmelObject), 0, kTypeFlags, slots};
  // Every call returns the same spec, whose slots point into the statics above.
  return &spec;
}

}  // namespace quarmel::module::quantity
