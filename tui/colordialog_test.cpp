#include "tui/colordialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dosapi/console.h"
#include "tui/adapter.h"
#include "tui/edit_testing.h"
#include "tui/editor.h"
#include "tui/editstate.h"
#include "tui/picture_testing.h"
#include "tui/region.h"

namespace tui {
namespace {

using namespace edit_testing;

using edit_testing::Shot;
using edit_testing::ShotIs;
using edit_testing::shots;
using testing::Draw;
using testing::Paint;
using testing::Screen;

const testing::Legend kLegend = {
    {'p', 0x07},  // the background
    {'c', 0x03},  // dialog and final field: cyan on black
    {'y', 0x1E},  // the title
    {'b', 0x09},  // the prompt mark
    {'w', 0x1F},  // fields being edited: white on blue
    {'s', 0x08},  // shadow
};

std::u32string Wide(const std::string& s) { return std::u32string(s.begin(), s.end()); }

// The dialog over `under`, its field showing `field` (three cells).
Screen WithDialog(Screen s, const std::u32string& field) {
  const std::string c25(25, 'c');
  Draw(s, 28, 11,
       {U"╒═╡ Color ╞═════════════╕", U"│                       │", U"│ Enter Sequence:       │",
        U"│ >" + field + U"                  │", U"╘═══════════════════════╛"},
       {"cccyyyyyyyccccccccccccccc", c25, c25, "ccbwww" + std::string(19, 'c'), c25});
  Paint(s, 53, 12, 53, 16, 's');
  Paint(s, 29, 16, 53, 16, 's');
  return s;
}

// The field of the edit that opens the dialog: column 5 of row 20.
Screen WithField(Screen s, const std::u32string& cells, char attribute) {
  Draw(s, 5, 20, {cells}, {std::string(cells.size(), attribute)});
  return s;
}

// A field being edited: the text, then fill cells up to MaxLen.
std::u32string Editing(const std::string& text, size_t maxLen) {
  std::u32string out = Wide(text);
  while (out.size() < maxLen) out.push_back(U'░');
  return out;
}

// A field after the edit: the text, then blanks up to `cells`.
std::u32string Final(const std::string& text, size_t cells) {
  std::u32string out = Wide(text);
  while (out.size() < cells) out.push_back(U' ');
  return out;
}

class ColorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::testing::Reset(con::Mode::kFullScreen);
    DetectAdapter();
    OverwriteCursor();
    overwriteShape_ = con::CursorType();
    con::testing::Reset(con::Mode::kFullScreen);
    editSettings = EditSettings{};
    editSettings.editFg = 15;
    editSettings.editBg = 1;
    editSettings.exitFg = 3;
    editSettings.exitBg = 0;
    background_ = testing::Pattern('p');
    testing::Show(background_, kLegend);
    shots.clear();
  }

  // Edits `text` at column 5 of row 20 with the keys.
  static std::string Edit(std::string text, uint8_t maxLen, const std::string& keys) {
    con::testing::SetInput(keys);
    EditLine(5, 20, text, maxLen);
    return text;
  }

  Screen background_;
  uint16_t overwriteShape_ = 0;
};

struct InsertCase {
  const char* name;
  const char* text;
  uint8_t maxLen;
  std::string keys;
  const char* want;
  size_t finalCells;  // cells the final display covers from column 5 of row 20
};

