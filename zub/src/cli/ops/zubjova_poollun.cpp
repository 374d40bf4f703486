// zubjova_poollun.cpp - the pool-LUN ("lun -list") and thin-LUN
// ("thinlun -list") listings: their commands per option bits, selection and
// revision, the pool-LUN block parser that is also the parallel parser's
// pool-LUN job, and the thin-LUN parser.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_poollun_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kPoolGroup = 5;
constexpr int kGrowStep = 50;
constexpr int kRcTierPercent = -16014;
constexpr int kRcNoLineBuffer = -16350;
constexpr uint64_t kLLUnset = 0x7FFFFFFFFFFFFFFFull;

const char kPoolUnknown[] = "ZUB_CilPoollunList_na read the following unknown line:";
const char kThinUnknown[] = "ZUB_CilThinlunList_na read the following unknown line:";

const char kPoolFull[] = "lun -list -aa -alOwner -at -userCap -consumedCap -default -drivetype -offset -rtype -state "
                         "-status -owner -poolName -uid -opDetails -isPoolLUN -isThinLUN -isPrivate -isCompressed "
                         "-featureData";
const char kPoolSnapFull[] = " -allowSnapAutoDelete -belongsToCG -snapMountPoints -primary -attachedSnapshot "
                             "-allowInbandSnapAttach";
const char kThinFull[] = "thinlun -list -aa -alOwner -at -consumedCap -default -opDetails -owner -poolName -rtype "
                         "-state -status -uid -userCap -offset";

// Switches of the option bits, in bit order; later: only from 7.32.0;
// snap: only with feature bit 2 as well.
struct OptionBit {
    uint32_t bit;
    const char *sw;
    bool later;
    bool snap;
};

constexpr OptionBit kPoolBits[] = {
    {0, "poolName", false, false},
    {1, "aa", false, false},
    {2, "alOwner", false, false},
    {3, "at", false, false},
    {4, "userCap", false, false},
    {5, "consumedCap", false, false},
    {6, "default", false, false},
    {7, "drivetype", false, false},
    {8, "offset", false, false},
    {9, "rtype", false, false},
    {10, "state", false, false},
    {11, "status", false, false},
    {12, "owner", false, false},
    {13, "uid", false, false},
    {14, "opDetails", false, false},
    {15, "isPoolLUN", false, false},
    {16, "isThinLUN", false, false},
    {17, "isPrivate", false, false},
    {18, "isCompressed", false, false},
    {19, "featureData", false, false},
    {20, "lunAllocation", true, false},
    {21, "snapshotAllocation", true, false},
    {22, "metadataAllocation", true, false},
    {23, "uncommittedAllocation", true, false},
    {25, "snapshotSubscribedCap", true, false},
    {26, "metadataSubscribedCap", true, false},
    {27, "compressionSavings", true, false},
    {28, "allowSnapAutoDelete", true, true},
    {29, "allowInbandSnapAttach", true, true},
    {30, "belongsToCG", true, true},
};
const char *const kPoolSnapBits[] = {"snapMountPoints", "primary", "attachedSnapshot"};

constexpr OptionBit kThinBits[] = {
    {0, "poolName", false, false}, {1, "aa", false, false},     {2, "alOwner", false, false},
    {3, "at", false, false},       {4, "userCap", false, false}, {5, "consumedCap", false, false},
    {6, "default", false, false},  {8, "rtype", false, false},   {9, "state", false, false},
    {10, "status", false, false},  {11, "owner", false, false},  {12, "uid", false, false},
    {13, "opDetails", false, false},
};

