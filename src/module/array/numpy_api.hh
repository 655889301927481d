// The one way into NumPy's C API. NumPy is needed by arrays alone, so its function table
// is loaded on first use (ensure_numpy), never when the module is imported.
#pragma once

#include "module/python.hh"

#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL quarmel_numpy_api
#ifndef QUARMEL_LOADS_NUMPY_API
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

namespace quarmel::module::array {

// True once NumPy's C API is usable. Otherwise false with ImportError set, naming numpy
// and chained to the error that importing it raised. Thread-safe; cheap after the first call.
bool ensure_numpy() noexcept;

// True when NumPy's C API has been loaded (no attempt to load it).
bool numpy_loaded() noexcept;

}  // namespace quarmel::module::array
