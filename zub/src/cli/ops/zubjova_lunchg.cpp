// zubjova_lunchg.cpp - the CLI variants that change one LUN or its owner:
// settings ("chglun"), expand ("lun -expand"), shrink ("chglun -shrinkto"),
// trespass and the clear of a LUN's dirty cache ("luncache").

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_lun_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kUnchanged = 0x7FFFFFFFu;
constexpr uint32_t kUnset = 0xFFFFFFFFu;
constexpr int kRcBadParam = -16070;
constexpr int kRcBadQualifier = -16137;
constexpr int kRcRgTrespassRefused = -16094;


const MsgRow kChangeRows[] = {
    {"This switch is not supported on this subsystem type", -17051, msg_code},
    {"Too few parameters", -16070, msg_code},
    {"Too many parameters", -16070, msg_code},
    {"Inaccessible command", -16070, msg_code},
    {"This switch needs a value associated with it", -16070, msg_code},
    {"Valid cache-flags are none, read, write, rw", -16070, msg_code},
    {"Valid rebuild-flags are asap, high, medium, low", -16070, msg_code},
    {"Valid verify-flags are asap, high, medium, low", -16070, msg_code},
    {"Parse - invalid parameter", -16070, msg_code},
    {"Valid values are 0 or 1", -16070, msg_code},
    {"Valid values are 0 to 254", -16070, msg_code},
    {"Valid values are 0 to 100 or 65535 to leave unchanged on Mode Select", -16070, msg_code},
    {"Valid values are 0 to 65534", -16070, msg_code},
    {"Valid values are 0 to 2", -16070, msg_code},
    {"Valid value is an integer", -16070, msg_code},
    {"Valid values are 16 to 65534", -16070, msg_code},
    {"Cannot access device", -16071, msg_code},
    {"Invalid LUN number", -16072, msg_code},
    {"LUN does not exist", -16048, msg_code},
    {"invalid auto assignment value", -16070, msg_code},
    {"This version of Core Software does not support Dual Simultaneous Access", -16075, msg_code},
    {"invalid minimum latency reads", -16070, msg_code},
    {"invalid default owner", -16070, msg_code},
    {"invalid prefetch type", -16070, msg_code},
    {"invalid retain prefetch data", -16070, msg_code},
    {"Valid values are 0 to 32", -16070, msg_code},
    {"Valid values are 0 to 2048", -16070, msg_code},
    {"Existing segment value can not be greater than prefetch value", -16070, msg_code},
    {"Segment value is zero and this can be zero only if prefetch value is zero", -16070, msg_code},
    {"Host Illegal Prefetch Segment Size", -16070, msg_code},
    {"Segment value can not be greater than prefetch value", -16070, msg_code},
    {"LUN must be performing prefetching", -16070, msg_code},
    {"Valid values are 1 to 2048 or 65535 to leave unchanged on Mode Select", -16070, msg_code},
    {"An attempt was made to consume/delete an already consumed object", -16019, msg_code},
    {"Unit not bound", -16113, msg_code},
};

const MsgRow kExpandRows[] = {
    {"Valid value is an integer", -16373, msg_code},
    {"One or more of the specified switches is not supported for the input Thin lun", -16895, msg_code},
    {"LUN is private", -16895, msg_code},
    {"LUN is consumed", -16019, msg_code},
    {"capacity specified is not supported for the expand operation", -17050, msg_code},
    {"LUN cannot be expanded or shrunk because it is a thick LUN with snapshots", -17171, msg_code},
    {"snapshot mount point associated with a thick LUN", -17172, msg_code},
    {"LUN is not attached", -17167, msg_code},
    {"size must be greater than current", -16023, msg_code},
    {"Could not retrieve the specified", -16369, msg_code},
    {"LUN is being used by a feature of the storage system", -16122, msg_code},
    {"is being used by the storage system", -16122, msg_code},
    {"The LUN is participating", -16122, msg_code},
    {"LUN capacity cannot be zero", -16023, msg_code},
    {"LUN is in Shutdown state", -16027, msg_unexplained},
    {"Operation is not applicable for specified pool lun", -16895, msg_code},
    {"command can be used only for Pool luns", -16895, msg_code},
    {"insufficient free space in the pool", -17131, msg_code},
};

