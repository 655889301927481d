// NumPy's ufunc protocol, shared by QuarmelArray and Quarmel: one __array_ufunc__ that
// reads every input itself, so it serves whichever of the two NumPy asks.
#pragma once

#include "module/python.hh"

namespace quarmel::module::array {

// The method-table entry of __array_ufunc__. Making it loads nothing: NumPy's C API is
// loaded when NumPy first calls the method (NumPy is imported by then).
PyMethodDef ufunc_method_def();

// The method-table entry of Quarmel's __array_function__ (functions.cc): the same table
// of unit rules as QuarmelArray's.
PyMethodDef function_method_def();

}  // namespace quarmel::module::array
