// zubjovan_poollun.cpp - the changes and destroys of LUNs in storage pools:
// "lun -modify", "lun -destroy", "thinlun -modify", "thinlun -destroy".
// The destroys run their CLI under the device-load mutex.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_devinfo_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kUnchanged = 0x7FFFFFFFu;
constexpr uint32_t kRev7_32 = 0x072000u;
constexpr int kPoolLineSize = 10240;
constexpr int kRcNoBuffer = -16350;

struct Row {
    const char *text;
    const char *also;
    int code;
    int thin;
};
const Row kChangeRows[] = {
#define POOLLUN_CHANGE_MSG(text, also, code, thin) {text, also, code, thin},
#include "zubjovan_poollun.def"
};
const Row kDestroyRows[] = {
#define POOLLUN_DESTROY_MSG(text, code, thin) {text, nullptr, code, thin},
#include "zubjovan_poollun.def"
};

enum class Family { pool, thin };

struct Answer {
    const char *name;
    Family family;
    bool destroy;
};

bool row_applies(const Row &r, Family f) { return f == Family::thin ? r.thin != 0 : r.thin != 2; }

void take_line(T_ZUB_CCB *ccb, const Answer &a, char *line, LineState *st)
{
    const Row *rows = a.destroy ? kDestroyRows : kChangeRows;
    const size_t n = a.destroy ? sizeof kDestroyRows / sizeof kDestroyRows[0]
                               : sizeof kChangeRows / sizeof kChangeRows[0];
    for (size_t i = 0; i < n; ++i) {
        const Row &r = rows[i];
        if (!row_applies(r, a.family) || !op_found(line, r.text) || (r.also != nullptr && !op_found(line, r.also)))
            continue;
        st->result = r.code;
        st->unexplained = 0;
        return;
    }
    if (parseCommonErrors(ccb, line, &st->status, &st->result, &st->unexplained) != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", a.name);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    if (st->result == 0)
        st->unexplained = 1;
}

// Read and close an answer: the result when set, else the reader status.
int read_answer(T_ZUB_CCB *ccb, const Answer &a, RunOut *run)
{
    LineState st;
    bool buffer_failed = false;
    if (a.family == Family::pool) {
        // Each line in a fresh zero-filled buffer of its own.
        char *cursor = run->text;
        int end = 0;
        while (end == 0 && st.status == 0) {
            char *line = static_cast<char *>(std::calloc(kPoolLineSize, 1));
            if (line == nullptr) {
                buffer_failed = true;
                break;
            }
            st.status = cilGetPackedLineFromStringOrFile(ccb, &cursor, run->stream, line, kPoolLineSize, &end,
                                                         run->kind);
            if (st.status == 0 && line[0] != '\0')
                take_line(ccb, a, line, &st);
            std::free(line);
        }
    } else {
        buffer_failed = !for_each_answer_line(
            ccb, run->text, run->stream, run->kind, &st.status, [&](char *line) { take_line(ccb, a, line, &st); },
            [] { return false; });
    }
    if (st.unexplained == 1)
        st.result = ZUB_CIL_RC_NO_DATA;
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
    } else {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run->stream, st.status, &exit_status) != 0 && st.status == 0) {
            // A change reports the signal over its answer; a destroy keeps
            // the answer and reports the signal only without one.
            if (a.destroy)
                st.status = check_and_set_for_signals(exit_status, 0);
            else
                st.result = check_and_set_for_signals(exit_status, st.result);
        }
    }
    *run = RunOut();
    if (buffer_failed) {
        op_trace_failure(a.name, kRcNoBuffer, kTraceOpError);
        return kRcNoBuffer;
    }
    const int rc = st.result != 0 ? st.result : st.status;
    if (rc != 0)
        op_trace_failure(a.name, rc, kTraceOpError);
    return rc;
}

int run_change(T_ZUB_CCB *ccb, const Answer &a, int poll_value, const Line &cmd)
{
    OpDesc op;
    op.name = a.name;
    op.poll = Poll::caller;
    op.poll_value = poll_value;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    return read_answer(ccb, a, &run);
}

int run_destroy(T_ZUB_CCB *ccb, const Answer &a, int poll_value, const Line &cmd, const char *locked,
                const char *unlocked)
{
    OpDesc op;
    op.name = a.name;
    op.poll = Poll::caller;
    op.poll_value = poll_value;
    RunOut run;
    int rc;
    {
        DevLoadGuard guard(locked, unlocked);
        rc = op_execute(ccb, op, cmd, &run);
    }
    if (rc != 0)
        return rc;
    return read_answer(ccb, a, &run);
}

