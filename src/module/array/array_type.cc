// The QuarmelArray type: construction, attributes, indexing, printing and conversions.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "module/args.hh"
#include "module/array/arithmetic.hh"
#include "module/array/docstrings.hh"
#include "module/array/evaluate.hh"
#include "module/array/methods.hh"
#include "module/array/operands.hh"
#include "module/quantity/coercion.hh"
#include "module/quantity/reading_back.hh"
#include "module/records.hh"
#include "quantity/conversion.hh"
#include "unit/render.hh"

namespace quarmel::module::array {

// The type object, created once by array_type() and null until the first successful call. It is
// atomic so that a thread that reads it also sees the type fully set up, through the
// acquire/release pair in array_type().
std::atomic<PyTypeObject*> detail::array_type{nullptr};

namespace {

namespace core = quarmel::quantity;
namespace kernels = quarmel::array;

// The type name that the constructor spec and each method spec below carry.
constexpr char kType[] = "QuarmelArray";

// A new QuarmelArray without the checks of new_array: `values` is known to be a float64
// ndarray, aligned and native.
PyObject* make(PyTypeObject* type, Ref values, unit::UnitRef unit) noexcept {
  // PyType_GenericAlloc zero-fills the object but runs no C++ constructor, so the UnitRef member
  // is built in place with placement new. dealloc must destroy it explicitly in turn.
  PyObject* self = PyType_GenericAlloc(type, 0);
  if (!self) return nullptr;
  ArrayObject* a = as_array(self);
  // The object takes over the reference that `values` held, and dealloc drops it again.
  a->values = reinterpret_cast<PyArrayObject*>(values.release());
  new (&a->unit) unit::UnitRef(std::move(unit));
  return self;
}

// Undoes make in reverse order: drops the values reference, runs the UnitRef destructor by hand
// and frees the memory through tp_free. Each instance of a heap type holds a reference to its
// type, so the type is read before the free and released last.
void dealloc(PyObject* self) noexcept {
  ArrayObject* a = as_array(self);
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(a->values);
  a->unit.~UnitRef();
  type->tp_free(self);
  Py_DECREF(type);
}

// The target unit of a conversion or a constructor: a unit text, or the unit of a
// Quarmel (as Quarmel.as_unit takes its target).
std::optional<unit::UnitRef> unit_argument(PyObject* o, const char* param) {
  // Only the unit of the coerced record is kept and its value is discarded. An empty result is
  // passed on as nullopt.
  auto operand = quantity::unit_operand_argument(o, param);
  if (!operand) return std::nullopt;
  return std::move(operand->quantity.unit);
}

// values converted from `from` into `to`, into a new array (IncompatibleUnits, from's
// text first, when the dimensions differ).
Ref converted(PyArrayObject* values, const unit::UnitCollection& from,
              const unit::UnitCollection& to) {
  // One conversion plan serves the whole array. When the dimensions differ the plan is empty, and
  // raise_failure turns it into the Python exception.
  auto c = core::plan_conversion(from, to);
  if (!c) {
    raise_failure(c);
    return Ref();
  }
  // evaluate1 always allocates a fresh float64 array of the same shape, so the source is never
  // written, even when the two units are equal.
  return evaluate1(values,
                   [&](In in, Out out, std::size_t n) { kernels::convert(*c, in, out, n); });
}

// A tuple of Quarmel values: each converted into `unit` (the first one's unit when none is
// given), into a new one-dimensional array.
PyObject* from_quantities(PyObject* items, PyObject* unit_object) {
  // Every item is coerced before any array is allocated, so a non-Quarmel item fails early and
  // nothing is built.
  const Py_ssize_t n = PyTuple_GET_SIZE(items);
  std::vector<core::QuarmelRecord> records;
  records.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    auto operand = quantity::unit_operand_argument(PyTuple_GET_ITEM(items, i), "values");
    if (!operand) return nullptr;
    records.push_back(std::move(operand->quantity));
  }
  // An explicit unit wins over the first record's unit. construct only calls this with a non-empty
  // tuple, because quantity_items refuses an empty one, so there the else branch always picks
  // records[0].
  unit::UnitRef unit;
  if (unit_object) {
    auto given = unit_argument(unit_object, "unit");
    if (!given) return nullptr;
    unit = std::move(*given);
  } else if (!records.empty()) {
    unit = records[0].unit;
  }
  // Example: items 1 km and 500 m with no unit give the unit km and a one-dimensional array [1.0,
  // 0.5].
  npy_intp dims[1] = {n};
  Ref out = Ref::steal(PyArray_SimpleNew(1, dims, NPY_DOUBLE));
  if (!out) return nullptr;
  auto* data = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out.get())));
  for (Py_ssize_t i = 0; i < n; ++i) {
    // An item whose dimension differs from the chosen unit fails here, after allocation. `out` is
    // then released by its Ref on return.
    auto v = core::converted_value(records[static_cast<std::size_t>(i)], *unit);
    if (!v) return raise_failure(v);
    data[i] = *v;
  }
  return new_array(std::move(out), std::move(unit));
}

