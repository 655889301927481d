// Preparing a thread's exception state while memory is known to be available.
#include "error/thread_failures.hh"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/thread_slot.hh"

namespace quarmel::error {

namespace {

const platform::ThreadSlot& ready_slot() noexcept {
  static const platform::ThreadSlot slot;
  return slot;
}

// Any non-null value marks the thread as prepared; nothing is owned.
constinit char ready_mark = 0;

}  // namespace

bool ready_for_failures() noexcept { return ready_slot().get() != nullptr; }

bool prepare_for_failures() noexcept {
  // A block far larger than the exception state (a few dozen bytes) and the loader's
  // table of TLS blocks: when it can be had, so can they, from the same free memory.
  constexpr std::size_t kProbe = std::size_t{64} << 10;
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return false;
  asm volatile("" : : "r"(probe) : "memory");  // an allocation the compiler may not elide
  std::free(probe);
  // Declared const, so only a use of its result keeps the call.
  abi::__cxa_eh_globals* globals = abi::__cxa_get_globals();
  asm volatile("" : : "r"(globals) : "memory");
  // Without memory for the mark the thread is still prepared; it prepares again next time.
  ready_slot().set(&ready_mark);
  return true;
}

}  // namespace quarmel::error
