// Running an element-wise loop over operands broadcast together, into a new ndarray.
#pragma once

#include "array/kernels.hh"
#include "module/array/operands.hh"

namespace quarmel::module::array {

using quarmel::array::In;
using quarmel::array::Out;

// Above this many elements a loop runs with the thread detached from the interpreter,
// as NumPy's own loops do: other threads run (and, without the GIL, a stop-the-world
// pause need not wait for the loop).
inline constexpr npy_intp kDetachAbove = npy_intp{1} << 15;

namespace detail {

// A 0-d float64 array holding one value: the general path broadcasts arrays only.
Ref zero_dimensional(double value) noexcept;

// The general path: NumPy's iterator broadcasts the inputs (arrays, aligned float64) and
// allocates the output of `out_type`; `loop(data, strides, n)` runs on each inner run.
template <class Loop>
Ref iterate(PyArrayObject** inputs, int count, int out_type, Loop&& loop) noexcept {
  PyArrayObject* ops[3] = {inputs[0], count > 1 ? inputs[1] : nullptr, nullptr};
  npy_uint32 op_flags[3] = {NPY_ITER_READONLY, NPY_ITER_READONLY, NPY_ITER_READONLY};
  op_flags[count] = NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE;
  PyArray_Descr* dtypes[3] = {PyArray_DescrFromType(NPY_DOUBLE), PyArray_DescrFromType(NPY_DOUBLE),
                              PyArray_DescrFromType(NPY_DOUBLE)};
  Py_DECREF(dtypes[count]);
  dtypes[count] = PyArray_DescrFromType(out_type);
  NpyIter* it = NpyIter_MultiNew(count + 1, ops, NPY_ITER_EXTERNAL_LOOP | NPY_ITER_ZEROSIZE_OK,
                                 NPY_KEEPORDER, NPY_NO_CASTING, op_flags, dtypes);
  for (PyArray_Descr* d : dtypes) Py_DECREF(d);
  if (!it) return Ref();
  if (NpyIter_GetIterSize(it) > 0) {
    NpyIter_IterNextFunc* next = NpyIter_GetIterNext(it, nullptr);
    if (!next) {
      NpyIter_Deallocate(it);
      return Ref();
    }
    char** data = NpyIter_GetDataPtrArray(it);
    npy_intp* strides = NpyIter_GetInnerStrideArray(it);
    npy_intp* size = NpyIter_GetInnerLoopSizePtr(it);
    const bool detach = NpyIter_GetIterSize(it) > kDetachAbove;
    PyThreadState* saved = detach ? PyEval_SaveThread() : nullptr;
    do {
      loop(data, strides, static_cast<std::size_t>(*size));
    } while (next(it));
    if (saved) PyEval_RestoreThread(saved);
  }
  Ref out = Ref::borrow(reinterpret_cast<PyObject*>(NpyIter_GetOperandArray(it)[count]));
  NpyIter_Deallocate(it);
  return out;
}

inline bool contiguous(PyArrayObject* a) noexcept { return PyArray_IS_C_CONTIGUOUS(a); }

inline bool same_shape(PyArrayObject* a, PyArrayObject* b) noexcept {
  return PyArray_NDIM(a) == PyArray_NDIM(b) &&
         PyArray_CompareLists(PyArray_DIMS(a), PyArray_DIMS(b), PyArray_NDIM(a));
}

// Runs `body` with the thread detached when the run is long.
template <class Body>
void run(npy_intp n, Body&& body) noexcept {
  if (n > kDetachAbove) {
    PyThreadState* saved = PyEval_SaveThread();
    body();
    PyEval_RestoreThread(saved);
  } else {
    body();
  }
}

}  // namespace detail

// `kernel(In, In, Out, n)` over two operands (at least one an array) broadcast together.
template <class Kernel>
Ref evaluate2(const Operand& a, const Operand& b, int out_type, Kernel&& kernel) noexcept {
  const std::ptrdiff_t out_step = out_type == NPY_BOOL ? 1 : 8;
  PyArrayObject* only = a.is_array() ? a.ndarray() : b.ndarray();
  // The common shapes, without NumPy's iterator: equal C-contiguous shapes, or one
  // C-contiguous array and one value.
  const bool both = a.is_array() && b.is_array();
  if (detail::contiguous(only) &&
      (!both || (detail::contiguous(a.ndarray() == only ? b.ndarray() : a.ndarray()) &&
                 detail::same_shape(a.ndarray(), b.ndarray())))) {
    Ref out = Ref::steal(PyArray_SimpleNew(PyArray_NDIM(only), PyArray_DIMS(only), out_type));
    if (!out) return out;
    auto* o = reinterpret_cast<PyArrayObject*>(out.get());
    const npy_intp n = PyArray_SIZE(only);
    const In ia = a.is_array() ? In{PyArray_BYTES(a.ndarray()), 8}
                               : In{reinterpret_cast<const char*>(&a.value), 0};
    const In ib = b.is_array() ? In{PyArray_BYTES(b.ndarray()), 8}
                               : In{reinterpret_cast<const char*>(&b.value), 0};
    detail::run(n, [&] { kernel(ia, ib, Out{PyArray_BYTES(o), out_step}, std::size_t(n)); });
    return out;
  }
  Ref held[2];
  PyArrayObject* inputs[2];
  const Operand* operands[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    if (operands[i]->is_array()) {
      inputs[i] = operands[i]->ndarray();
    } else {
      held[i] = detail::zero_dimensional(operands[i]->value);
      if (!held[i]) return Ref();
      inputs[i] = reinterpret_cast<PyArrayObject*>(held[i].get());
    }
  }
  return detail::iterate(inputs, 2, out_type, [&](char** data, npy_intp* strides, std::size_t n) {
    kernel(In{data[0], strides[0]}, In{data[1], strides[1]}, Out{data[2], strides[2]}, n);
  });
}

// `kernel(In, Out, n)` over one array, into a new float64 array of its shape.
template <class Kernel>
Ref evaluate1(PyArrayObject* a, Kernel&& kernel) noexcept {
  if (detail::contiguous(a)) {
    Ref out = Ref::steal(PyArray_SimpleNew(PyArray_NDIM(a), PyArray_DIMS(a), NPY_DOUBLE));
    if (!out) return out;
    auto* o = reinterpret_cast<PyArrayObject*>(out.get());
    const npy_intp n = PyArray_SIZE(a);
    detail::run(n,
                [&] { kernel(In{PyArray_BYTES(a), 8}, Out{PyArray_BYTES(o), 8}, std::size_t(n)); });
    return out;
  }
  PyArrayObject* inputs[1] = {a};
  return detail::iterate(inputs, 1, NPY_DOUBLE, [&](char** data, npy_intp* strides, std::size_t n) {
    kernel(In{data[0], strides[0]}, Out{data[1], strides[1]}, n);
  });
}

}  // namespace quarmel::module::array