// The items of `values` when it is a list or tuple whose first item is a Quarmel; null
// (and no exception) when it is not, or when copying a list failed (with the exception).
Ref quantity_items(PyObject* values) {
  // Only the first item is tested. A list that starts with a Quarmel and contains plain numbers
  // later still goes to from_quantities, which rejects the plain numbers there. An empty list
  // gives null with no exception, so it falls through to float64_values.
  if (!PyList_Check(values) && !PyTuple_Check(values)) return Ref();
  Ref items = items_of(values);
  if (!items || PyTuple_GET_SIZE(items.get()) == 0 ||
      !is_quarmel(PyTuple_GET_ITEM(items.get(), 0))) {
    return Ref();
  }
  return items;
}

// construct reads matched[0], matched[1] and matched[2] in this order. An argument that is not
// passed shows up as null.
constexpr Param kNewParams[] = {{"values"}, {"unit", "None"}, {"copy", "False"}};
// No docstring is given here; the class docstring kClass carries the constructor's signature.
constexpr MethodSpec kNew{kType, "QuarmelArray", Kind::Class, kNewParams, nullptr};

// The constructor's arguments, as a vectorcall passes them.
PyObject* construct(PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) noexcept {
  return boundary([&]() -> PyObject* {
    // NumPy's C API must be loaded before any PyArray_ call below.
    if (!ensure_numpy()) return nullptr;
    Args matched;
    if (!match_arguments_in_general(kNew, args, nargsf, kwnames, matched)) return nullptr;
    PyObject* values = matched[0];
    // An explicit None means the same as leaving unit out.
    PyObject* unit_object = matched[1] == Py_None ? nullptr : matched[1];
    bool copy = false;
    if (matched[2]) {
      // copy follows Python truth. If __bool__ fails, the call fails with it.
      const int truth = PyObject_IsTrue(matched[2]);
      if (truth < 0) return nullptr;
      copy = truth == 1;
    }
    // Three paths are tried in order: an existing QuarmelArray, a list or tuple of Quarmels, then
    // anything float64_values accepts. Without a unit and without copy, the new object shares the
    // source's ndarray, so a write through either one shows in both.
    if (is_quarmel_array(values)) {
      ArrayObject* source = as_array(values);
      if (!unit_object) {
        Ref v = copy ? Ref::steal(PyArray_NewCopy(source->values, NPY_KEEPORDER))
                     : Ref::borrow(reinterpret_cast<PyObject*>(source->values));
        if (!v) return nullptr;
        return new_array(std::move(v), source->unit);
      }
      // With a unit, converted always allocates, so copy has no effect on this path.
      auto unit = unit_argument(unit_object, "unit");
      if (!unit) return nullptr;
      Ref v = converted(source->values, *source->unit, **unit);
      if (!v) return nullptr;
      return new_array(std::move(v), std::move(*unit));
    }
    if (Ref items = quantity_items(values)) return from_quantities(items.get(), unit_object);
    // This tells "not a Quarmel list", which sets no exception, apart from a failed copy of a
    // list.
    if (PyErr_Occurred()) return nullptr;
    unit::UnitRef unit;
    // The unit is parsed before the values, so a bad unit text is raised even when the values are
    // also bad.
    if (unit_object) {
      auto given = unit_argument(unit_object, "unit");
      if (!given) return nullptr;
      unit = std::move(*given);
    }
    Ref v = float64_values(values, copy);
    if (!v) {
      // The failure from float64_values is kept, with a note naming the parameter.
      add_argument_note("values");
      return nullptr;
    }
    return new_array(std::move(v), std::move(unit));
  });
}

