/*
 * qem_ldb.h - the table database (LDB, module 11): small keyed tables of
 * records kept as files under the LDB directory (/var/zelapi/ldb/<db>/<table>),
 * read whole at open and written whole (a temporary file renamed over the
 * table) at commit or close, with an optional 64 KB memory-mapped transaction
 * log beside the table that the next open replays.
 *
 * Error convention: 0 or a code 7000110nn (texts: qemLdbErrorToStr) or
 * 700011900 (no memory), 700011901 (bad argument), 700011903 (not supported);
 * failures of the file layer (7000060nn) are passed through where noted.
 *
 * Ownership: qemLdbOpen hands out a handle that qemLdbClose frees. Lookup and
 * fetch fill the caller's QEM_LDB_REC with pointers into the table's own
 * record; they stay valid until the record is changed or deleted or the table
 * closed.
 */
#ifndef QEM_LDB_H
#define QEM_LDB_H

#include <stdint.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_LDB_RC_OK              700011000
#define QEM_LDB_RC_NO_LDB_DIR      700011001 /* "Unable to create LDB directory: /var/zelapi/ldb" */
#define QEM_LDB_RC_BAD_DB_NAME     700011002
#define QEM_LDB_RC_BAD_TBL_NAME    700011003
#define QEM_LDB_RC_BAD_HANDLE      700011004
#define QEM_LDB_RC_CORRUPT         700011005
#define QEM_LDB_RC_PERMISSION      700011006
#define QEM_LDB_RC_NO_DB           700011007
#define QEM_LDB_RC_NO_TBL          700011008
#define QEM_LDB_RC_NO_MORE         700011009
#define QEM_LDB_RC_WRITE           700011010
#define QEM_LDB_RC_BAD_KEY         700011011
#define QEM_LDB_RC_FULL            700011012
#define QEM_LDB_RC_NO_VERSION      700011013
#define QEM_LDB_RC_LOCKED          700011014
#define QEM_LDB_RC_ALIAS           700011015
#define QEM_LDB_RC_KEY_EXISTS      700011016
#define QEM_LDB_RC_BAD_UPDATE      700011017
#define QEM_LDB_RC_CHANGED         700011018
#define QEM_LDB_RC_OTHER_ARCH      700011019
#define QEM_LDB_RC_TOO_LARGE       700011020
#define QEM_LDB_RC_NOMEM           700011900
#define QEM_LDB_RC_INVALID_ARG     700011901
#define QEM_LDB_RC_NOT_PLATFORM    700011903

/* Open flags of qemLdbOpen. Bits 0-2: permission of created table files by
 * the file layer's rule (1, 3, 7: 0666; 2: 0644; 4: 0600; others 0666). */
#define QEM_LDB_PERM_MASK      0x7u
#define QEM_LDB_MEMORY         0x8u        /* memory-only table: no files at all */
#define QEM_LDB_UPDATE         0x10u       /* may be committed; takes the update lock */
#define QEM_LDB_UPDATE_NOWAIT  0x20u       /* 0x10 without waiting (700011014 when held) */
#define QEM_LDB_CREATE         0x40u       /* create a missing table */
#define QEM_LDB_ACCEPT_DAMAGE  0x100u      /* sorted: keep the records read before damage */
#define QEM_LDB_IN_PLACE       0x200u      /* write the table file itself under the short-term lock */
#define QEM_LDB_SAME_ARCH      0x400u      /* refuse a file of another architecture type */
#define QEM_LDB_TOUCH          0x2000u     /* a commit with nothing to write touches the file */
#define QEM_LDB_XLOG           0x4000u     /* keep a transaction log (update handles only) */
#define QEM_LDB_XLOG_EMPTY     0x8000u     /* start with an empty log */
#define QEM_LDB_HASH           0x10000u    /* hash organisation */
#define QEM_LDB_NO_MUTEX       0x80000000u /* the caller uses the handle from one thread */

/* Insert flags. */
#define QEM_LDB_INS_UNIQUE 0x1 /* 700011016 when the key exists (else it is replaced) */
/* Select flags. */
#define QEM_LDB_SEL_EXACT 0x1 /* the pattern is one exact key */
/* Close flags. */
#define QEM_LDB_CLOSE_DISCARD   0x1 /* discard unwritten changes */
#define QEM_LDB_CLOSE_KEEP_OPEN 0x2 /* a failing final write is returned, the handle stays open */
/* Operations of qemLdbUpdateRec. */
#define QEM_LDB_OP_DELETE  1
#define QEM_LDB_OP_REPLACE 2

/* Record types. */
#define QEM_LDB_TEXT   0
#define QEM_LDB_BINARY 1

#define QEM_LDB_KEY_MAX   199
#define QEM_LDB_VALUE_MAX 0x0FFFFFFFu

