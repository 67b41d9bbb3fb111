/*
 * Checks the key decoder by feeding it byte strings and comparing the key codes that come out, in
 * order. Decode plays a burst into a fresh decoder and then lets the wait run out, so its callers
 * see only the final list of keys. The split and waiting tests drive the decoder byte by byte
 * instead, because they look at its state between bytes.
 */
#include "dosapi/console/keydecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using con::kExtended;

// X(0x48) is 0x148, the Up key, and so stays distinct from the character 'H', which is plain 0x48.
constexpr int X(int scan) { return kExtended + scan; }

// Decodes the bytes as one burst and then lets the wait run out.
std::vector<int> Decode(const std::string& bytes) {
  con::KeyDecoder d;
  std::vector<int> keys;
  // One byte may complete no key or several, and only the first k.count entries of the array are
  // results.
  auto take = [&](const con::DecodedKeys& k) {
    for (int i = 0; i < k.count; ++i) keys.push_back(k.key[i]);
  };
  // Where char is signed, 0xC3 arrives as -61; the cast turns it back into 195.
  for (char c : bytes) take(con::DecodeByte(d, static_cast<uint8_t>(c)));
  // Settles what the last byte left begun: "\x1b" yields its 0x1B only here.
  take(con::DecodeTimeout(d));
  EXPECT_FALSE(con::DecodeWaiting(d));
  return keys;
}

struct Case {
  const char* name;
  // A std::string rather than a C string, since Ctrl+@ is a zero byte and needs its length given.
  std::string bytes;
  std::vector<int> keys;
};