TEST_F(ColorDialogTest, CtrlPInsertsTheSequenceAsAColourCode) {
  const std::vector<InsertCase> cases = {
      // The final display pads the text to MaxLen visible characters, so a
      // code shown as text takes five more cells.
      {"enter takes the offered 070; the cursor stands after the code", "AB", 20,
       std::string(kEnd) + kCtrlP + "\r" + "z\r", "AB%070%z", 25},
      {"a code goes in at the cursor", "AB", 20, std::string(kRight) + kCtrlP + "\r" + "z\r", "A%070%zB", 25},
      {"a one-digit sequence", "AB", 20, std::string(kEnd) + kCtrlP + kDel + kDel + kDel + "7\r" + "z\r", "AB%7%z", 20},
      {"a minus is taken as the first character", "AB", 20, std::string(kEnd) + kCtrlP + "-\r" + "\r", "AB%-70%", 20},
      {"esc in the dialog inserts nothing", "AB", 20, std::string(kEnd) + kCtrlP + "\x1b" + "z\r", "ABz", 20},
      {"at position MaxLen nothing is inserted and the cursor stays", "ABCD", 5,
       std::string(kEnd) + kCtrlP + "\r" + "z\r", "ABCDz", 5},
      {"after a full text the code goes in without a length test", "ABCDE", 5, std::string(kEnd) + kCtrlP + "\r" + "\r",
       "ABCDE%070%", 10},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Show(background_, kLegend);
    EXPECT_EQ(Edit(c.text, c.maxLen, c.keys), c.want);
    EXPECT_FALSE(editSettings.escPressed);
    // Every dialog has gone and left the screen as it was.
    EXPECT_TRUE(testing::ScreenIs(WithField(background_, Final(c.want, c.finalCells), 'c'), kLegend));
  }
}

TEST_F(ColorDialogTest, DialogShowsItsFieldOverTheEditThatOpenedIt) {
  edit_testing::ArmShots();
  EXPECT_EQ(Edit("AB", 20, std::string(kEnd) + kCtrlP + kShot + "\r" + "\r"), "AB%070%");
  ASSERT_EQ(shots.size(), 1u);
  const Screen under = WithField(background_, Editing("AB", 20), 'w');
  EXPECT_TRUE(ShotIs(shots[0], WithDialog(under, U"070"), kLegend));
  EXPECT_EQ(shots[0].column, 31);  // on the first digit
  EXPECT_EQ(shots[0].row, 14);
  EXPECT_EQ(shots[0].cursorType, overwriteShape_);
}

TEST_F(ColorDialogTest, EscInTheDialogStillLetsAPathFieldEndInABackslash) {
  editSettings.appendBackslash = true;
  EXPECT_EQ(Edit("C:\\CORV", 50, std::string(kEnd) + kCtrlP + "\x1b" + "\r"), "C:\\CORV\\");
  EXPECT_FALSE(editSettings.escPressed);
}

// The settings of the installer's directory field (its colours are the
// fixture's).
void InstallerFieldSettings() {
  editSettings.upperCase = true;
  editSettings.cursorAtEnd = true;
  editSettings.appendBackslash = true;
  editSettings.insertMode = true;
  editSettings.clearOnFirstKey = true;
  editSettings.escGivesEmpty = true;
}

// The installer's directory field: the dialog's own field inherits
// clearOnFirstKey, cursorAtEnd, upperCase and appendBackslash.
TEST_F(ColorDialogTest, FromTheInstallersDirectoryField) {
  InstallerFieldSettings();
  edit_testing::ArmShots();
  con::MoveCursor(5, 20);
  con::testing::SetInput(std::string(kCtrlP) + kShot + "1" + kShot + "\r" + "\r");
  std::string text = "C:\\CORV\\";
  InputField(text, 50);
  EXPECT_EQ(text, "C:\\CORV\\%1\\%\\");
  ASSERT_EQ(shots.size(), 2u);
  const Screen under = WithField(background_, Editing("C:\\CORV\\", 50), 'w');
  EXPECT_TRUE(ShotIs(shots[0], WithDialog(under, U"070"), kLegend));
  EXPECT_EQ(shots[0].column, 34);  // after 070
  EXPECT_TRUE(ShotIs(shots[1], WithDialog(under, U"1░░"), kLegend));
  EXPECT_EQ(shots[1].column, 32);
  EXPECT_TRUE(editSettings.insertMode);
  EXPECT_TRUE(editSettings.cursorAtEnd);
  EXPECT_TRUE(editSettings.clearOnFirstKey);
}

