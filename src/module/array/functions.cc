// NumPy's array functions (np.concatenate, np.mean, np.dot, ...) on QuarmelArrays: a
// unit rule for each supported function, then NumPy's own implementation on plain values.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "module/array/docstrings.hh"
#include "module/array/evaluate.hh"
#include "module/array/methods.hh"
#include "module/array/operands.hh"
#include "module/quantity/coercion.hh"
#include "module/records.hh"
#include "quantity/construction.hh"
#include "quantity/plans.hh"

namespace quarmel::module::array {

namespace {

namespace core = quarmel::quantity;
namespace kernels = quarmel::array;
using core::formula::Conversion;

// What the result's unit is, from the units of the operand groups (below).
enum class Rule {
  Same,           // group 0's unit, for every array or number of the result
  Plain,          // no unit: indices, booleans, counts, polyfit's coefficients
  First,          // a tuple: the first item in group 0's unit, the others plain
  Histogram,      // (counts, edges): counts in the weights' unit (plain without weights, 1/unit
                  // with density), edges in the unit
  Squared,        // group 0's unit squared (var)
  PowerCount,     // group 0's unit to the number of factors (prod)
  Product,        // the product of the units of the "each" operands (dot, einsum, cross)
  Inverse,        // 1/unit (linalg.inv)
  Group1,         // group 1's unit (interp: fp's)
  GroupProduct,   // group 0's unit times group 1's (trapezoid: y times x or dx)
  GroupQuotient,  // group 0's unit over group 1's (gradient: f over the spacing)
  EachOwn,        // item i in the unit of "each" operand i (meshgrid)
  Polynomial,     // a list: the coefficient of x**k in y's unit / x's unit**k (polyfit)
  Svd,            // (u, s, vh): the singular values s in the unit, u and vh plain
  Refused,        // never: the entry's message says why
};

// What a parameter is. Parameters of one group are values counted in one unit: the
// first quantity's among them, into which every other one is converted.
enum class Role {
  Plain,      // not a value (axis, indices, q): a quantity must be dimensionless
  Value,      // a value of its group
  Each,       // a value of a group of its own (factors of a product, meshgrid's axes)
  Bins,       // histogram's bins: a count or a method name, else edges in group 0
  Tolerance,  // a quantity converted into its group; a plain number counts in that unit
  Weights,    // any unit, values as stored: a common factor cancels (average, percentile)
  Percent,    // percentile's q: a quantity counts in percent (50 % is the 50th), a number as is
  Out,        // out=: refused, the result is always a new array
  Refused,    // refused whenever given (prod's where: each element a power of its own)
};

struct Entry {
  const char* name;  // the qualified name under numpy: "concatenate", "linalg.norm"
  Rule rule;
  // Parameters in NumPy's order, space-separated: name[:role[group]], "*" for the
  // variadic one. Roles: v value, e each, b bins, t tolerance, w weights, o out,
  // x refused; none for plain.
  const char* params;
  const char* refusal = nullptr;
  // For np.sum, np.max and np.min: the ufunc whose reduce NumPy's implementation calls
  // on an ndarray (np.sum(a) is np.add.reduce(a, None, None, None)). The call f(a) alone
  // goes to that reduce directly: the same call, without the Python frames around it.
  const char* reduce = nullptr;
};

// clang-format off
constexpr Entry kEntries[] = {
    {"concatenate",   Rule::Same,  "arrays:v0 axis out:o dtype casting"},
    {"stack",         Rule::Same,  "arrays:v0 axis out:o dtype casting"},
    {"hstack",        Rule::Same,  "tup:v0 dtype casting"},
    {"vstack",        Rule::Same,  "tup:v0 dtype casting"},
    {"where",         Rule::Same,  "condition x:v0 y:v0"},
    {"clip",          Rule::Same,  "a:v0 a_min:v0 a_max:v0 out:o min:v0 max:v0"},
    {"mean",          Rule::Same,  "a:v0 axis dtype out:o keepdims where"},
    {"average",       Rule::First, "a:v0 axis weights:w returned keepdims"},
    {"median",        Rule::Same,  "a:v0 axis out:o overwrite_input keepdims"},
    {"percentile",    Rule::Same,  "a:v0 q:p axis out:o overwrite_input method keepdims weights:w"},
    {"quantile",      Rule::Same,  "a:v0 q axis out:o overwrite_input method keepdims weights:w"},
    {"cumsum",        Rule::Same,  "a:v0 axis dtype out:o"},
    {"diff",          Rule::Same,  "a:v0 n axis prepend:v0 append:v0"},
    {"sort",          Rule::Same,  "a:v0 axis kind order stable"},
    {"unique",        Rule::First, "ar:v0 return_index return_inverse return_counts axis equal_nan sorted"},
    {"full_like",     Rule::Same,  "a:v0 fill_value:v0 dtype order subok shape device"},
    {"zeros_like",    Rule::Same,  "a:v0 dtype order subok shape device"},
    {"ones_like",     Rule::Same,  "a:v0 dtype order subok shape device"},
    {"empty_like",    Rule::Same,  "prototype:v0 dtype order subok shape device"},
    {"nan_to_num",    Rule::Same,  "x:v0 copy nan:v0 posinf:v0 neginf:v0"},
    {"round",         Rule::Same,  "a:v0 decimals out:o"},
    {"around",        Rule::Same,  "a:v0 decimals out:o"},
    {"linspace",      Rule::Same,  "start:v0 stop:v0 num endpoint retstep dtype axis device"},
    {"meshgrid",      Rule::EachOwn, "*xi:e copy sparse indexing"},
    {"broadcast_to",  Rule::Same,  "array:v0 shape subok"},
    {"reshape",       Rule::Same,  "a:v0 shape order copy newshape"},
    {"transpose",     Rule::Same,  "a:v0 axes"},
    {"squeeze",       Rule::Same,  "a:v0 axis"},
    {"expand_dims",   Rule::Same,  "a:v0 axis"},
    {"take",          Rule::Same,  "a:v0 indices axis out:o mode"},
    {"repeat",        Rule::Same,  "a:v0 repeats axis"},
    {"tile",          Rule::Same,  "A:v0 reps"},
    {"flip",          Rule::Same,  "m:v0 axis"},
    {"roll",          Rule::Same,  "a:v0 shift axis"},
    // NumPy's default constant is 0, in the array's own unit; a given one converts.
    {"pad",           Rule::Same,  "array:v0 pad_width mode constant_values:v0 end_values:v0 stat_length reflect_type"},
    {"append",        Rule::Same,  "arr:v0 values:v0 axis"},
    {"insert",        Rule::Same,  "arr:v0 obj values:v0 axis"},
    {"min",           Rule::Same,  "a:v0 axis out:o keepdims initial:v0 where", nullptr, "minimum"},
    {"max",           Rule::Same,  "a:v0 axis out:o keepdims initial:v0 where", nullptr, "maximum"},
    {"amin",          Rule::Same,  "a:v0 axis out:o keepdims initial:v0 where", nullptr, "minimum"},
    {"amax",          Rule::Same,  "a:v0 axis out:o keepdims initial:v0 where", nullptr, "maximum"},
    {"nansum",        Rule::Same,  "a:v0 axis dtype out:o keepdims initial:v0 where"},
    {"nanmean",       Rule::Same,  "a:v0 axis dtype out:o keepdims where"},
    {"nanmax",        Rule::Same,  "a:v0 axis out:o keepdims initial:v0 where"},
    {"nanmin",        Rule::Same,  "a:v0 axis out:o keepdims initial:v0 where"},
    {"sum",           Rule::Same,  "a:v0 axis dtype out:o keepdims initial:v0 where", nullptr, "add"},
    {"std",           Rule::Same,  "a:v0 axis dtype out:o ddof keepdims where mean:v0 correction"},
    {"var",           Rule::Squared, "a:v0 axis dtype out:o ddof keepdims where mean:v0 correction"},
    {"nanstd",        Rule::Same,  "a:v0 axis dtype out:o ddof keepdims where mean:v0 correction"},
    {"nanvar",        Rule::Squared, "a:v0 axis dtype out:o ddof keepdims where mean:v0 correction"},
    {"nanmedian",     Rule::Same,  "a:v0 axis out:o overwrite_input keepdims"},
    {"nanpercentile", Rule::Same,  "a:v0 q:p axis out:o overwrite_input method keepdims weights:w"},
    {"nanquantile",   Rule::Same,  "a:v0 q axis out:o overwrite_input method keepdims weights:w"},
    {"nancumsum",     Rule::Same,  "a:v0 axis dtype out:o"},
    {"interp",        Rule::Group1, "x:v0 xp:v0 fp:v1 left:v1 right:v1 period:v0"},
    {"histogram",     Rule::Histogram, "a:v0 bins:b0 range:v0 density weights:v1"},
    {"trapezoid",     Rule::GroupProduct, "y:v0 x:v1 dx:t1 axis"},
    {"gradient",      Rule::GroupQuotient, "f:v0 *varargs:v1 axis edge_order"},
    {"ptp",           Rule::Same,  "a:v0 axis out:o keepdims"},
    {"copy",          Rule::Same,  "a:v0 order subok"},
    {"atleast_1d",    Rule::Same,  "*arys:v0"},
    {"ravel",         Rule::Same,  "a:v0 order"},
    {"moveaxis",      Rule::Same,  "a:v0 source destination"},
    {"swapaxes",      Rule::Same,  "a:v0 axis1 axis2"},
    {"split",         Rule::Same,  "ary:v0 indices_or_sections axis"},
    {"array_split",   Rule::Same,  "ary:v0 indices_or_sections axis"},
    {"searchsorted",  Rule::Plain, "a:v0 v:v0 side sorter"},
    {"argsort",       Rule::Plain, "a:v0 axis kind order stable"},
    {"argmin",        Rule::Plain, "a:v0 axis out:o keepdims"},
    {"argmax",        Rule::Plain, "a:v0 axis out:o keepdims"},
    {"nanargmin",     Rule::Plain, "a:v0 axis out:o keepdims"},
    {"nanargmax",     Rule::Plain, "a:v0 axis out:o keepdims"},
    // The dtype the values would promote to: the stored float64 values stand for the
    // quantities (array libraries ask it before combining arrays).
    {"result_type",   Rule::Plain, "*arrays_and_dtypes:w"},
    {"nonzero",       Rule::Plain, "a:v0"},
    {"count_nonzero", Rule::Plain, "a:v0 axis keepdims"},
    {"any",           Rule::Plain, "a:v0 axis out:o keepdims where"},
    {"all",           Rule::Plain, "a:v0 axis out:o keepdims where"},
    {"isclose",       Rule::Plain, "a:v0 b:v0 rtol atol:t0 equal_nan"},
    {"allclose",      Rule::Plain, "a:v0 b:v0 rtol atol:t0 equal_nan"},
    {"array_equal",   Rule::Plain, "a1:v0 a2:v0 equal_nan"},
    {"prod",          Rule::PowerCount, "a:v0 axis dtype out:o keepdims initial where:x"},
    {"nanprod",       Rule::PowerCount, "a:v0 axis dtype out:o keepdims initial where:x"},
    {"dot",           Rule::Product, "a:e b:e out:o"},
    {"einsum",        Rule::Product, "*operands:e out:o optimize"},
    {"cross",         Rule::Product, "a:e b:e axisa axisb axisc axis"},
    {"outer",         Rule::Product, "a:e b:e out:o"},
    {"inner",         Rule::Product, "a:e b:e"},
    {"kron",          Rule::Product, "a:e b:e"},
    {"tensordot",     Rule::Product, "a:e b:e axes"},
    {"convolve",      Rule::Product, "a:e v:e mode"},
    {"correlate",     Rule::Product, "a:e v:e mode"},
    {"trace",         Rule::Same,  "a:v0 offset axis1 axis2 dtype out:o"},
    {"diag",          Rule::Same,  "v:v0 k"},
    {"diagonal",      Rule::Same,  "a:v0 offset axis1 axis2"},
    {"triu",          Rule::Same,  "m:v0 k"},
    {"tril",          Rule::Same,  "m:v0 k"},
    {"rot90",         Rule::Same,  "m:v0 k axes"},
    {"resize",        Rule::Same,  "a:v0 new_shape"},
    {"partition",     Rule::Same,  "a:v0 kth axis kind order"},
    {"column_stack",  Rule::Same,  "tup:v0"},
    {"block",         Rule::Same,  "arrays:v0"},
    {"select",        Rule::Same,  "condlist choicelist:v0 default:v0"},
    // The weights' unit: each count is a sum of weights.
    {"bincount",      Rule::Same,  "x weights:v0 minlength"},
    // Plain bin indices, the bins converted into x's unit first.
    {"digitize",      Rule::Plain, "x:v0 bins:v0 right"},
    // x in a x = b counts in b's unit over a's.
    {"linalg.solve",  Rule::GroupQuotient, "a:v1 b:v0"},
    {"linalg.eigvals", Rule::Same, "a:v0"},
    {"linalg.eigvalsh", Rule::Same, "a:v0 UPLO"},
    {"linalg.svd",    Rule::Svd,   "a:v0 full_matrices compute_uv hermitian"},
    {"linalg.norm",   Rule::Same,  "x:v0 ord axis keepdims"},
    {"linalg.inv",    Rule::Inverse, "a:v0"},
    // Fitted to the values as stored in x's and y's own units; the coefficient of x**k
    // counts in y's unit / x's unit**k, each a quantity of its own.
    {"polyfit",       Rule::Polynomial, "x:v0 y:v1 deg rcond full w cov"},
    {"fft.fft",       Rule::Refused, "",
     "numpy.fft.fft: the transform is complex and a QuarmelArray holds real values; "
     "transform a.value (the result counts in a's unit)"},
    {"cumprod",       Rule::Refused, "",
     "numpy.cumprod: element k would count in the unit to the power k+1, and an array has "
     "one unit; use np.cumprod(a.value)"},
};
// clang-format on

// Nested sequences deeper than any array NumPy makes are refused, not recursed into.
constexpr int kMaxDepth = 64;

struct ParamSpec {
  std::string name;
  Role role = Role::Plain;
  int group = 0;
  bool variadic = false;
};

// One supported function of the running NumPy: the function object (the key), the
// implementation that works on plain arrays without dispatching again, and its rule.
struct Resolved {
  PyObject* func = nullptr;
  PyObject* implementation = nullptr;
  PyObject* reduce = nullptr;  // the bound ufunc.reduce of the entry, or null
  const Entry* entry = nullptr;
  std::vector<ParamSpec> params;
};

std::vector<ParamSpec> parse_params(const char* text) {
  std::vector<ParamSpec> params;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    std::string_view token = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    if (token.empty()) continue;
    ParamSpec p;
    if (token.front() == '*') {
      p.variadic = true;
      token.remove_prefix(1);
    }
    const std::size_t colon = token.find(':');
    p.name = std::string(token.substr(0, colon));
    if (colon != std::string_view::npos) {
      const std::string_view role = token.substr(colon + 1);
      switch (role.front()) {
        case 'v': p.role = Role::Value; break;
        case 'e': p.role = Role::Each; break;
        case 'b': p.role = Role::Bins; break;
        case 't': p.role = Role::Tolerance; break;
        case 'w': p.role = Role::Weights; break;
        case 'o': p.role = Role::Out; break;
        case 'x': p.role = Role::Refused; break;
        case 'p': p.role = Role::Percent; break;
        default: break;
      }
      if (role.size() > 1) p.group = role[1] - '0';
    }
    params.push_back(std::move(p));
  }
  return params;
}

// The table resolved against the running NumPy, sorted by function object. Made once
// per process and never freed: the function objects it holds live as long as NumPy.
struct Registry {
  std::vector<Resolved> functions;