/* Record descriptor (caller's storage). */
typedef struct QEM_LDB_REC {
    uint32_t nType;      /* QEM_LDB_TEXT or QEM_LDB_BINARY */
    uint32_t nReserved;  /* set to 0 by lookup and fetch */
    uint8_t abReserved[8];
    uint32_t nValueLen;  /* a text's length includes its NUL */
    const char *pszKey;
    const void *pValue;
} QEM_LDB_REC;

/* Attribute flags. */
#define QEM_LDB_ATTR_MEMORY 0x1
#define QEM_LDB_ATTR_XLOG   0x2
#define QEM_LDB_ATTR_HASH   0x4

typedef struct QEM_LDB_ATTRS {
    char szDbName[128];
    char szTblName[128];
    int64_t nLastIoTime; /* seconds since 1970 of the last read or write (minutes x 60) */
    uint32_t nFlags;     /* QEM_LDB_ATTR_* */
    uint32_t nRecords;
    uint32_t nMaxRecords;
    uint32_t nFileSize; /* of the table file when it was opened */
} QEM_LDB_ATTRS;

typedef struct QEM_LDB QEM_LDB; /* opaque table handle, eye catcher "QEDB" */

/* The database directory (the low 3 bits of mode choose its permission as for
 * files: 1, 3, 7 and others 0777, 2 0755, 4 0700, less the umask). */
int qemLdbCreateDb(const char *pszDbName, int nMode);
/* Removes the database directory with everything in it; 700011007 when missing. */
int qemLdbDeleteDb(const char *pszDbName);
/* Deletes the table's file and its companions ("<table>#..."); 700011014 while
 * an update handle holds it, 700011008 when no file was there. */
int qemLdbDeleteTbl(const char *pszDbName, const char *pszTblName);
/* Valid database (table) names, separated by single blanks, into pOut. */
int qemLdbListDbs(QEM_STRING *pOut);
int qemLdbListTbls(const char *pszDbName, QEM_STRING *pOut);

/* Opens a table. nMaxRecs <= 0: 32768. nMemClass 1-149 is the class of the
 * records, others 189. The two reserved pointers are ignored. */
int qemLdbOpen(const char *pszDbName, const char *pszTblName, uint32_t nFlags, void *pReserved,
               int nMaxRecs, void *pReserved2, int nMemClass, QEM_LDB **ppHandle);
/* Writes a changed update handle (unless QEM_LDB_CLOSE_DISCARD) and frees the
 * handle; *ppHandle becomes null. */
int qemLdbClose(QEM_LDB **ppHandle, int nCloseFlags);
/* Writes a changed table; with a log in use at most every 720 minutes (the log
 * is synced to disk instead). 0 for a handle without update access. */
int qemLdbCommit(QEM_LDB *pHandle);
/* Always 700011903; at the earlier level it flushes the system's buffers: 0. */
int qemLdbSync(void);

/* Inserts (or replaces) one record. A text value's length is its length + 1;
 * nValueLen is used for binary values only. */
int qemLdbInsert(QEM_LDB *pHandle, int nFlags, int nType, uint32_t nValueLen, const char *pszKey,
                 const void *pValue);
int qemLdbInsertRec(QEM_LDB *pHandle, const QEM_LDB_REC *pRec, int nFlags);
/* The record with exactly this key becomes the current record; 700011009 when absent. */
int qemLdbLookupRec(QEM_LDB *pHandle, const char *pszKey, void *pReserved, QEM_LDB_REC *pRec);
/* Starts a selection: "" all records; "%" one character but "/"; "**" the rest;
 * "*" up to the next "/". Hash tables accept only "". */
int qemLdbSelect(QEM_LDB *pHandle, const char *pszPattern, int nFlags);
/* The next record of the selection; 700011009 at its end. */
int qemLdbFetchRec(QEM_LDB *pHandle, QEM_LDB_REC *pRec, void *pReserved);
/* QEM_LDB_OP_DELETE or QEM_LDB_OP_REPLACE on the current record; 700011018 when
 * the table changed since it was fetched. */
int qemLdbUpdateRec(QEM_LDB *pHandle, const QEM_LDB_REC *pRec, int nOperation);
/* Deletes the records a selection with the same pattern and flags returns;
 * null, "" or "**" (without QEM_LDB_SEL_EXACT) delete all. */
int qemLdbDeleteRecs(QEM_LDB *pHandle, const char *pszPattern, int nFlags);
/* Moves every record of the source into the (emptied) target. */
int qemLdbTransferRecs(QEM_LDB *pSource, QEM_LDB *pTarget);
int qemLdbGetTableAttrs(QEM_LDB *pHandle, QEM_LDB_ATTRS *pAttrs);

/* qemLdbErrorToStr, qemLdbTrcInit and iqemLdbInit: qem_main.h. */

#ifdef __cplusplus
}
#endif

#endif /* QEM_LDB_H */
