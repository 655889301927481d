// Type specs supplied by the quantity and log-quantity code, and the shared dealloc.
#pragma once

#include "module/records.hh"

namespace quarmel::py {

// Built once; the returned spec and its tables live for the rest of the process.
PyType_Spec* quarmel_type_spec();
PyType_Spec* log_quarmel_type_spec();

// tp_dealloc of both types: destroy the record, free the memory, drop the type reference.
template <class Object>
void dealloc_instance(PyObject* self) noexcept {
  PyTypeObject* type = Py_TYPE(self);
  using Record = decltype(Object::record);
  reinterpret_cast<Object*>(self)->record.~Record();
  type->tp_free(self);
  Py_DECREF(type);
}

// Flags shared by both types: not a base type, not callable, no GC, no dict or weakrefs.
inline constexpr unsigned int kTypeFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

}  // namespace quarmel::py