// The installer's field in its one-row window (interior columns 6 to 74),
// full but for two cells when Ctrl+P inserts "%070\%": the text grows past
// the field, but only the field's cells are drawn, so the window does not
// scroll and the prompt stays; the cursor waits on the field's last cell.
TEST_F(ColorDialogTest, ACodeThatMakesTheTextLongerThanTheFieldIsDrawnInsideIt) {
  testing::Show(testing::Blank('p'), kLegend);
  RegionBuffer under;
  OpenWindow(under, 5, 11, 75, 13, 3, 0, 8, "", true);
  con::MoveCursor(2, 1);
  SetColors(7, 0);
  con::WriteText("Install To     : ");
  con::MoveCursor(19, 1);
  InstallerFieldSettings();
  edit_testing::ArmShots();
  std::string text = "C:\\";
  for (int i = 0; i < 5; ++i) text += "ABCDEFGH\\";
  text.resize(48);
  const std::string grown = text + "%070\\%";
  // The shot comes before the dialog: a dialog's own edit ends every
  // one-shot setting, the callback of the shots too.
  con::testing::SetInput(std::string(kShot) + kCtrlP + "\r" + "\r");
  InputField(text, 50);

  EXPECT_EQ(text, grown + "\\");
  ASSERT_EQ(shots.size(), 1u);
  Screen window = testing::Blank('p');
  const std::string frame(71, 'c');
  Draw(window, 5, 11,
       {U"╒" + std::u32string(69, U'═') + U"╕", U"│ Install To     : " + std::u32string(51, U' ') + U"│",
        U"╘" + std::u32string(69, U'═') + U"╛"},
       {frame, "cc" + std::string(17, 'p') + std::string(52, 'c'), frame});
  Paint(window, 76, 12, 76, 14, 's');
  Paint(window, 6, 14, 76, 14, 's');
  Screen editing = window;
  Draw(editing, 24, 12, {Wide(grown.substr(0, 48)) + U"░░"}, {std::string(50, 'w')});
  EXPECT_TRUE(ShotIs(shots[0], editing, kLegend));
  EXPECT_EQ(shots[0].column, 72);
  EXPECT_EQ(shots[0].row, 12);
  Screen ended = window;
  Draw(ended, 24, 12, {Wide(grown.substr(0, 50))}, {std::string(50, 'c')});
  EXPECT_TRUE(testing::ScreenIs(ended, kLegend));
}

// After such an insertion the edit position lies in the part of the text
// that is not drawn; the cursor then waits on the field's last cell. After
// a text that fills the field exactly, it stands after the text as ever.
TEST_F(ColorDialogTest, APositionPastTheDrawnPartKeepsTheCursorOnTheLastCell) {
  struct CursorCase {
    size_t len, p;
    int column;
  };
  const std::vector<CursorCase> cases = {
      {8, 9, 13}, {13, 14, 12}, {13, 10, 12}, {13, 9, 12}, {13, 8, 12}, {13, 3, 7},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.len) + " characters, position " + std::to_string(c.p));
    std::string text(c.len, 'A');
    edit::State s;
    s.x = 5;
    s.y = 20;
    s.text = &text;
    s.maxLen = 8;
    s.width = 8;
    s.p = c.p;
    edit::PlaceCursor(s);
    EXPECT_EQ(con::CursorColumn(), c.column);
    EXPECT_EQ(con::CursorRow(), 20);
  }
}

TEST_F(ColorDialogTest, CtrlPInsideTheDialogOpensASecondDialogOverTheFirst) {
  edit_testing::ArmShots();
  // Dialog one: 5 over the first digit, then a second dialog taken as
  // offered; its code goes into dialog one's field after the 5.
  const std::string keys = std::string(kEnd) + kCtrlP + "5" + kShot + kCtrlP + kShot + "\r" + "\r" + "\r";
  EXPECT_EQ(Edit("AB", 20, keys), "AB%5%070%70%");
  ASSERT_EQ(shots.size(), 2u);
  const Screen under = WithField(background_, Editing("AB", 20), 'w');
  const Screen first = WithDialog(under, U"570");
  EXPECT_TRUE(ShotIs(shots[0], first, kLegend));
  // The second dialog lies exactly over the first; only its field differs.
  EXPECT_TRUE(ShotIs(shots[1], WithDialog(first, U"070"), kLegend));
  EXPECT_TRUE(testing::ScreenIs(WithField(background_, Final("AB%5%070%70%", 25), 'c'), kLegend));
}

// A second dialog opened while the first one's field is being edited must
// close back to the first dialog exactly as it was.
std::vector<Shot> aroundSecond;
std::string secondAnswer;
void OpenSecondDialog(uint8_t) {
  aroundSecond.push_back(edit_testing::TakeScreen());
  secondAnswer = ColorSequenceDialog();
  aroundSecond.push_back(edit_testing::TakeScreen());
}

