// zubjovan_tier.cpp - the auto-tiering CLI variants: the information query,
// the relocation rate, the schedule's state and settings, and the four
// relocation controls.

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovau_tier_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcBadKey = -16070;
constexpr int kAutoTierGroup = 7;

// A message row that also traces the line when traced is set.
struct TierRow {
    const char *text;
    int code;
    bool traced;
};

const TierRow kRateGetRows[] = {
    {"Auto-Tiering Feature is not ", -16139, true},
    {"Auto-tiering is not supported", -16139, true},
    {"Auto-tiering feature not found", -16139, true},
    {"Invalid parameter. Check rate value", -16070, true},
    {"(0x7166", -17138, true},
    {"Too few parameters", -16070, false},
    {"Too many parameters", -16070, false},
};

const TierRow kRateSetRows[] = {
    {"Auto-Tiering Feature is not ", -16139, true},
    {"Auto-tiering is not supported", -16139, true},
    {"Auto-tiering feature not found", -16139, true},
    {"Invalid parameter. Check rate value", -16070, true},
    {"(0x7166", -17138, true},
    {"Too few parameters", -16070, false},
    {"At least one out of the following options should be specified", -16004, false},
    {"out of range.Valid values are (where each value can be specified only once): (Low,Medium,High)", -16070,
     false},
    {"The string does not match the required format", -16070, false},
    {"Too many parameters", -16070, false},
};

const TierRow kStateSetRows[] = {
    {"Auto-Tiering Feature is not ", -16139, true},
    {"Auto-tiering is not supported", -16139, true},
    {"Auto-tiering feature not found", -16139, true},
    {"Maximum number of schedules reached", -17123, true},
    {"Could not locate the corresponding", -16004, true},
    {"(0x7166", -17138, true},
};

const TierRow kModifyRows[] = {
    {"Auto-Tiering Feature is not ", -16139, true},
    {"Auto-tiering is not supported", -16139, true},
    {"Auto-tiering feature not found", -16139, true},
    {"Software must be committed", -16139, true},
    {"Auto-Tiering capabilities is unavailable", -16016, true},
    {"Could not locate the corresponding", -16004, true},
    {"Request failed. Invalid", -16004, true},
    {"Pool not found", -17115, true},
    {"Required argument not provided", -16004, true},
    {"add pools to schedule partially succeeded", -17139, true},
    {"add pools to schedule failed", -17138, true},
    {"remove pools from schedule partially succeeded", -17139, true},
    {"remove pools from schedule failed", -17138, true},
    {"Database write not allowed. Version mismatch between DLL and database", -16375, true},
    {"Invalid parameter", -16004, true},
    {"Could not locate any drives for the tier", -17140, true},
    {"The default Auto-Tiering schedule cannot be deleted", -17138, true},
    {"The resulting configuration would lack the required default Auto-Tiering schedule", -17138, true},
    {"Interaction request with the Scheduler failed", -17138, true},
    {"(0x7166", -17138, true},
    {"Too few parameters", -16070, false},
    {"At least one out of the following options should be specified", -16004, false},
    {"Valid values are (where each value can be specified only once): (Sun,Mon,Tue,Wed,Thu,Fri,Sat)", -16070,
     false},
    {"The string does not match the required format", -16070, false},
    {"Too many parameters", -16070, false},
};

struct Table {
    const TierRow *rows;
    size_t count;
    int32_t *rate_place; /* the rate get's place, else NULL */
};

template <size_t N> Table table_of(const TierRow (&rows)[N], int32_t *rate_place = nullptr)
{
    return Table{rows, N, rate_place};
}

// Asked before the common lines: the rate line, then the operation's texts.
bool tier_hook(void *context, char *line, LineState *st)
{
    const Table *t = static_cast<const Table *>(context);
    if (t->rate_place != nullptr) {
        if (char *at = cilFindSubstring(line, "Relocation Rate: ")) {
            *t->rate_place = cilStrEnum(nullptr, at + std::strlen("Relocation Rate: "), cilStrAutoTieringRelocRate);
            return true;
        }
    }
    for (size_t i = 0; i < t->count; ++i) {
        if (!op_found(line, t->rows[i].text))
            continue;
        st->result = t->rows[i].code;
        st->unexplained = 0;
        if (t->rows[i].traced)
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        return true;
    }
    return false;
}

