// zubjovan_sg_chg.cpp - storage-group changes: create, delete, rename,
// shareable, snapshot show/hide, one LUN mapped or unmapped, and the list
// forms with their per-LUN report.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovan_sg_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcLineBuffer = -16350;
constexpr int kRcMaskingOff = -16051;
constexpr int kRcUsage = -16004;
constexpr uint32_t kTraceLeave = 0x4000010u;

bool has(const char *line, const char *text) { return std::strstr(line, text) != nullptr; }

// Maps a text found in the lines after a general "Error:" line to a more exact code.
struct Drain {
    const char *text;
    int code;
};

const Drain kCreateDrain[] = {{"Storage Group name already in use", -17144}};
const Drain kDeleteDrain[] = {{"does not match any", -16352}};
const Drain kRemoveDrain[] = {{"No such Host LUN", -16352}};
const Drain kAddSnapDrain[] = {{"does not match any", -16352}, {"already been added", -16666}};
const Drain kAddAluDrain[] = {
    {"does not match any", -16352}, {"already been added", -16666}, {"already in use", -16652}};
// Holds the messages of adding and removing together, because list_line reads the reports of both
// commands.
const Drain kListDrain[] = {{"does not match any", -16352},
                            {"already been added", -16666},
                            {"No such Host LUN in this Storage Group", -16352},
                            {"Requested Host LUN Number already in use", -16652}};

// Describes one change to run_single. own_code is the result of an "Error:" line that has no more
// exact code, and drains may refine it. A non-null uid_out also turns on the reading of UID and
// usage lines. The pointers are borrowed and must stay valid during the call.
struct Single {
    const char *name;
    int own_code;
    const Drain *drains = nullptr;
    size_t drain_count = 0;
    Poll poll = Poll::change;
    int poll_value = 1;
    uint8_t *uid_out = nullptr; /* create */
    uint32_t *uid_set = nullptr;
};

// The table length is deduced from the array, so pointer and count cannot disagree.
template <size_t N>
void drains(Single *s, const Drain (&d)[N])
{
    s->drains = d;
    s->drain_count = N;
}

// The first entry found in the line wins. Without a match *result is left alone, so the general
// code set by the "Error:" line stands.
void drain_line(const Drain *d, size_t n, const char *line, int *result)
{
    for (size_t i = 0; i < n; ++i)
        if (has(line, d[i].text)) {
            *result = d[i].code;
            return;
        }
}

// "Error:" lines: 0 when the caller's own code is to be set.
int error_line_code(const char *line)
{
    // These two causes have codes shared by all the changes, so they override the operation's own
    // code and need no draining.
    if (has(line, "Caller not privileged"))
        return kRcPrivilege;
    if (has(line, "Data Access control disabled"))
        return kRcMaskingOff;
    return 0;
}

// Runs one change and turns its answer into a single code. Lines set either status or result; the
// run is then closed or freed, and result is returned in preference to status.
int run_single(T_ZUB_CCB *ccb, const Single &s, const Line &cmd)
{
    OpDesc op;
    op.name = s.name;
    op.poll = s.poll;
    op.poll_value = s.poll_value;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    int status = 0;
    int result = 0;
    bool draining = false;
    const bool ok = for_each_answer_line(
        ccb, run.text, run.stream, run.kind, &status,
        [&](char *line) {
            // Once a general error is seen, later lines are just searched for its cause. For a
            // create, "Error:" sets -16002, and a following "Storage Group name already in use"
            // changes it to -17144.
            if (draining) {
                drain_line(s.drains, s.drain_count, line, &result);
                return;
            }
            if (s.uid_out != nullptr) {
                static const char kLabel[] = "Storage Group UID: ";
                if (const char *at = std::strstr(line, kLabel)) {
                    // A UID that cannot be converted is reported through status, and *uid_set is
                    // not touched.
                    int uid_rc = cilStrUID(ccb, at + sizeof kLabel - 1, s.uid_out, 16);
                    if (uid_rc != 0) {
                        status = uid_rc;
                        return;
                    }
                    // Written only on success and not cleared here, so a caller that tests it has
                    // to set it to 0 beforehand.
                    if (s.uid_set != nullptr)
                        *s.uid_set = 1;
                }
                if (has(line, "usage:")) {
                    result = kRcUsage;
                    return;
                }
            }
            if (has(line, "Error:")) {
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
                const int code = error_line_code(line);
                result = code != 0 ? code : s.own_code;
                // Draining starts when the cause is still unknown and there is a table to search.
                // Without a table, later lines go through the ordinary checks.
                draining = code == 0 && s.drain_count != 0;
                return;
            }
            // Catches the message when it is printed on a line without "Error:".
            if (has(line, "Data Access control disabled"))
                result = kRcMaskingOff;
            else
                (void)parseCommonErrors(ccb, line, &status, &result, nullptr);
        },
        [] { return false; });
    // This path skips the freeing and closing below, so op_release has to take care of the run.
    if (!ok) {
        op_release(ccb, &run);
        return kRcLineBuffer;
    }
    if (run.kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run.text);
    } else {
        // The exit code is not looked at; a CLI killed before it printed a
        // result must not read as success.
        int exit_status = 0;
        // A signal is looked for when the answer gave no code of its own, so a message from the
        // CLI is not replaced.
        if (ZUB_CilPclose(ccb, run.stream, s.own_code, &exit_status) != 0 && result == 0 && status == 0)
            result = check_and_set_for_signals(exit_status, 0);
    }
    if (result != 0)
        op_trace_failure(s.name, result, kTraceOpError);
    return result != 0 ? result : status;
}

