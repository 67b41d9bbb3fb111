/*
 * Drives the line editor with scripted keys on a simulated console and checks the returned text,
 * the result fields and the screen. Keys are queued first, then EditLine or InputField consumes
 * them until a key ends the edit. A kShot among the keys records the screen and cursor at that
 * moment in shots, once ArmShots has been called. Settings and results share the global
 * editSettings, so the fixture resets it for each test and the table loops reset it again for each
 * row.
 */
#include "tui/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "tui/adapter.h"
#include "tui/edit_testing.h"
#include "tui/picture_testing.h"

namespace tui {
namespace {

using namespace edit_testing;

using edit_testing::Attributes;
using edit_testing::Cells;
using edit_testing::Fill;
using edit_testing::shots;
using edit_testing::TakeScreen;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class EditorTest : public ::testing::Test {
 protected:
  // The three cursor shapes are read back from the console instead of being written as numbers, so
  // the tests compare against whatever the cursor functions set on this adapter.
  void SetUp() override {
    con::testing::Reset(con::Mode::kFullScreen);
    DetectAdapter();
    InsertCursor();
    insertShape_ = con::CursorType();
    OverwriteCursor();
    overwriteShape_ = con::CursorType();
    ShowCursor(false);
    hiddenShape_ = con::CursorType();
    // The second reset discards the cursor changes made while probing the shapes, so that each
    // test starts on a fresh console.
    con::testing::Reset(con::Mode::kFullScreen);
    editSettings = EditSettings{};
    shots.clear();
  }

  // Edits `text` in a field at column 5 of row 10.
  static std::string Edit(std::string text, uint8_t maxLen, const std::string& keys) {
    // The keys must be queued before the call, because EditLine reads until something ends the
    // edit. A script without an ending key finishes as Esc and normally returns the entry text.
    con::testing::SetInput(keys);
    EditLine(5, 10, text, maxLen);
    return text;
  }

  uint16_t insertShape_ = 0, overwriteShape_ = 0, hiddenShape_ = 0;
};

using Setup = void (*)(EditSettings&);
void Plain(EditSettings&) {}
void Overwrite(EditSettings& e) { e.insertMode = false; }

// keys is a std::string because an extended key is a 0 followed by a scan code, and a C string
// would stop at that 0.
struct KeyCase {
  const char* name;
  const char* text;
  uint8_t maxLen;
  std::string keys;
  Setup setup;
  const char* want;
};

TEST_F(EditorTest, KeysChangeTheTextAsTheTablesSay) {
  // Positions count from 1, and the cursor starts at 1 unless cursorAtEnd is set. Right then x
  // turns ABC into AxBC. With maxLen 5 the same keys turn the full ABCDE into AxBCD, because the
  // insert pushes E out.
  const std::vector<KeyCase> cases = {
      {"enter keeps the text", "ABC", 10, "\r", Plain, "ABC"},
      {"typing inserts at the cursor", "ABC", 10, std::string(kRight) + "x\r", Plain, "AxBC"},
      {"enter on an empty text appends no backslash", "", 10, "\r", [](EditSettings& e) { e.appendBackslash = true; },
       ""},
      {"a backslash is appended", "C:\\X", 10, "\r", [](EditSettings& e) { e.appendBackslash = true; }, "C:\\X\\"},
      {"a backslash may be the character after MaxLen", "ABC", 3, "\r",
       [](EditSettings& e) { e.appendBackslash = true; }, "ABC\\"},
      {"no backslash while appending is disabled", "ABC", 10, "\r",
       [](EditSettings& e) {
         // Both flags are needed for the backslash. appendBackslashEnable is on by default, so the
         // rows above set only the first one.
         e.appendBackslash = true;
         e.appendBackslashEnable = false;
       },
       "ABC"},
      {"a printable first key replaces the text", "ABC", 10, "x\r", [](EditSettings& e) { e.clearOnFirstKey = true; },
       "x"},
      {"tab first ends the chance to clear", "ABC", 10, "\tx\r", [](EditSettings& e) { e.clearOnFirstKey = true; },
       "xABC"},
      {"moving first keeps the text", "ABC", 10, std::string(kRight) + "x\r",
       [](EditSettings& e) { e.clearOnFirstKey = true; }, "AxBC"},
      {"a first key outside allowedChars clears nothing", "ABC", 10, "xa\r",
       [](EditSettings& e) {
         // The refused x clears nothing but still uses up the first key. The a after it is
         // therefore inserted at position 1 and gives aABC, not a.
         e.clearOnFirstKey = true;
         e.allowedChars = "ab";
       },
       "aABC"},
      {"insert at MaxLen 5 with upperCase", "ABCD", 5, std::string(kRight) + "x\r",
       [](EditSettings& e) { e.upperCase = true; }, "AXBCD"},
      {"insert at MaxLen 5 without upperCase", "ABCD", 5, std::string(kRight) + "x\r", Plain, "AxBCD"},
      {"insert into a full text drops its last character", "ABCDE", 5, std::string(kRight) + "x\r", Plain, "AxBCD"},
      {"insert at position MaxLen replaces", "ABCDE", 5, std::string(kEnd) + kLeft + "x\r", Plain, "ABCDx"},
      {"insert at position MaxLen appends to a short text", "ABCD", 5, std::string(kEnd) + "x\r", Plain, "ABCDx"},
      {"overwrite replaces", "ABC", 5, std::string(kRight) + "x\r", Overwrite, "AxC"},
      {"overwrite at the end appends", "ABC", 5, std::string(kEnd) + "x\r", Overwrite, "ABCx"},
      {"nothing is typed after MaxLen", "ABCDE", 5, std::string(kEnd) + "x\r", Overwrite, "ABCDE"},
      {"ins switches to overwrite", "ABC", 5, std::string(kIns) + kRight + "x\r", Plain, "AxC"},
      {"numeric overwrite of a digit", "070", 3, "1\r",
       [](EditSettings& e) {
         e.numericOnly = true;
         e.insertMode = false;
       },
       "170"},
      {"numeric minus at position 1", "070", 3, "-\r",
       [](EditSettings& e) {
         // In overwrite mode the minus replaces the first 0 and gives -70. The next row inserts it
         // instead, which pushes the last 0 out of the three positions and gives -07.
         e.numericOnly = true;
         e.insertMode = false;
       },
       "-70"},
      {"numeric minus inserted at position 1", "070", 3, "-\r", [](EditSettings& e) { e.numericOnly = true; }, "-07"},
      {"numeric minus only at position 1", "070", 3, std::string(kRight) + "-\r",
       [](EditSettings& e) {
         // Right moves to position 2 first, where a minus is refused, so the text stays as it was.
         e.numericOnly = true;
         e.insertMode = false;
       },
       "070"},
      {"numeric minus refused when minValue is not negative", "070", 3, "-\r",
       [](EditSettings& e) {
         e.numericOnly = true;
         e.insertMode = false;
         // The default minValue of -1 lets a minus in, as the rows above show. A minimum of 0
         // refuses the key while typing, before any range check at the end.
         e.minValue = 0;
         e.maxValue = 999;
       },
       "070"},
      {"numeric letter refused in overwrite", "070", 3, "a\r",
       [](EditSettings& e) {
         e.numericOnly = true;
         e.insertMode = false;
       },
       "070"},
      {"numeric letter refused in insert", "070", 3, "a\r", [](EditSettings& e) { e.numericOnly = true; }, "070"},
      {"range: above the maximum puts the entry text back", "3", 3, std::string(kEnd) + "00\r",
       [](EditSettings& e) {
         // End and two zeros make 300, which fits maxLen 3 but exceeds 255. The edit then returns
         // the entry text 3 and does not clamp to the maximum.
         e.numericOnly = true;
         e.minValue = 1;
         e.maxValue = 255;
       },
       "3"},
      {"range: inside is kept", "3", 3, std::string(kDel) + "7\r",
       [](EditSettings& e) {
         // Del empties the field before 7 is typed, so the value checked is 7 and not 73.
         e.numericOnly = true;
         e.minValue = 1;
         e.maxValue = 255;
       },
       "7"},
      {"range: below the minimum puts the entry text back", "3", 3, std::string(kDel) + "0\r",
       [](EditSettings& e) {
         e.numericOnly = true;
         e.minValue = 1;
         e.maxValue = 255;
       },
       "3"},
      {"numericPunct takes digits . / :", "", 10, "1.2/3:4x-\r", [](EditSettings& e) { e.numericPunct = true; },
       "1.2/3:4"},
      {"allowedChars limits typing", "", 10, "axbyc\r", [](EditSettings& e) { e.allowedChars = "xyz"; }, "xy"},
      {"upperCase capitalises letters only", "", 10, "a1-z\r", [](EditSettings& e) { e.upperCase = true; }, "A1-Z"},
      {"backspace deletes before the cursor", "ABC", 10, std::string(kRight) + kRight + kBackspace + "\r", Plain, "AC"},
      {"backspace at position 1 does nothing", "ABC", 10, std::string(kBackspace) + "\r", Plain, "ABC"},
      {"del deletes at the cursor", "ABC", 10, std::string(kDel) + "\r", Plain, "BC"},
      {"del after the end does nothing", "ABC", 10, std::string(kEnd) + kDel + "\r", Plain, "ABC"},
      {"ctrl+end blanks the rest and keeps the length", "ABCDE", 10, std::string(kRight) + kRight + kCtrlEnd + "\r",
       Plain, "AB   "},
      {"home then typing", "ABC", 10, std::string(kEnd) + kHome + "x\r", Plain, "xABC"},
      {"left stops at position 1", "AB", 10, std::string(kLeft) + kLeft + "x\r", Plain, "xAB"},
      {"right stops after the end", "AB", 10, Repeat(kRight, 4) + "x\r", Plain, "ABx"},
      {"control codes are ignored", "AB", 10, "\x02\x07\x1a\r", Plain, "AB"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, flags set by one row, such as insertMode off or a numeric range, would
    // carry over into the next.
    editSettings = EditSettings{};
    c.setup(editSettings);
    EXPECT_EQ(Edit(c.text, c.maxLen, c.keys), c.want);
  }
}

struct EndCase {
  const char* name;
  std::string keys;
  Setup setup;
  const char* want;
  bool esc;
  bool exitedByKey;
  uint8_t exitKey;
};

// The field starts as AB with the cursor on A; "x" makes it xAB.
TEST_F(EditorTest, WaysOfEndingAnEdit) {
  // Rows whose script has no Enter show that the key itself ends the edit. Where keys follow an
  // exit key, as in the Left row with y, they must leave no trace in the text.
  const std::vector<EndCase> cases = {
      {"esc puts the entry text back", "x\x1b", Plain, "AB", true, false, 0},
      {"esc gives zero", "x\x1b", [](EditSettings& e) { e.escGivesZero = true; }, "0", true, false, 0},
      {"esc gives empty", "x\x1b", [](EditSettings& e) { e.escGivesEmpty = true; }, "", true, false, 0},
      {"esc keeps the text", "x\x1b", [](EditSettings& e) { e.escKeepsText = true; }, "xAB", true, false, 0},
      {"the first esc setting that is on wins", "x\x1b",
       [](EditSettings& e) {
         // The settings are assigned in the reverse of their precedence, which shows that the
         // order of assignment does not matter.
         e.escGivesEmpty = true;
         e.escGivesZero = true;
       },
       "0", true, false, 0},
      {"the end of the input ends as esc", "x", Plain, "AB", true, false, 0},
      {"up without upDownExit does nothing", "x" + std::string(kUp) + "\r", Plain, "xAB", false, false, 0},
      {"up with upDownExit exits", "x" + std::string(kUp) + "\r", [](EditSettings& e) { e.upDownExit = true; }, "AB",
       false, true, 0x48},
      {"down with upDownExit keeping the text", "x" + std::string(kDown),
       [](EditSettings& e) {
         e.upDownExit = true;
         e.keepTextOnExitKey = true;
       },
       "xAB", false, true, 0x50},
      {"a listed exit key goes before its meaning", "x" + std::string(kLeft) + "y\r",
       [](EditSettings& e) {
         // 0x4B is the scan code of Left. Listed as an exit key, it ends the edit instead of
         // moving the cursor, and the text goes back to AB because keepTextOnExitKey is off.
         e.upDownExit = true;
         e.exitKeysOn = true;
         e.exitKeys = "\x4B";
       },
       "AB", false, true, 0x4B},
      {"exit keys need exitKeysOn", "x" + std::string(kLeft) + "y\r",
       [](EditSettings& e) {
         // With exitKeysOn off, Left keeps its usual meaning. x gives xAB with the cursor on A,
         // Left steps back onto x, and y is inserted there to give yxAB.
         e.upDownExit = true;
         e.exitKeys = "\x4B";
       },
       "yxAB", false, false, 0},
      {"exit keys need upDownExit", "x" + std::string(kLeft) + "y\r",
       [](EditSettings& e) {
         e.exitKeysOn = true;
         e.exitKeys = "\x4B";
       },
       "yxAB", false, false, 0},
      {"a special key empties the text", "x" + std::string(kF1),
       [](EditSettings& e) {
         // 0x3B is the scan code of F1. The special key ends the edit with an empty text and sets
         // neither escPressed nor exitedByKey, so a caller has to look at lastSpecialKey to notice
         // it.
         e.specialKeysOn = true;
         e.specialKeys = "\x3B";
       },
       "", false, false, 0},
      {"special keys need specialKeysOn", "x" + std::string(kF1) + "\r",
       [](EditSettings& e) { e.specialKeys = "\x3B"; }, "xAB", false, false, 0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    editSettings = EditSettings{};
    c.setup(editSettings);
    EXPECT_EQ(Edit("AB", 10, c.keys), c.want);
    EXPECT_EQ(editSettings.escPressed, c.esc);
    EXPECT_EQ(editSettings.exitedByKey, c.exitedByKey);
    // exitKey has a meaning only after an exit key, so the 0 in the other rows is not compared.
    if (c.exitedByKey) {
      EXPECT_EQ(editSettings.exitKey, c.exitKey);
    }
  }
}

TEST_F(EditorTest, ResultsAreClearedAtTheStartOfAnEditExceptTheTrimAndSpecialOnes) {
  // Stale results are planted first. A plain Enter must clear the Esc and exit-key flags but leave
  // the trim flag and the last special key untouched.
  editSettings.escPressed = true;
  editSettings.exitedByKey = true;
  editSettings.exitedByTrimKey = true;
  editSettings.lastSpecialKey = 0x3B;
  EXPECT_EQ(Edit("AB", 10, "\r"), "AB");
  EXPECT_FALSE(editSettings.escPressed);
  EXPECT_FALSE(editSettings.exitedByKey);
  EXPECT_TRUE(editSettings.exitedByTrimKey);
  EXPECT_EQ(editSettings.lastSpecialKey, 0x3B);
}

TEST_F(EditorTest, SpecialKeySetsLastSpecialKey) {
  editSettings.specialKeysOn = true;
  editSettings.specialKeys = "\x3B\x3C";
  EXPECT_EQ(Edit("AB", 10, kF1), "");
  EXPECT_EQ(editSettings.lastSpecialKey, 0x3B);
}

struct TrimCase {
  const char* name;
  std::string keys;
  bool keep;
  const char* want;
};

// The field starts as "AB  " (two trailing blanks), the trim-exit keys are
// Tab and q; "x" first makes it "xAB  ".
TEST_F(EditorTest, TrimExitKeys) {
  // In the last row End stands after the two blanks. q cuts the text to AB, and only then is it
  // typed, giving ABq. Tab ends the edit in the same way but adds no character.
  const std::vector<TrimCase> cases = {
      {"keeping the text drops trailing blanks", "x\t", true, "xAB"},
      {"otherwise the entry text comes back", "x\t", false, "AB  "},
      {"a printable trim key is typed after the trim", std::string(kEnd) + "q", true, "ABq"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    editSettings = EditSettings{};
    editSettings.trimExitOn = true;
    editSettings.trimExitKeys = "\tq";
    editSettings.keepTextOnExitKey = c.keep;
    editSettings.exitedByTrimKey = false;
    EXPECT_EQ(Edit("AB  ", 10, c.keys), c.want);
    EXPECT_TRUE(editSettings.exitedByTrimKey);
    // The trim key is the last byte of each script, so the expected code can be taken from there.
    EXPECT_EQ(editSettings.trimExitKey, static_cast<uint8_t>(c.keys.back()));
    EXPECT_FALSE(editSettings.trimExitOn);  // one-shot
  }
}

TEST_F(EditorTest, KeyFilterDropsUnlistedCodesButNotExtendedKeys) {
  editSettings.keyFilterOn = true;
  // Enter has to be listed too, since the filter applies to it as well. From the script, a and b
  // pass, x is dropped, Left steps back onto b, c is dropped, and the last a is inserted before b:
  // aab.
  editSettings.acceptKeys = "ab\r";
  EXPECT_EQ(Edit("", 10, "axb" + std::string(kLeft) + "ca\r"), "aab");
  EXPECT_FALSE(editSettings.keyFilterOn);
}

// KeyCallback is a plain function pointer and cannot carry captured state, so the recorder writes
// to this namespace-level vector. It outlives a single test and has to be cleared before use.
std::vector<uint8_t> callbackCodes;
void RecordCode(uint8_t code) { callbackCodes.push_back(code); }

TEST_F(EditorTest, CallbackKeysGoToTheCallbackOnly) {
  callbackCodes.clear();
  editSettings.callbackOn = true;
  editSettings.callbackKeys = "\x02z";
  editSettings.keyCallback = RecordCode;
  editSettings.clearOnFirstKey = true;
  // z is a callback key: neither typed nor the first key that clears.
  EXPECT_EQ(Edit("ABC", 10, "\x02zx\x02\r"), "x");
  EXPECT_EQ(callbackCodes, (std::vector<uint8_t>{0x02, 'z', 0x02}));
  EXPECT_FALSE(editSettings.callbackOn);
}

TEST_F(EditorTest, CallbackKeysWithoutACallbackDoNothing) {
  // keyCallback stays null here. The listed z is still swallowed, and only x reaches the text.
  editSettings.callbackOn = true;
  editSettings.callbackKeys = "z";
  EXPECT_EQ(Edit("AB", 10, "zx\r"), "xAB");
}

TEST_F(EditorTest, WordMovesStopAtWordStarts) {
  edit_testing::ArmShots();
  const std::string right = std::string(kCtrlRight) + kShot;
  const std::string left = std::string(kCtrlLeft) + kShot;
  // Words start at positions 1, 4 and 7, and the end is 9. Three moves right stop at 4, 7 and 9;
  // four moves left stop at 7, 4 and 1, then stay at 1.
  EXPECT_EQ(Edit("AB CD.EF", 20, Repeat(right, 3) + Repeat(left, 4) + "\r"), "AB CD.EF");
  std::vector<int> positions;
  positions.reserve(shots.size());
  // The field starts at column 5, so column 5 is position 1.
  for (const auto& s : shots) positions.push_back(s.column - 5 + 1);
  EXPECT_EQ(positions, (std::vector<int>{4, 7, 9, 7, 4, 1, 1}));
}

TEST_F(EditorTest, WordMovesTreatTheBackslashAsADelimiter) {
  edit_testing::ArmShots();
  const std::string right = std::string(kCtrlRight) + kShot;
  // The backslashes stand at positions 3 and 8, so the moves stop at 4 and 9 and then at the end,
  // 10. The colon at position 2 does not end a word.
  Edit("C:\\CORV\\X", 20, Repeat(right, 3) + "\r");
  std::vector<int> positions;
  positions.reserve(shots.size());
  for (const auto& s : shots) positions.push_back(s.column - 5 + 1);
  EXPECT_EQ(positions, (std::vector<int>{4, 9, 10}));
}

TEST_F(EditorTest, FieldShowsTheTextOverFillCellsInTheEditColours) {
  editSettings.editFg = 15;
  editSettings.editBg = 1;
  edit_testing::ArmShots();
  // Ctrl+End at position 3 turns C, D and E into blanks that still belong to the text, so five
  // fill cells remain. Del then removes one of those blanks, and a sixth fill cell appears while
  // the cursor stays at column 7.
  Edit("ABCDE", 10, std::string(kShot) + kRight + kRight + kCtrlEnd + kShot + kDel + kShot + "\r");
  ASSERT_EQ(shots.size(), 3u);
  // Reading starts one column early and ends one late, to show that the cells beside the field
  // stay blank.
  EXPECT_EQ(Cells(shots[0], 4, 10, 12), " ABCDE" + Fill(5) + " ");
  // An attribute holds the background in its high four bits and the foreground in the low ones: 1
  // and 15 give 0x1F.
  EXPECT_EQ(Attributes(shots[0], 5, 10, 10), std::vector<uint8_t>(10, 0x1F));
  EXPECT_EQ(shots[0].column, 5);
  EXPECT_EQ(shots[0].row, 10);
  EXPECT_EQ(Cells(shots[1], 5, 10, 10), "AB   " + Fill(5));
  EXPECT_EQ(shots[1].column, 7);
  EXPECT_EQ(Cells(shots[2], 5, 10, 10), "AB  " + Fill(6));
  EXPECT_EQ(shots[2].column, 7);
}

TEST_F(EditorTest, TypingAfterABackspaceLandsOnTheCursorCell) {
  edit_testing::ArmShots();
  // End and Left put the cursor on D, at position 4. Backspace removes C and moves to 3, x is
  // inserted there, and the cursor ends on D again at column 8.
  EXPECT_EQ(Edit("ABCD", 10, std::string(kEnd) + kLeft + kBackspace + "x" + kShot + "\r"), "ABxD");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(Cells(shots[0], 5, 10, 10), "ABxD" + Fill(6));
  EXPECT_EQ(shots[0].column, 8);
}

TEST_F(EditorTest, CursorShapeFollowsTheInsertFlag) {
  edit_testing::ArmShots();
  // The third Ins comes after the last shot and leaves the edit in overwrite mode, so the checks
  // below can tell the restored insertMode from the cursor shape that is not restored.
  Edit("AB", 10, std::string(kShot) + kIns + kShot + kIns + kShot + kIns + "\r");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].cursorType, insertShape_);
  EXPECT_EQ(shots[1].cursorType, overwriteShape_);
  EXPECT_EQ(shots[2].cursorType, insertShape_);
  // The toggle lasts for the one edit; the shape stays as the edit left it.
  EXPECT_TRUE(editSettings.insertMode);
  EXPECT_EQ(con::CursorType(), overwriteShape_);

  // An edit that begins with insertMode off must show the overwrite shape from the start, without
  // any Ins.
  editSettings.insertMode = false;
  edit_testing::ArmShots();
  Edit("AB", 10, std::string(kShot) + "\r");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].cursorType, overwriteShape_);
  EXPECT_FALSE(editSettings.insertMode);
}

TEST_F(EditorTest, EverythingTheEditChangesIsPutBack) {
  // This position and the attribute 0x4E differ from anything the edit uses, so a missing restore
  // would show.
  con::MoveCursor(40, 20);
  con::SetTextAttribute(0x4E);
  editSettings.keyFilterOn = true;
  editSettings.acceptKeys = "x\r";
  editSettings.trimExitOn = true;
  editSettings.trimExitKeys = "\t";
  editSettings.callbackOn = true;
  editSettings.callbackKeys = "\x02";
  editSettings.keyCallback = RecordCode;
  editSettings.exitFg = 3;
  // Ins is an extended key and passes the key filter. It switches to overwrite, so x replaces A
  // and gives xB.
  EXPECT_EQ(Edit("AB", 10, std::string(kIns) + "x\r"), "xB");
  EXPECT_EQ(con::CursorColumn(), 40);
  EXPECT_EQ(con::CursorRow(), 20);
  EXPECT_EQ(con::TextAttribute(), 0x4E);
  EXPECT_TRUE(editSettings.insertMode);
  EXPECT_FALSE(editSettings.keyFilterOn);
  EXPECT_FALSE(editSettings.trimExitOn);
  EXPECT_FALSE(editSettings.callbackOn);
  // The other settings stay as the caller left them.
  EXPECT_EQ(editSettings.acceptKeys, "x\r");
  EXPECT_EQ(editSettings.exitFg, 3);
}

TEST_F(EditorTest, InputFieldEditsAtTheCursorAndHidesTheCursorAfterwards) {
  // InputField takes no coordinates. The field begins at the console cursor, here column 12 of row
  // 7, and is four cells wide because maxLen is 4.
  con::MoveCursor(12, 7);
  con::SetTextAttribute(0x2F);
  edit_testing::ArmShots();
  con::testing::SetInput(std::string(kShot) + "\r");
  std::string text = "AB";
  InputField(text, 4);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(Cells(shots[0], 12, 7, 4), "AB##");
  EXPECT_EQ(shots[0].cursorType, insertShape_);
  EXPECT_EQ(con::CursorColumn(), 12);
  EXPECT_EQ(con::CursorRow(), 7);
  EXPECT_EQ(con::TextAttribute(), 0x2F);
  // EditLine leaves the cursor in its last editing shape, while InputField hides it once the edit
  // is over.
  EXPECT_EQ(con::CursorType(), hiddenShape_);
  EXPECT_FALSE(cursorVisible);
}

struct FinalCase {
  const char* name;
  const char* text;
  uint8_t maxLen;
  uint8_t fieldWidth;
  bool colorCodes;
  std::string cells;  // columns 5 to 14 of row 10 after the edit
  std::vector<uint8_t> attributes;
};

TEST_F(EditorTest, FinalDisplay) {
  const std::vector<uint8_t> exit5(5, 0x03);
  // The first vector is taken by value, so appending to it leaves the caller's vector unchanged.
  const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<uint8_t> untouched5(5, 0x07);
  // With colorCodes on, %141% takes up no cells and turns the field to 0x1E, foreground 14 on
  // background 1. A fieldWidth of 3 then counts visible characters only, so ABC remains of
  // %141%ABCDEFG.
  const std::vector<FinalCase> cases = {
      {"plain text over blank cells", "AB", 5, 0, false, "AB        ", join(exit5, untouched5)},
      {"colour codes applied", "%141%AB", 8, 0, true, "AB        ",
       join(std::vector<uint8_t>(8, 0x1E), std::vector<uint8_t>(2, 0x07))},
      {"colour codes shown as text", "%141%AB", 8, 0, false, "%141%AB   ", std::vector<uint8_t>(10, 0x03)},
      {"a field width cuts the text", "ABCDEFG", 10, 3, false, "ABC       ",
       join(std::vector<uint8_t>(3, 0x03), std::vector<uint8_t>(7, 0x07))},
      {"a field width with colour codes", "%141%ABCDEFG", 20, 3, true, "ABC       ",
       join(std::vector<uint8_t>(3, 0x1E), std::vector<uint8_t>(7, 0x07))},
  };
  for (const FinalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The console is reset as well as the settings, because cells drawn by the previous row would
    // otherwise still be on the screen.
    con::testing::Reset(con::Mode::kFullScreen);
    editSettings = EditSettings{};
    editSettings.editFg = 15;
    editSettings.editBg = 1;
    editSettings.exitFg = 3;
    editSettings.fieldWidth = c.fieldWidth;
    editSettings.colorCodes = c.colorCodes;
    // The field is first cleared of what the edit drew beyond the final text.
    EXPECT_EQ(Edit(c.text, c.maxLen, "\r"), c.text);
    const auto screen = TakeScreen();
    EXPECT_EQ(Cells(screen, 5, 10, 10), c.cells);
    EXPECT_EQ(Attributes(screen, 5, 10, 10), c.attributes);
  }
}

struct ScrollCase {
  const char* name;
  const char* text;
  std::string keys;
  Setup setup;
  std::u32string field;  // the ten cells at columns 5 to 14
  int column;
  const char* want;
};

void AtEnd(EditSettings& e) { e.cursorAtEnd = true; }

const testing::Legend kLegend = {
    {'p', 0x07},  // the screen as the test found it
    {'y', 0x1E},  // the caller's prompt
    {'w', 0x1F},  // the field being edited
    {'c', 0x03},  // the field after the edit
};

// The screen with `cells` from (column, row) in one attribute.
testing::Screen With(testing::Screen s, int column, int row, const std::u32string& cells, char attribute) {
  // A u32string has one element per cell, even for the fill character, so its size also gives the
  // number of attribute letters needed.
  testing::Draw(s, column, row, {cells}, {std::string(cells.size(), attribute)});
  return s;
}

TEST_F(EditorTest, ScrollingField) {
  const char* k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  // The first row has its cursor at position 26, after 25 letters. In ten cells the view must then
  // start at 17, which is Q, and the cursor stands in the last column, 14. In the third-column row
  // the cursor is at 19 with the view at 17; backspace removes R, moves to 18 and shifts the view
  // to 15, so the cursor lands on column 8.
  const std::vector<ScrollCase> cases = {
      {"cursor at the end shows the tail and one fill cell", k25, "", AtEnd, U"QRSTUVWXY░", 14, k25},
      {"without cursorAtEnd the start shows", k25, "", Plain, U"ABCDEFGHIJ", 5, k25},
      {"home shows the start", k25, kHome, AtEnd, U"ABCDEFGHIJ", 5, k25},
      {"home then end", k25, std::string(kHome) + kEnd, AtEnd, U"QRSTUVWXY░", 14, k25},
      {"right to the last column", k25, Repeat(kRight, 9), Plain, U"ABCDEFGHIJ", 14, k25},
      {"right past the last column scrolls by one", k25, Repeat(kRight, 10), Plain, U"BCDEFGHIJK", 14, k25},
      {"left inside the view moves the cursor", k25, Repeat(kLeft, 3), AtEnd, U"QRSTUVWXY░", 11, k25},
      {"typing at the end scrolls", k25, "Z", AtEnd, U"RSTUVWXYZ░", 14, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"del redraws the view", k25, std::string(kHome) + kDel, AtEnd, U"BCDEFGHIJK", 5, "BCDEFGHIJKLMNOPQRSTUVWXY"},
      {"backspace on the third visible column scrolls back two", k25, Repeat(kLeft, 7) + kBackspace, AtEnd,
       U"OPQSTUVWXY", 8, "ABCDEFGHIJKLMNOPQSTUVWXY"},
      {"backspace scrolling back stops at the first position", "ABCDEFGHIJ", Repeat(kLeft, 7) + kBackspace, AtEnd,
       U"ABDEFGHIJ░", 7, "ABDEFGHIJ"},
      {"a cleared first key starts the view again", k25, "x",
       [](EditSettings& e) {
         // The view starts near the end of the 25 letters. Clearing them has to bring it back to
         // position 1, or the single x would lie outside the field.
         e.cursorAtEnd = true;
         e.clearOnFirstKey = true;
       },
       U"x░░░░░░░░░", 6, "x"},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    con::testing::Reset(con::Mode::kFullScreen);
    editSettings = EditSettings{};
    editSettings.editFg = 15;
    editSettings.editBg = 1;
    // A width of 10 is below the maxLen of 30 passed to Edit, and this is what makes the field
    // scroll.
    editSettings.fieldWidth = 10;
    c.setup(editSettings);
    edit_testing::ArmShots();
    // The shot comes just before Enter, while the field still shows its editing view.
    EXPECT_EQ(Edit(c.text, 30, c.keys + kShot + "\r"), c.want);
    ASSERT_EQ(shots.size(), 1u);
    // Nothing is drawn beside the field.
    EXPECT_TRUE(edit_testing::ShotIs(shots[0], With(testing::Blank('p'), 5, 10, c.field, 'w'), kLegend));
    EXPECT_EQ(shots[0].column, c.column);
  }
}

// typedField and want can differ, because the backslash is added only when the edit ends: the
// field shows D, and the result is D\.
struct InstallerCase {
  const char* name;
  std::string keys;
  const char* want;
  bool esc;
  std::u32string typedField;  // the field after the keys, before Enter
};

std::u32string Padded(const std::string& text, size_t cells, char32_t pad) {
  // A text already as long as the field comes back unchanged; nothing is cut.
  std::u32string out(text.begin(), text.end());
  while (out.size() < cells) out.push_back(pad);
  return out;
}

// The installer asks for its target directory after a prompt.
TEST_F(EditorTest, InstallerDirectoryField) {
  // The default is eight characters long and already ends in a backslash. Left puts the cursor on
  // that backslash, x goes in before it as a capital, and no second one is appended at Enter.
  const std::vector<InstallerCase> cases = {
      {"typing d first replaces the default", "d", "D\\", false, Padded("D", 50, U'░')},
      {"left first keeps it and x goes before the backslash", std::string(kLeft) + "x", "C:\\CORVX\\", false,
       Padded("C:\\CORVX\\", 50, U'░')},
      {"esc gives an empty text without a backslash", "", "", true, Padded("C:\\CORV\\", 50, U'░')},
  };
  for (const InstallerCase& c : cases) {
    SCOPED_TRACE(c.name);
    con::testing::Reset(con::Mode::kFullScreen);
    editSettings = EditSettings{};
    con::MoveCursor(5, 12);
    con::SetTextAttribute(0x1E);
    // The prompt takes eight cells from column 5 and leaves the cursor at 13, which is where
    // InputField starts the field.
    con::WriteText("Target: ");
    const testing::Screen prompt = With(testing::Blank('p'), 5, 12, U"Target: ", 'y');
    editSettings.editFg = 15;
    editSettings.editBg = 1;
    editSettings.exitFg = 3;
    editSettings.exitBg = 0;
    editSettings.upperCase = true;
    editSettings.numericOnly = false;
    editSettings.cursorAtEnd = true;
    editSettings.appendBackslash = true;
    editSettings.insertMode = true;
    editSettings.clearOnFirstKey = true;
    editSettings.escGivesEmpty = true;
    edit_testing::ArmShots();
    // The first shot shows the field before any key and the second shows it after the typing; only
    // then does Esc or Enter end the edit.
    con::testing::SetInput(std::string(kShot) + c.keys + kShot + (c.esc ? "\x1b" : "\r"));
    std::string text = "C:\\CORV\\";
    InputField(text, 50);

    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(edit_testing::ShotIs(shots[0], With(prompt, 13, 12, Padded("C:\\CORV\\", 50, U'░'), 'w'), kLegend));
    // With cursorAtEnd the cursor stands one cell after the eight characters: 13 + 8 = 21.
    EXPECT_EQ(shots[0].column, 21);
    EXPECT_EQ(shots[0].cursorType, insertShape_);
    EXPECT_TRUE(edit_testing::ShotIs(shots[1], With(prompt, 13, 12, c.typedField, 'w'), kLegend));

    EXPECT_EQ(text, c.want);
    EXPECT_EQ(editSettings.escPressed, c.esc);
    // After the edit all 50 cells take the exit colours, and the fill characters have become
    // blanks. The prompt beside them must be unchanged.
    EXPECT_TRUE(testing::ScreenIs(With(prompt, 13, 12, Padded(c.want, 50, U' '), 'c'), kLegend));
    // The cursor goes back to where the field starts, not to where typing stopped, and the
    // attribute is again that of the prompt.
    EXPECT_EQ(con::CursorColumn(), 13);
    EXPECT_EQ(con::CursorRow(), 12);
    EXPECT_EQ(con::TextAttribute(), 0x1E);
    EXPECT_EQ(con::CursorType(), hiddenShape_);
  }
}

}  // namespace
}  // namespace tui
