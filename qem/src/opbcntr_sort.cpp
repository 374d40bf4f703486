// opbcntr_sort.cpp - qemCntrSort's sort at the current level: qsort, the
// flags unused.
#include <stdlib.h>

#include "opbcntr_sort.h"

extern "C" void iqemCntrSortEntries(void **ppEntries, int32_t nCount, QEM_CNTR_CMP_FN pfnCompare, int nFlags) {
  (void)nFlags;
  if (nCount > 1) qsort(ppEntries, size_t(nCount), sizeof(void *), pfnCompare);
}
