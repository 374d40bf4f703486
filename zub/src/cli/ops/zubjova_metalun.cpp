// zubjova_metalun.cpp - the metaLUN listing ("metalun -list"): its command
// per revision and request, the block parser that is also the parallel
// parser's metaLUN job, and the selection of the requested metaLUNs.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjova_metalun_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kMetalunGroup = 3;
constexpr int kGrowStep = 50;

const char kUnknownText[] = "ZUB_CilMetalunList_na read the following unknown line:";
const char kLongHead[] = "metalun -list -name -defaultowner -currentowner -state -canexpand -expansionrate  -percentexp "
                         "-totalusercap";
const char kLongTail[] = "-actualusercap -autoassign -isredundant -drivetype -elszm -bindoffset -rhist -whist -rwr "
                         "-brw -components -aac";

const MsgRow kErrorRows[] = {
    {"Unable to obtain storage system information", -16000, msg_code},
    {"Unsupported subsystem", -16000, msg_code},
    {"Cannot access device", -16071, msg_code},
};

struct Parse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_METALUN *recs = nullptr;
    int count = 0;
    int room = 0;
    bool identity = false;
    bool members_open = false; /* "LUNs:" seen for the last component */
    uint32_t member_limit = 0; /* its printed "Number of LUNs: " */
    LineState st;
    bool ended = false;
};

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

// A 64-bit token: the value up to the first of the stop characters.
void read_u64(Parse &p, const char *value, const char *stop, size_t most, uint64_t *out)
{
    std::string token(value, std::strcspn(value, stop));
    if (token.size() > most)
        token.resize(most);
    char *cursor = &token[0];
    uint64_t v = 0;
    const int rc = cilStrLL(p.ccb, &cursor, &v);
    conv_status(p, rc);
    *out = v;
}

void read_uid(Parse &p, const char *value, uint8_t *out)
{
    const int rc = cilStrUID(p.ccb, value, out, 16);
    conv_status(p, rc);
}

bool yes(const char *v) { return std::strcmp(v, "YES") == 0 || std::strcmp(v, "Yes") == 0 || std::strcmp(v, "yes") == 0; }

bool start_record(Parse &p)
{
    if (p.count == p.room) {
        if (cilRealloc(reinterpret_cast<void **>(&p.recs), p.room, p.room + kGrowStep, sizeof(T_ZUB_CIL_METALUN)) != 0)
            return false;
        p.room += kGrowStep;
    }
    T_ZUB_CIL_METALUN *r = &p.recs[p.count++];
    r->settings = static_cast<T_ZUB_CIL_METALUN_SETTINGS *>(std::calloc(1, sizeof(T_ZUB_CIL_METALUN_SETTINGS)));
    r->presets = static_cast<T_ZUB_CIL_METALUN_PRESETS *>(std::calloc(1, sizeof(T_ZUB_CIL_METALUN_PRESETS)));
    r->detail = static_cast<T_ZUB_CIL_METALUN_DETAIL *>(std::calloc(1, sizeof(T_ZUB_CIL_METALUN_DETAIL)));
    if (r->settings == nullptr || r->presets == nullptr || r->detail == nullptr)
        return false;
    r->settings->preset_word = 2;
    r->presets->word[0] = 0;
    r->presets->word[1] = 4;
    r->presets->word[2] = 2;
    p.identity = true;
    p.members_open = false;
    return true;
}

void release_components(T_ZUB_CIL_METALUN_DETAIL *d)
{
    for (uint32_t i = 0; d->components != nullptr && i < d->component_count; ++i)
        std::free(d->components[i].members);
    std::free(d->components);
    d->components = nullptr;
    d->component_count = 0;
}

