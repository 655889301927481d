// NumPy's ufunc protocol for QuarmelArray and Quarmel: each ufunc with a rule for the
// unit of its result. Element-wise arithmetic and comparisons replay the scalar
// operation (the same plans and kernels as the operators); where no scalar operation
// exists, the operands are brought into one unit and NumPy's own ufunc computes the
// values. A ufunc without a rule answers NotImplemented, so NumPy raises a TypeError
// naming it instead of computing on bare values and dropping the unit.
//
// The rules (self is the left operand when it is a quantity, otherwise the right one,
// as the operators choose):
//   add subtract multiply divide power float_power, the six comparisons
//       the operators themselves: every element the bits of the scalar operation
//   negative positive absolute fabs     as the unary operators (absolute not normalised)
//   square reciprocal                   a * a and 1 / a, replayed
//   sqrt cbrt                           IEEE root of each value, unit to the power 1/2 or
//                                       1/3 normalised (the scalar ** 0.5 calls pow, which
//                                       differs from sqrt in the last bit now and then)
//   maximum minimum fmax fmin hypot copysign nextafter remainder fmod
//       the other operand counted in self's unit, NumPy's values, self's unit (not
//       normalised: the result is one of the values, or computed from them as NumPy does)
//   arctan2 floor_divide                the same conversion; plain values (a ratio, an angle)
//   exp log log10                       dimensionless input (converted into the empty
//                                       unit, as Quarmel.exp converts), the C library's
//                                       function as Quarmel.exp/.log/.log10: plain values
//   exp2 expm1 log2 log1p, the trigonometric and hyperbolic functions and their inverses
//       dimensionless input, NumPy's values, plain results. An angle is dimensionless
//       here (rad is the unit of scale 1), so degrees are converted into radians on the
//       way; the inverse functions give radians as plain numbers.
//   isnan isinf isfinite signbit sign logical_not logical_and logical_or logical_xor
//       NumPy's values of the stored values, plain results
//   floor ceil rint trunc               NumPy's values of the stored values, same unit
//   matmul vecdot matvec vecmat         NumPy's sums of products of the stored values, in
//                                       the product's unit, each normalised as a product
//
// reduce and accumulate compute with NumPy's own loops (its pairwise summation for sums,
// not a chain of scalar additions): add, maximum, minimum, fmax and fmin keep the unit;
// multiply.reduce raises it to the number of elements each result combines, normalised as
// that power is; multiply.accumulate is refused for a unit (each element would need its
// own); the logical ones are plain. An initial value is counted in the array's unit, so a
// plain number suits only a dimensionless array. outer is the call on a's axes followed by
// b's. out= receives a finished result: a QuarmelArray takes a quantity converted into its
// own unit, an ndarray takes plain values; the out's unit never changes, so views of its
// memory keep meaning what they say.
#include "module/array/ufunc.hh"

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "array/unitless.hh"
#include "module/args.hh"
#include "module/array/arithmetic.hh"
#include "module/array/evaluate.hh"
#include "module/array/methods.hh"
#include "module/array/ufunc_docstrings.hh"
#include "module/raise.hh"
#include "module/records.hh"
#include "quantity/conversion.hh"
#include "quantity/operations.hh"

// The ufunc object's layout, for its name: no function of NumPy's ufunc API is used, so
// that table is never loaded.
#define NO_IMPORT_UFUNC
#define PY_UFUNC_UNIQUE_SYMBOL quarmel_ufunc_api
#include <numpy/ufuncobject.h>

