// zubjova_sys.cpp - who the array is and how it behaves: array name, SP
// serial and basics, array UID, base UUID, the managing product, the unit
// serial number and failover modes, statistics logging and the SP clocks.
//
// Kept as the CLI's answers are read: "getarrayuid" reads every later line
// holding ':' again while the result is still 0, over the same 16 bytes.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcBadArgs = -16070;

template <size_t N>
void set_rows(OpDesc &op, const MsgRow (&rows)[N])
{
    op.rows = rows;
    op.row_count = N;
}

// A variant's operation whose output lines go to hook with ctx (before
// the message table when hook_first).
OpDesc hooked_op(const char *fn, Poll poll, LineHook hook, void *ctx, bool hook_first = false)
{
    OpDesc op;
    op.name = fn;
    op.poll = poll;
    op.hook = hook;
    op.hook_context = ctx;
    op.hook_first = hook_first;
    return op;
}

// The outcome of the queries that keep a reader failure and key the signal
// check on the result, quietly.
void quiet_outcome(OpDesc &op)
{
    op.read_error_result = true;
    op.close = Close::zero;
    op.trace_result = false;
    op.unknown = Unknown::debug;
}

/* ---- array name ---- */

struct TextOut {
    char *buf;
    int cap;
    int skip;
    T_ZUB_CCB *ccb;
};

bool name_line(void *context, char *line, LineState *st)
{
    auto *t = static_cast<TextOut *>(context);
    char *v = after_label(line, "Array Name: ");
    if (v == nullptr)
        return false;
    copy_bounded(t->buf, t->cap, v);
    st->result = 0;
    st->unexplained = 0;
    return true;
}

const MsgRow kNameRows[] = {ZUB_CIL_TIMEOUT_ROWS, ZUB_CIL_CANNOT_ACCESS_ROW, ZUB_CIL_SP_NOT_FOUND_ROW,
                            ZUB_CIL_PRIVILEGE_ROW};

/* ---- SP serial ---- */

bool serial_line(void *context, char *line, LineState *)
{
    auto *t = static_cast<TextOut *>(context);
    char *at = cilFindSubstring(line, "SP ");
    char *v = after_label(line, "Serial Number For The SP: ");
    if (at != nullptr && v == nullptr) {
        const int32_t key = cilStrEnum(t->ccb, at, cilStrSp0);
        t->skip = key == t->ccb->sp_index + 2 ? 0 : 1;
        return true;
    }
    if (v == nullptr)
        return false;
    if (t->skip == 0)
        copy_bounded(t->buf, t->cap, v);
    return true;
}

const MsgRow kSerialRows[] = {ZUB_CIL_SP_NOT_FOUND_ROW, ZUB_CIL_CANNOT_ACCESS_ROW,
                              {"usage:", ZUB_CIL_RC_BAD_VALUE, msg_code}};

/* ---- SP basics ---- */

struct SpBasics {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SP_BASIC *recs = nullptr;
    int count = 0;
};

void conv_u32(LineState *st, T_ZUB_CCB *ccb, char *value, uint32_t *out)
{
    char *cursor = value;
    uint32_t v = 0;
    const int rc = cilStrInt(ccb, &cursor, &v);
    st->result = rc;
    if (rc != 0)
        st->unexplained = 0;
    *out = v;
}

