/*
 * qem_base.h - shared constants of the portable runtime QEM.
 *
 * Result codes: every runtime call answers an int.
 *   0                  success
 *   1 .. 255           an operating-system error number (errno)
 *   700000000 + m*1000 + n   a runtime code of module m with number n
 * Numbers n = 900 .. 914 are the general texts shared by all modules
 * (900 "Unable to allocate memory", 901 "Invalid argument supplied to call" ...).
 * The text of a code comes from qemErrorToString() (qem_main.h).
 */
#ifndef QEM_BASE_H
#define QEM_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- module numbers -------------------------------------------------------------------------- */
#define QEM_MOD_MAIN 0
#define QEM_MOD_IPC 1
#define QEM_MOD_THRD 2
#define QEM_MOD_STR 3
#define QEM_MOD_SOCK 4
#define QEM_MOD_PORT 5
#define QEM_MOD_FILE 6
#define QEM_MOD_DAEMON 7
#define QEM_MOD_CRYPT 8
#define QEM_MOD_UTILS 9
#define QEM_MOD_CNTR 10
#define QEM_MOD_LDB 11
#define QEM_MOD_PARSE 12
#define QEM_MOD_RPC 13
#define QEM_MOD_MEM 14
#define QEM_MOD_DB 15
#define QEM_MOD_COUNT 16

/* ---- code arithmetic ------------------------------------------------------------------------- */
#define QEM_RC_BASE 700000000
#define QEM_RC(mod, n) (QEM_RC_BASE + (mod)*1000 + (n))
/* True for a runtime code (not 0, not an errno). */
#define QEM_RC_IS_QEM(rc) ((rc) >= QEM_RC_BASE && (rc) < QEM_RC_BASE + QEM_MOD_COUNT * 1000)
#define QEM_RC_MODULE(rc) (((rc)-QEM_RC_BASE) / 1000)
#define QEM_RC_NUM(rc) (((rc)-QEM_RC_BASE) % 1000)

/* General numbers n, shared by all modules (texts in opbmain). */
#define QEM_GEN_NOMEM 900         /* "Unable to allocate memory" */
#define QEM_GEN_INVALID_ARG 901   /* "Invalid argument supplied to call" */
#define QEM_GEN_NOT_SUPPORTED 902 /* "Requested operation is not supported" */
#define QEM_GEN_NOT_PLATFORM 903  /* "Requested operation is not supported on this platform" */
#define QEM_GEN_BUF_TOO_SMALL 904 /* "Supplied buffer is too small" */
#define QEM_GEN_TIMEOUT 905
#define QEM_GEN_BUSY 906
#define QEM_GEN_NOT_STARTED 907 /* module initialisation error / module not started */
#define QEM_GEN_OS_CALL 908     /* operating-system call failed */
#define QEM_GEN_INTERNAL 909
#define QEM_GEN_NOT_FOUND 910
#define QEM_GEN_EXISTS 911
#define QEM_GEN_ACCESS 912
#define QEM_GEN_LIMIT 913
#define QEM_GEN_INTERRUPTED 914
#define QEM_GEN_FIRST 900
#define QEM_GEN_LAST 914

/* Frequently used concrete codes. */
#define QEM_RC_MAIN_NOMEM QEM_RC(QEM_MOD_MAIN, QEM_GEN_NOMEM)               /* 700000900 */
#define QEM_RC_MAIN_INVALID_ARG QEM_RC(QEM_MOD_MAIN, QEM_GEN_INVALID_ARG)   /* 700000901 */
#define QEM_RC_MAIN_NOT_PLATFORM QEM_RC(QEM_MOD_MAIN, QEM_GEN_NOT_PLATFORM) /* 700000903 */
#define QEM_RC_MAIN_TOO_SMALL QEM_RC(QEM_MOD_MAIN, QEM_GEN_BUF_TOO_SMALL)   /* 700000904 */
#define QEM_RC_STR_NULL_ARG QEM_RC(QEM_MOD_STR, QEM_GEN_INVALID_ARG)        /* 700003901 */
#define QEM_RC_STR_TOO_SMALL QEM_RC(QEM_MOD_STR, QEM_GEN_BUF_TOO_SMALL)     /* 700003904 */
#define QEM_RC_STR_FORMAT QEM_RC(QEM_MOD_STR, 908)                          /* 700003908 */