// "-gname <name>" or "-uid <text>": false when neither is given.
bool target(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, Line *cmd)
{
    // A name wins over a UID. An empty name counts as given here, unlike in build_sg_list, which
    // takes it as no name.
    if (group_name != nullptr) {
        cmd->lit(" -gname ").word(group_name);
        return true;
    }
    if (group_uid == nullptr)
        return false;
    // A printed UID takes 47 characters, plus the terminator.
    char uid[48];
    cilUIDStr(ccb, group_uid, uid);
    cmd->lit(" -uid ").word(uid);
    return true;
}

// A decimal LUN number of a caller text (leading blanks allowed).
bool lun_number(T_ZUB_CCB *ccb, const char *text, int32_t *value)
{
    if (text == nullptr)
        return false;
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Demanding a digit first refuses an empty text and a signed one such as "-1" before cilStrInt
    // is asked.
    if (*p < '0' || *p > '9')
        return false;
    // cilStrInt moves a non-const cursor, so it gets a copy and the caller's pointer stays put.
    char *cursor = const_cast<char *>(p);
    uint32_t v = 0;
    if (cilStrInt(ccb, &cursor, &v) != 0)
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// The commands below use this to decide whether "-verboseStatus" is added.
bool provider(const T_ZUB_CCB *ccb) { return ccb->provider_mode != 0; }

// The texts joined by ",": false for a missing text.
bool joined(const T_ZUB_CIL_SG_LUS &lus, char *const *texts, std::string *out)
{
    // "3" and "7" become "3,7". A count of 0 gives an empty text and true, even when texts is
    // null; a null entry gives false, with out holding the texts before it.
    out->clear();
    if (lus.lu_count != 0 && texts == nullptr)
        return false;
    for (uint32_t i = 0; i < lus.lu_count; ++i) {
        if (texts[i] == nullptr)
            return false;
        if (i != 0)
            *out += ',';
        *out += texts[i];
    }
    return true;
}

// Releases the texts, then the array, then the list itself. It accepts null and a list whose array
// was not allocated yet, so half-built lists can be passed in.
void free_list(T_ZUB_CIL_TEXT_LIST *list)
{
    if (list == nullptr)
        return;
    for (uint32_t i = 0; i < list->count && list->texts != nullptr; ++i)
        std::free(list->texts[i]);
    std::free(list->texts);
    std::free(list);
}

// The numbers after a label, each printed "%05d" into a text sized to fit.
bool fill_list(const char *from, const char *to, T_ZUB_CIL_TEXT_LIST **member)
{
    // The new list is built apart from *member and put in place when complete, so a failure leaves
    // the member as it was.
    auto *list = static_cast<T_ZUB_CIL_TEXT_LIST *>(std::calloc(1, sizeof(T_ZUB_CIL_TEXT_LIST)));
    if (list == nullptr)
        return false;
    // The range is copied because it ends inside a longer line; a search for commas in the line
    // itself could run on into the next sentence.
    std::string rest(from, static_cast<size_t>(to - from));
    size_t start = 0;
    bool ok = true;
    while (ok) {
        // Takes one piece per turn. " 5, 12" gives " 5" and " 12"; strtol skips the blanks, and
        // the stored texts are "00005" and "00012".
        const size_t comma = rest.find(',', start);
        const std::string piece = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const long n = std::strtol(piece.c_str(), nullptr, 10);
        // With a null buffer snprintf just returns the length needed: 5 for the number 12, 6 for
        // 123456. One more byte is allocated for the terminator.
        const int len = std::snprintf(nullptr, 0, "%05ld", n);
        char **grown = static_cast<char **>(std::realloc(list->texts, (list->count + 1) * sizeof(char *)));
        char *text = len > 0 ? static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1)) : nullptr;
        // Stored before the failure test: after a successful realloc the old pointer is dead, and
        // free_list needs the live one even if the text could not be allocated.
        if (grown != nullptr)
            list->texts = grown;
        if (grown == nullptr || text == nullptr) {
            // Not yet in the list, so free_list would miss it.
            std::free(text);
            ok = false;
            break;
        }
        std::snprintf(text, static_cast<size_t>(len) + 1, "%05ld", n);
        // The count goes up after the text is in place, so free_list meets only filled entries.
        list->texts[list->count++] = text;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (!ok) {
        free_list(list);
        return false;
    }
    // A label that appears again replaces its earlier list, which is freed here. On the first use
    // *member is null and nothing happens.
    free_list(*member);
    *member = list;
    return true;
}

