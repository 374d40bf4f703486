// zubjova_rglist.cpp - the RAID-group listing ("getrg"): its command, the
// block parser shared by the query and the device load, and the selection
// of the requested groups.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_lun_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kDefaultMask = 0x7FFFFFFFu;
constexpr int kRcLineBuffer = -16350;
constexpr int kRcNotFound = -16083;
constexpr uint32_t kTraceLeave = 0x4000010u;

const char kUnknownText[] = "ZUB_CilRgBasic_na read the following unknown line:";
const char kDefaultList[] =
    "-type -tcap -lusc -legal -ucap -maxd -maxl -pod -prcntdf -prcntex -state -disks -exdisks -lunex -lunlist";

struct MaskSwitch {
    uint32_t bits;
    const char *sw;
};

constexpr MaskSwitch kMask[] = {
    {0x1 | 0x2, "-type"},     {0x4 | 0x100, "-legal"}, {0x8 | 0x200, "-lunlist"},   {0x10, "-maxd"},
    {0x20, "-maxl"},          {0x400, "-prcntdf"},     {0x800, "-prcntex"},         {0x1000, "-ucap"},
    {0x2000, "-lusc"},        {0x4000 | 0x8000, "-tcap"}, {0x10000, "-drivetype"}, {0x20000, "-pod"},
    {0x40000, "-state"},      {0x40 | 0x80000, "-disks"}, {0x80 | 0x100000, "-exdisks"}, {0x200000, "-lunex"},
};

const MsgRow kErrorRows[] = {
    {"Cannot access device", -16071, msg_code},
    {"RAIDGroup not supported on this system", -16087, msg_code},
    {"SP not found", -16077, msg_code},
    {"RAIDGroup not found", kRcNotFound, msg_code},
    {"RAIDGroup Not Found", kRcNotFound, msg_code},
};

bool drive_type_switch(T_ZUB_CCB *ccb)
{
    const int cli = client_rev2int(ccb); // an unknown version counts as new enough
    return cli >= 604 && ccb->array_revision >= CIL_REV(6, 4, 0);
}

enum class Mode { normal, state, expansion };

struct Parse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_RG *recs = nullptr;
    int count = 0;
    Mode mode = Mode::normal;
    LineState st;
    bool ended = false; /* a list or the array could not grow */
};

template <class T>
bool append(T **array, uint32_t *count, const T &value)
{
    if (cilRealloc(reinterpret_cast<void **>(array), static_cast<int>(*count), static_cast<int>(*count) + 1,
                   sizeof(T)) != 0)
        return false;
    (*array)[(*count)++] = value;
    return true;
}

bool add_disk(const char *line, T_ZUB_CIL_DISK_POS **list, uint32_t *count)
{
    T_ZUB_CIL_DISK_POS d{};
    if (!parse_disk_line(line, &d))
        return true;
    if (append(list, count, d))
        return true;
    std::free(d.name);
    return false;
}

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
    int rc = cilStrInt(p.ccb, &cursor, &v);
    conv_status(p, rc);
    if (rc == 0)
        *out = v;
}

void read_u64(Parse &p, const char *value, uint64_t *out)
{
    uint64_t v = 0;
    int rc = convert_char_uint64(value, static_cast<int>(std::strlen(value)), ZUB_RADIX_DECIMAL, &v);
    conv_status(p, rc);
    *out = v;
}

uint32_t key(Parse &p, const char *value, const T_ZUB_ENUM_TEXT *table)
{
    return static_cast<uint32_t>(enum_key(p.ccb, value, table));
}

bool power_block(T_ZUB_CIL_RG *r)
{
    if (r->power_saving == nullptr)
        r->power_saving = static_cast<T_ZUB_CIL_RG_POWER *>(std::calloc(1, sizeof(T_ZUB_CIL_RG_POWER)));
    return r->power_saving != nullptr;
}

