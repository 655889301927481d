// The LogQuarmel type: its method table (with parameter tables), slots and type spec.
#include <vector>

#include "logquantity/log_methods.hh"
#include "module/types.hh"

namespace quarmel::py {

namespace lq = quarmel::logquantity;

namespace {

constexpr char kType[] = "LogQuarmel";

// The type name shared by every MethodSpec below.
constexpr Param kUnitParams[] = {{"unit_name_or_symbol"}};
constexpr Param kOtherParams[] = {{"other"}};
// Used by as_number, which treats a null or Py_None first argument as absent and returns the
// stored value. In that case it does not convert the value to another unit's count.
constexpr Param kOptionalOtherParams[] = {{"other", "None"}};
constexpr Param kSigFigParams[] = {{"n_sig_figs"}};
// Used by __round__, which treats a null or Py_None ndigits as absent and rounds the ratio to an
// integer.
constexpr Param kRoundParams[] = {{"ndigits", "None"}};

// A class method: paired with kClassFast in the table. lq::unit ignores the class argument and
// returns 1.0 of the named log unit.
constexpr MethodSpec kUnit{kType, "unit", Kind::Class, kUnitParams};
constexpr MethodSpec kAsUnit{kType, "as_unit", Kind::Instance, kOtherParams};
constexpr MethodSpec kAsNumber{kType, "as_number", Kind::Instance, kOptionalOtherParams};
constexpr MethodSpec kAsUnitless{kType, "as_unitless", Kind::Instance, {}};
// The only method in the table registered under Access::Exclusive; every other one uses the shared
// default.
constexpr MethodSpec kRoundSfig{kType, "round_sfig", Kind::Instance, kSigFigParams};
// These named methods report a failed coercion of other as an error with an argument note. The
// operator slots instead drop that error quietly.
constexpr MethodSpec kDiv{kType, "__div__", Kind::Instance, kOtherParams};
constexpr MethodSpec kRdiv{kType, "__rdiv__", Kind::Instance, kOtherParams};
constexpr MethodSpec kRound{kType, "__round__", Kind::Instance, kRoundParams};
// Each dunder name and its plain name share one body, so __exp__ and exp behave the same.
constexpr MethodSpec kDunderExp{kType, "__exp__", Kind::Instance, {}};
constexpr MethodSpec kExp{kType, "exp", Kind::Instance, {}};
constexpr MethodSpec kDunderLog{kType, "__log__", Kind::Instance, {}};
constexpr MethodSpec kLog{kType, "log", Kind::Instance, {}};
constexpr MethodSpec kDunderLog10{kType, "__log10__", Kind::Instance, {}};
constexpr MethodSpec kLog10{kType, "log10", Kind::Instance, {}};

constexpr int kClassFast = METH_FASTCALL | METH_KEYWORDS | METH_CLASS;
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// Casts a function pointer to the void* that PyMethodDef and PyType_Slot fields take. The
// wrapper's real signature must match the flags it is registered with.
template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

// Methods with parameters and methods without, all under shared access unless stated.
template <const MethodSpec& spec, auto body, Access access = Access::Shared>
PyMethodDef method() {
  // Wraps body so it runs under the given access on a LogQuarmelObject. Arguments are checked
  // against spec's parameter table.
  return method_def(spec, fn(instance_method<LogQuarmelObject, access, spec, body>), kFast);
}

template <const MethodSpec& spec, auto body>
PyMethodDef noargs() {
  // METH_NOARGS: Python passes no argument tuple, only self.
  return method_def(spec, fn(noargs_method<LogQuarmelObject, Access::Shared, body>), METH_NOARGS);
}

// A unary slot (str, int, -x, ...) under shared access, like the no-argument methods.
template <auto body>
PyObject* unary_slot(PyObject* self) noexcept {
  // Passes nullptr as the argument, just as a METH_NOARGS call would, so no-argument bodies serve
  // as slots.
  return noargs_method<LogQuarmelObject, Access::Shared, body>(self, nullptr);
}

// Ends with the all-null entry that Python reads as the end of a method table.
std::vector<PyMethodDef> make_methods() {
  return {
      method_def(kUnit, fn(class_method<kUnit, lq::unit>), kClassFast),
      method<kAsUnit, lq::as_unit>(),
      method<kAsNumber, lq::as_number>(),
      noargs<kAsUnitless, lq::as_unitless>(),
      method<kRoundSfig, lq::round_sfig, Access::Exclusive>(),
      method<kDiv, lq::div>(),
      method<kRdiv, lq::rdiv>(),
      method<kRound, lq::round>(),
      noargs<kDunderExp, lq::exp>(),
      noargs<kExp, lq::exp>(),
      noargs<kDunderLog, lq::log>(),
      noargs<kLog, lq::log>(),
      noargs<kDunderLog10, lq::log10>(),
      noargs<kLog10, lq::log10>(),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

}  // namespace

// The vector is static because the slot table keeps methods.data(). It must stay alive and unmoved
// as long as the type exists, and is filled once on the first call.
PyType_Spec* log_quarmel_type_spec() {
  static std::vector<PyMethodDef> methods = make_methods();
  // No documentation slot (the type's __doc__ is None) and no hash slot: with
  // rich comparison and no hash, instances are unhashable.
  // clang-format off
  static PyType_Slot slots[] = {
      {Py_tp_dealloc,     fn(dealloc_instance<LogQuarmelObject>)},
      {Py_tp_methods,     methods.data()},
      {Py_tp_str,         fn(unary_slot<lq::text>)},
      {Py_tp_repr,        fn(unary_slot<lq::text>)},
      {Py_nb_int,         fn(unary_slot<lq::as_int>)},
      {Py_nb_float,       fn(unary_slot<lq::as_unitless>)},
      {Py_nb_positive,    fn(unary_slot<lq::positive>)},
      {Py_nb_negative,    fn(unary_slot<lq::negative>)},
      {Py_nb_absolute,    fn(unary_slot<lq::absolute>)},
      {Py_nb_add,         fn(lq::add)},
      {Py_nb_subtract,    fn(lq::subtract)},
      {Py_nb_multiply,    fn(lq::multiply)},
      {Py_nb_true_divide, fn(lq::true_divide)},
      {Py_nb_power,       fn(lq::power)},
      {Py_tp_richcompare, fn(lq::richcompare)},
      {0, nullptr},
  };
  // clang-format on
  static PyType_Spec spec = {"quarmel.LogQuarmel", sizeof(LogQuarmelObject), 0, kTypeFlags,
                             slots};
  // Each call returns the same static spec.
  return &spec;
}

}  // namespace quarmel::py
