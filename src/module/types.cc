// Type objects (created once per process and reused) and instance creation.
#include "module/types.hh"

#include <atomic>
#include <new>
#include <utility>

#include "module/names.hh"
#include "module/raise.hh"

namespace quarmel::module {

std::atomic<PyTypeObject*> detail::quarmel_type{nullptr};
std::atomic<PyTypeObject*> detail::log_quarmel_type{nullptr};
std::atomic<PyTypeObject*> detail::level_quarmel_type{nullptr};

namespace {

// Stores each class method in the class as a builtin already bound to it, in place of
// its classmethod descriptor. Through the descriptor, every read of `Quarmel.unit` made a
// bound builtin (an allocation the cyclic collector tracks) and freed it after the call:
// a third of the cost of `Quarmel.unit("km")`. This is the object that read made (the same
// PyCFunction_NewEx(def, type, nullptr), so the same name, text signature, `__self__` and
// calls), made once. Read from an instance it is bound to the class, as the descriptor
// bound it to the instance's type: the types cannot be subclassed, so that is this type.
// Each entry takes the descriptor's place in the class dictionary, keeping the order of
// the methods. The builtin and the type refer to each other: a cycle the collector can
// break, living as long as the type, which is never freed. Runs before the type is
// published, so no other thread ever sees a descriptor.
int bind_class_methods(PyTypeObject* type) noexcept {
  auto* defs = static_cast<PyMethodDef*>(PyType_GetSlot(type, Py_tp_methods));
  if (!defs) return PyErr_Occurred() ? -1 : 0;
  PyObject* owner = reinterpret_cast<PyObject*>(type);
  for (PyMethodDef* def = defs; def->ml_name != nullptr; ++def) {
    if ((def->ml_flags & METH_CLASS) == 0) continue;
    Ref bound = Ref::steal(PyCFunction_NewEx(def, owner, nullptr));
    if (!bound || PyObject_SetAttrString(owner, def->ml_name, bound.get()) < 0) return -1;
  }
  return 0;
}

// Threads that race to create a type each build one; the first stored wins and
// the others drop theirs, so every thread ends up with the same object. Kept out of
// line: every new instance asks for its type, and only the first call creates it.
[[gnu::noinline, gnu::cold]] PyTypeObject* create_type(std::atomic<PyTypeObject*>& slot,
                                                       PyType_Spec* (*make_spec)(),
                                                       int (*finish)(PyTypeObject*)) noexcept {
  PyType_Spec* spec = boundary([&] { return make_spec(); });
  if (!spec) return nullptr;
  PyTypeObject* type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(spec));
  if (!type) return nullptr;
  if (bind_class_methods(type) < 0 || (finish && finish(type) < 0)) {
    Py_DECREF(type);
    return nullptr;
  }
  PyTypeObject* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, type, std::memory_order_acq_rel)) {
    Py_DECREF(type);
    type = expected;
  }
  return type;
}

PyTypeObject* get_or_create(std::atomic<PyTypeObject*>& slot, PyType_Spec* (*make_spec)(),
                            int (*finish)(PyTypeObject*) = nullptr) noexcept {
  PyTypeObject* type = slot.load(std::memory_order_acquire);
  if (type != nullptr) return type;
  return create_type(slot, make_spec, finish);
}

// A tracer of object lifetimes (3.13 and newer) saw the cached instance die,
// so it is told of its second life.
void report_reuse(PyObject* self) noexcept {
#if PY_VERSION_HEX >= 0x030D0000
  void* data = nullptr;
  if (PyRefTracer tracer = PyRefTracer_GetTracer(&data)) tracer(self, PyRefTracer_CREATE, data);
#else
  (void)self;
#endif
}

template <class Object, class Record>
PyObject* new_instance(PyTypeObject* type, Record&& record) noexcept {
  if (!type) return nullptr;
  InstanceCache* cache = attach_instance_cache();
  if (PyObject* self = cache ? cache->take<kCacheKind<Object>>() : nullptr) {
    // A cached instance already has its type, its one reference, a free
    // borrow flag and an empty record.
    reinterpret_cast<Object*>(self)->record = std::move(record);
    report_reuse(self);
    return self;
  }
  // Not through tp_alloc: that slot is the guard of object.__new__ (below).
  PyObject* self = PyType_GenericAlloc(type, 0);
  if (!self) return nullptr;  // the record is destroyed by the caller's scope
  auto* obj = reinterpret_cast<Object*>(self);
  new (&obj->record) Record(std::move(record));
  new (&obj->borrow) BorrowFlag(0);
  return self;
}

// Whether the type's own dictionary holds `__new__`: 1, 0, or -1 with an exception set.
int has_own_new(PyTypeObject* type) noexcept {
#if PY_VERSION_HEX >= 0x030C0000
  Ref dict = Ref::steal(PyType_GetDict(type));
#else
  Ref dict = Ref::borrow(type->tp_dict);
#endif
  if (!dict) return PyErr_Occurred() ? -1 : 0;
  return PyDict_Contains(dict.get(), interned_names().dunder_new);
}

}  // namespace

template <class Object>
PyObject* alloc_for_object_new(PyTypeObject* type, Py_ssize_t items) noexcept {
  // Giving the type a `__new__` makes the interpreter instantiate it through
  // object.__new__, and deleting that `__new__` does not restore the refusal the
  // type was created with: the interpreter keeps calling object.__new__. So the
  // refusal is checked again here, where object.__new__ allocates.
  const int replaced = has_own_new(type);
  if (replaced < 0) return nullptr;
  if (replaced == 0) {
    PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
    return nullptr;
  }
  PyObject* self = PyType_GenericAlloc(type, items);
  if (!self) return nullptr;
  auto* obj = reinterpret_cast<Object*>(self);
  new (&obj->record) decltype(Object::record)(zero_record<decltype(Object::record)>());
  new (&obj->borrow) BorrowFlag(0);
  return self;
}

template PyObject* alloc_for_object_new<QuarmelObject>(PyTypeObject*, Py_ssize_t) noexcept;
template PyObject* alloc_for_object_new<LogQuarmelObject>(PyTypeObject*, Py_ssize_t) noexcept;
template PyObject* alloc_for_object_new<LevelQuarmelObject>(PyTypeObject*, Py_ssize_t) noexcept;

PyTypeObject* quarmel_type() noexcept {
  return get_or_create(detail::quarmel_type, quantity::type_spec, quantity::finish_type);
}
PyTypeObject* log_quarmel_type() noexcept {
  return get_or_create(detail::log_quarmel_type, logquantity::type_spec);
}

PyTypeObject* level_quarmel_type() noexcept {
  return get_or_create(detail::level_quarmel_type, logquantity::level_type_spec);
}

PyObject* new_quarmel(QuarmelRecord&& record) noexcept {
  return new_instance<QuarmelObject>(quarmel_type(), std::move(record));
}

PyObject* new_log_quarmel(LogQuarmelRecord&& record) noexcept {
  return new_instance<LogQuarmelObject>(log_quarmel_type(), std::move(record));
}

PyObject* new_level_quarmel(LevelRecord&& record) noexcept {
  return new_instance<LevelQuarmelObject>(level_quarmel_type(), std::move(record));
}

}  // namespace quarmel::module
