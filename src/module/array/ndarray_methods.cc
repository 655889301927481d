// The ndarray methods that array libraries call on a duck array directly (xarray's
// transpose and astype), where NumPy's functions would dispatch through the protocol.
#include <vector>

#include "module/array/methods.hh"
#include "module/array/ndarray_docstrings.hh"
#include "module/array/numpy_api.hh"

namespace quarmel::module::array {

namespace {

constexpr char kType[] = "QuarmelArray";

// ndarray.transpose(axes) on the values: a view in the same unit. The axes come as one
// tuple (or None), as xarray and most callers pass them.
PyObject* transpose(ArrayObject* self, const Args& a) {
  PyObject* axes = a[0] ? a[0] : Py_None;
  Ref values = Ref::steal(
      PyObject_CallMethod(reinterpret_cast<PyObject*>(self->values), "transpose", "(O)", axes));
  if (!values) return nullptr;
  return new_array(std::move(values), self->unit);
}

// float64 only: the values of every other dtype would need a rule for the unit (integers
// truncate, bools lose the magnitude), so they are refused rather than guessed.
PyObject* astype(ArrayObject* self, const Args& a) {
  PyArray_Descr* descr = nullptr;
  if (!PyArray_DescrConverter(a[0], &descr)) return nullptr;
  Ref owned = Ref::steal(reinterpret_cast<PyObject*>(descr));
  if (descr->type_num != NPY_DOUBLE) {
    PyErr_Format(PyExc_TypeError,
                 "QuarmelArray values are float64: astype(%R) would drop the unit; use "
                 "a.value.astype(...) for the plain values",
                 owned.get());
    return nullptr;
  }
  const int copy = a[3] ? PyObject_IsTrue(a[3]) : 1;
  if (copy < 0) return nullptr;
  if (!copy) return Py_NewRef(reinterpret_cast<PyObject*>(self));
  Ref values = Ref::steal(PyArray_NewCopy(self->values, NPY_KEEPORDER));
  if (!values) return nullptr;
  return new_array(std::move(values), self->unit);
}

constexpr Param kTransposeParams[] = {{"axes", "None"}};
// ndarray's subok is left out (a QuarmelArray is no ndarray subclass to keep).
constexpr Param kAstypeParams[] = {
    {"dtype"}, {"order", "'K'"}, {"casting", "'unsafe'"}, {"copy", "True"}};

constexpr MethodSpec kTranspose{kType, "transpose", Kind::Instance, kTransposeParams,
                                doc::kTranspose};
constexpr MethodSpec kAstype{kType, "astype", Kind::Instance, kAstypeParams, doc::kAstype};

}  // namespace

void add_ndarray_methods(std::vector<PyMethodDef>& methods) {
  methods.push_back(method_entry<kTranspose, transpose>());
  methods.push_back(method_entry<kAstype, astype>());
}

}  // namespace quarmel::module::array
