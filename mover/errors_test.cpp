/*
 * Runs the mover's error handler and file operations against temporary drives and checks two
 * things for a failure: that the run ends, seen as a thrown RunEnd, and that exactly the expected
 * lines were printed. The fixture builds a small directory tree, resets the run state and installs
 * the critical handler before a test body runs. Tables of cases then share that one tree, so a
 * failing operation must leave it unchanged for the cases after it. Successful operations are
 * checked by their effect on the disk and by their silence.
 */
#include "mover/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "dosapi/dos_testing.h"
#include "dosapi/testing/temp_drives.h"
#include "mover/runend.h"
#include "mover/runstate.h"
#include "mover/test_output.h"

namespace {

// Taking the output also clears it, which lets each pass of a table loop compare only the lines of
// its own case.
std::vector<std::string> OutputLines() { return mover::testing::SplitLines(con::testing::TakeOutput()); }

// Must match HandleRunError character for character, including the space before the period and the
// two after it.
std::string Reported(int number) {
  return "Error # " + std::to_string(number) + " .  Please report to Harrowlight immediately.";
}

// The lines for error 76, whichever operation raised it; a missing rename target prints them as
// well.
const std::vector<std::string> kAborted = {"Cannot Move to Parent Directory [Current Directory is Root].", "Aborted!"};

// The handle is closed again so that later renames and deletes work on a file nobody holds open.
void MakeFile(const std::string& path) {
  dos::Handle handle = 0;
  ASSERT_TRUE(dos::Create(path, 0, handle).ok()) << path;
  ASSERT_TRUE(dos::Close(handle).ok());
}

// Drives C: (current, at \WORK) and D:; E: is write-protected.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con::testing::Reset(con::Mode::kLines);
    ASSERT_TRUE(dos::MakeDir("C:\\WORK").ok());
    ASSERT_TRUE(dos::ChangeDir("C:\\WORK").ok());
    MakeFile("C:\\WORK\\A.TXT");
    MakeFile("C:\\WORK\\B.TXT");
    MakeFile("C:\\WORK\\LOCKED.TXT");
    // The read-only attribute makes the delete fail with access denied, which DeleteFile turns
    // into 75.
    ASSERT_TRUE(dos::SetAttributes("C:\\WORK\\LOCKED.TXT", dos::kAttrReadOnly).ok());
    ASSERT_TRUE(dos::MakeDir("C:\\WORK\\SUB").ok());
    // Drives count from A: = 0 here, so 2 is C:.
    dos::SelectDrive(2);
    mover::ResetRunState();
    mover::InstallCriticalHandler();
  }
  // The handler would otherwise outlive the test and throw RunEnd from a critical error raised
  // elsewhere.
  void TearDown() override { dos::SetCriticalHandler(nullptr); }

  dostest::TempDrives drives_{"C;D;E,ro"};
};

struct MessageCase {
  int16_t number;
  int16_t errorContext;
  std::vector<std::string> lines;
};

// The context changes the text of 57 alone: 1 and 2 name a side, while 0 and an unknown 7 fall to
// the plain message. Error 76 prints the same lines in contexts 0 and 2.
TEST_F(ErrorsTest, HandleRunErrorPrintsTheMessageForTheNumber) {
  const std::vector<MessageCase> cases = {
      {57, 0, {"Media Error."}},
      {57, 1, {"Source Media Error."}},
      {57, 2, {"Destination Media Error."}},
      {57, 7, {"Media Error."}},
      {76, 0, kAborted},
      {76, 2, kAborted},
      {71, 2, {Reported(71)}},
      {5, 1, {Reported(5)}},
      {999, 0, {Reported(999)}},  // not a number the mover raises
      {0, 0, {Reported(0)}},
  };
  for (const MessageCase& c : cases) {
    mover::errorContext = c.errorContext;
    EXPECT_THROW(mover::HandleRunError(c.number), mover::RunEnd) << c.number;
    EXPECT_EQ(OutputLines(), c.lines) << c.number << " in context " << c.errorContext;
  }
}

TEST_F(ErrorsTest, OnlyAMediaErrorReturnsToTheStartDrive) {
  for (const int16_t number : {int16_t{57}, int16_t{76}, int16_t{70}}) {
    // Starts each pass on D:, so that a return to C: can be seen.
    dos::SelectDrive(3);
    EXPECT_THROW(mover::HandleRunError(number), mover::RunEnd);
    con::testing::TakeOutput();
    // Only the 57 branch selects startDrive, giving 2; 76 and 70 leave the drive at 3.
    EXPECT_EQ(dos::CurrentDrive(), number == 57 ? 2 : 3) << number;
  }
}

// Checks the mapping directly, without raising a critical error. The last seven codes have no case
// of their own and reach the default, 57.
TEST_F(ErrorsTest, CriticalCodesBecomeRunTimeNumbers) {
  const std::vector<std::pair<uint16_t, int16_t>> cases = {
      {dos::kWriteProtect, 70}, {dos::kUnknownUnit, 68},    {dos::kDriveNotReady, 71}, {dos::kUnknownMedia, 72},
      {dos::kWriteFault, 25},   {dos::kUnknownCommand, 57}, {dos::kDataError, 57},     {dos::kBadRequest, 57},
      {dos::kSeekError, 57},    {dos::kSectorNotFound, 57}, {dos::kReadFault, 57},     {dos::kGeneralFailure, 57},
  };
  for (const auto& [code, number] : cases) {
    EXPECT_EQ(mover::CriticalErrorNumber(code), number) << code;
  }
}

