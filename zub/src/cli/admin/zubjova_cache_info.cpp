// zubjova_cache_info.cpp - the SP cache read back: the full settings of
// "getcache", the page size and states of "cache -sp -info", and the cache
// memory cards.

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcBadSwitch = -16070;

/* A label and the record word (1-based, as the record lists them) it fills:
 * a number read with cilStrInt, or the key of a value table. */
struct CacheLabel {
    const char *label;
    int word;
    const T_ZUB_ENUM_TEXT *table;
};

const CacheLabel kGetcacheLabels[] = {
    {"Cache Page size: ", 1, nullptr},
    {"Low Watermark: ", 5, nullptr},
    {"High Watermark: ", 6, nullptr},
    {"Unassigned Cache Pages: ", 7, nullptr},
    {"System Buffer (spA): ", 8, nullptr},
    {"System Buffer (spB): ", 9, nullptr},
    {"SPA Read Cache Size = ", 10, nullptr},
    {"SPB Read Cache Size = ", 11, nullptr},
    {"SPA Write Cache Size = ", 12, nullptr},
    {"SPB Write Cache Size = ", 13, nullptr},
    {"SPA Free Memory Size = ", 14, nullptr},
    {"SPB Free Memory Size = ", 15, nullptr},
    {"SPA Optimized Raid 3 Memory Size = ", 16, nullptr},
    {"SPB Optimized Raid 3 Memory Size = ", 17, nullptr},
    {"SPA Read Cache State ", 19, cilStrCacheState},
    {"SPB Read Cache State ", 20, cilStrCacheState},
    {"SPA Write Cache State ", 21, cilStrCacheState},
    {"SPB Write Cache State ", 22, cilStrCacheState},
    {"SP Read Cache State ", 3, cilStrCacheState},
    {"SP Write Cache State ", 4, cilStrCacheState},
    {"Write Cache Mirrored: ", 2, cilStrYesNo},
    {"High Availability Cache Vault ", 18, cilStrEnaDis},
    {"HA Cache Vault: ", 18, cilStrEnaDis},
};

const CacheLabel kSpCacheLabels[] = {
    {"Cache Page size (KB): ", 1, nullptr},
    {"SPA Read Cache State: ", 19, cilStrCacheState},
    {"SPB Read Cache State: ", 20, cilStrCacheState},
    {"SPA Write Cache State: ", 21, cilStrCacheState},
    {"SPB Write Cache State: ", 22, cilStrCacheState},
    {"SP Read Cache State: ", 3, cilStrCacheState},
    {"SP Write Cache State: ", 4, cilStrCacheState},
};

const MsgRow kCacheRows[] = {
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Switch not supported", kRcBadSwitch, msg_code},
    ZUB_CIL_SP_NOT_FOUND_ROW,
};

struct CacheParse {
    T_ZUB_CCB *ccb;
    const CacheLabel *labels;
    size_t count;
    T_ZUB_CIL_CACHE_INFO *rec;
};

void put_word(T_ZUB_CIL_CACHE_INFO *rec, int word, uint32_t value)
{
    std::memcpy(reinterpret_cast<unsigned char *>(rec) + static_cast<size_t>(word - 1) * 4, &value, 4);
}

bool cache_line(void *context, char *line, LineState *st)
{
    auto *p = static_cast<CacheParse *>(context);
    for (size_t i = 0; i < p->count; ++i) {
        const CacheLabel &l = p->labels[i];
        char *v = after_label(line, l.label);
        if (v == nullptr)
            continue;
        if (l.table != nullptr) {
            put_word(p->rec, l.word, static_cast<uint32_t>(cilStrEnum(p->ccb, v, l.table)));
        } else {
            char *cursor = v;
            uint32_t n = 0;
            st->result = cilStrInt(p->ccb, &cursor, &n);
            if (st->result != 0)
                st->unexplained = 0;
            put_word(p->rec, l.word, n);
        }
        return true;
    }
    return false;
}

