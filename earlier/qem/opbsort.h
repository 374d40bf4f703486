// The list container's own sorts at the earlier level, over its array of
// entry pointers; the comparison gets the addresses of two slots, as for
// qsort. Indexes are signed 32-bit.
#ifndef QEM_EARLIER_OPBSORT_H
#define QEM_EARLIER_OPBSORT_H

#include <stdint.h>

#include "qem/qem_cntr.h"

namespace qemsort {

// qemCntrSort's flags at this level: bit 0 the shell sort, bit 1 qsort,
// neither the quicksort with its final insertion pass.
constexpr int kShell = 0x1;
constexpr int kQsort = 0x2;

// Stable: equal entries keep their order.
int _sortInsertionSort(void **a, int32_t count, QEM_CNTR_CMP_FN cmp);
// Knuth's gaps 1, 4, 13, ... below count / 9, largest first.
int _sortShellSort(void **a, int32_t count, QEM_CNTR_CMP_FN cmp);
// Median-of-three partitions down to 9 or fewer entries, left for the
// insertion pass; recursion into the smaller side only.
void _quicksortDoit(void **a, QEM_CNTR_CMP_FN cmp, int32_t lo, int32_t hi);
int _sortQuickSort(void **a, int32_t count, QEM_CNTR_CMP_FN cmp);

}  // namespace qemsort

#endif
