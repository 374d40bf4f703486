// zubjova_pool.cpp - the storage-pool listing ("storagepool -list"): its
// command per mask, revision and core-software level, the block parser
// shared by the query and the device load, and the selection of the
// requested pools.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjova_lun_internal.h"
#include "zubjova_pool_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kDefaultMask = 0x7FFFFFFFu;
constexpr int kRcLineBuffer = -16350;
constexpr int kPoolGroup = 5;
constexpr int kUnitGb = 3;
constexpr uint32_t kTraceLeave = 0x4000010u;
constexpr uint32_t kLoadBalanceLevel = 0x52004u;

const char kUnknownText[] = "StoragePoolListOutputParser read the following unknown line:";
const char kDefaultOld[] =
    "storagepool -list -availableCap -consumedCap -currentOp -description -disks -diskType -luns -opState "
    "-opStatus -prcntOp -rawCap -rtype -prcntFullThreshold -state -status -subscribedCap -userCap";
const char kSnapSwitches[] = "-snapPoolFullThresholdEnabled  -snapPoolFullHWM  -snapPoolFullLWM -snapPoolFullState "
                             "-snapSpaceUsedThresholdEnabled  -snapSpaceUsedHWM  -snapSpaceUsedLWM -snapSpaceUsedState";

struct MaskSwitch {
    uint32_t bits;
    bool from_7_32;
    const char *sw;
};

constexpr MaskSwitch kMask[] = {
    {0x1u | 0x4000u, false, "state"},
    {0x2u, false, "availableCap"},
    {0x4u, false, "consumedCap"},
    {0x8u, false, "currentOp"},
    {0x10u, false, "description"},
    {0x20u, false, "disks"},
    {0x40u, false, "diskType"},
    {0x80u, false, "luns"},
    {0x100u, false, "opState"},
    {0x200u, false, "opStatus"},
    {0x400u, false, "prcntOp"},
    {0x800u, false, "rawCap"},
    {0x1000u, false, "rtype"},
    {0x2000u, false, "prcntFullThreshold"},
    {0x8000u, false, "status"},
    {0x10000u, false, "subscribedCap"},
    {0x20000u, false, "userCap"},
    {0x40000u, false, "prcntFull"},
    {1u << 19, true, "rebalance"},
    {1u << 20, true, "lunAllocation"},
    {1u << 21, true, "snapshotAllocation"},
    {1u << 22, true, "metadataAllocation"},
    {1u << 23, true, "lunSubscribedCap"},
    {1u << 24, true, "snapshotSubscribedCap"},
    {1u << 25, true, "metadataSubscribedCap"},
    {1u << 26, true, "compressionSavings"},
    {1u << 27, true, "snapPoolFullThresholdEnabled"},
    {1u << 28, true, "snapPoolFullHWM"},
    {1u << 29, true, "snapPoolFullLWM"},
    {1u << 30, true, "snapPoolFullState"},
};

const char *const kSnapSpace[] = {"snapSpaceUsedThresholdEnabled", "snapSpaceUsedHWM", "snapSpaceUsedLWM",
                                  "snapSpaceUsedState"};

const MsgRow kErrorRows[] = {
    {"Could not retrieve: (Plenavo Feature)", -16895, msg_code},
    {"Feature software is not installed", -16895, msg_code},
    {"Inaccessible command", -16070, msg_code},
    {"This switch needs a value associated with it", -16070, msg_code},
    {"Cannot access device", -16025, msg_code},
    {"The offset switch is not supported for this subsytem", -16070, msg_code},
    {"Switch not supported", -16070, msg_code},
};

enum class Section { pool, tier, tier_disks, pool_disks };

struct Parse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_POOL *recs = nullptr;
    int count = 0;
    int room = 0; /* records allocated; grows by doubling so long listings stay linear */
    bool open = false;
    bool state_taken = false;
    Section section = Section::pool;
    LineState st;
    bool ended = false; /* an allocation failed */
};

// A conversion's status is the result, a later one replacing it.
void conv_status(Parse &p, int rc)
{
    p.st.result = rc;
    if (rc != 0)
        p.st.unexplained = 0;
}

void read_u32(Parse &p, char *value, uint32_t *out)
{
    char *cursor = value;
    uint32_t v = 0;
    const int rc = cilStrInt(p.ccb, &cursor, &v);
    conv_status(p, rc);
    if (rc == 0)
        *out = v;
}