// record stays null until a label turns up, so a successful report without labels yields a null
// result. stop ends the reading after a failed allocation.
struct ListParse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_SG_RESULT *record = nullptr;
    int status = 0;
    int result = 0;
    bool draining = false;
    bool stop = false;
};

// One label in [from, to): 0, or the allocation failure's code.
int label(ListParse &p, const char *from, const char *to, const char *text, T_ZUB_CIL_TEXT_LIST **(*member)(T_ZUB_CIL_SG_RESULT *))
{
    // Cutting the line to the range keeps a label of the other sentence from being found.
    const std::string part(from, static_cast<size_t>(to - from));
    const size_t at = part.find(text);
    if (at == std::string::npos)
        return 0;
    // Created by the first label in the report; later labels, also on other lines, fill the same
    // record.
    if (p.record == nullptr) {
        p.record = static_cast<T_ZUB_CIL_SG_RESULT *>(std::calloc(1, sizeof(T_ZUB_CIL_SG_RESULT)));
        if (p.record == nullptr)
            return ZUB_CALLOC_FAILURE;
    }
    // at is an offset into the copy and is the same distance from from, so value points into the
    // line itself, which outlives part.
    const char *value = from + at + std::strlen(text);
    const char *v = value;
    while (v < to && *v == ' ')
        ++v;
    // A label followed by blanks alone leaves its list null, not empty. The record exists by then.
    if (v == to)
        return 0;
    return fill_list(value, to, member(p.record)) ? 0 : ZUB_CIL_RC_NULL_ARG;
}

void list_line(ListParse &p, char *line)
{
    if (p.draining) {
        drain_line(kListDrain, sizeof kListDrain / sizeof kListDrain[0], line, &p.result);
        return;
    }
    // A line with a dot is read as a report of up to two sentences: the first may name what was
    // done, the second what was not. "LUs Added: 5, 12. LUs Not Added: 7." puts "00005" and
    // "00012" in lus_added and "00007" in lus_not_added.
    if (const char *dot = std::strchr(line, '.')) {
        const char *second_end = std::strchr(dot + 1, '.');
        // If the second sentence lacks its closing dot, it runs to the end of the line.
        if (second_end == nullptr)
            second_end = dot + 1 + std::strlen(dot + 1);
        // The lambdas capture nothing, so they convert to the plain function pointer that label
        // takes to choose the member. The four calls run in turn until one fails.
        int rc = label(p, line, dot, "LUs Added:", [](T_ZUB_CIL_SG_RESULT *r) { return &r->lus_added; });
        if (rc == 0)
            rc = label(p, line, dot, "LUs Removed:", [](T_ZUB_CIL_SG_RESULT *r) { return &r->lus_removed; });
        if (rc == 0)
            rc = label(p, dot + 1, second_end, "LUs Not Added:",
                       [](T_ZUB_CIL_SG_RESULT *r) { return &r->lus_not_added; });
        if (rc == 0)
            rc = label(p, dot + 1, second_end, "LUs Not Removed:",
                       [](T_ZUB_CIL_SG_RESULT *r) { return &r->lus_not_removed; });
        if (rc != 0) {
            p.result = rc;
            p.stop = true;
        }
        return;
    }
    if (has(line, "Error:")) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        const int code = error_line_code(line);
        // The general code for both adding and removing; the lines after it may replace it through
        // kListDrain.
        p.result = code != 0 ? code : -16006;
        p.draining = code == 0;
        return;
    }
    if (has(line, "Data Access control disabled"))
        p.result = kRcMaskingOff;
    else
        (void)parseCommonErrors(p.ccb, line, &p.status, &p.result, nullptr);
}