// Installed as tp_vectorcall in array_type(). The callable (the type) is ignored, and nargsf is
// passed on with any flag bits still set, for match_arguments_in_general to read.
PyObject* vectorcall_new(PyObject*, PyObject* const* args, std::size_t nargsf,
                         PyObject* kwnames) noexcept {
  return construct(args, static_cast<Py_ssize_t>(nargsf), kwnames);
}

// QuarmelArray(...) through the tuple-and-dict protocol (QuarmelArray.__new__ called
// directly); a call of the type itself goes through vectorcall_new.
PyObject* tp_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
  // Flattens the tuple and the dict into the vectorcall layout. For example, __new__(QuarmelArray,
  // [1, 2], unit="m") gives flat = [[1, 2], "m"], nargs = 1 and names = ("unit",). The requested
  // type is ignored, because construct builds through new_array with the registered type.
  return boundary([&]() -> PyObject* {
    std::vector<PyObject*> flat;
    Ref names;
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // flat borrows its items, and args and kwargs keep them alive until construct returns.
    for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
    if (kwargs && PyDict_Size(kwargs) > 0) {
      names = Ref::steal(PyTuple_New(PyDict_Size(kwargs)));
      if (!names) return nullptr;
      PyObject *key, *value;
      Py_ssize_t pos = 0, k = 0;
      while (PyDict_Next(kwargs, &pos, &key, &value)) {
        // PyTuple_SET_ITEM steals a reference, so each key gets a new one.
        PyTuple_SET_ITEM(names.get(), k++, Py_NewRef(key));
        flat.push_back(value);
      }
    }
    return construct(flat.data(), nargs, names.get());
  });
}

// Attributes.

PyObject* get_value(PyObject* self, void*) noexcept {
  // Returns the stored ndarray itself, so writing through it changes this QuarmelArray.
  return Py_NewRef(reinterpret_cast<PyObject*>(as_array(self)->values));
}
PyObject* get_unit(PyObject* self, void*) noexcept {
  // The unit attribute is a Quarmel whose value is 1.0 in the array's unit.
  return boundary([&] { return new_quarmel(core::QuarmelRecord{as_array(self)->unit, 1.0}); });
}
PyObject* get_shape(PyObject* self, void*) noexcept {
  return PyObject_GetAttrString(reinterpret_cast<PyObject*>(as_array(self)->values), "shape");
}
PyObject* get_ndim(PyObject* self, void*) noexcept {
  return PyLong_FromLong(PyArray_NDIM(as_array(self)->values));
}
PyObject* get_size(PyObject* self, void*) noexcept {
  return PyLong_FromSsize_t(PyArray_SIZE(as_array(self)->values));
}
PyObject* get_dtype(PyObject* self, void*) noexcept {
  return Py_NewRef(reinterpret_cast<PyObject*>(PyArray_DESCR(as_array(self)->values)));
}

// ndarray's real and imag, which array libraries read to recognise an array type: the
// values are real, so real is the array itself and imag zeros in the same unit.
PyObject* get_real(PyObject* self, void*) noexcept { return Py_NewRef(self); }
// A new C-ordered float64 array of zeros is built on each read, with the shape of the values.
PyObject* get_imag(PyObject* self, void*) noexcept {
  return boundary([&]() -> PyObject* {
    PyArrayObject* values = as_array(self)->values;
    Ref zeros =
        Ref::steal(PyArray_ZEROS(PyArray_NDIM(values), PyArray_DIMS(values), NPY_DOUBLE, 0));
    if (!zeros) return nullptr;
    return new_array(std::move(zeros), as_array(self)->unit);
  });
}