  ~Registry() {
    for (Resolved& r : functions) {
      Py_XDECREF(r.func);
      Py_XDECREF(r.implementation);
      Py_XDECREF(r.reduce);
    }
  }
  const Resolved* find(PyObject* func) const noexcept {
    auto it = std::lower_bound(functions.begin(), functions.end(), func,
                               [](const Resolved& r, PyObject* f) { return r.func < f; });
    return it != functions.end() && it->func == func ? &*it : nullptr;
  }
};

std::atomic<Registry*> g_registry{nullptr};

// numpy.<dotted name>, or null (no exception) when this NumPy has no such function.
Ref resolve(PyObject* numpy, const char* dotted) {
  Ref object = Ref::borrow(numpy);
  std::string_view rest(dotted);
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string part(rest.substr(0, dot));
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    object = Ref::steal(PyObject_GetAttrString(object.get(), part.c_str()));
    if (!object) {
      PyErr_Clear();
      return Ref();
    }
  }
  return object;
}

Registry* build_registry() {
  Ref numpy = Ref::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return nullptr;
  auto* registry = new Registry;
  for (const Entry& e : kEntries) {
    Ref func = resolve(numpy.get(), e.name);
    if (!func) continue;
    Ref implementation = Ref::steal(PyObject_GetAttrString(func.get(), "_implementation"));
    if (!implementation) {
      PyErr_Clear();
      implementation = Ref::borrow(func.get());
    }
    Resolved r;
    r.entry = &e;
    r.params = parse_params(e.params);
    r.func = func.release();
    r.implementation = implementation.release();
    if (e.reduce) {
      Ref ufunc = resolve(numpy.get(), e.reduce);
      if (ufunc) r.reduce = PyObject_GetAttrString(ufunc.get(), "reduce");
      if (!r.reduce) PyErr_Clear();
    }
    registry->functions.push_back(std::move(r));
  }
  std::sort(registry->functions.begin(), registry->functions.end(),
            [](const Resolved& a, const Resolved& b) { return a.func < b.func; });
  return registry;
}

