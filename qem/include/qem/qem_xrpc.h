/*
 * qem_xrpc.h - XML-RPC messages of the runtime (RPC, module 13).
 *
 * A message is the dialect with root element qrv-rpc:
 *   <qrv-rpc> <call proc='NAME' vers='N'> <param>
 *   ...fields...
 *   </param> </call> </qrv-rpc>
 * (reply: "reply" in place of "call"; a fault reply carries
 * <fault code='N'>TEXT</fault> in place of the closing "</param> ").
 * Fields are written and read generically from descriptor tables
 * (QEM_RPC_STRUCT_DESC, QEM_RPC_FIELD) that describe the caller's records.
 *
 * Error convention: every call answers 0 or a runtime code:
 *   700012900  no memory            700012901  invalid argument
 *   700012002  a callback stopped the parse without a code (wrong root)
 *   700013001  "Invalid RPC handle supplied" (eye catcher)
 *   700013002  "The RPC message has an invalid format"
 *   700013003  "The RPC message specifies an unknown function call"
 *   700013004  "An error was encounteres while processing the RPC message"
 *   700013005  "The supplied structure description is invalid"
 * Detail texts of a failed parse are collected in the handle's error text.
 *
 * Memory: parsed texts and records live in the handle's parse memory and stay
 * valid until the next parse on the handle or qemRpcDestroy; records of
 * qemRpcDecodeStruct live on the caller's memory stack.  A handle serves one
 * thread at a time.
 */
#ifndef QEM_XRPC_H
#define QEM_XRPC_H

#include <stdint.h>

#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_parse.h"
#include "qem/qem_str.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_RPC_RC_BAD_HANDLE QEM_RC(QEM_MOD_RPC, 1)  /* 700013001 */
#define QEM_RPC_RC_FORMAT QEM_RC(QEM_MOD_RPC, 2)      /* 700013002 */
#define QEM_RPC_RC_UNKNOWN_PROC QEM_RC(QEM_MOD_RPC, 3) /* 700013003 */
#define QEM_RPC_RC_PROCESSING QEM_RC(QEM_MOD_RPC, 4)  /* 700013004 */
#define QEM_RPC_RC_BAD_DESC QEM_RC(QEM_MOD_RPC, 5)    /* 700013005 */
#define QEM_RPC_RC_NOMEM QEM_RC(QEM_MOD_PARSE, QEM_GEN_NOMEM)             /* 700012900 */
#define QEM_RPC_RC_INVALID_ARG QEM_RC(QEM_MOD_PARSE, QEM_GEN_INVALID_ARG) /* 700012901 */

#define QEM_RPC_EYE QEM_EYE('Q', 'E', 'X', 'R')
#define QEM_RPC_NO_INDEX 0xFFFFFFFFu   /* qemRpcAddField*, qemRpcStartStruct: no n attribute */
#define QEM_RPC_FLAG_REPLY 0x1         /* qemRpcStartMsg */
#define QEM_RPC_FOLLOW_LISTS 0x40000   /* qemRpcEncodeStruct: follow nOffsetToNext */
#define QEM_RPC_MAX_DEPTH 16           /* descriptor stack: levels 0 .. 15 */
#define QEM_RPC_PTR_INDEX_MAX 0xFFFFFFF /* index maximum of scalar pointer arrays */

/* Scalar field types. */
#define QEM_RPC_INT32 0
#define QEM_RPC_UINT32 1
#define QEM_RPC_UINT64 2
#define QEM_RPC_STRPTR 3  /* char * */
#define QEM_RPC_STRBUF 4  /* char[count] inside the record */
#define QEM_RPC_INT16 6
#define QEM_RPC_UINT16 7
#define QEM_RPC_INLINE 32 /* + kind 0..7: count elements inside the record (39: count bytes) */
#define QEM_RPC_PTR 64    /* + kind: pointer to the elements; 71: bytes as one hex run */
#define QEM_RPC_PTR_BYTES 71
/* Structure field types. */
#define QEM_RPC_STRUCT 5        /* nested record inside the record */
#define QEM_RPC_STRUCT_ARRAY 35 /* count records inside the record */
#define QEM_RPC_STRUCT_PTR 67   /* pointer to an array of records, or the head of a list */

