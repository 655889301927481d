// The ndarray methods that array libraries call on a duck array directly (xarray's
// transpose and astype; dask's sum, reshape, copy and squeeze), and the ones people call
// (mean, min, max, std, tolist, item, ...), where NumPy's functions would dispatch through
// the protocol.
#include <vector>

#include "module/array/methods.hh"
#include "module/array/ndarray_docstrings.hh"
#include "module/array/numpy_api.hh"
#include "module/records.hh"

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

// a.sum(...), a.reshape(...), a.mean(...), ...: what numpy.<name>(a, ...) gives, through
// the protocol above, so the method and the function never differ and each result takes the
// function's unit rule. Array libraries (dask's reductions, reshapes and products) call these
// methods on their chunks as they would on an ndarray.
constexpr char kSum[] = "sum";
constexpr char kReshape[] = "reshape";
constexpr char kCopyName[] = "copy";
constexpr char kSqueeze[] = "squeeze";
constexpr char kMean[] = "mean";
constexpr char kMin[] = "min";
constexpr char kMax[] = "max";
constexpr char kStd[] = "std";
constexpr char kVar[] = "var";
constexpr char kPtp[] = "ptp";
constexpr char kArgmin[] = "argmin";
constexpr char kArgmax[] = "argmax";
constexpr char kCumsum[] = "cumsum";
constexpr char kClip[] = "clip";
constexpr char kAny[] = "any";
constexpr char kAll[] = "all";
constexpr char kDot[] = "dot";
constexpr char kRavel[] = "ravel";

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

struct Forwarded {
  MethodSpec spec;
  void* function;
};

template <const char* name>
Forwarded forwarded_entry(const char* doc) {
  return {MethodSpec{kType, name, Kind::Instance, kForwardedParams, doc},
          function_pointer(forwarded<name>)};
}

// clang-format off
const Forwarded kForwarded[] = {
    forwarded_entry<kSum>(doc::kSumMethod),
    forwarded_entry<kReshape>(doc::kReshapeMethod),
    forwarded_entry<kCopyName>(doc::kCopyMethod),
    forwarded_entry<kSqueeze>(doc::kSqueezeMethod),
    forwarded_entry<kMean>(doc::kMeanMethod),
    forwarded_entry<kMin>(doc::kMinMethod),
    forwarded_entry<kMax>(doc::kMaxMethod),
    forwarded_entry<kStd>(doc::kStdMethod),
    forwarded_entry<kVar>(doc::kVarMethod),
    forwarded_entry<kPtp>(doc::kPtpMethod),
    forwarded_entry<kArgmin>(doc::kArgminMethod),
    forwarded_entry<kArgmax>(doc::kArgmaxMethod),
    forwarded_entry<kCumsum>(doc::kCumsumMethod),
    forwarded_entry<kClip>(doc::kClipMethod),
    forwarded_entry<kAny>(doc::kAnyMethod),
    forwarded_entry<kAll>(doc::kAllMethod),
    forwarded_entry<kDot>(doc::kDotMethod),
    forwarded_entry<kRavel>(doc::kRavelMethod),
};
// clang-format on

// ndarray's own method on the values, called with the same arguments; its float64 array
// result takes the array's unit (flatten), its float result becomes a Quarmel (item).
template <const char* name>
PyObject* on_values(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                    PyObject* kwnames) noexcept {
  return boundary([&]() -> PyObject* {
    ArrayObject* a = as_array(self);
    Ref method = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(a->values), name));
    if (!method) return nullptr;
    Ref r = Ref::steal(
        PyObject_Vectorcall(method.get(), args, static_cast<std::size_t>(nargsf), kwnames));
    if (!r) return nullptr;
    if (PyArray_Check(r.get())) return new_array(std::move(r), a->unit);
    const double v = PyFloat_AsDouble(r.get());
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    return new_quarmel(QuarmelRecord{a->unit, v});
  });
}

constexpr char kFlatten[] = "flatten";
constexpr char kItem[] = "item";
constexpr Param kArgsOnly[] = {{"*args"}};
constexpr MethodSpec kFlattenMethod{kType, kFlatten, Kind::Instance, kForwardedParams,
                                    doc::kFlattenMethod};
constexpr MethodSpec kItemMethod{kType, kItem, Kind::Instance, kArgsOnly, doc::kItemMethod};

// The elements as Quarmels, nested as ndarray.tolist nests its floats.
PyObject* tolist(ArrayObject* self, const Args&) {
  Ref objects = Ref::steal(quarmel_objects(self));
  if (!objects) return nullptr;
  return PyObject_CallMethod(objects.get(), "tolist", nullptr);
}

constexpr MethodSpec kTolistMethod{kType, "tolist", Kind::Instance, {}, doc::kTolistMethod};

}  // namespace

PyObject* quarmel_objects(ArrayObject* self) {
  PyArrayObject* values = self->values;
  Ref objects =
      Ref::steal(PyArray_SimpleNew(PyArray_NDIM(values), PyArray_DIMS(values), NPY_OBJECT));
  if (!objects) return nullptr;
  // The values in C order, as the new array's slots are laid out.
  Ref contiguous = Ref::steal(reinterpret_cast<PyObject*>(PyArray_GETCONTIGUOUS(values)));
  if (!contiguous) return nullptr;
  const auto* v =
      static_cast<const double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(contiguous.get())));
  auto** slots =
      static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(objects.get())));
  const npy_intp n = PyArray_SIZE(values);
  for (npy_intp i = 0; i < n; ++i) {
    PyObject* q = new_quarmel(QuarmelRecord{self->unit, v[i]});
    if (!q) return nullptr;
    // A new object array holds None (or nothing) in every slot.
    PyObject* old = slots[i];
    slots[i] = q;
    Py_XDECREF(old);
  }
  return objects.release();
}

void add_ndarray_methods(std::vector<PyMethodDef>& methods) {
  methods.push_back(method_entry<kTranspose, transpose>());
  methods.push_back(method_entry<kAstype, astype>());
  for (const Forwarded& f : kForwarded) {
    methods.push_back(method_def(f.spec, f.function, METH_FASTCALL | METH_KEYWORDS));
  }
  methods.push_back(method_def(kFlattenMethod, function_pointer(on_values<kFlatten>),
                               METH_FASTCALL | METH_KEYWORDS));
  methods.push_back(
      method_def(kItemMethod, function_pointer(on_values<kItem>), METH_FASTCALL | METH_KEYWORDS));
  methods.push_back(method_entry<kTolistMethod, tolist>());
}

}  // namespace quarmel::module::array
