// zubjovan_stat_power.cpp - power saving: the global setting read back and
// switched, the power-saving statistics logging state, the command builder
// and the three output parsers.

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

// Builds and runs the power-saving commands and reads their answers. The two readings share one
// template parser: a first label allocates the record, a second label completes it, and other
// lines are checked for privilege texts and common errors. The switch command yields no record, so
// its parser just collects errors. The public calls go through one runner that executes the
// command, passes its text or stream to the matching parser and then releases the source. A record
// reaches the caller only after its parser has met no error code.
constexpr int kRcLineBuffer = -16350;
constexpr size_t kPowerCmdRoom = 512;

// An unsigned decimal after optional blanks; the field is left as it is
// without one.
void scan_u32(const char *text, uint32_t *field)
{
    // "  15" stores 15. A sign fails the digit test and leaves the field alone, and a value above
    // 32 bits is cut to its low 32 bits.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text >= '0' && *text <= '9')
        *field = static_cast<uint32_t>(std::strtoull(text, nullptr, 10));
}

// Describes one kind of answer to the shared parser. The value starts directly behind the matched
// label, so a label that ends in a blank hands over its value without that blank.
struct Reader {
    const char *first;        /* the record's first line */
    const char *second;       /* the line that completes it */
    const char *const *denied; /* privilege texts, NULL-ended */
    const char *unknown;
};

// The closing null is what ends the search loop in the parser, so new texts go before it.
const char *const kInfoDenied[] = {"security role privilege violation", "Caller not privileged",
                                   "Not a privileged user", nullptr};
const char *const kStatsDenied[] = {"security role privilege violation", "Not a privileged user", nullptr};

// One reading parser over its record type: fill(first, rec, value) for the
// first line of a record, more(rec, value) for the line that completes it.
template <class Rec, class First, class More>
int read_record(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, Rec **record, const Reader &r, First fill,
                More more)
{
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // The record is kept local until the whole answer has been read, so an error found on a later
    // line can still discard it.
    Rec *rec = nullptr;
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
    bool no_memory = false;
    auto on_line = [&](char *line) {
        // The first label is tested before the second; a line containing both would start a new
        // record.
        if (char *at = cilFindSubstring(line, r.first)) {
            // A record start met again replaces the record.
            std::free(rec);
            // Zeroed memory means that a field whose line is missing or unreadable reads as 0.
            rec = static_cast<Rec *>(std::calloc(1, sizeof(Rec)));
            if (rec == nullptr) {
                no_memory = true;
                return;
            }
            fill(rec, at + std::strlen(r.first));
            return;
        }
        if (char *at = cilFindSubstring(line, r.second)) {
            if (rec != nullptr) /* nothing to go to before the first line */
                more(rec, at + std::strlen(r.second));
            return;
        }
        // Clearing nodata matters here: if it stayed at 1 from an earlier line, the check after
        // the loop would replace the privilege code with the no-data code.
        for (const char *const *d = r.denied; *d != nullptr; ++d) {
            if (op_found(line, *d)) {
                result = kRcPrivilege;
                nodata = 0;
                return;
            }
        }
        // A line that nothing recognises is traced for debugging and does not change the result.
        if (parseCommonErrors(ccb, line, &status, &result, &nodata) == 0) {
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", r.unknown);
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    // The last callback lets the reader stop early after a failed allocation, as there is no
    // record left to fill.
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [&] { return no_memory; })) {
        std::free(rec);
        return kRcLineBuffer;
    }
    // Nothing to free here: the old record was released before the allocation that failed.
    if (no_memory)
        return ZUB_CALLOC_FAILURE;
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    // An error code discards even a complete record, so the caller never gets both from this path.
    if (result != 0) {
        std::free(rec);
        return result;
    }
    // When no first line was found, the caller's pointer is left untouched; the status is returned
    // either way and may be nonzero beside a record.
    if (rec != nullptr)
        *record = rec;
    return status;
}

int info_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_POWER_SAVING_INFO **record)
{
    static const Reader r = {"System Idle Time:", "Global Power Saving Settings: ", kInfoDenied,
                             "ParsePowerSavingOutput_get read the following unknown line:"};
    // The idle-time label has no trailing blank, so the number scan skips the blank itself; the
    // settings label includes it, so the enum lookup gets the bare word.
    return read_record(
        ccb, text, stream, mode, record, r,
        [](T_ZUB_CIL_POWER_SAVING_INFO *rec, const char *v) { scan_u32(v, &rec->system_idle_time); },
        [ccb](T_ZUB_CIL_POWER_SAVING_INFO *rec, const char *v) {
            rec->global_setting = cilStrEnum(ccb, v, cilStrPowerSavingMode);
        });
}

int stats_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_POWER_SAVING_STATS **record)
{
    static const Reader r = {"Powersavings statistics logging is ", "Powersavings statistics logging was enabled on ",
                             kStatsDenied, "ParsePowerSavingStatsOutput_get read the following unknown line:"};
    return read_record(
        ccb, text, stream, mode, record, r,
        [ccb](T_ZUB_CIL_POWER_SAVING_STATS *rec, const char *v) {
            rec->logging_state = cilStrEnum(ccb, v, cilStrEnaDis);
        },
        [](T_ZUB_CIL_POWER_SAVING_STATS *rec, const char *v) {
            // The date is read with a two-digit year, unlike the event log's four-digit one. If it
            // cannot be converted, enabled_since stays 0.
            int64_t seconds = 0;
            if (printed_time_to_epoch(v, TimeYear::two_digit, TimeDst::current, &seconds) == 0)
                rec->enabled_since = seconds;
        });
}

