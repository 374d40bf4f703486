// The list container's sorts at the earlier level: each of the three (and
// qemCntrSort's flags that choose them) gives a sorted permutation; the
// insertion pass is stable like std::stable_sort; a counting comparator sees
// the shell sort's gaps and the quicksort leaving 9 entries to the insertion
// pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "opbsort.h"
#include "qem/qem_cntr.h"

namespace {

struct Item {
  int key;
  int seq;  // position before sorting
};

int byKey(const void *a, const void *b) {
  const Item *x = *static_cast<Item *const *>(a);
  const Item *y = *static_cast<Item *const *>(b);
  return x->key < y->key ? -1 : x->key > y->key ? 1 : 0;
}

std::vector<Item> items(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  // Few distinct keys: plenty of duplicates.
  std::uniform_int_distribution<int> key(0, int(n / 3) + 1);
  std::vector<Item> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = {key(rng), int(i)};
  return v;
}

std::vector<void *> slots(std::vector<Item> &v) {
  std::vector<void *> s;
  for (Item &i : v) s.push_back(&i);
  return s;
}

using SortFn = int (*)(void **, int32_t, QEM_CNTR_CMP_FN);

const size_t kSizes[] = {0, 1, 2, 9, 10, 100, 10000};

TEST(CntrSort, EachSortGivesASortedPermutation) {
  const struct {
    const char *name;
    SortFn fn;
  } sorts[] = {{"insertion", qemsort::_sortInsertionSort},
               {"shell", qemsort::_sortShellSort},
               {"quick", qemsort::_sortQuickSort}};
  for (const auto &s : sorts)
    for (size_t n : kSizes)
      for (unsigned seed : {1u, 2u}) {
        std::vector<Item> v = items(n, seed);
        std::vector<void *> a = slots(v);
        std::vector<void *> before = a;
        ASSERT_EQ(s.fn(a.data(), int32_t(a.size()), byKey), 0);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end(),
                                   [](void *x, void *y) { return byKey(&x, &y) < 0; }))
            << s.name << " n=" << n;
        std::sort(before.begin(), before.end());
        std::vector<void *> after = a;
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << s.name << " n=" << n << ": not a permutation";
      }
}

TEST(CntrSort, SortedAndReversedInputs) {
  for (SortFn fn : {qemsort::_sortShellSort, qemsort::_sortQuickSort}) {
    for (bool reversed : {false, true}) {
      std::vector<Item> v(1000);
      for (int i = 0; i < 1000; ++i) v[size_t(i)] = {reversed ? 1000 - i : i, i};
      std::vector<void *> a = slots(v);
      fn(a.data(), int32_t(a.size()), byKey);
      for (size_t i = 1; i < a.size(); ++i)
        ASSERT_LE(static_cast<Item *>(a[i - 1])->key, static_cast<Item *>(a[i])->key);
    }
  }
}

TEST(CntrSort, InsertionPassEqualsStableSort) {
  for (size_t n : kSizes) {
    std::vector<Item> v = items(n, 7);
    std::vector<void *> a = slots(v), want = a;
    qemsort::_sortInsertionSort(a.data(), int32_t(a.size()), byKey);
    std::stable_sort(want.begin(), want.end(), [](void *x, void *y) { return byKey(&x, &y) < 0; });
    EXPECT_EQ(a, want) << "n=" << n;
  }
}

// Sorted input: the shell sort moves nothing, so every comparison is of
// the held entry a[i] (first argument) with a[i - h]; the gap is the
// difference of their positions.
std::vector<int> g_gaps;
int g_calls = 0;
int gapRecorder(const void *a, const void *b) {
  ++g_calls;
  const int i = (*static_cast<Item *const *>(a))->seq, j = (*static_cast<Item *const *>(b))->seq;
  if (g_gaps.empty() || g_gaps.back() != i - j) g_gaps.push_back(i - j);
  return byKey(a, b);
}

