// Bodies of the Quarmel methods and slots; quarmel_type.cc wires them into the type.
#pragma once

#include <string>

#include "module/args.hh"
#include "module/records.hh"
#include "unit/simplify.hh"

namespace quarmel::quantity {

using module::Args;
using module::QuarmelObject;

// Class methods (constructors).
PyObject* unit(PyObject* cls, const Args& args);
PyObject* constant(PyObject* cls, const Args& args);
PyObject* empty(PyObject* cls);
PyObject* custom(PyObject* cls, const Args& args);

// Conversion and simplification.
PyObject* as_unit(QuarmelObject* self, const Args& args);
PyObject* as_number(QuarmelObject* self, const Args& args);
PyObject* as_unitless(QuarmelObject* self);
PyObject* as_base_units(QuarmelObject* self);
// The work of simplify and simplify_inplace, which may release the interpreter
// lock (module/lock_release.hh), and the results they turn into.
error::Result<QuarmelRecord> simplify_internal(const QuarmelRecord& record,
                                               const unit::StepAside& step_aside);
error::Result<error::Done> simplify_inplace_internal(QuarmelRecord& record,
                                                     const unit::StepAside& step_aside);
PyObject* new_quantity(QuarmelRecord&& record);
PyObject* new_none(error::Done);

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
// The text of str and repr: normalises in place, then shows the fully simplified
// unit; may release the interpreter lock like simplify.
error::Result<std::string> text_internal(QuarmelRecord& record, const unit::StepAside& step_aside);
PyObject* new_text(std::string&& text);
PyObject* format(QuarmelObject* self,
                 const Args& args);  // __format__: the number as float formats it
PyObject* latex(QuarmelObject* self);
PyObject* descriptive(QuarmelObject* self);
PyObject* round(QuarmelObject* self, const Args& args);
PyObject* round_sfig(QuarmelObject* self, const Args& args);
PyObject* as_int(QuarmelObject* self);
PyObject* as_float(QuarmelObject* self);

}  // namespace quarmel::quantity
