// Reading the operands of array operations.
#include "module/array/operands.hh"

#include <cstring>

#include "module/quantity/coercion.hh"

namespace quarmel::module::array {

namespace {

bool descends_from_ndarray(PyTypeObject* type) noexcept {
  PyObject* mro = type->tp_mro;
  if (!mro || !PyTuple_Check(mro)) return false;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
    auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
    if (std::strcmp(base->tp_name, "numpy.ndarray") == 0) return true;
  }
  return false;
}

bool real_kind(char kind) noexcept {
  return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
}

Ref refuse_dtype(PyArray_Descr* descr) {
  Ref text = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(descr)));
  if (!text) return Ref();
  PyErr_Format(PyExc_TypeError,
               "QuarmelArray values must be real numbers (bool, integer or float), not %U",
               text.get());
  return Ref();
}

// Whether the array can be used as it is: float64, aligned, native order.
bool usable_as_is(PyArrayObject* a) noexcept {
  return PyArray_TYPE(a) == NPY_DOUBLE && PyArray_ISALIGNED(a) && PyArray_ISNOTSWAPPED(a);
}

}  // namespace

bool is_ndarray(PyObject* o) noexcept {
  if (numpy_loaded()) return PyArray_Check(o);
  if (!descends_from_ndarray(Py_TYPE(o))) return false;
  if (!ensure_numpy()) {
    PyErr_Clear();  // an ndarray exists, so NumPy imports; this cannot fail but by memory
    return false;
  }
  return PyArray_Check(o);
}

bool is_numpy_number(PyObject* o) noexcept {
  if (!numpy_loaded()) {
    // Only a type of NumPy's own can be one; other objects never load the API.
    if (std::strncmp(Py_TYPE(o)->tp_name, "numpy.", 6) != 0) return false;
    if (!ensure_numpy()) {
      PyErr_Clear();
      return false;
    }
  }
  return PyArray_IsScalar(o, Number) || PyArray_IsScalar(o, Bool);
}

Ref float64_values(PyObject* o, bool copy) {
  if (!ensure_numpy()) return Ref();
  Ref any;
  if (PyArray_Check(o)) {
    any = Ref::borrow(o);
  } else {
    any = Ref::steal(PyArray_FromAny(o, nullptr, 0, 0, 0, nullptr));
    if (!any) return Ref();
    copy = false;  // already a new array, unless o exported its own memory
  }
  auto* a = reinterpret_cast<PyArrayObject*>(any.get());
  if (!real_kind(PyArray_DESCR(a)->kind)) return refuse_dtype(PyArray_DESCR(a));
  if (usable_as_is(a) && !copy) {
    // A subclass (a matrix, a masked array) would bring its own behaviour along.
    if (PyArray_CheckExact(any.get())) return any;
    return Ref::steal(PyArray_View(a, nullptr, &PyArray_Type));
  }
  return Ref::steal(PyArray_CastToType(a, PyArray_DescrFromType(NPY_DOUBLE), 0));
}

std::optional<Operand> slot_operand(PyObject* o) {
  if (is_quarmel_array(o)) {
    ArrayObject* a = as_array(o);
    Operand op;
    op.unit = a->unit;
    op.array = Ref::borrow(reinterpret_cast<PyObject*>(a->values));
    op.quantity = true;
    return op;
  }
  auto scalar = quantity::quiet_unit_operand(o);
  if (scalar.operand) {
    Operand op;
    op.value = scalar.operand->quantity.value;
    op.unit = std::move(scalar.operand->quantity.unit);
    op.quantity = module::is_quarmel(o);
    return op;
  }
  if (scalar.refused) return std::nullopt;
  const bool ndarray = is_ndarray(o);
  if (ndarray) {
    auto* a = reinterpret_cast<PyArrayObject*>(o);
    if (PyArray_TYPE(a) == NPY_OBJECT && PyArray_SIZE(a) == 1) {
      // An object array of one element holding a Quarmel stands for that quantity, in the
      // array's shape: array libraries (xarray) keep a reduction to one value, which NumPy
      // gives as a Quarmel, that way, and broadcast it so (`d - d.mean()`). The item is
      // read as a new reference.
      Ref item = Ref::steal(PyArray_GETITEM(a, PyArray_BYTES(a)));
      if (!item) return std::nullopt;
      if (module::is_quarmel(item.get())) {
        auto op = slot_operand(item.get());
        if (!op) return std::nullopt;
        op->array = Ref::steal(PyArray_SimpleNew(PyArray_NDIM(a), PyArray_DIMS(a), NPY_DOUBLE));
        if (!op->array) return std::nullopt;
        *static_cast<double*>(PyArray_DATA(op->ndarray())) = op->value;
        return op;
      }
    }
  }
  // NumPy's booleans are no numpy.number, but arrays take them as they take bool arrays.
  if (ndarray || is_numpy_number(o)) {
    Operand op;
    op.array = float64_values(o, false);
    if (!op.array) return std::nullopt;
    if (PyArray_NDIM(op.ndarray()) == 0 && !ndarray) {
      // A NumPy number (np.int64(2), np.float32(0.5)) is a plain number, not an array.
      op.value = *static_cast<const double*>(PyArray_DATA(op.ndarray()));
      op.array = Ref();
    }
    return op;
  }
  return std::nullopt;
}

Ref items_of(PyObject* o) {
  if (PyTuple_Check(o)) return Ref::borrow(o);
  return Ref::steal(PyList_AsTuple(o));
}

}  // namespace quarmel::module::array