struct QEM_RPC_STRUCT_DESC;

typedef struct QEM_RPC_FIELD {
    const char *pszName; /* element name; null ends a table */
    uint32_t nType;
    uint32_t nOffset; /* of the member in the record */
    /* inline arrays: element count; inline text: capacity; pointer arrays: offset of the
     * int32_t count member, negative for exactly one element */
    int32_t nCount;
    const struct QEM_RPC_STRUCT_DESC *pDesc; /* structure fields: the nested record */
} QEM_RPC_FIELD;

typedef struct QEM_RPC_STRUCT_DESC {
    uint32_t nSize;                /* bytes of one record; the stride of record arrays */
    int32_t nOffsetToNext;         /* of the next-record pointer; negative: no list */
    const QEM_RPC_FIELD *pScalars; /* ended by a null name; may be null */
    const QEM_RPC_FIELD *pStructs; /* ended by a null name; may be null */
} QEM_RPC_STRUCT_DESC;

/* One procedure; a table ends with a null name.  pfnParse serves the param subtree with the
 * parameter record as its pushed pointer and the RPC handle as its user pointer. */
typedef struct QEM_RPC_PROC {
    const char *pszName;
    int32_t nParamSize;
    QEM_PARSE_CB pfnParse;
    void *pReserved;
} QEM_RPC_PROC;

/* The handle (memory class 171).  Callers may read errText (the parse's detail texts); the rest
 * is the module's. */
typedef struct QEM_RPC_CB {
    uint32_t nEye; /* QEM_RPC_EYE */
    uint32_t nMode; /* bit 0: reply */
    void *pParam;
    QEM_STRING msg;
    QEM_STRING errText;
    int nBuildRc;
    int nParseRc;
    QEM_PARSE *hParse;
    const QEM_RPC_PROC *pMatched;
    const char *pszMatchName;
    const QEM_RPC_PROC *pTable;
    int bParamOpen;
    int nFaultCode;
    const char *pszFaultText;
    int nVersion;
    QEM_MEM_STACK *pMem;
    int bOwnMem; /* 0 for qemRpcDecodeStruct's handle on the caller's stack */
    uint32_t nState; /* bit 0 root seen, bit 1 call/reply seen, bit 2 fault written */
    size_t nMsgLen;  /* of the message being parsed: bounds the counts it may claim */
    int nDepth;
    const QEM_RPC_STRUCT_DESC *apDesc[QEM_RPC_MAX_DEPTH];
    void *apRec[QEM_RPC_MAX_DEPTH];
    /* the first two attributes (name, value, name, value) of each level's start tag: text events
     * carry none, and the index of an element is read when its text arrives */
    int anAttrs[QEM_RPC_MAX_DEPTH];
    const char *apAttrs[QEM_RPC_MAX_DEPTH][5];
} QEM_RPC_CB;

int qemRpcInit(void *pIgnored, QEM_RPC_CB **phRpc);
/* Frees texts, parser, parse memory and the handle; *phRpc becomes null. */
int qemRpcDestroy(QEM_RPC_CB **phRpc);

/* Replaces the message text by the opening line; nFlags bit 0: reply. */
int qemRpcStartMsg(const char *pszProc, int nVersion, int nFlags, QEM_RPC_CB *h);
/* Value 0 (or a null text) writes nothing; nIndex QEM_RPC_NO_INDEX: no n attribute.  After the
 * first failure these calls do nothing and answer it. */