namespace quarmel::module::array {

namespace {

namespace core = quarmel::quantity;
namespace kernels = quarmel::array;

enum class Rule {
  Sum,
  Difference,
  Product,
  Quotient,
  Power,
  Compare,
  Negative,
  Positive,
  Absolute,
  Square,
  Reciprocal,
  SquareRoot,
  CubeRoot,
  Converted,       // the other operand into self's unit; self's unit
  ConvertedPlain,  // the same; plain result
  UnitlessReplay,  // exp, log, log10 as the scalar methods
  Unitless,        // dimensionless input, NumPy's values, plain result
  SameUnit,        // NumPy's values of the stored values, same unit
  Plain,           // NumPy's values of the stored values, plain result
  MatrixProduct,   // NumPy's sums of products, the product's unit and normalisation
};

// What a reduction or an accumulation keeps of the unit.
enum class Reduction { None, KeepUnit, Product, Plain };

struct RuleEntry {
  Rule rule;
  int inputs;
  int code = 0;  // the rich-comparison code, or the UnitlessMath function
  Reduction reduction = Reduction::None;
};

using Table = std::unordered_map<std::string_view, RuleEntry>;

const Table& rules() {
  using R = Rule;
  constexpr auto kExp = static_cast<int>(kernels::UnitlessMath::Exp);
  constexpr auto kLog = static_cast<int>(kernels::UnitlessMath::Log);
  constexpr auto kLog10 = static_cast<int>(kernels::UnitlessMath::Log10);
  static const Table table{
      {"add", {R::Sum, 2, 0, Reduction::KeepUnit}},
      {"subtract", {R::Difference, 2}},
      {"multiply", {R::Product, 2, 0, Reduction::Product}},
      {"divide", {R::Quotient, 2}},
      {"true_divide", {R::Quotient, 2}},
      {"power", {R::Power, 2}},
      {"float_power", {R::Power, 2}},
      {"less", {R::Compare, 2, Py_LT}},
      {"less_equal", {R::Compare, 2, Py_LE}},
      {"equal", {R::Compare, 2, Py_EQ}},
      {"not_equal", {R::Compare, 2, Py_NE}},
      {"greater", {R::Compare, 2, Py_GT}},
      {"greater_equal", {R::Compare, 2, Py_GE}},
      {"negative", {R::Negative, 1}},
      {"positive", {R::Positive, 1}},
      {"absolute", {R::Absolute, 1}},
      {"fabs", {R::Absolute, 1}},
      {"square", {R::Square, 1}},
      {"reciprocal", {R::Reciprocal, 1}},
      {"sqrt", {R::SquareRoot, 1}},
      {"cbrt", {R::CubeRoot, 1}},
      {"maximum", {R::Converted, 2, 0, Reduction::KeepUnit}},
      {"minimum", {R::Converted, 2, 0, Reduction::KeepUnit}},
      {"fmax", {R::Converted, 2, 0, Reduction::KeepUnit}},
      {"fmin", {R::Converted, 2, 0, Reduction::KeepUnit}},
      {"hypot", {R::Converted, 2}},
      {"copysign", {R::Converted, 2}},
      {"nextafter", {R::Converted, 2}},
      {"remainder", {R::Converted, 2}},
      {"fmod", {R::Converted, 2}},
      {"arctan2", {R::ConvertedPlain, 2}},
      {"floor_divide", {R::ConvertedPlain, 2}},
      {"exp", {R::UnitlessReplay, 1, kExp}},
      {"log", {R::UnitlessReplay, 1, kLog}},
      {"log10", {R::UnitlessReplay, 1, kLog10}},
      {"exp2", {R::Unitless, 1}},
      {"expm1", {R::Unitless, 1}},
      {"log2", {R::Unitless, 1}},
      {"log1p", {R::Unitless, 1}},
      {"sin", {R::Unitless, 1}},
      {"cos", {R::Unitless, 1}},
      {"tan", {R::Unitless, 1}},
      {"arcsin", {R::Unitless, 1}},
      {"arccos", {R::Unitless, 1}},
      {"arctan", {R::Unitless, 1}},
      {"sinh", {R::Unitless, 1}},
      {"cosh", {R::Unitless, 1}},
      {"tanh", {R::Unitless, 1}},
      {"arcsinh", {R::Unitless, 1}},
      {"arccosh", {R::Unitless, 1}},
      {"arctanh", {R::Unitless, 1}},
      {"isnan", {R::Plain, 1}},
      {"isinf", {R::Plain, 1}},
      {"isfinite", {R::Plain, 1}},
      {"signbit", {R::Plain, 1}},
      {"sign", {R::Plain, 1}},
      {"logical_not", {R::Plain, 1}},
      {"logical_and", {R::Plain, 2, 0, Reduction::Plain}},
      {"logical_or", {R::Plain, 2, 0, Reduction::Plain}},
      {"logical_xor", {R::Plain, 2, 0, Reduction::Plain}},
      {"matmul", {R::MatrixProduct, 2}},
      {"vecdot", {R::MatrixProduct, 2}},
      {"matvec", {R::MatrixProduct, 2}},
      {"vecmat", {R::MatrixProduct, 2}},
      {"floor", {R::SameUnit, 1}},
      {"ceil", {R::SameUnit, 1}},
      {"rint", {R::SameUnit, 1}},
      {"trunc", {R::SameUnit, 1}},
  };
  return table;
}

// A ufunc's name, as NumPy's errors spell it; null for objects of other types.
const char* ufunc_name(PyObject* ufunc) noexcept {
  if (std::strcmp(Py_TYPE(ufunc)->tp_name, "numpy.ufunc") != 0) return nullptr;
  return reinterpret_cast<PyUFuncObject*>(ufunc)->name;
}

// The rule of a ufunc named `name`, or null for a ufunc without one.
const RuleEntry* find_rule(const char* name) {
  if (name == nullptr) return nullptr;
  const Table& table = rules();
  auto it = table.find(std::string_view(name));
  return it == table.end() ? nullptr : &it->second;
}

// How errors name the call: "add", "add.reduce". Put together only for a message.
struct Label {
  const char* ufunc;
  const char* method;  // null for a call