void parse_line(Parse &p, char *line)
{
    auto after = [&](const char *label) -> char * {
        char *at = cilFindSubstring(line, label);
        return at != nullptr ? at + std::strlen(label) : nullptr;
    };
    char *v = nullptr;
    // Identity lines: consecutive ones describe one metaLUN.
    const char *const identity[] = {"MetaLUN Number: ", "MetaLUN Name: ", "MetaLUN WWN: "};
    for (int i = 0; i < 3; ++i) {
        if ((v = after(identity[i])) == nullptr)
            continue;
        if (i == 0)
            tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Processing Meta Lun %s", v - std::strlen(identity[0]));
        if (!p.identity && !start_record(p)) {
            p.st.result = ZUB_CIL_RC_NULL_ARG;
            p.ended = true;
            return;
        }
        T_ZUB_CIL_METALUN *r = &p.recs[p.count - 1];
        if (i == 0) {
            uint32_t n = 0;
            read_u32(p, v, &n);
            r->metalun_number = static_cast<int32_t>(n);
        } else if (i == 1) {
            std::snprintf(r->settings->metalun_name, sizeof r->settings->metalun_name, "%s", v);
        } else {
            read_uid(p, v, r->metalun_wwn);
        }
        return;
    }
    T_ZUB_CIL_METALUN *r = p.count > 0 ? &p.recs[p.count - 1] : nullptr;
    T_ZUB_CIL_METALUN_SETTINGS *s = r != nullptr ? r->settings : nullptr;
    T_ZUB_CIL_METALUN_DETAIL *d = r != nullptr ? r->detail : nullptr;
    // Each claimed line below ends the identity group; without a record it fills nothing.
    auto claim = [&]() { p.identity = false; };

    if ((v = after("Default Owner: ")) != nullptr) {
        claim();
        if (s != nullptr)
            s->default_owner = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrSp0));
        return;
    }
    if ((v = after("Auto-assign: ")) != nullptr) {
        claim();
        if (s != nullptr)
            s->auto_assign = yes(v) ? 1 : 0;
        return;
    }
    if ((v = after("Expansion Rate: ")) != nullptr) {
        claim();
        if (s != nullptr)
            s->expansion_rate = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrRaidPriority));
        return;
    }
    if ((v = after("Bind Offset: ")) != nullptr) {
        claim();
        if (s != nullptr)
            read_u64(p, v, "", 64, &s->bind_offset);
        return;
    }
    if ((v = after("Can metaLUN Be Expanded: ")) != nullptr) {
        claim();
        if (d != nullptr)
            d->can_expand = yes(v) ? 1 : 0;
        return;
    }
    if ((v = after("Current State: ")) != nullptr) {
        claim();
        if (d != nullptr)
            d->state = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrMetalunState));
        return;
    }
    if ((v = after("Current Owner: ")) != nullptr) {
        claim();
        if (d != nullptr)
            d->current_owner = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrSp0));
        return;
    }
    if ((v = after("Percent Expanded: ")) != nullptr) {
        claim();
        if (d != nullptr)
            read_u32(p, v, &d->percent_expanded);
        return;
    }
    if ((v = after("Total User Capacity (Blocks/Megabytes): ")) != nullptr) {
        claim();
        if (d != nullptr)
            read_u64(p, v, "/", 19, &d->total_user_capacity_blocks);
        return;
    }
    if ((v = after("Actual User Capacity (Blocks/Megabytes): ")) != nullptr) {
        claim();
        if (d != nullptr)
            read_u64(p, v, "/", 19, &d->actual_user_capacity_blocks);
        return;
    }
    if ((v = after("Auto-trespass: ")) != nullptr) {
        claim();
        if (d != nullptr)
            d->auto_trespass = yes(v) ? 1 : 0;
        return;
    }
    if ((v = after("Is Redundant: ")) != nullptr) {
        claim();
        if (d != nullptr)
            d->is_redundant = yes(v) ? 1 : 0;
        return;
    }
    if ((v = after("Drive Type: ")) != nullptr) {
        claim();
        if (d != nullptr)
            d->drive_type = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrDriveType));
        return;
    }
    if ((v = after("Element Size Multiplier: ")) != nullptr) {
        claim();
        if (s != nullptr)
            read_u32(p, v, &s->element_size_multiplier);
        return;
    }
    for (int dir = 0; dir < 2; ++dir) {
        const char *name = dir == 0 ? "Read" : "Write";
        for (int i = 0; i < 10; ++i) {
            char label[32];
            std::snprintf(label, sizeof label, "%s Histogram[%d]: ", name, i);
            if ((v = after(label)) == nullptr)
                continue;
            claim();
            if (d != nullptr)
                read_u32(p, v, dir == 0 ? &d->read_histogram[i] : &d->write_histogram[i]);
            return;
        }
        char label[32];
        std::snprintf(label, sizeof label, "%s Histogram Overflows: ", name);
        if ((v = after(label)) != nullptr) {
            claim();
            if (d != nullptr)
                read_u32(p, v, dir == 0 ? &d->read_histogram_overflows : &d->write_histogram_overflows);
            return;
        }
    }
    struct Wide {
        const char *label;
        uint64_t T_ZUB_CIL_METALUN_DETAIL::*field;
    };
    static const Wide totals[] = {
        {"Read Requests: ", &T_ZUB_CIL_METALUN_DETAIL::read_requests},
        {"Write Requests: ", &T_ZUB_CIL_METALUN_DETAIL::write_requests},
        {"Blocks Read: ", &T_ZUB_CIL_METALUN_DETAIL::blocks_read},
        {"Blocks Written: ", &T_ZUB_CIL_METALUN_DETAIL::blocks_written},
    };
    for (const Wide &w : totals) {
        if ((v = after(w.label)) == nullptr)
            continue;
        claim();
        if (d != nullptr)
            read_u64(p, v, "", 64, &(d->*w.field));
        return;
    }
    if (cilFindSubstring(line, "Components:") != nullptr) {
        claim();
        if (d != nullptr)
            release_components(d);
        p.members_open = false;
        return;
    }
    if ((v = after("Number of LUNs: ")) != nullptr) {
        claim();
        if (d == nullptr)
            return;
        if (cilRealloc(reinterpret_cast<void **>(&d->components), static_cast<int>(d->component_count),
                       static_cast<int>(d->component_count) + 1, sizeof(T_ZUB_CIL_METALUN_COMPONENT)) != 0) {
            p.st.result = ZUB_CIL_RC_NULL_ARG;
            p.ended = true;
            return;
        }
        ++d->component_count;
        // The printed count bounds the members; the array grows as they arrive.
        read_u32(p, v, &p.member_limit);
        p.members_open = false;
        return;
    }
    if (cilFindSubstring(line, "LUNs:") != nullptr) {
        claim();
        p.members_open = d != nullptr && d->component_count > 0;
        return;
    }
    T_ZUB_CIL_METALUN_COMPONENT *c =
        d != nullptr && d->component_count > 0 && p.members_open ? &d->components[d->component_count - 1] : nullptr;
    if ((v = after("LUN Number: ")) != nullptr) {
        claim();
        if (c == nullptr || c->member_count >= p.member_limit) {
            p.members_open = c != nullptr ? false : p.members_open;
            return;
        }
        if (cilRealloc(reinterpret_cast<void **>(&c->members), static_cast<int>(c->member_count),
                       static_cast<int>(c->member_count) + 1, sizeof(T_ZUB_CIL_METALUN_MEMBER)) != 0) {
            p.st.result = ZUB_CIL_RC_NULL_ARG;
            p.ended = true;
            return;
        }
        T_ZUB_CIL_METALUN_MEMBER *m = &c->members[c->member_count++];
        read_u32(p, v, &m->member_number);
        return;
    }
    T_ZUB_CIL_METALUN_MEMBER *m = c != nullptr && c->member_count > 0 ? &c->members[c->member_count - 1] : nullptr;
    if ((v = after("LUN Name: ")) != nullptr) {
        claim();
        if (m != nullptr)
            std::snprintf(m->member_name, sizeof m->member_name, "%s", v);
        return;
    }
    if ((v = after("LUN WWN: ")) != nullptr) {
        claim();
        if (m != nullptr)
            read_uid(p, v, m->member_wwn);
        return;
    }
    if ((v = after("RAID Type: ")) != nullptr) {
        claim();
        if (m != nullptr)
            m->member_raid_type = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrRaidType1));
        return;
    }
    struct PerSp {
        const char *label;
        uint64_t *(*at)(T_ZUB_CIL_METALUN_DETAIL *);
        int index;
    };
