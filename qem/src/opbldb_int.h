/*
 * opbldb_int.h - seams of the table database for tests (not a public header).
 */
#ifndef OPBLDB_INT_H
#define OPBLDB_INT_H

#include "qem/qem_ldb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Points inside the table write where the hook is called. */
#define QEM_LDB_HOOK_TEMP_WRITTEN  1 /* the temporary file is complete and closed */
#define QEM_LDB_HOOK_BEFORE_RENAME 2 /* the short-term lock is held, the rename is next */
#define QEM_LDB_HOOK_AFTER_RENAME  3 /* the new file is in place, the log not yet moved on */
#define QEM_LDB_HOOK_BEFORE_CLEAR  4 /* the log is about to be emptied */
#define QEM_LDB_HOOK_TABLE_REWRITING 5 /* in place: the table file holds the new header, the old records */
#define QEM_LDB_HOOK_TABLE_REWRITTEN 6 /* in place: the new image is over the old one, not yet cut to length */

typedef void (*QEM_LDB_HOOK_FN)(int nPoint);
/* Installs the hook (null removes it). */
void iqemLdbSetTestHook(QEM_LDB_HOOK_FN pfnHook);

#ifdef __cplusplus
}
#endif

#endif /* OPBLDB_INT_H */
