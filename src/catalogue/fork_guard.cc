// The registry of mutexes locked around fork(), and its pthread_atfork handlers.
#include "catalogue/fork_guard.hh"

#include <pthread.h>

#include <array>
#include <cstddef>

namespace quarmel::unit {

namespace {

// Every guarded mutex is a process-wide table's: a handful.
constexpr std::size_t kMaxGuarded = 8;

// The handlers call pthread functions on the native handles: they run inside fork(),
// where nothing may throw.
pthread_mutex_t g_registry = PTHREAD_MUTEX_INITIALIZER;
std::array<std::mutex*, kMaxGuarded> g_guarded{};  // under g_registry
std::size_t g_count = 0;                           // under g_registry
bool g_installed = false;                          // under g_registry

void before_fork() noexcept {
  pthread_mutex_lock(&g_registry);
  for (std::size_t i = 0; i < g_count; ++i) pthread_mutex_lock(g_guarded[i]->native_handle());
}

void after_fork() noexcept {
  for (std::size_t i = g_count; i-- > 0;) pthread_mutex_unlock(g_guarded[i]->native_handle());
  pthread_mutex_unlock(&g_registry);
}

}  // namespace

bool guard_across_fork(std::mutex& m) noexcept {
  pthread_mutex_lock(&g_registry);
  bool ok = false;
  for (std::size_t i = 0; i < g_count; ++i) ok = ok || g_guarded[i] == &m;
  if (!ok && g_count < kMaxGuarded) {
    if (!g_installed) g_installed = pthread_atfork(before_fork, after_fork, after_fork) == 0;
    if (g_installed) {
      g_guarded[g_count++] = &m;
      ok = true;
    }
  }
  pthread_mutex_unlock(&g_registry);
  return ok;
}

}  // namespace quarmel::unit