PyObject* get_dimensionality(PyObject* self, void*) noexcept {
  return boundary([&] { return quantity::dimension_text_of(*as_array(self)->unit); });
}
PyObject* get_kind(PyObject* self, void*) noexcept {
  return boundary([&] { return quantity::kind_text_of(*as_array(self)->unit); });
}

// Every entry has a null setter, so all attributes are read-only. The all-null entry ends the
// table.
PyGetSetDef kGetSet[] = {
    {"value", get_value, nullptr,
     "The float64 ndarray of the values, counted in the array's unit (not a copy).", nullptr},
    {"unit", get_unit, nullptr, "1 of the array's unit, as a Quarmel.", nullptr},
    {"dimensionality", get_dimensionality, nullptr,
     "What the array's unit measures over the base dimensions, as a str (\"length/time\"), "
     "as for Quarmel.",
     nullptr},
    {"kind", get_kind, nullptr,
     "The kind of quantity the unit measures (\"speed\"), or None, as for Quarmel.", nullptr},
    {"shape", get_shape, nullptr, "The shape of the array, as for ndarray.", nullptr},
    {"ndim", get_ndim, nullptr, "The number of dimensions.", nullptr},
    {"size", get_size, nullptr, "The number of elements.", nullptr},
    {"dtype", get_dtype, nullptr, "The dtype of the values: always float64.", nullptr},
    {"real", get_real, nullptr, "The array itself: its values are real.", nullptr},
    {"imag", get_imag, nullptr, "Zeros of the array's shape, in its unit (the values are real).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Indexing: an element is a Quarmel holding the stored value as it is (not normalised);
// anything else NumPy's indexing gives (a view for a slice, a copy for a fancy index)
// keeps the unit.

PyObject* element_or_array(ArrayObject* a, Ref item) {
  // A null item, from failed indexing, passes through as null. The -1.0 test tells a stored -1.0
  // apart from a failed conversion of the NumPy scalar.
  if (!item) return nullptr;
  if (PyArray_Check(item.get())) return new_array(std::move(item), a->unit);
  const double v = PyFloat_AsDouble(item.get());
  if (v == -1.0 && PyErr_Occurred()) return nullptr;
  return new_quarmel(core::QuarmelRecord{a->unit, v});
}

PyObject* subscript(PyObject* self, PyObject* key) noexcept {
  return boundary([&]() -> PyObject* {
    ArrayObject* a = as_array(self);
    // Fast path: an exact int on a 1-d array reads the element directly, skipping NumPy's indexing
    // and scalar creation.
    if (PyLong_CheckExact(key) && PyArray_NDIM(a->values) == 1) {
      int overflow = 0;
      long long i = PyLong_AsLongLongAndOverflow(key, &overflow);
      const npy_intp n = PyArray_DIM(a->values, 0);
      if (!overflow && !(i == -1 && PyErr_Occurred())) {
        // Negative keys wrap around: with n = 5, -1 becomes 4, while 5 or -6 stays out of range
        // and falls through to NumPy.
        if (i < 0) i += n;
        if (i >= 0 && i < n) {
          double v;
          // The byte offset uses the stride, so a view such as a[::2] (stride 16) reads the right
          // element.
          std::memcpy(&v, PyArray_BYTES(a->values) + i * PyArray_STRIDE(a->values, 0), sizeof v);
          return new_quarmel(core::QuarmelRecord{a->unit, v});
        }
      }
      PyErr_Clear();  // NumPy raises its own IndexError below
    }
    return element_or_array(
        a, Ref::steal(PyObject_GetItem(reinterpret_cast<PyObject*>(a->values), key)));
  });
}

// Iteration reaches here through the PySeqIter made by iterate. A 1-d array yields Quarmels and a
// 2-d array yields row arrays. NumPy's IndexError past the end stops the iterator.
PyObject* sequence_item(PyObject* self, Py_ssize_t i) noexcept {
  return boundary([&]() -> PyObject* {
    ArrayObject* a = as_array(self);
    return element_or_array(
        a, Ref::steal(PySequence_GetItem(reinterpret_cast<PyObject*>(a->values), i)));
  });
}

// A value to store, counted in the array's unit: a QuarmelArray or Quarmel converted; a
// plain number or array counts as dimensionless, as in Quarmel's arithmetic.
Ref value_to_store(ArrayObject* a, PyObject* value) {
  // Example with an array in m: a Quarmel of 1 km stores 1000.0, and a QuarmelArray [1, 2] in km
  // stores [1000, 2000]. A plain number is converted from the empty collection, so it is stored
  // only where a dimensionless-to-unit conversion succeeds.
  if (is_quarmel_array(value)) {
    ArrayObject* v = as_array(value);
    return converted(v->values, *v->unit, *a->unit);
  }
  // A str is accepted here too and coerced the same way as a Quarmel.
  if (is_quarmel(value) || PyUnicode_Check(value)) {
    auto operand = quantity::coerce_unit_operand(value);
    if (!operand) return Ref();
    auto v = core::converted_value(operand->quantity, *a->unit);
    if (!v) {
      raise_failure(v);
      return Ref();
    }
    return Ref::steal(PyFloat_FromDouble(*v));
  }
  Ref plain = float64_values(value, false);
  if (!plain) return Ref();
  // The collection of no units, built once and shared across calls.
  static const unit::UnitCollection kEmpty{};
  return converted(reinterpret_cast<PyArrayObject*>(plain.get()), kEmpty, *a->unit);
}

int assign_subscript(PyObject* self, PyObject* key, PyObject* value) noexcept {
  return boundary([&]() -> int {
    ArrayObject* a = as_array(self);
    // A null value means deletion, which is refused.
    if (!value) {
      PyErr_SetString(PyExc_ValueError, "cannot delete QuarmelArray elements");
      return -1;
    }
    // The value is converted before NumPy looks at the key, so a conversion error is raised ahead
    // of a bad index. Broadcasting and index rules are then NumPy's own.
    Ref stored = value_to_store(a, value);
    if (!stored) return -1;
    return PyObject_SetItem(reinterpret_cast<PyObject*>(a->values), key, stored.get());
  });
}

Py_ssize_t length(PyObject* self) noexcept {
  ArrayObject* a = as_array(self);
  // A 0-d array has no length and gets NumPy's own message. Otherwise the length is the first
  // axis: shape (3, 4) gives 3.
  if (PyArray_NDIM(a->values) == 0) {
    PyErr_SetString(PyExc_TypeError, "len() of unsized object");
    return -1;
  }
  return PyArray_DIM(a->values, 0);
}

PyObject* iterate(PyObject* self) noexcept {
  if (PyArray_NDIM(as_array(self)->values) == 0) {
    PyErr_SetString(PyExc_TypeError, "iteration over a 0-d array");
    return nullptr;
  }
  return PySeqIter_New(self);
}

// NumPy's printing of the values, then the unit as Quarmel prints it: "[1. 2. 3.] [km/hr]".
PyObject* text(PyObject* self) noexcept {
  // Serves both str and repr. Invalid bytes in the unit's rendering are replaced rather than
  // failing the print, and a single space separates it from NumPy's text.
  return boundary([&]() -> PyObject* {
    ArrayObject* a = as_array(self);
    Ref values = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(a->values)));
    if (!values) return nullptr;
    std::string unit(1, ' ');
    unit += unit::as_string(*a->unit);
    Ref tail = Ref::steal(new_str(unit, "replace"));
    if (!tail) return nullptr;
    return PyUnicode_Concat(values.get(), tail.get());
  });
}

