// Bodies of the Quarmel methods and slots; quarmel_type.cc wires them into the type.
#pragma once

#include <string>

#include "module/args.hh"
#include "module/records.hh"

namespace quarmel::module::quantity {

// The engine these methods put a Python face on.
namespace core = quarmel::quantity;

using module::Args;
using module::QuarmelObject;

// Class methods (constructors).
PyObject* unit(PyObject* cls, const Args& args);
PyObject* constant(PyObject* cls, const Args& args);
PyObject* parse(PyObject* cls, const Args& args);
PyObject* empty(PyObject* cls);
PyObject* custom(PyObject* cls, const Args& args);
PyObject* define(PyObject* cls, const Args& args);

// Conversion and simplification. simplify, simplify_inplace, str and repr run
// core work that may release the interpreter lock (module/lock_release.hh);
// these are the results that work turns into.
PyObject* as_unit(QuarmelObject* self, const Args& args);
PyObject* as_number(QuarmelObject* self, const Args& args);
PyObject* as_unitless(QuarmelObject* self);
PyObject* as_base_units(QuarmelObject* self);
PyObject* to_compact(QuarmelObject* self);
PyObject* new_quantity(QuarmelRecord&& record);
PyObject* new_none(error::Done);
PyObject* new_text(std::string&& text);

// Arithmetic.
PyObject* div_method(QuarmelObject* self, const Args& args);
PyObject* rdiv_method(QuarmelObject* self, const Args& args);
PyObject* exp(QuarmelObject* self);
PyObject* log(QuarmelObject* self);
PyObject* log10(QuarmelObject* self);
PyObject* nb_add(PyObject* a, PyObject* b) noexcept;
PyObject* nb_subtract(PyObject* a, PyObject* b) noexcept;
PyObject* nb_multiply(PyObject* a, PyObject* b) noexcept;
PyObject* nb_true_divide(PyObject* a, PyObject* b) noexcept;
PyObject* nb_power(PyObject* a, PyObject* b, PyObject* modulus) noexcept;
PyObject* negative(QuarmelObject* self);
PyObject* positive(QuarmelObject* self);
PyObject* absolute(QuarmelObject* self);

// Comparison.
PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept;

// Display, rounding and numbers.
PyObject* format(QuarmelObject* self,
                 const Args& args);  // __format__: the number as float formats it
PyObject* latex(QuarmelObject* self);
PyObject* descriptive(QuarmelObject* self);
PyObject* round(QuarmelObject* self, const Args& args);
PyObject* round_sfig(QuarmelObject* self, const Args& args);
PyObject* as_int(QuarmelObject* self);
PyObject* as_float(QuarmelObject* self);
// bool(): a complete slot (1 true, 0 false, -1 raised) that takes its own hold.
int is_nonzero(PyObject* self) noexcept;

// A new Quarmel from a core result, or null with its failure raised.
PyObject* new_or_raise(error::Result<QuarmelRecord>&& r);
// A float from a core result, or null with its failure raised.
PyObject* float_or_raise(const error::Result<double>& r);

}  // namespace quarmel::module::quantity
