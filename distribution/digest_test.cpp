#include "distribution/digest.h"

#include <gtest/gtest.h>

#include "distribution/dist_testing.h"

namespace {

using namespace disttest;

// The checksum as its definition has it, from one SHA-256 per piece.
dist::Digest ByDefinition(const std::string& data) {
  dist::Sha256 outer;
  for (size_t at = 0; at < data.size(); at += dist::kPieceSize) {
    dist::Sha256 piece;
    piece.Update(data.data() + at, std::min<size_t>(dist::kPieceSize, data.size() - at));
    const dist::Digest d = piece.Final();
    outer.Update(d.data(), d.size());
  }
  return outer.Final();
}

TEST(ArchiveDigest, WriterAndFileReaderAgreeWithTheDefinition) {
  Sandbox box;
  const size_t piece = dist::kPieceSize;
  for (size_t size : {size_t(0), size_t(1), piece - 1, piece, piece + 1, 5 * piece + 12345}) {
    const std::string data = Content(static_cast<int>(size % 1000), size);
    const dist::Digest want = ByDefinition(data);

    dist::ArchiveDigest writer;
    for (size_t at = 0; at < size; at += 100000) writer.Update(data.data() + at, std::min<size_t>(100000, size - at));
    EXPECT_EQ(dist::DigestHex(writer.Final()), dist::DigestHex(want)) << size;

    // Behind 7 bytes of something else, as the archive stands behind the program.
    WriteFile(box.root / "file", "PROGRAM" + data + "TRAILER");
    const int fd = open((box.root / "file").c_str(), O_RDONLY);
    for (uint64_t window : {1, 2, 256}) {
      dist::Digest got{};
      std::string err;
      ASSERT_TRUE(dist::DigestOfFile(fd, 7, size, got, &err, window)) << err;
      EXPECT_EQ(dist::DigestHex(got), dist::DigestHex(want)) << size << " in windows of " << window;
    }
    close(fd);
  }
}

TEST(ArchiveDigest, AFileThatEndsEarlyIsCutShort) {
  Sandbox box;
  WriteFile(box.root / "file", Content(1, dist::kPieceSize + 10));
  const int fd = open((box.root / "file").c_str(), O_RDONLY);
  dist::Digest got{};
  std::string err;
  EXPECT_FALSE(dist::DigestOfFile(fd, 0, 2 * dist::kPieceSize, got, &err));
  EXPECT_EQ(err, "the archive is cut short");
  close(fd);
}

}  // namespace