// One packed, non-empty line.
void parse_line(Parse &p, char *line)
{
    T_ZUB_CIL_RG *r = p.count > 0 ? &p.recs[p.count - 1] : nullptr;
    auto after = [&](const char *label) -> char * {
        char *at = cilFindSubstring(line, label);
        return at != nullptr ? at + std::strlen(label) : nullptr;
    };
    char *v = nullptr;
    if ((v = after("RaidGroup ID: ")) != nullptr) {
        p.mode = Mode::normal;
        if (cilRealloc(reinterpret_cast<void **>(&p.recs), p.count, p.count + 1, sizeof(T_ZUB_CIL_RG)) != 0) {
            p.st.status = ZUB_CALLOC_FAILURE;
            p.ended = true;
            return;
        }
        r = &p.recs[p.count++];
        uint32_t id = 0;
        read_u32(p, v, &id);
        r->rg_id = static_cast<int32_t>(id);
        return;
    }
    struct Simple {
        const char *label;
        int kind; /* 0 u32, 1 u64, 2 key */
        size_t offset;
        const T_ZUB_ENUM_TEXT *table;
    };
#define RG_AT(member) offsetof(T_ZUB_CIL_RG, member)
    // Steps in order; the list labels are handled between them below.
    static const Simple head[] = {
        {"RaidGroup Type: ", 2, RG_AT(raid_type), cilStrRaidType0},
        {"Raw Capacity (Blocks): ", 1, RG_AT(raw_capacity_blocks), nullptr},
        {"Logical Capacity (Blocks): ", 1, RG_AT(logical_capacity_blocks), nullptr},
        {"Free contiguous group of unbound segments: ", 1, RG_AT(free_contiguous_blocks), nullptr},
    };
    static const Simple middle[] = {
        {"Free Capacity (Blocks,non-contiguous): ", 1, RG_AT(free_capacity_blocks), nullptr},
        {"Max Number of disks: ", 0, RG_AT(max_disks), nullptr},
        {"Max Number of luns: ", 0, RG_AT(max_luns), nullptr},
        {"Defrag/Expand priority: ", 2, RG_AT(priority), cilStrRaidPriority},
    };
#undef RG_AT
    auto simple = [&](const Simple *rows, size_t n) -> bool {
        for (size_t i = 0; i < n; ++i) {
            if ((v = after(rows[i].label)) == nullptr)
                continue;
            p.mode = Mode::normal;
            if (r == nullptr)
                return true;
            char *field = reinterpret_cast<char *>(r) + rows[i].offset;
            if (rows[i].kind == 0) {
                uint32_t x = 0;
                std::memcpy(&x, field, 4);
                read_u32(p, v, &x);
                std::memcpy(field, &x, 4);
            } else if (rows[i].kind == 1) {
                uint64_t x = 0;
                read_u64(p, v, &x);
                std::memcpy(field, &x, 8);
            } else {
                uint32_t x = key(p, v, rows[i].table);
                std::memcpy(field, &x, 4);
            }
            return true;
        }
        return false;
    };
    if (simple(head, sizeof head / sizeof head[0]))
        return;
    if ((v = after("Legal RAID types: ")) != nullptr) {
        p.mode = Mode::normal;
        if (r == nullptr)
            return;
        std::string rest(v);
        size_t at = 0;
        while (at <= rest.size()) {
            size_t blank = rest.find(' ', at);
            std::string token = rest.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
            if (!token.empty() && !append(&r->legal_raid_types, &r->legal_raid_type_count,
                                          key(p, token.c_str(), cilStrRaidType0))) {
                p.st.status = ZUB_CALLOC_FAILURE;
                p.ended = true;
                return;
            }
            if (blank == std::string::npos)
                break;
            at = blank + 1;
        }
        return;
    }
    if (simple(middle, sizeof middle / sizeof middle[0]))
        return;
    if ((v = after("Percent defragmented: ")) != nullptr) {
        p.mode = Mode::normal;
        if (r == nullptr)
            return;
        if (std::strcmp(v, "N/A") == 0)
            r->percent_defragmented = 0;
        else
            read_u32(p, v, &r->percent_defragmented);
        return;
    }
    if ((v = after("Percent expanded: ")) != nullptr) {
        p.mode = Mode::normal;
        if (r != nullptr)
            read_u32(p, v, &r->percent_expanded);
        return;
    }
    if ((v = after("RaidGroup State: ")) != nullptr) {
        if (r != nullptr)
            r->state = key(p, v, cilStrRgState);
        p.mode = Mode::state;
        return;
    }
    if (cilFindSubstring(line, "List of disks: ") != nullptr) {
        if (cilFindSubstring(line, "Bus") == nullptr)
            return;
        p.mode = Mode::normal;
        if (r != nullptr && !add_disk(line, &r->disk_list, &r->disk_count)) {
            p.st.status = ZUB_CALLOC_FAILURE;
            p.ended = true;
        }
        return;
    }
    // Before the disk lines: its first disk is on the label's own line.
    if ((v = after("Disk expanding onto:")) != nullptr) {
        // The packed line keeps one blank after the colon.
        if (*v == ' ')
            ++v;
        if (std::strcmp(v, "N/A") == 0) {
            p.mode = Mode::normal;
            return;
        }
        p.mode = Mode::expansion;
        if (r != nullptr && cilFindSubstring(line, "Bus") != nullptr &&
            !add_disk(line, &r->expansion_disk_list, &r->expansion_disk_count)) {
            p.st.status = ZUB_CALLOC_FAILURE;
            p.ended = true;
        }
        return;
    }
    // Only a line that reads as a disk is a disk line: a state continuation
    // such as "Busy" also holds "Bus".
    if (cilFindSubstring(line, "Bus") != nullptr) {
        T_ZUB_CIL_DISK_POS d{};
        if (parse_disk_line(line, &d)) {
            std::free(d.name);
            if (p.mode == Mode::state || r == nullptr)
                return;
            const bool ok = p.mode == Mode::expansion ? add_disk(line, &r->expansion_disk_list, &r->expansion_disk_count)
                                                      : add_disk(line, &r->disk_list, &r->disk_count);
            if (!ok) {
                p.st.status = ZUB_CALLOC_FAILURE;
                p.ended = true;
            }
            return;
        }
    }
    if ((v = after("Drive Type: ")) != nullptr) {
        p.mode = Mode::normal;
        if (r != nullptr)
            r->drive_type = key(p, v, cilStrDriveType);
        return;
    }
    if ((v = after("List of luns: ")) != nullptr) {
        p.mode = Mode::normal;
        if (r == nullptr || std::strcmp(v, "Not Available") == 0)
            return;
        char *cursor = v;
        while (*cursor >= '0' && *cursor <= '9') {
            char *end = nullptr;
            unsigned long n = std::strtoul(cursor, &end, 10);
            if (!append(&r->lun_numbers, &r->lun_count, static_cast<uint32_t>(n))) {
                p.st.status = ZUB_CALLOC_FAILURE;
                p.ended = true;
                return;
            }
            char *blank = std::strchr(end, ' ');
            if (blank == nullptr)
                break;
            cursor = blank + 1;
        }
        return;
    }
    if ((v = after("Lun Expansion enabled: ")) != nullptr) {
        p.mode = Mode::normal;
        if (r != nullptr)
            r->lun_expansion_enabled =
                std::strcmp(v, "YES") == 0 || std::strcmp(v, "Yes") == 0 || std::strcmp(v, "yes") == 0;
        return;
    }
    struct Power {
        const char *label;
        size_t offset;
        bool fresh;
    };
    static const Power power[] = {
        {"Power Savings Setting: ", offsetof(T_ZUB_CIL_RG_POWER, setting), true},
        {"RAID GROUP Power Savings Eligible: ", offsetof(T_ZUB_CIL_RG_POWER, eligible), false},
        {"Is RAID GROUP in Power Savings Mode: ", offsetof(T_ZUB_CIL_RG_POWER, in_standby), false},
    };
    for (const Power &pw : power) {
        if ((v = after(pw.label)) == nullptr)
            continue;
        p.mode = Mode::normal;
        if (r == nullptr)
            return;
        if (pw.fresh) {
            std::free(r->power_saving);
            r->power_saving = nullptr;
        }
        if (!power_block(r)) {
            p.st.status = ZUB_CALLOC_FAILURE;
            p.ended = true;
            return;
        }
        uint32_t k = key(p, v, cilStrPowerSavingMode);
        std::memcpy(reinterpret_cast<char *>(r->power_saving) + pw.offset, &k, 4);
        return;
    }
    if (p.mode == Mode::state) {
        if (r != nullptr)
            r->state |= key(p, line, cilStrRgState);
        return;
    }
    int row = op_match(kErrorRows, sizeof kErrorRows / sizeof kErrorRows[0], line);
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

// Read the whole output: 0 or the code, with the records (released on failure).
int parse_all(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_RG **records, int32_t *count)
{
    *records = nullptr;
    *count = 0;
    Parse p;
    p.ccb = ccb;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.st.status, [&p](char *line) { parse_line(p, line); },
            [&p] { return p.ended; }))
        return kRcLineBuffer;
    if (p.st.unexplained == 1)
        p.st.result = ZUB_CIL_RC_NO_DATA;
    const int rc = p.st.result != 0 ? p.st.result : p.st.status;
    if (rc != 0) {
        ZUB_CilFreeRg(ccb, p.recs, p.count);
        return rc;
    }
    *records = p.recs;
    *count = p.count;
    return 0;
}