// The position of each parameter here is the index into the Args the method receives.
constexpr Param kOtherParams[] = {{"other"}};
constexpr Param kAsNumberParams[] = {{"other", "None"}, {"scale", "False"}};
constexpr Param kArrayParams[] = {{"dtype", "None"}, {"copy", "None"}};
constexpr MethodSpec kAsUnit{kType, "as_unit", Kind::Instance, kOtherParams, doc::kAsUnit};
constexpr MethodSpec kAsNumber{kType, "as_number", Kind::Instance, kAsNumberParams, doc::kAsNumber};
constexpr MethodSpec kArray{kType, "__array__", Kind::Instance, kArrayParams, doc::kArray};
constexpr MethodSpec kIsCompatible{kType, "is_compatible", Kind::Instance, kOtherParams,
                                   doc::kIsCompatible};

// The test is delegated to the one Quarmel uses, so the accepted types and errors match.
PyObject* is_compatible(ArrayObject* self, const Args& args) {
  return quantity::compatible_with(*self->unit, args[0]);
}

PyObject* as_unit(ArrayObject* self, const Args& args) {
  auto target = unit_argument(args[0], "other");
  if (!target) return nullptr;
  // Always a new array, even when the target is the current unit.
  Ref v = converted(self->values, *self->unit, **target);
  if (!v) return nullptr;
  return new_array(std::move(v), std::move(*target));
}

