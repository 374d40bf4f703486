// zubjovan_sg.cpp - storage groups: the listing ("storagegroup -list") with
// its section parser, and the masking state ("storagegroup -status").

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qem/qem_str.h"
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
constexpr int kRcBadLine = -16014;
constexpr int kRcBadUid = -16000;
constexpr int kRcNoGatemond = -16040;
constexpr int kRcMaskingOff = -16051;
constexpr uint32_t kTraceLeave = 0x4000010u;
// Stored in sp, together with a sp_port of -1, for an initiator line that carries no SP part.
constexpr uint32_t kNoSp = 0x7FFFFFFFu;

// Names the table that the current lines belong to. With none, lines go to main_line; otherwise
// they go to section_line.
enum class Section { none, hba, hlu, slu };

// State of one listing. recs has room for capacity groups, of which the first count are zeroed and
// in use. in_group tells whether the last record is still being filled, and failed ends the
// reading loop.
struct SgParse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_SG *recs = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    bool in_group = false;
    Section section = Section::none;
    bool failed = false;
    int status = 0;
    int result = 0;
    unsigned char no_data = 0;

    // Needs count > 0, which holds while in_group is set or a section is open. The reference is
    // good until main_line grows recs, since realloc may move the records.
    T_ZUB_CIL_SG &cur() { return recs[count - 1]; }
};

bool has(const char *line, const char *text) { return std::strstr(line, text) != nullptr; }
bool starts(const char *line, const char *text) { return std::strncmp(line, text, std::strlen(text)) == 0; }

// Appends one zeroed element: with a count of 3 it makes room for 4, clears index 3 and sets the
// count to 4. On failure the old array and count are untouched and can still be freed. T must be
// plain data, because realloc moves it as bytes.
template <class T>
bool grow(T **array, uint32_t *count)
{
    T *n = static_cast<T *>(std::realloc(*array, (static_cast<size_t>(*count) + 1) * sizeof(T)));
    if (n == nullptr)
        return false;
    std::memset(&n[*count], 0, sizeof(T));
    *array = n;
    ++*count;
    return true;
}

// A failed section leaves its group without the array.
void fail_section(SgParse &p, int rc)
{
    // Frees what the open section has collected in the current group, then records rc and ends the
    // reading through failed. The groups read before it stay in recs for parse_sg_listing to free.
    T_ZUB_CIL_SG &g = p.cur();
    switch (p.section) {
    case Section::hba:
        // Only entries of kind 1 own a name. An entry that failed halfway is counted too, but it
        // was zeroed when added, so its name is null or a valid block and free accepts both.
        for (uint32_t i = 0; i < g.hba_count; ++i)
            if (g.hbas[i].kind == 1)
                std::free(g.hbas[i].name);
        std::free(g.hbas);
        // Pointer and count are reset so that freeing the whole group later does not meet the
        // released array again.
        g.hbas = nullptr;
        g.hba_count = 0;
        break;
    case Section::hlu:
        std::free(g.hlus);
        g.hlus = nullptr;
        g.hlu_count = 0;
        break;
    case Section::slu:
        std::free(g.slus);
        g.slus = nullptr;
        g.slu_count = 0;
        break;
    case Section::none:
        break;
    }
    // Reset after the switch, which needs the old section to pick the array.
    p.section = Section::none;
    p.result = rc;
    p.failed = true;
}

// A section has no end mark of its own, so it ends at a line holding a group label or the heading
// of one of the two other sections. The text may stand anywhere in the line. A section of none
// would use the last table, but section_line is entered only with a section open.
bool ends_section(Section s, const char *line)
{
    static const char *const kHba[] = {"Storage Group Name", "Default", "Special", "Shareable", "HLU/ALU Pairs:",
                                       "HLU/SLU Pairs:"};
    static const char *const kHlu[] = {"Default", "Special", "Shareable", "Storage Group Name", "HBA/SP Pairs:",
                                       "HLU/SLU Pairs:"};
    static const char *const kSlu[] = {"Default", "Special", "Shareable", "Storage Group Name", "HBA/SP Pairs:",
                                       "HLU/ALU Pairs:"};
    const char *const *set = s == Section::hba ? kHba : s == Section::hlu ? kHlu : kSlu;
    // The bound 6 is the length of all three tables, so a label added to one must be matched in
    // the others or the loop changed.
    for (int i = 0; i < 6; ++i)
        if (has(line, set[i]))
            return true;
    return false;
}