// The registry, made by whichever thread first needs it. Two threads may both build one
// (building calls into Python, so no lock is held across it); the first published wins
// and the other is freed by its builder.
const Registry* registry() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  if (r) return r;
  Registry* made = build_registry();
  if (!made) return nullptr;
  Registry* expected = nullptr;
  if (!g_registry.compare_exchange_strong(expected, made, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
    delete made;
    return expected;
  }
  return made;
}

// "numpy.fft.ifft": the function's module and name as Python shows them.
std::string qualified_name(PyObject* func) {
  std::string name;
  for (const char* attribute : {"__module__", "__name__"}) {
    Ref part = Ref::steal(PyObject_GetAttrString(func, attribute));
    const char* text = part && PyUnicode_Check(part.get()) ? PyUnicode_AsUTF8(part.get()) : nullptr;
    if (!text) {
      PyErr_Clear();
      text = "?";
    }
    if (!name.empty()) name += '.';
    name += text;
  }
  return name;
}

// The units of one call. A group's unit is its first quantity's; a group without any
// quantity holds plain values, left as they are, and gives a plain result.
struct Group {
  unit::UnitRef unit;
  bool quantity = false;
};

const unit::UnitCollection& empty_unit() {
  static const unit::UnitCollection kEmpty{};
  return kEmpty;
}

