/*
 * qem_db.h - the record database (module 15): named records of up to 512 MB
 * in one file, found through a directory with a 255-bucket hash table. A
 * changed record and the directory always go to fresh space; the header,
 * which names the directory, is written last, so a crash leaves the previous
 * database intact. Records may be plain bytes or a sequence of typed items.
 *
 * Error convention: 0 or 7000150nn (texts: qemDbErrorToStr), 700015900 (no
 * memory), 700015901 (bad argument), 700015902 (not supported), 700015904
 * (buffer too small); file-layer codes (7000060nn) pass through where noted.
 *
 * Ownership: qemDbOpen hands out a handle that qemDbClose frees (and sets to
 * null). The data pointer of a QEM_DB_REC_INFO points into the handle's
 * record buffer and is valid until the next read or build on the handle.
 * Memory that Get*_f calls hand out comes from the allocator the open flags
 * choose (0x100 wrapper, 0x200 malloc, else qemMallocF in the handle's class).
 */
#ifndef QEM_DB_H
#define QEM_DB_H

#include <stdint.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_DB_RC_OK             700015000
#define QEM_DB_RC_BAD_HANDLE     700015001
#define QEM_DB_RC_NO_FILE        700015002
#define QEM_DB_RC_PERMISSION     700015003
#define QEM_DB_RC_NOT_FOUND      700015004
#define QEM_DB_RC_CORRUPT        700015005
#define QEM_DB_RC_READ_MODE      700015006
#define QEM_DB_RC_NO_MORE        700015007
#define QEM_DB_RC_BAD_FORMAT     700015008
#define QEM_DB_RC_TOO_BIG        700015009
#define QEM_DB_RC_BAD_NAME       700015010
#define QEM_DB_RC_LOCKED         700015011
#define QEM_DB_RC_BAD_FIELD_TYPE 700015012
#define QEM_DB_RC_NO_RECORD      700015013
#define QEM_DB_RC_END_OF_RECORD  700015014
#define QEM_DB_RC_REC_CORRUPT    700015015
#define QEM_DB_RC_BAD_ITEM       700015016
#define QEM_DB_RC_WRONG_ITEM     700015017
#define QEM_DB_RC_MODIFIED       700015018
#define QEM_DB_RC_INTERNAL       700015019
#define QEM_DB_RC_NOT_SECURE     700015020
#define QEM_DB_RC_OLD_FORMAT     700015021
#define QEM_DB_RC_EXISTS         700015022
#define QEM_DB_RC_NOMEM          700015900
#define QEM_DB_RC_INVALID_ARG    700015901
#define QEM_DB_RC_NOT_SUPPORTED  700015902
#define QEM_DB_RC_BUF_TOO_SMALL  700015904

/* Open flags of qemDbOpen. Bits 0-2: permission of a created file (1, 3, 7:
 * 0666, 7 taking group and permission bits of the parent; 2: 0644; 4: 0600;
 * others 0666). */
#define QEM_DB_PERM_MASK    0x7u
#define QEM_DB_WRITE        0x10u   /* writer: has the database to itself */
#define QEM_DB_INIT         0x40u   /* writer: initialise afresh */
#define QEM_DB_EXCL         0x80u   /* writer: fail with 700015022 when the file exists */
#define QEM_DB_MEM_WRAPPER  0x100u  /* hand out memory of qemMallocWrapper */
#define QEM_DB_MEM_SYSTEM   0x200u  /* hand out memory of malloc */
#define QEM_DB_FSYNC        0x400u  /* fsync after the directory and after the header */
#define QEM_DB_NO_CHANGENUM 0x800u  /* no change-number checks */
#define QEM_DB_NO_SECURE    0x1000u /* writer: no secure-directory check */
#define QEM_DB_NO_CACHE     0x2000u /* re-read header and directory */
#define QEM_DB_SECURE_USER  0x4000u /* writer: user-configured secure directories */