#define ML_AT(member) [](T_ZUB_CIL_METALUN_DETAIL *x) -> uint64_t * { return x->member; }
    static const PerSp per_sp[] = {
        {"Busy Ticks SPA: ", ML_AT(busy_ticks), 0},
        {"Busy Ticks SPB: ", ML_AT(busy_ticks), 1},
        {"Idle Ticks SPA: ", ML_AT(idle_ticks), 0},
        {"Idle Ticks SPB: ", ML_AT(idle_ticks), 1},
        {"Host Blocks Read SPA: ", ML_AT(host_blocks_read), 0},
        {"Host Blocks Read SPB: ", ML_AT(host_blocks_read), 1},
        {"Host Blocks Written SPA: ", ML_AT(host_blocks_written), 0},
        {"Host Blocks Written SPB: ", ML_AT(host_blocks_written), 1},
        {"Host Read Requests SPA: ", ML_AT(host_read_requests), 0},
        {"Host Read Requests SPB: ", ML_AT(host_read_requests), 1},
        {"Host Write Requests SPA: ", ML_AT(host_write_requests), 0},
        {"Host Write Requests SPB: ", ML_AT(host_write_requests), 1},
        {"Explicit Trespasses SPA: ", ML_AT(explicit_trespasses), 0},
        {"Explicit Trespasses SPB: ", ML_AT(explicit_trespasses), 1},
        {"Implicit Trespasses SPA: ", ML_AT(implicit_trespasses), 0},
        {"Implicit Trespasses SPB: ", ML_AT(implicit_trespasses), 1},
        {"Non-zero Request Count Arrivals: ", ML_AT(nonzero_arrivals), 0},
        {"Non-zero Request Count Arrivals SPA: ", ML_AT(nonzero_arrivals), 1},
        {"Non-zero Request Count Arrivals SPB: ", ML_AT(nonzero_arrivals), 2},
        {"Sum of Outstanding Requests: ", ML_AT(outstanding_requests), 0},
        {"Sum of Outstanding Requests SPA: ", ML_AT(outstanding_requests), 1},
        {"Sum of Outstanding Requests SPB: ", ML_AT(outstanding_requests), 2},
    };