  std::string text() const {
    std::string t(ufunc);
    if (method != nullptr) t.append(".").append(method);
    return t;
  }
};

// The keywords NumPy passes on; each method takes some of them.
struct Keywords {
  PyObject* out = nullptr;  // the one output, null when none
  PyObject* dtype = nullptr;
  PyObject* axis = nullptr;
  bool axis_given = false;
  PyObject* keepdims = nullptr;
  PyObject* initial = nullptr;
  PyObject* where = nullptr;
};

enum class Method { Call, Reduce, Accumulate, Outer };

// An ndarray subclass that answers ufuncs its own way (a masked array, another units
// library's array) decides for itself: it is not taken as bare values.
bool overrides_ufuncs(PyObject* o) {
  if (PyArray_CheckExact(o)) return false;
  Ref mine = Ref::steal(
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__array_ufunc__"));
  Ref base = Ref::steal(
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyArray_Type), "__array_ufunc__"));
  PyErr_Clear();
  return mine.get() != base.get();
}

// An input: a QuarmelArray, a Quarmel, a number, an ndarray or a list of numbers.
// Nothing with no exception for objects of other kinds (the protocol answers
// NotImplemented), nothing with an exception for refused values.
std::optional<Operand> ufunc_operand(PyObject* o) {
  if (PyUnicode_Check(o)) return std::nullopt;  // a text is no number here
  if (is_ndarray(o) && overrides_ufuncs(o)) return std::nullopt;
  auto op = slot_operand(o);
  if (op || PyErr_Occurred()) return op;
  if (PyArray_IsScalar(o, Bool)) {
    // NumPy's bool is a number in ufuncs, as Python's bool is one for the operators.
    Operand plain;
    plain.value = PyObject_IsTrue(o) ? 1.0 : 0.0;
    return plain;
  }
  if (PyList_Check(o) || PyTuple_Check(o)) {
    Operand plain;
    plain.array = float64_values(o, false);
    if (!plain.array) return std::nullopt;
    return plain;
  }
  return std::nullopt;
}

bool usable_out(PyObject* o) {
  return is_quarmel_array(o) || (is_ndarray(o) && !overrides_ufuncs(o));
}

bool same_unit(const unit::UnitRef& a, const unit::UnitRef& b) noexcept {
  return &a.shared() == &b.shared();
}

// The values of an operand as NumPy takes them: the ndarray, or a float.
Ref values_of(const Operand& o) {
  if (o.is_array()) return Ref::borrow(o.array.get());
  return Ref::steal(PyFloat_FromDouble(o.value));
}

// An operand's values counted in `to`: as they are when the unit is the same (a
// conversion of a unit into itself, (s * v) / s, is not always v).
std::optional<Operand> converted(const Operand& o, const unit::UnitRef& to) {
  Operand r;
  r.unit = to;
  r.quantity = true;
  if (same_unit(o.unit, to)) {
    r.array = o.is_array() ? Ref::borrow(o.array.get()) : Ref();
    r.value = o.value;
    return r;
  }
  auto c = core::plan_conversion(*o.unit, *to);
  if (!c) {
    raise_failure(c);
    return std::nullopt;
  }
  if (o.is_array()) {
    const core::formula::Conversion k = *c;
    r.array = evaluate1(o.ndarray(),
                        [&](In in, Out out, std::size_t n) { kernels::convert(k, in, out, n); });
    if (!r.array) return std::nullopt;
  } else {
    r.value = (*c)(o.value);
  }
  return r;
}

const unit::UnitRef& empty_unit() {
  static const unit::UnitRef kEmpty{};
  return kEmpty;
}

// NumPy's result `r` as this protocol's result: a QuarmelArray or Quarmel in `unit`
// (quantity), or plain values; an array when `array`, otherwise a Python scalar.
PyObject* finish(Ref r, bool array, bool quantity, const unit::UnitRef& unit) {
  if (!r) return nullptr;
  if (quantity) {
    if (array) {
      Ref values = float64_values(r.get(), false);
      if (!values) return nullptr;
      return new_array(std::move(values), unit);
    }
    const double v = PyFloat_AsDouble(r.get());
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    return new_quarmel(core::QuarmelRecord{unit, v});
  }
  if (array) {
    if (PyArray_Check(r.get())) return r.release();
    return PyArray_FromAny(r.get(), nullptr, 0, 0, 0, nullptr);
  }
  if (PyFloat_CheckExact(r.get()) || PyBool_Check(r.get())) return r.release();
  return PyObject_CallMethod(r.get(), "item", nullptr);
}

// NumPy's raw result `r` (sums of products, a product of many values) in the plan's
// unit, each value normalised by the plan's conversion as a scalar result is.
PyObject* normalised_result(Ref r, core::Normalised&& plan) {
  if (!r) return nullptr;
  const core::formula::Conversion c = plan.conversion;
  if (PyArray_Check(r.get())) {
    Ref raw = float64_values(r.get(), false);
    if (!raw) return nullptr;
    Ref v = evaluate1(reinterpret_cast<PyArrayObject*>(raw.get()),
                      [&](In in, Out out, std::size_t n) { kernels::convert(c, in, out, n); });
    if (!v) return nullptr;
    return new_array(std::move(v), std::move(plan.unit));
  }
  const double v = PyFloat_AsDouble(r.get());
  if (v == -1.0 && PyErr_Occurred()) return nullptr;
  return new_quarmel(core::QuarmelRecord{std::move(plan.unit), c(v)});
}

PyObject* scalar_outcome(core::Outcome&& r) {
  if (!r) return raise_failure(r);
  return new_quarmel(std::move(*r));
}

Ref call(PyObject* ufunc, const Operand& a) {
  Ref va = values_of(a);
  if (!va) return va;
  return Ref::steal(PyObject_CallOneArg(ufunc, va.get()));
}

Ref call(PyObject* ufunc, const Operand& a, const Operand& b) {
  Ref va = values_of(a);
  Ref vb = values_of(b);
  if (!va || !vb) return Ref();
  PyObject* args[] = {va.get(), vb.get()};
  return Ref::steal(PyObject_Vectorcall(ufunc, args, 2, nullptr));
}

// -a and +a (normalised), |a| (not normalised).
PyObject* unary_operator(Rule rule, const Operand& a) {
  if (!a.is_array()) {
    const core::QuarmelRecord r = a.record();
    switch (rule) {
      case Rule::Negative: return scalar_outcome(core::negative(r));
      case Rule::Positive: return scalar_outcome(core::positive(r));
      default: return scalar_outcome(core::absolute(r));
    }
  }
  if (rule == Rule::Absolute) {
    Ref values = evaluate1(a.ndarray(),
                           [](In in, Out out, std::size_t n) { kernels::absolute(in, out, n); });
    if (!values) return nullptr;
    return new_array(std::move(values), a.unit);
  }
  auto plan = core::plan_same(a.unit);
  if (!plan) return raise_failure(plan);
  const core::formula::Conversion c = plan->conversion;
  Ref values = evaluate1(a.ndarray(), [&](In in, Out out, std::size_t n) {
    if (rule == Rule::Negative) {
      kernels::negative(c, in, out, n);
    } else {
      kernels::convert(c, in, out, n);
    }
  });
  if (!values) return nullptr;
  return new_array(std::move(values), std::move(plan->unit));
}

// NumPy's sqrt and cbrt: the IEEE root of each value, the unit to the power 1/2 or 1/3
// and that power's normalisation. Quarmel's own ** 0.5 calls pow (its value can differ
// from sqrt's in the last bit); np.sqrt keeps NumPy's meaning on arrays and scalars alike.
PyObject* root(Rule rule, const Operand& a) {
  const bool square = rule == Rule::SquareRoot;
  auto plan = core::plan_power(a.unit, square ? 0.5 : 1.0 / 3.0);
  if (!plan) return raise_failure(plan);
  const core::formula::Conversion c = plan->conversion;
  auto kernel = [&](In in, Out out, std::size_t n) {
    if (square) {
      kernels::square_root(c, in, out, n);
    } else {
      kernels::cube_root(c, in, out, n);
    }
  };
  if (!a.is_array()) {
    double v = 0.0;
    kernel(In{reinterpret_cast<const char*>(&a.value), 0}, Out{reinterpret_cast<char*>(&v), 8}, 1);
    return new_quarmel(core::QuarmelRecord{std::move(plan->unit), v});
  }
  Ref values = evaluate1(a.ndarray(), kernel);
  if (!values) return nullptr;
  return new_array(std::move(values), std::move(plan->unit));
}

// exp, log and log10 as Quarmel's methods: the value in the empty unit (IncompatibleUnits
// with the operand's unit text otherwise), then the C library's function.
PyObject* unitless_replay(kernels::UnitlessMath fn, const Operand& a) {
  auto c = core::plan_conversion(*a.unit, *empty_unit());
  if (!c) return raise_failure(c);
  const core::formula::Conversion k = *c;
  if (!a.is_array()) {
    double v = 0.0;
    kernels::unitless_math(fn, k, In{reinterpret_cast<const char*>(&a.value), 0},
                           Out{reinterpret_cast<char*>(&v), 8}, 1);
    return PyFloat_FromDouble(v);
  }
  return evaluate1(a.ndarray(), [&](In in, Out out,
                                    std::size_t n) { kernels::unitless_math(fn, k, in, out, n); })
      .release();
}

// self is the left operand when it is a quantity, otherwise the right one.
bool left_is_self(const Operand& left, const Operand& right) noexcept {
  return left.quantity || !right.quantity;
}

PyObject* call_rule(const RuleEntry& e, PyObject* ufunc, std::span<const Operand> in) {
  const bool array = in[0].is_array() || (in.size() > 1 && in[1].is_array());
  switch (e.rule) {
    case Rule::Sum: return binary(BinaryOp::Add, in[0], in[1]);
    case Rule::Difference: return binary(BinaryOp::Subtract, in[0], in[1]);
    case Rule::Product: return binary(BinaryOp::Multiply, in[0], in[1]);
    case Rule::Quotient: return binary(BinaryOp::Divide, in[0], in[1]);
    case Rule::Power: return binary(BinaryOp::Power, in[0], in[1]);
    case Rule::Compare: return compare(in[0], in[1], e.code);
    case Rule::Negative:
    case Rule::Positive:
    case Rule::Absolute: return unary_operator(e.rule, in[0]);
    case Rule::Square: return binary(BinaryOp::Multiply, in[0], in[0]);
    case Rule::Reciprocal: {
      Operand one;
      one.value = 1.0;
      return binary(BinaryOp::Divide, one, in[0]);
    }
    case Rule::SquareRoot:
    case Rule::CubeRoot: return root(e.rule, in[0]);
    case Rule::Converted:
    case Rule::ConvertedPlain: {
      const bool left = left_is_self(in[0], in[1]);
      const Operand& self = left ? in[0] : in[1];
      auto other = converted(left ? in[1] : in[0], self.unit);
      if (!other) return nullptr;
      Ref r = left ? call(ufunc, self, *other) : call(ufunc, *other, self);
      return finish(std::move(r), array, e.rule == Rule::Converted, self.unit);
    }
    case Rule::UnitlessReplay:
      return unitless_replay(static_cast<kernels::UnitlessMath>(e.code), in[0]);
    case Rule::Unitless: {
      auto plain = converted(in[0], empty_unit());
      if (!plain) return nullptr;
      return finish(call(ufunc, *plain), array, false, empty_unit());
    }
    case Rule::SameUnit: return finish(call(ufunc, in[0]), array, true, in[0].unit);
    case Rule::MatrixProduct: {
      auto plan = core::plan_product(in[0].unit, in[1].unit);
      if (!plan) return raise_failure(plan);
      return normalised_result(call(ufunc, in[0], in[1]), std::move(*plan));
    }
    case Rule::Plain: {
      Ref r = in.size() == 1 ? call(ufunc, in[0]) : call(ufunc, in[0], in[1]);
      return finish(std::move(r), array, false, empty_unit());
    }
  }
  return nullptr;
}

// The quantity behind a result object: a QuarmelArray's values, or a Quarmel's value
// as a 0-d array; nothing (no exception) for plain results.
struct Held {
  Ref values;
  unit::UnitRef unit;
};

std::optional<Held> held_quantity(PyObject* result) {
  if (is_quarmel_array(result)) {
    ArrayObject* a = as_array(result);
    return Held{Ref::borrow(reinterpret_cast<PyObject*>(a->values)), a->unit};
  }
  if (is_quarmel(result)) {
    // A result made by this call: no other thread has seen it.
    const core::QuarmelRecord& r = as_quarmel(result)->record;
    return Held{detail::zero_dimensional(r.value), r.unit};
  }
  return std::nullopt;
}

PyObject* copy_into(PyArrayObject* dst, PyObject* src_object) {
  Ref src = Ref::steal(PyArray_FromAny(src_object, nullptr, 0, 0, 0, nullptr));
  if (!src) return nullptr;
  auto* s = reinterpret_cast<PyArrayObject*>(src.get());
  if (!PyArray_CanCastTypeTo(PyArray_DESCR(s), PyArray_DESCR(dst), NPY_SAME_KIND_CASTING)) {
    Ref from = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(s))));
    Ref to = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(dst))));
    if (!from || !to) return nullptr;
    PyErr_Format(PyExc_TypeError, "cannot write the %U result into an out array of %U", from.get(),
                 to.get());
    return nullptr;
  }
  if (PyArray_CopyInto(dst, s) < 0) return nullptr;
  return Py_None;  // success marker, borrowed
}

