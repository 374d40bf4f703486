// Record database figures: records written and read per second (100 B, 4 KB and 64 KB, with and
// without fsync), the cost of a close that writes the directory of 1,000 to 100,000 names, and the
// re-open of an unchanged database from the cached state against a full re-read (0x2000). The
// databases live in a private directory in /tmp, removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qem/qem_db.h"

namespace {

constexpr uint32_t kWriter = QEM_DB_WRITE | QEM_DB_NO_SECURE | 4;

struct Dir {
  Dir() {
    char tmpl[] = "/tmp/dskdb_bench_XXXXXX";
    char *p = mkdtemp(tmpl);
    if (p == nullptr) abort();
    path = p;
  }
  ~Dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};
Dir &dir() {
  static Dir d;
  return d;
}

QEM_DB *openOrDie(const std::string &path, uint32_t flags) {
  QEM_DB *h = nullptr;
  if (qemDbOpen(path.c_str(), flags, 0, 0, &h) != 0) abort();
  return h;
}

std::string name(int i) {
  char buf[32];
  snprintf(buf, sizeof buf, "rec%07d", i);
  return buf;
}

// One writer session writes 64 records of the size, then closes (flush, optionally fsync).
void BM_Write(benchmark::State &state) {
  size_t size = static_cast<size_t>(state.range(0));
  uint32_t sync = state.range(1) ? QEM_DB_FSYNC : 0;
  std::string path = dir().path + "/write" + std::to_string(size) + "_" + std::to_string(sync);
  std::string data(size, 'w');
  int i = 0;
  for (auto _ : state) {
    QEM_DB *h = openOrDie(path, kWriter | sync);
    for (int j = 0; j < 64; ++j, ++i)
      if (qemDbRecWrite(h, name(i % 512).c_str(), nullptr, data.data(), static_cast<uint32_t>(size), nullptr) != 0)
        abort();
    if (qemDbClose(0, &h, nullptr) != 0) abort();
  }
  state.SetItemsProcessed(state.iterations() * 64);
  state.SetBytesProcessed(state.iterations() * 64 * static_cast<int64_t>(size));
}
BENCHMARK(BM_Write)->ArgsProduct({{100, 4096, 65536}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_Read(benchmark::State &state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::string path = dir().path + "/read" + std::to_string(size);
  std::string data(size, 'r');
  QEM_DB *h = openOrDie(path, kWriter | QEM_DB_INIT);
  for (int i = 0; i < 256; ++i)
    qemDbRecWrite(h, name(i).c_str(), nullptr, data.data(), static_cast<uint32_t>(size), nullptr);
  qemDbClose(0, &h, nullptr);
  h = openOrDie(path, 0);
  int i = 0;
  QEM_DB_REC_INFO info{};
  for (auto _ : state) {
    if (qemDbRecRead(h, name(i++ % 256).c_str(), 0, &info) != 0) abort();
    benchmark::DoNotOptimize(info.pData);
  }
  qemDbClose(0, &h, nullptr);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_Read)->Arg(100)->Arg(4096)->Arg(65536);

// A writer that changes one record of a database of n names: the close writes the whole directory.
void BM_CloseWithNames(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  std::string path = dir().path + "/names" + std::to_string(n);
  QEM_DB *h = openOrDie(path, kWriter | QEM_DB_INIT);
  for (int i = 0; i < n; ++i) qemDbRecWrite(h, name(i).c_str(), nullptr, "v", 1, nullptr);
  qemDbClose(0, &h, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    h = openOrDie(path, kWriter);
    qemDbRecWrite(h, "changed", nullptr, "v", 1, nullptr);
    state.ResumeTiming();
    if (qemDbClose(0, &h, nullptr) != 0) abort();
  }
}
BENCHMARK(BM_CloseWithNames)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Reader open and close of an unchanged database of 10,000 names: cached state (0) or re-read (1).
void BM_Reopen(benchmark::State &state) {
  uint32_t flags = state.range(0) ? QEM_DB_NO_CACHE : 0;
  std::string path = dir().path + "/reopen";
  static bool made = false;
  if (!made) {
    QEM_DB *h = openOrDie(path, kWriter | QEM_DB_INIT);
    for (int i = 0; i < 10000; ++i) qemDbRecWrite(h, name(i).c_str(), nullptr, "v", 1, nullptr);
    qemDbClose(0, &h, nullptr);
    made = true;
  }
  for (auto _ : state) {
    QEM_DB *h = openOrDie(path, flags);
    qemDbClose(0, &h, nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reopen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