/* Close flags of qemDbClose. */
#define QEM_DB_CLOSE_DISCARD 0x1u

typedef struct QEM_DB QEM_DB;

typedef struct QEM_DB_ATTRS {
    const char *pszPath;     /* points into the shared state */
    uint32_t nReserved1;
    uint32_t nSize;          /* logical end of the database */
    uint32_t nNumEnts;       /* records in the directory */
    uint32_t nCreationTag;
    int64_t tChangeTime;     /* known change time */
    uint64_t nChangeNum;     /* known change number */
    uint32_t anReserved[8];
    uint32_t anAttr[20];
} QEM_DB_ATTRS;

typedef struct QEM_DB_REC_INFO {
    uint32_t nFlags;         /* record header flags: 0x100 typed items, low 4 bits writer code */
    uint32_t nLength;
    uint32_t nAppValue;
    int64_t tChangeTime;
    uint64_t nChangeNum;
    const char *pszName;
    const void *pData;       /* in the handle's record buffer; null when not read */
} QEM_DB_REC_INFO;

/* ---- file, handles, attributes ---- */
int qemDbOpen(const char *pszPath, uint32_t nFlags, int nMemClass, uint32_t nAppValue, QEM_DB **ppDb);
int qemDbClose(uint32_t nCloseFlags, QEM_DB **ppDb, uint64_t *pnChangeNum);
/* Takes the exclusive-access lock of the database at pszPath (its "_xlock" file, never opened through a link).
 * nFlags: bit 0 do not wait (700015011 when held); 0x1000 and 0x4000 choose the secure-directory check as for a
 * writer (700015020 when it fails). *pnFd receives the lock's handle, -1 on failure. */
int qemDbGetExclAccess(const char *pszPath, uint32_t nFlags, int *pnFd);
int qemDbDropExclAccess(int *pnFd);
int qemDbAttrsGet(QEM_DB *pDb, QEM_DB_ATTRS *pAttrs);
int qemDbAttributeUpdate(QEM_DB *pDb, int nIndex, uint32_t nValue);
int qemDbDebugPrint(QEM_DB *pDb);
/* qemDbErrorToStr, qemDbTrcInit and iqemDbInit are declared in qem_main.h. */
const char *qemDbErrorToStr(int n);
void qemDbTrcInit(unsigned int mask);

/* ---- records and typed items ---- */
int qemDbRecStart(QEM_DB *pDb);
int qemDbRecPutInt(QEM_DB *pDb, uint32_t nId, uint32_t nValue);
int qemDbRecPutInt64(QEM_DB *pDb, uint32_t nId, uint64_t nValue);
int qemDbRecPutBytes(QEM_DB *pDb, uint32_t nId, const void *pData, uint32_t nLength);
int qemDbRecPutStr(QEM_DB *pDb, uint32_t nId, const char *pszText);
int qemDbRecPutSealedStr(QEM_DB *pDb, uint32_t nId, const char *pszText, const char *pszPass);
int qemDbRecFinishAndWrite(QEM_DB *pDb, const char *pszName, void *pReserved, uint64_t *pnChangeNum);
int qemDbRecWrite(QEM_DB *pDb, const char *pszName, void *pReserved, const void *pData, uint32_t nLength,
                  uint64_t *pnChangeNum);
