// zubtarvk_recv.cpp - change records received from the service processor
// turned from big-endian to host order in place, by type code alone.

#include <initializer_list>

#include "zub_internal.h"
#include "zubtarvk_internal.h"

namespace zub {
namespace tv {
namespace {

bool swap_ops(OpSpan ops, const Cursor &rec) noexcept
{
    for (unsigned i = 0; i < ops.n; ++i) {
        const Op &o = ops.ops[i];
        bool ok = true;
        switch (o.kind) {
        case kU16:
            for (unsigned at = o.off; ok && at < o.off + o.len; at += 2)
                ok = rec.swap16(at);
            break;
        case kU32:
            for (unsigned at = o.off; ok && at < o.off + o.len; at += 4)
                ok = rec.swap32(at);
            break;
        case kZero:
            ok = rec.fits(o.off, o.len);
            if (ok)
                std::memset(rec.at(o.off), 0, o.len);
            break;
        case kPortValue:
            // The name lies before the value: it is inside when the value is.
            ok = rec.fits(o.off, 4);
            if (ok && !network_order_name(rec.at(kPortNameOff), o.off - kPortNameOff, o.names))
                ok = rec.swap32(o.off);
            break;
        default:
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

int endianize(uint16_t type, const Cursor &rec) noexcept
{
    const RecordKind *k = find_receive(type);
    if (k == nullptr)
        return -1;
    if (!swap_ops(k->head, rec))
        return 0;
    // Counts are read after the header's swap, in host order.
    uint64_t pos = k->fixed;
    for (const List *l : {&k->l1, &k->l2}) {
        if (l->count_width == 0)
            continue;
        uint64_t count;
        if (l->count_width == 2) {
            uint16_t v = 0;
            rec.host16(l->count_off, v);
            count = v;
        } else {
            uint32_t v = 0;
            rec.host32(l->count_off, v);
            count = v;
        }
        for (uint64_t i = 0; i < count; ++i, pos += l->stride)
            if (!rec.fits(pos, l->stride) || !swap_ops(l->ops, rec.sub(pos, l->stride)))
                return 0;
    }
    return 0;
}

} // namespace tv
} // namespace zub

extern "C" {

int eXzubtv_EndianizeRecord(uint16_t type, void *record, void *context)
{
    (void)context;
    ZUB_FRAME("zubtv_EndianizeRecord");
    if (record == nullptr)
        ZUB_LEAVE(zub::tv::find_receive(type) ? 0 : -1);
    // The caller has sized the record from its counts: the view is unbounded.
    ZUB_LEAVE(zub::tv::endianize(type, zub::tv::Cursor(record, UINT64_MAX)));
}

int zubtv_EndianizeRecord(uint16_t type, void *record) { return eXzubtv_EndianizeRecord(type, record, nullptr); }

int eXzubtv_EndianizeRecordN(uint16_t type, void *record, uint32_t length, void *context)
{
    (void)context;
    ZUB_FRAME("zubtv_EndianizeRecord");
    if (record == nullptr)
        ZUB_LEAVE(zub::tv::find_receive(type) ? 0 : -1);
    ZUB_LEAVE(zub::tv::endianize(type, zub::tv::Cursor(record, length)));
}

} // extern "C"
