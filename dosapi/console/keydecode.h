// Key decoding as a pure parser: the bytes a terminal sends go in one at a
// time, DOS key codes come out. It never reads or waits itself; the byte
// source tells it when the wait for the rest of a sequence has run out.
//
// Keys come out as values: 0-255 for a character key, kExtended + scan code
// for a key without a character (the keyboard hands those out as 0 and then
// the scan code).
//
// Esc followed by "[" or "O" starts a sequence; Esc followed by anything
// else is the Esc key, and the byte after it is decoded afresh. So a lone
// Esc needs the timeout only when it is the last byte that has arrived.
#pragma once

#include <cstdint>

namespace con {

inline constexpr int kExtended = 0x100;

struct KeyDecoder {
  uint8_t pending[24] = {};  // bytes of the sequence or character begun
  int count = 0;
  int utf8Needed = 0;     // continuation bytes still expected
  bool skipping = false;  // inside a sequence too long for any key
};

// At most this many keys come out of one call.
inline constexpr int kMaxKeysPerStep = 32;

struct DecodedKeys {
  int key[kMaxKeysPerStep] = {};
  int count = 0;
};

// Feeds one byte; the keys it completes are returned.
DecodedKeys DecodeByte(KeyDecoder& decoder, uint8_t byte);
// True while the decoder holds the start of a sequence and waits for more.
bool DecodeWaiting(const KeyDecoder& decoder);
// The wait for more bytes ran out (or the input ended): what was begun is
// decided now (a lone Esc is the Esc key; a broken character is dropped).
DecodedKeys DecodeTimeout(KeyDecoder& decoder);

}  // namespace con