#undef ML_AT
    for (const PerSp &k : per_sp) {
        if ((v = after(k.label)) == nullptr)
            continue;
        claim();
        if (d != nullptr)
            read_u64(p, v, " ", 64, &k.at(d)[k.index]);
        return;
    }
    const int row = op_match(kErrorRows, sizeof kErrorRows / sizeof kErrorRows[0], line);
    if (row >= 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        p.st.result = kErrorRows[row].code;
        p.st.unexplained = 0;
        return;
    }
    if (parseCommonErrors(p.ccb, line, &p.st.status, &p.st.result, &p.st.unexplained) != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", kUnknownText);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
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

// A copy of r with blocks, components and members of its own.
bool deep_copy(const T_ZUB_CIL_METALUN &r, T_ZUB_CIL_METALUN *out)
{
    *out = r;
    out->settings = nullptr;
    out->presets = nullptr;
    out->detail = nullptr;
    bool ok = dup_bytes(reinterpret_cast<void **>(&out->settings), r.settings, sizeof(T_ZUB_CIL_METALUN_SETTINGS)) &&
              dup_bytes(reinterpret_cast<void **>(&out->presets), r.presets, sizeof(T_ZUB_CIL_METALUN_PRESETS)) &&
              dup_bytes(reinterpret_cast<void **>(&out->detail), r.detail, sizeof(T_ZUB_CIL_METALUN_DETAIL));
    if (ok && out->detail != nullptr) {
        T_ZUB_CIL_METALUN_DETAIL *d = out->detail;
        d->components = nullptr;
        const uint32_t n = r.detail->component_count;
        ok = dup_bytes(reinterpret_cast<void **>(&d->components), r.detail->components,
                       n * sizeof(T_ZUB_CIL_METALUN_COMPONENT));
        if (!ok)
            d->component_count = 0;
        for (uint32_t i = 0; d->components != nullptr && i < n; ++i)
            d->components[i].members = nullptr;
        for (uint32_t i = 0; ok && d->components != nullptr && i < n; ++i)
            ok = dup_bytes(reinterpret_cast<void **>(&d->components[i].members), r.detail->components[i].members,
                           r.detail->components[i].member_count * sizeof(T_ZUB_CIL_METALUN_MEMBER));
    }
    if (!ok) {
        auto *one = static_cast<T_ZUB_CIL_METALUN *>(std::malloc(sizeof(T_ZUB_CIL_METALUN)));
        if (one != nullptr) {
            *one = *out;
            ZUB_CilMetalunListFree(nullptr, one, 1);
        }
        std::memset(out, 0, sizeof *out);
        out->metalun_number = -1;
    }
    return ok;
}

bool matches(const T_ZUB_CIL_METALUN &r, const T_ZUB_CIL_OBJ_ID &id)
{
    if (id.id_kind == 0)
        return r.metalun_number == static_cast<int32_t>(id.id_number);
    if (id.id_kind == 1)
        return std::memcmp(r.metalun_wwn, id.id_wwn, 16) == 0;
    return false;
}

int select_metaluns(T_ZUB_CIL_METALUN *parsed, int parsed_count, const T_ZUB_CIL_OBJ_ID *ids, int requested,
                    T_ZUB_CIL_METALUN **out)
{
    *out = nullptr;
    if (parsed_count == 1 && requested == 1 && ids[0].id_kind == 0)
        parsed[0].metalun_number = static_cast<int32_t>(ids[0].id_number);
    auto *sel =
        static_cast<T_ZUB_CIL_METALUN *>(std::calloc(static_cast<size_t>(requested), sizeof(T_ZUB_CIL_METALUN)));
    if (sel == nullptr) {
        ZUB_CilMetalunListFree(nullptr, parsed, parsed_count);
        return ZUB_CIL_RC_NULL_ARG;
    }
    std::vector<char> used(static_cast<size_t>(parsed_count), 0);
    int rc = 0;
    for (int i = 0; i < requested; ++i) {
        sel[i].metalun_number = -1;
        for (int j = 0; j < parsed_count; ++j) {
            if (!matches(parsed[j], ids[i]))
                continue;
            if (!used[static_cast<size_t>(j)]) {
                used[static_cast<size_t>(j)] = 1;
                sel[i] = parsed[j];
            } else if (!deep_copy(parsed[j], &sel[i])) {
                rc = ZUB_CIL_RC_NULL_ARG;
            }
            break;
        }
    }
    for (int j = 0; j < parsed_count; ++j) {
        if (!used[static_cast<size_t>(j)])
            continue;
        parsed[j].settings = nullptr;
        parsed[j].presets = nullptr;
        parsed[j].detail = nullptr;
    }
    ZUB_CilMetalunListFree(nullptr, parsed, parsed_count);
    if (rc != 0) {
        ZUB_CilMetalunListFree(nullptr, sel, requested);
        return rc;
    }
    *out = sel;
    return 0;
}

// The parallel parser's metaLUN job: a chunk in memory, or the stream
// handed as the parse argument.
int metalun_job(T_ZUB_CCB *ccb, char *text, void *parse_arg, T_ZUB_CIL_JOB_LIST *list, int source_kind)
{
    T_ZUB_CIL_METALUN *records = nullptr;
    int32_t count = 0;
    const bool in_text = source_kind == ZUB_CIL_SOURCE_TEXT;
    const int rc = MetaLunBasicOutputParser_Job(ccb, in_text ? text : nullptr,
                                                in_text ? nullptr : static_cast<FILE *>(parse_arg),
                                                static_cast<const T_ZUB_CIL_OBJ_ID *>(list->objects),
                                                list->object_count, &records, &count, in_text ? 1 : 0);
    if (rc == 0) {
        list->records = records;
        list->record_count = count;
    }
    return rc;
}

[[maybe_unused]] const bool kInstalled = (install_metalun_job(), true);

} // namespace