/* nFlags bit 0: directory information only. */
int qemDbRecRead(QEM_DB *pDb, const char *pszName, uint32_t nFlags, QEM_DB_REC_INFO *pInfo);
int qemDbRecGetNextItem(QEM_DB *pDb, uint32_t *pnId);
int qemDbRecGetInt(QEM_DB *pDb, uint32_t *pnValue);
int qemDbRecGetInt64(QEM_DB *pDb, uint64_t *pnValue);
int qemDbRecGetAstr(QEM_DB *pDb, char *pBuf, uint32_t nSize);
int qemDbRecGetPstr_f(QEM_DB *pDb, char **ppszText, const char *pszFile, int nLine);
int qemDbRecGetBytes_f(QEM_DB *pDb, void **ppData, uint32_t *pnLength, const char *pszFile, int nLine);
int qemDbRecGetSealedAstr(QEM_DB *pDb, char *pBuf, uint32_t nSize, const char *pszPass);
int qemDbRecDelete(QEM_DB *pDb, const char *pszName, uint64_t *pnChangeNum);
/* nFlags bit 0: clear the mark, else set it. */
int qemDbRecMark(QEM_DB *pDb, const char *pszPattern, uint32_t nFlags);
/* nFlags bit 0: marked records only. */
int qemDbRecIterateStart(QEM_DB *pDb, const char *pszPattern, uint64_t nMinChangeNum, uint32_t nFlags);
/* nFlags bit 0: read the record too. */
int qemDbRecIterateNext(QEM_DB *pDb, uint32_t nFlags, QEM_DB_REC_INFO *pInfo);

/* ---- struct codec ---- */
/* One member of a structure (eFldType 0 ends a table). The first entry has
 * kind 1: nOffset is the structure's item id, nSize its size in bytes. */
typedef struct QEM_DB_FIELD_DEF_T {
    uint32_t eFldType;
    uint32_t nOffset;
    uint32_t nSize;      /* byte length, element count or offset of the count member, per kind */
    uint32_t nReserved;
    const struct QEM_DB_FIELD_DEF_T *pSubStructDefs;
} QEM_DB_FIELD_DEF_T;

/* One member of an old-to-new layout map (eMapType 0 ends a table). The first
 * entry has kind 1: nOldSize and nNewSize are the element sizes. */
typedef struct QEM_DB_MAP_DEF_T {
    uint32_t eMapType;
    uint32_t nOldOffset;
    uint32_t nNewOffset;
    uint32_t nOldSize;
    uint32_t nNewSize;
} QEM_DB_MAP_DEF_T;

#define QEM_DB_FREE_KEEP_TOP 0x1u
#define QEM_DB_MAP_SWAP      0x1u
#define QEM_DB_MAP_NO_CLEAR  0x2u
#define QEM_DB_MAP_EBCDIC    0x4u

int qemDbRecPutStruct_f(QEM_DB *pDb, const QEM_DB_FIELD_DEF_T *pDefs, const void *pStruct, int nTopLevel);
int qemDbRecGetStruct_f(QEM_DB *pDb, const QEM_DB_FIELD_DEF_T *pDefs, void *pStruct, void **ppStruct,
                        const char *pszFile, int nLine, int nTopLevel);
int qemDbFreeStructMem_f(const QEM_DB_FIELD_DEF_T *pDefs, void *pStruct, uint32_t nFlags, const char *pszFile,
                         int nLine);
int qemDbMapStructOldToNew(const QEM_DB_MAP_DEF_T *pMap, const void *pOld, void *pNew, uint32_t nCount,
                           uint32_t nFlags, uint32_t nValidOldLen);
int qemDbMapStructNewToOld(void);

#define qemDbRecPutStruct(db, defs, s) qemDbRecPutStruct_f((db), (defs), (s), 1)
#define qemDbRecGetStruct(db, defs, s, pp) qemDbRecGetStruct_f((db), (defs), (s), (pp), __FILE__, __LINE__, 1)
#define qemDbFreeStructMem(defs, s, fl) qemDbFreeStructMem_f((defs), (s), (fl), __FILE__, __LINE__)

#define qemDbRecGetPstr(db, pp) qemDbRecGetPstr_f((db), (pp), __FILE__, __LINE__)
#define qemDbRecGetBytes(db, pp, pn) qemDbRecGetBytes_f((db), (pp), (pn), __FILE__, __LINE__)

#ifdef __cplusplus
}
#endif

#endif /* QEM_DB_H */
