// zubjovan_snap.cpp - the snapshot feature's change operations ("pictavo"):
// session start and stop, rollback start and its rate, snapshots and the
// snapshot cache; and the host snapshot utility's deactivation and clone
// activation, which run the utility rather than the array CLI.

#include <cstdlib>
#include <cstring>
#include <string>

#include "qem/qem_str.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjovan_snap_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcTooLong = -17150;
constexpr int kRcNotOffered = -17045;
constexpr int kRcEmptyList = -16023;
constexpr int kRcBadFlags = -16070;
constexpr int kRcBadCount = -16018;
constexpr int kRcOldUtility = -16336;
constexpr int kRcOptionMissing = -16400;
constexpr int kQuoteTooSmall = 700003904;
constexpr int kUnknownCli = 0x7FFFFFFF;

constexpr uint32_t kSimulation = 0x01;
constexpr uint32_t kLuns = 0x02;
constexpr uint32_t kNames = 0x04;
constexpr uint32_t kPersistent = 0x10;
constexpr uint32_t kPersistentIfPossible = 0x20;
constexpr uint32_t kConsistent = 0x40;

const SnapMsg kRows[] = {
#define SNAP_MSG(table, text, code, act) {snap_##table, text, code, SnapAct::act},
#include "zubjovan_snap.def"
#include "zubjovan_mirror.def"
#include "zubjovan_ktz.def"
#undef SNAP_MSG
};

struct TableRange {
    size_t first = 0, count = 0;
};

// The rows of a table are contiguous in the .def file.
TableRange range_of(int table)
{
    TableRange r;
    const size_t n = sizeof kRows / sizeof kRows[0];
    size_t i = 0;
    while (i < n && kRows[i].table != table)
        ++i;
    r.first = i;
    while (i < n && kRows[i].table == table)
        ++i;
    r.count = i - r.first;
    return r;
}

// The snapshot operations: an unknown line counts while no result is set,
// and a reader failure replaces the result.
OpDesc change_op(const char *name, int table)
{
    OpDesc op = snap_op(name, table);
    op.unknown = Unknown::flag_traced;
    op.read_error_result = true;
    return op;
}

// Run an operation whose failure trace has no parentheses: the trace is
// written for a result of the lines, never for a runner failure.
int run_bare(T_ZUB_CCB *ccb, OpDesc op, const Line &cmd)
{
    op.trace_result = false;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    rc = op_read(ccb, op, &run);
    if (rc != 0)
        op_trace_failure_bare(op.name, rc);
    return rc;
}

const char *rate_word(int32_t rate) { return rate == 1 ? "low" : rate == 2 ? "medium" : "high"; }

bool rollback_offered(T_ZUB_CCB *ccb)
{
    const int cli = client_rev2int(ccb);
    return (cli == kUnknownCli || cli >= 605) && ccb->array_revision >= 0x60500u;
}

int snap_start_session(T_ZUB_CCB *ccb, const char *session_name, const void *const *sources, int32_t count,
                       uint32_t flags)
{
    static const char name[] = "snapStartSession";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const char *session = session_name != nullptr ? session_name : "";
        int rc = quote_check("argument session_name", session);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("pictavo -startsession  ").word(session);
        if ((flags & kLuns) != 0)
            cmd.lit(" -lun ");
        else if ((flags & kNames) != 0)
            cmd.lit(" -snapshotname ");
        else
            cmd.lit(" -snapshotid ");
        for (int32_t i = 0; i < count; ++i) {
            if ((flags & (kLuns | kNames)) != 0) {
                const char *e = static_cast<const char *>(sources[i]);
                if (e == nullptr)
                    e = "";
                rc = quote_check("list argument", e);
                if (rc != 0)
                    return rc;
                cmd.lit(" ").word(e);
            } else {
                cmd.lit(" ").lit(uid_text(ccb, static_cast<const uint8_t *>(sources[i])));
            }
        }
        if ((flags & (kPersistent | kPersistentIfPossible)) != 0)
            cmd.lit(" -persistence");
        if ((flags & kSimulation) != 0) {
            if (client_rev2int(ccb) > 603 && ccb->array_revision > 0x603FFu)
                cmd.lit(" -simulation");
            else
                cmd.lit(" -mode 1");
        }
        if ((flags & kConsistent) != 0)
            cmd.lit(" -consistent");
        OpDesc op = change_op(name, snap_start);
        op.colon_ignored = true;
        return op_run(ccb, op, cmd);
    });
}

} // namespace

OpDesc snap_op(const char *name, int table)
{
    OpDesc op;
    op.name = name;
    op.hook = snap_line;
    op.hook_context = snap_context(table);
    op.hook_first = true;
    return op;
}

const SnapMsg *snap_rows(int table, size_t *count)
{
    const TableRange r = range_of(table);
    *count = r.count;
    return r.count == 0 ? nullptr : &kRows[r.first];
}

