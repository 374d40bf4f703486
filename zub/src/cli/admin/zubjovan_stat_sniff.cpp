// zubjovan_stat_sniff.cpp - background verify ("sniffer"): the settings
// change and the verify report with its result sections.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovan_stat_sniff_internal.h"

namespace zub {
namespace cil {

namespace {

// Turns a background-verify settings request into a "setsniffer" command, and a "getsniffer"
// answer into a report with its verify results. A change is checked, written as text by
// sniffer_change_command and run by op_run with its own message rows. A get builds its text, runs
// it and hands the answer to parse_sniffer_report, which goes line by line: a unit line opens the
// report, a section title picks the result block, and the count lines after it fill that block.
// The parser owns the report until it returns 0; from then on its caller must hand it on or free
// it.
constexpr int kRcLineBuffer = -16350;
constexpr int kRcLunNotGiven = -16012;
constexpr int kRcNotOwner = -16026;
// Marks a priority the request leaves unset; the command then carries no -bvtime switch.
constexpr int32_t kPriorityNotGiven = 0x7fffffff;
// Stands for an unset number in a change: an unset rate only drops its switch, while an unset LUN
// refuses the whole request.
constexpr uint32_t kNotGiven = 0xffffffffu;
// First revision whose setsniffer text has neither the enable number nor -snrate: 0x612ff still
// gets both, 0x61300 gets neither.
constexpr uint32_t kPositionalEnableBelow = 0x61300u;

const char kChangeName[] = "ZUB_CilSnifferChange_na";
const char kGetName[] = "ZUB_CilSnifferGet_na";
const char kGetUnknown[] = "ZUB_CilSnifferGet_na read the following unknown line:";

const MsgRow kChangeRows[] = {
    ZUB_CIL_CANNOT_ACCESS_ROW,
    ZUB_CIL_SP_NOT_FOUND_ROW,
    {"This command must be issued from the SP that owns the LUN on which the verify will be run", kRcNotOwner,
     msg_code},
};

struct Message {
    const char *text;
    int code;
};
// Searched from top to bottom after the report lines have been ruled out. Several texts share
// -16070, so that code alone does not tell which message was read.
const Message kGetMessages[] = {
    {"Too few parameters", -16070},   {"Invalid LUN number", -16072},    {"Cannot access device", kRcCannotAccess},
    {"SP not found", kRcSpNotFound},  {"Valid values are 0 to", -16070}, {"LUN does not exist", kRcLunNotGiven},
    {"Too many parameters", -16070},
};

using Section = T_ZUB_CIL_VERIFY_RESULTS *T_ZUB_CIL_SNIFFER_REPORT::*;
// Ties a title to the report pointer it fills, so one loop can serve the different result blocks.
struct SectionTitle {
    const char *title;
    Section section;
};
const SectionTitle kSections[] = {
    {"Historical Total of all Non-Volatile Recovery Verifies", &T_ZUB_CIL_SNIFFER_REPORT::recovery_totals},
    {"Currently Running Full Unit Verify", &T_ZUB_CIL_SNIFFER_REPORT::running},
    {"Most Recently Completed Full Unit Verify", &T_ZUB_CIL_SNIFFER_REPORT::last_completed},
    {"Historical Total of All Full Unit Verifies", &T_ZUB_CIL_SNIFFER_REPORT::full_totals},
};

using Pair = uint32_t (T_ZUB_CIL_VERIFY_RESULTS::*)[2];
struct ErrorKind {
    const char *label;
    Pair pair;
};
// The two numbers after a label go to elements 0 and 1 in the order of the column heading,
// corrected before uncorrectable: "Checksum errors 3 1" gives checksum {3, 1}.
const ErrorKind kErrorKinds[] = {
    {"Checksum errors", &T_ZUB_CIL_VERIFY_RESULTS::checksum},
    {"Write Stamp errors", &T_ZUB_CIL_VERIFY_RESULTS::write_stamp},
    {"Time Stamp errors", &T_ZUB_CIL_VERIFY_RESULTS::time_stamp},
    {"Shed Stamp errors", &T_ZUB_CIL_VERIFY_RESULTS::shed_stamp},
    {"Coherency errors", &T_ZUB_CIL_VERIFY_RESULTS::coherency},
};

// The value of a label: one character past its end, but never past the
// line's end (a label at the end of a packed line has no blank after it).
const char *after(const char *at, const char *label)
{
    // In "Sniffing state: ENABLED" the label is 15 characters long, so end is the blank at index
    // 15 and the value starts at index 16.
    const char *end = at + std::strlen(label);
    return *end == '\0' ? end : end + 1;
}

} // namespace

// Expects a LUN that is really given; ZUB_CilSnifferChange_na tests that first. With revision
// 0x61200, LUN 5, enable 1, rate 30, start_verify 1 and nothing else set, the text is "setsniffer
// 5 1 -snrate 30 -bv".
int sniffer_change_command(T_ZUB_CCB *ccb, const T_ZUB_CIL_SNIFFER_CHANGE *change, std::string *text)
{
    const bool positional = ccb->array_revision < kPositionalEnableBelow;
    *text = "setsniffer " + std::to_string(change->lun);
    // The enable value has no switch of its own and is known by its place, so it must directly
    // follow the LUN.
    if (positional)
        *text += " " + std::to_string(static_cast<int>(change->enable));
    if (change->priority != kPriorityNotGiven) {
        const char *priority = ZUB_JovaStringRaidPriority(change->priority);
        // The text is only half built on this return, so a caller may use it only when the result
        // is 0.
        if (priority == nullptr)
            return ZUB_CIL_RC_BAD_VALUE;
        *text += std::string(" -bvtime ") + priority;
    }
    if (change->rate != kNotGiven && positional)
        *text += " -snrate " + std::to_string(change->rate);
    if (change->clear_reports != 0)
        *text += " -cr";
    if (change->start_verify != 0)
        *text += " -bv";
    return 0;
}

std::string sniffer_get_command(uint32_t lun, uint32_t flags)
{
    // The flags are independent bits and add their switches in a fixed order: LUN 12 with flags
    // 0x5 gives "getsniffer 12 -alltot -nonv", and flags 0 gives the bare LUN.
    std::string text = "getsniffer " + std::to_string(lun);
    if (flags & 0x1u)
        text += " -alltot";
    if (flags & 0x2u)
        text += " -curr";
    if (flags & 0x4u)
        text += " -nonv";
    if (flags & 0x8u)
        text += " -rec";
    return text;
}

int parse_sniffer_report(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_SNIFFER_REPORT **report,
                         int *status_out)
{
    T_ZUB_CIL_SNIFFER_REPORT *rep = nullptr;
    // Points at the block inside rep that takes the error counts. It has to be cleared whenever
    // that block may be freed, or later count lines would write into released memory.
    T_ZUB_CIL_VERIFY_RESULTS *current = nullptr;
    // status is the reader's own code and may go out beside a report; result is the answer's
    // verdict, and any value but 0 discards the report.
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;

    auto on_line = [&](char *line) {
        if (char *at = cilFindSubstring(line, "VERIFY RESULTS FOR UNIT")) {
            // A report start met again replaces the report.
            ZUB_CilSnifferFreeReport(ccb, rep);
            current = nullptr;
            rep = static_cast<T_ZUB_CIL_SNIFFER_REPORT *>(std::calloc(1, sizeof *rep));
            if (rep == nullptr) {
                status = ZUB_CALLOC_FAILURE;
                return;
            }
            (void)std::sscanf(after(at, "VERIFY RESULTS FOR UNIT"), "%u", &rep->unit);
            return;
        }
        if (char *at = cilFindSubstring(line, "Sniffing state:")) {
            // The comparison is exact: only "ENABLED" right after the single skipped character
            // counts as 1, and any other text gives 0.
            if (rep != nullptr)
                rep->sniffing_enabled = std::strcmp(after(at, "Sniffing state:"), "ENABLED") == 0 ? 1 : 0;
            return;
        }
        if (char *at = cilFindSubstring(line, "Sniffing rate (100 ms/IO):")) {
            if (rep != nullptr)
                (void)std::sscanf(after(at, "Sniffing rate (100 ms/IO):"), "%u", &rep->rate);
            return;
        }
        if (char *at = cilFindSubstring(line, "Background verify priority:")) {
            if (rep != nullptr)
                rep->priority = cilStrEnum(ccb, after(at, "Background verify priority:"), cilStrRaidPriority);
            return;
        }
        for (const SectionTitle &s : kSections) {
            if (cilFindSubstring(line, s.title) != nullptr) {
                // Cleared before the allocation, so that counts under a title whose block could
                // not be made are dropped instead of landing in the previous section.
                current = nullptr;
                if (rep == nullptr)
                    return;
                std::free(rep->*s.section); /* a section met again starts afresh */
                rep->*s.section = static_cast<T_ZUB_CIL_VERIFY_RESULTS *>(std::calloc(1, sizeof(T_ZUB_CIL_VERIFY_RESULTS)));
                if (rep->*s.section == nullptr) {
                    status = ZUB_CALLOC_FAILURE;
                    return;
                }
                current = rep->*s.section;
                return;
            }
        }
        // Rulers and the column heading carry no data; they are taken out here so they are not
        // traced as unknown lines.
        if (cilFindSubstring(line, "-------------------------------") != nullptr ||
            op_found(line, "Corrected Uncorrectable"))
            return;
        for (const ErrorKind &e : kErrorKinds) {
            if (char *at = cilFindSubstring(line, e.label)) {
                // Counts that come before any section title have no block to go to and are passed
                // over.
                if (current != nullptr) {
                    uint32_t(&pair)[2] = current->*e.pair;
                    (void)std::sscanf(after(at, e.label), "%u %u", &pair[0], &pair[1]);
                }
                return;
            }
        }
        if (char *at = cilFindSubstring(line, "Verify State:")) {
            // The state always goes to the running verify, whichever section is current, and is
            // dropped when that section has not been seen.
            if (rep != nullptr && rep->running != nullptr)
                rep->running->verify_state = cilStrEnum(ccb, after(at, "Verify State:"), cilStrSnifferVerifyState);
            return;
        }
        if (char *at = cilFindSubstring(line, "Percent Complete:")) {
            if (rep != nullptr && rep->running != nullptr)
                (void)std::sscanf(after(at, "Percent Complete:"), "%u", &rep->running->percent_complete);
            return;
        }
        for (const Message &m : kGetMessages) {
            if (op_found(line, m.text)) {
                result = m.code;
                // A specific message outranks an earlier "no data" mark, which would otherwise
                // replace result after the loop.
                nodata = 0;
                return;
            }
        }
        // A return of 0 means the line was not recognised; it is traced and reading goes on, so
        // unfamiliar output does not fail the call.
        if (parseCommonErrors(ccb, line, &status, &result, &nodata) == 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", kGetUnknown);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [] { return false; })) {
        ZUB_CilSnifferFreeReport(ccb, rep);
        *status_out = kRcLineBuffer;
        return kRcLineBuffer;
    }
    *status_out = status;
    // Tested before result, so a "no data" mark still standing at the end replaces a code set
    // along the way.
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    if (result != 0) {
        ZUB_CilSnifferFreeReport(ccb, rep);
        return result;
    }
    *report = rep;
    // 0 may come with a null report, when no unit line was read, and with a nonzero *status_out,
    // which the caller has to look at itself.
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilSnifferChange_na(T_ZUB_CCB *ccb, void *change)
{
    return zub::framed(kChangeName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // The gate comes before the request is even looked at, so its code wins over any complaint
        // about the values.
        if (int rc = op_version_gate(ccb, kChangeName))
            return rc;
        const auto *chg = static_cast<const T_ZUB_CIL_SNIFFER_CHANGE *>(change);
        int rc = 0;
        std::string text;
        if (chg == nullptr)
            rc = ZUB_CALLOC_FAILURE;
        else if (chg->lun == kNotGiven)
            rc = kRcLunNotGiven;
        else
            rc = sniffer_change_command(ccb, chg, &text);
        // Nothing has been sent to the array yet, so a refused request leaves its settings as they
        // were.
        if (rc != 0) {
            op_trace_failure(kChangeName, rc, kTraceOpError);
            return rc;
        }
        OpDesc op;
        op.name = kChangeName;
        op.poll = Poll::change;
        op.rows = kChangeRows;
        op.row_count = sizeof kChangeRows / sizeof kChangeRows[0];
        Line cmd;
        cmd.lit(text);
        return op_run(ccb, op, cmd);
    });
}

// Runs the query, parses the answer and closes the stream, in that order, because the parser still
// reads from the stream. A return other than 0 can still come with a report when it is the
// reader's status.
int ZUB_CilSnifferGet_na(T_ZUB_CCB *ccb, uint32_t lun, uint32_t report_flags, void **report)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return zub::framed(kGetName, __FILE__, __LINE__, [&]() -> int {
        if (report == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (int rc = op_version_gate(ccb, kGetName)) {
            *report = nullptr;
            return rc;
        }
        OpDesc op;
        op.name = kGetName;
        op.poll = Poll::none;
        Line cmd;
        cmd.lit(sniffer_get_command(lun, report_flags));
        RunOut run;
        if (int rc = op_execute(ccb, op, cmd, &run))
            return rc;
        T_ZUB_CIL_SNIFFER_REPORT *rep = nullptr;
        int status = 0;
        int result =
            parse_sniffer_report(ccb, run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, &rep, &status);
        std::free(run.text);
        if (run.kind != ZUB_CIL_SOURCE_TEXT && run.stream != nullptr) {
            int exit_status = 0;
            // The exit status is consulted only after a good parse, so a parse error is not hidden
            // by the close failure that may follow it.
            if (ZUB_CilPclose(ccb, run.stream, result, &exit_status) != 0 && result == 0)
                result = check_and_set_for_signals(exit_status, 0);
        }
        if (result != 0) {
            op_trace_failure(kGetName, result, kTraceOpError);
            // After a failed parse rep is still null; it holds a report here when the parse was
            // good and the close then turned result into a signal code.
            ZUB_CilSnifferFreeReport(ccb, rep);
            *report = nullptr;
            return result;
        }
        *report = rep;
        return status;
    });
}

} // extern "C"
