// SHA-256 (FIPS 180-4), used as the checksum of an archive's whole content.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dist {

using Digest = std::array<uint8_t, 32>;

// Feed it the bytes in any pieces, then take the digest once.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  Digest Final();

 private:
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_;
  size_t blockUsed_ = 0;
  uint64_t total_ = 0;
};

// Tests run the portable rounds also on a processor with SHA instructions.
void UsePortableSha256(bool portable);

// The digest as 64 lower-case hexadecimal digits.
std::string DigestHex(const Digest& d);

}  // namespace dist
