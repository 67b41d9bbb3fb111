// SHA-256, from nettle: the checksum that an archive's pieces are hashed
// with (digest.h).
#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dist {

using Digest = std::array<uint8_t, 32>;

// Feed it the bytes in any pieces, then take the digest once.
class Sha256 {
 public:
  Sha256() { sha256_init(&ctx_); }
  void Update(const void* data, size_t size) { sha256_update(&ctx_, size, static_cast<const uint8_t*>(data)); }
  Digest Final() {
    Digest d;
    sha256_digest(&ctx_, d.size(), d.data());
    return d;
  }

 private:
  struct sha256_ctx ctx_;
};

// The digest as 64 lower-case hexadecimal digits.
std::string DigestHex(const Digest& d);

}  // namespace dist