void install_metalun_job() { (void)ZUB_CilSetJobParser(ZUB_CIL_LIST_METALUN, metalun_job); }

void build_metalun_list(const T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *ids, int requested, bool loader,
                        std::string *out)
{
    const uint32_t rev = ccb->array_revision;
    std::string &cmd = *out;
    if ((rev & ~0xFFu) < CIL_REV(6, 26, 0)) {
        cmd = "metalun -list";
    } else {
        cmd = std::string(kLongHead) + (loader ? "      " : "  ") + kLongTail;
        if (rev >= CIL_REV(6, 29, 0) || ((rev & ~0xFFu) == CIL_REV(6, 26, 0) && (rev & 0xFFu) >= 30))
            cmd += " -nzrca -sor";
    }
    if (ids == nullptr || requested != 1)
        return;
    if (ids[0].id_kind == 0) {
        cmd += " -metalunnumber " + std::to_string(ids[0].id_number);
    } else {
        char uid[64] = {};
        cilUIDStr(const_cast<T_ZUB_CCB *>(ccb), ids[0].id_wwn, uid);
        cmd += std::string(" -metalunwwn ") + uid;
    }
}

int parse_metalun_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *ids, int requested,
                          T_ZUB_CIL_METALUN **records, int32_t *count, int output_mode)
{
    *records = nullptr;
    *count = 0;
    Parse p;
    p.ccb = ccb;
    const int kind = output_mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.st.status, [&p](char *line) { parse_line(p, line); },
            [&p] { return p.ended; }))
        return ZUB_CIL_RC_NULL_ARG;
    if (p.st.unexplained == 1 && p.st.result == 0)
        p.st.result = ZUB_CIL_RC_NO_DATA;
    const int rc = p.st.result != 0 ? p.st.result : p.st.status;
    if (rc != 0) {
        ZUB_CilMetalunListFree(ccb, p.recs, p.count);
        return rc;
    }
    if (ids == nullptr || requested <= 0) {
        *records = p.recs;
        *count = p.count;
        return 0;
    }
    T_ZUB_CIL_METALUN *sel = nullptr;
    const int sel_rc = select_metaluns(p.recs, p.count, ids, requested, &sel);
    if (sel_rc != 0)
        return sel_rc;
    *records = sel;
    *count = requested;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int MetaLunBasicOutputParser_Job(T_ZUB_CCB *ccb, char *text, FILE *stream, const T_ZUB_CIL_OBJ_ID *ids, int requested,
                                 T_ZUB_CIL_METALUN **records, int32_t *count, int output_mode)
{
    if (records == nullptr || count == nullptr || ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return parse_metalun_listing(ccb, text, stream, ids, requested, records, count, output_mode);
}

int ZUB_CilMetalunList_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *identifiers, int identifier_count, int, int,
                          void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilMetalunList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (records == nullptr) {
            if (count != nullptr)
                *count = 0;
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL list argument", name,
                   ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        if (count == nullptr) {
            *records = nullptr;
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL num_metaluns argument",
                   name, ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        *records = nullptr;
        *count = 0;
        std::string text;
        build_metalun_list(ccb, identifiers, identifier_count, false, &text);
        Line cmd;
        cmd.lit(text);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = kMetalunGroup;
        op.always_write = true; // the metaLUN listings serialise every start
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        if (run.stream == nullptr && run.text == nullptr)
            return 0;
        T_ZUB_CIL_JOB_LIST list{};
        list.objects = const_cast<T_ZUB_CIL_OBJ_ID *>(identifiers);
        list.object_count = identifiers != nullptr ? identifier_count : 0;
        T_ZUB_CIL_MT_RESULT holder{nullptr, &list, nullptr};
        rc = MultiThreadCommonParser(ccb, run.text, run.stream, &holder, run.kind, ZUB_CIL_LIST_METALUN);
        if (rc == 0 && list.records == nullptr && list.record_count > 0)
            rc = ZUB_CIL_RC_NO_DATA;
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, rc);
        }
        std::free(run.text);
        if (rc != 0) {
            ZUB_CilMetalunListFree(ccb, static_cast<T_ZUB_CIL_METALUN *>(list.records), list.record_count);
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        *records = list.records;
        *count = list.record_count;
        return 0;
    });
}

