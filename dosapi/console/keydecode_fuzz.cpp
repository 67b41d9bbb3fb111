// Fuzz target of the key decoder: any bytes, with the wait running out at
// places chosen by the first byte, must give only valid DOS key codes and
// leave the decoder idle after a timeout.
#include <cstddef>
#include <cstdint>

#include "dosapi/console/keydecode.h"
// The decoder's source is compiled into the target itself, so that it gets
// the fuzzer's coverage instrumentation (the library is built without it).
#include "dosapi/console/keydecode.cpp"

namespace {

void Check(const con::DecodedKeys& keys) {
  if (keys.count < 0 || keys.count > con::kMaxKeysPerStep) __builtin_trap();
  for (int i = 0; i < keys.count; ++i) {
    int k = keys.key[i];
    bool character = k >= 0 && k <= 0xFF;
    bool extended = k >= con::kExtended && k <= con::kExtended + 0xFF;
    if (!character && !extended) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned pattern = data[0] | 1u;
  con::KeyDecoder decoder;
  for (size_t i = 1; i < size; ++i) {
    Check(con::DecodeByte(decoder, data[i]));
    if (decoder.count < 0 || decoder.count > static_cast<int>(sizeof decoder.pending)) __builtin_trap();
    if ((i * pattern) % 11 == 0) {
      Check(con::DecodeTimeout(decoder));
      if (con::DecodeWaiting(decoder)) __builtin_trap();
    }
  }
  Check(con::DecodeTimeout(decoder));
  if (con::DecodeWaiting(decoder)) __builtin_trap();
  return 0;
}