// The finished result written into `out`: a QuarmelArray takes a quantity converted into
// its own unit (which never changes: views of its memory keep meaning what they say); an
// ndarray takes plain values. Returns a new reference to out.
PyObject* write_out(Ref result, PyObject* out, const Label& label) {
  if (!result) return nullptr;
  auto quantity = held_quantity(result.get());
  if (is_quarmel_array(out)) {
    ArrayObject* o = as_array(out);
    if (!quantity) {
      PyErr_Format(PyExc_TypeError,
                   "np.%s gives plain values: out= must be an ndarray, not a QuarmelArray",
                   label.text().c_str());
      return nullptr;
    }
    if (!quantity->values) return nullptr;
    Operand values;
    values.unit = quantity->unit;
    values.array = std::move(quantity->values);
    auto into = converted(values, o->unit);
    if (!into) return nullptr;
    if (!copy_into(o->values, into->array.get())) return nullptr;
    return Py_NewRef(out);
  }
  if (quantity) {
    PyErr_Format(PyExc_TypeError,
                 "np.%s gives a quantity: out= must be a QuarmelArray, whose unit is kept; an "
                 "ndarray would lose the unit",
                 label.text().c_str());
    return nullptr;
  }
  if (!copy_into(reinterpret_cast<PyArrayObject*>(out), result.get())) return nullptr;
  return Py_NewRef(out);
}