bool snap_line(void *context, char *line, LineState *st)
{
    const int table = static_cast<int>(reinterpret_cast<intptr_t>(context));
    size_t n = 0;
    const SnapMsg *rows = snap_rows(table, &n);
    for (size_t i = 0; i < n; ++i) {
        const SnapMsg &r = rows[i];
        if (!op_found(line, r.text))
            continue;
        switch (r.act) {
        case SnapAct::traced:
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            /* fall through */
        case SnapAct::known:
            st->result = r.code;
            st->unexplained = 0;
            break;
        case SnapAct::ignore:
            break;
        case SnapAct::flag:
            st->unexplained = 1;
            break;
        case SnapAct::flag_if_none:
            if (st->result == 0)
                st->unexplained = 1;
            break;
        case SnapAct::clear:
            st->unexplained = 0;
            break;
        }
        return true;
    }
    return false;
}

int quote_check(const char *what, const char *text)
{
    char quoted[512];
    const int q = qemStrEscape_c(quoted, sizeof quoted, text, 0);
    wipe(quoted, sizeof quoted);
    if (q == 0)
        return 0;
    tracef(kTraceOpError, __FILE__, __LINE__, "Failed to quote %s %s - qemStrEscape_c failed with %d", what,
           text != nullptr ? text : "(null)", q);
    return q == kQuoteTooSmall ? kRcTooLong : ZUB_CIL_RC_NO_DATA;
}

std::string uid_text(T_ZUB_CCB *ccb, const uint8_t *uid)
{
    char text[128] = {0};
    (void)cilUIDStr(ccb, uid, text);
    return text;
}

void op_trace_failure_bare(const char *name, int rc)
{
    tracef(kTraceOpError, __FILE__, __LINE__, "%s failed with status %d", name, rc);
}

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilSnapStartSession_na(T_ZUB_CCB *ccb, const char *session_name, const void *const *sources, int32_t count,
                               uint32_t flags)
{
    static const char name[] = "ZUB_CilSnapStartSession_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if ((flags & kConsistent) != 0) {
            const int cli = client_rev2int(ccb);
            if (ccb->array_revision <= 0x61000u || (cli != kUnknownCli && cli <= 617))
                return kRcNotOffered;
        }
        int rc = 0;
        if (session_name == nullptr || sources == nullptr)
            rc = ZUB_CIL_RC_NULL_ARG;
        else if (count == 0)
            rc = kRcEmptyList;
        else if ((flags & (kLuns | kNames)) == (kLuns | kNames) ||
                 (flags & (kPersistent | kPersistentIfPossible)) == (kPersistent | kPersistentIfPossible))
            rc = kRcBadFlags;
        if (rc == 0) {
            rc = snap_start_session(ccb, session_name, sources, count, flags);
            if (rc != 0 && (flags & kPersistentIfPossible) != 0) {
                // Persistence is only wished for: once more without it.
                const int second = snap_start_session(ccb, session_name, sources, count, flags & ~kPersistentIfPossible);
                if (second != kRcOptionMissing)
                    rc = second;
            }
        }
        if (rc != 0)
            op_trace_failure(name, rc, kTraceOpError);
        return rc;
    });
}

int ZUB_CilSnapStopSession_na(T_ZUB_CCB *ccb, const char *session_name)
{
    static const char name[] = "ZUB_CilSnapStopSession_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (session_name == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = quote_check("argument session_name", session_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("pictavo -stopsession  ").word(session_name).lit(" -o ");
        return op_run(ccb, change_op(name, snap_stop), cmd);
    });
}

int ZUB_CilSnapRollbackStart_na(T_ZUB_CCB *ccb, const char *session_name, int32_t rate)
{
    static const char name[] = "ZUB_CilSnapRollbackStart_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!rollback_offered(ccb)) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() rollback commands not supported", name);
            return ZUB_CIL_RC_NOT_AVAILABLE;
        }
        if (session_name == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = quote_check("argument session_name", session_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("pictavo -startrollback ").word(session_name).lit(" -rate ").lit(rate_word(rate)).lit(" -o");
        return op_run(ccb, change_op(name, snap_rollback), cmd);
    });
}

int ZUB_CilSnapRollbackChgRate_na(T_ZUB_CCB *ccb, const char *session_name, int32_t rate)
{
    static const char name[] = "ZUB_CilSnapRollbackChgRate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!rollback_offered(ccb)) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() rollback commands not supported", name);
            return ZUB_CIL_RC_NOT_AVAILABLE;
        }
        if (session_name == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.lit("pictavo -chgrollback ").word(session_name).lit(" -rate ").lit(rate_word(rate));
        return op_run(ccb, change_op(name, snap_rate), cmd);
    });
}

int ZUB_CilSnapCreate_na(T_ZUB_CCB *ccb, int32_t lun, const char *snap_name)
{
    static const char name[] = "ZUB_CilSnapCreate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snap_name == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = quote_check("argument snap_name", snap_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("pictavo -createsnapshot %d -snapshotname ", lun).word(snap_name);
        return op_run(ccb, change_op(name, snap_create), cmd);
    });
}

