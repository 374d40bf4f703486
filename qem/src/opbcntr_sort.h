// opbcntr_sort.h - the sort behind qemCntrSort, one body per library level:
// the current level always uses qsort (opbcntr_sort.cpp), the earlier one
// chooses by the flags among its own sorts (earlier/qem).
#ifndef QEM_OPBCNTR_SORT_H
#define QEM_OPBCNTR_SORT_H

#include <stdint.h>

#include "qem/qem_cntr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sorts nCount entry pointers in place; the comparison gets the addresses
   of two slots, as for qsort. */
void iqemCntrSortEntries(void **ppEntries, int32_t nCount, QEM_CNTR_CMP_FN pfnCompare, int nFlags);

#ifdef __cplusplus
}
#endif

#endif
