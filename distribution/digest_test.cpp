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

// Known answers, worked out with sha256sum: the SHA-256 of the pieces'
// digests, so an archive's checksum is the same whatever library hashes it.
TEST(ArchiveDigest, KnownAnswers) {
  struct Case {
    std::string data;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},  // no pieces at all
      {"abc", "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358"},
      {std::string(5000000, 'a'), "988275e8c1b36b3719c019fe4bfac8c83e60eee962e450cb2376061e1a4b29d0"},  // two pieces
  };
  for (const Case& c : cases) {
    dist::ArchiveDigest d;
    d.Update(c.data.data(), c.data.size());
    EXPECT_EQ(dist::DigestHex(d.Final()), c.hex) << c.data.size() << " bytes";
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