// The catalogue's percent, made once; the handle is never released, so no thread can see it
// go at interpreter exit.
const unit::UnitCollection& percent_unit() {
  static const unit::UnitRef* const kPercent = [] {
    auto parsed = core::from_unit_text("%");
    return new unit::UnitRef(parsed ? parsed->unit : unit::UnitRef::make(unit::UnitCollection{}));
  }();
  return **kPercent;
}

// A conversion between units of equal scale and no shift: the values already count in
// the target, and are used as stored. (s * v) / s is not always v, and np.stack([a, a])
// must repeat a's values, as NumPy does; the decision depends on the units' scales alone,
// never on whether two handles share one interned collection.
bool identity(const Conversion& c) noexcept { return !c.shift && c.from_scale == c.to_scale; }

PyObject* raise_in(const char* param) {
  add_argument_note(param);
  return nullptr;
}

bool is_sequence(PyObject* o) noexcept { return PyList_Check(o) || PyTuple_Check(o); }

// A new list (or tuple) of each item of `items` (a list or tuple no other thread holds)
// passed through `each`; null with the exception of the first item that failed.
template <class Each>
Ref mapped(PyObject* items, bool list, Each&& each) {
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
  Ref out = Ref::steal(list ? PyList_New(n) : PyTuple_New(n));
  if (!out) return Ref();
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item = each(PySequence_Fast_GET_ITEM(items, i));
    if (!item) return Ref();
    if (list) {
      PyList_SET_ITEM(out.get(), i, item.release());
    } else {
      PyTuple_SET_ITEM(out.get(), i, item.release());
    }
  }
  return out;
}

bool too_deep(int depth) {
  if (depth < kMaxDepth) return false;
  PyErr_SetString(PyExc_TypeError, "nested sequences too deep for an array function");
  return true;
}

// Whether o holds a quantity of ours, in nested lists and tuples too.
int holds_quantity(PyObject* o, int depth) {
  if (is_quarmel_array(o) || is_quarmel(o)) return 1;
  if (!is_sequence(o)) return 0;
  if (too_deep(depth)) return -1;
  Ref items = items_of(o);
  if (!items) return -1;
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    const int found = holds_quantity(PyTuple_GET_ITEM(items.get(), i), depth + 1);
    if (found != 0) return found;
  }
  return 0;
}

// The unit of the first quantity in o (in nested order): false with an exception set on
// failure; `found` false when there is none.
bool first_unit(PyObject* o, int depth, unit::UnitRef& unit, bool& found) {
  if (is_quarmel_array(o)) {
    unit = as_array(o)->unit;
    found = true;
    return true;
  }
  if (is_quarmel(o)) {
    auto operand = quantity::coerce_unit_operand(o);
    if (!operand) return false;
    unit = std::move(operand->quantity.unit);
    found = true;
    return true;
  }
  if (!is_sequence(o)) return true;
  if (too_deep(depth)) return false;
  Ref items = items_of(o);
  if (!items) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n && !found; ++i) {
    if (!first_unit(PyTuple_GET_ITEM(items.get(), i), depth + 1, unit, found)) return false;
  }
  return true;
}

// values converted by c into a new array; the same array when c only rescales by 1.
Ref convert_values(PyArrayObject* values, const Conversion& c) {
  if (identity(c)) return Ref::borrow(reinterpret_cast<PyObject*>(values));
  return evaluate1(values, [&](In in, Out out, std::size_t n) { kernels::convert(c, in, out, n); });
}

// o with every quantity replaced by its plain values counted in `to`: arrays by
// ndarrays, Quarmel by floats, inside nested lists and tuples (of the same kind).
// With `plain_too`, plain numbers and arrays count as dimensionless and are converted
// too (refused when `to` has dimensions, as Quarmel refuses q + 2.0); otherwise they
// are left as they are. `as_stored` takes quantities in their own unit (weights).
struct Replace {
  const unit::UnitCollection* to;
  bool plain_too;
  bool as_stored;

