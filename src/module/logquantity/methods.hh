// Bodies of the LogQuarmel methods and slots; log_quarmel_type.cc wires them into the type.
#pragma once

#include "module/args.hh"
#include "module/records.hh"

namespace quarmel::module::logquantity {

// The engine these methods put a Python face on.
namespace core = quarmel::logquantity;

using module::Args;
using module::LogQuarmelObject;

// Construction, conversion, export and display. Bodies run with the access the
// wiring takes on self and inside the C++ boundary.
PyObject* unit(PyObject* cls, const Args& args);
PyObject* as_unit(LogQuarmelObject* self, const Args& args);
PyObject* as_number(LogQuarmelObject* self, const Args& args);
PyObject* as_unitless(LogQuarmelObject* self);  // also float()
PyObject* as_int(LogQuarmelObject* self);
PyObject* round(LogQuarmelObject* self, const Args& args);
PyObject* round_sfig(LogQuarmelObject* self, const Args& args);
PyObject* text(LogQuarmelObject* self);                      // str() and repr()
PyObject* format(LogQuarmelObject* self, const Args& args);  // __format__

// Unary operators and the named arithmetic methods.
PyObject* negative(LogQuarmelObject* self);
PyObject* positive(LogQuarmelObject* self);
PyObject* absolute(LogQuarmelObject* self);
PyObject* div(LogQuarmelObject* self, const Args& args);
PyObject* rdiv(LogQuarmelObject* self, const Args& args);
PyObject* exp(LogQuarmelObject* self);
PyObject* log(LogQuarmelObject* self);
PyObject* log10(LogQuarmelObject* self);

// Complete slot functions: they take their own borrows (an operator skips an
// operand it cannot borrow) and never let a C++ exception out.
PyObject* add(PyObject* a, PyObject* b) noexcept;
PyObject* subtract(PyObject* a, PyObject* b) noexcept;
PyObject* multiply(PyObject* a, PyObject* b) noexcept;
PyObject* true_divide(PyObject* a, PyObject* b) noexcept;
PyObject* power(PyObject* a, PyObject* b, PyObject* modulus) noexcept;
PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept;

}  // namespace quarmel::module::logquantity