// One initiator path line: 0 or the section's failure code.
int hba_line(SgParse &p, const char *line)
{
    const size_t len = std::strlen(line);
    // The length test keeps line[2] inside the text. A colon there marks an initiator printed as
    // hex pairs, as in "50:06:...".
    const bool colon3 = len >= 3 && line[2] == ':';
    if (!colon3 && !starts(line, "iqn.") && !starts(line, "eui.") && !starts(line, "naa.") && !has(line, " SP ")) {
        tracef(kTraceOpError, __FILE__, __LINE__, "getHbaSpPairs() saw the following unexpected line format");
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        return kRcBadLine;
    }
    T_ZUB_CIL_SG &g = p.cur();
    // The entry is added before its parts are parsed. If a later step fails, the half-filled entry
    // is already counted, and fail_section releases it with the rest.
    if (!grow(&g.hbas, &g.hba_count))
        return ZUB_CALLOC_FAILURE;
    T_ZUB_CIL_SG_HBA &h = g.hbas[g.hba_count - 1];
    // Splits the line at its first blank. "iqn.abc SP A 1" has it at index 7 with "SP" behind it,
    // so the initiator is 7 characters long. "iqn.abcSP A 1" has it at index 9 with "A" behind it,
    // so the initiator is 9 - 2 = 7 characters. In both cases sp_text is "SP A 1".
    const char *space = std::strchr(line, ' ');
    size_t init_len = len;
    const char *sp_text = nullptr;
    if (space != nullptr) {
        size_t at = static_cast<size_t>(space - line);
        if (starts(space + 1, "SP")) {
            init_len = at;
            sp_text = space + 1;
        } else {
            // "SP" run into the initiator text: it starts two characters before the blank.
            if (at < 2)
                return kRcBadLine;
            init_len = at - 2;
            sp_text = line + init_len;
        }
    }
    std::string init(line, init_len);
    // kind tells which member holds the initiator: 0 means the 16 binary bytes in uid, 1 means an
    // allocated text in name.
    if (init.size() >= 3 && init[2] == ':') {
        h.kind = 0;
        if (cilStrUID(p.ccb, init.c_str(), h.uid, 16) != 0)
            return kRcBadUid;
    } else {
        h.kind = 1;
        h.name = static_cast<char *>(std::malloc(init.size() + 1));
        if (h.name == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::memcpy(h.name, init.c_str(), init.size() + 1);
    }
    // A line without a blank holds just the initiator. It is kept as an entry, with marker values
    // in place of SP and port.
    if (sp_text == nullptr) {
        h.sp = kNoSp;
        h.sp_port = -1;
        return 0;
    }
    // "%4c" copies four characters, blanks included, and adds no terminator; the fifth, zeroed
    // byte supplies it. "SP A 1" gives "SP A" and port 1.
    char sp[5] = {0};
    int port = 0;
    if (std::sscanf(sp_text, "%4c %d", sp, &port) != 2)
        return kRcBadLine;
    h.sp = static_cast<uint32_t>(enum_key(p.ccb, sp, cilStrSp0));
    h.sp_port = port;
    return 0;
}

int hlu_line(SgParse &p, const char *line)
{
    int hlu = 0, alu = 0;
    // The message about a user's ALU number may appear among the pairs and is passed over with 0.
    // Another line without two numbers fails the section.
    if (std::sscanf(line, "%d %d", &hlu, &alu) != 2)
        return has(line, "The ALU number specified by user") ? 0 : kRcBadLine;
    T_ZUB_CIL_SG &g = p.cur();
    if (!grow(&g.hlus, &g.hlu_count))
        return ZUB_CALLOC_FAILURE;
    g.hlus[g.hlu_count - 1].hlu = hlu;
    g.hlus[g.hlu_count - 1].alu = alu;
    return 0;
}

int slu_line(SgParse &p, const char *line)
{
    int hlu = 0;
    int at = 0;
    const char *uid = nullptr;
    const char *word = nullptr;
    // "%n" stores the offset at which the UID starts and is not counted in sscanf's return value,
    // hence the 1. For "5 " followed by a UID, at is 2. The UID is 16 hex pairs with 15 colons, so
    // 32 + 15 = 47 characters, and the length test keeps uid + 47 inside the line.
    if (std::sscanf(line, "%d %n", &hlu, &at) == 1 && std::strlen(line + at) >= 47) {
        uid = line + at;
        word = uid + 47;
        while (*word == ' ')
            ++word;
        // A line with a UID but no name after it is treated as one that did not parse.
        if (*word == '\0')
            uid = nullptr;
    }
    if (uid == nullptr)
        return has(line, "The HBA UID specified is not known by the array") ? 0 : kRcBadLine;
    // The UID is copied out so that cilStrUID sees a text that ends after 47 characters, without
    // the name.
    char uid_text[48];
    std::memcpy(uid_text, uid, 47);
    uid_text[47] = '\0';
    T_ZUB_CIL_SG &g = p.cur();
    if (!grow(&g.slus, &g.slu_count))
        return ZUB_CALLOC_FAILURE;
    T_ZUB_CIL_SG_SLU &s = g.slus[g.slu_count - 1];
    s.hlu = hlu;
    if (cilStrUID(p.ccb, uid_text, s.uid, 16) != 0)
        return kRcBadUid;
    // The name is the rest of the line from its first word, looked for
    // after the UID so that it cannot start inside the number.
    std::strncpy(s.name, word, 64);
    return 0;
}

// Declared early because section_line passes the line that ends a section on to it.
void main_line(SgParse &p, char *line);

void section_line(SgParse &p, char *line)
{
    if (ends_section(p.section, line)) {
        // The section is closed before main_line runs, because that line may itself be a heading
        // that opens the next section. Clearing it afterwards would undo that.
        p.section = Section::none;
        main_line(p, line);
        return;
    }
    // Passes over the dashed rules of a table; the column headings are skipped in the cases below.
    if (line[0] == '-')
        return;
    int rc = 0;
    switch (p.section) {
    case Section::hba:
        if (has(line, "HBA UID"))
            return;
        rc = hba_line(p, line);
        break;
    case Section::hlu:
        if (has(line, "HLU Number"))
            return;
        rc = hlu_line(p, line);
        break;
    case Section::slu:
        // A mapping line holds a colon-separated UID, so a line without a colon is not an entry.
        if (has(line, "HLU No.") || !has(line, ":"))
            return;
        rc = slu_line(p, line);
        break;
    case Section::none:
        break;
    }
    if (rc != 0)
        fail_section(p, rc);
}

void main_line(SgParse &p, char *line)
{
    if (const char *at = std::strstr(line, "Storage Group Name: ")) {
        // Groups with these marks in their line are left out. Clearing in_group keeps their UID,
        // flags and tables from being written into the group read before them.
        if (has(line, "~physical") || has(line, "~management")) {
            p.in_group = false;
            return;
        }
        // Capacity runs 16, 32, 64 and so on.
        if (p.count == p.capacity) {
            // Doubling keeps a long listing linear; each record is still zeroed when it is added.
            const int32_t cap = p.capacity == 0 ? 16 : p.capacity * 2;
            // The result goes to n first, so after a failure p.recs still points to the old
            // records and they can be freed.
            T_ZUB_CIL_SG *n = static_cast<T_ZUB_CIL_SG *>(std::realloc(p.recs, static_cast<size_t>(cap) * sizeof *n));
            if (n == nullptr) {
                p.result = ZUB_CALLOC_FAILURE;
                p.failed = true;
                return;
            }
            p.recs = n;
            p.capacity = cap;
        }
        // realloc leaves new memory undefined. Zeroing gives the group null arrays and zero
        // counts, which grow needs to start from and which the freeing code relies on.
        std::memset(&p.recs[p.count], 0, sizeof p.recs[0]);
        ++p.count;
        std::strncpy(p.cur().name, at + std::strlen("Storage Group Name: "), 64);
        p.in_group = true;
        return;
    }
    // Inside a group, lines without a known label are dropped. The error texts further down are
    // looked for outside a group.
    if (p.in_group) {
        T_ZUB_CIL_SG &g = p.cur();
        // The conversion result is ignored, so a group whose UID cannot be read stays in the list.
        if (const char *at = std::strstr(line, "Storage Group UID: ")) {
            (void)cilStrUID(p.ccb, at + std::strlen("Storage Group UID: "), g.uid, 16);
        } else if (const char *s = std::strstr(line, "Shareable: ")) {
            g.shareable = static_cast<uint32_t>(enum_key(p.ccb, s + std::strlen("Shareable: "), cilStrYesNo));
        } else if (has(line, "HBA/SP Pairs:")) {
            p.section = Section::hba;
        } else if (has(line, "HLU/ALU Pairs:")) {
            p.section = Section::hlu;
        } else if (has(line, "HLU/SLU Pairs:")) {
            p.section = Section::slu;
        }
        return;
    }
    if (has(line, "does not support Gatemond"))
        p.result = kRcNoGatemond;
    else if (has(line, "Data Access control disabled"))
        p.result = kRcMaskingOff;
    else
        (void)parseCommonErrors(p.ccb, line, &p.status, &p.result, &p.no_data);
}

} // namespace

