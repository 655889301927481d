// The out-of-line pieces of the element-wise evaluation.
#include "module/array/evaluate.hh"

namespace quarmel::module::array::detail {

Ref zero_dimensional(double value) noexcept {
  Ref out = Ref::steal(PyArray_SimpleNew(0, nullptr, NPY_DOUBLE));
  if (out) *static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out.get()))) = value;
  return out;
}

}  // namespace quarmel::module::array::detail
