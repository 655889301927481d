// Type specs supplied by the quantity and log-quantity code, and the shared dealloc.
#pragma once

#include <type_traits>

#include "catalogue/tables.hh"
#include "module/instance_cache.hh"
#include "module/records.hh"

namespace quarmel::module {

// Built once; the returned spec and its tables live for the rest of the process.
namespace quantity {
PyType_Spec* type_spec();
// What a PyType_Spec's slots cannot express (the class attribute `unit` with its two readings),
// done once the type exists and before it is published.
int finish_type(PyTypeObject* type) noexcept;
}  // namespace quantity
namespace logquantity {
PyType_Spec* type_spec();
PyType_Spec* level_type_spec();
}  // namespace logquantity

// Which stack of the per-thread instance cache holds an object type.
template <class Object>
inline constexpr int kCacheKind = std::is_same_v<Object, QuarmelObject>      ? 0
                                  : std::is_same_v<Object, LogQuarmelObject> ? 1
                                                                             : 2;

// tp_dealloc of both types: destroy the record, then keep the instance in the
// thread's cache, or free the memory and drop the type reference.
template <class Object>
void dealloc_instance(PyObject* self) noexcept {
  using Record = decltype(Object::record);
  auto* obj = reinterpret_cast<Object*>(self);
  if (InstanceCache* cache = current_instance_cache()) {
    // A cached instance stays a whole object: an empty record owns nothing.
    obj->record = Record{};
    if (cache->keep<kCacheKind<Object>>(self)) return;
  }
  PyTypeObject* type = Py_TYPE(self);
  obj->record.~Record();
  type->tp_free(self);
  Py_DECREF(type);
}

// The value an instance made by object.__new__ starts as (a type given a `__new__` of
// its own can be instantiated that way): 0 in the empty unit, as all-zero bits read,
// and 0 bels, the zero of the first log unit.
template <class Record>
Record zero_record() noexcept;
template <>
inline QuarmelRecord zero_record<QuarmelRecord>() noexcept {
  return quarmel::quantity::dimensionless(0.0);
}
template <>
inline LogQuarmelRecord zero_record<LogQuarmelRecord>() noexcept {
  const auto& bel = unit::unit_defs::kLogUnits[0];
  return LogQuarmelRecord{unit::LogUnit{bel.base, bel.name, bel.symbol}, 0.0};
}

// 0 dBm, the zero of the first level reference.
template <>
inline LevelRecord zero_record<LevelRecord>() noexcept {
  return LevelRecord{&quarmel::logquantity::level_references()[0], 0.0};
}

// tp_alloc of both types, which only object.__new__ calls: it refuses unless the type
// was given a `__new__` of its own, and starts the instance as zero_record().
template <class Object>
PyObject* alloc_for_object_new(PyTypeObject* type, Py_ssize_t items) noexcept;

// Flags shared by both types: not a base type, not callable, no GC, no dict or weakrefs.
inline constexpr unsigned int kTypeFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

}  // namespace quarmel::module