template <class T>
bool dup_array(T **out, const T *in, uint32_t n)
{
    *out = nullptr;
    if (n == 0 || in == nullptr)
        return true;
    *out = static_cast<T *>(std::calloc(n, sizeof(T)));
    if (*out == nullptr)
        return false;
    std::memcpy(*out, in, n * sizeof(T));
    return true;
}

bool dup_disks(T_ZUB_CIL_DISK_POS **out, const T_ZUB_CIL_DISK_POS *in, uint32_t n)
{
    if (!dup_array(out, in, n))
        return false;
    for (uint32_t i = 0; *out != nullptr && i < n; ++i) {
        (*out)[i].name = nullptr;
        if (in[i].name != nullptr) {
            size_t len = std::strlen(in[i].name) + 1;
            (*out)[i].name = static_cast<char *>(std::malloc(len));
            if ((*out)[i].name == nullptr)
                return false;
            std::memcpy((*out)[i].name, in[i].name, len);
        }
    }
    return true;
}

// A copy of r that owns lists of its own (released whole on failure).
bool deep_copy(T_ZUB_CCB *ccb, const T_ZUB_CIL_RG &r, T_ZUB_CIL_RG *out)
{
    *out = r;
    out->legal_raid_types = out->lun_numbers = nullptr;
    out->disk_list = out->expansion_disk_list = nullptr;
    out->power_saving = nullptr;
    bool ok = dup_array(&out->legal_raid_types, r.legal_raid_types, r.legal_raid_type_count) &&
              dup_array(&out->lun_numbers, r.lun_numbers, r.lun_count) &&
              dup_disks(&out->disk_list, r.disk_list, r.disk_count) &&
              dup_disks(&out->expansion_disk_list, r.expansion_disk_list, r.expansion_disk_count) &&
              dup_array(&out->power_saving, r.power_saving, r.power_saving != nullptr ? 1u : 0u);
    if (!ok) {
        // Counts stay as copied so the release finds what was allocated.
        T_ZUB_CIL_RG *one = static_cast<T_ZUB_CIL_RG *>(std::malloc(sizeof(T_ZUB_CIL_RG)));
        if (one != nullptr) {
            *one = *out;
            ZUB_CilFreeRg(ccb, one, 1);
        }
        std::memset(out, 0, sizeof *out);
    }
    return ok;
}

} // namespace

