#include "dosapi/console/keydecode.h"

#include "dosapi/console/cp437.h"

namespace con {
namespace {

constexpr uint8_t kEsc = 0x1B;

void Add(DecodedKeys& keys, int key) {
  if (keys.count < kMaxKeysPerStep) keys.key[keys.count++] = key;
}

void Ext(DecodedKeys& keys, int scan) { Add(keys, kExtended + scan); }

// Modifier groups of the xterm form "CSI 1 ; m X": m - 1 is a bit set of
// Shift 1, Alt 2, Ctrl 4. DOS knows one modifier per key; Ctrl wins, then
// Alt, then Shift.
enum Mod { kPlain, kShift, kAlt, kCtrl };

Mod ModOf(int m) {
  if (m < 2) return kPlain;
  int bits = m - 1;
  if (bits & 4) return kCtrl;
  if (bits & 2) return kAlt;
  if (bits & 1) return kShift;
  return kPlain;
}

// Scan codes of the editing keys: plain, Shift (as plain), Alt, Ctrl.
struct EditKey {
  int plain, alt, ctrl;
};
constexpr EditKey kUp = {0x48, 0x98, 0x8D};
constexpr EditKey kDown = {0x50, 0xA0, 0x91};
constexpr EditKey kRight = {0x4D, 0x9D, 0x74};
constexpr EditKey kLeft = {0x4B, 0x9B, 0x73};
constexpr EditKey kHome = {0x47, 0x97, 0x77};
constexpr EditKey kEnd = {0x4F, 0x9F, 0x75};
constexpr EditKey kIns = {0x52, 0xA2, 0x92};
constexpr EditKey kDel = {0x53, 0xA3, 0x93};
constexpr EditKey kPgUp = {0x49, 0x99, 0x84};
constexpr EditKey kPgDn = {0x51, 0xA1, 0x76};
constexpr EditKey kCentre = {0x4C, 0x4C, 0x8F};

void EmitEdit(DecodedKeys& keys, const EditKey& k, Mod mod) {
  Ext(keys, mod == kCtrl ? k.ctrl : mod == kAlt ? k.alt : k.plain);
}

// F1-F12 (n = 1..12) with a modifier.
void EmitFunction(DecodedKeys& keys, int n, Mod mod) {
  if (n <= 10) {
    int base = mod == kShift ? 0x54 : mod == kCtrl ? 0x5E : mod == kAlt ? 0x68 : 0x3B;
    Ext(keys, base + n - 1);
    return;
  }
  int base = mod == kShift ? 0x87 : mod == kCtrl ? 0x89 : mod == kAlt ? 0x8B : 0x85;
  Ext(keys, base + n - 11);
}

// The keys of "CSI number ~".
void EmitTilde(DecodedKeys& keys, int n, Mod mod) {
  switch (n) {
    case 1:
    case 7:
      EmitEdit(keys, kHome, mod);
      return;
    case 2:
      EmitEdit(keys, kIns, mod);
      return;
    case 3:
      EmitEdit(keys, kDel, mod);
      return;
    case 4:
    case 8:
      EmitEdit(keys, kEnd, mod);
      return;
    case 5:
      EmitEdit(keys, kPgUp, mod);
      return;
    case 6:
      EmitEdit(keys, kPgDn, mod);
      return;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      EmitFunction(keys, n - 10, mod);
      return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      EmitFunction(keys, n - 11, mod);
      return;
    case 23:
    case 24:
      EmitFunction(keys, n - 12, mod);
      return;
    // The Linux console's Shift+F3 to Shift+F10.
    case 25:
    case 26:
      EmitFunction(keys, n - 22, kShift);
      return;
    case 28:
    case 29:
      EmitFunction(keys, n - 23, kShift);
      return;
    case 31:
    case 32:
    case 33:
    case 34:
      EmitFunction(keys, n - 24, kShift);
      return;
    default:
      return;  // unknown: dropped
  }
}

// Letters that end a cursor-key sequence, in both the CSI and SS3 forms.
bool EmitLetter(DecodedKeys& keys, uint8_t final, Mod mod) {
  switch (final) {
    case 'A':
      EmitEdit(keys, kUp, mod);
      return true;
    case 'B':
      EmitEdit(keys, kDown, mod);
      return true;
    case 'C':
      EmitEdit(keys, kRight, mod);
      return true;
    case 'D':
      EmitEdit(keys, kLeft, mod);
      return true;
    case 'H':
      EmitEdit(keys, kHome, mod);
      return true;
    case 'F':
      EmitEdit(keys, kEnd, mod);
      return true;
    case 'E':
    case 'G':
      EmitEdit(keys, kCentre, mod);
      return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      EmitFunction(keys, final - 'P' + 1, mod);
      return true;
    default:
      return false;
  }
}

// A complete CSI sequence: pending holds ESC [ params final.
void EmitCsi(DecodedKeys& keys, const KeyDecoder& d) {
  uint8_t final = d.pending[d.count - 1];
  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (d.count == 4 && d.pending[2] == '[') {
    if (final >= 'A' && final <= 'E') EmitFunction(keys, final - 'A' + 1, kPlain);
    return;
  }
  int params[2] = {0, 0};
  int n = 0;
  for (int i = 2; i < d.count - 1; ++i) {
    uint8_t b = d.pending[i];
    if (b >= '0' && b <= '9') {
      if (params[n] < 1000) params[n] = params[n] * 10 + (b - '0');
    } else if (b == ';') {
      if (++n > 1) return;  // more than two parameters: no key of ours
    } else {
      return;  // private markers and the like: not a key
    }
  }
  Mod mod = ModOf(params[1]);
  if (final == '~') {
    EmitTilde(keys, params[0], mod);
  } else if (final == 'Z') {
    Ext(keys, 0x0F);  // Shift+Tab
  } else {
    EmitLetter(keys, final, mod);
  }
}

// The keypad in application mode: SS3 j..y and SS3 M.
void EmitSs3(DecodedKeys& keys, uint8_t final) {
  if (EmitLetter(keys, final, kPlain)) return;
  if (final == 'M') {
    Add(keys, 0x0D);
  } else if (final >= 'j' && final <= 'y') {
    static constexpr char kPad[] = "*+,-./0123456789";
    Add(keys, kPad[final - 'j']);
  } else if (final == 'X') {
    Add(keys, '=');
  }
}

// A byte outside any sequence.
void Plain(KeyDecoder& d, DecodedKeys& keys, uint8_t b) {
  if (b == kEsc) {
    d.pending[0] = b;
    d.count = 1;
  } else if (b >= 0x80) {
    int need = (b >= 0xC2 && b <= 0xDF) ? 1 : (b >= 0xE0 && b <= 0xEF) ? 2 : (b >= 0xF0 && b <= 0xF4) ? 3 : 0;
    if (need == 0) return;  // not a lead byte: dropped
    d.pending[0] = b;
    d.count = 1;
    d.utf8Needed = need;
  } else if (b == 0x7F) {
    Add(keys, 0x08);  // the Backspace key of every terminal
  } else if (b == 0x0A) {
    Add(keys, 0x0D);  // a line feed (a file's line end, tmux's keypad Enter)
  } else if (b == 0x00) {
    Ext(keys, 0x03);  // Ctrl+@
  } else {
    Add(keys, b);
  }
}

void Utf8Byte(KeyDecoder& d, DecodedKeys& keys, uint8_t b) {
  if ((b & 0xC0) != 0x80) {
    // Broken character: dropped, and the byte starts afresh.
    d.count = 0;
    d.utf8Needed = 0;
    Plain(d, keys, b);
    return;
  }
  d.pending[d.count++] = b;
  if (--d.utf8Needed > 0) return;
  char32_t cp;
  uint8_t lead = d.pending[0];
  if (d.count == 2) {
    cp = ((lead & 0x1F) << 6) | (d.pending[1] & 0x3F);
  } else if (d.count == 3) {
    cp = ((lead & 0x0F) << 12) | ((d.pending[1] & 0x3F) << 6) | (d.pending[2] & 0x3F);
  } else {
    cp = ((lead & 0x07) << 18) | ((d.pending[1] & 0x3F) << 12) | ((d.pending[2] & 0x3F) << 6) | (d.pending[3] & 0x3F);
  }
  d.count = 0;
  int c = UnicodeToCp437(cp);
  if (c >= 0) Add(keys, c);
}

void EscapeByte(KeyDecoder& d, DecodedKeys& keys, uint8_t b) {
  if (d.count == 1) {
    if (b == '[' || b == 'O') {
      d.pending[d.count++] = b;
      return;
    }
    // A lone Esc followed by a key of its own.
    d.count = 0;
    Add(keys, kEsc);
    Plain(d, keys, b);
    return;
  }
  if (d.pending[1] == 'O') {
    d.count = 0;
    EmitSs3(keys, b);
    return;
  }
  // CSI: parameters and intermediates until a final byte 40h-7Eh; the
  // Linux console's "[[" prefix takes one letter after it.
  bool linuxF = d.count == 3 && d.pending[2] == '[';
  if (b < 0x20 || b == 0x7F) {
    // A control byte cannot be inside a key sequence: the sequence is
    // abandoned and the byte taken as itself.
    d.count = 0;
    Plain(d, keys, b);
    return;
  }
  if (d.count >= static_cast<int>(sizeof d.pending)) {
    // Overlong: not a key; the rest up to its final byte is skipped.
    d.count = 0;
    d.skipping = !(b >= 0x40 && b <= 0x7E);
    return;
  }
  d.pending[d.count++] = b;
  bool final = b >= 0x40 && b <= 0x7E && !(d.count == 3 && b == '[');
  if (linuxF || final) {
    EmitCsi(keys, d);
    d.count = 0;
  }
}

}  // namespace

DecodedKeys DecodeByte(KeyDecoder& d, uint8_t byte) {
  DecodedKeys keys;
  if (d.skipping) {
    if (byte >= 0x20 && byte < 0x7F) {
      d.skipping = !(byte >= 0x40);
      return keys;
    }
    d.skipping = false;
  }
  if (d.count == 0) {
    Plain(d, keys, byte);
  } else if (d.utf8Needed > 0) {
    Utf8Byte(d, keys, byte);
  } else {
    EscapeByte(d, keys, byte);
  }
  return keys;
}

bool DecodeWaiting(const KeyDecoder& d) { return d.count > 0 || d.skipping; }

DecodedKeys DecodeTimeout(KeyDecoder& d) {
  DecodedKeys keys;
  d.skipping = false;
  if (d.count == 0) return keys;
  if (d.utf8Needed > 0) {
    d.count = 0;
    d.utf8Needed = 0;
    return keys;
  }
  // Esc, and what followed it taken as typed keys.
  int count = d.count;
  uint8_t rest[sizeof d.pending];
  for (int i = 1; i < count; ++i) rest[i] = d.pending[i];
  d.count = 0;
  Add(keys, kEsc);
  for (int i = 1; i < count; ++i) Add(keys, rest[i]);
  return keys;
}

}  // namespace con
