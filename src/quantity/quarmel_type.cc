// The Quarmel type: its method table (with parameter tables), slots and type spec.
#include <vector>

#include "module/types.hh"
#include "quantity/methods.hh"

namespace quarmel::py {

namespace q = quarmel::quantity;

namespace {

constexpr char kType[] = "Quarmel";

constexpr Param kUnitParams[] = {{"unit_name_or_symbol"}};
constexpr Param kConstantParams[] = {{"constant_name"}};
constexpr Param kCustomParams[] = {{"name"}, {"abbr"}, {"definition"}};

constexpr MethodSpec kUnit{kType, "unit", Kind::Class, kUnitParams};
constexpr MethodSpec kConstant{kType, "constant", Kind::Class, kConstantParams};
constexpr MethodSpec kEmpty{kType, "empty", Kind::Class, {}};
constexpr MethodSpec kCustom{kType, "custom", Kind::Class, kCustomParams};

constexpr int kClassFast = METH_FASTCALL | METH_KEYWORDS | METH_CLASS;
constexpr int kClassNoArgs = METH_NOARGS | METH_CLASS;

PyObject* empty_entry(PyObject* cls, PyObject*) noexcept {
  return boundary([&] { return q::empty(cls); });
}

template <class F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

std::vector<PyMethodDef> make_methods() {
  return {
      method_def(kUnit, fn(class_method<kUnit, q::unit>), kClassFast),
      method_def(kConstant, fn(class_method<kConstant, q::constant>), kClassFast),
      method_def(kEmpty, fn(empty_entry), kClassNoArgs),
      method_def(kCustom, fn(class_method<kCustom, q::custom>), kClassFast),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

}  // namespace

PyType_Spec* quarmel_type_spec() {
  static std::vector<PyMethodDef> methods = make_methods();
  static PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("Unit! yippee")},
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<QuarmelObject>)},
      {Py_tp_methods, methods.data()},
      {0, nullptr},
  };
  static PyType_Spec spec = {"quarmel.Quarmel", sizeof(QuarmelObject), 0, kTypeFlags, slots};
  return &spec;
}

}  // namespace quarmel::py