void read_u64(Parse &p, char *value, uint64_t *out)
{
    char *cursor = value;
    uint64_t v = 0;
    const int rc = cilStrLL(p.ccb, &cursor, &v);
    conv_status(p, rc);
    if (rc == 0)
        *out = v;
}

void read_percent(Parse &p, char *value, uint32_t *out)
{
    uint32_t v = 0;
    const int rc = cilStrPercent(p.ccb, value, &v);
    conv_status(p, rc);
    if (rc == 0)
        *out = v;
}

void read_gb(Parse &p, const char *value, uint64_t *out)
{
    uint64_t v = 0;
    const int rc = cilStrBytesToBlocks(p.ccb, value, kUnitGb, &v);
    conv_status(p, rc);
    if (rc == 0)
        *out = v;
}

void copy_fixed(char *dst, size_t room, const char *src)
{
    std::snprintf(dst, room, "%s", src);
}

// An owned text, replacing an earlier one; none for an empty value.
bool own_text(char **dst, const char *src)
{
    if (*src == '\0')
        return true;
    const size_t len = std::strlen(src) + 1;
    char *copy = static_cast<char *>(std::malloc(len));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, src, len);
    std::free(*dst);
    *dst = copy;
    return true;
}

// 0, or the allocator's code (nothing added).
int add_disk(const char *line, T_ZUB_CIL_DISK_POS **list, uint32_t *count, bool *added)
{
    *added = false;
    T_ZUB_CIL_DISK_POS d{};
    if (!parse_disk_line(line, &d))
        return 0;
    const int rc = cilRealloc(reinterpret_cast<void **>(list), static_cast<int>(*count), static_cast<int>(*count) + 1,
                              sizeof(T_ZUB_CIL_DISK_POS));
    if (rc != 0) {
        std::free(d.name);
        return rc;
    }
    (*list)[(*count)++] = d;
    *added = true;
    return 0;
}

bool open_record(Parse &p, const char *name, bool thin)
{
    if (p.count == p.room) {
        const int room = p.room < 8 ? 8 : 2 * p.room;
        if (cilRealloc(reinterpret_cast<void **>(&p.recs), p.room, room, sizeof(T_ZUB_CIL_POOL)) != 0)
            return false;
        p.room = room;
    }
    T_ZUB_CIL_POOL *r = &p.recs[p.count++];
    r->current_op = static_cast<T_ZUB_CIL_POOL_OP *>(std::calloc(1, sizeof(T_ZUB_CIL_POOL_OP)));
    if (r->current_op == nullptr)
        return false;
    if (thin) {
        r->thin = static_cast<T_ZUB_CIL_POOL_THIN *>(std::calloc(1, sizeof(T_ZUB_CIL_POOL_THIN)));
        if (r->thin == nullptr)
            return false;
    }
    copy_fixed(r->pool_name, sizeof r->pool_name, name);
    r->thin_pool = thin ? 1 : 0;
    p.section = Section::pool;
    p.state_taken = false;
    p.open = true;
    return true;
}

void fail_alloc(Parse &p, int rc)
{
    p.st.result = rc;
    p.ended = true;
}

