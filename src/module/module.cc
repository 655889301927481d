// Module entry: multi-phase initialisation and registration of the two types.
#include "module/array/array_object.hh"
#include "module/names.hh"
#include "module/records.hh"

namespace quarmel::module {
namespace {

// Appends the type's name to __all__ (creating the list when absent) and sets the attribute.
int register_type(PyObject* module, PyTypeObject* type, const char* name) noexcept {
  if (!type) return -1;
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Ref::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
  } else if (!PyList_Check(all.get())) {
    PyErr_SetString(PyExc_TypeError, "__all__ must be a list");
    return -1;
  }
  Ref text = Ref::steal(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return -1;
  return PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type));
}

int exec_module(PyObject* module) noexcept {
  if (!PyModule_Check(module)) {
    PyErr_BadArgument();
    return -1;
  }
  // The two types, the instance caches and the unit tables belong to the process,
  // and instances move freely between them; another interpreter (with its own object
  // allocator, or its own type version tags) must not share them. This is checked
  // before the types are made, so a subinterpreter never creates them either.
  if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
    PyErr_SetString(PyExc_ImportError,
                    "quarmel cannot be imported in a subinterpreter: import it in the main "
                    "interpreter only");
    return -1;
  }
  if (!make_interned_names()) return -1;
  if (register_type(module, quarmel_type(), "Quarmel") < 0) return -1;
  if (register_type(module, log_quarmel_type(), "LogQuarmel") < 0) return -1;
  // The type itself needs no NumPy: only making or using an array loads it.
  if (register_type(module, array::array_type(), "QuarmelArray") < 0) return -1;
  if (register_type(module, level_quarmel_type(), "LevelQuarmel") < 0) return -1;
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#ifdef Py_mod_multiple_interpreters
    // Isolated subinterpreters are refused by the import system itself; legacy ones
    // run the execution step, which refuses them.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
#ifdef Py_mod_gil
    // Objects are guarded by their own atomic borrow flags, never by the GIL.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "quarmel",
    "Python module implemented in C++.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace quarmel::module

PyMODINIT_FUNC PyInit_quarmel() { return PyModuleDef_Init(&quarmel::module::module_def); }
