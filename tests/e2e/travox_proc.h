// The real travox as a child of the test, away from any terminal: its keys
// from a pipe of the test's, its output into a pipe that the test reads
// while it runs (or into a file), on two drive directories of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

inline const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";

// Drive directories C and D under a fresh temporary root, removed at the end.
struct TwoDrives {
  std::filesystem::path root, c, d;
  TwoDrives();
  ~TwoDrives();
  TwoDrives(const TwoDrives&) = delete;
  TwoDrives& operator=(const TwoDrives&) = delete;
  // DOS_DRIVES for both, with options for D (such as ",free=100").
  std::string Spec(const std::string& optionsOfD = "") const;
};

struct Travox {
  pid_t pid = -1;
  int keys = -1;     // write end of its standard input; -1 once closed
  int output = -1;   // read end of its standard output; -1 for a file
  std::string seen;  // what the test has read of its output so far
  ~Travox();
};

// Starts travox in drive C's directory with DOS_DRIVES `spec` and the
// words; its output goes to `outputFile`, or into a pipe when that is empty.
bool StartTravox(Travox& t, const TwoDrives& drives, const std::string& spec, const std::vector<std::string>& words,
                 const std::string& outputFile = "");
// Types keys (bytes as a terminal would send them).
bool SendKeys(Travox& t, const std::string& keys);
// Reads its output until `seen` holds `text`, at most timeoutMs.
bool ReadUntil(Travox& t, const std::string& text, int timeoutMs);
// Reads what comes within timeoutMs; false when its output has ended.
bool ReadFor(Travox& t, int timeoutMs);
// Reads until its output ends (at most timeoutMs), then waits for it to end.
// Returns the wait status.
int Finish(Travox& t, int timeoutMs = 10000);
// True while it has not ended.
bool Running(const Travox& t);

// True while the process has a file of `dir` open that holds at least
// `atLeast` bytes and less than `size`: a copy in the middle of its work,
// whether the file has a name there yet or not.
bool WritingInto(pid_t pid, const std::filesystem::path& dir, uintmax_t size, uintmax_t atLeast = 1);

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& data);

}  // namespace e2e