// One packed, non-empty line.
void parse_line(Parse &p, char *line)
{
    auto after = [&](const char *label) -> char * {
        char *at = cilFindSubstring(line, label);
        return at != nullptr ? at + std::strlen(label) : nullptr;
    };
    char *v = nullptr;
    if ((v = after("Thin Pool Name: ")) != nullptr || (v = after("Pool Name: ")) != nullptr) {
        const bool thin = cilFindSubstring(line, "Thin Pool Name: ") != nullptr;
        if (!open_record(p, v, thin))
            fail_alloc(p, ZUB_CIL_RC_NULL_ARG);
        return;
    }
    if (!p.open) {
        const int row = op_match(kErrorRows, sizeof kErrorRows / sizeof kErrorRows[0], line);
        if (row >= 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            p.st.result = kErrorRows[row].code;
            p.st.unexplained = 0;
            return;
        }
        (void)parseCommonErrors(p.ccb, line, &p.st.status, &p.st.result, &p.st.unexplained);
        return;
    }
    T_ZUB_CIL_POOL *r = &p.recs[p.count - 1];
    const bool pool_level = p.section == Section::pool;
    const bool thin = r->thin != nullptr;

    if ((v = after("Thin Pool ID: ")) != nullptr || (v = after("Pool ID: ")) != nullptr)
        return read_u32(p, v, &r->pool_id);
    if (pool_level && (v = after("Raid Type: ")) != nullptr) {
        r->raid_type = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrRaidType3));
        return;
    }
    if ((v = after("Percent Full Threshold: ")) != nullptr)
        return read_u32(p, v, thin ? &r->thin->percent_full_threshold : &r->percent_full_threshold);
    if (pool_level && (v = after("Percent Subscribed: ")) != nullptr)
        return read_percent(p, v, thin ? &r->thin->percent_subscribed : &r->percent_subscribed);
    if ((v = after("Oversubscribed by (Blocks): ")) != nullptr)
        return read_u64(p, v, thin ? &r->thin->oversubscribed_by : &r->oversubscribed_by);
    if ((v = after("Total Subscribed Capacity (Blocks): ")) != nullptr)
        return read_u64(p, v, thin ? &r->thin->total_subscribed_capacity : &r->total_subscribed_capacity);
    if ((v = after("Description: ")) != nullptr) {
        copy_fixed(r->description, sizeof r->description, v);
        return;
    }
    if ((v = after("Disk Type: ")) != nullptr) {
        r->disk_type = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrDriveType));
        return;
    }
    // Only a line that begins with the label is the pool's own state: the
    // operation and auto-delete states may be printed before it.
    if (!p.state_taken && std::strncmp(line, "State: ", 7) == 0) {
        r->state = static_cast<uint32_t>(enum_key(p.ccb, line + 7, cilStrThinPoolState));
        p.state_taken = true;
        return;
    }
    if ((v = after("Current Operation: ")) != nullptr) {
        r->current_op->operation = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrOperName));
        return;
    }
    if ((v = after("Current Operation State: ")) != nullptr) {
        r->current_op->operation_state = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrOperState));
        return;
    }
    if ((v = after("Current Operation Status: ")) != nullptr) {
        if (!own_text(&r->current_op->operation_status, v))
            fail_alloc(p, ZUB_CALLOC_FAILURE);
        return;
    }
    if ((v = after("Status: ")) != nullptr) {
        if (!own_text(&r->status, v))
            fail_alloc(p, ZUB_CALLOC_FAILURE);
        return;
    }
    if ((v = after("Current Operation Percent Completed: ")) != nullptr)
        return read_u32(p, v, &r->current_op->percent_completed);

    struct Blocks {
        const char *label;
        uint64_t T_ZUB_CIL_POOL::*field;
    };
    static const Blocks blocks[] = {
        {"Raw Capacity (Blocks): ", &T_ZUB_CIL_POOL::raw_capacity},
        {"User Capacity (Blocks): ", &T_ZUB_CIL_POOL::user_capacity},
        {"Consumed Capacity (Blocks): ", &T_ZUB_CIL_POOL::consumed_capacity},
        {"Available Capacity (Blocks): ", &T_ZUB_CIL_POOL::available_capacity},
        {"LUN Allocation (Blocks): ", &T_ZUB_CIL_POOL::lun_allocation},
        {"Snapshot Allocation (Blocks): ", &T_ZUB_CIL_POOL::snapshot_allocation},
        {"Metadata Allocation (Blocks): ", &T_ZUB_CIL_POOL::metadata_allocation},
        {"LUN Subscribed Capacity (Blocks): ", &T_ZUB_CIL_POOL::lun_subscribed_capacity},
        {"Snapshot Subscribed Capacity (Blocks): ", &T_ZUB_CIL_POOL::snapshot_subscribed_capacity},
        {"Metadata Subscribed Capacity (Blocks): ", &T_ZUB_CIL_POOL::metadata_subscribed_capacity},
        {"Compression Savings (Blocks): ", &T_ZUB_CIL_POOL::compression_savings},
    };
    for (const Blocks &b : blocks)
        if ((v = after(b.label)) != nullptr)
            return read_u64(p, v, &(r->*b.field));
    if ((v = after("KIRN Cache: ")) != nullptr) {
        r->kirn_cache = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrEnaDis));
        return;
    }
    static const char *const pool_gbs[] = {"Raw Capacity (GBs): ", "User Capacity (GBs): ", "Consumed Capacity (GBs): ",
                                           "Available Capacity (GBs): "};
    if (pool_level)
        for (const char *label : pool_gbs)
            if (cilFindSubstring(line, label) != nullptr)
                return;
    static const char *const any_gbs[] = {
        "Total Subscribed Capacity (GBs): ",    "Oversubscribed by (GBs): ",
        "LUN Allocation (GBs): ",               "Snapshot Allocation (GBs): ",
        "Metadata Allocation (GBs): ",          "LUN Subscribed Capacity (GBs): ",
        "Snapshot Subscribed Capacity (GBs): ", "Metadata Subscribed Capacity (GBs): ",
        "Compression Savings (GBs): ",
    };
    for (const char *label : any_gbs)
        if (cilFindSubstring(line, label) != nullptr)
            return;
    if ((v = after("Auto-Tiering: ")) != nullptr) {
        r->auto_tiering = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrAutoTieringRelocType));
        return;
    }
    if ((v = after("Tier Name: ")) != nullptr) {
        if (cilRealloc(reinterpret_cast<void **>(&r->tiers), static_cast<int>(r->tier_count),
                       static_cast<int>(r->tier_count) + 1, sizeof(T_ZUB_CIL_POOL_TIER)) != 0)
            return fail_alloc(p, ZUB_CIL_RC_NULL_ARG);
        T_ZUB_CIL_POOL_TIER *t = &r->tiers[r->tier_count++];
        const size_t len = std::strlen(v) + 1;
        t->tier_name = static_cast<char *>(std::malloc(len));
        if (t->tier_name == nullptr)
            return fail_alloc(p, ZUB_CIL_RC_NULL_ARG);
        std::memcpy(t->tier_name, v, len);
        p.section = Section::tier;
        return;
    }
    T_ZUB_CIL_POOL_TIER *t = r->tier_count > 0 ? &r->tiers[r->tier_count - 1] : nullptr;
    if (p.section == Section::tier && t != nullptr) {
        struct TierGb {
            const char *label;
            uint64_t T_ZUB_CIL_POOL_TIER::*field;
        };
        static const TierGb gbs[] = {
            {"User Capacity (GBs): ", &T_ZUB_CIL_POOL_TIER::user_capacity},
            {"Consumed Capacity (GBs): ", &T_ZUB_CIL_POOL_TIER::consumed_capacity},
            {"Available Capacity (GBs): ", &T_ZUB_CIL_POOL_TIER::available_capacity},
        };
        static const TierGb targets[] = {
            {"Data Targeted for Higher Tier (GBs): ", &T_ZUB_CIL_POOL_TIER::data_to_higher_tier},
            {"Data Targeted for Lower Tier (GBs): ", &T_ZUB_CIL_POOL_TIER::data_to_lower_tier},
            {"Data Targeted Within Tier (GBs): ", &T_ZUB_CIL_POOL_TIER::data_within_tier},
        };
        if ((v = after("Raid Type: ")) != nullptr) {
            t->raid_type = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrRaidType3));
            return;
        }
        for (const TierGb &g : gbs)
            if ((v = after(g.label)) != nullptr)
                return read_gb(p, v, &(t->*g.field));
        if ((v = after("Percent Subscribed: ")) != nullptr)
            return read_percent(p, v, &t->percent_subscribed);
        for (const TierGb &g : targets)
            if ((v = after(g.label)) != nullptr)
                return read_gb(p, v, &(t->*g.field));
        if (cilFindSubstring(line, "Disks (Type):") != nullptr) {
            p.section = Section::tier_disks;
            return;
        }
    }
    if (p.section == Section::tier_disks && t != nullptr && cilFindSubstring(line, "Bus") != nullptr) {
        bool added = false;
        const int rc = add_disk(line, &t->disks, &t->disk_count, &added);
        if (rc != 0) {
            p.st.status = rc;
            p.ended = true;
            return;
        }
        if (added) {
            char *close = std::strchr(line, ')');
            if (close != nullptr)
                *close = '\0';
            char *open = std::strchr(line, '(');
            if (open != nullptr && open[1] != '\0')
                t->drive_type_mask |= static_cast<uint32_t>(enum_key(p.ccb, open + 1, cilStrDriveType));
        }
        return;
    }
    if (cilFindSubstring(line, "Disks:") != nullptr) {
        p.section = Section::pool_disks;
        return;
    }
    if (p.section == Section::pool_disks && cilFindSubstring(line, "Bus") != nullptr) {
        bool added = false;
        const int rc = add_disk(line, &r->disks, &r->disk_count, &added);
        if (rc != 0) {
            p.st.status = rc;
            p.ended = true;
        }
        return;
    }
    if ((v = after("LUNs: ")) != nullptr) {
        int n = static_cast<int>(r->lun_count);
        const int rc = getArrayGeneric(p.ccb, v, &n, &r->lun_numbers);
        r->lun_count = static_cast<uint32_t>(n);
        conv_status(p, rc);
        p.section = Section::pool;
        return;
    }
    struct Tail {
        const char *label;
        int kind; /* 0 integer, 1 on/off key, 2 auto-delete state key */
        uint32_t T_ZUB_CIL_POOL::*field;
    };
    static const Tail tail[] = {
        {"Rebalance Percent Complete: ", 0, &T_ZUB_CIL_POOL::rebalance_percent_complete},
        {"Percent Full: ", 0, &T_ZUB_CIL_POOL::percent_full},
        {"Auto-Delete Pool Full Threshold Enabled: ", 1, &T_ZUB_CIL_POOL::pool_full_auto_delete},
        {"Auto-Delete Pool Full High Watermark: ", 0, &T_ZUB_CIL_POOL::pool_full_high_watermark},
        {"Auto-Delete Pool Full Low Watermark: ", 0, &T_ZUB_CIL_POOL::pool_full_low_watermark},
        {"Auto-Delete Pool Full State: ", 2, &T_ZUB_CIL_POOL::pool_full_auto_delete_state},
        {"Auto-Delete Snapshot Space Used Threshold Enabled: ", 1, &T_ZUB_CIL_POOL::snap_space_auto_delete},
        {"Auto-Delete Snapshot Space Used High Watermark: ", 0, &T_ZUB_CIL_POOL::snap_space_high_watermark},
        {"Auto-Delete Snapshot Space Used Low Watermark: ", 0, &T_ZUB_CIL_POOL::snap_space_low_watermark},
        {"Auto-Delete Snapshot Space Used State: ", 2, &T_ZUB_CIL_POOL::snap_space_auto_delete_state},
    };
    for (const Tail &k : tail) {
        if ((v = after(k.label)) == nullptr)
            continue;
        if (k.kind == 0)
            read_u32(p, v, &(r->*k.field));
        else
            r->*k.field = static_cast<uint32_t>(enum_key(p.ccb, v, k.kind == 1 ? cilStrOnOffState : cilStrAutoDeleteState));
        return;
    }
    if (p.st.result == 0) {
        tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", kUnknownText);
        tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", line);
    }
}

