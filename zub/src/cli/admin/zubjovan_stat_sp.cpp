// zubjovan_stat_sp.cpp - SP performance statistics (the "getcontrol" run
// completed by a cache run) and the flash-cache statistics with their
// output parser.

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

// Reads two kinds of performance statistics from command answers into records. The SP statistics
// need two runs, "getcontrol" and then a cache command, whose labels fill different slots of one
// counter array; a failure found in the lines of either answer zeroes the record. The flash-cache
// statistics need one run, and efd_parse, which is also exported on its own, allocates the record
// and gives it to the caller. Both go through for_each_answer_line with a line handler that tries
// the known labels first, then the known messages, then parseCommonErrors.
constexpr uint32_t kStatTraceBits = 0x80000u;
constexpr int kRcLineBuffer = -16350;

const char kSpName[] = "ZUB_CilSpStat_na";
const char kSpUnknown[] = "ZUB_CilSpStat_na read the following unknown line:";
const char kEfdName[] = "ZUB_CilEfdCacheStat_na";
const char kEfdUnknown[] = "EfdCacheStatOutputParser read the following unknown line:";

// One row of a label table; the index is a slot in T_ZUB_CIL_SP_STAT's counter array, so it must
// stay below that array's size.
struct Counter {
    const char *label;
    int index; /* into the record's counters */
};

// The first label found decides, in this order.
const Counter kControlLabels[] = {
    {"Max Requests: ", 8},
    {"Total Reads: ", 2},
    {"Total Writes: ", 3},
    {"Read_requests: ", 0},
    {"Write_requests: ", 1},
    {"Blocks_read: ", 4},
    {"Blocks_written: ", 5},
    {"Average Requests: ", 9},
    {"Hard errors: ", 10},
    {"Hw_flush_on: ", 13},
    {"Idle_flush_on: ", 14},
    {"Lw_flush_off: ", 15},
    {"Write_cache_flushes: ", 16},
    {"Write_cache_blocks_flushed: ", 17},
    {"Sum_queue_lengths_by_arrivals: ", 18},
    {"Arrivals_to_non_zero_queue: ", 19},
    {"Controller busy ticks: ", 20},
    {"Controller idle ticks: ", 21},
};

// Fills slots 6, 7, 11 and 12, the ones kControlLabels leaves out; together the two tables cover 0
// to 21 without sharing a slot, so the second run does not overwrite the first.
const Counter kCacheLabels[] = {
    {"Read Hit Ratio: ", 6},
    {"Write Hit Ratio: ", 7},
    {"Prct Dirty Cache Pages = ", 11},
    {"Prct Cache Pages Owned = ", 12},
};

template <size_t N>
bool take_counter(const Counter (&labels)[N], char *line, T_ZUB_CIL_SP_STAT *rec, int *result)
{
    // For "Total Reads: 1500" the row with index 2 matches, value points at "1500", and the four
    // characters are converted into counter[2].
    for (const Counter &c : labels) {
        if (char *at = cilFindSubstring(line, c.label)) {
            const char *value = at + std::strlen(c.label);
            *result = convert_char_uint64(value, static_cast<int>(std::strlen(value)), ZUB_RADIX_DECIMAL,
                                          &rec->counter[c.index]);
            // True says only that a label matched; whether the number could be converted is in
            // *result.
            return true;
        }
    }
    return false;
}

// Ends one run: frees its text and closes its stream, giving the close code and exit status to the
// caller to judge. Both pointers are nulled, because sp_stat uses the same RunOut again for its
// second command.
void release(T_ZUB_CCB *ccb, RunOut *run, int result, int *exit_status, int *close_rc)
{
    std::free(run->text);
    run->text = nullptr;
    *close_rc = 0;
    // A text answer has no stream to close, so *close_rc stays 0 for it.
    if (run->kind != ZUB_CIL_SOURCE_TEXT && run->stream != nullptr)
        *close_rc = ZUB_CilPclose(ccb, run->stream, result, exit_status);
    run->stream = nullptr;
}