const MsgRow kErrorRows[] = {
    {"Could not retrieve: (Plenavo Feature)", -16895, msg_code},
    {"Feature software is not installed", -16895, msg_code},
    {"Unable to obtain storage system information", -16000, msg_code},
    {"Unsupported subsystem", -16000, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
};

bool full_set(uint32_t bits) { return bits == 0 || bits == 0x7fffffffu; }

// Each selected switch as " -name ", the way the option text carries its own blanks.
template <size_t N>
std::string option_text(const OptionBit (&bits)[N], uint32_t option_bits, bool later, bool snap)
{
    std::string out;
    for (const OptionBit &b : bits) {
        if ((option_bits & (1u << b.bit)) == 0 || (b.later && !later) || (b.snap && !snap))
            continue;
        out += std::string(" -") + b.sw + " ";
    }
    return out;
}

// The command before the selection, the selection, as "%s %s -l %u" and
// the like compose it; the name goes as one shell word.
void compose_selection(Line *out, const std::string &full, const char *word_before, const std::string &options,
                       const T_ZUB_CIL_OBJ_ID *sel, int32_t sel_switch)
{
    const bool selected = sel_switch == 1 && sel != nullptr && (sel->id_kind == 0 || sel->id_kind == 2);
    const std::string head = options.empty() ? full : std::string(word_before) + " " + options;
    if (!selected) {
        out->lit(sel_switch == 1 && sel != nullptr ? full : head);
        return;
    }
    out->lit(head);
    if (sel->id_kind == 0) {
        out->litf(" -l %u", sel->id_number);
        return;
    }
    char name[sizeof sel->id_name + 1] = {};
    std::memcpy(name, sel->id_name, sizeof sel->id_name);
    out->lit(" -name ").word(name);
}

// ---- the parse ------------------------------------------------------------------------------

enum class Conv : uint8_t {
    u32,          /* cilStrInt */
    ll,           /* cilStrLL */
    ll_consumed,  /* cilStrLL; the unconverted mark stored as 0 */
    offset,       /* decimal over the rest of the line */
    enumeration,  /* table key */
    uid,          /* 16 pairs, result unused */
    flag,         /* boolean rule with its false word */
    owned_text,   /* copied whole, none when empty */
    fixed_name,   /* a 68-byte name, cut at 67 */
    skip,         /* taken, nothing stored */
};

struct Rule {
    const char *label;
    Conv conv;
    bool in_op; /* the field lives in the current-operation record */
    size_t off;
    const T_ZUB_ENUM_TEXT *table;
    const char *false_word;
};

#define PL(m) false, offsetof(T_ZUB_CIL_POOLLUN, m)
#define TL(m) false, offsetof(T_ZUB_CIL_THINLUN, m)
#define OP(m) true, offsetof(T_ZUB_CIL_POOL_OP, m)

// Match 4 of the pool-LUN parse, in its order.
const Rule kPoolRules[] = {
    {"UID: ", Conv::uid, PL(uid), nullptr, nullptr},
    {"Allocation Owner: ", Conv::enumeration, PL(allocation_owner), cilStrSp0, nullptr},
    {"Default Owner: ", Conv::enumeration, PL(default_owner), cilStrSp0, nullptr},
    {"Auto-Assign Enabled: ", Conv::enumeration, PL(auto_assign), cilStrEnaDis, nullptr},
    {"User Capacity (Blocks): ", Conv::ll, PL(user_capacity), nullptr, nullptr},
    {"Consumed Capacity (Blocks): ", Conv::ll_consumed, PL(consumed_capacity), nullptr, nullptr},
    {"LUN Allocation (Blocks): ", Conv::ll, PL(lun_allocation), nullptr, nullptr},
    {"Snapshot Allocation (Blocks): ", Conv::ll, PL(snapshot_allocation), nullptr, nullptr},
    {"Metadata Allocation (Blocks): ", Conv::ll, PL(metadata_allocation), nullptr, nullptr},
    {"Uncommitted Allocation (Blocks): ", Conv::ll, PL(uncommitted_allocation), nullptr, nullptr},
    {"Snapshot Subscribed Capacity (Blocks): ", Conv::ll, PL(snapshot_subscribed_capacity), nullptr, nullptr},
    {"Metadata Subscribed Capacity (Blocks): ", Conv::ll, PL(metadata_subscribed_capacity), nullptr, nullptr},
    {"Compression Savings (Blocks): ", Conv::ll, PL(compression_savings), nullptr, nullptr},
    {"Raid Type: ", Conv::enumeration, PL(raid_type), cilStrRaidType3, nullptr},
    {"Offset: ", Conv::offset, PL(offset), nullptr, nullptr},
    {"Current State: ", Conv::enumeration, PL(current_state), cilStrPoolLunCurrState, nullptr},
    {"Is Faulted: ", Conv::flag, PL(faulted), nullptr, "FALSE"},
    {"Is Transitioning: ", Conv::flag, PL(transitioning), nullptr, "FALSE"},
    {"Is Pool LUN: ", Conv::flag, PL(pool_lun), nullptr, "NO"},
    {"Is Thin LUN: ", Conv::flag, PL(thin_lun), nullptr, "NO"},
    {"Is Private: ", Conv::flag, PL(is_private), nullptr, "NO"},
    {"Current Operation: ", Conv::enumeration, OP(operation), cilStrOperName, nullptr},
    {"Current Operation State: ", Conv::enumeration, OP(operation_state), cilStrOperState, nullptr},
    {"Current Operation Percent Completed: ", Conv::u32, OP(percent_completed), nullptr, nullptr},
    {"Current Operation Status: ", Conv::owned_text, OP(operation_status), nullptr, nullptr},
    {"Status: ", Conv::owned_text, PL(status), nullptr, nullptr},
    {"Tiering Policy: ", Conv::enumeration, PL(tiering_policy), cilStrAutoTierPolicy, nullptr},
    {"Initial Tier: ", Conv::enumeration, PL(initial_tier), cilStrInitTierPref, nullptr},
    {"Allocation Policy: ", Conv::enumeration, PL(allocation_policy), cilStrAllocPolicy, nullptr},
};

// The thin-LUN labels after the record openers, in their order.
const Rule kThinRules[] = {
    {"UID: ", Conv::uid, TL(uid), nullptr, nullptr},
    {"Allocation Owner: ", Conv::enumeration, TL(allocation_owner), cilStrSp0, nullptr},
    {"Default Owner: ", Conv::enumeration, TL(default_owner), cilStrSp0, nullptr},
    {"Auto-Assign Enabled: ", Conv::enumeration, TL(auto_assign), cilStrEnaDis, nullptr},
    {"User Capacity (Blocks): ", Conv::ll, TL(user_capacity), nullptr, nullptr},
    {"Consumed Capacity (Blocks): ", Conv::ll_consumed, TL(consumed_capacity), nullptr, nullptr},
    {"Raid Type: ", Conv::enumeration, TL(raid_type), cilStrRaidType3, nullptr},
    {"Offset: ", Conv::offset, TL(offset), nullptr, nullptr},
    {"Current State: ", Conv::enumeration, TL(current_state), cilStrThinDevCurrState, nullptr},
    {"Recovery State: ", Conv::enumeration, TL(recovery_state), cilStrThinRcyState, nullptr},
    {"Recovery Data State: ", Conv::owned_text, TL(recovery_data_state), nullptr, nullptr},
    {"Is Faulted: ", Conv::flag, TL(faulted), nullptr, "FALSE"},
    {"Is Transitioning: ", Conv::flag, TL(transitioning), nullptr, "FALSE"},
    {"Current Operation: ", Conv::enumeration, OP(operation), cilStrOperName, nullptr},
    {"Current Operation State: ", Conv::enumeration, OP(operation_state), cilStrOperState, nullptr},
    {"Current Operation Percent Completed: ", Conv::u32, OP(percent_completed), nullptr, nullptr},
};

#undef PL
#undef TL
#undef OP

struct Parse {
    T_ZUB_CCB *ccb = nullptr;
    bool thin = false;
    void *recs = nullptr;
    int count = 0;
    int room = 0;
    bool record_open = false;
    bool tiers_on = false;
    bool snap_on = false;
    T_ZUB_CIL_POOLLUN_TIER *last_tier = nullptr;
    LineState st;
    bool ended = false;
};

T_ZUB_CIL_POOLLUN *pool_rec(Parse &p)
{
    return p.count > 0 ? &static_cast<T_ZUB_CIL_POOLLUN *>(p.recs)[p.count - 1] : nullptr;
}
T_ZUB_CIL_THINLUN *thin_rec(Parse &p)
{
    return p.count > 0 ? &static_cast<T_ZUB_CIL_THINLUN *>(p.recs)[p.count - 1] : nullptr;
}

void fail_alloc(Parse &p)
{
    p.st.result = ZUB_CIL_RC_NULL_ARG;
    p.ended = true;
}

// A conversion's status is the result, a later one replacing it.
void conv_status(Parse &p, int rc)
{
    p.st.result = rc;
    if (rc != 0)
        p.st.unexplained = 0;
}

// A new zero-filled record with its current-operation record.
bool open_record(Parse &p)
{
    const size_t size = p.thin ? sizeof(T_ZUB_CIL_THINLUN) : sizeof(T_ZUB_CIL_POOLLUN);
    if (p.count == p.room) {
        const int step = p.thin ? 1 : kGrowStep;
        if (cilRealloc(&p.recs, p.room, p.room + step, static_cast<int>(size)) != 0)
            return false;
        p.room += step;
    }
    auto *op = static_cast<T_ZUB_CIL_POOL_OP *>(std::calloc(1, sizeof(T_ZUB_CIL_POOL_OP)));
    if (op == nullptr)
        return false;
    ++p.count;
    if (p.thin)
        thin_rec(p)->current_op = op;
    else
        pool_rec(p)->current_op = op;
    p.record_open = true;
    return true;
}

char *dup_or_none(const char *v, bool na_is_none)
{
    if (v[0] == '\0' || (na_is_none && std::strcmp(v, "N/A") == 0))
        return nullptr;
    return strdup(v);
}

void set_text(char **field, const char *v, bool na_is_none)
{
    std::free(*field);
    *field = dup_or_none(v, na_is_none);
}

uint8_t bool_rule(Parse &p, char *v, const char *false_word)
{
    cilUpCase(p.ccb, v);
    return std::strcmp(v, false_word) == 0 ? 0 : 1;
}

uint32_t yes_no_rule(Parse &p, char *v)
{
    cilUpCase(p.ccb, v);
    return std::strcmp(v, "N/A") == 0 || std::strcmp(v, "NO") == 0 ? 0 : 1;
}

void apply(Parse &p, char *base, T_ZUB_CIL_POOL_OP *op, const Rule &r, char *v)
{
    char *at = (r.in_op ? reinterpret_cast<char *>(op) : base) + r.off;
    switch (r.conv) {
    case Conv::u32: {
        char *cursor = v;
        uint32_t n = 0;
        const int rc = cilStrInt(p.ccb, &cursor, &n);
        conv_status(p, rc);
        if (rc == 0)
            std::memcpy(at, &n, sizeof n);
        break;
    }
    case Conv::ll:
    case Conv::ll_consumed: {
        char *cursor = v;
        uint64_t n = 0;
        conv_status(p, cilStrLL(p.ccb, &cursor, &n));
        if (r.conv == Conv::ll_consumed && n == kLLUnset)
            n = 0;
        std::memcpy(at, &n, sizeof n);
        break;
    }
    case Conv::offset: {
        uint64_t n = 0;
        conv_status(p, convert_char_uint64(v, static_cast<int>(std::strlen(v)), ZUB_RADIX_DECIMAL, &n));
        std::memcpy(at, &n, sizeof n);
        break;
    }
    case Conv::enumeration: {
        const uint32_t key = static_cast<uint32_t>(enum_key(p.ccb, v, r.table));
        std::memcpy(at, &key, sizeof key);
        break;
    }
    case Conv::uid:
        (void)cilStrUID(p.ccb, v, reinterpret_cast<uint8_t *>(at), 16);
        break;
    case Conv::flag:
        *reinterpret_cast<uint8_t *>(at) = bool_rule(p, v, r.false_word);
        break;
    case Conv::owned_text:
        set_text(reinterpret_cast<char **>(at), v, false);
        break;
    case Conv::fixed_name:
        std::snprintf(at, 68, "%s", v);
        break;
    case Conv::skip:
        break;
    }
}

char *after(char *line, const char *label)
{
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

// The tier rule: "Extreme Performance: 12.50%" is the tier with 12.
void tier_line(Parse &p, T_ZUB_CIL_POOLLUN *r, char *line)
{
    *std::strchr(line, '%') = '\0';
    if (r == nullptr)
        return;
    auto *t = static_cast<T_ZUB_CIL_POOLLUN_TIER *>(std::calloc(1, sizeof(T_ZUB_CIL_POOLLUN_TIER)));
    if (t == nullptr) {
        fail_alloc(p);
        return;
    }
    if (p.last_tier != nullptr)
        p.last_tier->next = t;
    else
        r->tiers = t;
    p.last_tier = t;
    ++r->tier_count;
    char *colon = std::strchr(line, ':');
    if (colon == nullptr)
        return;
    *colon = '\0';
    t->tier_name = strdup(line);
    // The percent starts two characters after the colon, when the line holds them.
    if (colon[1] == '\0' || colon[2] == '\0')
        return;
    const int rc = cilStrPercent(p.ccb, colon + 2, &t->percent);
    conv_status(p, rc);
    if (rc != 0) {
        p.st.result = kRcTierPercent;
        p.ended = true;
    }
}

void snap_line(Parse &p, T_ZUB_CIL_POOLLUN_SNAP *s, const char *label, char *v)
{
    if (s == nullptr)
        return;
    if (std::strcmp(label, "Snapshot Mount Points: ") == 0) {
        if (std::strcmp(v, "N/A") == 0)
            return;
        for (uint32_t i = 0; s->mount_points != nullptr && i < s->mount_point_count; ++i)
            std::free(s->mount_points[i]);
        std::free(s->mount_points);
        s->mount_points = nullptr;
        int n = 0;
        const int rc = getArrayofStrings(v, ",", &n, &s->mount_points);
        conv_status(p, rc);
        s->mount_point_count = s->mount_points != nullptr ? static_cast<uint32_t>(n) : 0;
    } else if (std::strcmp(label, "Consistency Group: ") == 0) {
        set_text(&s->consistency_group, v, true);
    } else if (std::strcmp(label, "Primary LUN: ") == 0) {
        set_text(&s->primary_lun, v, true);
    } else if (std::strcmp(label, "Attached Snapshot: ") == 0) {
        set_text(&s->attached_snapshot, v, true);
    } else {
        s->allow_inband_attach = yes_no_rule(p, v);
    }
}

void free_snap(T_ZUB_CIL_POOLLUN_SNAP *s)
{
    if (s == nullptr)
        return;
    T_ZUB_CIL_POOLLUN one{};
    one.snapshot = s;
    auto *arr = static_cast<T_ZUB_CIL_POOLLUN *>(std::malloc(sizeof one));
    if (arr == nullptr)
        return;
    *arr = one;
    ZUB_CilPoollunListFree(nullptr, arr, 1);
}

// The error texts, the common lines and the unknown-line trace.
void other_line(Parse &p, char *line, const char *unknown_text)
{
    const int row = op_match(kErrorRows, sizeof kErrorRows / sizeof kErrorRows[0], line);
    if (row >= 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        p.st.result = kErrorRows[row].code;
        p.st.unexplained = 0;
        return;
    }
    if (parseCommonErrors(p.ccb, line, &p.st.status, &p.st.result, &p.st.unexplained) != 0)
        return;
    if (p.st.result != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", unknown_text);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
}

void pool_line(Parse &p, char *line)
{
    char *v = nullptr;
    if ((v = after(line, "LOGICAL UNIT NUMBER ")) != nullptr) {
        if (!p.record_open && !open_record(p))
            return fail_alloc(p);
        apply(p, reinterpret_cast<char *>(pool_rec(p)), nullptr, {"", Conv::u32, false, 0, nullptr, nullptr}, v);
        p.tiers_on = false;
        p.snap_on = false;
        p.last_tier = nullptr;
        return;
    }
    T_ZUB_CIL_POOLLUN *r = pool_rec(p);
    if ((v = after(line, "Pool Name: ")) != nullptr) {
        p.record_open = false;
        if (r != nullptr)
            set_text(&r->pool_name, v, false);
        return;
    }
    if ((v = after(line, "Name: ")) != nullptr) {
        if (!p.record_open && !open_record(p))
            return fail_alloc(p);
        set_text(&pool_rec(p)->name, v, false);
        return;
    }
    for (const Rule &rule : kPoolRules) {
        if ((v = after(line, rule.label)) == nullptr)
            continue;
        p.record_open = false;
        if (r != nullptr)
            apply(p, reinterpret_cast<char *>(r), r->current_op, rule, v);
        return;
    }
    if (cilFindSubstring(line, "Tier Distribution:") != nullptr) {
        p.record_open = false;
        p.tiers_on = true;
        return;
    }
    if (p.tiers_on && std::strchr(line, '%') != nullptr) {
        p.record_open = false;
        return tier_line(p, r, line);
    }
    if ((v = after(line, "Is File System LUN: ")) != nullptr) {
        p.record_open = false;
        if (r != nullptr)
            r->file_system_lun = bool_rule(p, v, "NO");
        return;
    }
    if ((v = after(line, "Allow Snapshot Auto-Delete: ")) != nullptr) {
        p.record_open = false;
        if (r == nullptr)
            return;
        auto *s = static_cast<T_ZUB_CIL_POOLLUN_SNAP *>(std::calloc(1, sizeof(T_ZUB_CIL_POOLLUN_SNAP)));
        if (s == nullptr)
            return fail_alloc(p);
        free_snap(r->snapshot);
        r->snapshot = s;
        s->allow_auto_delete = yes_no_rule(p, v);
        p.snap_on = true;
        return;
    }
    if (p.snap_on) {
        for (const char *label : {"Snapshot Mount Points: ", "Consistency Group: ", "Primary LUN: ",
                                  "Attached Snapshot: ", "Allow Inband Snap Attach: "}) {
            if ((v = after(line, label)) == nullptr)
                continue;
            p.record_open = false;
            snap_line(p, r != nullptr ? r->snapshot : nullptr, label, v);
            return;
        }
    }
    other_line(p, line, kPoolUnknown);
}

void thin_line(Parse &p, char *line)
{
    char *v = nullptr;
    if ((v = after(line, "LOGICAL UNIT NUMBER ")) != nullptr) {
        if (!p.record_open && !open_record(p))
            return fail_alloc(p);
        apply(p, reinterpret_cast<char *>(thin_rec(p)), nullptr, {"", Conv::u32, false, 0, nullptr, nullptr}, v);
        return;
    }
    if (after(line, "Thin Pool Name: ") != nullptr) {
        p.record_open = false;
        return;
    }
    if ((v = after(line, "Name: ")) != nullptr) {
        if (!p.record_open && !open_record(p))
            return fail_alloc(p);
        apply(p, reinterpret_cast<char *>(thin_rec(p)), nullptr,
              {"", Conv::fixed_name, false, offsetof(T_ZUB_CIL_THINLUN, name), nullptr, nullptr}, v);
        return;
    }
    T_ZUB_CIL_THINLUN *r = thin_rec(p);
    for (const Rule &rule : kThinRules) {
        if ((v = after(line, rule.label)) == nullptr)
            continue;
        p.record_open = false;
        if (r != nullptr)
            apply(p, reinterpret_cast<char *>(r), r->current_op, rule, v);
        return;
    }
    other_line(p, line, kThinUnknown);
}

void free_records(Parse &p)
{
    if (p.thin)
        ZUB_CilThinlunListFree(p.ccb, static_cast<T_ZUB_CIL_THINLUN *>(p.recs), p.count);
    else
        ZUB_CilPoollunListFree(p.ccb, static_cast<T_ZUB_CIL_POOLLUN *>(p.recs), p.count);
    p.recs = nullptr;
    p.count = 0;
}

// The parse of one answer (or chunk): 0 with the records, else the code and nothing kept.
// *status receives the reader status.
int parse_listing(T_ZUB_CCB *ccb, bool thin, char *text, FILE *stream, int output_mode, void **records,
                  int32_t *count, int *status)
{
    *records = nullptr;
    *count = 0;
    Parse p;
    p.ccb = ccb;
    p.thin = thin;
    const int kind = output_mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.st.status,
            [&p, thin](char *line) { thin ? thin_line(p, line) : pool_line(p, line); }, [&p] { return p.ended; }))
        return kRcNoLineBuffer;
    if (p.st.unexplained == 1)
        p.st.result = ZUB_CIL_RC_NO_DATA;
    *status = p.st.status;
    const int rc = p.st.result != 0 ? p.st.result : p.st.status;
    if (rc != 0) {
        free_records(p);
        return rc;
    }
    *records = p.recs;
    *count = p.count;
    return 0;
}

// The parallel parser's pool-LUN job: a chunk in memory, or the stream
// handed as the parse argument.
int poollun_job(T_ZUB_CCB *ccb, char *text, void *parse_arg, T_ZUB_CIL_JOB_LIST *list, int source_kind)
{
    T_ZUB_CIL_POOLLUN *records = nullptr;
    int32_t count = 0;
    const bool in_text = source_kind == ZUB_CIL_SOURCE_TEXT;
    const int rc = PoollunListOutputParser_Job(ccb, in_text ? text : nullptr,
                                               in_text ? nullptr : static_cast<FILE *>(parse_arg), &records, &count,
                                               in_text ? 1 : 0);
    if (rc == 0) {
        list->records = records;
        list->record_count = count;
    }
    return rc;
}

[[maybe_unused]] const bool kInstalled = (install_poollun_job(), true);

bool check_places(const char *name, const char *count_name, void **records, int32_t *count)
{
    if (records == nullptr) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL list argument", name,
               ZUB_CIL_RC_NULL_ARG);
        return false;
    }
    if (count == nullptr) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL %s argument", name,
               ZUB_CIL_RC_NULL_ARG, count_name);
        return false;
    }
    return true;
}