void release_one(T_ZUB_CCB *ccb, const T_ZUB_CIL_POOL &r)
{
    auto *one = static_cast<T_ZUB_CIL_POOL *>(std::malloc(sizeof(T_ZUB_CIL_POOL)));
    if (one == nullptr)
        return;
    *one = r;
    ZUB_CilFreeStoragePoolList(ccb, one, 1);
}

bool dup_bytes(void **out, const void *in, size_t size)
{
    *out = nullptr;
    if (in == nullptr || size == 0)
        return true;
    *out = std::malloc(size);
    if (*out == nullptr)
        return false;
    std::memcpy(*out, in, size);
    return true;
}

bool dup_text(char **out, const char *in)
{
    return dup_bytes(reinterpret_cast<void **>(out), in, in != nullptr ? std::strlen(in) + 1 : 0);
}

bool dup_disks(T_ZUB_CIL_DISK_POS **out, const T_ZUB_CIL_DISK_POS *in, uint32_t n)
{
    if (!dup_bytes(reinterpret_cast<void **>(out), in, n * sizeof(T_ZUB_CIL_DISK_POS)))
        return false;
    bool ok = true;
    for (uint32_t i = 0; *out != nullptr && i < n; ++i)
        ok = dup_text(&(*out)[i].name, in[i].name) && ok;
    return ok;
}