int exe_MetalunList(T_ZUB_CCB *ccb, FILE **stream, char **text, int *kind)
{
    return zub::framed("exe_MetalunList", __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || stream == nullptr || text == nullptr || kind == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        std::string composed;
        build_metalun_list(ccb, nullptr, 0, true, &composed);
        Line cmd;
        cmd.lit(composed);
        OpDesc op;
        op.name = "exe_MetalunList";
        op.poll = Poll::query;
        op.group = kMetalunGroup;
        op.always_write = true; // the metaLUN listings serialise every start
        RunOut run;
        const int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        *kind = run.kind;
        if (run.kind == ZUB_CIL_SOURCE_TEXT)
            *text = run.text;
        else
            *stream = run.stream;
        return 0;
    });
}

} // extern "C"

namespace {

using zub::cil::LineState;

struct InfoParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_METALUN_INFO *info;
    bool failed; /* the record could not be created */
};

void info_u32(T_ZUB_CCB *ccb, char *v, uint32_t *out)
{
    char *cursor = v;
    uint32_t n = 0;
    if (cilStrInt(ccb, &cursor, &n) == 0)
        *out = n;
}

void info_array(T_ZUB_CCB *ccb, char *v, uint32_t **array, uint32_t *count)
{
    std::free(*array);
    *array = nullptr;
    *count = 0;
    int n = 0;
    int32_t *got = nullptr;
    (void)getArrayGeneric(ccb, v, &n, &got);
    *array = reinterpret_cast<uint32_t *>(got);
    *count = got != nullptr && n > 0 ? static_cast<uint32_t>(n) : 0;
}