// Modifiers come as the number after the semicolon: "\x1b[D" is Left, X(0x4B), while "\x1b[1;5D"
// is Ctrl+Left, X(0x73). Unknown sequences must be swallowed to their final byte, or their digits
// would come out as typed characters.
TEST(KeyDecoder, SequencesOfXtermTmuxAndTheLinuxConsole) {
  std::vector<Case> cases = {
      {"letters and digits", "aZ09", {'a', 'Z', '0', '9'}},
      {"Enter as CR and as LF", "\r\n", {0x0D, 0x0D}},
      {"Backspace DEL and BS", "\x7f\x08", {0x08, 0x08}},
      {"Tab", "\t", {0x09}},
      {"Ctrl+C", "\x03", {0x03}},
      {"Up Down Right Left", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(0x48), X(0x50), X(0x4D), X(0x4B)}},
      {"cursor keys in application mode", "\x1bOA\x1bOD", {X(0x48), X(0x4B)}},
      {"Home End of xterm", "\x1b[H\x1b[F", {X(0x47), X(0x4F)}},
      {"Home End of application mode", "\x1bOH\x1bOF", {X(0x47), X(0x4F)}},
      {"Home End of tmux and the Linux console", "\x1b[1~\x1b[4~", {X(0x47), X(0x4F)}},
      {"Home End of rxvt", "\x1b[7~\x1b[8~", {X(0x47), X(0x4F)}},
      {"Ins Del", "\x1b[2~\x1b[3~", {X(0x52), X(0x53)}},
      {"PgUp PgDn", "\x1b[5~\x1b[6~", {X(0x49), X(0x51)}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(0x3B), X(0x3C), X(0x3D), X(0x3E)}},
      {"F1-F4 old xterm", "\x1b[11~\x1b[14~", {X(0x3B), X(0x3E)}},
      {"F1-F5 Linux console", "\x1b[[A\x1b[[E", {X(0x3B), X(0x3F)}},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[21~", {X(0x3F), X(0x40), X(0x44)}},
      {"F11 F12", "\x1b[23~\x1b[24~", {X(0x85), X(0x86)}},
      {"Ctrl+Left Ctrl+Right", "\x1b[1;5D\x1b[1;5C", {X(0x73), X(0x74)}},
      {"Ctrl+Home Ctrl+End", "\x1b[1;5H\x1b[1;5F", {X(0x77), X(0x75)}},
      {"Ctrl+PgUp Ctrl+PgDn", "\x1b[5;5~\x1b[6;5~", {X(0x84), X(0x76)}},
      {"Ctrl+Shift+Left counts as Ctrl", "\x1b[1;6D", {X(0x73)}},
      {"Shift+Up as Up", "\x1b[1;2A", {X(0x48)}},
      {"Alt+Up", "\x1b[1;3A", {X(0x98)}},
      {"Shift+F1, Ctrl+F1, Alt+F10", "\x1b[1;2P\x1b[1;5P\x1b[21;3~", {X(0x54), X(0x5E), X(0x71)}},
      {"Ctrl+F12", "\x1b[24;5~", {X(0x8A)}},
      {"Linux console Shift+F3, Shift+F10", "\x1b[25~\x1b[34~", {X(0x56), X(0x5D)}},
      {"Shift+Tab", "\x1b[Z", {X(0x0F)}},
      {"keypad Enter and digits in application mode", "\x1bOM\x1bOp\x1bOy", {0x0D, '0', '9'}},
      {"several keys in one read", "\x1b[A\x1b[A\x1b[Ax", {X(0x48), X(0x48), X(0x48), 'x'}},
      {"unknown sequences are dropped", "\x1b[99~\x1b[?1;2c\x1b[200~a", {'a'}},
      {"Ctrl+@", std::string("\0", 1), {X(0x03)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

// A begun sequence ends in two ways: when the wait runs out, its bytes come out as separate keys,
// but a control byte discards them and is itself decoded.
TEST(KeyDecoder, EscAloneAndBeforeOtherKeys) {
  std::vector<Case> cases = {
      {"lone Esc at the end", "\x1b", {0x1B}},
      {"Esc Esc", "\x1b\x1b", {0x1B, 0x1B}},
      {"Esc then a letter is two keys", "\x1bY", {0x1B, 'Y'}},
      {"Esc then Enter", "\x1b\r", {0x1B, 0x0D}},
      {"Esc then a sequence", "\x1b\x1b[A", {0x1B, X(0x48)}},
      {"a sequence cut short by the wait", "\x1b[", {0x1B, '['}},
      {"a cut sequence with parameters", "\x1b[1;5", {0x1B, '[', '1', ';', '5'}},
      {"a control byte ends a broken sequence", "\x1b[1\r", {0x0D}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

// A character cut short gives no keys, unlike a cut escape sequence. The literals are split before
// "a", "b" and "c" because a hex escape would take those letters as further digits.
TEST(KeyDecoder, Utf8ToCodePage437) {
  std::vector<Case> cases = {
      {"e acute", "\xC3\xA9", {0x82}},
      {"u umlaut and sharp s", "\xC3\xBC\xC3\x9F", {0x81, 0xE1}},
      {"beta as sharp s", "\xCE\xB2", {0xE1}},
      {"box drawing, three bytes", "\xE2\x95\x94", {0xC9}},
      {"no such character: dropped",
       "\xE2\x82\xAC"
       "a",
       {'a'}},
      {"four-byte character: dropped",
       "\xF0\x9F\x98\x80"
       "b",
       {'b'}},
      {"broken character: dropped, next byte kept",
       "\xC3"
       "a",
       {'a'}},
      {"stray continuation byte",
       "\xA9"
       "c",
       {'c'}},
      {"cut at the end", "\xE2\x95", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, SequenceSplitAnywhereWaitsForItsRest) {
  // A read may end inside a key: the decoder gives nothing and waits until
  // the rest arrives, then the one key.
  std::vector<Case> cases = {
      {"Ctrl+Left", "\x1b[1;5D", {X(0x73)}}, {"F12", "\x1b[24~", {X(0x86)}},  {"SS3 F1", "\x1bOP", {X(0x3B)}},
      {"Linux F2", "\x1b[[B", {X(0x3C)}},    {"e acute", "\xC3\xA9", {0x82}}, {"box corner", "\xE2\x95\x94", {0xC9}},
  };
  for (const Case& c : cases) {
    // Both parts hold at least one byte: the five bytes of F12 are cut after 1, 2, 3 and 4.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      con::KeyDecoder d;
      std::vector<int> keys;
      for (size_t i = 0; i < c.bytes.size(); ++i) {
        con::DecodedKeys k = con::DecodeByte(d, static_cast<uint8_t>(c.bytes[i]));
        for (int j = 0; j < k.count; ++j) keys.push_back(k.key[j]);
        if (i + 1 == cut) {
          EXPECT_TRUE(keys.empty()) << c.name << " cut at " << cut;
          EXPECT_TRUE(con::DecodeWaiting(d)) << c.name << " cut at " << cut;
        }
      }
      // No timeout is run here, so the key must have come from the last byte itself.
      EXPECT_EQ(keys, c.keys) << c.name << " cut at " << cut;
      EXPECT_FALSE(con::DecodeWaiting(d)) << c.name;
    }
  }
}

TEST(KeyDecoder, WaitingOnlyInsideASequence) {
  con::KeyDecoder d;
  EXPECT_FALSE(con::DecodeWaiting(d));
  con::DecodeByte(d, 0x1B);
  EXPECT_TRUE(con::DecodeWaiting(d));
  con::DecodeByte(d, '[');
  EXPECT_TRUE(con::DecodeWaiting(d));
  con::DecodedKeys k = con::DecodeByte(d, 'B');
  EXPECT_FALSE(con::DecodeWaiting(d));
  ASSERT_EQ(k.count, 1);
  EXPECT_EQ(k.key[0], X(0x50));
  // A timeout on an idle decoder must not invent a key.
  EXPECT_EQ(con::DecodeTimeout(d).count, 0);
}

TEST(KeyDecoder, OverlongSequenceIsDropped) {
  // The 102 bytes before "~" exceed the 24 of pending, yet "~" must still end the sequence, so
  // that 'z' is decoded afresh.
  std::string bytes = "\x1b[" + std::string(100, '1') + "~z";
  EXPECT_EQ(Decode(bytes), std::vector<int>({'z'}));
}

}  // namespace
