// A thread's first C++ exception, made safe to throw before it is needed.
#pragma once

namespace quarmel::error {

// libstdc++ keeps each thread's exception state in thread-local storage of its own. Loaded
// by dlopen (as it is with this module), that storage is dynamic TLS, which the loader
// allocates on the thread's first throw; when that allocation fails, the loader aborts the
// process ("cannot allocate memory for thread-local data"). Every std::bad_alloc the core
// throws (from any allocation) would end that way on a thread that never threw before.
//
// So a thread prepares that storage on entering quarmel, before anything can throw, while
// an allocation shows that memory is available: a thread that cannot prepare gets
// MemoryError without a throw. Preparation happens once per thread; the mark that it did
// is kept under a pthread key (platform/thread_slot.hh), whose reading allocates nothing.
bool ready_for_failures() noexcept;

// Prepares this thread's exception state; false when memory is short.
bool prepare_for_failures() noexcept;

// Both: true when this thread may go on and throw.
inline bool thread_can_fail() noexcept { return ready_for_failures() || prepare_for_failures(); }

}  // namespace quarmel::error