// Every row is tried and the last one found wins; the last row ends the
// line's examination.
const MsgRow kShrinkRows[] = {
    {"New LUN capacity should be less than the current value", -17050, msg_code},
    {"Valid value is an integer", -16373, msg_code},
    {"Size qualifier can be only used for shrink capacity", -16373, msg_code},
    {"One or more of the specified switches is not supported for the input Thin lun", -16895, msg_code},
    {"LUN is private", -16895, msg_code},
    {"LUN is consumed", -16019, msg_code},
    {"LUN is being used by a feature of the storage system", -16122, msg_code},
    {"LUN capacity cannot be zero", -16023, msg_code},
    {"LUN is in Shutdown state", -16027, msg_unexplained},
    {"LUN is in Expanding state", -16027, msg_unexplained},
};

const MsgRow kTrespassRows[] = {
    {"Too many parameters", -16070, msg_code},
    {"Too few parameters", -16070, msg_code},
    {"This switch needs a value associated with it", -16070, msg_code},
    {"Cannot access device", -16071, msg_code},
    {"SP not found", -16077, msg_code},
    {"Valid values are 0 to", -16070, msg_code},
    {"Invalid LUN number", -16072, msg_code},
    {"LUN does not exist", -16085, msg_code},
    {"The option rg is not supported on this subsystem", -16026, msg_code},
    {"This command must be issued from the SP that the LUN will trespass to", -16061, msg_code},
    {"RAIDGroup not found", -16083, msg_code},
    {"IOCTL failed", -16067, msg_code},
    {"An attempt was made to trespass a private LU", -16072, msg_code},
};

const MsgRow kCacheClearRows[] = {
    {"Cannot access device", -16071, msg_code},
    {"This lun does not have LUN cache dirty condition.  No operation is done.", -17047, msg_code},
};

// The upper-case text of key in table; false for a key without one.
bool upper_text(const T_ZUB_ENUM_TEXT *table, uint32_t key, std::string *out)
{
    const char *t = enum_text(table, key);
    if (t == nullptr)
        return false;
    out->clear();
    for (const char *p = t; *p != '\0'; ++p)
        *out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return true;
}

// The LUN number a request text begins with; false when it begins with no
// decimal digit or the number does not fit 32 bits.
bool lun_from_text(const char *text, size_t size, uint32_t *number)
{
    size_t n = strnlen(text, size);
    if (n == 0 || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        if (v > 0xFFFFFFFFull)
            return false;
    }
    *number = static_cast<uint32_t>(v);
    return true;
}

const char *qualifier_text(uint32_t q)
{
    switch (q) {
    case 0:
        return "mb";
    case 1:
        return "gb";
    case 2:
        return "tb";
    case 4:
        return "bc";
    default:
        return nullptr;
    }
}

bool shrink_line(void *, char *line, LineState *st)
{
    for (const MsgRow &r : kShrinkRows) {
        if (!op_found(line, r.text))
            continue;
        st->result = r.code;
        st->unexplained = r.action == msg_unexplained ? 1 : 0;
        if (&r == &kShrinkRows[sizeof kShrinkRows / sizeof kShrinkRows[0] - 1])
            return true;
    }
    return false;
}

} // namespace

const MsgRow *lun_change_rows(int table, size_t *count)
{
#define LUN_ROWS(t) (*count = sizeof t / sizeof t[0], t)
    switch (table) {
    case 0:
        return LUN_ROWS(kChangeRows);
    case 1:
        return LUN_ROWS(kExpandRows);
    case 2:
        return LUN_ROWS(kShrinkRows);
    case 3:
        return LUN_ROWS(kTrespassRows);
    case 4:
        return LUN_ROWS(kCacheClearRows);
    default:
        *count = 0;
        return nullptr;
    }
#undef LUN_ROWS
}

