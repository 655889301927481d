// The process's hash key: drawn from the kernel's random source once, at first use.
#include "unit/seeded_hash.hh"

#include <sys/random.h>

#include <chrono>
#include <cstdint>

namespace quarmel::unit {

namespace {

HashKey draw_key() noexcept {
  HashKey key{};
  if (getrandom(&key, sizeof key, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof key)) return key;
  // No entropy yet (early boot) or no such call: the clock and an address still differ
  // from one process to the next, which is what keeps keys chosen offline from working.
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  key.k0 ^= now * 0x9e3779b97f4a7c15ULL;
  key.k1 ^= reinterpret_cast<std::uintptr_t>(&key) * 0xc2b2ae3d27d4eb4fULL + now;
  return key;
}

}  // namespace

const HashKey& process_hash_key() noexcept {
  static const HashKey key = draw_key();
  return key;
}

}  // namespace quarmel::unit