bool float64_dtype(PyObject* dtype) {
  if (dtype == nullptr || dtype == Py_None) return true;
  PyArray_Descr* descr = nullptr;
  if (!PyArray_DescrConverter(dtype, &descr)) return false;
  const bool ok = descr->type_num == NPY_DOUBLE;
  Py_DECREF(descr);
  if (!ok) {
    PyErr_SetString(PyExc_TypeError,
                    "QuarmelArray values are float64: a ufunc on them takes no other dtype");
  }
  return ok;
}

// The number of elements each result of a reduction combines: the product of the
// reduced axes' lengths. NumPy has already checked the axes.
double reduced_count(const Operand& a, const Keywords& kw) {
  if (!a.is_array()) return 1.0;
  const int ndim = PyArray_NDIM(a.ndarray());
  const npy_intp* dims = PyArray_DIMS(a.ndarray());
  std::vector<bool> reduced(static_cast<std::size_t>(ndim), false);
  auto mark = [&](PyObject* ax) {
    const long v = PyLong_AsLong(ax);
    if (v == -1 && PyErr_Occurred()) return false;
    const long k = v < 0 ? v + ndim : v;
    if (k >= 0 && k < ndim) reduced[static_cast<std::size_t>(k)] = true;
    return true;
  };
  if (!kw.axis_given) {
    if (ndim > 0) reduced[0] = true;
  } else if (kw.axis == Py_None) {
    reduced.assign(reduced.size(), true);
  } else if (PyTuple_Check(kw.axis)) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kw.axis); ++i) {
      if (!mark(PyTuple_GET_ITEM(kw.axis, i))) return -1.0;
    }
  } else if (!mark(kw.axis)) {
    return -1.0;
  }
  double count = 1.0;
  for (int i = 0; i < ndim; ++i) {
    if (reduced[static_cast<std::size_t>(i)]) count *= static_cast<double>(dims[i]);
  }
  return count;
}

