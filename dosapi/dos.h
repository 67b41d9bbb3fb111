// DOS file, drive and program services on a host system.
//
// Every path is a DOS path in code page 437: an optional drive letter and
// ":", components separated by "\" (never "/"), relative to the drive's
// current directory unless it starts with "\". "." and ".." are folded as
// DOS folds them; ".." above a root is "path not found". A path ends at its
// first NUL byte, as DOS's ASCIZ strings do, so callers may pass a text with
// its NUL appended.
//
// Every service answers with a Result: success, a DOS error code, or a
// critical error. A critical error first goes to the handler set with
// SetCriticalHandler (DOS's INT 24h); a handler that returns lets the
// service return the critical result to its caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

enum class Status : uint8_t { kOk, kError, kCritical };

struct Result {
  Status status = Status::kOk;
  uint16_t code = 0;  // the DOS error code, or the critical error code

  bool ok() const { return status == Status::kOk; }
  bool error() const { return status == Status::kError; }
  bool critical() const { return status == Status::kCritical; }

  static Result Ok() { return {}; }
  static Result Error(uint16_t c) { return {Status::kError, c}; }
  static Result Critical(uint16_t c) { return {Status::kCritical, c}; }
};

// DOS error codes.
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kInvalidAccess = 12;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kCurrentDirectory = 16;
inline constexpr uint16_t kNotSameDevice = 17;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kLockViolation = 33;
// 50h, as DOS's create-new gives it: a call that puts a file where the
// caller saw none met one of that name, also one spelt in another case on
// the host (which no host call refuses), that came before the call ended.
// The other file is left as it was, and so is everything the call would
// have changed.
inline constexpr uint16_t kFileExists = 80;

// Critical error codes (INT 24h, low byte of DI).
inline constexpr uint16_t kWriteProtect = 0x00;
inline constexpr uint16_t kUnknownUnit = 0x01;
inline constexpr uint16_t kDriveNotReady = 0x02;
inline constexpr uint16_t kUnknownCommand = 0x03;
inline constexpr uint16_t kDataError = 0x04;
inline constexpr uint16_t kBadRequest = 0x05;
inline constexpr uint16_t kSeekError = 0x06;
inline constexpr uint16_t kUnknownMedia = 0x07;
inline constexpr uint16_t kSectorNotFound = 0x08;
inline constexpr uint16_t kWriteFault = 0x0A;
inline constexpr uint16_t kReadFault = 0x0B;
inline constexpr uint16_t kGeneralFailure = 0x0C;

// Attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// ---- Start-up ------------------------------------------------------------

// Maps the drives from a DOS_DRIVES text (empty: the default mapping
// C=$HOME;Z=/) and sets the current drive and directories from the host's
// working directory. On a malformed text returns false with one line in
// *err that names the bad entry. May be called again (tests do).
bool InitDrives(std::string_view drivesSpec, std::string* err);

// The program start: InitDrives from the environment's DOS_DRIVES; on a
// malformed value prints the line on standard error and exits with code 2.
void InitFromEnvironment();

// The critical-error handler, called at the point of failure with the
// critical code. nullptr (the start value): no handler.
using CriticalHandler = void (*)(uint16_t code);
void SetCriticalHandler(CriticalHandler handler);

// ---- Drives and directories (19h, 0Eh, 47h, 3Bh, 39h, 3Ah) --------------

int CurrentDrive();  // 0 = A
// Selects drive (0 = A); a drive that is not mapped changes nothing.
// Returns the number of drive letters (the highest mapped letter + 1, at
// least 5), as DOS does.
int SelectDrive(int drive);
bool DriveMapped(int drive);

// Current directory of a drive (0 = the current drive, 1 = A): upper case,
// without drive and leading "\", empty for the root, of any length.
Result GetCurrentDir(int drive, std::string& dir);
Result ChangeDir(std::string_view path);
Result MakeDir(std::string_view path);
Result RemoveDir(std::string_view path);

// ---- Files (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 5700h, 5701h) ------------------

using Handle = int;

// Open modes: access in the low three bits (0 read, 1 write, 2 both),
// sharing in bits 4-6 (40h: deny none).
inline constexpr uint8_t kOpenRead = 0x00;
inline constexpr uint8_t kOpenWrite = 0x01;
inline constexpr uint8_t kOpenReadWrite = 0x02;
inline constexpr uint8_t kShareDenyNone = 0x40;

// An existing file of the name is emptied; where none was, the new file
// never replaces one that appears meanwhile (kFileExists).
Result Create(std::string_view path, uint16_t attributes, Handle& handle);
// 5Bh: a new file only, for a name the caller saw free; kFileExists when
// a file of that name is there, or appears before the call ends.
Result CreateNew(std::string_view path, uint16_t attributes, Handle& handle);
Result Open(std::string_view path, uint8_t mode, Handle& handle);
Result Close(Handle handle);
Result Read(Handle handle, void* buffer, uint32_t count, uint32_t& done);
// A write that puts fewer bytes than asked (a full disk) is a success with
// done < count, as in DOS.
Result Write(Handle handle, const void* buffer, uint32_t count, uint32_t& done);
// origin 0 start, 1 current, 2 end.
Result Seek(Handle handle, int32_t offset, uint8_t origin, uint32_t& position);
Result GetFileDateTime(Handle handle, uint16_t& time, uint16_t& date);
Result SetFileDateTime(Handle handle, uint16_t time, uint16_t date);

// ---- Whole replacements (no DOS function: the host's own safety) ---------