  Ref operator()(PyObject* o, int depth) const {
    if (o == Py_None || PyUnicode_Check(o)) return Ref::borrow(o);
    if (is_quarmel_array(o)) {
      ArrayObject* a = as_array(o);
      if (as_stored) return Ref::borrow(reinterpret_cast<PyObject*>(a->values));
      auto c = core::plan_conversion(*a->unit, *to);
      if (!c) {
        raise_failure(c);
        return Ref();
      }
      return convert_values(a->values, *c);
    }
    if (is_quarmel(o)) {
      auto operand = quantity::coerce_unit_operand(o);
      if (!operand) return Ref();
      const core::QuarmelRecord& q = operand->quantity;
      if (as_stored) return Ref::steal(PyFloat_FromDouble(q.value));
      auto c = core::plan_conversion(*q.unit, *to);
      if (!c) {
        raise_failure(c);
        return Ref();
      }
      return Ref::steal(PyFloat_FromDouble(identity(*c) ? q.value : (*c)(q.value)));
    }
    if (is_sequence(o)) {
      const int holds = holds_quantity(o, depth);
      if (holds < 0) return Ref();
      if (holds > 0) {
        Ref items = items_of(o);
        if (!items) return Ref();
        return mapped(items.get(), PyList_Check(o),
                      [&](PyObject* item) { return (*this)(item, depth + 1); });
      }
    }
    if (!plain_too) return Ref::borrow(o);
    // A plain number or array among quantities: dimensionless, like the scalar's operand.
    Ref values = float64_values(o, false);
    if (!values) return Ref();
    auto* array = reinterpret_cast<PyArrayObject*>(values.get());
    // Except one plain NaN: the missing value array libraries fill with (np.where(c, a,
    // np.nan), padding, reindexing). It has no magnitude to convert, so it counts in any
    // unit and is used as it is.
    if (PyArray_NDIM(array) == 0 && std::isnan(*static_cast<const double*>(PyArray_DATA(array)))) {
      return values;
    }
    auto c = core::plan_conversion(empty_unit(), *to);
    if (!c) {
      raise_failure(c);
      return Ref();
    }
    return convert_values(array, *c);
  }
};

// The unit of a result and the normalisations that carry its raw values into it; a
// plain result when `plain`.
struct Target {
  unit::UnitRef unit;
  std::vector<Conversion> steps;
  bool plain = true;

  static Target of(const Group& g) {
    Target t;
    t.plain = !g.quantity;
    if (g.quantity) t.unit = g.unit;
    return t;
  }
  static Target normalised(core::Normalised&& n) {
    Target t;
    t.plain = false;
    t.unit = std::move(n.unit);
    t.steps.push_back(n.conversion);
    return t;
  }
  double apply(double v) const noexcept {
    for (const Conversion& c : steps) v = c(v);
    return v;
  }
};

// A result of NumPy's implementation given the target's unit: arrays become
// QuarmelArrays, numbers Quarmels, and tuples and lists are mapped item by item.
Ref with_unit(PyObject* r, const Target& t, int depth = 0) {
  if (t.plain || r == Py_None) return Ref::borrow(r);
  if (is_sequence(r)) {
    if (too_deep(depth)) return Ref();
    return mapped(r, PyList_Check(r),
                  [&](PyObject* item) { return with_unit(item, t, depth + 1); });
  }
  if (PyArray_Check(r)) {
    Ref values = float64_values(r, false);
    if (!values) return Ref();
    if (!t.steps.empty()) {
      values = evaluate1(reinterpret_cast<PyArrayObject*>(values.get()),
                         [&](In in, Out out, std::size_t n) {
                           kernels::convert(t.steps[0], in, out, n);
                           for (std::size_t k = 1; k < t.steps.size(); ++k) {
                             kernels::convert(t.steps[k], In{out.data, out.step}, out, n);
                           }
                         });
      if (!values) return Ref();
    }
    return Ref::steal(new_array(std::move(values), t.unit));
  }
  // A number: np.float64 from a full reduction, or a Python float.
  const double v = PyFloat_AsDouble(r);
  if (v == -1.0 && PyErr_Occurred()) return Ref();
  return Ref::steal(new_quarmel(core::QuarmelRecord{t.unit, t.apply(v)}));
}

// One call of an array function: the arguments matched to the table's parameters.
class Call {
 public:
  Call(const Resolved& fn, PyObject* args, PyObject* kwargs)
      : fn_(fn), args_(args), kwargs_(kwargs) {}