// The initial value of a reduction, counted in `unit` (a plain number is dimensionless:
// IncompatibleUnits for an array with a dimension).
Ref initial_in(PyObject* initial, const unit::UnitRef& unit) {
  auto init = ufunc_operand(initial);
  if (!init) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_TypeError, "initial= must be a number or a Quarmel");
    }
    return Ref();
  }
  if (init->is_array()) {
    PyErr_SetString(PyExc_TypeError, "initial= must be a single value, not an array");
    return Ref();
  }
  auto in = converted(*init, unit);
  if (!in) return Ref();
  return Ref::steal(PyFloat_FromDouble(in->value));
}

bool set_item(PyObject* dict, const char* key, PyObject* value) {
  return value == nullptr || PyDict_SetItemString(dict, key, value) == 0;
}

// ufunc.reduce and ufunc.accumulate: NumPy's values (its pairwise summation for add),
// with the unit the rule gives.
PyObject* reduce_or_accumulate(const RuleEntry& e, PyObject* ufunc, Method method, const Operand& a,
                               const Keywords& kw) {
  const bool accumulate = method == Method::Accumulate;
  const char* method_name = accumulate ? "accumulate" : "reduce";
  if (e.reduction == Reduction::None) return new_not_implemented();
  if (e.reduction == Reduction::Product) {
    if (accumulate && a.unit->size() != 0) {
      PyErr_SetString(PyExc_ValueError,
                      "np.multiply.accumulate of a QuarmelArray with a unit would give each "
                      "element a unit of its own; use as_number() for the values");
      return nullptr;
    }
    if (kw.where != nullptr) {
      PyErr_SetString(PyExc_TypeError,
                      "np.multiply.reduce of a QuarmelArray takes no where=: the unit's power "
                      "would differ between the results");
      return nullptr;
    }
  }
  Ref values = values_of(a);
  Ref kwargs = Ref::steal(PyDict_New());
  if (!values || !kwargs) return nullptr;
  Ref initial;
  if (kw.initial != nullptr && kw.initial != Py_None) {
    if (e.reduction == Reduction::Plain) {
      initial = Ref::borrow(kw.initial);
    } else {
      initial = initial_in(kw.initial, e.reduction == Reduction::Product ? empty_unit() : a.unit);
      if (!initial) return nullptr;
    }
  }
  if (kw.axis_given && !set_item(kwargs.get(), "axis", kw.axis)) return nullptr;
  if (!set_item(kwargs.get(), "keepdims", kw.keepdims) ||
      !set_item(kwargs.get(), "initial", initial.get()) ||
      !set_item(kwargs.get(), "where", kw.where)) {
    return nullptr;
  }
  Ref bound = Ref::steal(PyObject_GetAttrString(ufunc, method_name));
  if (!bound) return nullptr;
  Ref args = Ref::steal(PyTuple_Pack(1, values.get()));
  if (!args) return nullptr;
  Ref r = Ref::steal(PyObject_Call(bound.get(), args.get(), kwargs.get()));
  if (!r) return nullptr;
  const bool array = PyArray_Check(r.get());
  switch (e.reduction) {
    case Reduction::KeepUnit: return finish(std::move(r), array, true, a.unit);
    case Reduction::Plain: return finish(std::move(r), array, false, empty_unit());
    case Reduction::Product: {
      if (accumulate) return finish(std::move(r), array, true, a.unit);
      // The product of n values has the unit to the power n, normalised as a power is.
      const double count = reduced_count(a, kw);
      if (count < 0) return nullptr;
      auto plan = core::plan_power(a.unit, count);
      if (!plan) return raise_failure(plan);
      return normalised_result(std::move(r), std::move(*plan));
    }
    case Reduction::None: break;
  }
  return new_not_implemented();
}