int build_rg_basic(T_ZUB_CCB *ccb, const int32_t *numbers, int requested, uint32_t mask, std::string *out)
{
    std::string list;
    if (mask == 0 || mask == kDefaultMask) {
        list = kDefaultList;
        if (drive_type_switch(ccb))
            list += " -drivetype";
    } else {
        for (const MaskSwitch &m : kMask) {
            if ((mask & m.bits) == 0 || (m.bits == 0x10000 && !drive_type_switch(ccb)))
                continue;
            list += ' ';
            list += m.sw;
        }
    }
    std::string &cmd = *out;
    cmd = "getrg ";
    if (numbers != nullptr && requested == 1)
        cmd += std::to_string(numbers[0]) + " ";
    cmd += list + " ";
    if (ccb->array_revision >= CIL_REV(6, 29, 0))
        cmd += " -powersavingssetting -powersavingseligible -isrginstandbystate";
    return 0;
}

static int select_rgs(T_ZUB_CCB *ccb, T_ZUB_CIL_RG *parsed, int parsed_count, const int32_t *numbers, int requested,
               T_ZUB_CIL_RG **out)
{
    *out = nullptr;
    T_ZUB_CIL_RG *sel = static_cast<T_ZUB_CIL_RG *>(std::calloc(static_cast<size_t>(requested), sizeof *sel));
    if (sel == nullptr) {
        ZUB_CilFreeRg(ccb, parsed, parsed_count);
        return ZUB_CALLOC_FAILURE;
    }
    std::vector<char> used(static_cast<size_t>(parsed_count), 0);
    int rc = 0;
    for (int i = 0; i < requested; ++i) {
        sel[i].rg_id = -1;
        for (int j = 0; j < parsed_count; ++j) {
            if (parsed[j].rg_id != numbers[i])
                continue;
            if (!used[static_cast<size_t>(j)]) {
                used[static_cast<size_t>(j)] = 1;
                sel[i] = parsed[j];
            } else if (!deep_copy(ccb, parsed[j], &sel[i])) {
                sel[i].rg_id = -1;
                rc = ZUB_CALLOC_FAILURE;
            }
            break;
        }
    }
    // The moved lists now belong to the output.
    for (int j = 0; j < parsed_count; ++j) {
        if (!used[static_cast<size_t>(j)])
            continue;
        T_ZUB_CIL_RG &g = parsed[j];
        g.legal_raid_types = g.lun_numbers = nullptr;
        g.disk_list = g.expansion_disk_list = nullptr;
        g.power_saving = nullptr;
        g.legal_raid_type_count = g.lun_count = g.disk_count = g.expansion_disk_count = 0;
    }
    ZUB_CilFreeRg(ccb, parsed, parsed_count);
    if (rc != 0) {
        ZUB_CilFreeRg(ccb, sel, requested);
        return rc;
    }
    *out = sel;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int RgBasicOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_RG **records, int32_t *count, int kind)
{
    int rc = ZUB_CIL_RC_NULL_ARG;
    if (records != nullptr && count != nullptr) {
        *records = nullptr;
        *count = 0;
    }
    if (ccb != nullptr && records != nullptr && count != nullptr)
        rc = parse_all(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                       records, count);
    zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "RgBasicOutputParser", rc);
    return rc;
}