// A copy of r that owns parts of its own (released whole on failure).
bool deep_copy(T_ZUB_CCB *ccb, const T_ZUB_CIL_POOL &r, T_ZUB_CIL_POOL *out)
{
    *out = r;
    out->disks = nullptr;
    out->lun_numbers = nullptr;
    out->thin = nullptr;
    out->current_op = nullptr;
    out->tiers = nullptr;
    out->status = nullptr;
    bool ok = dup_disks(&out->disks, r.disks, r.disk_count) &&
              dup_bytes(reinterpret_cast<void **>(&out->lun_numbers), r.lun_numbers, r.lun_count * sizeof(int32_t)) &&
              dup_bytes(reinterpret_cast<void **>(&out->thin), r.thin, sizeof(T_ZUB_CIL_POOL_THIN)) &&
              dup_bytes(reinterpret_cast<void **>(&out->current_op), r.current_op, sizeof(T_ZUB_CIL_POOL_OP)) &&
              dup_text(&out->status, r.status);
    if (ok && out->current_op != nullptr) {
        out->current_op->operation_status = nullptr;
        ok = dup_text(&out->current_op->operation_status, r.current_op->operation_status);
    }
    if (ok && r.tier_count > 0 && r.tiers != nullptr) {
        ok = dup_bytes(reinterpret_cast<void **>(&out->tiers), r.tiers, r.tier_count * sizeof(T_ZUB_CIL_POOL_TIER));
        for (uint32_t i = 0; ok && i < r.tier_count; ++i) {
            out->tiers[i].tier_name = nullptr;
            out->tiers[i].disks = nullptr;
        }
        for (uint32_t i = 0; ok && i < r.tier_count; ++i)
            ok = dup_text(&out->tiers[i].tier_name, r.tiers[i].tier_name) &&
                 dup_disks(&out->tiers[i].disks, r.tiers[i].disks, r.tiers[i].disk_count);
    }
    if (!ok) {
        if (out->tiers == nullptr)
            out->tier_count = 0;
        release_one(ccb, *out);
        std::memset(out, 0, sizeof *out);
    }
    return ok;
}

