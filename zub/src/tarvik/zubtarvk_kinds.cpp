// zubtarvk_kinds.cpp - the change-record kinds: the table built from
// zubtarvk_records.def, its compile-time guards, and the record sizes of
// the submit buffer.

#include <climits>

#include <initializer_list>

#include "zub_internal.h"
#include "zubtarvk_internal.h"

namespace zub {
namespace tv {
namespace {

// The arrays are constexpr so that the guards below can walk every op at compile time.
#define TV_OPS(name, ...) constexpr Op name[] = {__VA_ARGS__};
#include "zubtarvk_records.def"

// Row order carries no meaning, since look-ups go through an index built from this table.
constexpr RecordKind kKinds[] = {
#define TV_KIND(type, set, fixed, head, list1, list2, flags) {type, set, fixed, head, list1, list2, flags},
#include "zubtarvk_records.def"
};
constexpr size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

#define TV_ROPS(name, ...) constexpr Op name[] = {__VA_ARGS__};
#include "zubtarvk_recv.def"

constexpr RecordKind kReceive[] = {
#define TV_RECV(type, fixed, head, list1, list2) {type, 0, fixed, head, list1, list2, 0},
#include "zubtarvk_recv.def"
};
constexpr size_t kReceiveCount = sizeof(kReceive) / sizeof(kReceive[0]);

// ---- guards ------------------------------------------------------------

constexpr bool width_ok(const Op &o)
{
    // A range such as U16R(8, 11) gets length 5 and is refused here, as put_ops would step past
    // its end. Port values and constants need no width test of their own: their constructors
    // always set 4.
    return o.len != 0 && (o.kind != kU16 || o.len % 2 == 0) && (o.kind != kU32 || o.len % 4 == 0);
}

// The ops, in order, cover bytes 0 .. size-1 exactly once.
constexpr bool covers(OpSpan s, unsigned size)
{
    // end is the first byte not yet covered, so a gap and an overlap both show up as an offset
    // that differs from it. U32(0), B(4, 7), U16R(8, 10) move it to 4, 8 and 12, which fits a size
    // of 12; without the middle op, offset 8 meets end 4 and fails. Ops must therefore be listed
    // in ascending order.
    unsigned end = 0;
    for (unsigned i = 0; i < s.n; ++i) {
        if (s.ops[i].off != end || !width_ok(s.ops[i]))
            return false;
        end += s.ops[i].len;
    }
    return end == size;
}

// The ops lie inside size and do not overlap (the receive lists).
constexpr bool inside_disjoint(OpSpan s, unsigned size)
{
    // Unlike covers, this accepts gaps and any order of ops.
    for (unsigned i = 0; i < s.n; ++i) {
        const Op &a = s.ops[i];
        if (!width_ok(a) || a.off + a.len > size)
            return false;
        for (unsigned j = i + 1; j < s.n; ++j) {
            const Op &b = s.ops[j];
            // Ranges are half open: U32(4) and U16(8) only touch and pass, while U32(4) and U16(6)
            // share bytes 6 and 7 and fail.
            if (a.off < b.off + b.len && b.off < a.off + a.len)
                return false;
        }
    }
    return true;
}

// A count field is one converted field of the header, of its width.
constexpr bool count_converted(OpSpan head, const List &l)
{
    if (l.count_width == 0)
        return l.stride == 0 && l.ops.n == 0;
    const uint8_t kind = l.count_width == 2 ? kU16 : kU32;
    for (unsigned i = 0; i < head.n; ++i) {
        const Op &o = head.ops[i];
        // The remainder test keeps a count from straddling two fields. In U32R(8, 16) a count at
        // 12 is accepted, but one at 10 would mix halves of two words and is refused.
        if (o.kind == kind && l.count_off >= o.off && l.count_off + l.count_width <= o.off + o.len &&
            (l.count_off - o.off) % l.count_width == 0)
            return true;
    }
    return false;
}

constexpr int first_bad_kind()
{
    // The result is the index of the first offending row, or -1 when all rows pass.
    for (size_t i = 0; i < kKindCount; ++i) {
        const RecordKind &k = kKinds[i];
        if (!covers(k.head, k.fixed) || !count_converted(k.head, k.l1) || !count_converted(k.head, k.l2))
            return int(i);
        if ((k.l1.count_width && !covers(k.l1.ops, k.l1.stride)) ||
            (k.l2.count_width && !covers(k.l2.ops, k.l2.stride)))
            return int(i);
        // build picks its path by the first list alone and fills records without lists in a stack
        // buffer of kMaxFixedRecord bytes; this check upholds both assumptions.
        if ((k.l2.count_width && !k.l1.count_width) || k.fixed > kMaxFixedRecord)
            return int(i);
        // The index has one slot per code and set, so a repeated pair would silently hide the
        // earlier row.
        for (size_t j = i + 1; j < kKindCount; ++j)
            if (kKinds[j].type == k.type && kKinds[j].set == k.set)
                return int(i);
    }
    return -1;
}
static_assert(first_bad_kind() < 0, "a record-kind row does not cover its bytes exactly once, or repeats a code");

constexpr int first_bad_receive()
{
    for (size_t i = 0; i < kReceiveCount; ++i) {
        const RecordKind &k = kReceive[i];
        if (!inside_disjoint(k.head, k.fixed) || !count_converted(k.head, k.l1) || !count_converted(k.head, k.l2))
            return int(i);
        if ((k.l1.count_width && !inside_disjoint(k.l1.ops, k.l1.stride)) ||
            (k.l2.count_width && !inside_disjoint(k.l2.ops, k.l2.stride)))
            return int(i);
        // Receive rows all carry set 0, so the code alone must be unique.
        for (size_t j = i + 1; j < kReceiveCount; ++j)
            if (kReceive[j].type == k.type)
                return int(i);
    }
    return -1;
}
static_assert(first_bad_receive() < 0, "a receive row passes its record, overlaps itself or repeats a code");

// ---- look-up -----------------------------------------------------------

constexpr unsigned kCodes = 256; // every code in use is below
// Each slot holds a row position in kKinds or kReceive, or -1 for a code without a row. The
// disk-service array needs only codes 0 to 3.
struct Index {
    int16_t config[kCodes];
    int16_t disk_service[4];
    int16_t receive[kCodes];
};
constexpr Index make_index()
{
    Index x{};
    // Zero is a valid row position, so the zeroed slots must be set to -1 before any row is
    // entered.
    for (unsigned i = 0; i < kCodes; ++i)
        x.config[i] = x.receive[i] = -1;
    for (unsigned i = 0; i < 4; ++i)
        x.disk_service[i] = -1;
    for (size_t i = 0; i < kKindCount; ++i) {
        if (kKinds[i].set == TV_RECSET_CONFIG)
            x.config[kKinds[i].type] = int16_t(i);
        else
            x.disk_service[kKinds[i].type] = int16_t(i);
    }
    for (size_t i = 0; i < kReceiveCount; ++i)
        x.receive[kReceive[i].type] = int16_t(i);
    return x;
}
// make_index uses the codes as subscripts without checking them, so a row with a larger code needs
// kCodes or the disk_service array enlarged first.
constexpr bool codes_in_range()
{
    for (size_t i = 0; i < kKindCount; ++i)
        if (kKinds[i].type >= kCodes || (kKinds[i].set != TV_RECSET_CONFIG && kKinds[i].type > 3))
            return false;
    for (size_t i = 0; i < kReceiveCount; ++i)
        if (kReceive[i].type >= kCodes)
            return false;
    return true;
}
static_assert(codes_in_range(), "a record code outside the index");
constexpr Index kIndex = make_index();

// On failure count is left unset. Callers skip lists of width 0, since any width but 2 is read as
// 4 bytes here.
bool read_count(const Cursor &rec, const List &l, bool be, uint64_t &count) noexcept
{
    if (l.count_width == 2) {
        uint16_t v;
        if (!(be ? rec.be16(l.count_off, v) : rec.host16(l.count_off, v)))
            return false;
        count = v;
    } else {
        uint32_t v;
        if (!(be ? rec.be32(l.count_off, v) : rec.host32(l.count_off, v)))
            return false;
        count = v;
    }
    return true;
}

} // namespace

KindTable record_kinds() noexcept { return KindTable{kKinds, kKindCount}; }
KindTable receive_kinds() noexcept { return KindTable{kReceive, kReceiveCount}; }

// A disk-service code without a row of its own falls through to the configuration row, and so does
// any code from 4 up. The result points into a static table and is never freed.
const RecordKind *find_kind(uint16_t type, int set) noexcept
{
    if (set == TV_RECSET_DISK_SVC && type < 4 && kIndex.disk_service[type] >= 0)
        return &kKinds[kIndex.disk_service[type]];
    if (type >= kCodes || kIndex.config[type] < 0)
        return nullptr;
    return &kKinds[kIndex.config[type]];
}

const RecordKind *find_receive(uint16_t type) noexcept
{
    if (type >= kCodes || kIndex.receive[type] < 0)
        return nullptr;
    return &kReceive[kIndex.receive[type]];
}

bool kind_size(const RecordKind &k, const Cursor &rec, bool be, uint64_t &size) noexcept
{
    // size is written before any count is read, so after a false return it holds only a partial
    // sum and must not be used.
    size = k.fixed;
    if (!rec.present())
        return true;
    for (const List *l : {&k.l1, &k.l2}) {
        if (l->count_width == 0)
            continue;
        uint64_t count;
        if (!read_count(rec, *l, be, count))
            return false;
        // This cannot wrap: a 32-bit count times a 16-bit stride stays below 2^48, and at most two
        // such products are added to the fixed part.
        size += count * l->stride;
    }
    return true;
}

bool record_size(uint16_t type, int set, const Cursor &rec, bool be, uint64_t &size) noexcept
{
    const RecordKind *k = find_kind(type, set);
    // An unknown code is not a failure: the result is true with size 0, so callers must look at
    // the size to notice it.
    if (k == nullptr) {
        size = 0;
        return true;
    }
    return kind_size(*k, rec, be, size);
}

} // namespace tv
} // namespace zub

