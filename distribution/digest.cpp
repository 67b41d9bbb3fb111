/*
 * Works out an archive's checksum in two ways that must agree: ArchiveDigest hashes a stream as it
 * arrives, DigestOfFile a range of a file on several threads. Both feed the digests of the pieces,
 * in order, to an outer SHA-256. The threads share one Job, claim pieces through its atomic
 * counter and write each digest to its own slot, so the order is restored after the join.
 */
#include "distribution/digest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "distribution/hostio.h"

namespace dist {
namespace {

struct Job {
  int fd;
  uint64_t start;
  uint64_t size;
  uint64_t first;  // the window's first piece
  uint64_t count;
  std::vector<Digest>* digests;
  std::atomic<uint64_t> next{0};
  std::atomic<int> error{0};  // errno of a failed read, -1 for an early end
};

void Work(Job& job) {
  std::vector<char> buf(1 << 18);
  // The counter gives each index to one thread only. An error stops the others before their next
  // piece.
  for (uint64_t i = job.next++; i < job.count && job.error == 0; i = job.next++) {
    const uint64_t piece = job.first + i;
    uint64_t pos = job.start + piece * kPieceSize;
    const uint64_t end = std::min(job.start + job.size, pos + kPieceSize);
    Sha256 sha;
    while (pos < end) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - pos));
      ssize_t n = ReadAt(job.fd, buf.data(), want, static_cast<off_t>(pos));
      if (n < 0 || static_cast<size_t>(n) < want) {
        // errno belongs to the thread, so it is carried back through the job.
        job.error = n < 0 ? errno : -1;
        return;
      }
      sha.Update(buf.data(), want);
      pos += want;
    }
    (*job.digests)[i] = sha.Final();
  }
}

}  // namespace

std::string DigestHex(const Digest& d) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

void ArchiveDigest::Update(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(size, kPieceSize - inPiece_));
    piece_.Update(p, take);
    inPiece_ += take;
    p += take;
    size -= take;
    // Two updates of 3 MiB: the second gives 1 MiB to finish the first piece, and 2 MiB begin the
    // next.
    if (inPiece_ == kPieceSize) {
      const Digest d = piece_.Final();
      outer_.Update(d.data(), d.size());
      piece_ = Sha256();
      inPiece_ = 0;
    }
  }
}

Digest ArchiveDigest::Final() {
  // Data ending exactly on a piece's border adds no empty piece, matching the rounding up in
  // DigestOfFile.
  if (inPiece_ > 0) {
    const Digest d = piece_.Final();
    outer_.Update(d.data(), d.size());
  }
  return outer_.Final();
}

// The pieces of a window have their digests worked out before they are
// taken in order: the memory stays small whatever the archive's size.
bool DigestOfFile(int fd, uint64_t start, uint64_t size, Digest& out, std::string* err, uint64_t window) {
  const uint64_t pieces = (size + kPieceSize - 1) / kPieceSize;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<Digest> digests(static_cast<size_t>(std::min(pieces, window)));
  Sha256 outer;
  // window must be at least 1, or this loop would not advance.
  for (uint64_t first = 0; first < pieces; first += window) {
    Job job{fd, start, size, first, std::min(window, pieces - first), &digests};
    std::vector<std::thread> helpers;
    for (uint64_t t = 1; t < std::min<uint64_t>(threads, job.count); ++t) helpers.emplace_back(Work, std::ref(job));
    Work(job);
    for (std::thread& h : helpers) h.join();
    if (const int e = job.error; e != 0) {
      errno = e > 0 ? e : 0;
      *err = e > 0 ? ErrnoText("cannot read the archive") : "the archive is cut short";
      return false;
    }
    for (uint64_t i = 0; i < job.count; ++i) outer.Update(digests[i].data(), digests[i].size());
  }
  out = outer.Final();
  return true;
}

}  // namespace dist