struct OperationCase {
  std::string what;
  // Held as a callable so that the operation runs inside EXPECT_THROW, not while the table is
  // built.
  std::function<void()> operation;
  std::vector<std::string> lines;
};

// The same DOS failure can get a different number by operation: a missing path is 76 for a rename
// but 53 for a delete. An existing target is 58 for a rename and 75 for making a directory.
// Wildcard names end with 64 before DOS is called.
TEST_F(ErrorsTest, FailedOperationsEndTheRunWithTheirNumbers) {
  const std::vector<OperationCase> cases = {
      {"rename a missing file", [] { mover::RenameFile("C:\\WORK\\NONE.TXT", "C:\\WORK\\X.TXT"); }, {Reported(53)}},
      {"rename into a missing path", [] { mover::RenameFile("C:\\WORK\\A.TXT", "C:\\NONE\\A.TXT"); }, kAborted},
      {"rename onto an existing name", [] { mover::RenameFile("C:\\WORK\\A.TXT", "C:\\WORK\\B.TXT"); }, {Reported(58)}},
      {"rename across drives", [] { mover::RenameFile("C:\\WORK\\A.TXT", "D:\\A.TXT"); }, {Reported(74)}},
      {"rename with a wildcard", [] { mover::RenameFile("C:\\WORK\\A.TXT", "C:\\WORK\\*.BAK"); }, {Reported(64)}},
      {"rename from a wildcard", [] { mover::RenameFile("C:\\WORK\\?.TXT", "C:\\WORK\\C.TXT"); }, {Reported(64)}},
      {"delete a missing file", [] { mover::DeleteFile("C:\\WORK\\NONE.TXT"); }, {Reported(53)}},
      {"delete in a missing path", [] { mover::DeleteFile("C:\\NONE\\A.TXT"); }, {Reported(53)}},
      {"delete a read-only file", [] { mover::DeleteFile("C:\\WORK\\LOCKED.TXT"); }, {Reported(75)}},
      {"change to a missing directory", [] { mover::ChangeDirectory("C:\\WORK\\NONE"); }, kAborted},
      {"change above the root", [] { mover::ChangeDirectory("C:\\.."); }, kAborted},
      {"make under a missing parent", [] { mover::MakeDirectory("C:\\WORK\\NONE\\SUB"); }, kAborted},
      {"make over a file", [] { mover::MakeDirectory("C:\\WORK\\A.TXT"); }, {Reported(75)}},
      {"make an existing directory", [] { mover::MakeDirectory("C:\\WORK\\SUB"); }, {Reported(75)}},
  };
  for (const OperationCase& c : cases) {
    EXPECT_THROW(c.operation(), mover::RunEnd) << c.what;
    EXPECT_EQ(OutputLines(), c.lines) << c.what;
  }
  // Nothing was renamed or deleted by the failures.
  uint16_t attributes = 0;
  for (const char* path : {"C:\\WORK\\A.TXT", "C:\\WORK\\B.TXT", "C:\\WORK\\LOCKED.TXT"}) {
    EXPECT_TRUE(dos::GetAttributes(path, attributes).ok()) << path;
  }
}

// A critical error can end the run from the installed handler or, if the call returns a critical
// result, through EndOnCritical. Both use CriticalErrorNumber, so the expected number is the same
// either way.
TEST_F(ErrorsTest, CriticalErrorsEndTheRunWithTheirNumbers) {
  const std::vector<OperationCase> cases = {
      {"make on a write-protected drive", [] { mover::MakeDirectory("E:\\NEW"); }, {Reported(70)}},
      {"make on a drive that is not ready", [] { mover::MakeDirectory("D:\\NEW"); }, {Reported(71)}},
      {"change on a drive that is not ready", [] { mover::ChangeDirectory("D:\\"); }, {Reported(71)}},
  };
  // Drive 3 is D:, counted from A: = 0.
  dos::testing::SetDriveNotReady(3, true);
  for (const OperationCase& c : cases) {
    EXPECT_THROW(c.operation(), mover::RunEnd) << c.what;
    EXPECT_EQ(OutputLines(), c.lines) << c.what;
  }
  dos::testing::SetDriveNotReady(3, false);
  uint16_t attributes = 0;
  // The refused make must leave no directory behind on E:.
  EXPECT_FALSE(dos::GetAttributes("E:\\NEW", attributes).ok());
}

TEST_F(ErrorsTest, SuccessfulOperationsReturn) {
  mover::RenameFile("C:\\WORK\\A.TXT", "C:\\WORK\\SUB\\A.TXT");
  mover::DeleteFile("C:\\WORK\\B.TXT");
  mover::MakeDirectory("C:\\WORK\\NEW");
  mover::ChangeDirectory("C:\\WORK\\NEW");
  uint16_t attributes = 0;
  EXPECT_TRUE(dos::GetAttributes("C:\\WORK\\SUB\\A.TXT", attributes).ok());
  EXPECT_FALSE(dos::GetAttributes("C:\\WORK\\B.TXT", attributes).ok());
  std::string dir;
  // This call counts from A: = 1, so 3 means C: here, unlike in SelectDrive. The path comes back
  // without drive or leading backslash.
  ASSERT_TRUE(dos::GetCurrentDir(3, dir).ok());
  EXPECT_EQ(dir, "WORK\\NEW");
  EXPECT_EQ(OutputLines(), std::vector<std::string>{});
}

}  // namespace