OpDesc query(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = kPoolGroup;
    return op;
}

// Run an unread listing for the device load.
int start_unread(T_ZUB_CCB *ccb, const char *name, const Line &cmd, FILE **stream, char **text, int *kind)
{
    RunOut run;
    const int rc = op_execute(ccb, query(name), cmd, &run);
    if (rc != 0)
        return rc;
    *kind = run.kind;
    if (run.kind == ZUB_CIL_SOURCE_TEXT)
        *text = run.text;
    else
        *stream = run.stream;
    return 0;
}

} // namespace

void install_poollun_job() { (void)ZUB_CilSetJobParser(ZUB_CIL_LIST_POOLLUN, poollun_job); }

void build_poollun_list(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *sel, int32_t sel_switch, uint32_t option_bits,
                        uint32_t features, uint32_t snap_bits, Line *out)
{
    const uint32_t rev = ccb->array_revision;
    const bool from_7_30 = rev >= CIL_REV(7, 30, 0);
    const bool from_7_32 = rev >= CIL_REV(7, 32, 0);
    const bool snap = from_7_32 && (features & 0x4u) != 0;
    std::string options;
    if (!full_set(option_bits)) {
        options = option_text(kPoolBits, option_bits, from_7_32, snap);
        for (int i = 0; snap && i < 3; ++i)
            if ((snap_bits & (1u << i)) != 0)
                options += std::string(" -") + kPoolSnapBits[i] + " ";
    }
    std::string full = kPoolFull;
    if (from_7_32) {
        full += " -capacities";
        if ((features & 0x4u) != 0)
            full += kPoolSnapFull;
    }
    compose_selection(out, full, "lun -list ", options, sel, sel_switch);
    if (from_7_30)
        out->lit(" -initialTier -tiers");
    if ((features & 0x2u) != 0)
        out->lit(" -tieringPolicy");
    if (from_7_32)
        out->lit(" -showFileSystemLUNs -allocationPolicy");
}

