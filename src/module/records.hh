// Object layouts of Quarmel and LogQuarmel around their core records, and instance creation.
#pragma once

#include <atomic>

#include "logquantity/level.hh"
#include "logquantity/record.hh"
#include "module/borrow.hh"
#include "module/pyref.hh"
#include "quantity/record.hh"

namespace quarmel::module {

using QuarmelRecord = quarmel::quantity::QuarmelRecord;
using LogQuarmelRecord = quarmel::logquantity::LogQuarmelRecord;
using LevelRecord = quarmel::logquantity::LevelRecord;

// Object header, then the record, then the borrow flag. The record holds no
// Python references, so instances are not tracked by the cyclic collector.
template <class Record>
struct Instance {
  PyObject_HEAD
  Record record;
  BorrowFlag borrow;
};

using QuarmelObject = Instance<QuarmelRecord>;
using LogQuarmelObject = Instance<LogQuarmelRecord>;
using LevelQuarmelObject = Instance<LevelRecord>;

// The type objects, created on first use once per process and then shared by
// every thread and every import of the module. Null with an exception set on failure.
PyTypeObject* quarmel_type() noexcept;
PyTypeObject* log_quarmel_type() noexcept;
PyTypeObject* level_quarmel_type() noexcept;

// Exact type tests (the types cannot be subclassed). False before the type exists.
// Inline: every operator slot asks several times.
namespace detail {
extern std::atomic<PyTypeObject*> quarmel_type;
extern std::atomic<PyTypeObject*> log_quarmel_type;
extern std::atomic<PyTypeObject*> level_quarmel_type;
}  // namespace detail
inline bool is_quarmel(PyObject* o) noexcept {
  PyTypeObject* t = detail::quarmel_type.load(std::memory_order_acquire);
  return t && Py_IS_TYPE(o, t);
}
inline bool is_log_quarmel(PyObject* o) noexcept {
  PyTypeObject* t = detail::log_quarmel_type.load(std::memory_order_acquire);
  return t && Py_IS_TYPE(o, t);
}

inline bool is_level_quarmel(PyObject* o) noexcept {
  PyTypeObject* t = detail::level_quarmel_type.load(std::memory_order_acquire);
  return t && Py_IS_TYPE(o, t);
}
inline QuarmelObject* as_quarmel(PyObject* o) noexcept {
  return reinterpret_cast<QuarmelObject*>(o);
}
inline LogQuarmelObject* as_log_quarmel(PyObject* o) noexcept {
  return reinterpret_cast<LogQuarmelObject*>(o);
}

// New instances that take the record over; null with MemoryError on failure.
PyObject* new_quarmel(QuarmelRecord&& record) noexcept;
PyObject* new_log_quarmel(LogQuarmelRecord&& record) noexcept;
PyObject* new_level_quarmel(LevelRecord&& record) noexcept;

}  // namespace quarmel::module
