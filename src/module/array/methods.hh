// The method tables of QuarmelArray, one part per file: the type's table is their union.
#pragma once

#include <vector>

#include "module/args.hh"
#include "module/array/array_object.hh"

namespace quarmel::module::array {

// A method of QuarmelArray with a parameter table: matched arguments, then the body inside
// the C++ boundary. The array's fields never change, so no access flag is taken.
template <const MethodSpec& spec, PyObject* (*body)(ArrayObject*, const Args&)>
PyObject* array_method(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                       PyObject* kwnames) noexcept {
  Args matched;
  if (!match_arguments(spec, args, nargsf, kwnames, matched)) return nullptr;
  return boundary([&] { return body(as_array(self), matched); });
}

template <const MethodSpec& spec, PyObject* (*body)(ArrayObject*, const Args&)>
PyMethodDef method_entry() {
  return method_def(spec, function_pointer(array_method<spec, body>),
                    METH_FASTCALL | METH_KEYWORDS);
}

// The quantity methods (simplify, latex, rounding, format, ...): quantity_methods.cc.
void add_quantity_methods(std::vector<PyMethodDef>& methods);
// __array_ufunc__: ufunc.cc.
void add_ufunc_methods(std::vector<PyMethodDef>& methods);
// __array_function__: functions.cc.
void add_function_methods(std::vector<PyMethodDef>& methods);
// Pickling and copying: pickling.cc.
void add_pickling_methods(std::vector<PyMethodDef>& methods);
// The ndarray methods duck-array libraries call directly (transpose, astype, sum, ...):
// ndarray_methods.cc.
void add_ndarray_methods(std::vector<PyMethodDef>& methods);
// A new object ndarray of the array's shape holding one Quarmel per element, in the array's
// unit (__array__(dtype=object), tolist): ndarray_methods.cc.
PyObject* quarmel_objects(ArrayObject* self);

}  // namespace quarmel::module::array