void build_thinlun_list(const T_ZUB_CCB *, const T_ZUB_CIL_OBJ_ID *sel, int32_t sel_switch, uint32_t option_bits,
                        Line *out)
{
    std::string options;
    if (!full_set(option_bits))
        options = option_text(kThinBits, option_bits, false, false);
    compose_selection(out, kThinFull, "thinlun -list ", options, sel, sel_switch);
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int PoollunListOutputParser_Job(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_POOLLUN **records,
                                int32_t *count, int output_mode)
{
    if (records == nullptr || count == nullptr || ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    void *out = nullptr;
    int status = 0;
    const int rc = parse_listing(ccb, false, text, stream, output_mode, &out, count, &status);
    *records = static_cast<T_ZUB_CIL_POOLLUN *>(out);
    return rc;
}

int ThinlunOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_THINLUN **records, int32_t *count,
                        int output_mode)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    void *out = nullptr;
    int status = 0;
    const int rc = parse_listing(ccb, true, text, stream, output_mode, &out, count, &status);
    *records = static_cast<T_ZUB_CIL_THINLUN *>(out);
    return rc;
}

int ZUB_CilPoollunList_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selection, int32_t sel_switch,
                          uint32_t option_bits, void **records, int32_t *count, uint32_t features, uint32_t snap_bits)
{
    static const char name[] = "ZUB_CilPoollunList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (!check_places(name, "num_luns", records, count))
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        build_poollun_list(ccb, selection, sel_switch, option_bits, features, snap_bits, &cmd);
        RunOut run;
        int rc = op_execute(ccb, query(name), cmd, &run);
        if (rc != 0)
            return rc;
        if (run.stream == nullptr && run.text == nullptr)
            return 0;
        T_ZUB_CIL_JOB_LIST list{};
        T_ZUB_CIL_MT_RESULT holder{nullptr, nullptr, &list};
        rc = MultiThreadCommonParser(ccb, run.text, run.stream, &holder, run.kind, ZUB_CIL_LIST_POOLLUN);
        if (rc == 0 && list.records == nullptr && list.record_count > 0)
            rc = ZUB_CIL_RC_NO_DATA;
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            // An exit code stays ignored, but a CLI killed mid-listing must
            // not hand out its truncated list as a success.
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, 0);
        }
        std::free(run.text);
        if (rc != 0) {
            ZUB_CilPoollunListFree(ccb, static_cast<T_ZUB_CIL_POOLLUN *>(list.records), list.record_count);
            *records = nullptr;
            *count = 0;
            return rc;
        }
        *records = list.records;
        *count = list.record_count;
        return 0;
    });
}

