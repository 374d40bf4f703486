// qemCntrSort's sort at the earlier level: its flags choose the shell sort,
// the system qsort or the quicksort that leaves short partitions to one
// final insertion pass.
#include <stdlib.h>

#include "opbcntr_sort.h"
#include "opbsort.h"

namespace qemsort {

namespace {

inline void swapSlots(void **a, int32_t i, int32_t j) {
  void *t = a[i];
  a[i] = a[j];
  a[j] = t;
}

}  // namespace

int _sortInsertionSort(void **a, int32_t count, QEM_CNTR_CMP_FN cmp) {
  for (int32_t i = 1; i < count; ++i) {
    void *t = a[i];
    int32_t j = i - 1;
    while (j >= 0 && cmp(&a[j], &t) > 0) {
      a[j + 1] = a[j];
      --j;
    }
    a[j + 1] = t;
  }
  return 0;
}

int _sortShellSort(void **a, int32_t count, QEM_CNTR_CMP_FN cmp) {
  int32_t h = 1;
  if (count / 9 >= 1)
    while (h <= count / 9) h = 3 * h + 1;
  for (; h > 0; h /= 3) {
    for (int32_t i = h; i < count; ++i) {
      void *t = a[i];
      int32_t j = i - h;
      while (j >= 0 && cmp(&t, &a[j]) < 0) {
        a[j + h] = a[j];
        j -= h;
      }
      a[j + h] = t;
    }
  }
  return 0;
}

void _quicksortDoit(void **a, QEM_CNTR_CMP_FN cmp, int32_t lo, int32_t hi) {
  while (hi - lo > 8) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (cmp(&a[lo], &a[mid]) > 0) swapSlots(a, lo, mid);
    if (cmp(&a[lo], &a[hi]) > 0) swapSlots(a, lo, hi);
    if (cmp(&a[mid], &a[hi]) > 0) swapSlots(a, mid, hi);
    swapSlots(a, mid, hi - 1);
    void *p = a[hi - 1];
    int32_t i = lo, j = hi - 1;
    // a[lo] <= p and p <= a[hi] (median of three) stop the two scans.
    for (;;) {
      do ++i; while (cmp(&a[i], &p) < 0);
      do --j; while (cmp(&a[j], &p) > 0);
      if (i >= j) break;
      swapSlots(a, i, j);
    }
    a[hi - 1] = a[i];
    a[i] = p;
    if (i - lo <= hi - i) {
      _quicksortDoit(a, cmp, lo, i - 1);
      lo = i + 1;
    } else {
      _quicksortDoit(a, cmp, i + 1, hi);
      hi = i - 1;
    }
  }
}

int _sortQuickSort(void **a, int32_t count, QEM_CNTR_CMP_FN cmp) {
  if (count > 1) _quicksortDoit(a, cmp, 0, count - 1);
  return _sortInsertionSort(a, count, cmp);
}

}  // namespace qemsort

extern "C" void iqemCntrSortEntries(void **ppEntries, int32_t nCount, QEM_CNTR_CMP_FN pfnCompare, int nFlags) {
  if (nFlags & qemsort::kShell)
    qemsort::_sortShellSort(ppEntries, nCount, pfnCompare);
  else if (nFlags & qemsort::kQsort) {
    if (nCount > 1) qsort(ppEntries, size_t(nCount), sizeof(void *), pfnCompare);
  } else
    qemsort::_sortQuickSort(ppEntries, nCount, pfnCompare);
}