int cache_query(T_ZUB_CCB *ccb, const char *name, const Line &cmd, const CacheLabel *labels, size_t count,
                void **record)
{
    if (ccb == nullptr || record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = 0;
    op.rows = kCacheRows;
    op.row_count = sizeof kCacheRows / sizeof kCacheRows[0];
    op.hook = cache_line;
    op.hook_first = true;
    op.read_error_result = true;
    op.close = Close::zero;
    op.trace_result = false;
    op.unknown = Unknown::debug;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    auto *rec = static_cast<T_ZUB_CIL_CACHE_INFO *>(std::calloc(1, sizeof(T_ZUB_CIL_CACHE_INFO)));
    if (rec == nullptr) {
        op_release(ccb, &run);
        return ZUB_CALLOC_FAILURE;
    }
    CacheParse p{ccb, labels, count, rec};
    op.hook_context = &p;
    rc = op_read(ccb, op, &run);
    if (rc != 0) {
        std::free(rec);
        *record = nullptr;
        return rc;
    }
    *record = rec;
    return 0;
}

/* ---- cache memory cards ---- */

struct Cards {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_CACHE_CARD *recs = nullptr;
    int count = 0;
};

bool card_line(void *context, char *line, LineState *st)
{
    auto *c = static_cast<Cards *>(context);
    char *v = nullptr;
    if ((v = after_label(line, "Total Memory: ")) != nullptr) {
        char *cursor = v;
        uint32_t total = 0;
        st->status = cilStrInt(c->ccb, &cursor, &total);
        if (st->status != 0)
            return true;
        st->status = cilRealloc(reinterpret_cast<void **>(&c->recs), c->count, c->count + 1,
                                sizeof(T_ZUB_CIL_CACHE_CARD));
        if (st->status != 0)
            return true;
        c->recs[c->count].total_memory = total;
        c->recs[c->count].hardware_state = 0;
        ++c->count;
        return true;
    }
    if ((v = after_label(line, "Hardware State: ")) != nullptr) {
        // A state before the first card has no card to go to.
        if (*v != '\0' && c->count > 0)
            c->recs[c->count - 1].hardware_state = cilStrEnum(c->ccb, v, cilStrCacheCardState);
        return true;
    }
    return false;
}

const MsgRow kCardRows[] = {
    {"This storage system does not support any operation on cache memory card.", ZUB_CIL_RC_NOT_AVAILABLE,
     msg_code},
};

} // namespace

bool cache_vault_switch(T_ZUB_CCB *ccb)
{
    return client_rev2int(ccb) > 604 && ccb->array_revision > 0x604FFu && ccb->model > 8;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilCacheInfo_na(T_ZUB_CCB *ccb, void **record)
{
    static const char fn[] = "ZUB_CilCacheInfo_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        cmd.lit("getcache -page -low -high -ucp -asys -bsys -rsza -rszb -wsza -wszb -freecontrol -rm3a -rm3b "
                "-rsta -rstb -wsta -wstb -mirror -state");
        if (cache_vault_switch(ccb))
            cmd.lit(" -hacv");
        return cache_query(ccb, fn, cmd, kGetcacheLabels, sizeof kGetcacheLabels / sizeof kGetcacheLabels[0],
                           record);
    });
}

int ZUB_CilSpCacheInfo_na(T_ZUB_CCB *ccb, void **record)
{
    static const char fn[] = "ZUB_CilSpCacheInfo_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("cache -sp -info");
        return cache_query(ccb, fn, cmd, kSpCacheLabels, sizeof kSpCacheLabels / sizeof kSpCacheLabels[0], record);
    });
}

int ZUB_CilGetCacheCards_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char fn[] = "ZUB_CilGetCacheCards_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (records != nullptr)
            *records = nullptr;
        if (count != nullptr)
            *count = 0;
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Cards c{ccb};
        OpDesc op;
        op.name = fn;
        op.poll = Poll::untouched;
        op.rows = kCardRows;
        op.row_count = 1;
        op.hook = card_line;
        op.hook_context = &c;
        op.hook_first = true;
        op.read_error_result = true;
        op.unknown = Unknown::silent;
        Line cmd;
        cmd.lit("nvramcard -list -size -hwstate");
        const int rc = op_run(ccb, op, cmd);
        // Any failure, a status included, keeps nothing for the caller.
        if (rc != 0 || c.count == 0) {
            std::free(c.recs);
            return rc;
        }
        *records = c.recs;
        *count = c.count;
        return 0;
    });
}

} // extern "C"