// ufunc.outer(a, b): a's axes first, then b's; the element-wise rule on the broadcast.
bool outer_operands(Operand& a, const Operand& b) {
  if (!a.is_array() || !b.is_array()) return true;
  const int na = PyArray_NDIM(a.ndarray());
  const int nb = PyArray_NDIM(b.ndarray());
  std::vector<npy_intp> dims(PyArray_DIMS(a.ndarray()), PyArray_DIMS(a.ndarray()) + na);
  dims.resize(static_cast<std::size_t>(na + nb), 1);
  PyArray_Dims shape{dims.data(), na + nb};
  Ref reshaped = Ref::steal(PyArray_Newshape(a.ndarray(), &shape, NPY_CORDER));
  if (!reshaped) return false;
  a.array = std::move(reshaped);
  return true;
}

bool parse_keywords(Method method, PyObject* kwnames, PyObject* const* values, Keywords& kw,
                    const Label& label, bool& not_implemented) {
  if (kwnames == nullptr) return true;
  const bool reduces = method == Method::Reduce || method == Method::Accumulate;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, i);
    PyObject* value = values[i];
    auto text = utf8_of(key);
    if (!text) return false;
    if (*text == "out") {
      PyObject* out = value;
      if (PyTuple_Check(out)) {
        if (PyTuple_GET_SIZE(out) != 1) {
          not_implemented = true;
          return true;
        }
        out = PyTuple_GET_ITEM(out, 0);
      }
      kw.out = out == Py_None ? nullptr : out;
    } else if (*text == "dtype") {
      kw.dtype = value;
    } else if (reduces && *text == "axis") {
      kw.axis = value;
      kw.axis_given = true;
    } else if (method == Method::Reduce && *text == "keepdims") {
      kw.keepdims = value;
    } else if (method == Method::Reduce && *text == "initial") {
      kw.initial = value;
    } else if (method == Method::Reduce && *text == "where") {
      kw.where = value == Py_True ? nullptr : value;  // True selects every element
    } else {
      PyErr_Format(PyExc_TypeError, "np.%s with quantities does not take the keyword '%U'",
                   label.text().c_str(), key);
      return false;
    }
  }
  return true;
}

