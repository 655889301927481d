// Loading NumPy's C API on first use, once per process, whichever threads ask.
#define QUARMEL_LOADS_NUMPY_API
#include "module/array/numpy_api.hh"

#include <atomic>

#include "module/pyref.hh"
#include "module/raise.hh"

namespace quarmel::module::array {

namespace {

std::atomic<bool> g_loaded{false};

#if PY_VERSION_HEX >= 0x030D0000
// Taken only by threads that find the table not yet loaded. A PyMutex detaches the
// waiting thread from the interpreter, so a thread importing NumPy (which may itself
// wait for the import lock, or for a stop-the-world pause) never deadlocks with it.
PyMutex g_loading = {};
struct LoadingLock {
  LoadingLock() noexcept { PyMutex_Lock(&g_loading); }
  ~LoadingLock() { PyMutex_Unlock(&g_loading); }
  LoadingLock(const LoadingLock&) = delete;
  LoadingLock& operator=(const LoadingLock&) = delete;
};
#else
// Interpreters before 3.13 always hold the GIL here. Two threads may both import (the
// import releases the GIL), and both store the same table: nothing to guard.
struct LoadingLock {};
#endif

// ImportError naming numpy, with the failure of its import as the cause. _import_array()
// itself would let a ModuleNotFoundError about "numpy" or a RuntimeError about an
// incompatible build through unexplained; import_array() would print and replace it.
void raise_numpy_missing() noexcept {
  Ref cause = Ref::steal(fetch_exception());
  Ref message =
      Ref::steal(PyUnicode_FromString("QuarmelArray needs numpy >= 2, which could not be imported "
                                      "(pip install numpy); quarmel's scalars work without it"));
  if (!message) return;
  Ref error = Ref::steal(PyObject_CallOneArg(PyExc_ImportError, message.get()));
  if (!error) return;
  if (cause) {
    PyException_SetContext(error.get(), Py_NewRef(cause.get()));
    PyException_SetCause(error.get(), cause.release());
  }
  PyErr_SetObject(PyExc_ImportError, error.get());
}

[[gnu::noinline, gnu::cold]] bool load() noexcept {
  [[maybe_unused]] LoadingLock lock;
  if (g_loaded.load(std::memory_order_acquire)) return true;
  if (_import_array() < 0) {
    raise_numpy_missing();
    return false;
  }
  g_loaded.store(true, std::memory_order_release);
  return true;
}

}  // namespace

bool ensure_numpy() noexcept {
  if (g_loaded.load(std::memory_order_acquire)) return true;
  return load();
}

bool numpy_loaded() noexcept { return g_loaded.load(std::memory_order_acquire); }

}  // namespace quarmel::module::array