  PyObject* run() {
    if (fn_.entry->rule == Rule::Refused) {
      PyErr_SetString(PyExc_TypeError, fn_.entry->refusal);
      return nullptr;
    }
    groups_.resize(2);
    if (!collect()) return nullptr;
    if (!find_units()) return nullptr;
    Ref args = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(positional_.size())));
    if (!args) return nullptr;
    for (std::size_t i = 0; i < positional_.size(); ++i) {
      Ref v = replace(positional_[i]);
      if (!v) return nullptr;
      PyTuple_SET_ITEM(args.get(), static_cast<Py_ssize_t>(i), v.release());
    }
    Ref kwargs = Ref::steal(PyDict_New());
    if (!kwargs) return nullptr;
    for (const Slot& s : keywords_) {
      Ref v = replace(s);
      if (!v || PyDict_SetItem(kwargs.get(), s.key, v.get()) < 0) return nullptr;
    }
    Ref result = Ref::steal(PyObject_Call(fn_.implementation, args.get(), kwargs.get()));
    if (!result) return nullptr;
    Ref wrapped = wrap(result.get(), args.get());
    if (!wrapped || !out_) return wrapped.release();
    if (!store(wrapped.get())) return nullptr;
    return Py_NewRef(out_);
  }

 private:
  struct Slot {
    PyObject* object;       // borrowed from the call's args or kwargs
    PyObject* key;          // the keyword, or null
    const ParamSpec* spec;  // null for an argument beyond the table (plain)
    int group;
  };

  const ParamSpec* param_at(std::size_t i) const noexcept {
    for (std::size_t k = 0; k < fn_.params.size(); ++k) {
      if (fn_.params[k].variadic && k <= i) return &fn_.params[k];
      if (k == i) return &fn_.params[k];
    }
    return nullptr;
  }
  const ParamSpec* param_named(std::string_view name) const noexcept {
    for (const ParamSpec& p : fn_.params) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }

  int group_of(const ParamSpec* spec) {
    if (!spec) return -1;
    if (spec->role == Role::Each) {
      groups_.emplace_back();
      each_.push_back(static_cast<int>(groups_.size()) - 1);
      return static_cast<int>(groups_.size()) - 1;
    }
    return spec->group;
  }

  bool collect() {
    if (!PyTuple_Check(args_)) {
      PyErr_SetString(PyExc_TypeError, "__array_function__ takes its arguments as a tuple");
      return false;
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(args_);
    for (Py_ssize_t i = 0; i < n; ++i) {
      const ParamSpec* spec = param_at(static_cast<std::size_t>(i));
      positional_.push_back(Slot{PyTuple_GET_ITEM(args_, i), nullptr, spec, group_of(spec)});
    }
    if (kwargs_ && kwargs_ != Py_None) {
      if (!PyDict_Check(kwargs_)) {
        PyErr_SetString(PyExc_TypeError, "__array_function__ takes its keywords as a dict");
        return false;
      }
      PyObject *key, *value;
      Py_ssize_t pos = 0;
      while (PyDict_Next(kwargs_, &pos, &key, &value)) {
        const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
        if (!name) return false;
        const ParamSpec* spec = param_named(name);
        keywords_.push_back(Slot{value, key, spec, group_of(spec)});
      }
    }
    return true;
  }

  static Role role_of(const Slot& s) noexcept { return s.spec ? s.spec->role : Role::Plain; }
  static const char* name_of(const Slot& s) noexcept {
    return s.spec ? s.spec->name.c_str() : "argument";
  }
  // Bins given as a count or a method name are not values.
  static bool counts_as_value(const Slot& s) noexcept {
    switch (role_of(s)) {
      case Role::Value:
      case Role::Each:
      case Role::Tolerance: return true;
      case Role::Bins: return !PyLong_Check(s.object) && !PyUnicode_Check(s.object);
      default: return false;
    }
  }

  bool find_units() {
    for (const std::vector<Slot>* slots : {&positional_, &keywords_}) {
      for (const Slot& s : *slots) {
        if (!counts_as_value(s)) continue;
        Group& g = groups_[static_cast<std::size_t>(s.group)];
        if (g.quantity) continue;
        bool found = false;
        if (!first_unit(s.object, 0, g.unit, found)) {
          raise_in(name_of(s));
          return false;
        }
        g.quantity = found;
      }
    }
    return true;
  }

  Ref replace(const Slot& s) {
    const Role role = role_of(s);
    Ref out;
    if (counts_as_value(s)) {
      const Group& g = groups_[static_cast<std::size_t>(s.group)];
      if (!g.quantity) return Ref::borrow(s.object);
      out = Replace{&*g.unit, role != Role::Tolerance, false}(s.object, 0);
    } else {
      switch (role) {
        case Role::Out:
          // A plain result goes into a plain ndarray as NumPy puts it there. A result
          // with a unit is made as usual and then converted into a QuarmelArray out
          // (store): NumPy writing into out's values would skip the conversion.
          if (s.object == Py_None) return Ref::borrow(s.object);
          if (fn_.entry->rule == Rule::Plain ? is_ndarray(s.object) : is_quarmel_array(s.object)) {
            if (fn_.entry->rule == Rule::Plain) return Ref::borrow(s.object);
            out_ = s.object;
            return Ref::borrow(Py_None);
          }
          PyErr_SetString(PyExc_TypeError,
                          fn_.entry->rule == Rule::Plain
                              ? "out= takes an ndarray here: the result has no unit"
                              : "out= takes a QuarmelArray here: the result has a unit");
          break;
        case Role::Refused:
          // where=True selects every element, as leaving it out does.
          if (s.object == Py_True) return Ref::borrow(s.object);
          PyErr_Format(PyExc_TypeError,
                       "%s= is not supported with QuarmelArray operands: each element of the "
                       "result would need a unit of its own",
                       name_of(s));
          break;
        case Role::Weights: out = Replace{&empty_unit(), false, true}(s.object, 0); break;
        case Role::Percent: out = Replace{&percent_unit(), false, false}(s.object, 0); break;
        default: out = Replace{&empty_unit(), false, false}(s.object, 0); break;
      }
    }
    if (!out) raise_in(name_of(s));
    return out;
  }

  // The result converted into out's unit and copied into out's values (broadcast as
  // NumPy's out= is): TypeError when the dimensions differ, NumPy's error when the
  // shapes do not fit or out is read-only.
  bool store(PyObject* result) {
    ArrayObject* out = as_array(out_);
    unit::UnitRef unit;
    Ref values;
    if (is_quarmel_array(result)) {
      unit = as_array(result)->unit;
      values = Ref::borrow(reinterpret_cast<PyObject*>(as_array(result)->values));
    } else if (is_quarmel(result)) {
      auto operand = quantity::coerce_unit_operand(result);
      if (!operand) return false;
      unit = std::move(operand->quantity.unit);
      Ref number = Ref::steal(PyFloat_FromDouble(operand->quantity.value));
      if (!number) return false;
      values = float64_values(number.get(), false);
      if (!values) return false;
    } else {
      PyErr_SetString(PyExc_TypeError, "out= takes one array result only");
      return false;
    }
    auto c = core::plan_conversion(*unit, *out->unit);
    if (!c) {
      raise_failure(c);
      return raise_in("out") != nullptr;
    }
    Ref converted = convert_values(reinterpret_cast<PyArrayObject*>(values.get()), *c);
    if (!converted) return false;
    return PyArray_CopyInto(out->values, reinterpret_cast<PyArrayObject*>(converted.get())) == 0;
  }

  // The object given for a parameter, by keyword or by position; null when not given.
  PyObject* given(std::string_view name) const noexcept {
    for (const std::vector<Slot>* slots : {&positional_, &keywords_}) {
      for (const Slot& s : *slots) {
        if (s.spec && s.spec->name == name) return s.object;
      }
    }
    return nullptr;
  }

  std::optional<Target> product_of(const std::vector<int>& ids, bool quotient = false) {
    Target t;
    for (int id : ids) {
      const Group& g = groups_[static_cast<std::size_t>(id)];
      if (!g.quantity) continue;
      const bool divide = quotient && id != ids.front();
      if (t.plain) {
        if (divide) {
          auto p = core::plan_power(g.unit, -1.0);
          if (!p) return fail(p);
          t = Target::normalised(std::move(*p));
        } else {
          t = Target::of(g);
        }
        continue;
      }
      auto p = divide ? core::plan_quotient(t.unit, g.unit) : core::plan_product(t.unit, g.unit);
      if (!p) return fail(p);
      t.unit = std::move(p->unit);
      t.steps.push_back(p->conversion);
    }
    return t;
  }

  template <class T>
  static std::optional<Target> fail(const error::Result<T>& r) {
    raise_failure(r);
    return std::nullopt;
  }

  std::optional<Target> power_of(double exponent) {
    const Group& g = groups_[0];
    if (!g.quantity) return Target{};
    auto p = core::plan_power(g.unit, exponent);
    if (!p) return fail(p);
    return Target::normalised(std::move(*p));
  }

  // The number of factors prod multiplies into each element of its result.
  std::optional<double> factors(PyObject* replaced_a) {
    Ref array = Ref::steal(PyArray_FromAny(replaced_a, nullptr, 0, 0, 0, nullptr));
    if (!array) return std::nullopt;
    auto* a = reinterpret_cast<PyArrayObject*>(array.get());
    PyObject* axis = given("axis");
    if (!axis || axis == Py_None) return static_cast<double>(PyArray_SIZE(a));
    Ref axes = Ref::steal(PySequence_Check(axis) ? PySequence_Tuple(axis) : PyTuple_Pack(1, axis));
    if (!axes) return std::nullopt;
    double count = 1.0;
    const int ndim = PyArray_NDIM(a);
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(axes.get()); ++i) {
      long k = PyLong_AsLong(PyTuple_GET_ITEM(axes.get(), i));
      if (k == -1 && PyErr_Occurred()) return std::nullopt;
      if (k < 0) k += ndim;
      if (k < 0 || k >= ndim) {
        PyErr_SetString(PyExc_ValueError, "axis out of range");
        return std::nullopt;
      }
      count *= static_cast<double>(PyArray_DIM(a, static_cast<int>(k)));
    }
    return count;
  }

  Ref wrap(PyObject* result, PyObject* replaced_args) {
    std::optional<Target> t;
    switch (fn_.entry->rule) {
      case Rule::Same: return with_unit(result, Target::of(groups_[0]));
      case Rule::Plain: return Ref::borrow(result);
      case Rule::Group1: return with_unit(result, Target::of(groups_[1]));
      case Rule::First:
      case Rule::Histogram: {
        if (!PyTuple_Check(result)) return with_unit(result, Target::of(groups_[0]));
        const Py_ssize_t n = PyTuple_GET_SIZE(result);
        Ref out = Ref::steal(PyTuple_New(n));
        if (!out) return Ref();
        const bool histogram = fn_.entry->rule == Rule::Histogram;
        // A count is a sum of weights (1 each without them); density divides by their
        // total, leaving 1/unit whatever the weights are.
        Target first = Target::of(groups_[histogram ? 1 : 0]);
        if (histogram) {
          PyObject* density = given("density");
          const int dense = density ? PyObject_IsTrue(density) : 0;
          if (dense < 0) return Ref();
          if (dense) {
            auto inverse = power_of(-1.0);
            if (!inverse) return Ref();
            first = std::move(*inverse);
          }
        }
        for (Py_ssize_t i = 0; i < n; ++i) {
          const Target item =
              i == 0 ? std::move(first) : (histogram && i == 1 ? Target::of(groups_[0]) : Target{});
          Ref v = with_unit(PyTuple_GET_ITEM(result, i), item);
          if (!v) return Ref();
          PyTuple_SET_ITEM(out.get(), i, v.release());
        }
        return out;
      }
      case Rule::Squared: t = power_of(2.0); break;
      case Rule::Inverse: t = power_of(-1.0); break;
      case Rule::PowerCount: {
        if (!groups_[0].quantity) return Ref::borrow(result);
        PyObject* a =
            PyTuple_GET_SIZE(replaced_args) > 0 ? PyTuple_GET_ITEM(replaced_args, 0) : given("a");
        if (!a) return Ref::borrow(result);
        auto n = factors(a);
        if (!n) return Ref();
        t = power_of(*n);
        break;
      }
      case Rule::Product: t = product_of(each_); break;
      case Rule::GroupProduct: t = product_of({0, 1}); break;
      case Rule::GroupQuotient: t = product_of({0, 1}, true); break;
      case Rule::EachOwn: {
        if (!is_sequence(result)) return Ref::borrow(result);
        // NumPy's own new list or tuple: the k-th result takes the k-th operand's unit.
        std::size_t k = 0;
        return mapped(result, PyList_Check(result), [&](PyObject* item) {
          const Target target =
              k < each_.size() ? Target::of(groups_[static_cast<std::size_t>(each_[k])]) : Target{};
          ++k;
          return with_unit(item, target);
        });
      }
      case Rule::Polynomial: return coefficients(result);
      case Rule::Svd: {
        if (!PyTuple_Check(result) || PyTuple_GET_SIZE(result) != 3) {
          return with_unit(result, Target::of(groups_[0]));  // compute_uv=False: s alone
        }
        Ref out = Ref::steal(PyTuple_New(3));
        if (!out) return Ref();
        for (Py_ssize_t i = 0; i < 3; ++i) {
          Ref v =
              with_unit(PyTuple_GET_ITEM(result, i), i == 1 ? Target::of(groups_[0]) : Target{});
          if (!v) return Ref();
          PyTuple_SET_ITEM(out.get(), i, v.release());
        }
        return out;
      }
      case Rule::Refused: break;
    }
    if (!t) return Ref();
    return with_unit(result, *t);
  }

  // y's unit / x's unit**k: the unit of the coefficient of x**k.
  std::optional<Target> coefficient_target(npy_intp k) {
    const Group& x = groups_[0];
    Target t = Target::of(groups_[1]);
    if (k == 0 || !x.quantity) return t;
    auto inverse = core::plan_power(x.unit, -static_cast<double>(k));
    if (!inverse) return fail(inverse);
    if (t.plain) return Target::normalised(std::move(*inverse));
    auto p = core::plan_product(t.unit, inverse->unit);
    if (!p) return fail(p);
    t.unit = std::move(p->unit);
    t.steps.push_back(inverse->conversion);
    t.steps.push_back(p->conversion);
    return t;
  }

  // polyfit's coefficients, highest power first, as a list of quantities (QuarmelArrays
  // for a y of several columns). With full= or cov= NumPy adds residuals and a covariance
  // matrix whose elements each have a unit of their own: refused.
  Ref coefficients(PyObject* result) {
    if (!groups_[0].quantity && !groups_[1].quantity) return Ref::borrow(result);
    if (!PyArray_Check(result) || PyArray_NDIM(reinterpret_cast<PyArrayObject*>(result)) < 1) {
      PyErr_SetString(PyExc_TypeError,
                      "numpy.polyfit with full=True or cov=True is not supported with "
                      "quantities: the residuals and covariances would each need a unit of "
                      "their own; fit x.value and y.value (the coefficient of x**k counts in "
                      "y's unit / x's unit**k)");
      return Ref();
    }
    const npy_intp n = PyArray_DIM(reinterpret_cast<PyArrayObject*>(result), 0);
    Ref list = Ref::steal(PyList_New(n));
    if (!list) return Ref();
    for (npy_intp i = 0; i < n; ++i) {
      Ref row = Ref::steal(PySequence_GetItem(result, i));
      if (!row) return Ref();
      auto target = coefficient_target(n - 1 - i);
      if (!target) return Ref();
      Ref item = with_unit(row.get(), *target);
      if (!item) return Ref();
      PyList_SET_ITEM(list.get(), i, item.release());
    }
    return list;
  }

  const Resolved& fn_;
  PyObject* args_;
  PyObject* kwargs_;
  std::vector<Group> groups_;
  std::vector<int> each_;  // the groups of the "each" operands, in order
  std::vector<Slot> positional_;
  std::vector<Slot> keywords_;
  PyObject* out_ = nullptr;  // a QuarmelArray given as out= (borrowed from the call)
};