void detach(T_ZUB_CIL_POOL &r)
{
    r.disks = nullptr;
    r.lun_numbers = nullptr;
    r.thin = nullptr;
    r.current_op = nullptr;
    r.tiers = nullptr;
    r.status = nullptr;
    r.disk_count = r.lun_count = r.tier_count = 0;
}

int select_pools(T_ZUB_CCB *ccb, T_ZUB_CIL_POOL *parsed, int parsed_count, const char *const *names, int requested,
                 T_ZUB_CIL_POOL **out)
{
    *out = nullptr;
    auto *sel = static_cast<T_ZUB_CIL_POOL *>(std::calloc(static_cast<size_t>(requested), sizeof(T_ZUB_CIL_POOL)));
    if (sel == nullptr) {
        ZUB_CilFreeStoragePoolList(ccb, parsed, parsed_count);
        return ZUB_CALLOC_FAILURE;
    }
    std::vector<char> used(static_cast<size_t>(parsed_count), 0);
    int rc = 0;
    for (int i = 0; i < requested; ++i) {
        if (names[i] == nullptr)
            continue;
        for (int j = 0; j < parsed_count; ++j) {
            if (std::strcmp(parsed[j].pool_name, names[i]) != 0)
                continue;
            if (!used[static_cast<size_t>(j)]) {
                used[static_cast<size_t>(j)] = 1;
                sel[i] = parsed[j];
            } else if (!deep_copy(ccb, parsed[j], &sel[i])) {
                rc = ZUB_CALLOC_FAILURE;
            }
            break;
        }
    }
    // The moved parts now belong to the output.
    for (int j = 0; j < parsed_count; ++j)
        if (used[static_cast<size_t>(j)])
            detach(parsed[j]);
    ZUB_CilFreeStoragePoolList(ccb, parsed, parsed_count);
    if (rc != 0) {
        ZUB_CilFreeStoragePoolList(ccb, sel, requested);
        return rc;
    }
    *out = sel;
    return 0;
}

} // namespace

uint32_t cil_core_sw_level(const T_ZUB_CCB *ccb)
{
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(ccb->array_revision_text, "%d.%d.%d.%d", &a, &b, &c, &d) != 4 || a <= 4)
        return 0;
    return static_cast<uint32_t>(a) << 16 | static_cast<uint32_t>(b / 10) << 8 | static_cast<uint32_t>(d);
}

