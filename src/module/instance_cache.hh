// Per-thread caches of dead Quarmel and LogQuarmel instances, reused by the next new instance.
#pragma once

#include "module/pyref.hh"

namespace quarmel::module {

// Making a quantity usually reuses an instance that the same thread released
// before: no allocator call and, above all, no change to the type object's
// reference count. Every thread shares that count, and without the GIL each
// new instance and each release would bounce its cache line between cores.
//
// A cached instance is a live object whose one reference the cache owns: its
// record was destroyed, its type reference was kept. Each thread's cache is
// tied to its Python thread state and emptied when that state is cleared,
// while the thread may still release objects; from then on the thread frees
// instances as usual.
//
// Protection: a cache is only ever touched by its own thread, except that the
// interpreter may clear another thread's state at shutdown or after fork, when
// that thread can no longer run Python code.
class InstanceCache {
 public:
  static constexpr int kCapacity = 32;  // per type and thread: a few kB at most

  // An instance of kind `Kind` (0 Quarmel, 1 LogQuarmel, 2 LevelQuarmel) with its type
  // reference and one owned reference, or null when none is cached.
  template <int Kind>
  PyObject* take() noexcept {
    Stack& s = stacks_[Kind];
    return s.size > 0 ? s.items[--s.size] : nullptr;
  }

  // Keeps a just-released instance whose record is already destroyed; false
  // when full. On true the cache holds the one reference the instance now has.
  template <int Kind>
  bool keep(PyObject* dead) noexcept {
    Stack& s = stacks_[Kind];
    if (s.size == kCapacity) return false;
    Py_INCREF(dead);  // back from zero: the release and this count cancel out
    s.items[s.size++] = dead;
    return true;
  }

  // Drops every cached instance (their memory and type references go).
  void clear() noexcept;

 private:
  struct Stack {
    PyObject* items[kCapacity] = {};
    int size = 0;
  };
  Stack stacks_[3];
};

#if !QUARMEL_FREE_THREADED && !QUARMEL_TRACE_REFS

// With the GIL only the thread that holds it makes or releases instances, so one
// cache serves the whole process, without a thread-local lookup for every new
// quantity. It is kept for the life of the process, like the types it refers to.
extern constinit InstanceCache g_process_cache;
inline InstanceCache* current_instance_cache() noexcept { return &g_process_cache; }
inline InstanceCache* attach_instance_cache() noexcept { return &g_process_cache; }

#else

// The calling thread's cache, or null when it has none: before first use on
// the thread, or once its thread state was cleared. Never raises.
InstanceCache* current_instance_cache() noexcept;

// The same, attaching a new cache to the calling thread's state when it has
// none yet and can have one. Keeps any pending exception as it was.
InstanceCache* attach_instance_cache() noexcept;

#endif

}  // namespace quarmel::module