int build_lun_change(uint32_t lun_number, const T_ZUB_CIL_LUN_CHANGE *change, Line *cmd)
{
    std::string text;
    cmd->lit("chglun -l").litf(" %u", lun_number);
    if (const T_ZUB_CIL_LUN_ATTRIBUTES *a = change->attributes) {
        const size_t name_len = strnlen(a->name, sizeof a->name);
        if (name_len > 0) {
            std::string name(a->name, name_len);
            cmd->lit(" -name ").word(name.c_str());
        }
        if (a->cache_flags != kUnchanged) {
            const char *t = enum_text(cilStrLunCachingUsed, a->cache_flags);
            if (t == nullptr)
                return kRcBadParam;
            cmd->lit(" -c ").lit(t);
        }
        if (a->switch_pf != kUnchanged)
            cmd->litf(" -pf %u", a->switch_pf);
        if (a->rebuild_priority != kUnchanged) {
            if (!upper_text(cilStrRaidPriority, a->rebuild_priority, &text))
                return kRcBadParam;
            cmd->lit(" -r ").lit(text);
        }
        if (a->switch_rt != kUnchanged)
            cmd->litf(" -rt %u", a->switch_rt);
        if (a->switch_dp == 1)
            cmd->lit(" -dp");
        const struct {
            const char *format;
            uint32_t value;
        } plain[] = {{" -t %u", a->switch_t},   {" -i %u", a->switch_i},   {" -mp %u", a->switch_mp},
                     {" -pc %u", a->switch_pc}, {" -pd %u", a->switch_pd}, {" -pm %u", a->switch_pm},
                     {" -sm %u", a->switch_sm}, {" -w %u", a->switch_w}};
        for (const auto &p : plain) {
            if (p.value == kUnset)
                continue;
            char piece[32];
            std::snprintf(piece, sizeof piece, p.format, p.value);
            cmd->lit(piece);
        }
        if (a->kirn_cache == 1)
            cmd->lit(" -kirncache 1");
        else if (a->kirn_cache == 2)
            cmd->lit(" -kirncache 0");
    }
    if (change->verify_priority != kUnchanged) {
        if (!upper_text(cilStrRaidPriority, change->verify_priority, &text))
            return kRcBadParam;
        cmd->lit(" -v ").lit(text);
    }
    if (change->default_owner != kUnchanged) {
        const uint32_t sp = change->default_owner == 2 ? 0 : change->default_owner == 3 ? 1 : 2;
        cmd->litf(" -d %u", sp);
    }
    if (change->auto_assign != kUnchanged)
        cmd->litf(" -a %u", change->auto_assign);
    return 0;
}

int build_lun_expand(const T_ZUB_CIL_LUN_EXPAND *expand, Line *cmd)
{
    if (expand == nullptr)
        return ZUB_CIL_RC_NO_DATA;
    cmd->lit("lun -expand -l");
    uint32_t number = 0;
    if (lun_from_text(expand->lun_text, sizeof expand->lun_text, &number))
        cmd->litf(" %u", number);
    const T_ZUB_CIL_LUN_EXPAND_SIZE *size = expand->size;
    const char *q = qualifier_text(size->size_qualifier);
    if (q == nullptr)
        return kRcBadQualifier;
    cmd->lit(" -sq ").lit(q).litf(" -capacity %" PRIu64 " ", size->capacity);
    if (size->file_system_lun == 1) {
        cmd->lit(" -enclosedfs");
        if (size->sync == 1)
            cmd->lit(" -sync");
    }
    if (size->ignore_thresholds == 1)
        cmd->lit(" -ignoreThresholds");
    cmd->lit(" -o");
    return 0;
}

int build_lun_shrink(const T_ZUB_CIL_LUN_SHRINK *shrink, Line *cmd)
{
    if (shrink == nullptr)
        return ZUB_CIL_RC_NO_DATA;
    cmd->lit("chglun -l");
    uint32_t number = 0;
    if (lun_from_text(shrink->lun_text, sizeof shrink->lun_text, &number))
        cmd->litf(" %u", number);
    const char *q = qualifier_text(shrink->size->size_qualifier);
    if (q == nullptr)
        return kRcBadQualifier;
    cmd->lit(" -sq ").lit(q).litf(" -shrinkto %" PRIu64 " ", shrink->size->capacity);
    return 0;
}