// Fills the caller's record in two steps and starts the second command only if the first answer
// was good. The record is not cleared at the start, so a counter whose label does not appear keeps
// the value it came in with.
int sp_stat(T_ZUB_CCB *ccb, T_ZUB_CIL_SP_STAT *rec)
{
    OpDesc op;
    op.name = kSpName;
    op.poll = Poll::untouched;

    // The controller's counters.
    Line first;
    first.lit("getcontrol -max -read -write -rw -avg -he -flush -arv -cbt");
    RunOut run;
    int rc = op_execute(ccb, op, first, &run);
    if (rc != 0)
        return rc;
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
    auto on_control = [&](char *line) {
        if (take_counter(kControlLabels, line, rec, &result))
            return;
        if (op_found(line, "Cannot access device") || op_found(line, "SP not found")) {
            // The two messages share one branch, so the line is searched again to tell them apart.
            result = op_found(line, "Cannot access device") ? kRcCannotAccess : kRcSpNotFound;
            nodata = 0;
            tracef(kTraceOpGate, __FILE__, __LINE__, "%s", line);
            return;
        }
        // Unknown lines are traced only while no error is known; after that the rest of the answer
        // adds nothing.
        if (parseCommonErrors(ccb, line, &status, &result, &nodata) == 0 && result == 0) {
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", kSpUnknown);
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    };
    int exit_status = 0;
    int close_rc = 0;
    if (!for_each_answer_line(ccb, run.text, run.stream, run.kind, &status, on_control, [] { return false; })) {
        release(ccb, &run, kRcLineBuffer, &exit_status, &close_rc);
        return kRcLineBuffer;
    }
    if (result == 0)
        result = status;
    // Comes last, so a "no data" mark outranks both the reader's status and a code set by a line.
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    // The first run's exit status does not count.
    release(ccb, &run, ZUB_CIL_RC_PIPE, &exit_status, &close_rc);
    // Zeroed so that the caller does not take a partly filled record for real counters.
    if (result != 0) {
        std::memset(rec, 0, sizeof *rec);
        return result;
    }

    // The cache ratios and page percentages.
    Line second;
    // Revisions up to and including 0x720FF take the getcache form; 0x72100 is the first to get
    // the cache form. kCacheLabels is used for the answer of either.
    second.lit(ccb->array_revision <= 0x720FFu ? "getcache -rh -wh -pdp -ppo" : "cache -sp -info -perfData");
    rc = op_execute(ccb, op, second, &run);
    if (rc != 0)
        return rc;
    status = 0;
    // parseCommonErrors needs somewhere to put its mark, but this run does not read it: missing
    // cache data is not turned into ZUB_CIL_RC_NO_DATA here.
    unsigned char unused_nodata = 0;
    auto on_cache = [&](char *line) {
        if (take_counter(kCacheLabels, line, rec, &result))
            return;
        if (parseCommonErrors(ccb, line, &status, &result, &unused_nodata) == 0 && result == 0) {
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", kSpUnknown);
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    };
    if (!for_each_answer_line(ccb, run.text, run.stream, run.kind, &status, on_cache, [] { return false; })) {
        release(ccb, &run, kRcLineBuffer, &exit_status, &close_rc);
        return kRcLineBuffer;
    }
    if (status != 0 && result == 0)
        result = status;
    release(ccb, &run, result, &exit_status, &close_rc);
    // Unlike after the first run, a failing close counts here, though only when the answer itself
    // raised no error.
    if (close_rc != 0 && result == 0)
        result = check_and_set_for_signals(exit_status, 0);
    if (result == 0)
        result = status;
    if (result != 0)
        std::memset(rec, 0, sizeof *rec);
    return result;
}

// An unsigned decimal at the start of text (blanks skipped) into a 64-bit
// field, or the field left as it is when there is none.
void scan_u32(const char *text, uint64_t *field)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    // Testing for a digit first keeps signs out, which strtoull would accept: "-5" leaves the
    // field alone instead of storing a wrapped number.
    if (*text < '0' || *text > '9')
        return;
    // Only the low 32 bits are kept, so 4294967301 is stored as 5.
    unsigned long long v = std::strtoull(text, nullptr, 10);
    *field = static_cast<uint32_t>(v);
}

// Builds a record from the answer and sets *record only when one was completed without an error
// code. The SPA dirty line opens the record and the other lines fill it, so their order in the
// answer matters.
int efd_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_EFD_CACHE_STAT **record)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    T_ZUB_CIL_EFD_CACHE_STAT *rec = nullptr;
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
    bool no_memory = false;
    auto on_line = [&](char *line) {
        if (char *at = cilFindSubstring(line, "Percentage Dirty SPA: ")) {
            // A record start met again replaces the record.
            std::free(rec);
            rec = static_cast<T_ZUB_CIL_EFD_CACHE_STAT *>(std::calloc(1, sizeof *rec));
            if (rec == nullptr) {
                // Makes the last argument of for_each_answer_line answer true, which ends the
                // reading; further lines would have no record to go to.
                no_memory = true;
                return;
            }
            scan_u32(at + std::strlen("Percentage Dirty SPA: "), &rec->spa_dirty_percent);
            return;
        }
        // Pairs each remaining label with its field. One label has no trailing blank, which makes
        // no difference because scan_u32 skips blanks itself.
        struct {
            const char *label;
            uint64_t T_ZUB_CIL_EFD_CACHE_STAT::*field;
        } const rest[] = {
            {"Percentage Dirty SPB: ", &T_ZUB_CIL_EFD_CACHE_STAT::spb_dirty_percent},
            {"MBs Flushed SPA:", &T_ZUB_CIL_EFD_CACHE_STAT::spa_mb_flushed},
            {"MBs Flushed SPB: ", &T_ZUB_CIL_EFD_CACHE_STAT::spb_mb_flushed},
        };
        for (const auto &r : rest) {
            if (char *at = cilFindSubstring(line, r.label)) {
                if (rec != nullptr) /* nothing to go to before the first record */
                    scan_u32(at + std::strlen(r.label), &(rec->*r.field));
                return;
            }
        }
        if (op_found(line, "Management Server - Feature software is not installed or the command may have been "
                           "typed incorrectly")) {
            result = ZUB_CIL_RC_NOT_AVAILABLE;
            // This message is a definite answer, so it cancels a "no data" mark from an earlier
            // line.
            nodata = 0;
            return;
        }
        if (op_found(line, "Too few parameters") || op_found(line, "Too many parameters")) {
            result = -16070;
            nodata = 0;
            return;
        }
        if (parseCommonErrors(ccb, line, &status, &result, &nodata) == 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", kEfdUnknown);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [&] { return no_memory; }))
        return kRcLineBuffer;
    if (no_memory)
        return ZUB_CALLOC_FAILURE;
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    if (result != 0) {
        std::free(rec);
        return result;
    }
    // An answer without the opening line is "no data" even if no line reported an error.
    if (rec == nullptr)
        return ZUB_CIL_RC_NO_DATA;
    *record = rec;
    // The record is already with the caller at this point, so a nonzero status does not mean there
    // is nothing to free.
    return status;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int EfdCacheStatOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_EFD_CACHE_STAT **record)
{
    return zub::framed("EfdCacheStatOutputParser", __FILE__, __LINE__,
                       [&]() -> int { return efd_parse(ccb, text, stream, mode, record); });
}

int ZUB_CilSpStat_na(T_ZUB_CCB *ccb, void *record)
{
    // Set ahead of framed(), so the category is in place for the whole call. It needs its own null
    // test because the argument check comes only inside the frame.
    if (ccb != nullptr)
        ccb->line_trace_category = kStatTraceBits;
    return zub::framed(kSpName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return sp_stat(ccb, static_cast<T_ZUB_CIL_SP_STAT *>(record));
    });
}

int ZUB_CilEfdCacheStat_na(T_ZUB_CCB *ccb, void **record)
{
    return zub::framed(kEfdName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        OpDesc op;
        op.name = kEfdName;
        op.poll = Poll::change;
        Line cmd;
        cmd.lit("cache -kirn -info -perfData");
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0) {
            op_trace_failure(kEfdName, rc, kTraceOpError);
            return rc;
        }
        T_ZUB_CIL_EFD_CACHE_STAT *rec = nullptr;
        const int parsed = efd_parse(ccb, run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, &rec);
        // *record is written only when there is a record; on every other path it keeps the value
        // the caller gave it.
        if (rec != nullptr)
            *record = rec;
        std::free(run.text);
        // Closed only after the parse, which reads from this stream; a text answer has nothing to
        // close.
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            // The record already handed over stays with the caller.
            if (ZUB_CilPclose(ccb, run.stream, parsed, &exit_status) != 0 && parsed == 0)
                return ZUB_CIL_RC_NO_DATA;
        }
        return parsed;
    });
}

} // extern "C"