int parse_sg_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SG **records, int32_t *count)
{
    SgParse p;
    p.ccb = ccb;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.status,
            [&p](char *line) {
                // The section is looked at afresh for each line, since the line before may have
                // opened or closed one.
                if (p.section != Section::none)
                    section_line(p, line);
                else
                    main_line(p, line);
            },
            [&p] { return p.failed; }))
        return kRcLineBuffer;
    // The no-data flag replaces a code set earlier; after that, result counts before status.
    if (p.no_data == 1)
        p.result = ZUB_CIL_RC_NO_DATA;
    const int rc = p.result != 0 ? p.result : p.status;
    // A failure frees the groups already read and leaves *records and *count unwritten, so there
    // is no partial list. A good run without groups hands over null and 0.
    if (rc != 0) {
        ZUB_CilFreeSgs(ccb, p.recs, p.count);
        return rc;
    }
    *records = p.recs;
    *count = p.count;
    return 0;
}

int build_sg_list(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, Line *cmd)
{
    cmd->lit("storagegroup -list");
    // A name takes precedence over a UID. An empty name selects the whole list even when a UID is
    // given, because the UID branch requires a null name.
    if (group_name != nullptr && group_name[0] != '\0') {
        int rc = check_quotable(group_name, "Failed to quote argument sg_name %s - qemStrEscape_c failed with %d");
        if (rc != 0)
            return rc;
        cmd->lit(" -gname ").word(group_name);
    } else if (group_name == nullptr && group_uid != nullptr) {
        // Room for the 47 characters of a printed UID and its terminator.
        char uid[48];
        cilUIDStr(ccb, group_uid, uid);
        cmd->lit(" -uid ").word(uid);
    }
    // The option is added from revision 0x72000 on.
    if (ccb->array_revision > 0x71FFFu)
        cmd->lit(" -showFileSystemLUNs");
    return 0;
}