namespace {

// A request whose text holds no LUN number, or without its size record,
// names nothing the CLI could act on.
bool size_request_ok(const char *lun_text, size_t text_size, const void *size)
{
    uint32_t number = 0;
    if (size == nullptr)
        return false;
    return strnlen(lun_text, text_size) == 0 || lun_from_text(lun_text, text_size, &number);
}

int resize(T_ZUB_CCB *ccb, const char *name, bool expand, const void *request)
{
    if (request == nullptr) {
        op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpGate);
        return ZUB_CIL_RC_NULL_ARG;
    }
    Line cmd;
    int rc;
    if (expand) {
        const auto *r = static_cast<const T_ZUB_CIL_LUN_EXPAND *>(request);
        if (!size_request_ok(r->lun_text, sizeof r->lun_text, r->size)) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpGate);
            return ZUB_CIL_RC_NULL_ARG;
        }
        rc = build_lun_expand(r, &cmd);
    } else {
        const auto *r = static_cast<const T_ZUB_CIL_LUN_SHRINK *>(request);
        if (!size_request_ok(r->lun_text, sizeof r->lun_text, r->size)) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpGate);
            return ZUB_CIL_RC_NULL_ARG;
        }
        rc = build_lun_shrink(r, &cmd);
    }
    // A builder failure is only traced: the CLI answers the partial command.
    if (rc != 0)
        op_trace_failure(name, rc, kTraceOpError);
    OpDesc op;
    op.name = name;
    op.close = Close::no_data;
    op.trace_runner_failure = true;
    op.trace_result = false;
    if (expand) {
        op.rows = kExpandRows;
        op.row_count = sizeof kExpandRows / sizeof kExpandRows[0];
        op.unknown = Unknown::unexplained;
    } else {
        op.hook = shrink_line;
        op.unknown = Unknown::silent;
    }
    return op_run(ccb, op, cmd);
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilLunChange_na(T_ZUB_CCB *ccb, uint32_t lun_number, void *change, int reserved)
{
    (void)reserved;
    static const char name[] = "ZUB_CilLunChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (change == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpGate);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        int rc = build_lun_change(lun_number, static_cast<const T_ZUB_CIL_LUN_CHANGE *>(change), &cmd);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        OpDesc op;
        op.name = name;
        op.rows = kChangeRows;
        op.row_count = sizeof kChangeRows / sizeof kChangeRows[0];
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilLunExpand_na(T_ZUB_CCB *ccb, void *expand)
{
    static const char name[] = "ZUB_CilLunExpand_na";
    return zub::framed(name, __FILE__, __LINE__, [&] { return resize(ccb, name, true, expand); });
}

int ZUB_CilLunShrink_na(T_ZUB_CCB *ccb, void *shrink)
{
    static const char name[] = "ZUB_CilLunShrink_na";
    return zub::framed(name, __FILE__, __LINE__, [&] { return resize(ccb, name, false, shrink); });
}

int ZUB_CilLunTrespass_na(T_ZUB_CCB *ccb, int kind, uint32_t number)
{
    static const char name[] = "ZUB_CilLunTrespass_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("trespass");
        switch (kind) {
        case 0:
            cmd.lit(" all");
            break;
        case 1:
            cmd.litf(" lun %u", number);
            break;
        case 2:
            cmd.lit(" mine");
            break;
        case 3:
            if (!(ccb->model < 9 && ccb->model != 1)) {
                op_trace_failure(name, kRcRgTrespassRefused, kTraceOpError);
                return kRcRgTrespassRefused;
            }
            cmd.litf(" rg %u", number);
            break;
        default:
            op_trace_failure(name, kRcBadParam, kTraceOpError);
            return kRcBadParam;
        }
        OpDesc op;
        op.name = name;
        op.rows = kTrespassRows;
        op.row_count = sizeof kTrespassRows / sizeof kTrespassRows[0];
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilClearLunCache_na(T_ZUB_CCB *ccb, uint32_t lun_number)
{
    static const char name[] = "ZUB_CilClearLunCache_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        const int cli = client_rev2int(ccb);
        if ((cli != 0x7FFFFFFF && cli < 618) || ccb->array_revision < 0x061200u)
            return ZUB_CIL_RC_NOT_AVAILABLE;
        Line cmd;
        cmd.lit("luncache ");
        if (lun_number == 0xFFFFFFFFu)
            cmd.lit(" -clear -o");
        else
            cmd.litf(" %d -clear -o", static_cast<int>(lun_number));
        OpDesc op;
        op.name = name;
        op.rows = kCacheClearRows;
        op.row_count = sizeof kCacheClearRows / sizeof kCacheClearRows[0];
        return op_run(ccb, op, cmd);
    });
}

} // extern "C"