// A settings change: version gate, both poll flags, the table, the
// unknown lines traced only.
int run_setting(T_ZUB_CCB *ccb, const char *name, const Line &cmd, const Table &table, bool trace_result = true)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::change;
    op.hook = tier_hook;
    op.hook_context = const_cast<Table *>(&table);
    op.hook_first = true;
    op.trace_result = trace_result;
    return op_run(ccb, op, cmd);
}

// The rate's word; NULL for a key without one.
const char *rate_word(uint32_t rate)
{
    return rate <= 4 ? cilStringRelocRate(static_cast<int>(rate)) : nullptr;
}

// The pool names of a relocation request, each one word in double quotes'
// place: 0 or -16004 for an empty name.
int append_pools(const char *name, const T_ZUB_CIL_AT_RELOC_PARMS *p, Line *cmd)
{
    for (uint32_t i = 0; i < p->num_pools; ++i) {
        const char *pool = p->pool_names != nullptr ? p->pool_names[i] : nullptr;
        if (pool == nullptr || pool[0] == '\0') {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d: input poolname is blank", name,
                   ZUB_CIL_RC_BAD_VALUE);
            return ZUB_CIL_RC_BAD_VALUE;
        }
        cmd->lit(" ").word(pool);
    }
    return 0;
}

// Runs a relocation control and reads its answer with the controls' parser.
int run_relocation(T_ZUB_CCB *ccb, const char *name, const Line &cmd)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::untouched;
    op.trace_runner_failure = true;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    const int parsed =
        AutoTierRelocCtrlOutputParser(ccb, run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
    int signal_rc = 0;
    if (run.kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run.text);
    } else {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run.stream, parsed, &exit_status) != 0 && parsed == 0)
            signal_rc = check_and_set_for_signals(exit_status, 0);
    }
    rc = signal_rc != 0 ? signal_rc : parsed;
    if (rc != 0)
        op_trace_failure(name, rc, kTraceOpError);
    return rc;
}

// The duration and rate of a start request; 0 or -16070 for a rate key
// without a word.
int append_start_parms(const char *name, const T_ZUB_CIL_AT_RELOC_PARMS *p, Line *cmd)
{
    if (p->duration_hours != 0 || p->duration_minutes != 0)
        cmd->litf(" -duration %02d:%02d", p->duration_hours, p->duration_minutes);
    if (p->rate != 0) {
        const char *w = rate_word(p->rate);
        if (w == nullptr) {
            op_trace_failure(name, kRcBadKey, kTraceOpError);
            return kRcBadKey;
        }
        cmd->lit(" -rate ").lit(w);
    }
    return 0;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilAutoTierInfo_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilAutoTierInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        Line cmd;
        build_autotier_info(ccb, &cmd);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = kAutoTierGroup;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_AUTOTIER *rec = nullptr;
        rc = autotier_info_read(ccb, &run, &rec);
        *record = rec;
        return rc;
    });
}

int ZUB_CilAutoTierRelocRateGet_na(T_ZUB_CCB *ccb, int32_t *rate)
{
    static const char name[] = "ZUB_CilAutoTierRelocRateGet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        if (rate == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.lit("autoTiering -info -rate");
        const Table t = table_of(kRateGetRows, rate);
        return run_setting(ccb, name, cmd, t);
    });
}

int ZUB_CilAutoTierRelocRateSet_na(T_ZUB_CCB *ccb, uint32_t rate)
{
    static const char name[] = "ZUB_CilAutoTierRelocRateSet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        const char *w = rate_word(rate);
        if (w == nullptr) {
            op_trace_failure(name, kRcBadKey, kTraceOpError);
            return kRcBadKey;
        }
        Line cmd;
        cmd.lit("autoTiering -relocation -setRate -rate ").lit(w).lit(" -o");
        return run_setting(ccb, name, cmd, table_of(kRateSetRows));
    });
}