// Creates the file that is to take the name `path` once it is written
// whole. Until CommitReplacement it has no name the directory shows (it is
// unnamed, or under the layer's hidden temporary prefix), is readable by
// its owner alone, and a file of that name stays as it is; a run that ends
// before the commit, killed or not, leaves nothing of it under the name.
// Fails as Create does: a read-only file or a directory there, access
// denied (5).
Result CreateReplacement(std::string_view path, Handle& handle);
// Puts a replacement in place: it gets the permission bits of the file open
// as `model` (read, write and execute for user, group and others, without
// setuid, setgid and sticky, plus write for its owner), then the name, over
// a file that holds it by then. Closes the handle whatever the outcome;
// unless it succeeds the new file is gone and the name holds what it held
// (access denied: the file there has become read-only or a directory).
// Close alone discards a replacement.
Result CommitReplacement(Handle handle, Handle model);

// ---- Names (4300h, 4301h, 41h, 56h) ---------------------------------------

Result GetAttributes(std::string_view path, uint16_t& attributes);
Result SetAttributes(std::string_view path, uint16_t attributes);
// A hidden or system file is not found (2), as DOS's delete never finds it.
Result Delete(std::string_view path);
// Same drive only (17 across drives); also into another directory. A new
// name that is taken gives 5; one that a file takes while the call runs
// (the rename never replaces it) gives kFileExists, nothing renamed.
Result Rename(std::string_view from, std::string_view to);
// The deliberate overwrite: renames `from` over the file named `to`, which
// the file then replaces under that file's host spelling. It fails first as
// Delete would on that file (2 when no plain, read-only or archived file
// has the name, 5 for a read-only one), then as Rename; when no file has
// the name any more, it is a Rename.
Result RenameOver(std::string_view from, std::string_view to);

// True when both paths name existing entries that are one host file or
// directory (same device and inode), whatever letters and names reach them.
bool SameHostEntry(std::string_view a, std::string_view b);

// True when the path's last name reaches an existing entry whose host name
// is exactly that name as DOS spells it (upper case): not an entry reached
// through an alias, nor a host name in another case. False when nothing is
// there, the path cannot be walked, or it ends at a directory ("C:\").
bool ReachedByOwnName(std::string_view path);

// ---- Directory locks ---------------------------------------------------

// A directory kept to one program at a time (the installer's temporary
// directory); kNoLock when none is held.
using DirLock = int;
inline constexpr DirLock kNoLock = -1;

// Takes an exclusive lock on an existing directory, held until
// UnlockDirectory or the end of the process, however it ends; the children
// it starts do not hold it. Held elsewhere (another process, or another
// lock of this one): lock violation (33). Not a directory, or gone or
// replaced while the lock was taken: path not found (3). Where the host
// file system keeps no locks (some network file systems) it succeeds
// without one, as DOS without SHARE does.
Result LockDirectory(std::string_view path, DirLock& lock);
// Gives the lock up (kNoLock: nothing to do); `lock` becomes kNoLock.
void UnlockDirectory(DirLock& lock);

// ---- Directory scans (4Eh, 4Fh) -----------------------------------------

struct ScanState;  // the scan's snapshot, owned by the record

// One caller's search record. The found entry's fields are in DOS's form;
// `state` is the host side of the scan and survives any other service
// called between two steps. The attribute, time, date and size are read
// through FoundDetails: a step may leave them to be read when asked for.
struct SearchRecord {
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  char name[13] = {};  // NAME.EXT, NUL-terminated
  bool detailsDue = false;
  ScanState* state = nullptr;

  SearchRecord() = default;
  SearchRecord(const SearchRecord&) = delete;
  SearchRecord& operator=(const SearchRecord&) = delete;
  ~SearchRecord();
};

Result FindFirst(std::string_view mask, uint16_t attributeMask, SearchRecord& record);
Result FindNext(SearchRecord& record);
// The found entry's attribute, time, date and size as they are now. A step
// in a directory unchanged since the scan began admits an entry by what
// the directory's reading said of it and leaves the look at the entry
// itself to this, so a scan after names alone never looks at each entry.
const SearchRecord& FoundDetails(SearchRecord& record);

// ---- Free space (36h) ---------------------------------------------------

struct DiskFree {
  uint16_t sectorsPerCluster = 0xFFFF;  // FFFFh: invalid drive
  uint16_t freeClusters = 0;
  uint16_t bytesPerSector = 0;
  uint16_t totalClusters = 0;
};
DiskFree GetDiskFree(int drive);  // 0 = the current drive, 1 = A

// ---- Programs, environment, multiplex -----------------------------------

// Runs a program (a DOS path, or a host path starting with "/") with a
// command tail split at blanks into its arguments; waits for it.
Result Exec(std::string_view program, std::string_view tail, int& exitCode);

// The host arguments joined by single blanks: the command tail.
std::string CommandTail(int argc, char** argv);

// An environment variable by exact name. COMSPEC defaults to the doscmd
// beside the running program, else the installed one (the bin/ of an
// installation whose libexec/corvaline holds the program, then the bin/
// the programs were built for).
std::optional<std::string> GetEnv(std::string_view name);

// Answers of the multiplex interrupt, from DOS_HOST.
uint16_t MultiplexWindowsQuery();      // 1600h: AX (AL major, AH minor)
bool MultiplexTaskSwitcherQuery();     // true when DI or ES came back non-zero
uint16_t MultiplexVirtualMachineId();  // 1683h: BX

}  // namespace dos
