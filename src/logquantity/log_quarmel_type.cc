// The LogQuarmel type: its method table, slots and type spec.
#include <vector>

#include "module/types.hh"

namespace quarmel::py {

namespace {

std::vector<PyMethodDef> make_methods() {
  return {
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

}  // namespace

PyType_Spec* log_quarmel_type_spec() {
  static std::vector<PyMethodDef> methods = make_methods();
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance<LogQuarmelObject>)},
      {Py_tp_methods, methods.data()},
      {0, nullptr},
  };
  static PyType_Spec spec = {"quarmel.LogQuarmel", sizeof(LogQuarmelObject), 0, kTypeFlags,
                             slots};
  return &spec;
}

}  // namespace quarmel::py