/* ---- memory classes (the class travels with every allocation) -------------------------------- */
#define QEM_MEMCLASS_RUNTIME 1    /* the runtime's own control blocks */
#define QEM_MEMCLASS_STRING 2     /* QEM_STRING buffers and text copies of the runtime */
#define QEM_MEMCLASS_LIBRARY 55   /* the storage interface library */
#define QEM_MEMCLASS_DMNCLIENT 56 /* the base-daemon client */
#define QEM_MEMCLASS_XML 57       /* XML marshalling */
#define QEM_MEMCLASS_EARLIER 99   /* earlier-level wrappers */
#define QEM_MEMCLASS_DB 155
#define QEM_MEMCLASS_LDB_REC 156 /* "LDB-REC" */
#define QEM_MEMCLASS_LDB_IO 157  /* "LDB-IO" */
#define QEM_MEMCLASS_LDB_CB 158  /* "LDB-CB" */
#define QEM_MEMCLASS_RPC_CB 171  /* "RPC-CB" */
#define QEM_MEMCLASS_SOCK 176
#define QEM_MEMCLASS_TLS_MUTEX 177
#define QEM_MEMCLASS_RPC_STRUCT 179 /* "RPC-STRUCT" */
#define QEM_MEMCLASS_LDB_HASH 189   /* "LDB-HASH" */
#define QEM_MEMCLASS_DB_CB 190      /* "DB_CB" */
#define QEM_MEMCLASS_DB_BUFFER 191  /* "DB_BUFFER" */
#define QEM_MEMCLASS_MAX 255        /* classes are 0 .. 255 */

/* ---- architecture code of the build (qemGetBuildArchType, opbport) ----------------------------- */
typedef enum QEM_ARCH_TYPE_E { QEM_ARCH_UNKNOWN = 0, QEM_ARCH_THIS_BUILD = 1 } QEM_ARCH_TYPE_E;

/* ---- eye catchers of runtime objects (first 32-bit word of each object) ------------------------ */
#define QEM_EYE(a, b, c, d)                                                                                  \
    ((uint32_t)(unsigned char)(a) << 24 | (uint32_t)(unsigned char)(b) << 16 |                               \
     (uint32_t)(unsigned char)(c) << 8 | (uint32_t)(unsigned char)(d))
#define QEM_EYE_STRING QEM_EYE('Q', 'S', 'T', 'R')
#define QEM_EYE_MEMBLK QEM_EYE('Q', 'M', 'E', 'M')
#define QEM_EYE_MEMSTACK QEM_EYE('Q', 'M', 'S', 'K')
#define QEM_EYE_MUTEX QEM_EYE('Q', 'M', 'T', 'X')
#define QEM_EYE_COND QEM_EYE('Q', 'C', 'N', 'D')
#define QEM_EYE_RWLOCK QEM_EYE('Q', 'R', 'W', 'L')
#define QEM_EYE_THREAD QEM_EYE('Q', 'T', 'H', 'R')
#define QEM_EYE_POOL QEM_EYE('Q', 'P', 'O', 'L')
#define QEM_EYE_JOB QEM_EYE('Q', 'J', 'O', 'B')
#define QEM_EYE_CNTR QEM_EYE('Q', 'C', 'N', 'T')
#define QEM_EYE_PARSE QEM_EYE('Q', 'P', 'R', 'S')
#define QEM_EYE_MEMMAP QEM_EYE('Q', 'M', 'A', 'P')

/* Forward names of runtime records used across headers. */
typedef struct QEM_STRING QEM_STRING; /* defined in qem_str.h */

/* ---- trace mask bits (per module; see qem_main.h) ------------------------------------------- */
#define QEM_TRC_FATAL 0x01u
#define QEM_TRC_ERROR 0x02u
#define QEM_TRC_WARN 0x04u
#define QEM_TRC_INFO 0x08u
#define QEM_TRC_DEBUG 0x10u
#define QEM_TRC_DEBUG2 0x20u
#define QEM_TRC_DEBUGA 0x40u /* lock tracing */
#define QEM_TRC_DEBUGB 0x80u

#ifdef __cplusplus
}
#endif
#endif /* QEM_BASE_H */