std::string name_of(const T_ZUB_CIL_LUN_ATTRIBUTES *a) { return std::string(a->name, strnlen(a->name, sizeof a->name)); }

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilPoolLunChange_na(T_ZUB_CCB *ccb, uint32_t lun_number, void *change, int poll_value, int file_system)
{
    static const char name[] = "ZUB_CilPoolLunChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *c = static_cast<const T_ZUB_CIL_LUN_CHANGE *>(change);
        if (c == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.litf("lun -modify -o -l %u", lun_number);
        if (const T_ZUB_CIL_LUN_ATTRIBUTES *a = c->attributes) {
            const std::string n = name_of(a);
            if (!n.empty())
                cmd.lit(" -newName ").word(n.c_str());
            if (a->tiering_policy != 0)
                cmd.lit(" -tieringPolicy ").word(cilStringAutoTierPolicy(static_cast<int>(a->tiering_policy)));
            if (a->initial_tier != 0)
                cmd.lit(" -initialTier ").word(cilStringInitTierPref(static_cast<int>(a->initial_tier)));
            if (a->allocation_policy == 2)
                cmd.lit(" -allocationPolicy ").word(cilStringAllocPolicy(2));
            if (a->snap_auto_delete == 1)
                cmd.lit(" -allowSnapAutoDelete yes");
            else if (a->snap_auto_delete == 2)
                cmd.lit(" -allowSnapAutoDelete no");
            if (a->snap_inband_attach == 1)
                cmd.lit(" -allowInbandSnapAttach yes");
            else if (a->snap_inband_attach == 2)
                cmd.lit(" -allowInbandSnapAttach no");
        }
        if (c->default_owner != kUnchanged) {
            if (c->default_owner != 2 && c->default_owner != 3) {
                op_trace_failure(name, ZUB_CIL_RC_BAD_VALUE, kTraceOpError);
                return ZUB_CIL_RC_BAD_VALUE;
            }
            cmd.lit(file_system == 1 ? " -owner " : " -sp ").lit(c->default_owner == 2 ? "a" : "b");
        }
        if (c->auto_assign != kUnchanged)
            cmd.litf(" -aa %u", c->auto_assign);
        if (file_system == 1) {
            if (ccb == nullptr || ccb->array_revision < kRev7_32) {
                op_trace_failure(name, ZUB_CIL_RC_BAD_VALUE, kTraceOpError);
                return ZUB_CIL_RC_BAD_VALUE;
            }
            cmd.lit(" -enclosedfs");
        }
        return run_change(ccb, Answer{name, Family::pool, false}, poll_value, cmd);
    });
}

int ZUB_CilThinLunChange_na(T_ZUB_CCB *ccb, uint32_t lun_number, void *change, int poll_value)
{
    static const char name[] = "ZUB_CilThinLunChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *c = static_cast<const T_ZUB_CIL_LUN_CHANGE *>(change);
        if (c == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.litf("thinlun -modify -o -l %u", lun_number);
        if (c->attributes != nullptr) {
            const std::string n = name_of(c->attributes);
            if (!n.empty())
                cmd.lit(" -name ").word(n.c_str());
        }
        if (c->default_owner != kUnchanged)
            cmd.lit(" -sp ").lit(c->default_owner == 2 ? "a" : c->default_owner == 3 ? "b" : "c");
        if (c->auto_assign != kUnchanged)
            cmd.litf(" -aa %u", c->auto_assign);
        return run_change(ccb, Answer{name, Family::thin, false}, poll_value, cmd);
    });
}

int ZUB_CilPoolLunDestroy_na(T_ZUB_CCB *ccb, uint32_t lun_number, int poll_value, int file_system,
                             int destroy_snapshots, int force_detach)
{
    static const char name[] = "ZUB_CilPoolLunDestroy_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("lun -destroy -l %u -o", lun_number);
        if (ccb->array_revision >= kRev7_32) {
            if (file_system == 1)
                cmd.lit(" -enclosedfs");
            if (destroy_snapshots == 1)
                cmd.lit(" -destroysnapshots");
            if (force_detach == 1)
                cmd.lit(" -forcedetach");
        }
        return run_destroy(ccb, Answer{name, Family::pool, true}, poll_value, cmd,
                           "locking dev_info_load_mutex in ZUB_CilPoolLunDestroy_na",
                           "unlocked dev_info_load_mutex in ZUB_CilPoolLunDestroy_na");
    });
}

int ZUB_CilThinLunDestroy_na(T_ZUB_CCB *ccb, uint32_t lun_number, int poll_value)
{
    static const char name[] = "ZUB_CilThinLunDestroy_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("thinlun -destroy -l %u -o", lun_number);
        return run_destroy(ccb, Answer{name, Family::thin, true}, poll_value, cmd,
                           "lockeding dev_info_load_mutex in ZUB_CilThinLunDestroy_na",
                           "unlocked dev_info_load_mutex in ZUB_CilThinLunDestroy_na");
    });
}

} // extern "C"
