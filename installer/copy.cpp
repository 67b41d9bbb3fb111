#include "installer/copy.h"

#include <array>

#include "dosapi/console.h"
#include "dosapi/dos.h"
#include "installer/fitpath.h"
#include "installer/paths.h"
#include "installer/runend.h"
#include "installer/screen.h"
#include "installer/state.h"
#include "tui/adapter.h"
#include "tui/message.h"
#include "tui/region.h"

namespace installer {

namespace {

constexpr uint32_t kBlockBytes = 16384;
constexpr int kBlocks = 20;
constexpr int kBarRow = 25;
constexpr int kFirstBlockColumn = 18;
constexpr uint8_t kEmptyBlock = 0xB0;  // ░
constexpr uint8_t kFullBlock = 0xDB;   // █
constexpr uint8_t kReadShared = dos::kOpenRead | dos::kShareDenyNone;
constexpr uint16_t kMessageMs = 2000;

// The source's size; the position is left at its start.
int32_t SizeOf(dos::Handle source) {
  uint32_t size = 0, start = 0;
  StopOnFailure(dos::Seek(source, 0, 2, size), stops::kCopySize);
  StopOnFailure(dos::Seek(source, 0, 0, start), stops::kCopyRewind);
  return static_cast<int32_t>(size);
}

// The copy being written, discarded on every way out before it is put in
// place (a fatal stop, Ctrl-Break): a part of it never takes the name.
struct Replacement {
  dos::Handle handle = -1;
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    if (handle >= 0) dos::Close(handle);
  }
};

}  // namespace

uint8_t CopyFileStep(const std::string& source, const std::string& destination, const std::string& title) {
  tui::ShowCursor(false);
  OpenProgressWindow("COPY", "Copying " + ToUpper(title) + "...");
  bool outOfSpace = false;
  const uint8_t code = CopyWithProgress(source, destination, true, outOfSpace);
  tui::RestoreRegion(ProgressRegion);
  return code;
}

void DrawCopyBar() {
  con::SetWindow(1, 1, con::kColumns, con::kRows);
  tui::MoveCursor(1, kBarRow);
  con::ClearToEndOfLine();
  tui::MoveCursor(1, kBarRow);
  tui::SetColors(14, 0);
  con::WriteText("Copying File: ");
  tui::SetColors(15, 0);
  con::WriteText("0% ");
  tui::SetColors(14, 0);
  con::WriteText(std::string(kBlocks, static_cast<char>(kEmptyBlock)));
  tui::SetColors(15, 0);
  con::WriteText(" 100%");
}

int DrawCopyBlocks(int next, int32_t copied, int32_t size) {
  const int first = next;
  for (int k = first; k <= kBlocks; ++k) {
    if (copied >= (size / kBlocks) * k) {
      tui::MoveCursor(static_cast<uint8_t>(kFirstBlockColumn - 1 + next), kBarRow);
      tui::SetColors(1, 0);
      con::WriteChar(kFullBlock);
      ++next;
    }
  }
  return next;
}

uint8_t CopyWithProgress(const std::string& source, const std::string& destination, bool showBar, bool& outOfSpace) {
  outOfSpace = false;
  dos::Handle in = -1;
  if (!dos::Open(source, kReadShared, in).ok()) {
    tui::ShowTimedMessage(WithFittedPath("File: ", source, " - Error!", kNoticeWidth), kMessageMs);
    return kNoSourceOrSpace;
  }
  const int32_t size = SizeOf(in);
  const int32_t free = FreeKilobytes(DriveOf(destination));
  if (size / 1024 + 1 >= free) {
    dos::Close(in);
    outOfSpace = true;
    return kNoSourceOrSpace;
  }
  // The destination is the source itself (the distribution directory
  // typed as the target, or another letter for it): the copy leaves it as
  // it is, and shows as any other.
  if (dos::SameHostEntry(source, destination)) {
    DrawCopyBar();
    if (showBar) DrawCopyBlocks(1, size, size);
    StopOnFailure(dos::Close(in), stops::kCopyCloseSource);
    return kCopied;
  }
  // Written whole before it takes the name: the file there stays as it is
  // until then.
  Replacement out;
  if (!dos::CreateReplacement(destination, out.handle).ok()) {
    out.handle = -1;
    dos::Close(in);
    return kNoDestination;
  }
  DrawCopyBar();

  std::array<uint8_t, kBlockBytes> buffer;
  int next = 1;
  int32_t copied = 0;
  uint32_t n = 0;
  do {
    StopOnFailure(dos::Read(in, buffer.data(), kBlockBytes, n), stops::kCopyRead);
    uint32_t written = 0;
    StopOnFailure(dos::Write(out.handle, buffer.data(), n, written), stops::kCopyWrite);
    if (written < n) StopFatally(kDiskFull, stops::kCopyShortWrite);
    copied += static_cast<int32_t>(n);
    if (showBar && next <= kBlocks) next = DrawCopyBlocks(next, copied, size);
  } while (n == kBlockBytes);

  // The commit closes the copy, put in place or not.
  const dos::Handle whole = out.handle;
  out.handle = -1;
  StopOnFailure(dos::CommitReplacement(whole, in), stops::kCopyCloseDestination);
  StopOnFailure(dos::Close(in), stops::kCopyCloseSource);
  CopyDateTime(source, destination);
  return kCopied;
}

void CopyDateTime(const std::string& source, const std::string& destination) {
  dos::Handle h = -1;
  uint16_t time = 0, date = 0;
  if (!dos::Open(source, dos::kOpenRead, h).ok()) return;
  const bool known = dos::GetFileDateTime(h, time, date).ok();
  dos::Close(h);
  if (!known || !dos::Open(destination, dos::kOpenReadWrite, h).ok()) return;
  dos::SetFileDateTime(h, time, date);
  dos::Close(h);
}

}  // namespace installer
