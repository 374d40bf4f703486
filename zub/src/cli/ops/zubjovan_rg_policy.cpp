// zubjovan_rg_policy.cpp - the hot-spare policy list ("hotsparepolicy
// -list"): one record per policy, in the order the CLI prints them. It
// polls like a change and takes no lock group.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjovan_pool_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr const char kName[] = "ZUB_CilHotSparePolicyInfo_na";
constexpr int kRcNoBuffer = -16350;

// Returns a pointer into line itself, just past the label, so the value shares the caller's
// buffer. Null means the label is absent; the label need not stand at the start of the line.
char *after(char *line, const char *label)
{
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

// A value that does not fit its format leaves the field as it was.
void scan_u32(const char *value, const char *format, uint32_t *out)
{
    // For "1/30" with the format "1/%u", sscanf returns 1 and 30 is stored; for "N/A" it returns 0
    // and *out is not written.
    unsigned v = 0;
    if (std::sscanf(value, format, &v) == 1)
        *out = v;
}

// policies holds count records and belongs to this struct until read_hot_spare_policies hands it
// over or frees it. The last record is the one being filled, and stop ends the reading loop.
struct Reading {
    T_ZUB_CCB *ccb;
    LineState st;
    T_ZUB_CIL_HOTSPARE_POLICY *policies = nullptr;
    int32_t count = 0;
    bool stop = false;

    void line(char *text);
};

void Reading::line(char *text)
{
    if (char *v = after(text, "Policy ID: ")) {
        // A "Policy ID: " line opens a record, and the labelled lines after it fill that record.
        // When the array cannot grow, count keeps its old value and the reading stops.
        if (cilRealloc(reinterpret_cast<void **>(&policies), count, count + 1, sizeof *policies) != 0) {
            st.result = ZUB_CIL_RC_NULL_ARG;
            stop = true;
            return;
        }
        // count goes up whether or not the number parses, so the lines that follow still land in
        // this policy's own record.
        scan_u32(v, "%u", &policies[count++].policy_id);
        return;
    }
    struct Number {
        const char *label;
        const char *format;
        uint32_t T_ZUB_CIL_HOTSPARE_POLICY::*member;
    };
    // "Recommended Ratio ..." before "Ratio ...", which it contains.
    static const Number numbers[] = {
        {"Number of Disks: ", "%u", &T_ZUB_CIL_HOTSPARE_POLICY::number_of_disks},
        {"Unused disks for hot spares: ", "%u", &T_ZUB_CIL_HOTSPARE_POLICY::unused_disks},
        {"Recommended Ratio of Keep Unused: ", "1/%u", &T_ZUB_CIL_HOTSPARE_POLICY::recommended_ratio},
        {"Ratio of Keep Unused: ", "1/%u", &T_ZUB_CIL_HOTSPARE_POLICY::keep_unused_ratio},
        {"Number to Keep Unused: ", "%u", &T_ZUB_CIL_HOTSPARE_POLICY::keep_unused_count},
    };
    // Looked up anew for each line because cilRealloc may have moved the array. It is null before
    // the first policy, and labelled lines are then consumed without storing anything.
    T_ZUB_CIL_HOTSPARE_POLICY *current = count > 0 ? &policies[count - 1] : nullptr;
    if (char *v = after(text, "Disk Type: ")) {
        if (current != nullptr)
            current->disk_type = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrDriveType));
        return;
    }
    if (char *v = after(text, "Raw Capacity (MBs): ")) {
        if (current != nullptr) {
            char *cursor = v;
            st.result = cilStrLL(ccb, &cursor, &current->raw_capacity_mb);
        }
        return;
    }
    // "Recommended Ratio of Keep Unused: 1/30" stops at the third entry and stores 30 in
    // recommended_ratio; the fourth entry would match the same line.
    for (const Number &n : numbers) {
        char *v = after(text, n.label);
        if (v == nullptr)
            continue;
        if (current != nullptr)
            scan_u32(v, n.format, &(current->*n.member));
        return;
    }
    // The colon right after the word keeps this label from matching "Recommended Ratio of Keep
    // Unused: ". Exactly "Yes" stores 1, and other text stores 2.
    if (char *v = after(text, "Recommended: ")) {
        if (current != nullptr)
            current->recommended = std::strcmp(v, "Yes") == 0 ? 1 : 2;
        return;
    }
    struct ErrorText {
        const char *text;
        int code;
    };
    static const ErrorText errors[] = {
        {"not supported", -16895},
        {"Feature software is not installed", -16895},
        {"Unsupported subsystem", -16000},
    };
    for (const ErrorText &e : errors) {
        if (!op_found(text, e.text))
            continue;
        st.result = e.code;
        st.unexplained = 0;
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", text);
        return;
    }
    // A nonzero return means the shared parser took the line. What is left is traced as unknown
    // and does not fail the listing.
    if (parseCommonErrors(ccb, text, &st.status, &st.result, &st.unexplained) != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", kName);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", text);
}

} // namespace

int read_hot_spare_policies(T_ZUB_CCB *ccb, RunOut *run, int32_t *count, T_ZUB_CIL_HOTSPARE_POLICY **policies)
{
    *count = 0;
    *policies = nullptr;
    Reading r{ccb, LineState()};
    const bool buffered = for_each_answer_line(
        ccb, run->text, run->stream, run->kind, &r.st.status, [&](char *line) { r.line(line); },
        [&] { return r.stop; });
    // Runs before both failure checks so that the run is finished on each path out. It gets the
    // address of st, so result and status are read after it and not before.
    finish_listing(ccb, run, &r.st);
    if (!buffered) {
        op_trace_failure(kName, kRcNoBuffer, kTraceOpError);
        return kRcNoBuffer;
    }
    if (r.st.result != 0) {
        std::free(r.policies);
        op_trace_failure(kName, r.st.result, kTraceOpError);
        return r.st.result;
    }
    // A nonzero status does not discard the records: the list is handed over, the caller owns it
    // from then on, and the status is returned beside it.
    if (r.count > 0) {
        *count = r.count;
        *policies = r.policies;
    } else {
        std::free(r.policies);
    }
    return r.st.status;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// The outputs are cleared once the pointers are checked and before the command runs, so a failed
// op_execute leaves a count of 0 and a null list.
int ZUB_CilHotSparePolicyInfo_na(T_ZUB_CCB *ccb, int32_t *count, void **policies)
{
    return zub::framed(kName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || count == nullptr || policies == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *count = 0;
        *policies = nullptr;
        Line cmd;
        cmd.lit("hotsparepolicy -list");
        OpDesc op;
        op.name = kName;
        op.poll = Poll::change;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_HOTSPARE_POLICY *got = nullptr;
        // got stays null unless the reader hands a list over, so *policies can be assigned without
        // looking at rc.
        rc = read_hot_spare_policies(ccb, &run, count, &got);
        *policies = got;
        return rc;
    });
}

} // extern "C"