PyObject* array_ufunc(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                      PyObject* kwnames) noexcept {
  return boundary([&]() -> PyObject* {
    const Py_ssize_t nargs = PyVectorcall_NARGS(static_cast<std::size_t>(nargsf));
    if (nargs < 2) {
      PyErr_SetString(PyExc_TypeError,
                      "__array_ufunc__() takes a ufunc, a method name and the inputs");
      return nullptr;
    }
    if (!ensure_numpy()) return nullptr;
    const char* name = ufunc_name(args[0]);
    const RuleEntry* entry = find_rule(name);
    if (entry == nullptr || !PyUnicode_Check(args[1])) return new_not_implemented();
    auto method_name = utf8_of(args[1]);
    if (!method_name) return nullptr;
    Method method;
    if (*method_name == "__call__") {
      method = Method::Call;
    } else if (*method_name == "reduce") {
      method = Method::Reduce;
    } else if (*method_name == "accumulate") {
      method = Method::Accumulate;
    } else if (*method_name == "outer") {
      method = Method::Outer;
    } else {
      return new_not_implemented();
    }
    static constexpr const char* kMethodNames[] = {nullptr, "reduce", "accumulate", "outer"};
    const Label label{name, kMethodNames[static_cast<int>(method)]};

    Keywords kw;
    bool not_implemented = false;
    if (!parse_keywords(method, kwnames, args + nargs, kw, label, not_implemented)) {
      return nullptr;
    }
    if (not_implemented) return new_not_implemented();
    if (kw.out != nullptr && !usable_out(kw.out)) return new_not_implemented();
    if (!float64_dtype(kw.dtype)) return nullptr;

    const Py_ssize_t count = nargs - 2;
    const int wanted = method == Method::Reduce || method == Method::Accumulate ? 1 : entry->inputs;
    if (count != wanted || (method == Method::Outer && entry->inputs != 2)) {
      return new_not_implemented();
    }
    Operand operands[2];
    for (Py_ssize_t i = 0; i < count; ++i) {
      auto op = ufunc_operand(args[2 + i]);
      if (!op) return PyErr_Occurred() ? nullptr : new_not_implemented();
      operands[i] = std::move(*op);
    }
    const std::span<Operand> in(operands, static_cast<std::size_t>(count));

    Ref result;
    switch (method) {
      case Method::Call: result = Ref::steal(call_rule(*entry, args[0], in)); break;
      case Method::Outer:
        if (!outer_operands(in[0], in[1])) return nullptr;
        result = Ref::steal(call_rule(*entry, args[0], in));
        break;
      case Method::Reduce:
      case Method::Accumulate:
        result = Ref::steal(reduce_or_accumulate(*entry, args[0], method, in[0], kw));
        break;
    }
    if (!result || result.get() == Py_NotImplemented) return result.release();
    if (kw.out != nullptr) return write_out(std::move(result), kw.out, label);
    return result.release();
  });
}

}  // namespace

PyMethodDef ufunc_method_def() {
  return PyMethodDef{"__array_ufunc__",
                     reinterpret_cast<PyCFunction>(function_pointer(array_ufunc)),
                     METH_FASTCALL | METH_KEYWORDS, doc::kArrayUfunc};
}

void add_ufunc_methods(std::vector<PyMethodDef>& methods) { methods.push_back(ufunc_method_def()); }

}  // namespace quarmel::module::array