// Hands the record over when the whole report gave code 0. Otherwise it frees the record and
// leaves *result alone, so the caller has nothing to release.
int parse_list_report(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SG_RESULT **result)
{
    ListParse p;
    p.ccb = ccb;
    int rc;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.status, [&p](char *line) { list_line(p, line); }, [&p] { return p.stop; }))
        rc = kRcLineBuffer;
    else
        rc = p.result != 0 ? p.result : p.status;
    if (rc == 0)
        *result = p.record;
    else
        ZUB_CilFreeSgResult(ccb, p.record);
    return rc;
}

// Runs a list command whose poll value comes from the caller. *result is written at the very end,
// after the exit status has been checked as well.
int run_list(T_ZUB_CCB *ccb, const char *name, int poll, const Line &cmd, T_ZUB_CIL_SG_RESULT **result)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::caller;
    op.poll_value = poll;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    T_ZUB_CIL_SG_RESULT *record = nullptr;
    rc = parse_list_report(ccb, run.text, run.stream, run.kind, &record);
    // run_list calls parse_list_report directly, so it writes the exported parser's leave trace
    // itself.
    zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "SgAddRemoveAluOutputParser", rc);
    if (run.kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run.text);
    } else {
        int exit_status = 0;
        // The exit status is looked at for signals when the report itself gave no error.
        if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
            rc = check_and_set_for_signals(exit_status, rc);
    }
    if (rc != 0) {
        // record is null if the parser failed, which ZUB_CilFreeSgResult accepts. It is set when
        // the report was good but the CLI was ended by a signal.
        ZUB_CilFreeSgResult(ccb, record);
        op_trace_failure(name, rc, kTraceOpError);
        return rc;
    }
    *result = record;
    return 0;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilFreeSgResult(T_ZUB_CCB *, T_ZUB_CIL_SG_RESULT *record)
{
    if (record == nullptr)
        return 0;
    // The host lists are released too, though list_line fills just the four LUN lists. Lists that
    // are null are passed over by free_list.
    T_ZUB_CIL_TEXT_LIST *lists[] = {record->lus_added,   record->lus_not_added,   record->lus_removed,
                                    record->lus_not_removed, record->hosts_added, record->hosts_not_added,
                                    record->hosts_removed, record->hosts_not_removed};
    for (T_ZUB_CIL_TEXT_LIST *l : lists)
        free_list(l);
    std::free(record);
    return 0;
}

// Parses a report the caller already holds; a kind other than ZUB_CIL_SOURCE_TEXT means a stream.
// The text and the stream stay with the caller, which frees or closes them.
int SgAddRemoveAluOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SG_RESULT **result, int kind)
{
    int rc = ZUB_CIL_RC_NULL_ARG;
    if (ccb != nullptr && result != nullptr)
        rc = parse_list_report(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                               result);
    zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "SgAddRemoveAluOutputParser", rc);
    return rc;
}