bool sp_basic_line(void *context, char *line, LineState *st)
{
    auto *p = static_cast<SpBasics *>(context);
    T_ZUB_CIL_SP_BASIC *r = p->count > 0 ? &p->recs[p->count - 1] : nullptr;
    char *v = nullptr;
    // Field lines before the first header have no record to fill: dropped.
    if ((v = after_label(line, "Type of Each SP: ")) != nullptr) {
        if (r != nullptr)
            r->type = cilStrEnum(p->ccb, v, cilStrSpType);
    } else if ((v = after_label(line, "Cabinet: ")) != nullptr) {
        if (r != nullptr)
            r->type = cilStrEnum(p->ccb, v, cilStrEnclosureType);
    } else if ((v = after_label(line, "Signature For The SP: ")) != nullptr) {
        if (r != nullptr)
            conv_u32(st, p->ccb, v, &r->signature);
    } else if ((v = after_label(line, "Revision Number For The SP: ")) != nullptr) {
        if (r != nullptr)
            copy_bounded(r->revision, sizeof r->revision, v);
    } else if ((v = after_label(line, "Serial Number For The SP: ")) != nullptr) {
        if (r != nullptr)
            copy_bounded(r->serial, sizeof r->serial, v);
    } else if ((v = after_label(line, "Memory Size For The SP: ")) != nullptr) {
        if (r != nullptr)
            conv_u32(st, p->ccb, v, &r->memory);
    } else if ((v = cilFindSubstring(line, "SP ")) != nullptr) {
        const int rc = cilRealloc(reinterpret_cast<void **>(&p->recs), p->count, p->count + 1,
                                  sizeof(T_ZUB_CIL_SP_BASIC));
        if (rc != 0) {
            st->status = rc; // ends the loop; what was read stays
            return true;
        }
        p->recs[p->count].sp = cilStrEnum(p->ccb, v, cilStrSp0);
        ++p->count;
    } else {
        return false;
    }
    return true;
}

const MsgRow kSpBasicRows[] = {ZUB_CIL_SP_NOT_FOUND_ROW, ZUB_CIL_CANNOT_ACCESS_ROW};

/* ---- array UID ---- */

struct UidOut {
    T_ZUB_CCB *ccb;
    uint8_t *uid;
};

bool uid_line(void *context, char *line, LineState *st)
{
    auto *u = static_cast<UidOut *>(context);
    if (cilFindSubstring(line, "Hostname") != nullptr || cilFindSubstring(line, "--------") != nullptr)
        return true;
    if (std::strchr(line, ':') == nullptr || st->result != 0 || st->unexplained != 0)
        return false;
    char *blank = std::strchr(line, ' ');
    if (blank == nullptr) {
        st->unexplained = 1;
        return true;
    }
    *blank = '\0';
    st->result = cilStrUID(u->ccb, blank + 1, u->uid, 16);
    return true;
}

const MsgRow kUidRows[] = {ZUB_CIL_CANNOT_ACCESS_ROW, ZUB_CIL_SP_NOT_FOUND_ROW};

/* ---- base UUID and the two modes read with "%u" ---- */

struct U32Label {
    const char *labels[2];
    uint32_t *out;
};

bool u32_line(void *context, char *line, LineState *st)
{
    auto *u = static_cast<U32Label *>(context);
    for (const char *label : u->labels) {
        char *v = label != nullptr ? after_label(line, label) : nullptr;
        if (v == nullptr)
            continue;
        unsigned value = 0;
        if (std::sscanf(v, "%u", &value) == 1)
            *u->out = value;
        st->result = 0;
        st->unexplained = 0;
        return true;
    }
    return false;
}

const MsgRow kUuidRows[] = {{"Too many parameters", kRcBadArgs, msg_code}, ZUB_CIL_CANNOT_ACCESS_ROW,
                            ZUB_CIL_SP_NOT_FOUND_ROW};

const MsgRow kFailoverRows[] = {
    {"Too many parameters", kRcBadArgs, msg_code},
    {"Specified feature not supported", ZUB_CIL_RC_NOT_AVAILABLE, msg_code},
    {"command may have been typed incorrectly", ZUB_CIL_RC_NOT_AVAILABLE, msg_code},
    {"time out", kRcTimedOut, msg_code},
};

/* ---- enumerated values: managed-by, unit serial number mode, logging ---- */

struct EnumLabel {
    T_ZUB_CCB *ccb;
    const char *label;
    const T_ZUB_ENUM_TEXT *table;
    int32_t *out;
};

bool enum_line(void *context, char *line, LineState *)
{
    auto *e = static_cast<EnumLabel *>(context);
    char *v = after_label(line, e->label);
    if (v == nullptr)
        return false;
    *e->out = cilStrEnum(e->ccb, v, e->table);
    return true;
}