// The capability lines, before the error texts and the common lines.
bool info_line(void *context, char *line, LineState *st)
{
    auto &p = *static_cast<InfoParse *>(context);
    auto after = [&](const char *label) -> char * {
        char *at = cilFindSubstring(line, label);
        return at != nullptr ? at + std::strlen(label) : nullptr;
    };
    char *v = nullptr;
    if ((v = after("Can a LUN or a metaLUN be expanded on this system: ")) != nullptr) {
        if (p.info == nullptr)
            p.info = static_cast<T_ZUB_CIL_METALUN_INFO *>(std::calloc(1, sizeof(T_ZUB_CIL_METALUN_INFO)));
        if (p.info == nullptr) {
            p.failed = true;
            st->result = ZUB_CIL_RC_NULL_ARG;
            st->status = ZUB_CIL_RC_NULL_ARG; // ends the reading
            return true;
        }
        p.info->can_expand = yes(v) ? 1 : 0;
        return true;
    }
    T_ZUB_CIL_METALUN_INFO *r = p.info;
    struct Count {
        const char *label;
        uint32_t T_ZUB_CIL_METALUN_INFO::*member;
    };
    static const Count counts[] = {
        {"Number of metaLUNs in the system: ", &T_ZUB_CIL_METALUN_INFO::metalun_count},
        {"Maximum Number of metaLUNs per system: ", &T_ZUB_CIL_METALUN_INFO::max_metaluns},
    };
    for (const Count &c : counts) {
        if ((v = after(c.label)) == nullptr)
            continue;
        if (r != nullptr)
            info_u32(p.ccb, v, &(r->*c.member));
        return true;
    }
    if ((v = after("Luns that are participated in metaLUNs: ")) != nullptr) {
        if (r != nullptr)
            info_array(p.ccb, v, &r->member_luns, &r->member_lun_count);
        return true;
    }
    if ((v = after("Luns that are available for expansion: ")) != nullptr) {
        if (r != nullptr)
            info_array(p.ccb, v, &r->expandable_luns, &r->expandable_lun_count);
        return true;
    }
    static const Count limits[] = {
        {"Maximum Number of Components per metaLUN: ", &T_ZUB_CIL_METALUN_INFO::max_components},
        {"Maximum Number of LUNs per Component: ", &T_ZUB_CIL_METALUN_INFO::max_luns_per_component},
    };
    for (const Count &c : limits) {
        if ((v = after(c.label)) == nullptr)
            continue;
        if (r != nullptr)
            info_u32(p.ccb, v, &(r->*c.member));
        return true;
    }
    return false;
}

} // namespace

extern "C" {

int ZUB_CilMetalunGetInfo_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilMetalunGetInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        InfoParse p{ccb, nullptr, false};
        Line cmd;
        cmd.lit("metalun -info");
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = kMetalunGroup;
        op.rows = kErrorRows;
        op.row_count = sizeof kErrorRows / sizeof kErrorRows[0];
        op.hook = info_line;
        op.hook_context = &p;
        op.hook_first = true;
        const int rc = op_run(ccb, op, cmd);
        // "Not supported" ends the reading without the signal check: what
        // was read is handed out with its code.
        if (rc != 0 && rc != ZUB_CIL_RC_NOT_AVAILABLE) {
            ZUB_CilMetalunInfoFree(ccb, p.info);
            return rc;
        }
        *record = p.info;
        return rc;
    });
}

} // extern "C"