int qemRpcAddFieldInt(const char *pszName, int32_t nValue, uint32_t nIndex, QEM_RPC_CB *h);
int qemRpcAddFieldUInt(const char *pszName, uint32_t nValue, uint32_t nIndex, QEM_RPC_CB *h);
int qemRpcAddFieldUInt64(const char *pszName, uint64_t nValue, uint32_t nIndex, QEM_RPC_CB *h);
int qemRpcAddFieldStr(const char *pszName, const char *pszText, uint32_t nIndex, QEM_RPC_CB *h);
int qemRpcStartStruct(const char *pszName, uint32_t nIndex, QEM_RPC_CB *h);
int qemRpcEndStruct(const char *pszName, QEM_RPC_CB *h);
/* qemRpcEncodeStruct into the message, lists followed. */
int qemRpcAddStruct(const QEM_RPC_STRUCT_DESC *pDesc, const char *pszName, const void *pRecord, int nIndex,
                    QEM_RPC_CB *h);
/* Appends the record's element to *pOut; nIndex <= 0: no n attribute.  nFlags QEM_RPC_FOLLOW_LISTS. */
int qemRpcEncodeStruct(const QEM_RPC_STRUCT_DESC *pDesc, const char *pszName, const void *pRecord, int nIndex,
                       int nFlags, QEM_STRING *pOut);
/* At most one fault between two parses on the handle; the text is escaped. */
int qemRpcAddFault(int nCode, const char *pszText, QEM_RPC_CB *h);
/* Appends the closing text; *ppszMsg stays owned by the handle until the next start. */
int qemRpcFinishMsg(const char **ppszMsg, QEM_RPC_CB *h);

/* Parse a call or reply.  pszMsg is changed in place when it is EBCDIC.  ppMatched, pnVersion and
 * ppszFaultText may be null.  The fault text points into the parser's buffer (valid to the next
 * parse). */
int qemRpcParseCallMsg2(char *pszMsg, const QEM_RPC_PROC *pTable, void *pIgnored, const QEM_RPC_PROC **ppMatched,
                        void *pParam, QEM_RPC_CB *h, int *pnVersion);
int qemRpcParseCallMsg(char *pszMsg, const QEM_RPC_PROC *pTable, void *pIgnored, const QEM_RPC_PROC **ppMatched,
                       void *pParam, QEM_RPC_CB *h);
int qemRpcParseReplyMsg2(char *pszMsg, const QEM_RPC_PROC *pTable, void *pIgnored, void *pParam, int *pnFaultCode,
                         const char **ppszFaultText, QEM_RPC_CB *h, int *pnVersion);
int qemRpcParseReplyMsg(char *pszMsg, const QEM_RPC_PROC *pTable, void *pIgnored, void *pParam, int *pnFaultCode,
                        const char **ppszFaultText, QEM_RPC_CB *h);

/* From a parse callback at a start tag: a zeroed record of the descriptor's size filled from the
 * element's subtree; *ppHead receives it, or it is appended to the list at *ppHead.  0, or 1 with the
 * handle's parse result set. */
int qemRpcParseStruct(const QEM_RPC_STRUCT_DESC *pDesc, QEM_RPC_CB *h, void **ppHead);
/* One record from a document whose top element is pszTop; the record and its parts come from
 * pStack (released with it). */
int qemRpcDecodeStruct(const char *pszXml, const QEM_RPC_STRUCT_DESC *pDesc, const char *pszTop,
                       QEM_MEM_STACK *pStack, void *pIgnored, void **ppRecord);

/* A block of the parse memory (flags bit 0 zero-fills), or null with the parse result set. */
void *qemRpcAllocMemoryH(size_t nSize, int nFlags, QEM_RPC_CB *h);
/* A qemMallocF block (release with qemFreeF), or null with 700012900 recorded in the handle. */
void *qemRpcAllocMemory(size_t nSize, int nMemClass, int nFlags, QEM_RPC_CB *h);
/* Appends the text to the error text, sets the parse result, answers nCode. */
int qemRpcSetErrMsg(const char *pszText, int nCode, QEM_RPC_CB *h);
/* The n attribute (first or second attribute) in 0 .. nMax; else 0. */
int qemRpcExtractArrayIndx(int nAttrs, const char **ppszAttrs, int nMax);

const char *qemRpcErrorToStr(int n);
void qemRpcTrcInit(unsigned int mask);

#ifdef __cplusplus
}
#endif
#endif /* QEM_XRPC_H */
