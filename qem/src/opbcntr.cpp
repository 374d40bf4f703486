// opbcntr.cpp - containers: kind 1 is an array of entry pointers in insertion
// order (sortable with qsort, whose comparison sees the addresses of two
// slots); kind 2 is kept sorted by the caller's key comparison, so that walks
// by position run in key order and a find can report where a key would go.

#include "qem/qem_cntr.h"

#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "opbcntr_sort.h"
#include "qem_int.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"

// Records the code with a detail text as the thread's error and traces it.
#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_CNTR, __FILE__, __LINE__, __func__, (code), (detail))

struct QEM_CNTR {
  uint32_t nEye;
  int nKind;
  int nFlags;
  int nMaxEntries;
  QEM_CNTR_CMP_FN pfnCompare;
  std::recursive_mutex mtx;           // used only with QEM_CNTR_LOCKED
  std::vector<void *> entries;        // kind 1
  struct Slot {
    const void *pKey;
    void *pEntry;
  };
  std::vector<Slot> sorted;           // kind 2, ascending by key
  std::unordered_set<void *> copies;  // text copies made for QEM_CNTR_COPY
};

namespace {


bool valid(const QEM_CNTR *p) { return p != nullptr && p->nEye == QEM_EYE_CNTR; }

// Holds the container's mutex when it has one.
class Guard {
 public:
  explicit Guard(QEM_CNTR *p) : m_p((p->nFlags & QEM_CNTR_LOCKED) ? p : nullptr) {
    if (m_p != nullptr) m_p->mtx.lock();
  }
  ~Guard() {
    if (m_p != nullptr) m_p->mtx.unlock();
  }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;

 private:
  QEM_CNTR *m_p;
};

size_t count(const QEM_CNTR *p) {
  return p->nKind == QEM_CNTR_LIST ? p->entries.size() : p->sorted.size();
}

// An entry the container frees: every entry of an owning container, and the
// text copies it made itself.
void release(QEM_CNTR *p, void *pEntry) {
  auto it = p->copies.find(pEntry);
  bool bCopy = it != p->copies.end();
  if (bCopy) p->copies.erase(it);
  if ((bCopy || (p->nFlags & QEM_CNTR_OWNER)) && pEntry != nullptr)
    qemFreeF(pEntry, __FILE__, __LINE__);
}

// The caller takes the entry: it is no longer the container's to free.
void handOver(QEM_CNTR *p, void *pEntry) { p->copies.erase(pEntry); }

void clearAll(QEM_CNTR *p) {
  for (void *e : p->entries) release(p, e);
  for (auto &s : p->sorted) release(p, s.pEntry);
  p->entries.clear();
  p->sorted.clear();
  p->copies.clear();
}

// First slot whose key is not less than pKey / first slot greater than pKey.
size_t lowerBound(const QEM_CNTR *p, const void *pKey) {
  auto it = std::lower_bound(p->sorted.begin(), p->sorted.end(), pKey,
                             [p](const QEM_CNTR::Slot &s, const void *k) {
                               return p->pfnCompare(s.pKey, k) < 0;
                             });
  return static_cast<size_t>(it - p->sorted.begin());
}

size_t upperBound(const QEM_CNTR *p, const void *pKey) {
  auto it = std::upper_bound(p->sorted.begin(), p->sorted.end(), pKey,
                             [p](const void *k, const QEM_CNTR::Slot &s) {
                               return p->pfnCompare(k, s.pKey) < 0;
                             });
  return static_cast<size_t>(it - p->sorted.begin());
}

}  // namespace