// A trial run of the quoting: the quoted text is thrown away and just the return code is used, so
// a bad name is refused before a command is built from it. trace_format must take a string and
// then an int, in that order.
int check_quotable(const char *text, const char *trace_format)
{
    char quoted[512];
    const int rc = qemStrEscape_c(quoted, sizeof quoted, text, 0);
    if (rc == 0)
        return 0;
    tracef(kTraceOpError, __FILE__, __LINE__, trace_format, text, rc);
    return rc == 700003904 ? -17150 : ZUB_CIL_RC_NO_DATA;
}

namespace {

// Both pointers are borrowed; the struct lives on the stack of ZUB_CilGatemondState_na while
// op_run calls the hook.
struct GatemondContext {
    T_ZUB_CCB *ccb;
    uint32_t *state;
};

// Hook for one answer line. It returns true when the line has been dealt with, and reports
// failures through st, not through its return value.
bool gatemond_line(void *context, char *line, LineState *st)
{
    auto *c = static_cast<GatemondContext *>(context);
    static const char kLabel[] = "Data Access control: ";
    if (const char *at = std::strstr(line, kLabel)) {
        // The value must be exactly "ENABLED" for *state to become 1. With other text *state keeps
        // what the caller put there.
        if (std::strcmp(at + sizeof kLabel - 1, "ENABLED") == 0)
            *c->state = 1;
        return true;
    }
    if (has(line, "SP not found")) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        st->result = kRcSpNotFound;
        return true;
    }
    return parseCommonErrors(c->ccb, line, &st->status, &st->result, nullptr) != 0;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// Parses an answer the caller already has. A kind other than ZUB_CIL_SOURCE_TEXT is read as a
// stream, and the outputs are written on success only.
int SgBasicOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SG **records, int32_t *count, int kind)
{
    int rc = ZUB_CIL_RC_NULL_ARG;
    if (ccb != nullptr && records != nullptr && count != nullptr) {
        T_ZUB_CIL_SG *r = nullptr;
        int32_t n = 0;
        rc = parse_sg_listing(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                              &r, &n);
        if (rc == 0) {
            *records = r;
            *count = n;
        }
    }
    zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "SgBasicOutputParser", rc);
    return rc;
}