void build_storage_pool_list(const T_ZUB_CCB *ccb, uint32_t mask, uint32_t features, uint32_t snap_mask,
                             std::string *out)
{
    const uint32_t rev = ccb->array_revision;
    const bool from_7_30 = rev >= CIL_REV(7, 30, 0);
    const bool from_7_32 = rev >= CIL_REV(7, 32, 0);
    std::string attrs;
    if (mask != 0 && mask != kDefaultMask) {
        for (const MaskSwitch &m : kMask) {
            if ((mask & m.bits) == 0 || (m.from_7_32 && !from_7_32))
                continue;
            attrs += " -";
            attrs += m.sw;
            attrs += ' ';
        }
        for (int bit = 0; from_7_32 && bit < 4; ++bit) {
            if ((snap_mask & (1u << bit)) == 0)
                continue;
            attrs += " -";
            attrs += kSnapSpace[bit];
            attrs += ' ';
        }
    }
    std::string &cmd = *out;
    if (!attrs.empty()) {
        cmd = "storagepool -list  " + attrs;
    } else if (!from_7_30) {
        cmd = kDefaultOld;
    } else {
        cmd = std::string(kDefaultOld) + " -prcntFull";
        if (from_7_32)
            cmd += std::string(" -capacities ") + kSnapSwitches;
    }
    if (from_7_30)
        cmd += " -tiers";
    if ((features & 0x2u) != 0) {
        cmd += " -autoTiering";
        if (from_7_32 && cil_core_sw_level(ccb) > kLoadBalanceLevel)
            cmd += " -loadBalance";
    }
    if ((features & 0x1u) != 0)
        cmd += " -kirncache";
    if (attrs.empty() && from_7_32)
        cmd += " -rebalance";
    if (from_7_32)
        cmd += " -showFileSystemLUNs";
}

int parse_pool_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, const char *const *names, int name_count,
                       T_ZUB_CIL_POOL **records, int32_t *count, int output_mode)
{
    Parse p;
    p.ccb = ccb;
    const int kind = output_mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.st.status, [&p](char *line) { parse_line(p, line); },
            [&p] { return p.ended; }))
        return kRcLineBuffer;
    *records = nullptr;
    *count = 0;
    if (p.st.unexplained == 1)
        p.st.status = ZUB_CIL_RC_NO_DATA;
    const int rc = p.st.result != 0 ? p.st.result : p.st.status;
    if (rc != 0) {
        ZUB_CilFreeStoragePoolList(ccb, p.recs, p.count);
        return rc;
    }
    if (names == nullptr || name_count <= 0) {
        *records = p.recs;
        *count = p.count;
        return 0;
    }
    T_ZUB_CIL_POOL *sel = nullptr;
    const int sel_rc = select_pools(ccb, p.recs, p.count, names, name_count, &sel);
    if (sel_rc != 0)
        return sel_rc;
    *records = sel;
    *count = name_count;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int StoragePoolListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, const char *const *names, int name_count,
                                T_ZUB_CIL_POOL **records, int32_t *count, int output_mode)
{
    int rc = ZUB_CIL_RC_NULL_ARG;
    if (records != nullptr && count != nullptr && ccb != nullptr)
        rc = parse_pool_listing(ccb, text, stream, names, name_count, records, count, output_mode);
    zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "StoragePoolListOutputParser", rc);
    return rc;
}

int ZUB_CilStoragePoolList_na(T_ZUB_CCB *ccb, const char *const *names, int32_t name_count, uint32_t mask,
                              void **records, int32_t *count, uint32_t features, uint32_t snap_mask)
{
    static const char name[] = "ZUB_CilStoragePoolList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        std::string text;
        build_storage_pool_list(ccb, mask, features, snap_mask, &text);
        Line cmd;
        cmd.lit(text);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = kPoolGroup;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        T_ZUB_CIL_POOL *parsed = nullptr;
        int32_t n = 0;
        rc = parse_pool_listing(ccb, run.text, run.stream, names, name_count, &parsed, &n, run.kind);
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0) {
                rc = check_and_set_for_signals(exit_status, rc);
                if (rc != 0) {
                    ZUB_CilFreeStoragePoolList(ccb, parsed, n);
                    parsed = nullptr;
                    n = 0;
                }
            }
        }
        std::free(run.text);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        *records = parsed;
        *count = n;
        return 0;
    });
}

} // extern "C"
