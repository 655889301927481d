// The operands of array operations: QuarmelArrays, ndarrays of real numbers (without
// unit), and whatever a Quarmel operation takes (quantities, numbers, unit texts).
#pragma once

#include <optional>

#include "module/array/array_object.hh"
#include "quantity/record.hh"

namespace quarmel::module::array {

// One operand, read once: its unit, and either an array of float64 values (aligned,
// native order) or one value. Nothing refers back to a Quarmel operand.
struct Operand {
  unit::UnitRef unit;
  Ref array;              // null for a single value
  double value = 0.0;     // the single value
  bool quantity = false;  // has a unit of its own (a plain number or ndarray has not)

  bool is_array() const noexcept { return static_cast<bool>(array); }
  PyArrayObject* ndarray() const noexcept { return reinterpret_cast<PyArrayObject*>(array.get()); }
  quantity::QuarmelRecord record() const { return quantity::QuarmelRecord{unit, value}; }
};

// What an operator slot makes of an object: an operand; nothing with no exception when
// the object is of no kind an array operation takes (the slot answers NotImplemented);
// nothing with an exception for a refused quantity or an array that holds no real numbers.
std::optional<Operand> slot_operand(PyObject* o);

// float64 values of an ndarray or array-like of real numbers: the same array when it is
// already float64, aligned and native; a copy for integers, booleans and other floats.
// TypeError for complex, object, string and other dtypes. With `copy`, always a copy.
Ref float64_values(PyObject* o, bool copy);

// The items of a list or tuple as a tuple: a list is copied (under its lock where there
// is no GIL), so that another thread changing it cannot free an item while it is read.
Ref items_of(PyObject* o);

}  // namespace quarmel::module::array