int ZUB_CilSgBasic_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, void **records,
                      int32_t *count)
{
    static const char name[] = "ZUB_CilSgBasic_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        // Built before the outputs are cleared, so a name that cannot be quoted returns with
        // *records and *count as they were.
        int rc = build_sg_list(ccb, group_name, group_uid, &cmd);
        if (rc != 0)
            return rc;
        *records = nullptr;
        *count = 0;
        OpDesc op;
        op.name = name;
        // This tests the pointers and not the text, so an empty name polls as named although the
        // command lists all groups.
        op.poll = group_name != nullptr || group_uid != nullptr ? Poll::named : Poll::query;
        op.group = 0;
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SG *parsed = nullptr;
        int32_t n = 0;
        rc = parse_sg_listing(ccb, run.text, run.stream, run.kind, &parsed, &n);
        // The stream is closed after parsing, since the parser reads from it. The exit status can
        // turn success into a failure but does not replace a parser code.
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, rc);
        }
        std::free(run.text);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            // After a parser failure parsed is still null and n is 0. The call matters when the
            // parse succeeded and the exit status then made rc nonzero.
            ZUB_CilFreeSgs(ccb, parsed, n);
            return rc;
        }
        *records = parsed;
        *count = n;
        return 0;
    });
}

int ZUB_CilGatemondState_na(T_ZUB_CCB *ccb, uint32_t *state)
{
    static const char name[] = "ZUB_CilGatemondState_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || state == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        cmd.lit("storagegroup -status");
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        op.hook = gatemond_line;
        // The hook reaches ccb and state through this struct, which must outlive op_run; both live
        // in the same scope.
        GatemondContext context{ccb, state};
        op.hook_context = &context;
        op.hook_first = true;
        op.unknown = Unknown::debug;
        op.trace_result = false;
        return op_run(ccb, op, cmd);
    });
}

} // extern "C"