// Every line goes to the common error check. No-data replaces any other code, and the reader's
// status counts only when no code was set.
int set_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode)
{
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    auto on_line = [&](char *line) { (void)parseCommonErrors(ccb, line, &status, &result, &nodata); };
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [] { return false; }))
        return kRcLineBuffer;
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    return result != 0 ? result : status;
}

// Run a power-saving command and read it with parse(text, stream, mode).
template <class Parse>
int run_power(T_ZUB_CCB *ccb, const char *name, const char *command, Parse parse)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::change;
    Line cmd;
    cmd.lit(command);
    RunOut run;
    // On failure the function returns without parsing or closing anything, so the parser can rely
    // on a completed run.
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0) {
        op_trace_failure(name, rc, kTraceOpError);
        return rc;
    }
    // The source kind is translated into the parsers' mode, where 1 means memory text and anything
    // else the stream.
    const int parsed = parse(run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
    std::free(run.text);
    if (run.kind != ZUB_CIL_SOURCE_TEXT) {
        // The stream must be closed after parsing, since the parser still reads from it. A failed
        // close turns success into the no-data code, while an existing parse code is kept.
        int exit_status = 0;
        // A record already handed over stays with the caller.
        if (ZUB_CilPclose(ccb, run.stream, parsed, &exit_status) != 0 && parsed == 0)
            return ZUB_CIL_RC_NO_DATA;
    }
    return parsed;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// The mode is judged before the buffer, so an unknown mode gives the no-data code even with a null
// command. There is no size argument: the buffer must hold the longest text, 60 characters plus
// the terminator.
int ConstructPowerSavingCmd(char *command, int mode)
{
    const char *text = nullptr;
    switch (mode) {
    case 1:
        text = "powersaving -globalsettings -o on";
        break;
    case 2:
        text = "powersaving -globalsettings -o off";
        break;
    case 3:
        text = "powersaving -info -systemidletime -globalpowersavingsettings";
        break;
    default:
        return ZUB_CIL_RC_NO_DATA;
    }
    if (command == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    std::memcpy(command, text, std::strlen(text) + 1);
    return 0;
}

// The three exported parsers add a trace frame and pass their arguments on unchanged; the public
// calls below use the inner parsers directly, as they already run in a frame of their own.
int ParsePowerSavingOutput_get(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                               T_ZUB_CIL_POWER_SAVING_INFO **record)
{
    return zub::framed("ParsePowerSavingOutput_get", __FILE__, __LINE__,
                       [&]() -> int { return info_parse(ccb, text, stream, mode, record); });
}

int ParsePowerSavingStatsOutput_get(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode,
                                    T_ZUB_CIL_POWER_SAVING_STATS **record)
{
    return zub::framed("ParsePowerSavingStatsOutput_get", __FILE__, __LINE__,
                       [&]() -> int { return stats_parse(ccb, text, stream, mode, record); });
}

int ParsePowerSavingOutput_set(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode)
{
    return zub::framed("ParsePowerSavingOutput_set", __FILE__, __LINE__,
                       [&]() -> int { return set_parse(ccb, text, stream, mode); });
}

int ZUB_CilPowerSavingModeGet_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilPowerSavingModeGet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Mode 3 is a fixed, known mode and the buffer is local, so the builder cannot fail and
        // its result is dropped.
        char command[kPowerCmdRoom];
        (void)ConstructPowerSavingCmd(command, 3);
        return run_power(ccb, name, command, [&](char *text, FILE *stream, int mode) {
            T_ZUB_CIL_POWER_SAVING_INFO *rec = nullptr;
            int rc = info_parse(ccb, text, stream, mode, &rec);
            // The caller's pointer is written only when a record was read; after a failure it
            // keeps its earlier value, so the return code has to be checked first.
            if (rec != nullptr)
                *record = rec;
            return rc;
        });
    });
}

int ZUB_CilPowerSavingModeSet_na(T_ZUB_CCB *ccb, int mode)
{
    static const char name[] = "ZUB_CilPowerSavingModeSet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        char command[kPowerCmdRoom];
        // 1 switches the global setting on and 2 switches it off; a mode the builder does not know
        // is refused before any command runs.
        if (int rc = ConstructPowerSavingCmd(command, mode)) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        return run_power(ccb, name, command,
                         [&](char *text, FILE *stream, int kind) { return set_parse(ccb, text, stream, kind); });
    });
}

int ZUB_CilPowerSavingStatGet_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilPowerSavingStatGet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // The command text is fixed, so it skips the builder. As with the mode reading, the caller
        // owns the record and its pointer is untouched when none was read.
        return run_power(ccb, name, "setstats -powersavings", [&](char *text, FILE *stream, int mode) {
            T_ZUB_CIL_POWER_SAVING_STATS *rec = nullptr;
            int rc = stats_parse(ccb, text, stream, mode, &rec);
            if (rec != nullptr)
                *record = rec;
            return rc;
        });
    });
}

} // extern "C"