// Whether every type taking part is one this protocol knows: ndarrays (subclasses too),
// QuarmelArray and Quarmel. Another array type gets NotImplemented, so its own
// __array_function__ may answer.
int known_types(PyObject* types) {
  Ref items = Ref::steal(PySequence_Fast(types, "types must be a sequence of types"));
  if (!items) return -1;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* t = PySequence_Fast_GET_ITEM(items.get(), i);
    if (!PyType_Check(t)) return 0;
    auto* type = reinterpret_cast<PyTypeObject*>(t);
    if (type == array_type() || type == quarmel_type()) continue;
    if (PyType_IsSubtype(type, &PyArray_Type)) continue;
    return 0;
  }
  return 1;
}

constexpr Param kParams[] = {{"func"}, {"types"}, {"args"}, {"kwargs"}};
constexpr MethodSpec kArrayFunction{"QuarmelArray", "__array_function__", Kind::Instance, kParams,
                                    doc::kArrayFunction};

PyObject* array_function(ArrayObject*, const Args& a) {
  const int known = known_types(a[1]);
  if (known < 0) return nullptr;
  if (known == 0) return new_not_implemented();
  const Registry* r = registry();
  if (!r) return nullptr;
  const Resolved* fn = r->find(a[0]);
  if (!fn) {
    const std::string name = qualified_name(a[0]);
    PyErr_Format(PyExc_TypeError,
                 "no unit rule for %s: convert with .value and attach the unit yourself",
                 name.c_str());
    return nullptr;
  }
  PyObject* args = a[2];
  if (fn->reduce && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 1 &&
      is_quarmel_array(PyTuple_GET_ITEM(args, 0)) &&
      (!a[3] || (PyDict_Check(a[3]) && PyDict_Size(a[3]) == 0))) {
    ArrayObject* array = as_array(PyTuple_GET_ITEM(args, 0));
    // axis=None, as NumPy passes it (reduce's own default is axis 0).
    PyObject* call[] = {reinterpret_cast<PyObject*>(array->values), Py_None};
    Ref reduced = Ref::steal(PyObject_Vectorcall(fn->reduce, call, 2, nullptr));
    if (!reduced) return nullptr;
    Group g{array->unit, true};
    return with_unit(reduced.get(), Target::of(g)).release();
  }
  return Call(*fn, args, a[3]).run();
}

constexpr MethodSpec kQuarmelArrayFunction{"Quarmel", "__array_function__", Kind::Instance, kParams,
                                           doc::kArrayFunction};

// The same protocol on a Quarmel (np.linspace(q1, q2), np.clip(a, q1, q2)): NumPy is
// imported when it calls this, though an array may not have loaded its C API yet.
PyObject* quarmel_array_function(PyObject*, PyObject* const* args, Py_ssize_t nargsf,
                                 PyObject* kwnames) noexcept {
  Args matched;
  if (!match_arguments(kQuarmelArrayFunction, args, nargsf, kwnames, matched)) return nullptr;
  return boundary([&]() -> PyObject* {
    if (!ensure_numpy()) return nullptr;
    return array_function(nullptr, matched);
  });
}

}  // namespace

PyMethodDef function_method_def() {
  return method_def(kQuarmelArrayFunction, function_pointer(quarmel_array_function),
                    METH_FASTCALL | METH_KEYWORDS);
}

void add_function_methods(std::vector<PyMethodDef>& methods) {
  methods.push_back(method_entry<kArrayFunction, array_function>());
}

}  // namespace quarmel::module::array
