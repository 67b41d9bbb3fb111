/*
 * Builds and checks the 64-byte trailer that ties an archive to the program in front of it.
 * ArchiveFile joins program, archive and trailer in memory. For reading, ReadTrailer comes first
 * and checks the position and size against the file, then VerifyArchive hashes that range and
 * compares the digest.
 */
#include "distribution/trailer.h"

#include <sys/stat.h>

#include <cstring>

#include "distribution/digest.h"
#include "distribution/hostio.h"

namespace dist {
namespace {

constexpr char kHeadMagic[8] = {'C', 'O', 'R', 'V', 'S', 'F', 'X', '1'};
constexpr char kTailMagic[8] = {'C', 'O', 'R', 'V', 'E', 'N', 'D', '1'};

// Lowest byte first on any host: 0x0102 is stored as 02 01 and six zeros.
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

void EncodeTrailer(const Trailer& t, uint8_t out[kTrailerSize]) {
  std::memcpy(out, kHeadMagic, 8);
  Put64(out + 8, t.start);
  Put64(out + 16, t.size);
  std::memcpy(out + 24, t.sha.data(), t.sha.size());
  std::memcpy(out + 56, kTailMagic, 8);
}

std::string ArchiveFile(const std::string& program, const std::string& archive, Trailer* t) {
  Trailer made;
  made.start = program.size();
  made.size = archive.size();
  ArchiveDigest sha;
  sha.Update(archive.data(), archive.size());
  made.sha = sha.Final();
  uint8_t raw[kTrailerSize];
  EncodeTrailer(made, raw);
  std::string file = program;
  file += archive;
  file.append(reinterpret_cast<const char*>(raw), sizeof raw);
  if (t) *t = made;
  return file;
}

bool ReadTrailer(int fd, Trailer& t, std::string* err) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *err = ErrnoText("cannot examine the program file");
    return false;
  }
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint8_t raw[kTrailerSize];
  // Without this test the unsigned subtraction below would wrap for a short file.
  if (fileSize < kTrailerSize) {
    *err = "no archive is appended to this program";
    return false;
  }
  ssize_t n = ReadAt(fd, raw, kTrailerSize, static_cast<off_t>(fileSize - kTrailerSize));
  if (n < 0) {
    *err = ErrnoText("cannot read the program file");
    return false;
  }
  const bool head = std::memcmp(raw, kHeadMagic, 8) == 0;
  const bool tail = std::memcmp(raw + 56, kTailMagic, 8) == 0;
  // With both marks absent the file counts as a bare program; with just one it counts as damaged,
  // below.
  if (!head && !tail) {
    *err = "no archive is appended to this program (or its end is cut off)";
    return false;
  }
  t.start = Get64(raw + 8);
  t.size = Get64(raw + 16);
  std::memcpy(t.sha.data(), raw + 24, t.sha.size());
  const uint64_t room = fileSize - kTrailerSize;
  // Testing start first keeps room - t.start from wrapping, and no sum of two stored values can
  // overflow. In a file of 1000 bytes room is 936, so a start of 600 demands a size of 336.
  if (!head || !tail || t.start > room || t.size != room - t.start) {
    *err = "the archive is damaged: its trailer does not match the file's size";
    return false;
  }
  return true;
}

bool VerifyArchive(int fd, const Trailer& t, std::string* err) {
  Digest d;
  if (!DigestOfFile(fd, t.start, t.size, d, err)) return false;
  if (d != t.sha) {
    *err = "the archive is damaged: its checksum does not match";
    return false;
  }
  return true;
}

}  // namespace dist
