// A per-thread pointer under a pthread key: no TLS the loader allocates, no abort without memory.
#pragma once

#include <pthread.h>

namespace quarmel::platform {

// Per-thread state is reached through a pthread key instead of a C++ thread_local. In a
// library loaded by dlopen, as this one is, a thread_local is dynamic TLS: glibc
// allocates it on the thread's first access and aborts the whole process when it cannot
// ("cannot allocate memory for thread-local data"). The initial-exec model avoids that
// only while the static TLS block has room to spare, which libraries loaded earlier
// (numpy's BLAS among them) may have taken, and then the module fails to load at all.
// pthread_setspecific reports ENOMEM instead, and the caller simply goes without.
//
// Make one as a function-local static: the key is created on first use and lives for
// the rest of the process. `at_thread_exit`, if any, runs at the exit of each thread
// whose value is not null.
class ThreadSlot {
 public:
  explicit ThreadSlot(void (*at_thread_exit)(void*) = nullptr) noexcept
      : made_(pthread_key_create(&key_, at_thread_exit) == 0) {}
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // Null until this thread sets a value (or when the key could not be made).
  void* get() const noexcept { return made_ ? pthread_getspecific(key_) : nullptr; }
  // False when the key could not be made or there is no memory for this thread's slot.
  bool set(void* value) const noexcept { return made_ && pthread_setspecific(key_, value) == 0; }
  bool usable() const noexcept { return made_; }

 private:
  pthread_key_t key_{};
  bool made_;
};

}  // namespace quarmel::platform
