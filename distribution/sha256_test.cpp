/*
 * Checks known digests against the compression versions, with each message fed whole and then in
 * pieces. Every vector is paired with true and false, which select the portable version or the one
 * chosen for the processor, so seven vectors make fourteen tests.
 */
#include "distribution/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct Vector {
  const char* label;
  std::string message;
  const char* digest;
};

// GoogleTest finds this through the argument's type, so a failure shows the label and not the
// struct's bytes.
void PrintTo(const Vector& v, std::ostream* os) { *os << v.label; }

// The digests of FIPS 180-4's examples, and of lengths around the block's
// padding limits.
const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million_a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"fifty_five", std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    {"fifty_six", std::string(56, 'z'), "c66a5b692b9a20229733ef8b87cfec52679c86a0c0245643484c46d4dcd82afa"},
    {"sixty_four", std::string(64, 'y'), "ffbf30ab94107b2c14d75cfb455ec94f200400ddc5ce304e0c21894090db055f"},
};

class Sha256Test : public ::testing::TestWithParam<std::tuple<Vector, bool>> {};

TEST_P(Sha256Test, DigestInOneAndInManyPieces) {
  const auto& [v, portable] = GetParam();
  dist::UsePortableSha256(portable);
  dist::Sha256 whole;
  whole.Update(v.message.data(), v.message.size());
  EXPECT_EQ(dist::DigestHex(whole.Final()), v.digest);
  // Pieces of 1, 63, 64 and 65 bytes cross every block boundary case.
  for (size_t piece : {1, 63, 64, 65}) {
    dist::Sha256 pieces;
    // The empty message makes no Update call here, so Final alone must give its digest.
    for (size_t at = 0; at < v.message.size(); at += piece) {
      pieces.Update(v.message.data() + at, std::min(piece, v.message.size() - at));
    }
    EXPECT_EQ(dist::DigestHex(pieces.Final()), v.digest) << "pieces of " << piece;
  }
  // The choice outlives the test, so it is put back; a failed EXPECT does not return early and
  // skip this.
  dist::UsePortableSha256(false);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Sha256Test, ::testing::Combine(::testing::ValuesIn(kVectors), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Vector, bool>>& info) {
                           // The suffix keeps names unique, as in abc_portable and abc_fastest.
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "_portable" : "_fastest");
                         });

}  // namespace
