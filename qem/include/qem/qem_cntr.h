/*
 * qem_cntr.h - containers (Cntr, module 10): an ordered list of entry
 * pointers (kind 1) and a sorted container ordered by a compare callback
 * (kind 2).
 *
 * Error convention: 0 or a runtime code 7000100nn / 7000109nn. 700010003 is
 * the normal end of a walk (empty, past the end, not found), not a failure.
 *
 * Ownership: with QEM_CNTR_OWNER the container owns its entries and frees them
 * with qemFreeF when they are cleared or destroyed; an entry taken out with
 * QEM_CNTR_REMOVE passes to the caller. A text copied in with QEM_CNTR_COPY is
 * always owned by the container.
 */
#ifndef QEM_CNTR_H
#define QEM_CNTR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_CNTR_RC_INVALID_HANDLE 700010001 /* null or destroyed container */
#define QEM_CNTR_RC_FULL           700010002 /* the maximum number of entries is reached */
#define QEM_CNTR_RC_END            700010003 /* end of a walk / not found */
#define QEM_CNTR_RC_KEY_EXISTS     700010004 /* kind 2, QEM_CNTR_UNIQUE: key present */
#define QEM_CNTR_RC_NOMEM          700010900
#define QEM_CNTR_RC_INVALID_ARG    700010901
#define QEM_CNTR_RC_NOT_SUPPORTED  700010903

/* Kinds. */
#define QEM_CNTR_LIST   1
#define QEM_CNTR_SORTED 2

/* Flags of qemCntrInit3F. */
#define QEM_CNTR_LOCKED 0x1 /* every call holds the container's mutex */
#define QEM_CNTR_OWNER  0x2 /* the container owns (and frees) its entries */

/* Flags of qemCntrInsert. */
#define QEM_CNTR_UNIQUE  0x1 /* kind 2: refuse a key that is present (700010004) */
#define QEM_CNTR_REPLACE 0x2 /* kind 2: replace the first entry with an equal key (freed
                                when the container owns it) */
#define QEM_CNTR_COPY   0x4 /* store a private copy of the text entry */

/* Flags of qemCntrAccess and qemCntrFind. */
#define QEM_CNTR_REMOVE 0x1 /* also take the entry out (ownership passes to the caller) */

/* Append position of qemCntrInsert. */
#define QEM_CNTR_APPEND (-1)

typedef struct QEM_CNTR QEM_CNTR;

/*
 * Comparison, negative / zero / positive.
 * Kind 2: receives two keys (the key given to insert, or the entry itself
 * when that key was null; qemCntrFind passes its key as the first argument).
 * Kind 1 (sort and find): receives the addresses of two element slots
 * (void **), as qsort does.
 */
typedef int (*QEM_CNTR_CMP_FN)(const void *pA, const void *pB);

/* For-each callback: a non-zero result stops the walk and is returned. */
typedef int (*QEM_CNTR_EACH_FN)(void *pEntry, void *pArg);

/*
 * New container: kind 1 or 2, flags, initial size (capacity hint), maximum
 * number of entries (0: no limit), comparison (required for kind 2).
 * 0 and *ppCntr, 700010901 for bad arguments, 700010903 for other kinds.
 */
int qemCntrInit3F(int nKind, int nFlags, int nInitialSize, int nMaxEntries,
                  QEM_CNTR_CMP_FN pfnCompare, QEM_CNTR **ppCntr, const char *pszFile, int nLine);

/*
 * Inserts an entry. Kind 1: at nPosition (QEM_CNTR_APPEND or a position past
 * the end appends). Kind 2: under pKey (null: the entry is its own key) after
 * entries with an equal key; nPosition is ignored. The key pointer is kept,
 * not copied: it must live as long as the entry (usually it points into it).
 */
int qemCntrInsert(QEM_CNTR *pCntr, int nPosition, const void *pKey, void *pEntry, int nFlags);

/* Entry at a position (kind 2: in key order); 700010003 past the end. */
int qemCntrAccess(QEM_CNTR *pCntr, int nPosition, int nFlags, void **ppEntry);

/*
 * First entry whose key compares equal to pKey. 0 and the entry,
 * 700010003 when absent. *pnPosition (optional) gets the position found, or
 * for kind 2 the position where the key would be inserted when absent.
 */
int qemCntrFind(QEM_CNTR *pCntr, const void *pKey, int nFlags, void **ppEntry, int *pnPosition);

int qemCntrGetSize(QEM_CNTR *pCntr, int *pnCount);

/* Removes all entries, freeing those the container owns. */
int qemCntrClear(QEM_CNTR *pCntr);

/* Calls pfnEach for every entry in container order; 0, or the callback's non-zero result. */
int qemCntrForEach(QEM_CNTR *pCntr, QEM_CNTR_EACH_FN pfnEach, void *pArg);

/* Frees the entries it owns and the container; clears the slot. */
int qemCntrDestroy(QEM_CNTR **ppCntr);

/*
 * Sorts a kind-1 container in place with qsort (pfnCompare null: the
 * container's own comparison; none at all: 700010901; kind 2: 700010903).
 * nFlags is reserved.
 */
int qemCntrSort(QEM_CNTR *pCntr, QEM_CNTR_CMP_FN pfnCompare, int nFlags);

#ifdef __cplusplus
}
#endif

#endif /* QEM_CNTR_H */