int ZUB_CilAutoTierSchdlStSet_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_AT_SCHEDULE_SET *settings)
{
    static const char name[] = "ZUB_CilAutoTierSchdlStSet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc == 0 && settings == nullptr)
            rc = ZUB_CIL_RC_NULL_ARG;
        if (rc == 0) {
            Line cmd;
            cmd.lit("autoTiering -schedule");
            if (settings->state == 1)
                cmd.lit(" -enable -o");
            else if (settings->state == 2)
                cmd.lit(" -disable -o");
            rc = run_setting(ccb, name, cmd, table_of(kStateSetRows), false);
        }
        if (rc != 0 && rc != kRcOldCli)
            tracef(kTraceOpError, __FILE__, __LINE__, "%s failed with status %d", name, rc);
        return rc;
    });
}

int ZUB_CilAutoTierSchdlModify_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_AT_SCHEDULE_SET *settings)
{
    static const char name[] = "ZUB_CilAutoTierSchdlModify_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        if (settings == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        build_schedule_modify(ccb, settings, &cmd);
        return run_setting(ccb, name, cmd, table_of(kModifyRows));
    });
}

int ZUB_CilAutoTierRelocStart_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_AT_RELOC_START *start)
{
    static const char name[] = "ZUB_CilAutoTierRelocStart_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (start == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        const T_ZUB_CIL_AT_RELOC_PARMS *p = start->start_parms;
        Line cmd;
        if ((start->all_pools & 1) != 0) {
            cmd.lit("autoTiering -relocation -start -all");
        } else {
            if (p == nullptr) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d: start_parms is NULL", name,
                       ZUB_CIL_RC_NULL_ARG);
                return ZUB_CIL_RC_NULL_ARG;
            }
            if (p->num_pools == 0) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d: input num_pools is zero",
                       name, ZUB_CIL_RC_BAD_VALUE);
                return ZUB_CIL_RC_BAD_VALUE;
            }
            cmd.lit("autoTiering -relocation -start -poolName");
            int rc = append_pools(name, p, &cmd);
            if (rc != 0)
                return rc;
        }
        if (p != nullptr) {
            int rc = append_start_parms(name, p, &cmd);
            if (rc != 0)
                return rc;
        }
        cmd.lit(" -o");
        return run_relocation(ccb, name, cmd);
    });
}

int ZUB_CilAutoTierRelocStop_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_AT_RELOC_STOP *stop)
{
    static const char name[] = "ZUB_CilAutoTierRelocStop_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (stop == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        if ((stop->all_pools & 1) != 0) {
            cmd.lit("autoTiering -relocation -stop -all");
        } else {
            const T_ZUB_CIL_AT_RELOC_PARMS *p = stop->stop_parms;
            if (p == nullptr) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d: stop_parms is NULL", name,
                       ZUB_CIL_RC_NULL_ARG);
                return ZUB_CIL_RC_NULL_ARG;
            }
            if (p->num_pools == 0) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d: input num_pools is zero",
                       name, ZUB_CIL_RC_BAD_VALUE);
                return ZUB_CIL_RC_BAD_VALUE;
            }
            cmd.lit("autoTiering -relocation -stop -poolName");
            int rc = append_pools(name, p, &cmd);
            if (rc != 0)
                return rc;
        }
        cmd.lit(" -o");
        return run_relocation(ccb, name, cmd);
    });
}

int ZUB_CilAutoTierRelocPause_na(T_ZUB_CCB *ccb)
{
    static const char name[] = "ZUB_CilAutoTierRelocPause_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("autoTiering -relocation -pause -o");
        return run_relocation(ccb, name, cmd);
    });
}

int ZUB_CilAutoTierRelocResume_na(T_ZUB_CCB *ccb)
{
    static const char name[] = "ZUB_CilAutoTierRelocResume_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("autoTiering -relocation -resume -o");
        return run_relocation(ccb, name, cmd);
    });
}

} // extern "C"