TEST_F(ColorDialogTest, EachDialogClosesBackToThePictureUnderIt) {
  aroundSecond.clear();
  editSettings.callbackOn = true;
  editSettings.callbackKeys = "\x02";
  editSettings.keyCallback = OpenSecondDialog;
  // In dialog one: 5, then (Ctrl+B) a second dialog answered with 12,
  // then Enter; the outer edit ends with Enter.
  const std::string keys = std::string(kEnd) + kCtrlP + "5" + "\x02" + kDel + kDel + kDel + "12\r" + "\r" + "\r";
  EXPECT_EQ(Edit("AB", 20, keys), "AB%570%");
  EXPECT_EQ(secondAnswer, "12");
  ASSERT_EQ(aroundSecond.size(), 2u);
  const Screen first = WithDialog(WithField(background_, Editing("AB", 20), 'w'), U"570");
  EXPECT_TRUE(ShotIs(aroundSecond[0], first, kLegend));
  EXPECT_TRUE(ShotIs(aroundSecond[1], first, kLegend));
  EXPECT_TRUE(testing::ScreenIs(WithField(background_, Final("AB%570%", 25), 'c'), kLegend));
}

TEST_F(ColorDialogTest, CallersWindowCursorAndSettingsComeBack) {
  con::SetWindow(10, 5, 70, 20);
  con::MoveCursor(3, 4);
  editSettings.fieldWidth = 7;
  editSettings.insertMode = true;
  editSettings.numericOnly = false;
  editSettings.numericPunct = true;
  editSettings.escGivesEmpty = false;
  editSettings.editFg = 1;
  editSettings.editBg = 2;
  editSettings.exitFg = 4;
  editSettings.exitBg = 5;
  edit_testing::ArmShots();
  // "." is refused: the dialog's field is numeric only.
  con::testing::SetInput(std::string(kShot) + ".\r");
  EXPECT_EQ(ColorSequenceDialog(), "070");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(edit_testing::Cells(shots[0], 30, 14, 4), ">070");
  EXPECT_EQ(edit_testing::Attributes(shots[0], 31, 14, 3), std::vector<uint8_t>(3, 0x1F));
  EXPECT_EQ(shots[0].cursorType, overwriteShape_);

  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  con::GetWindow(x1, y1, x2, y2);
  EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({10, 5, 70, 20}));
  EXPECT_EQ(con::CursorColumn(), 3);
  EXPECT_EQ(con::CursorRow(), 4);
  EXPECT_EQ(editSettings.fieldWidth, 7);
  EXPECT_TRUE(editSettings.insertMode);
  EXPECT_FALSE(editSettings.numericOnly);
  EXPECT_TRUE(editSettings.numericPunct);
  EXPECT_FALSE(editSettings.escGivesEmpty);
  EXPECT_EQ(editSettings.editFg, 1);
  EXPECT_EQ(editSettings.editBg, 2);
  EXPECT_EQ(editSettings.exitFg, 4);
  EXPECT_EQ(editSettings.exitBg, 5);
  // The dialog's picture is gone.
  EXPECT_TRUE(testing::ScreenIs(background_, kLegend));
}

TEST_F(ColorDialogTest, EscInTheDialogGivesAnEmptyAnswer) {
  con::testing::SetInput("1\x1b");
  EXPECT_EQ(ColorSequenceDialog(), "");
  EXPECT_TRUE(editSettings.escPressed);
  EXPECT_FALSE(editSettings.escGivesEmpty);
}

TEST_F(ColorDialogTest, AfterTheDialogTheEditGoesOnInItsOwnModeAndColours) {
  editSettings.insertMode = false;
  // What is typed after the dialog shows the edit's mode: overwrite.
  EXPECT_EQ(Edit("ABCD", 20, std::string(kRight) + kCtrlP + "\r" + "xy\r"), "A%070%xyD");
  EXPECT_FALSE(editSettings.insertMode);
  EXPECT_EQ(con::CursorType(), overwriteShape_);
  // The dialog's field hid the cursor when it ended; the edit shows it again.
  EXPECT_TRUE(cursorVisible);
}

}  // namespace
}  // namespace tui
