// The ndarray methods that array libraries call on a duck array directly (xarray's
// transpose and astype; dask's sum, reshape, copy and squeeze), where NumPy's functions
// would dispatch through the protocol.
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

// a.sum(...), a.reshape(...), a.copy(), a.squeeze(...): what numpy.<name>(a, ...) gives,
// through the protocol above, so the method and the function never differ. Array libraries
// (dask's reductions, reshapes and products) call these methods on their chunks as they would
// on an ndarray.
constexpr char kSum[] = "sum";
constexpr char kReshape[] = "reshape";
constexpr char kCopyName[] = "copy";
constexpr char kSqueeze[] = "squeeze";

template <const char* name>
PyObject* forwarded(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                    PyObject* kwnames) noexcept {
  return boundary([&]() -> PyObject* {
    Ref func = imported_attribute("numpy", name);
    if (!func) return nullptr;
    Py_ssize_t n = PyVectorcall_NARGS(static_cast<std::size_t>(nargsf));
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    std::vector<PyObject*> call;
    call.reserve(static_cast<std::size_t>(n + keywords) + 1);
    call.push_back(self);
    Ref shape;
    if (name == kReshape && n > 1) {  // a.reshape(2, 3), as ndarray takes it: the shape (2, 3)
      shape = Ref::steal(PyTuple_New(n));
      if (!shape) return nullptr;
      for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(shape.get(), i, Py_NewRef(args[i]));
      call.push_back(shape.get());
      args += n;
      n = 1;
      call.insert(call.end(), args, args + keywords);
    } else {
      call.insert(call.end(), args, args + n + keywords);
    }
    return PyObject_Vectorcall(func.get(), call.data(), static_cast<std::size_t>(n) + 1, kwnames);
  });
}

constexpr Param kForwardedParams[] = {{"*args"}, {"**kwargs"}};
constexpr MethodSpec kSumMethod{kType, kSum, Kind::Instance, kForwardedParams, doc::kSumMethod};
constexpr MethodSpec kReshapeMethod{kType, kReshape, Kind::Instance, kForwardedParams,
                                    doc::kReshapeMethod};
constexpr MethodSpec kCopyMethod{kType, kCopyName, Kind::Instance, kForwardedParams,
                                 doc::kCopyMethod};
constexpr MethodSpec kSqueezeMethod{kType, kSqueeze, Kind::Instance, kForwardedParams,
                                    doc::kSqueezeMethod};

}  // namespace

void add_ndarray_methods(std::vector<PyMethodDef>& methods) {
  methods.push_back(method_entry<kTranspose, transpose>());
  methods.push_back(method_entry<kAstype, astype>());
  methods.push_back(
      method_def(kSumMethod, function_pointer(forwarded<kSum>), METH_FASTCALL | METH_KEYWORDS));
  methods.push_back(method_def(kReshapeMethod, function_pointer(forwarded<kReshape>),
                               METH_FASTCALL | METH_KEYWORDS));
  methods.push_back(method_def(kCopyMethod, function_pointer(forwarded<kCopyName>),
                               METH_FASTCALL | METH_KEYWORDS));
  methods.push_back(method_def(kSqueezeMethod, function_pointer(forwarded<kSqueeze>),
                               METH_FASTCALL | METH_KEYWORDS));
}

}  // namespace quarmel::module::array
