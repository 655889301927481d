// The QuarmelArray object: a float64 NumPy array and the unit every element is counted in.
#pragma once

#include <atomic>

#include "module/array/numpy_api.hh"
#include "module/pyref.hh"
#include "unit/shared_collection.hh"

namespace quarmel::module::array {

// Both fields are set when the object is made and never change: a thread that holds
// the object reads them without any access flag, and values are never paired with
// another unit. An operation that would change the unit makes a new object. The array
// is aligned, in native byte order, and may be a view sharing memory with others (as
// NumPy's views do); writes into that memory from several threads are the program's
// own race, as in NumPy, and change values only.
struct ArrayObject {
  PyObject_HEAD
  PyArrayObject* values;  // owned
  unit::UnitRef unit;
};

PyTypeObject* array_type() noexcept;

namespace detail {
extern std::atomic<PyTypeObject*> array_type;
}  // namespace detail

inline bool is_quarmel_array(PyObject* o) noexcept {
  PyTypeObject* t = detail::array_type.load(std::memory_order_acquire);
  return t && Py_IS_TYPE(o, t);
}
inline ArrayObject* as_array(PyObject* o) noexcept { return reinterpret_cast<ArrayObject*>(o); }

// A new QuarmelArray holding `values` (a float64 ndarray, aligned and in native order;
// the reference is taken over) in `unit`. Null with an exception set on failure.
PyObject* new_array(Ref values, unit::UnitRef unit) noexcept;

// An ndarray (or subclass) of any dtype. Loads NumPy's C API when o's type descends from
// numpy.ndarray and the API is not loaded yet; false (no exception) for anything else.
bool is_ndarray(PyObject* o) noexcept;

// A NumPy number or boolean (np.int64(2), np.float32(0.5), np.True_); np.float64 too,
// though a Quarmel takes that as the float it derives from. Loads the C API as is_ndarray.
bool is_numpy_number(PyObject* o) noexcept;

}  // namespace quarmel::module::array