PyObject* as_number(ArrayObject* self, const Args& args) {
  // With no other, the stored ndarray is returned and shared, not copied.
  if (!args[0] || args[0] == Py_None) {
    return Py_NewRef(reinterpret_cast<PyObject*>(self->values));
  }
  auto other = quantity::unit_operand_argument(args[0], "other");
  if (!other) return nullptr;
  bool scale = false;
  if (args[1]) {
    const int truth = PyObject_IsTrue(args[1]);
    if (truth < 0) return nullptr;
    scale = truth == 1;
  }
  auto c = core::plan_conversion(*self->unit, *other->quantity.unit);
  if (!c) return raise_failure(c);
  // As Quarmel.as_number: the converted value, divided by other's value or by 1.
  const double divisor = scale ? other->quantity.value : 1.0;
  Operand values;
  // The array is borrowed. The divisor is a scalar operand that evaluate2 applies to every element
  // with step 0.
  values.array = Ref::borrow(reinterpret_cast<PyObject*>(self->values));
  Operand by;
  by.value = divisor;
  const quarmel::quantity::formula::Conversion exact{};
  return evaluate2(values, by, NPY_DOUBLE,
                   [&](In v, In d, Out out, std::size_t n) {
                     kernels::convert(*c, v, out, n);
                     // The division reads back the converted values from `out` and writes the
                     // results in place.
                     kernels::divide(exact, In{out.data, out.step}, d, out, n);
                   })
      .release();
}

// The values as a plain ndarray, for np.asarray and friends: the unit is dropped.
PyObject* dunder_array(ArrayObject* self, const Args& args) {
  PyObject* values = reinterpret_cast<PyObject*>(self->values);
  PyObject* dtype = args[0] && args[0] != Py_None ? args[0] : nullptr;
  // Only the True object asks for a copy. None, False and any other value share the stored array.
  const bool copy = args[1] && args[1] == Py_True;
  if (!dtype) {
    if (!copy) return Py_NewRef(values);
    return PyArray_NewCopy(self->values, NPY_KEEPORDER);
  }
  // An object array is one of Quarmels, so its elements keep the unit.
  PyArray_Descr* descr = nullptr;
  // A new reference to the descriptor is produced; it is released as soon as its type_num has been
  // read.
  if (!PyArray_DescrConverter(dtype, &descr)) return nullptr;
  const bool objects = descr->type_num == NPY_OBJECT;
  Py_DECREF(descr);
  if (objects) {
    // Building Quarmel objects always copies, so an explicit copy=False is refused with NumPy's
    // own message.
    if (args[1] == Py_False) {
      PyErr_SetString(PyExc_ValueError,
                      "Unable to avoid copy while creating an array as requested.");
      return nullptr;
    }
    return quarmel_objects(self);
  }
  // ndarray's own __array__ on the values: a cast as astype does it (float64 to int
  // truncates), and copy=False refused with NumPy's error when a cast must copy.
  Ref method = Ref::steal(PyObject_GetAttrString(values, "__array__"));
  if (!method) return nullptr;
  Ref positional = Ref::steal(PyTuple_Pack(1, dtype));
  if (!positional) return nullptr;
  Ref keywords = Ref::steal(Py_BuildValue("{s:O}", "copy", args[1] ? args[1] : Py_None));
  if (!keywords) return nullptr;
  return PyObject_Call(method.get(), positional.get(), keywords.get());
}