using namespace zub::tv;

extern "C" {

int64_t eXzubtv_GetRecordSize(uint16_t type, void *context, const void *record, int record_is_be, int record_set)
{
    (void)context;
    ::zub::Frame frame("tv_GetRecordSize", __FILE__, __LINE__);
    if (frame.disabled())
        return frame.leave(ZUB_FUNCTION_DISABLED);
#if ZUB_EARLIER_LEVEL
    record_set = TV_RECSET_CONFIG; // that level knows no record sets
#endif
    uint64_t size = 0;
    // The caller vouches for the record's fixed part; the view is unbounded.
    Cursor rec(const_cast<void *>(record), UINT64_MAX);
    // This look-up only decides on the trace; for an unknown code size keeps its 0. A null record
    // of a known code is not traced and yields the fixed size, because the view over it counts as
    // not present.
    if (find_kind(type, record_set) == nullptr)
        zub::tracef(kTvDebug, __FILE__, __LINE__, "Unknown or NULL record encountered");
    else
        record_size(type, record_set, rec, record_is_be != 0, size);
    // Only the value handed to the frame is capped at INT_MAX; the caller receives the full 64-bit
    // size.
    frame.leave(size > INT_MAX ? INT_MAX : int(size));
    return int64_t(size);
}

int64_t zubtv_GetRecordSize(uint16_t type)
{
    ZUB_FRAME("zubtv_GetRecordSize");
    uint64_t size = 0;
    // With no record there are no counts to read, so the result is the fixed part alone, at most
    // kMaxFixedRecord, and the cast to int loses nothing.
    record_size(type, TV_RECSET_CONFIG, Cursor(nullptr, 0), false, size);
    ZUB_LEAVE(int(size));
}

} // extern "C"
