// The Quarmel type: its method table (with parameter tables), slots and type spec.
#include <vector>

#include "module/types.hh"
#include "quantity/methods.hh"

namespace quarmel::py {

namespace q = quarmel::quantity;

namespace {

// The type name that every MethodSpec below carries.
constexpr char kType[] = "Quarmel";

constexpr Param kUnitParams[] = {{"unit_name_or_symbol"}};
constexpr Param kConstantParams[] = {{"constant_name"}};
constexpr Param kCustomParams[] = {{"name"}, {"abbr"}, {"definition"}};
constexpr Param kOtherParams[] = {{"other"}};
// Unlike the other tables, these parameters carry a second text, "None" and "False", beside their
// names; as_number and __round__ are built from them.
constexpr Param kAsNumberParams[] = {{"other", "None"}, {"scale", "False"}};
constexpr Param kSigFigsParams[] = {{"n_sig_figs"}};
constexpr Param kRoundParams[] = {{"ndigits", "None"}};

// Each MethodSpec ties a Python method name to its Kind (class or instance) and its parameter
// table. Specs with {} take no parameters and are registered below with METH_NOARGS.
constexpr MethodSpec kUnit{kType, "unit", Kind::Class, kUnitParams};
constexpr MethodSpec kConstant{kType, "constant", Kind::Class, kConstantParams};
constexpr MethodSpec kEmpty{kType, "empty", Kind::Class, {}};
constexpr MethodSpec kCustom{kType, "custom", Kind::Class, kCustomParams};
constexpr MethodSpec kAsUnit{kType, "as_unit", Kind::Instance, kOtherParams};
constexpr MethodSpec kAsNumber{kType, "as_number", Kind::Instance, kAsNumberParams};
constexpr MethodSpec kAsUnitless{kType, "as_unitless", Kind::Instance, {}};
constexpr MethodSpec kAsBaseUnits{kType, "as_base_units", Kind::Instance, {}};
constexpr MethodSpec kRoundSfig{kType, "round_sfig", Kind::Instance, kSigFigsParams};
constexpr MethodSpec kSimplify{kType, "simplify", Kind::Instance, {}};
constexpr MethodSpec kSimplifyInplace{kType, "simplify_inplace", Kind::Instance, {}};
constexpr MethodSpec kDiv{kType, "__div__", Kind::Instance, kOtherParams};
constexpr MethodSpec kRdiv{kType, "__rdiv__", Kind::Instance, kOtherParams};
constexpr MethodSpec kRound{kType, "__round__", Kind::Instance, kRoundParams};
// The dunder and plain names share one body (q::exp here, then q::log and q::log10), so both
// spellings behave alike.
constexpr MethodSpec kExpDunder{kType, "__exp__", Kind::Instance, {}};
constexpr MethodSpec kExp{kType, "exp", Kind::Instance, {}};
constexpr MethodSpec kLogDunder{kType, "__log__", Kind::Instance, {}};
constexpr MethodSpec kLog{kType, "log", Kind::Instance, {}};
constexpr MethodSpec kLog10Dunder{kType, "__log10__", Kind::Instance, {}};
constexpr MethodSpec kLog10{kType, "log10", Kind::Instance, {}};
constexpr MethodSpec kDescriptive{kType, "descriptive", Kind::Instance, {}};
constexpr MethodSpec kLatex{kType, "latex", Kind::Instance, {}};

// Class methods add METH_CLASS, so CPython passes the type as the first argument. METH_FASTCALL |
// METH_KEYWORDS passes a vector of arguments plus keyword names instead of a tuple.
constexpr int kClassFast = METH_FASTCALL | METH_KEYWORDS | METH_CLASS;
constexpr int kClassNoArgs = METH_NOARGS | METH_CLASS;
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;
constexpr int kNoArgs = METH_NOARGS;

// Each entry in make_methods picks one of these. round_sfig, simplify_inplace, __round__,
// descriptive and latex take Exclusive; every other instance method takes Shared.
constexpr auto kShared = Access::Shared;
constexpr auto kExclusive = Access::Exclusive;

// Written by hand because a METH_NOARGS class method is called as (cls, NULL), and it has no
// parameters to unpack.
PyObject* empty_entry(PyObject* cls, PyObject*) noexcept {
  return boundary([&] { return q::empty(cls); });
}

// PyMethodDef and PyType_Slot both store the function as an untyped pointer, so every entry goes
// through this cast.
template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

// The spec, the access and the body are template arguments, so each entry gets its own wrapper
// function, fixed at compile time.
template <const MethodSpec& spec, Access access, auto body>
PyMethodDef with_args() {
  return method_def(spec, fn(instance_method<QuarmelObject, access, spec, body>), kFast);
}

template <const MethodSpec& spec, Access access, auto body>
PyMethodDef without_args() {
  return method_def(spec, fn(noargs_method<QuarmelObject, access, body>), kNoArgs);
}

// The all-null entry at the end marks where CPython stops reading the table.
std::vector<PyMethodDef> make_methods() {
  return {
      method_def(kUnit, fn(class_method<kUnit, q::unit>), kClassFast),
      method_def(kConstant, fn(class_method<kConstant, q::constant>), kClassFast),
      method_def(kEmpty, fn(empty_entry), kClassNoArgs),
      method_def(kCustom, fn(class_method<kCustom, q::custom>), kClassFast),
      with_args<kAsUnit, kShared, q::as_unit>(),
      with_args<kAsNumber, kShared, q::as_number>(),
      without_args<kAsUnitless, kShared, q::as_unitless>(),
      without_args<kAsBaseUnits, kShared, q::as_base_units>(),
      with_args<kRoundSfig, kExclusive, q::round_sfig>(),
      without_args<kSimplify, kShared, q::simplify>(),
      without_args<kSimplifyInplace, kExclusive, q::simplify_inplace>(),
      with_args<kDiv, kShared, q::div_method>(),
      with_args<kRdiv, kShared, q::rdiv_method>(),
      with_args<kRound, kExclusive, q::round>(),
      without_args<kExpDunder, kShared, q::exp>(),
      without_args<kExp, kShared, q::exp>(),
      without_args<kLogDunder, kShared, q::log>(),
      without_args<kLog, kShared, q::log>(),
      without_args<kLog10Dunder, kShared, q::log10>(),
      without_args<kLog10, kShared, q::log10>(),
      without_args<kDescriptive, kExclusive, q::descriptive>(),
      without_args<kLatex, kExclusive, q::latex>(),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

}  // namespace

PyType_Spec* quarmel_type_spec() {
  // Static, because Py_tp_methods points into this vector's storage, which must outlive the type.
  // It is built once, on the first call.
  static std::vector<PyMethodDef> methods = make_methods();
  // Py_tp_str and Py_tp_repr share q::str, so str() and repr() give the same text. The {0,
  // nullptr} entry ends the slot list.
  static PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("Unit! yippee")},
      {Py_tp_dealloc, fn(dealloc_instance<QuarmelObject>)},
      {Py_tp_methods, methods.data()},
      {Py_tp_str, fn(q::str)},
      {Py_tp_repr, fn(q::str)},
      {Py_tp_richcompare, fn(q::richcompare)},
      {Py_nb_int, fn(q::nb_int)},
      {Py_nb_float, fn(q::nb_float)},
      {Py_nb_positive, fn(q::nb_positive)},
      {Py_nb_negative, fn(q::nb_negative)},
      {Py_nb_absolute, fn(q::nb_absolute)},
      {Py_nb_add, fn(q::nb_add)},
      {Py_nb_subtract, fn(q::nb_subtract)},
      {Py_nb_multiply, fn(q::nb_multiply)},
      {Py_nb_true_divide, fn(q::nb_true_divide)},
      {Py_nb_power, fn(q::nb_power)},
      {0, nullptr},
  };
  // The item size is 0, so every instance is exactly sizeof(QuarmelObject) bytes. Each call
  // returns this same static spec.
  static PyType_Spec spec = {"quarmel.Quarmel", sizeof(QuarmelObject), 0, kTypeFlags, slots};
  return &spec;
}

}  // namespace quarmel::py