int ZUB_CilCreateSg_na(T_ZUB_CCB *ccb, const char *group_name, uint8_t *group_uid, int show_uid, uint32_t *uid_set)
{
    static const char name[] = "ZUB_CilCreateSg_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || group_name == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Checked before the command is built, so a name that cannot be quoted is refused with its
        // own code.
        int rc = check_quotable(group_name, "Failed to quote sgname argument %s - qemStrEscape_c failed with %d");
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("storagegroup -create -gname  ").word(group_name);
        // Only the value 1 asks for the UID; other nonzero values do not.
        if (show_uid == 1)
            cmd.lit(provider(ccb) ? " -showUID " : " -showUID -verboseStatus");
        Single s;
        s.name = name;
        s.own_code = -16002;
        drains(&s, kCreateDrain);
        // Stands in when the caller wants no UID. run_single needs a non-null uid_out to treat the
        // command as a create and to recognise "usage:" lines.
        uint8_t scratch[16];
        s.uid_out = group_uid != nullptr ? group_uid : scratch;
        s.uid_set = uid_set;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilDeleteSg_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid)
{
    static const char name[] = "ZUB_CilDeleteSg_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("storagegroup -destroy");
        // The null test on ccb comes first, because target uses ccb to print a UID.
        if (ccb == nullptr || !target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        cmd.lit(" -o");
        Single s;
        s.name = name;
        s.own_code = -16003;
        drains(&s, kDeleteDrain);
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilRenameSg_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, const char *new_name)
{
    static const char name[] = "ZUB_CilRenameSg_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // A missing new name has the usage code, unlike the other missing arguments, and is tested
        // before the group is looked at.
        if (new_name == nullptr)
            return kRcUsage;
        Line cmd;
        cmd.lit("storagegroup -chgname");
        if (!target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        cmd.lit(" -newgname ").word(new_name).lit(" -o");
        Single s;
        s.name = name;
        // No drain table is set, so after an "Error:" line the following lines still go through
        // the ordinary checks.
        s.own_code = -16005;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilSgShareable_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, int shareable)
{
    static const char name[] = "ZUB_CilSgShareable_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Refused by client revision before a command is built; 604 is the last value that passes.
        if (client_rev2int(ccb) > 604)
            return ZUB_CIL_RC_NOT_AVAILABLE;
        Line cmd;
        cmd.lit("storagegroup -shareable");
        if (!target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        // Any nonzero value means yes.
        cmd.lit(shareable != 0 ? " yes" : " no");
        Single s;
        s.name = name;
        s.own_code = -16001;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilSgRemoveSnap_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, const uint8_t *snap_uid,
                           int poll)
{
    static const char name[] = "ZUB_CilSgRemoveSnap_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("storagegroup -removesnapshot");
        // target runs last, so it is reached with a valid ccb. It also appends the group to cmd,
        // which fixes the place of the group option before the snapshot option.
        if (ccb == nullptr || snap_uid == nullptr || !target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        char uid[48];
        cilUIDStr(ccb, snap_uid, uid);
        cmd.lit(" -snapshotuid ").word(uid).lit(" -o");
        Single s;
        s.name = name;
        s.own_code = -16007;
        drains(&s, kRemoveDrain);
        // Replaces the default Poll::change, so the caller's poll value is the one used.
        s.poll = Poll::caller;
        s.poll_value = poll;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilSgAddSnap_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, const uint8_t *snap_uid,
                        const char *hlu, int poll)
{
    static const char name[] = "ZUB_CilSgAddSnap_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        Line cmd;
        cmd.lit("storagegroup -addsnapshot");
        if (ccb == nullptr || snap_uid == nullptr || !target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        char uid[48];
        cilUIDStr(ccb, snap_uid, uid);
        // The option is spelled "-snapshotuid" from revision 0x61A00 on and "-snapshot" below it.
        cmd.lit(ccb->array_revision > 0x619FFu ? " -snapshotuid " : " -snapshot ").word(uid);
        // "-o" is added from revision 0x71F00 on.
        if (ccb->array_revision > 0x71EFFu)
            cmd.lit(" -o");
        // Passed on as the caller's text, without the number check used for plain LUNs. With null
        // the option is left out.
        if (hlu != nullptr)
            cmd.lit(" -hlu ").word(hlu);
        Single s;
        s.name = name;
        s.own_code = -16006;
        drains(&s, kAddSnapDrain);
        s.poll = Poll::caller;
        s.poll_value = poll;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilSgRemoveHlu_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, const char *hlu, int poll,
                          int fs_lun)
{
    static const char name[] = "ZUB_CilSgRemoveHlu_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        constexpr int kRc = -16007;
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int32_t number = 0;
        // Checked before the group, so a missing or non-numeric LUN gives -16007 even when no
        // group is given either.
        if (!lun_number(ccb, hlu, &number))
            return kRc;
        // An enclosed file system LUN needs revision 0x72000 or later. This form refuses older
        // arrays, while the list forms just leave "-enclosedfs" out.
        if (fs_lun == 1 && ccb->array_revision <= 0x71FFFu)
            return kRc;
        Line cmd;
        cmd.lit("storagegroup -removehlu");
        if (!target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        // Prints the parsed number and not the caller's text, so " 12" becomes "-hlu 12".
        cmd.litf(" -hlu %d -o", number);
        if (fs_lun == 1)
            cmd.lit(" -enclosedfs");
        Single s;
        s.name = name;
        s.own_code = kRc;
        drains(&s, kRemoveDrain);
        s.poll = Poll::caller;
        s.poll_value = poll;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilSgAddAlu_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, const char *alu,
                       const char *hlu, int poll, int fs_lun)
{
    static const char name[] = "ZUB_CilSgAddAlu_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        constexpr int kRc = -16006;
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (fs_lun == 1 && ccb->array_revision <= 0x71FFFu)
            return kRc;
        int32_t alu_number = 0;
        // Stays -1 when the caller names no host LUN, and the command then says "-hlu -1".
        int32_t hlu_number = -1;
        // alu is required, since lun_number refuses null. hlu may be null, but if given it has to
        // be a number.
        if (!lun_number(ccb, alu, &alu_number) || (hlu != nullptr && !lun_number(ccb, hlu, &hlu_number)))
            return kRc;
        Line cmd;
        cmd.lit("storagegroup -addhlu");
        if (!target(ccb, group_name, group_uid, &cmd))
            return ZUB_CIL_RC_NULL_ARG;
        cmd.litf(" -hlu %d -alu %d", hlu_number, alu_number);
        if (fs_lun == 1)
            cmd.lit(" -enclosedfs");
        // "-o" starts at 0x71F00, earlier than the 0x72000 needed for "-enclosedfs".
        if (ccb->array_revision > 0x71EFFu)
            cmd.lit(" -o");
        Single s;
        s.name = name;
        s.own_code = kRc;
        drains(&s, kAddAluDrain);
        s.poll = Poll::caller;
        s.poll_value = poll;
        return run_single(ccb, s, cmd);
    });
}

int ZUB_CilSgRemoveAllHlu_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid,
                             const T_ZUB_CIL_SG_LU_REQUEST *request, int poll, T_ZUB_CIL_SG_RESULT **result,
                             int fs_lun)
{
    static const char name[] = "ZUB_CilSgRemoveAllHlu_na";
    (void)group_uid;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        std::string hlus;
        // The order matters: request is tested before joined reads from it. The group can be given
        // by name only, as group_uid is not used.
        if (ccb == nullptr || group_name == nullptr || request == nullptr || result == nullptr ||
            !joined(request->to_remove, request->to_remove.hlus, &hlus))
            return ZUB_CIL_RC_NULL_ARG;
        *result = nullptr;
        Line cmd;
        cmd.lit("storagegroup -removehlu -gname ").word(group_name).lit(" -hlus ").word(hlus.c_str()).lit(" -o");
        // In provider mode the option is left out. The answer goes through the same parser either
        // way.
        if (!provider(ccb))
            cmd.lit(" -verboseStatus");
        if (fs_lun == 1 && ccb->array_revision > 0x71FFFu)
            cmd.lit(" -enclosedfs");
        return run_list(ccb, name, poll, cmd, result);
    });
}

int ZUB_CilSgAddAllAlu_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid,
                          const T_ZUB_CIL_SG_LU_REQUEST *request, int poll, T_ZUB_CIL_SG_RESULT **result, int fs_lun)
{
    static const char name[] = "ZUB_CilSgAddAllAlu_na";
    (void)group_uid;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        std::string hlus, alus;
        // Both texts are joined over the same lu_count, so they hold equally many numbers. A null
        // entry in either list refuses the whole request before *result is touched.
        if (ccb == nullptr || group_name == nullptr || request == nullptr || result == nullptr ||
            !joined(request->to_add, request->to_add.hlus, &hlus) ||
            !joined(request->to_add, request->to_add.alus, &alus))
            return ZUB_CIL_RC_NULL_ARG;
        *result = nullptr;
        Line cmd;
        cmd.lit("storagegroup -addhlu -gname ").word(group_name).lit(" -hlus ").word(hlus.c_str());
        cmd.lit(" -alus ").word(alus.c_str());
        if (fs_lun == 1 && ccb->array_revision > 0x71FFFu)
            cmd.lit(" -enclosedfs");
        if (ccb->array_revision > 0x71EFFu)
            cmd.lit(" -o");
        if (!provider(ccb))
            cmd.lit(" -verboseStatus");
        // *result was cleared above and is set again only on success, so after a failure the
        // caller finds null.
        return run_list(ccb, name, poll, cmd, result);
    });
}

} // extern "C"
