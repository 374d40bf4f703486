// Sorting 10^3 to 10^6 entry pointers by the integer they point to: the
// earlier level's shell sort, quicksort (with its final insertion pass) and
// qsort, and std::sort over the same array.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "opbsort.h"

namespace {

// Times four sorts over the same pointers to int, ordered by the value pointed to. Data builds
// values and pointers before timing starts; run restores the unsorted pointers with the clock
// stopped, then times the sort it was given. cmpInt receives addresses of array slots and so
// dereferences twice, while the std::sort lambda receives the pointers themselves. It compares
// instead of subtracting, which cannot overflow.
int cmpInt(const void *a, const void *b) {
  const int x = **static_cast<int *const *>(a), y = **static_cast<int *const *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

struct Data {
  std::vector<int> values;
  std::vector<void *> slots;
  // The slots point into values, so that vector must not be resized once they are filled.
  explicit Data(size_t n) : values(n) {
    std::mt19937 rng(12345);
    // The fixed seed repeats the same input in each run; for 1000 entries the values lie in 0 to
    // 3999, so duplicates can occur.
    for (int &v : values) v = int(rng() % (n * 4));
    for (int &v : values) slots.push_back(&v);
  }
};

template <class Sort>
void run(benchmark::State &state, Sort sort) {
  const Data data(size_t(state.range(0)));
  std::vector<void *> a;
  for (auto _ : state) {
    state.PauseTiming();
    a = data.slots;
    state.ResumeTiming();
    sort(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Shell(benchmark::State &s) {
  run(s, [](std::vector<void *> &a) { qemsort::_sortShellSort(a.data(), int32_t(a.size()), cmpInt); });
}
void BM_Quick(benchmark::State &s) {
  run(s, [](std::vector<void *> &a) { qemsort::_sortQuickSort(a.data(), int32_t(a.size()), cmpInt); });
}
void BM_Qsort(benchmark::State &s) {
  run(s, [](std::vector<void *> &a) { qsort(a.data(), a.size(), sizeof(void *), cmpInt); });
}
void BM_StdSort(benchmark::State &s) {
  run(s, [](std::vector<void *> &a) {
    std::sort(a.begin(), a.end(), [](void *x, void *y) { return *static_cast<int *>(x) < *static_cast<int *>(y); });
  });
}

}  // namespace

BENCHMARK(BM_Shell)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quick)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Qsort)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSort)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