TEST(CntrSort, ShellSortOf100UsesGaps13_4_1) {
  const struct {
    int n;
    std::vector<int> gaps;
  } cases[] = {{100, {13, 4, 1}}, {10, {4, 1}}, {8, {1}}, {1000, {121, 40, 13, 4, 1}}};
  for (const auto &c : cases) {
    std::vector<Item> v(size_t(c.n));
    for (int i = 0; i < c.n; ++i) v[size_t(i)] = {i, i};
    std::vector<void *> a = slots(v);
    g_gaps.clear();
    g_calls = 0;
    qemsort::_sortShellSort(a.data(), c.n, gapRecorder);
    EXPECT_EQ(g_gaps, c.gaps) << "n=" << c.n;
    int want = 0;
    for (int h : c.gaps) want += c.n - h;
    EXPECT_EQ(g_calls, want) << "n=" << c.n;
  }
}

// The insertion pass compares a slot (first) with the held entry (second);
// a partition step would compare two slots first.
int g_slotSlot = 0;
const void *g_base = nullptr;
size_t g_len = 0;
int orderRecorder(const void *a, const void *b) {
  ++g_calls;
  auto inArray = [](const void *p) {
    return p >= g_base && p < static_cast<const void *>(static_cast<void *const *>(g_base) + g_len);
  };
  if (inArray(a) && inArray(b)) ++g_slotSlot;
  return byKey(a, b);
}

TEST(CntrSort, QuickSortLeavesNineEntriesToTheInsertionPass) {
  for (int n : {9, 10}) {
    std::vector<Item> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = {n - i, i};
    std::vector<void *> a = slots(v);
    g_base = a.data();
    g_len = a.size();
    g_calls = g_slotSlot = 0;
    qemsort::_sortQuickSort(a.data(), n, orderRecorder);
    if (n == 9) {
      EXPECT_EQ(g_slotSlot, 0) << "9 entries are not partitioned";
      EXPECT_EQ(g_calls, 9 * 8 / 2) << "reversed input: every pair once";
    } else {
      EXPECT_GE(g_slotSlot, 3) << "10 entries get a median of three";
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(static_cast<Item *>(a[size_t(i)])->key, i + 1);
  }
}

// qemCntrSort at this level: the flags choose the sort; the container's
// array ends sorted under each, and the shell flag shows its gaps.
TEST(CntrSort, ContainerSortFlagsChooseTheSort) {
  for (int flags : {0, qemsort::kShell, qemsort::kQsort, qemsort::kShell | qemsort::kQsort}) {
    std::vector<Item> v = items(500, unsigned(flags) + 3);
    QEM_CNTR *c = nullptr;
    ASSERT_EQ(qemCntrInit3F(QEM_CNTR_LIST, 0, 0, 0, nullptr, &c, __FILE__, __LINE__), 0);
    for (Item &i : v) ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, &i, 0), 0);
    ASSERT_EQ(qemCntrSort(c, byKey, flags), 0);
    int prev = -1;
    for (int i = 0; i < 500; ++i) {
      void *e = nullptr;
      ASSERT_EQ(qemCntrAccess(c, i, 0, &e), 0);
      EXPECT_LE(prev, static_cast<Item *>(e)->key) << "flags " << flags;
      prev = static_cast<Item *>(e)->key;
    }
    qemCntrDestroy(&c);
  }
  std::vector<Item> v(100);
  for (int i = 0; i < 100; ++i) v[size_t(i)] = {i, i};
  QEM_CNTR *c = nullptr;
  ASSERT_EQ(qemCntrInit3F(QEM_CNTR_LIST, 0, 0, 0, nullptr, &c, __FILE__, __LINE__), 0);
  for (Item &i : v) ASSERT_EQ(qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, &i, 0), 0);
  g_gaps.clear();
  g_calls = 0;
  ASSERT_EQ(qemCntrSort(c, gapRecorder, qemsort::kShell), 0);
  EXPECT_EQ(g_gaps, (std::vector<int>{13, 4, 1}));
  qemCntrDestroy(&c);
}

}  // namespace
