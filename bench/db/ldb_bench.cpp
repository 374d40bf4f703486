// Table database figures: inserts per second with and without the transaction log, a commit that
// only syncs the log against one that writes the table, open (read) of sorted and hash tables of
// 1,000 to 100,000 records, and a pattern selection over 100,000 keys.  The tables live under a
// private variable root in /tmp, removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "qem/qem_file.h"
#include "qem/qem_ldb.h"

namespace {

const char *kDb = "bench";

struct Root {
  Root() {
    char tmpl[] = "/tmp/ldb_bench_XXXXXX";
    char *p = mkdtemp(tmpl);
    if (p == nullptr) abort();
    dir = p;
    iqemFileSetInstallRoots((dir + "/usr").c_str(), (dir + "/var").c_str());
    qemLdbCreateDb(kDb, 2);
  }
  ~Root() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};
Root &root() {
  static Root r;
  return r;
}

std::string key(int i) {
  char buf[32];
  snprintf(buf, sizeof buf, "dev/%05d/k%d", i % 97, i);
  return buf;
}

QEM_LDB *openOrDie(const std::string &tbl, uint32_t flags) {
  QEM_LDB *h = nullptr;
  if (qemLdbOpen(kDb, tbl.c_str(), flags, nullptr, 200000, nullptr, 0, &h) != 0) abort();
  return h;
}

void fill(const std::string &tbl, int n, uint32_t org) {
  qemLdbDeleteTbl(kDb, tbl.c_str());
  QEM_LDB *h = openOrDie(tbl, QEM_LDB_UPDATE | QEM_LDB_CREATE | org);
  for (int i = 0; i < n; ++i) qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, key(i).c_str(), "a value of some thirty bytes..");
  qemLdbClose(&h, 0);
}

// Inserts (replacing within 10,000 keys); arg 1: with the transaction log.
void BM_Insert(benchmark::State &state) {
  root();
  uint32_t log = state.range(0) ? QEM_LDB_XLOG : 0;
  std::string tbl = log ? "inslog" : "insplain";
  qemLdbDeleteTbl(kDb, tbl.c_str());
  QEM_LDB *h = openOrDie(tbl, QEM_LDB_UPDATE | QEM_LDB_CREATE | log);
  int i = 0;
  for (auto _ : state) {
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, key(i % 10000).c_str(), "a value of some thirty bytes..");
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  qemLdbClose(&h, QEM_LDB_CLOSE_DISCARD);
}
BENCHMARK(BM_Insert)->Arg(0)->Arg(1);

// One insert and a commit on a table of 10,000 records: arg 1 syncs the log, arg 0 writes the table.
void BM_InsertCommit(benchmark::State &state) {
  root();
  uint32_t log = state.range(0) ? QEM_LDB_XLOG : 0;
  std::string tbl = log ? "comlog" : "complain";
  fill(tbl, 10000, 0);
  QEM_LDB *h = openOrDie(tbl, QEM_LDB_UPDATE | log);
  int i = 0;
  for (auto _ : state) {
    qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, key(i++ % 10000).c_str(), "changed value");
    qemLdbCommit(h);
  }
  state.SetItemsProcessed(state.iterations());
  qemLdbClose(&h, 0);
}
BENCHMARK(BM_InsertCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Open (reading the whole file) and close of a table; args: records, 1 = hash organisation.
void BM_OpenRead(benchmark::State &state) {
  root();
  int n = static_cast<int>(state.range(0));
  uint32_t org = state.range(1) ? QEM_LDB_HASH : 0;
  std::string tbl = "read" + std::to_string(n);
  fill(tbl, n, 0);
  for (auto _ : state) {
    QEM_LDB *h = openOrDie(tbl, org);
    qemLdbClose(&h, 0);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OpenRead)
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})
    ->Args({1000, 1})->Args({10000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// Select and fetch the keys of one device prefix with a pattern among 100,000 keys.
void BM_PatternSelect(benchmark::State &state) {
  root();
  fill("select", 100000, 0);
  QEM_LDB *h = openOrDie("select", 0);
  int64_t found = 0;
  for (auto _ : state) {
    qemLdbSelect(h, "dev/00042/*", 0);
    QEM_LDB_REC r;
    while (qemLdbFetchRec(h, &r, nullptr) == 0) ++found;
  }
  state.counters["records"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  qemLdbClose(&h, 0);
}
BENCHMARK(BM_PatternSelect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
