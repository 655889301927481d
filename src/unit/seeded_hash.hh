// A keyed hash with a key drawn once per process, for the tables that inputs fill.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarmel::unit {

// The key of a process: random, drawn at first use. Keys chosen offline to fall into one
// run of a table's slots fall anywhere under another key, so no input can make the
// tables' probes long for the rest of a process.
struct HashKey {
  std::uint64_t k0;
  std::uint64_t k1;
};
const HashKey& process_hash_key() noexcept;

// The rounds of SipHash-1-3 over a stream of 64-bit words: one per word, three to finish,
// with the count of words last. Short enough for every new collection, and keyed: without
// the key, which words collide in the low bits cannot be known.
class SeededHash {
 public:
  explicit SeededHash(const HashKey& key) noexcept
      : v0_(key.k0 ^ 0x736f6d6570736575ULL),
        v1_(key.k1 ^ 0x646f72616e646f6dULL),
        v2_(key.k0 ^ 0x6c7967656e657261ULL),
        v3_(key.k1 ^ 0x7465646279746573ULL) {}

  void add(std::uint64_t word) noexcept {
    v3_ ^= word;
    round();
    v0_ ^= word;
    ++words_;
  }

  // The bytes, then their length: texts of different lengths never feed the same words.
  void add_bytes(std::string_view bytes) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) add(load(bytes.data() + i, 8));
    add(load(bytes.data() + i, bytes.size() - i) ^ (std::uint64_t{bytes.size()} << 56));
  }

  std::uint64_t finish() noexcept {
    add(words_);
    v2_ ^= 0xff;
    round();
    round();
    round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t load(const char* p, std::size_t n) noexcept {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < n; ++k) {
      w |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    }
    return w;
  }

  void round() noexcept {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t words_ = 0;
};

}  // namespace quarmel::unit