int ZUB_CilSnapChange_na(T_ZUB_CCB *ccb, const uint8_t *snapshot_id, const char *new_name)
{
    static const char name[] = "ZUB_CilSnapChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr || new_name == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = quote_check("argument new_name", new_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("pictavo -chgsnapshot -snapshotid ").lit(uid_text(ccb, snapshot_id)).lit(" -snapshotnewname ");
        cmd.word(new_name).lit(" -o");
        return op_run(ccb, change_op(name, snap_change), cmd);
    });
}

int ZUB_CilSnapActivate_na(T_ZUB_CCB *ccb, const char *session_name, const uint8_t *snapshot_id)
{
    static const char name[] = "ZUB_CilSnapActivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (session_name == nullptr || snapshot_id == nullptr) {
            op_trace_failure_bare(name, ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = quote_check("argument session_name", session_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("pictavo -activatesnapshot  ").word(session_name).lit(" -snapshotid ");
        cmd.lit(uid_text(ccb, snapshot_id));
        return run_bare(ccb, change_op(name, snap_activate), cmd);
    });
}

int ZUB_CilSnapDeactivate_na(T_ZUB_CCB *ccb, const uint8_t *snapshot_id)
{
    static const char name[] = "ZUB_CilSnapDeactivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr) {
            op_trace_failure_bare(name, ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.lit("pictavo -deactivatesnapshot -snapshotid ").lit(uid_text(ccb, snapshot_id)).lit(" -o");
        return run_bare(ccb, change_op(name, snap_deactivate), cmd);
    });
}

int ZUB_CilSnapRemove_na(T_ZUB_CCB *ccb, const uint8_t *snapshot_id)
{
    static const char name[] = "ZUB_CilSnapRemove_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.lit("pictavo -rmsnapshot -snapshotid  ").lit(uid_text(ccb, snapshot_id)).lit(" -o");
        return op_run(ccb, change_op(name, snap_remove), cmd);
    });
}

int ZUB_CilSnapSetSize_na(T_ZUB_CCB *ccb, int32_t chunk_size)
{
    static const char name[] = "ZUB_CilSnapSetSize_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.litf("pictavo -set -cachechunksize  %d", chunk_size);
        return op_run(ccb, change_op(name, snap_chunk), cmd);
    });
}

int ZUB_CilSnapRemoveLun_na(T_ZUB_CCB *ccb, const int32_t *luns, int32_t count)
{
    static const char name[] = "ZUB_CilSnapRemoveLun_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const int rc = luns == nullptr ? ZUB_CIL_RC_NULL_ARG : count <= 0 ? kRcBadCount : 0;
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        Line cmd;
        cmd.lit("pictavo -rmlunfromcache -o");
        for (int32_t i = 0; i < count; ++i)
            cmd.litf(" %d", luns[i]);
        return op_run(ccb, change_op(name, snap_rmlun), cmd);
    });
}

int ZUB_CilSnapAddLun_na(T_ZUB_CCB *ccb, const int32_t *luns, int32_t count)
{
    static const char name[] = "ZUB_CilSnapAddLun_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const int rc = luns == nullptr ? ZUB_CIL_RC_NULL_ARG : count <= 0 ? kRcBadCount : 0;
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        Line cmd;
        cmd.lit("pictavo -addluntocache");
        for (int32_t i = 0; i < count; ++i)
            cmd.litf(" %d", luns[i]);
        OpDesc op = change_op(name, snap_addlun);
        op.unknown = Unknown::silent;
        op.read_error_result = false;
        // A CLI that dies of a signal before any line set a result must not
        // read as success: the signal check runs while the result is 0.
        op.close = Close::zero;
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilPelvikDeactivate_na(T_ZUB_CCB *ccb, const char *session_name, const char *device_name)
{
    static const char name[] = "ZUB_CilPelvikDeactivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (session_name == nullptr) {
            op_trace_failure_bare(name, ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = quote_check("argument session_name", session_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("deactivate -s ").word(session_name);
        if (device_name != nullptr && device_name[0] != '\0') {
            rc = quote_check("argument device_name", device_name);
            if (rc != 0)
                return rc;
            cmd.lit(" -o ").word(device_name);
        }
        OpDesc op = change_op(name, snap_pdeactivate);
        op.program = "pelvik";
        return run_bare(ccb, op, cmd);
    });
}

int ZUB_CilCloneActivate_na(T_ZUB_CCB *ccb)
{
    static const char name[] = "ZUB_CilCloneActivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("clone_activate");
        OpDesc op = change_op(name, snap_clone);
        op.program = "pelvik";
        op.trace_result = false;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        rc = op_read(ccb, op, &run);
        if (rc == kRcOldUtility)
            tracef(kTraceOpError, __FILE__, __LINE__, "%s failed as pelvik in %s is of an older version.", name,
                   ccb->snap_util_path != nullptr ? ccb->snap_util_path : "");
        else if (rc != 0)
            op_trace_failure_bare(name, rc);
        return rc;
    });
}

} // extern "C"
