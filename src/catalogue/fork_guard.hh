// The mutexes a fork() must not copy while another thread holds them.
#pragma once

#include <mutex>

namespace quarmel::unit {

// A child process has only the thread that called fork(): a mutex another thread held at
// that moment stays locked in the child for good, and the child's next use of it hangs.
// So every guarded mutex is locked, in the order of registration, just before fork() and
// unlocked on both sides after it. No guarded mutex is ever held while another is taken
// or one is registered, so the order cannot deadlock.
//
// Registers `m` (again does nothing); never call it while holding a guarded mutex. False
// when `m` cannot be guarded (the fixed registry is full, or the handlers could not be
// installed): `m` then works as before, unguarded.
bool guard_across_fork(std::mutex& m) noexcept;

}  // namespace quarmel::unit
