// fuzz_xrpc_rec.h - a record layout that uses every field type of the XML-RPC descriptors, shared
// by the harness and the seed writer.
#ifndef FUZZ_XRPC_REC_H
#define FUZZ_XRPC_REC_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qem/qem_xrpc.h"

namespace fuzz_xrpc {

// One layout serves three placements: embedded in Rec, as an array element and as a list node. The
// next member is described by kInnerList alone; kInnerArr leaves it out.
struct Inner {
    int32_t a;
    uint64_t w;
    char *s;
    char name[6];
    Inner *next;
};

// Two separate counts govern the pointer members: n goes with pi through pb, nRecs with precs. A
// caller that sets n to 3 must give each non-null array three elements.
struct Rec {
    int32_t n; // count of the pointer arrays
    int32_t i32;
    uint32_t u32;
    uint64_t u64;
    char *sp;
    char sb[8];
    int16_t i16;
    uint16_t u16;
    int32_t ai[3];
    uint32_t au[2];
    uint64_t a64[2];
    char *as[2];
    int16_t ah[2];
    uint16_t auh[2];
    uint8_t ab[4];
    int32_t *pi;
    uint32_t *pu;
    uint64_t *p64;
    char **ps;
    int16_t *ph;
    uint16_t *puh;
    uint8_t *pb;
    int32_t nRecs;
    Inner in;
    Inner ain[2];
    Inner *precs;
    Inner *list;
};

// Offsets come from the compiler, so members of Rec can be reordered without touching the tables.
#define FX_OFF(m) static_cast<uint32_t>(offsetof(Rec, m))
// For pointer arrays the fourth column holds where the count lives, not a count: the byte offset
// of n.
#define FX_CNT static_cast<int32_t>(offsetof(Rec, n))

// A row with a null name ends the table. The 6 is the size of Inner::name and has to change with
// it.
inline const QEM_RPC_FIELD kInnerScalars[] = {
    {"a", QEM_RPC_INT32, offsetof(Inner, a), 0, nullptr},
    {"w", QEM_RPC_UINT64, offsetof(Inner, w), 0, nullptr},
    {"s", QEM_RPC_STRPTR, offsetof(Inner, s), 0, nullptr},
    {"name", QEM_RPC_STRBUF, offsetof(Inner, name), 6, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
// The -1 stands where kInnerList has a link offset: these elements lie side by side.
inline const QEM_RPC_STRUCT_DESC kInnerArr = {sizeof(Inner), -1, kInnerScalars, nullptr};
inline const QEM_RPC_STRUCT_DESC kInnerList = {sizeof(Inner), static_cast<int32_t>(offsetof(Inner, next)),
                                               kInnerScalars, nullptr};

// The fourth column depends on the kind of row: 0 for plain scalars, the buffer size for sb, the
// element count for fixed arrays and the offset of n for pointer arrays.
inline const QEM_RPC_FIELD kRecScalars[] = {
    {"n", QEM_RPC_INT32, FX_OFF(n), 0, nullptr},
    {"nRecs", QEM_RPC_INT32, FX_OFF(nRecs), 0, nullptr},
    {"i32", QEM_RPC_INT32, FX_OFF(i32), 0, nullptr},
    {"u32", QEM_RPC_UINT32, FX_OFF(u32), 0, nullptr},
    {"u64", QEM_RPC_UINT64, FX_OFF(u64), 0, nullptr},
    {"sp", QEM_RPC_STRPTR, FX_OFF(sp), 0, nullptr},
    {"sb", QEM_RPC_STRBUF, FX_OFF(sb), 8, nullptr},
    {"i16", QEM_RPC_INT16, FX_OFF(i16), 0, nullptr},
    {"u16", QEM_RPC_UINT16, FX_OFF(u16), 0, nullptr},
    {"ai", 32, FX_OFF(ai), 3, nullptr},
    {"au", 33, FX_OFF(au), 2, nullptr},
    {"a64", 34, FX_OFF(a64), 2, nullptr},
    {"as", 36, FX_OFF(as), 2, nullptr},
    {"ah", 37, FX_OFF(ah), 2, nullptr},
    {"auh", 38, FX_OFF(auh), 2, nullptr},
    {"ab", 39, FX_OFF(ab), 4, nullptr},
    {"pi", 64, FX_OFF(pi), FX_CNT, nullptr},
    {"pu", 65, FX_OFF(pu), FX_CNT, nullptr},
    {"p64", 66, FX_OFF(p64), FX_CNT, nullptr},
    {"ps", 68, FX_OFF(ps), FX_CNT, nullptr},
    {"ph", 69, FX_OFF(ph), FX_CNT, nullptr},
    {"puh", 70, FX_OFF(puh), FX_CNT, nullptr},
    {"pb", 71, FX_OFF(pb), FX_CNT, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
// precs takes its length from nRecs, whereas list carries -1 and is followed through the link
// offset in kInnerList.
inline const QEM_RPC_FIELD kRecStructs[] = {
    {"in", QEM_RPC_STRUCT, FX_OFF(in), 0, &kInnerArr},
    {"ain", QEM_RPC_STRUCT_ARRAY, FX_OFF(ain), 2, &kInnerArr},
    {"precs", QEM_RPC_STRUCT_PTR, FX_OFF(precs), static_cast<int32_t>(offsetof(Rec, nRecs)), &kInnerArr},
    {"list", QEM_RPC_STRUCT_PTR, FX_OFF(list), -1, &kInnerList},
    {nullptr, 0, 0, 0, nullptr},
};
// Joins both tables to the record size; the reader, the writer and paramCB all start from here.
inline const QEM_RPC_STRUCT_DESC kRecDesc = {sizeof(Rec), -1, kRecScalars, kRecStructs};

struct Param {
    Rec *rec;
};

// The param subtree: one record from its <rec> element.
inline int paramCB(int nEvent, void *pUser, void *pPushed, const char *pszName, const char *, int, const char **,
                   int *, QEM_PARSE *)
{
    // End events and other elements are passed over with 0.
    if (nEvent != QEM_PARSE_START || std::strcmp(pszName, "rec") != 0)
        return 0;
    auto *p = static_cast<Param *>(pPushed);
    return qemRpcParseStruct(&kRecDesc, static_cast<QEM_RPC_CB *>(pUser), reinterpret_cast<void **>(&p->rec));
}

// Both calls share paramCB, so a ping that carries a rec element is decoded as well.
inline const QEM_RPC_PROC kProcs[] = {
    {"getRec", sizeof(Param), paramCB, nullptr},
    {"ping", sizeof(Param), paramCB, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

} // namespace fuzz_xrpc

#endif
