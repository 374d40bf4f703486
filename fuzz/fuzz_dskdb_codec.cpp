// The record database's struct codec. First byte: bits 0-1 the record's
// conversion code (bit 1 other byte order, bit 0 EBCDIC). The rest is one
// record, decoded item by item with a table that uses every kind. A decode
// that succeeds must release cleanly, and (in the host's own order) encode
// again without error.
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_common.h"
#include "opbdskdb_int.h"
#include "qem/qem_db.h"

namespace {

using Def = QEM_DB_FIELD_DEF_T;

struct Member {
    uint32_t kind, s;
    bool sub;
};

// Lays the members out one after another (8-aligned), a count member after each counted kind.
std::vector<Def> build(uint32_t id, const std::vector<Member> &members, const Def *sub)
{
    std::vector<Def> t;
    t.push_back({1, id, 0, 0, nullptr});
    uint32_t off = 0, subSize = sub != nullptr ? sub[0].nSize : 0;
    for (const Member &sp : members) {
        uint32_t k = sp.kind, w = 8, s = sp.s;
        switch (k) {
            case 10: case 7: case 4: w = 1; break;
            case 11: w = 2; break;
            case 3: case 6: case 13: case 14: w = 4; break;
            case 17: w = subSize; break;
            case 20: case 21: case 22: case 23: w = s; break;
            case 24: w = 2 * s; break;
            case 25: w = 4 * s; break;
            case 27: case 28: w = s * subSize; break;
            default: break;
        }
        Def d{k, off, s, 0, sp.sub ? sub : nullptr};
        off += (w + 7) & ~7u;
        bool counted = (k >= 40 && k != 43 && k != 45 && k != 51) || k == 41;
        if (counted) {
            d.nSize = off;
            off += 8;
        }
        t.push_back(d);
    }
    t[0].nSize = off;
    t.push_back({0, 0, 0, 0, nullptr});
    return t;
}

const std::vector<Def> &subTable()
{
    static const std::vector<Def> t = build(
        0x11, {{13, 0, false}, {11, 0, false}, {22, 6, false}, {10, 0, false}, {30, 0, false}, {41, 0, false},
               {15, 0, false}, {20, 3, false}, {24, 2, false}, {25, 2, false}, {14, 0, false}, {23, 4, false}},
        nullptr);
    return t;
}

const std::vector<Def> &topTable()
{
    static const std::vector<Def> t = build(
        0x10,
        {{10, 0, false}, {11, 0, false}, {13, 0, false}, {14, 0, false}, {15, 0, false}, {3, 0, false},
         {4, 0, false},  {5, 0, false},  {6, 0, false},  {7, 0, false},  {8, 0, false},  {9, 0, false},
         {17, 0, true},  {20, 8, false}, {21, 8, false}, {22, 8, false}, {23, 8, false}, {24, 4, false},
         {25, 4, false}, {27, 2, true},  {28, 2, true},  {30, 0, false}, {32, 0, true},  {40, 0, false},
         {41, 0, false}, {42, 0, true},  {43, 3, true},  {44, 0, true},  {45, 2, true},  {46, 0, true},
         {47, 0, true},  {48, 0, false}, {52, 0, false}, {49, 0, true},  {50, 0, true},  {51, 2, true}},
        subTable().data());
    return t;
}

QEM_DB *handle()
{
    static QEM_DB *h = nullptr;
    if (h == nullptr) {
        const std::string path = fuzz::scratch_dir() + "/dskdbcodec.db";
        qemDbOpen(path.c_str(), QEM_DB_WRITE | QEM_DB_INIT | QEM_DB_NO_SECURE, 0, 0, &h);
    }
    return h;
}

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    uint32_t conv = in.u8() & 3u;
    std::vector<uint8_t> rec = in.rest();
    QEM_DB *h = handle();
    if (h == nullptr || rec.empty())
        return 0;
    const Def *defs = topTable().data();
    FUZZ_CHECK(qemDbRecWrite(h, "f", nullptr, rec.data(), static_cast<uint32_t>(rec.size()), nullptr) == 0);
    QEM_DB_REC_INFO info{};
    FUZZ_CHECK(qemDbRecRead(h, "f", 0, &info) == 0);
    h->conv = conv;
    for (int n = 0; n < 64; ++n) {
        uint32_t id = 0;
        if (qemDbRecGetNextItem(h, &id) != 0)
            break;
        if (id != defs[0].nOffset)
            continue;
        void *s = nullptr;
        int rc = qemDbRecGetStruct_f(h, defs, nullptr, &s, __FILE__, __LINE__, 1);
        if (rc != 0) {
            FUZZ_CHECK(s == nullptr);
            continue;
        }
        FUZZ_CHECK(s != nullptr);
        if (conv == 0) {
            // Save and restore the read state around a re-encode in the same buffer.
            std::vector<uint8_t> saved(h->buf, h->buf + h->recLen);
            uint32_t pos = h->pos, len = h->recLen, off = h->curOff, clen = h->curLen;
            FUZZ_CHECK(qemDbRecStart(h) == 0);
            rc = qemDbRecPutStruct_f(h, defs, s, 1);
            FUZZ_CHECK(rc == 0 || rc == QEM_DB_RC_CORRUPT || rc == QEM_DB_RC_TOO_BIG);
            memcpy(h->buf, saved.data(), saved.size());
            h->pos = pos;
            h->recLen = len;
            h->curOff = off;
            h->curLen = clen;
            h->pendErr = 0;
            h->haveRecord = true;
        }
        FUZZ_CHECK(qemDbFreeStructMem_f(defs, s, 0, __FILE__, __LINE__) == 0);
    }
    return 0;
}