// Truth comes from NumPy: a one-element array is true when its value is nonzero, and larger arrays
// get NumPy's ambiguity ValueError.
int truth(PyObject* self) noexcept {
  return PyObject_IsTrue(reinterpret_cast<PyObject*>(as_array(self)->values));
}

// This type's four methods come first, then the groups added below; the null entry closes the
// table.
std::vector<PyMethodDef> make_methods() {
  std::vector<PyMethodDef> methods = {
      method_entry<kAsUnit, as_unit>(),
      method_entry<kAsNumber, as_number>(),
      method_entry<kArray, dunder_array>(),
      method_entry<kIsCompatible, is_compatible>(),
  };
  add_quantity_methods(methods);
  add_ufunc_methods(methods);
  add_function_methods(methods);
  add_pickling_methods(methods);
  add_ndarray_methods(methods);
  methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  return methods;
}

// The slots share text for str and repr and length for both the mapping and sequence protocols.
// Hash is explicitly unhashable. With no BASETYPE flag the type cannot be subclassed, and
// IMMUTABLETYPE blocks setting its attributes from Python.
PyType_Spec* type_spec() {
  // Static, because tp_methods points into this vector, which must outlive the type; it is built
  // on the first call.
  static std::vector<PyMethodDef> methods = make_methods();
  // clang-format off
  static PyType_Slot slots[] = {
      {Py_tp_doc,             const_cast<char*>(doc::kClass)},
      {Py_tp_new,             function_pointer(tp_new)},
      {Py_tp_dealloc,         function_pointer(dealloc)},
      {Py_tp_methods,         methods.data()},
      {Py_tp_getset,          kGetSet},
      {Py_tp_str,             function_pointer(text)},
      {Py_tp_repr,            function_pointer(text)},
      {Py_tp_hash,            function_pointer(PyObject_HashNotImplemented)},
      {Py_tp_richcompare,     function_pointer(richcompare)},
      {Py_tp_iter,            function_pointer(iterate)},
      {Py_mp_length,          function_pointer(length)},
      {Py_mp_subscript,       function_pointer(subscript)},
      {Py_mp_ass_subscript,   function_pointer(assign_subscript)},
      {Py_sq_length,          function_pointer(length)},
      {Py_sq_item,            function_pointer(sequence_item)},
      {Py_nb_bool,            function_pointer(truth)},
      {Py_nb_positive,        function_pointer(nb_positive)},
      {Py_nb_negative,        function_pointer(nb_negative)},
      {Py_nb_absolute,        function_pointer(nb_absolute)},
      {Py_nb_add,             function_pointer(nb_add)},
      {Py_nb_subtract,        function_pointer(nb_subtract)},
      {Py_nb_multiply,        function_pointer(nb_multiply)},
      {Py_nb_true_divide,     function_pointer(nb_true_divide)},
      {Py_nb_power,           function_pointer(nb_power)},
      {Py_nb_matrix_multiply, function_pointer(nb_matrix_multiply)},
      {0, nullptr},
  };
  // clang-format on
  static PyType_Spec spec = {"quarmel.QuarmelArray", sizeof(ArrayObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots};
  return &spec;
}

}  // namespace

PyTypeObject* array_type() noexcept {
  // Two threads can both miss here and each create a type. The compare-exchange publishes the
  // first one, and the loser drops its own type and uses the winner's.
  PyTypeObject* type = detail::array_type.load(std::memory_order_acquire);
  if (type) return type;
  type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(type_spec()));
  if (!type) return nullptr;
  // Calls of the type skip the argument tuple and dictionary. Set before the type is
  // published, so every thread sees it.
  type->tp_vectorcall = vectorcall_new;
  PyTypeObject* expected = nullptr;
  if (!detail::array_type.compare_exchange_strong(expected, type, std::memory_order_acq_rel)) {
    Py_DECREF(type);
    type = expected;
  }
  return type;
}

// Returns null when the type cannot be created. Otherwise make takes ownership of both values and
// unit.
PyObject* new_array(Ref values, unit::UnitRef unit) noexcept {
  PyTypeObject* type = array_type();
  if (!type) return nullptr;
  return make(type, std::move(values), std::move(unit));
}

}  // namespace quarmel::module::array
