// Cost of resolving a DOS name in a directory of lower-case host files:
// flat per lookup from 1,000 to 100,000 entries once the directory's table
// is built, the one-time cost of building it, and the cost of a move that
// keeps both directories' tables up to date.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "dosapi/dos.h"
#include "dosapi/testing/temp_drives.h"

namespace {

std::unique_ptr<dostest::TempDrives> drives;
std::map<int, std::string> made;  // entries -> DOS directory

std::string HostName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "f%07d.txt", i);
  return buf;
}

std::string DosName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "F%07d.TXT", i);
  return buf;
}

// A directory of `n` empty lower-case host files, made once per size.
const std::string& Directory(int n) {
  if (!drives) drives = std::make_unique<dostest::TempDrives>("C");
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  std::string rel = "d" + std::to_string(n);
  std::string host = drives->HostPath('C', rel);
  dostest::MakeHostDir(host);
  for (int i = 0; i < n; ++i) {
    int fd = open((host + "/" + HostName(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) close(fd);
  }
  return made[n] = "C:\\D" + std::to_string(n) + "\\";
}

void BM_Lookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = Directory(n);
  uint16_t attr = 0;
  dos::GetAttributes(dir + DosName(0), attr);  // builds the table
  uint32_t i = 0;
  std::string path;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    i = (i * 1103515245u + 12345u) & 0x7FFFFFFF;
    path = dir + DosName(static_cast<int>(i % static_cast<uint32_t>(n)));
    dos::Result r = dos::GetAttributes(path, attr);
    if (!r.ok()) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(attr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup)->Arg(1000)->Arg(10000)->Arg(100000);

// The first lookup after the directory changed behind the layer's back:
// one reading of the directory.
void BM_FirstLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = Directory(n);
  std::string host = drives->HostPath('C', "d" + std::to_string(n));
  time_t t = 1000000;
  uint16_t attr = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    state.PauseTiming();
    dostest::SetHostMtime(host, ++t);  // another program changed it
    state.ResumeTiming();
    dos::GetAttributes(dir + DosName(n / 2), attr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirstLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One file moved into another directory of the same drive and back, as
// the mover does it: the lookups and the two tables kept up to date by the
// layer itself, so the cost per file does not grow with the directory.
void BM_MoveAndBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = Directory(n);
  std::string other = "C:\\E" + std::to_string(n) + "\\";
  dos::MakeDir(other.substr(0, other.size() - 1));
  uint32_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    i = (i * 1103515245u + 12345u) & 0x7FFFFFFF;
    std::string name = DosName(static_cast<int>(i % static_cast<uint32_t>(n)));
    if (!dos::Rename(dir + name, other + name).ok() || !dos::Rename(other + name, dir + name).ok()) {
      state.SkipWithError("rename failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_MoveAndBack)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  drives.reset();
  return 0;
}