extern "C" {

const char *qemCntrErrorToStr(int n) {
  switch (n) {
    case 1: return "Invalid container handle";
    case 2: return "Container is full";
    case 3: return "End of container reached or entry not found";
    case 4: return "Key already exists in container";
    default: return nullptr;
  }
}

int qemCntrInit3F(int nKind, int nFlags, int nInitialSize, int nMaxEntries,
                  QEM_CNTR_CMP_FN pfnCompare, QEM_CNTR **ppCntr, const char *pszFile, int nLine) {
  (void)pszFile;
  (void)nLine;
  if (ppCntr == nullptr || nInitialSize < 0 || nMaxEntries < 0)
    return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrInit3F: invalid argument");
  *ppCntr = nullptr;
  if (nKind != QEM_CNTR_LIST && nKind != QEM_CNTR_SORTED)
    return QEM_FAIL(QEM_CNTR_RC_NOT_SUPPORTED, "qemCntrInit3F: container kind not supported");
  if (nKind == QEM_CNTR_SORTED && pfnCompare == nullptr)
    return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrInit3F: sorted container without comparison");
  QEM_CNTR *p = new (std::nothrow) QEM_CNTR();
  if (p == nullptr) return QEM_FAIL(QEM_CNTR_RC_NOMEM, "qemCntrInit3F: no memory");
  p->nEye = QEM_EYE_CNTR;
  p->nKind = nKind;
  p->nFlags = nFlags;
  p->nMaxEntries = nMaxEntries;
  p->pfnCompare = pfnCompare;
  try {
    size_t nReserve = static_cast<size_t>(std::min(nInitialSize, 4096));
    if (nKind == QEM_CNTR_LIST)
      p->entries.reserve(nReserve);
    else
      p->sorted.reserve(nReserve);
  } catch (...) {
    delete p;
    return QEM_FAIL(QEM_CNTR_RC_NOMEM, "qemCntrInit3F: no memory");
  }
  *ppCntr = p;
  return 0;
}

int qemCntrInsert(QEM_CNTR *pCntr, int nPosition, const void *pKey, void *pEntry, int nFlags) {
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrInsert: invalid container");
  if ((nFlags & QEM_CNTR_COPY) && pEntry == nullptr)
    return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrInsert: null text to copy");
  Guard g(pCntr);
  if (pCntr->nMaxEntries > 0 && count(pCntr) >= static_cast<size_t>(pCntr->nMaxEntries))
    return QEM_FAIL(QEM_CNTR_RC_FULL, "qemCntrInsert: container is full");
  void *pStore = pEntry;
  if (nFlags & QEM_CNTR_COPY) {
    pStore = qemCopyStringF(static_cast<const char *>(pEntry), QEM_MEMCLASS_RUNTIME, __FILE__,
                            __LINE__);
    if (pStore == nullptr) return QEM_FAIL(QEM_CNTR_RC_NOMEM, "qemCntrInsert: no memory for the copy");
  }
  try {
    if (pCntr->nKind == QEM_CNTR_LIST) {
      size_t nAt = pCntr->entries.size();
      if (nPosition >= 0 && static_cast<size_t>(nPosition) < nAt) nAt = static_cast<size_t>(nPosition);
      pCntr->entries.insert(pCntr->entries.begin() + static_cast<std::ptrdiff_t>(nAt), pStore);
    } else {
      const void *pUseKey = pKey != nullptr ? pKey : pStore;
      if (nFlags & QEM_CNTR_UNIQUE) {
        size_t nLow = lowerBound(pCntr, pUseKey);
        if (nLow < pCntr->sorted.size() && pCntr->pfnCompare(pCntr->sorted[nLow].pKey, pUseKey) == 0) {
          if (pStore != pEntry) qemFreeF(pStore, __FILE__, __LINE__);
          return QEM_FAIL(QEM_CNTR_RC_KEY_EXISTS, "qemCntrInsert: key already exists");
        }
      }
      if (nFlags & QEM_CNTR_REPLACE) {
        size_t nLow = lowerBound(pCntr, pUseKey);
        if (nLow < pCntr->sorted.size() && pCntr->pfnCompare(pCntr->sorted[nLow].pKey, pUseKey) == 0) {
          release(pCntr, pCntr->sorted[nLow].pEntry);
          pCntr->sorted[nLow] = QEM_CNTR::Slot{pUseKey, pStore};
          if (pStore != pEntry) pCntr->copies.insert(pStore);
          return 0;
        }
      }
      size_t nAt = upperBound(pCntr, pUseKey);
      pCntr->sorted.insert(pCntr->sorted.begin() + static_cast<std::ptrdiff_t>(nAt),
                           QEM_CNTR::Slot{pUseKey, pStore});
    }
    if (pStore != pEntry) pCntr->copies.insert(pStore);
  } catch (...) {
    if (pStore != pEntry) qemFreeF(pStore, __FILE__, __LINE__);
    return QEM_FAIL(QEM_CNTR_RC_NOMEM, "qemCntrInsert: no memory");
  }
  return 0;
}

int qemCntrAccess(QEM_CNTR *pCntr, int nPosition, int nFlags, void **ppEntry) {
  if (ppEntry != nullptr) *ppEntry = nullptr;
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrAccess: invalid container");
  if (ppEntry == nullptr || nPosition < 0)
    return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrAccess: invalid argument");
  Guard g(pCntr);
  size_t nAt = static_cast<size_t>(nPosition);
  if (nAt >= count(pCntr)) return QEM_CNTR_RC_END;  // the normal end of a walk
  if (pCntr->nKind == QEM_CNTR_LIST) {
    *ppEntry = pCntr->entries[nAt];
    if (nFlags & QEM_CNTR_REMOVE) {
      handOver(pCntr, *ppEntry);
      pCntr->entries.erase(pCntr->entries.begin() + static_cast<std::ptrdiff_t>(nAt));
    }
  } else {
    *ppEntry = pCntr->sorted[nAt].pEntry;
    if (nFlags & QEM_CNTR_REMOVE) {
      handOver(pCntr, *ppEntry);
      pCntr->sorted.erase(pCntr->sorted.begin() + static_cast<std::ptrdiff_t>(nAt));
    }
  }
  return 0;
}

int qemCntrFind(QEM_CNTR *pCntr, const void *pKey, int nFlags, void **ppEntry, int *pnPosition) {
  if (ppEntry != nullptr) *ppEntry = nullptr;
  if (pnPosition != nullptr) *pnPosition = -1;
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrFind: invalid container");
  Guard g(pCntr);
  if (pCntr->nKind == QEM_CNTR_LIST) {
    for (size_t i = 0; i < pCntr->entries.size(); ++i) {
      void *pSlotKey = const_cast<void *>(pKey);
      bool bEqual = pCntr->pfnCompare != nullptr
                        ? pCntr->pfnCompare(&pSlotKey, &pCntr->entries[i]) == 0
                        : pCntr->entries[i] == pKey;
      if (!bEqual) continue;
      void *pEntry = pCntr->entries[i];
      if (ppEntry != nullptr) *ppEntry = pEntry;
      if (pnPosition != nullptr) *pnPosition = static_cast<int>(i);
      if (nFlags & QEM_CNTR_REMOVE) {
        handOver(pCntr, pEntry);
        pCntr->entries.erase(pCntr->entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return 0;
    }
    return QEM_CNTR_RC_END;
  }
  if (pKey == nullptr) return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrFind: null key");
  size_t nLow = lowerBound(pCntr, pKey);
  if (pnPosition != nullptr) *pnPosition = static_cast<int>(nLow);
  if (nLow >= pCntr->sorted.size() || pCntr->pfnCompare(pCntr->sorted[nLow].pKey, pKey) != 0)
    return QEM_CNTR_RC_END;
  void *pEntry = pCntr->sorted[nLow].pEntry;
  if (ppEntry != nullptr) *ppEntry = pEntry;
  if (nFlags & QEM_CNTR_REMOVE) {
    handOver(pCntr, pEntry);
    pCntr->sorted.erase(pCntr->sorted.begin() + static_cast<std::ptrdiff_t>(nLow));
  }
  return 0;
}

int qemCntrGetSize(QEM_CNTR *pCntr, int *pnCount) {
  if (pnCount != nullptr) *pnCount = 0;
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrGetSize: invalid container");
  if (pnCount == nullptr) return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrGetSize: null count");
  Guard g(pCntr);
  *pnCount = static_cast<int>(count(pCntr));
  return 0;
}

int qemCntrClear(QEM_CNTR *pCntr) {
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrClear: invalid container");
  Guard g(pCntr);
  clearAll(pCntr);
  return 0;
}

int qemCntrForEach(QEM_CNTR *pCntr, QEM_CNTR_EACH_FN pfnEach, void *pArg) {
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrForEach: invalid container");
  if (pfnEach == nullptr) return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrForEach: null callback");
  Guard g(pCntr);
  // Walk a snapshot, so that a callback that changes the container cannot
  // make the walk read freed slots.
  std::vector<void *> snapshot;
  try {
    if (pCntr->nKind == QEM_CNTR_LIST) {
      snapshot = pCntr->entries;
    } else {
      snapshot.reserve(pCntr->sorted.size());
      for (auto &s : pCntr->sorted) snapshot.push_back(s.pEntry);
    }
  } catch (...) {
    return QEM_FAIL(QEM_CNTR_RC_NOMEM, "qemCntrForEach: no memory");
  }
  for (void *e : snapshot) {
    int rc = pfnEach(e, pArg);
    if (rc != 0) return rc;
  }
  return 0;
}

int qemCntrDestroy(QEM_CNTR **ppCntr) {
  if (ppCntr == nullptr) return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrDestroy: null slot");
  QEM_CNTR *p = *ppCntr;
  if (p == nullptr) return 0;
  if (!valid(p)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrDestroy: invalid container");
  {
    Guard g(p);
    clearAll(p);
    p->nEye = 0;
  }
  delete p;
  *ppCntr = nullptr;
  return 0;
}

int qemCntrSort(QEM_CNTR *pCntr, QEM_CNTR_CMP_FN pfnCompare, int nFlags) {
  if (!valid(pCntr)) return QEM_FAIL(QEM_CNTR_RC_INVALID_HANDLE, "qemCntrSort: invalid container");
  if (pCntr->nKind != QEM_CNTR_LIST)
    return QEM_FAIL(QEM_CNTR_RC_NOT_SUPPORTED, "qemCntrSort: only list containers can be sorted");
  QEM_CNTR_CMP_FN pfn = pfnCompare != nullptr ? pfnCompare : pCntr->pfnCompare;
  if (pfn == nullptr) return QEM_FAIL(QEM_CNTR_RC_INVALID_ARG, "qemCntrSort: no comparison");
  Guard g(pCntr);
  iqemCntrSortEntries(pCntr->entries.data(), int32_t(pCntr->entries.size()), pfn, nFlags);
  return 0;
}

}  // extern "C"
