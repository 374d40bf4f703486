// zubtarvk_build.cpp - the change-record builders: one generic builder
// that fills a record from the caller's host-order header and entry
// arrays by its kind's ops and appends it, and one line per public
// builder from zubtarvk_records.def.

#include <cstring>

#include "qem/qem_mem.h"
#include <initializer_list>

#include "zub_internal.h"
#include "zubtarvk_internal.h"

namespace zub {
namespace tv {

// The comparison takes in the terminator, so a name that merely begins with one of the set's names
// does not match. Any value of names other than kNamesA or kNamesB gives n = 0, and the answer is
// then false for every field.
bool network_order_name(const uint8_t *field, size_t field_len, uint8_t names) noexcept
{
    static const char *const kA[] = {TV_PRM_IP_ADD, TV_PRM_IP_MASK, TV_IP_ROUTER, TV_ISNS_IP_ADD};
    static const char *const kB[] = {TV_PRM_IP_ADD, TV_IP_ROUTER, TV_ISNS_IP_ADD};
    const char *const *set = names == kNamesA ? kA : kB;
    const size_t n = names == kNamesA ? 4 : names == kNamesB ? 3 : 0;
    for (size_t i = 0; i < n; ++i) {
        // The length test must come before memcmp: it keeps the comparison inside the field when
        // the field is shorter than the name.
        const size_t len = std::strlen(set[i]) + 1;
        if (len <= field_len && std::memcmp(field, set[i], len) == 0)
            return true;
    }
    return false;
}

// Host and record share one layout, so each op reads and writes at the same offset and only the
// byte order changes. The two buffers must not overlap, because bytes are moved with memcpy.
void put_ops(OpSpan ops, const uint8_t *host, uint8_t *out) noexcept
{
    for (unsigned i = 0; i < ops.n; ++i) {
        const Op &o = ops.ops[i];
        switch (o.kind) {
        case kU16:
            // A range op is a run of fields: U16R(8, 12) has off 8 and len 6, so this visits 8, 10
            // and 12. A length that is no multiple of the width would make the last step pass the
            // end of the op.
            for (unsigned at = o.off; at < o.off + o.len; at += 2) {
                // The copy through a local avoids a misaligned load, since nothing here requires
                // host + at to be aligned.
                uint16_t v;
                std::memcpy(&v, host + at, 2);
                put_be16(out + at, v);
            }
            break;
        case kU32:
            for (unsigned at = o.off; at < o.off + o.len; at += 4) {
                uint32_t v;
                std::memcpy(&v, host + at, 4);
                put_be32(out + at, v);
            }
            break;
        case kCopy:
            std::memcpy(out + o.off, host + o.off, o.len);
            break;
        case kZero:
            std::memset(out + o.off, 0, o.len);
            break;
        // The name field runs from offset 4 up to the value itself: a value at 132 gives a field
        // of 128 bytes. A port value must therefore not lie below offset 4, or the length would
        // turn into a huge size_t. The name is read from host, so it does not matter whether it
        // has already been copied to out.
        case kPortValue:
            // An address keeps its network order; other values are numbers.
            if (network_order_name(host + kPortNameOff, o.off - kPortNameOff, o.names)) {
                std::memcpy(out + o.off, host + o.off, 4);
            } else {
                uint32_t v;
                std::memcpy(&v, host + o.off, 4);
                put_be32(out + o.off, v);
            }
            break;
        // The word comes from the op alone; whatever the caller left at this offset is ignored.
        case kConst:
            put_be32(out + o.off, o.value);
            break;
        }
    }
}

namespace {

// These arrays must be defined before the builder rows further down, which name them through
// zub::tv::span. The .def is included again below with other macros, so each include yields a
// different part of the same table.
#define TV_OPS(name, ...) constexpr Op name[] = {__VA_ARGS__};
#include "zubtarvk_records.def"

// The entries of one list into the record after what is already there.
void put_list(const List &l, uint64_t count, const void *entries, uint8_t *at)
{
    // Source and target advance by the same stride, so the caller's array must have exactly the
    // record's entry layout. With a count of 0 entries is never read and may be null.
    const uint8_t *src = static_cast<const uint8_t *>(entries);
    for (uint64_t i = 0; i < count; ++i)
        put_ops(l.ops, src + i * l.stride, at + i * l.stride);
}

// Call this on the caller's header, not on the record, whose count is already big-endian. Every
// width but 2 is read as 4 bytes, so the caller must first rule out 0, which means no list.
uint64_t host_count(const List &l, const uint8_t *header)
{
    if (l.count_width == 2) {
        uint16_t v;
        std::memcpy(&v, header + l.count_off, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, header + l.count_off, 4);
    return v;
}

// The result code goes back unchanged, and only -1 is traced. The record belongs to build, which
// gives it up right after this returns, so the callee must be done with the bytes by then.
int append(const BuilderRow &row, const uint8_t *rec, unsigned int buff_len, void *buff, void *context)
{
    const int rc = zubtv_make_config_change_buffer(buff, buff_len, row.type, rec, context, row.set);
    if (rc == -1 && !(row.flags & kNoFailTrace))
        zub::tracef(kTvDebug, __FILE__, __LINE__, "zubtv_make_config_change_buffer failed for some reason");
    return rc;
}

} // namespace

// The builder contract: the record of the kind's size, fields converted,
// reserved bytes zero, appended in the kind's record set.
int build(const BuilderRow &row, const void *header, const void *list1, const void *list2, unsigned int buff_len,
          void *buff, void *context) noexcept
{
    Frame frame(row.name, __FILE__, __LINE__);
    if (frame.disabled())
        return frame.leave(ZUB_FUNCTION_DISABLED);
    // Both an unknown code and a kind without a record are appended with a null record, before the
    // header is touched; the append alone then decides the result.
    const RecordKind *k = find_kind(row.type, row.set);
    if (k == nullptr || row.shape == kNoRecord)
        return frame.leave(append(row, nullptr, buff_len, buff, context));
    // An override replaces only the header's ops. Size and lists still come from the kind, so the
    // override's ops must stay within k->fixed.
    const OpSpan head = row.head_override.n ? row.head_override : k->head;
    const uint8_t *hdr = static_cast<const uint8_t *>(header);

    // Testing the first list is enough, because the table guards refuse a second list without a
    // first. They also cap fixed at kMaxFixedRecord, so the stack buffer is large enough.
    if (k->l1.count_width == 0) {
        uint8_t rec[kMaxFixedRecord];
        std::memset(rec, 0, k->fixed);
        put_ops(head, hdr, rec);
        // The trace reads the finished record, so it has to follow put_ops, and the flag suits
        // only kinds whose fixed part reaches byte 6.
        if (row.flags & kDiskReplaceTrace)
            zub::tracef(kTvDebug, __FILE__, __LINE__,
                        "Disk location information for disk replacement : da_number : %d  da_intf = %d scsi_id = %d",
                        rec[4], rec[5], rec[6]);
        return frame.leave(append(row, rec, buff_len, buff, context));
    }

    uint64_t size = 0;
    // The counts are still in host order here, hence false. The result can be ignored: the guards
    // place every count field within the header's ops, so within the k->fixed bytes of this view.
    // With fixed 16, stride 8 and a count of 3 the size is 40.
    kind_size(*k, Cursor(const_cast<uint8_t *>(hdr), k->fixed), false, size);
    // A size above the allocator's limit is never requested and ends in the same return code as a
    // failed allocation.
    uint8_t *rec = size <= QEM_MEM_MAX_SIZE
                       ? static_cast<uint8_t *>(qemMallocF(size, kTvMemClass, QEM_MEM_ZERO, __FILE__, __LINE__))
                       : nullptr;
    if (rec == nullptr)
        return frame.leave(ZUB_CALLOC_FAILURE);
    put_ops(head, hdr, rec);
    const uint64_t a = host_count(k->l1, hdr);
    put_list(k->l1, a, list1, rec + k->fixed);
    // The second list starts where the first one ends: with fixed 16 and three entries of 8 bytes,
    // at offset 40.
    if (k->l2.count_width != 0)
        put_list(k->l2, host_count(k->l2, hdr), list2, rec + k->fixed + a * k->l1.stride);
    const int rc = append(row, rec, buff_len, buff, context);
    qemFreeF(rec, __FILE__, __LINE__);
    return frame.leave(rc);
}

} // namespace tv
} // namespace zub

using zub::tv::BuilderRow;
using zub::tv::build;

namespace {

using zub::tv::kDiskReplaceTrace;
using zub::tv::kNoFailTrace;
using zub::tv::kNoOps;
// The shape word of a .def row is pasted onto kShape here and onto TV_FN_ below, so a new shape
// needs both a constant and a function macro of that name.
constexpr uint8_t kShapeFixed = zub::tv::kFixed;
constexpr uint8_t kShapeOneList = zub::tv::kOneList;
constexpr uint8_t kShapeTwoLists = zub::tv::kTwoLists;
constexpr uint8_t kShapeNoRecord = zub::tv::kNoRecord;

#define TV_BUILD(name, type, set, shape, flags) \
    constexpr BuilderRow name##_row{#name, type, set, kShape##shape, flags, kNoOps, nullptr};
// Rows with their own header ops always get set 0. The function pointer stays null in both row
// forms, as the public functions are defined only later and themselves refer to these rows.
#define TV_BUILD_OPS(name, type, shape, flags, ops) \
    constexpr BuilderRow name##_row{#name, type, 0, kShape##shape, flags, zub::tv::span(zub::tv::ops), nullptr};
#include "zubtarvk_records.def"

} // namespace

// One public function per row, in the argument shape of its record.
#define TV_FN_Fixed(name)                                                                          \
    ZUBTV_FIXED_BUILDER(name)                                                                      \
    {                                                                                              \
        (void)reserved;                                                                            \
        return build(name##_row, record, nullptr, nullptr, buff_len, buff, context);               \
    }
#define TV_FN_NoRecord(name)                                                                       \
    ZUBTV_FIXED_BUILDER(name)                                                                      \
    {                                                                                              \
        (void)record;                                                                              \
        (void)reserved;                                                                            \
        return build(name##_row, nullptr, nullptr, nullptr, buff_len, buff, context);              \
    }
#define TV_FN_OneList(name)                                                                        \
    ZUBTV_LIST_BUILDER(name)                                                                       \
    {                                                                                              \
        (void)reserved;                                                                            \
        return build(name##_row, header, entries, nullptr, buff_len, buff, context);               \
    }
// list1 and list2 must be passed in the order of the kind's l1 and l2. How many lists build reads
// depends on the kind, not on the shape, so the two must agree.
#define TV_FN_TwoLists(name)                                                                       \
    ZUBTV_TWO_LIST_BUILDER(name)                                                                   \
    {                                                                                              \
        (void)reserved;                                                                            \
        return build(name##_row, header, list1, list2, buff_len, buff, context);                   \
    }

extern "C" {
#define TV_BUILD(name, type, set, shape, flags) TV_FN_##shape(name)
#define TV_BUILD_OPS(name, type, shape, flags, ops) TV_FN_##shape(name)
#include "zubtarvk_records.def"
}

namespace zub {
namespace tv {
namespace {
using Fn = void (*)(void);
// Each entry repeats a row and adds the address of its public function. The pointer has lost its
// real type, so it must be cast back to the builder's own signature before a call.
const BuilderRow kBuilders[] = {
#define TV_ROW_OF(f) {f##_row.name, f##_row.type, f##_row.set, f##_row.shape, f##_row.flags, f##_row.head_override, \
                      reinterpret_cast<Fn>(&f)},
#define TV_BUILD(f, t, s, sh, fl) TV_ROW_OF(f)
#define TV_BUILD_OPS(f, t, sh, fl, o) TV_ROW_OF(f)
#include "zubtarvk_records.def"
};
} // namespace

BuilderTable builders() noexcept { return BuilderTable{kBuilders, sizeof(kBuilders) / sizeof(kBuilders[0])}; }

} // namespace tv
} // namespace zub