const MsgRow kBehaviorRows[] = {
    {"Too many parameters", kRcBadArgs, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Specified feature not supported", ZUB_CIL_RC_NOT_AVAILABLE, msg_code},
};

const MsgRow kStatRows[] = {ZUB_CIL_CANNOT_ACCESS_ROW, ZUB_CIL_SP_NOT_FOUND_ROW};

/* ---- SP clocks ---- */

struct Clocks {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SP_TIME *recs = nullptr;
    int count = 0;
    int room = 0;
};

bool clock_line(void *context, char *line, LineState *st)
{
    auto *c = static_cast<Clocks *>(context);
    char *at = cilFindSubstring(line, "Time on SP");
    // The letter sits at column 11 and the date from column 13: a line that
    // stops short of the date is no clock line.
    if (at == nullptr || at_column(at, 13) == nullptr)
        return false;
    const int want = c->count + 2;
    const int rc = cilRealloc(reinterpret_cast<void **>(&c->recs), c->room, want, sizeof(T_ZUB_CIL_SP_TIME));
    st->result = rc;
    if (rc != 0) {
        st->unexplained = 0;
        return true;
    }
    c->room = want;
    at[12] = '\0';
    T_ZUB_CIL_SP_TIME *r = &c->recs[c->count];
    r->sp = cilStrEnum(c->ccb, at + 11, cilStrSp1);
    int64_t seconds = 0;
    if (printed_time_to_epoch(at + 13, TimeYear::two_digit, TimeDst::current, &seconds) != 0) {
        st->result = ZUB_CIL_RC_NO_DATA;
        st->unexplained = 1;
        return true;
    }
    r->time = seconds;
    ++c->count;
    st->unexplained = 0;
    return true;
}

const MsgRow kClockRows[] = {
    {"Too few parameters", kRcBadArgs, msg_code},
    {"Too many parameters", kRcBadArgs, msg_code},
    ZUB_CIL_SP_NOT_FOUND_ROW,
};

bool managed_model(int32_t model)
{
    return model == 20 || model == 22 || (model >= 23 && model <= 28) || (model >= 42 && model <= 47);
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilGetName_na(T_ZUB_CCB *ccb, char *name, int length)
{
    static const char fn[] = "ZUB_CilGetName_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || name == nullptr || length < 1)
            return ZUB_CIL_RC_NULL_ARG;
        TextOut out{name, length, 0, ccb};
        OpDesc op = hooked_op(fn, Poll::query, name_line, &out, true);
        set_rows(op, kNameRows);
        op.status_wins = true;
        Line cmd;
        cmd.lit("arrayname");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilGetSpSer_na(T_ZUB_CCB *ccb, char *serial, int length)
{
    static const char fn[] = "ZUB_CilGetSpSer_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || serial == nullptr || length < 1)
            return ZUB_CIL_RC_NULL_ARG;
        TextOut out{serial, length, 0, ccb};
        OpDesc op = hooked_op(fn, Poll::query, serial_line, &out);
        set_rows(op, kSerialRows);
        quiet_outcome(op);
        op.no_data = NoData::status;
        Line cmd;
        cmd.lit("getsp -ser");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilSpBasic_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char fn[] = "ZUB_CilSpBasic_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (records != nullptr)
            *records = nullptr;
        if (count != nullptr)
            *count = 0;
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        SpBasics p{ccb};
        OpDesc op = hooked_op(fn, Poll::query, sp_basic_line, &p);
        set_rows(op, kSpBasicRows);
        quiet_outcome(op);
        Line cmd;
        cmd.lit("getsp -type -sig -rev -ser -mem");
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        rc = op_read(ccb, op, &run);
        // A failed growth is only the status: the records read so far go
        // out with it, unless a result was set.
        const bool result_set = rc != 0 && rc != ZUB_CALLOC_FAILURE;
        if (result_set || p.count == 0) {
            std::free(p.recs);
            return rc;
        }
        *records = p.recs;
        *count = p.count;
        return rc;
    });
}

int ZUB_CilGetJovaUid_na(T_ZUB_CCB *ccb, uint8_t *uid)
{
    static const char fn[] = "ZUB_CilGetJovaUid_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || uid == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        UidOut out{ccb, uid};
        OpDesc op = hooked_op(fn, Poll::query, uid_line, &out, true);
        set_rows(op, kUidRows);
        quiet_outcome(op);
        Line cmd;
        cmd.lit("getarrayuid");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilUuidBaseGet_na(T_ZUB_CCB *ccb, uint32_t *base)
{
    static const char fn[] = "ZUB_CilUuidBaseGet_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int rc = op_version_gate(ccb, fn);
        if (rc != 0)
            return rc;
        if (base == nullptr) {
            op_trace_failure(fn, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        U32Label out{{"Base Uuid : ", "Base UUID of the array: "}, base};
        OpDesc op = hooked_op(fn, Poll::query, u32_line, &out, true);
        set_rows(op, kUuidRows);
        Line cmd;
        cmd.lit("baseuuid");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilManagedBy_na(T_ZUB_CCB *ccb, int32_t *code, int32_t model)
{
    static const char fn[] = "ZUB_CilManagedBy_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || code == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (!managed_model(model)) {
            *code = 0;
            return 0;
        }
        if (ccb->array_revision <= 0x611FFu) {
            *code = 1;
            return 0;
        }
        if (client_rev2int(ccb) <= 617)
            return kRcOldCli;
        EnumLabel out{ccb, "Managed By: ", cilStrManagedBy, code};
        OpDesc op = hooked_op(fn, Poll::untouched, enum_line, &out, true);
        quiet_outcome(op);
        Line cmd;
        cmd.lit("managedby");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilBehaviorModeGet_na(T_ZUB_CCB *ccb, int32_t *mode)
{
    static const char fn[] = "ZUB_CilBehaviorModeGet_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int rc = op_version_gate(ccb, fn);
        if (rc != 0)
            return rc;
        if (mode == nullptr) {
            op_trace_failure(fn, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        EnumLabel out{ccb, "Current unit serial number mode is: ", cilStrPort80BehaviorMode, mode};
        OpDesc op = hooked_op(fn, Poll::none, enum_line, &out, true);
        set_rows(op, kBehaviorRows);
        Line cmd;
        cmd.lit("unitserialnumber");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilFailOverModeGet_na(T_ZUB_CCB *ccb, uint32_t *mode)
{
    static const char fn[] = "ZUB_CilFailOverModeGet_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int rc = op_version_gate(ccb, fn);
        if (rc != 0)
            return rc;
        if (mode == nullptr) {
            op_trace_failure(fn, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        U32Label out{{"Current failovermode setting is: ", nullptr}, mode};
        OpDesc op = hooked_op(fn, Poll::query, u32_line, &out, true);
        set_rows(op, kFailoverRows);
        Line cmd;
        cmd.lit("failovermode");
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilStatCheck_na(T_ZUB_CCB *ccb, uint32_t *value)
{
    static const char fn[] = "ZUB_CilStatCheck_na";
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (value != nullptr)
            *value = 0;
        if (ccb == nullptr || value == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int32_t state = 0;
        EnumLabel out{ccb, "Statistics Logging: ", cilStrOnOff, &state};
        OpDesc op = hooked_op(fn, Poll::query, enum_line, &out, true);
        set_rows(op, kStatRows);
        quiet_outcome(op);
        Line cmd;
        cmd.lit("getcontrol -sl");
        const int rc = op_run(ccb, op, cmd);
        if (rc == 0 && state == 1)
            *value = 1;
        return rc;
    });
}

int ZUB_CilSpTimeGet_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char fn[] = "ZUB_CilSpTimeGet_na";
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return zub::framed(fn, __FILE__, __LINE__, [&]() -> int {
        if (records == nullptr || count == nullptr)
            return kRcBadArgs;
        *records = nullptr;
        *count = 0;
        int rc = op_version_gate(ccb, fn);
        if (rc != 0)
            return rc;
        Clocks c{ccb};
        OpDesc op = hooked_op(fn, Poll::query, clock_line, &c, true);
        set_rows(op, kClockRows);
        Line cmd;
        if (addGMTOffset(ccb) != 0)
            cmd.litf("%s %s %d", "getsptime", "-GMTOFF", getGMTOffset());
        else
            cmd.lit("getsptime");
        rc = op_run(ccb, op, cmd);
        if (rc != 0 || c.count == 0) {
            (void)ZUB_CilSpFreeTime(c.recs, c.count);
            return rc;
        }
        *records = c.recs;
        *count = c.count;
        return 0;
    });
}

} // extern "C"
