// Element-wise arithmetic and comparison of QuarmelArrays: the number slots, and the same
// operations for NumPy's ufunc protocol and for Quarmel operands meeting arrays.
#pragma once

#include "module/array/operands.hh"

namespace quarmel::module::array {

enum class BinaryOp { Add, Subtract, Multiply, Divide, Power };

// The operation on two operands, the left one written first. The quantity operand
// (a QuarmelArray or a Quarmel, the left one when both are) is self, as for Quarmel:
// sums and comparisons count the other operand in self's unit. A QuarmelArray when either
// operand is an array, a Quarmel otherwise. Null with an exception set on failure.
PyObject* binary(BinaryOp op, const Operand& left, const Operand& right) noexcept;
// left OP right under a rich-comparison code: a boolean ndarray (or a bool).
PyObject* compare(const Operand& left, const Operand& right, int op) noexcept;

// The number slots: NotImplemented for operands of other kinds.
PyObject* nb_add(PyObject* a, PyObject* b) noexcept;
PyObject* nb_subtract(PyObject* a, PyObject* b) noexcept;
PyObject* nb_multiply(PyObject* a, PyObject* b) noexcept;
PyObject* nb_true_divide(PyObject* a, PyObject* b) noexcept;
PyObject* nb_power(PyObject* a, PyObject* b, PyObject* modulus) noexcept;
PyObject* nb_matrix_multiply(PyObject* a, PyObject* b) noexcept;
PyObject* nb_negative(PyObject* a) noexcept;
PyObject* nb_positive(PyObject* a) noexcept;
PyObject* nb_absolute(PyObject* a) noexcept;
PyObject* richcompare(PyObject* a, PyObject* b, int op) noexcept;

// For Quarmel's own slots: whether the other operand is an array (a QuarmelArray or an
// ndarray) or a NumPy number, so that the array operation answers instead of the scalar
// one (a NumPy number with a Quarmel gives what a Python number gives: a Quarmel or a bool).
bool is_array_operand(PyObject* o) noexcept;
PyObject* slot_binary(BinaryOp op, PyObject* a, PyObject* b) noexcept;

}  // namespace quarmel::module::array