int exe_PoollunList(T_ZUB_CCB *ccb, uint32_t features, FILE **stream, char **text, int *kind)
{
    static const char name[] = "exe_PoollunList";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || stream == nullptr || text == nullptr || kind == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        build_poollun_list(ccb, nullptr, 0, 0, features, 0, &cmd);
        return start_unread(ccb, name, cmd, stream, text, kind);
    });
}

int ZUB_CilThinlunList_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selection, int32_t sel_switch,
                          uint32_t option_bits, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilThinlunList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (!check_places(name, "num_metaluns", records, count))
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        build_thinlun_list(ccb, selection, sel_switch, option_bits, &cmd);
        RunOut run;
        int rc = op_execute(ccb, query(name), cmd, &run);
        if (rc != 0)
            return rc;
        if (run.stream == nullptr && run.text == nullptr)
            return 0;
        void *out = nullptr;
        int32_t n = 0;
        int status = 0;
        rc = parse_listing(ccb, true, run.text, run.stream, run.kind, &out, &n, &status);
        if (rc == kRcNoLineBuffer)
            status = 0;
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, status, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, 0);
        }
        std::free(run.text);
        if (rc != 0) {
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d", name, status);
            ZUB_CilThinlunListFree(ccb, static_cast<T_ZUB_CIL_THINLUN *>(out), n);
            *records = nullptr;
            *count = 0;
            return rc;
        }
        *records = out;
        *count = n;
        return 0;
    });
}

int exe_ThinlunList(T_ZUB_CCB *ccb, FILE **stream, char **text, int *kind)
{
    static const char name[] = "exe_ThinlunList";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || stream == nullptr || text == nullptr || kind == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        build_thinlun_list(ccb, nullptr, 0, 0, &cmd);
        return start_unread(ccb, name, cmd, stream, text, kind);
    });
}

} // extern "C"
