// Per-thread instance caches: attachment to the Python thread state and release at its end.
#include "module/instance_cache.hh"

#include <new>

#include "module/names.hh"
#include "platform/thread_slot.hh"

namespace quarmel::module {

#if QUARMEL_FREE_THREADED || QUARMEL_TRACE_REFS
namespace {

constexpr char kCapsuleName[] = "quarmel.instance_cache";

// The thread's cache is found through a pthread key (platform/thread_slot.hh says why
// not a thread_local). The slot holds the thread's cache while its thread state lives,
// then `kRetired`, so that a late release on this thread never attaches a new one.
constinit char retired_marker = 0;
void* const kRetired = &retired_marker;

const platform::ThreadSlot& cache_slot() noexcept {
  static const platform::ThreadSlot slot;
  return slot;
}

// The slot's value; without a key no thread ever has a cache, as if retired.
void* thread_slot() noexcept {
  const platform::ThreadSlot& slot = cache_slot();
  return slot.usable() ? slot.get() : kRetired;
}

void release_cache(PyObject* capsule) noexcept {
  auto* cache = static_cast<InstanceCache*>(PyCapsule_GetPointer(capsule, kCapsuleName));
  if (!cache) {
    PyErr_Clear();
    return;
  }
  // Usually the owning thread clears its own state. When the interpreter
  // clears another thread's state (at shutdown, or in a forked child), that
  // thread never runs Python code again, so its pointer is not looked at.
  if (thread_slot() == cache) cache_slot().set(kRetired);  // the slot exists: cannot fail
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
  void* slot = thread_slot();
  return slot == kRetired ? nullptr : static_cast<InstanceCache*>(slot);
#endif
}

InstanceCache* attach_instance_cache() noexcept {
#if QUARMEL_TRACE_REFS
  return nullptr;
#else
  void* slot = thread_slot();
  if (slot == kRetired) return nullptr;
  if (slot) return static_cast<InstanceCache*>(slot);
  // Only attempted with no exception pending, so a failure (no memory) can be
  // forgotten: the thread then simply allocates as usual and tries again later.
  if (PyErr_Occurred()) return nullptr;
  InstanceCache* made = nullptr;
  if (PyObject* states = PyThreadState_GetDict()) {  // borrowed; null without a thread state
    auto* cache = new (std::nothrow) InstanceCache();
    Ref capsule = Ref::steal(cache ? PyCapsule_New(cache, kCapsuleName, release_cache) : nullptr);
    if (!capsule) {
      delete cache;
    } else if (PyDict_SetItem(states, interned_names().instance_cache, capsule.get()) == 0) {
      // The thread-state dictionary owns it from now on; without a slot to find it by
      // (no memory), it is dropped again and the thread allocates as usual.
      made = cache;
      if (!cache_slot().set(cache)) {
        made = nullptr;
        PyDict_DelItem(states, interned_names().instance_cache);
      }
    }
  }
  PyErr_Clear();
  return made;
#endif
}

#endif

}  // namespace quarmel::module
