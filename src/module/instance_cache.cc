// Per-thread instance caches: attachment to the Python thread state and release at its end.
#include "module/instance_cache.hh"

#include <new>

namespace quarmel::module {

#if QUARMEL_FREE_THREADED || QUARMEL_TRACE_REFS
namespace {

constexpr char kCapsuleName[] = "quarmel.instance_cache";

// The thread's cache while its thread state lives; `t_retired` once the state
// was cleared, so that a late release on this thread never attaches a new one.
//
// Initial-exec: these few bytes are placed in the static TLS block when the module is
// loaded, not allocated by glibc on a thread's first access, which aborts the whole
// process when that allocation fails. The cache itself is allocated here, nothrow.
[[gnu::tls_model("initial-exec")]] thread_local InstanceCache* t_cache = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool t_retired = false;

void release_cache(PyObject* capsule) noexcept {
  auto* cache = static_cast<InstanceCache*>(PyCapsule_GetPointer(capsule, kCapsuleName));
  if (!cache) {
    PyErr_Clear();
    return;
  }
  // Usually the owning thread clears its own state. When the interpreter
  // clears another thread's state (at shutdown, or in a forked child), that
  // thread never runs Python code again, so its pointer is not looked at.
  if (t_cache == cache) {
    t_cache = nullptr;
    t_retired = true;
  }
  cache->clear();
  delete cache;
}

}  // namespace
#endif

void InstanceCache::clear() noexcept {
  for (Stack& s : stacks_) {
    while (s.size > 0) Py_DECREF(s.items[--s.size]);
  }
}

#if !QUARMEL_FREE_THREADED && !QUARMEL_TRACE_REFS

constinit InstanceCache g_process_cache;

#else

InstanceCache* current_instance_cache() noexcept {
#if QUARMEL_TRACE_REFS
  // That build keeps a list of live objects that a revived instance would corrupt.
  return nullptr;
#else
  return t_cache;
#endif
}

InstanceCache* attach_instance_cache() noexcept {
#if QUARMEL_TRACE_REFS
  return nullptr;
#else
  if (t_cache || t_retired) return t_cache;
  // Only attempted with no exception pending, so a failure (no memory) can be
  // forgotten: the thread then simply allocates as usual and tries again later.
  if (PyErr_Occurred()) return nullptr;
  InstanceCache* made = nullptr;
  if (PyObject* states = PyThreadState_GetDict()) {  // borrowed; null without a thread state
    auto* cache = new (std::nothrow) InstanceCache();
    Ref capsule = Ref::steal(cache ? PyCapsule_New(cache, kCapsuleName, release_cache) : nullptr);
    if (!capsule) {
      delete cache;
    } else if (PyDict_SetItemString(states, kCapsuleName, capsule.get()) == 0) {
      made = cache;  // the thread-state dictionary owns it from now on
    }
  }
  PyErr_Clear();
  t_cache = made;
  return made;
#endif
}

#endif

}  // namespace quarmel::module