int ZUB_CilRgBasic_na(T_ZUB_CCB *ccb, int32_t *numbers, int number_count, uint32_t attributes, void **records,
                      int32_t *count)
{
    static const char name[] = "ZUB_CilRgBasic_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        std::string text;
        build_rg_basic(ccb, numbers, number_count, attributes, &text);
        Line cmd;
        cmd.lit(text);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_RG *parsed = nullptr;
        int32_t n = 0;
        rc = parse_all(ccb, run.text, run.stream, run.kind, &parsed, &n);
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0) {
                rc = check_and_set_for_signals(exit_status, rc);
                if (rc != 0) {
                    ZUB_CilFreeRg(ccb, parsed, n);
                    parsed = nullptr;
                    n = 0;
                }
            }
        }
        std::free(run.text);
        if (rc == kRcNotFound && numbers != nullptr && number_count == 1) {
            // The one group asked for does not exist: a placeholder.
            auto *one = static_cast<T_ZUB_CIL_RG *>(std::calloc(1, sizeof(T_ZUB_CIL_RG)));
            if (one == nullptr)
                return ZUB_CALLOC_FAILURE;
            one->rg_id = -1;
            *records = one;
            *count = 1;
            return 0;
        }
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        if (numbers == nullptr || number_count <= 0) {
            *records = parsed;
            *count = n;
            return 0;
        }
        T_ZUB_CIL_RG *sel = nullptr;
        rc = select_rgs(ccb, parsed, n, numbers, number_count, &sel);
        if (rc != 0)
            return rc;
        *records = sel;
        *count = number_count;
        return 0;
    });
}

int exe_RgBasic(T_ZUB_CCB *ccb, FILE **stream, char **text, int *kind)
{
    return zub::framed("exe_RgBasic", __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || stream == nullptr || text == nullptr || kind == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        std::string composed;
        build_rg_basic(ccb, nullptr, 0, kDefaultMask, &composed);
        Line cmd;
        cmd.lit(composed);
        OpDesc op;
        op.name = "exe_RgBasic";
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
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
