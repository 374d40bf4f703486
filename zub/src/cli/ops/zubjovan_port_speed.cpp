// zubjovan_port_speed.cpp - port speeds ("spportspeed -set/-get"), loop
// addresses ("alpa -get") and an SP's management network ("networkadmin
// -get"): the operations, their command builders and output parsers.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

// These codes are answered directly by this code and also sit in the message tables below. -16350
// means that no line buffer could be had, so not one line of the answer was read.
constexpr int kRcLineBuffer = -16350;
constexpr int kRcParameter = -16070;
constexpr int kRcAgent = -16074;
constexpr int kRcServer = -16073;
constexpr uint32_t kTraceLeave = 0x4000010u;
// Each buffer passed to a construct function must hold at least this many bytes. The functions
// take a bare char pointer and use this constant as the snprintf bound, so a smaller buffer would
// be overrun without any check noticing.
constexpr int kCommandSize = 512;

bool has(const char *line, const char *text) { return std::strstr(line, text) != nullptr; }

// The value after label: skip characters past it (the one blank between a
// label and its value), or NULL when the label is not in the line.
char *value_of(char *line, const char *label, size_t skip)
{
    // The label is searched for anywhere in the line, so leading blanks do no harm. With "Port ID
    // : 3", label "Port ID :" and skip 1 the result points at "3". It points into line itself and
    // dies with the line buffer.
    char *at = std::strstr(line, label);
    if (at == nullptr)
        return nullptr;
    char *v = at + std::strlen(label);
    // The test for the terminator keeps a line that ends right after its label inside the buffer.
    // The value is then an empty string, not NULL.
    for (size_t i = 0; i < skip && *v != '\0'; ++i)
        ++v;
    return v;
}

// The four usage errors shared by the tables below. The last row carries no comma, so each use
// must add its own.
#define PARAMETER_ROWS(code)                                                                                       \
    {"Too few parameters", code, msg_code}, {"First option must be a subcommand", code, msg_code},                 \
        {"Multiple subcommands specified", code, msg_code}, {"Too many parameters", code, msg_code}

const MsgRow kSpeedRows[] = {
    PARAMETER_ROWS(kRcParameter),
    {"Invalid speed requested", kRcParameter, msg_code},
    {"Valid values are : 1 and 2", kRcParameter, msg_code},
    {"Invalid port id", kRcParameter, msg_code},
    {"Valid values for sp option are a and b", kRcParameter, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Valid values are 0 or 1", kRcParameter, msg_code},
    {"Valid values are 0 to 3", kRcParameter, msg_code},
    {"Error getting port speed information", kRcAgent, msg_code},
};
// A count taken from the array itself, so a row added to kSpeedRows is searched without a second
// change.
constexpr size_t kSpeedGetRows = sizeof kSpeedRows / sizeof kSpeedRows[0];

// The same texts as kSpeedRows, with one more row for a server that is not found. A text added to
// one of the two tables has to be added to the other by hand if both operations can meet it.
const MsgRow kSpeedSetRows[] = {
    PARAMETER_ROWS(kRcParameter),
    {"Invalid speed requested", kRcParameter, msg_code},
    {"Valid values are : 1 and 2", kRcParameter, msg_code},
    {"Invalid port id", kRcParameter, msg_code},
    {"Valid values for sp option are a and b", kRcParameter, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Valid values are 0 or 1", kRcParameter, msg_code},
    {"Valid values are 0 to 3", kRcParameter, msg_code},
    {"Error getting port speed information", kRcAgent, msg_code},
    {"The specified server not found", kRcServer, msg_code},
};

const MsgRow kAlpaRows[] = {
    PARAMETER_ROWS(kRcParameter),
    {"Valid values are 0 or 1", kRcParameter, msg_code},
    {"Invalid port id", kRcParameter, msg_code},
    {"Valid values for sp option are a and b", kRcParameter, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Valid values are 0 to 255", kRcParameter, msg_code},
    {"Valid values are 0 to 3", kRcParameter, msg_code},
    {"This command must be issued to the SP that the port corresponds to", kRcParameter, msg_code},
    {"User connect attempt timed out", kRcTimedOut, msg_code},
};

const MsgRow kNetworkRows[] = {
    PARAMETER_ROWS(kRcParameter),
    {"Valid values for sp option are a and b", kRcParameter, msg_code},
    {"Network admin not configured", kRcParameter, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
};

// The number the speed set sends for a speed key (-1: the word "auto").
int speed_number(uint32_t key)
{
    // The index is the speed key that speed_key() produces, so the two must change together. Key 4
    // gives 4, key 6 gives 100, key 8 gives 8 and key 9 gives 10. Key 7 gives -1, which the caller
    // turns into the word. Key 3 and keys past the end give 0.
    static const int kNumbers[] = {0, 1, 2, 0, 4, 10, 100, -1, 8, 10};
    return key < sizeof kNumbers / sizeof kNumbers[0] ? kNumbers[key] : 0;
}

// The speed key of a value such as "8Gbps", "100Mbps" or "N/A"; auto_key is
// the key of a value without a unit (3, or 7 for "Auto").
uint32_t speed_key(const char *value, uint32_t auto_key)
{
    // "N/A" is tested before the units, so it gives 3 even where auto_key is 7.
    if (has(value, "N/A"))
        return 3;
    const bool gbps = has(value, "Gbps");
    const bool mbps = !gbps && has(value, "Mbps");
    if (!gbps && !mbps)
        return auto_key;
    char *end = nullptr;
    // strtoul skips leading blanks and stops at the unit, so "  8Gbps" gives 8. When no digit is
    // found end stays at value, and the unit alone counts as an unknown speed, key 3.
    const unsigned long n = std::strtoul(value, &end, 10);
    if (end == value)
        return 3;
    // The unit has to be known before the number is mapped, because 10 occurs with both: "10Gbps"
    // is key 9 and "10Mbps" is key 5. From 1 to 8 the Gbps keys equal the number.
    if (gbps) {
        switch (n) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 4;
        case 8: return 8;
        case 10: return 9;
        default: return 3;
        }
    }
    return n == 10 ? 5 : n == 100 ? 6 : 3;
}

// Lines of an answer, empty ones included, until on_line says stop or
// the answer ends; false without a line buffer.
template <class OnLine>
bool each_line(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, int *status, OnLine on_line)
{
    // The reader gets the addresses of line and size, so it can put a larger buffer in their
    // place. For that reason on_line receives the current pointer on each turn and must not keep
    // it, and the free after the loop releases whatever buffer is current by then.
    int size = kCliLineStart;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (line == nullptr)
        return false;
    char *cursor = text;
    int end = 0;
    bool go_on = true;
    // *status must be 0 on entry, or nothing is read. A read error ends the loop through *status,
    // and the function still answers true. The line that arrives together with the end mark is
    // still given to on_line, because end is tested at the next turn.
    while (go_on && end == 0 && *status == 0) {
        *status = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
        if (*status != 0)
            break;
        go_on = on_line(line);
    }
    std::free(line);
    return true;
}

// An operation's own text found in a line: traced, its code set.
bool own_text(const MsgRow *rows, size_t count, const char *line, int *result)
{
    // op_match answers the row index, negative for no match. *result is written on a match and
    // left alone otherwise, so a code set by an earlier line survives an unrelated one.
    const int row = op_match(rows, count, line);
    if (row < 0)
        return false;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    *result = rows[row].code;
    return true;
}

// The common lines, given no unexplained flag of their own: a line that
// would set it gives -16027 at once; true when the line was used.
bool common_line(T_ZUB_CCB *ccb, const char *parser, char *line, int *status, int *result)
{
    unsigned char flag = 0;
    if (parseCommonErrors(ccb, line, status, result, &flag) != 0) {
        if (flag != 0)
            *result = ZUB_CIL_RC_NO_DATA;
        return true;
    }
    // The flag counts even when parseCommonErrors did not claim the line. Without this test such a
    // line would merely be traced as unknown and the query would look successful.
    if (flag != 0) {
        *result = ZUB_CIL_RC_NO_DATA;
        return true;
    }
    // A line nobody knows is traced and sets no code here, so extra text from the CLI does not by
    // itself fail the query.
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", parser);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    return false;
}

// ---- speed records --------------------------------------------------------------------------------

struct SpeedParse {
    // The state of one speed parse, carried from line to line. status belongs to the line reader
    // and the common errors, result to the parser's own findings. recs is owned here until
    // parse_speeds() hands it over or frees it. in_list chooses which of the two line functions
    // sees the next line.
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_SPPORT_SPEED *recs = nullptr;
    int32_t count = 0;
    int status = 0;
    int result = 0;
    bool in_list = false;
    bool stop = false;
    // Set when growing a list of available speeds fails. The records read so far are then handed
    // to the caller along with the error code, where other errors release them.
    bool list_failed = false;

    // The record that the lines after a "Storage Processor :" header fill in, NULL before the
    // first header. Fetch it anew for each line: growing the array can move it and leave an older
    // pointer dangling.
    T_ZUB_CIL_SPPORT_SPEED *cur() { return count > 0 ? &recs[count - 1] : nullptr; }
};

// "I/O Module Slot: " and "Physical Port ID: ": true when the line was one.
bool module_line(SpeedParse &p, char *line)
{
    T_ZUB_CIL_SPPORT_SPEED *r = p.cur();
    char *v;
    if ((v = value_of(line, "I/O Module Slot: ", 0)) != nullptr) {
        // A slot line ahead of the first header has no record to go to. It is still reported as
        // used, so that it is not traced as unknown.
        if (r == nullptr)
            return true;
        // A repeated slot line would leak the earlier text without this. The pointer is cleared at
        // once, so a failed malloc below, or a numeric slot, leaves NULL and not a freed address
        // for the release of the records.
        std::free(r->module_slot_text);
        r->module_slot_text = nullptr;
        if (has(line, "Onboard")) {
            r->module_slot_text = static_cast<char *>(std::malloc(sizeof "Onboard"));
            if (r->module_slot_text == nullptr) {
                p.result = ZUB_CIL_RC_NULL_ARG;
                p.stop = true;
                return true;
            }
            std::memcpy(r->module_slot_text, "Onboard", sizeof "Onboard");
            // An onboard port has no slot number. It is marked by -1 together with the text, while
            // a numbered slot has the number and a NULL text.
            r->module_slot = -1;
        } else {
            uint32_t slot = 0;
            p.result = cilStrInt(p.ccb, &v, &slot);
            r->module_slot = static_cast<int32_t>(slot);
        }
        return true;
    }
    if ((v = value_of(line, "Physical Port ID: ", 0)) != nullptr) {
        if (r != nullptr)
            p.result = cilStrInt(p.ccb, &v, &r->physical_port_id);
        return true;
    }
    return false;
}

// Handles one line outside a speed list. A header line opens a record and the label lines after it
// fill that record. The labels come before the error texts, and common_line() comes last because
// it traces whatever it cannot place.
void speed_table_line(SpeedParse &p, char *line)
{
    T_ZUB_CIL_SPPORT_SPEED *r = p.cur();
    char *v;
    if ((v = value_of(line, "Storage Processor :", 1)) != nullptr) {
        // The array grows by one record per header. count goes up after the growth has succeeded,
        // so a release after a failure covers just the records that exist.
        if (cilRealloc(reinterpret_cast<void **>(&p.recs), p.count, p.count + 1,
                       static_cast<int>(sizeof(T_ZUB_CIL_SPPORT_SPEED))) != 0) {
            p.result = ZUB_CIL_RC_NULL_ARG;
            p.stop = true;
            return;
        }
        ++p.count;
        p.recs[p.count - 1].sp = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrSp0));
        return;
    }
    if ((v = value_of(line, "Port ID :", 1)) != nullptr) {
        if (r != nullptr)
            p.result = cilStrInt(p.ccb, &v, &r->port_id);
        return;
    }
    if ((v = value_of(line, "Speed Value :", 1)) != nullptr) {
        if (r != nullptr)
            r->speed = speed_key(v, 3);
        return;
    }
    if ((v = value_of(line, "Requested Value:", 1)) != nullptr) {
        // "Auto" has no unit, so speed_key() would fall back to its second argument. That argument
        // is 7 for a line with "Auto" and 3 for other text, while "Requested Value: 4Gbps" gives 4
        // either way.
        if (r != nullptr)
            r->requested_speed = speed_key(v, has(line, "Auto") ? 7 : 3);
        return;
    }
    if ((v = value_of(line, "Auto Negotiable :", 1)) != nullptr) {
        // The keys are 0 for "N/A", 1 for "Yes", 2 for "No" and 3 for any other text.
        if (r != nullptr)
            r->auto_negotiable = has(v, "N/A") ? 0 : has(v, "Yes") ? 1 : has(v, "No") ? 2 : 3;
        return;
    }
    // The header opens a fresh list. An earlier list of the same record is dropped, so a repeated
    // header replaces the speeds and does not append to them. From the next line on
    // speed_list_line() is in charge.
    if (has(line, "Available Speeds:")) {
        if (r != nullptr) {
            std::free(r->available_speeds);
            r->available_speeds = nullptr;
            r->available_count = 0;
        }
        p.in_list = true;
        return;
    }
    if (module_line(p, line))
        return;
    if (own_text(kSpeedRows, kSpeedGetRows, line, &p.result))
        return;
    (void)common_line(p.ccb, "SpPortSpeedGetOutputParser", line, &p.status, &p.result);
}

// One line inside "Available Speeds:": false when it ended the list and
// is not to be looked at again.
void speed_list_line(SpeedParse &p, char *line)
{
    // This has to come before the test for units. A line such as "Requested Value: 8Gbps" or
    // "Requested Value: Auto" would otherwise be added to the list as an available speed, and the
    // requested speed would stay unset.
    if (has(line, "Requested Value:")) {
        p.in_list = false;
        speed_table_line(p, line);
        return;
    }
    if (has(line, "Gbps") || has(line, "Mbps") || has(line, "Auto")) {
        T_ZUB_CIL_SPPORT_SPEED *r = p.cur();
        if (r == nullptr)
            return;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated. The record keeps its shorter list, which stays valid for the caller and for
        // the later release.
        auto *grown = static_cast<uint32_t *>(
            std::realloc(r->available_speeds, (static_cast<size_t>(r->available_count) + 1) * sizeof(uint32_t)));
        if (grown == nullptr) {
            p.result = ZUB_CALLOC_FAILURE;
            p.stop = true;
            p.list_failed = true;
            return;
        }
        r->available_speeds = grown;
        // One entry per line, in the order of the answer. "8Gbps" adds key 8, "100Mbps" adds 6 and
        // "Auto" adds 7.
        r->available_speeds[r->available_count++] = speed_key(line, 7);
        return;
    }
    if (module_line(p, line))
        return;
    // An empty line ends the list here too, which is why parse_speeds() reads with each_line() and
    // lets empty lines through while in_list is set.
    p.in_list = false;
}

// Runs the two line functions over the answer and decides who owns the records. Without a line
// buffer the outputs are not written, so callers set them to NULL and 0 beforehand.
int parse_speeds(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SPPORT_SPEED **records,
                 int32_t *count)
{
    SpeedParse p;
    p.ccb = ccb;
    if (!each_line(ccb, text, stream, kind, &p.status, [&p](char *line) {
            if (p.in_list)
                speed_list_line(p, line);
            else if (line[0] != '\0')
                speed_table_line(p, line);
            // stop is set by memory failures alone. After an error text or an unreadable number
            // the rest of the answer is still read.
            return !p.stop;
        }))
        return kRcLineBuffer;
    if (p.result != 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "SpPortSpeedGetOutputParser failed with status %d", p.result);
        // Usually an error releases the records and clears the outputs. After a failed list growth
        // it falls through instead, and the caller gets both the code and records it has to
        // release.
        if (!p.list_failed) {
            ZUB_CilSpPortFreeSpeed(p.recs, p.count);
            *records = nullptr;
            *count = 0;
            return p.result;
        }
    }
    *records = p.recs;
    *count = p.count;
    // The parser's own code comes before the reader's status. A nonzero status with result 0 also
    // comes with the records read up to then.
    return p.result != 0 ? p.result : p.status;
}

// ---- loop addresses and network settings ------------------------------------------------------------

int parse_alpa(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SPPORT_ALPA **records, int32_t *count)
{
    // recs and n stay local until the parse has succeeded. On an error the array is released here
    // and the caller's pointers are not written, so there are no partial records as with the
    // speeds.
    T_ZUB_CIL_SPPORT_ALPA *recs = nullptr;
    int32_t n = 0;
    int status = 0;
    int result = 0;
    bool stop = false;
    const bool ok = for_each_answer_line(
        ccb, text, stream, kind, &status,
        [&](char *line) {
            // Looked up again for each line, since the header branch may have moved the array. It
            // is NULL until the first header, and value lines before that are dropped.
            T_ZUB_CIL_SPPORT_ALPA *r = n > 0 ? &recs[n - 1] : nullptr;
            char *v;
            if ((v = value_of(line, "Storage Processor: ", 0)) != nullptr) {
                if (cilRealloc(reinterpret_cast<void **>(&recs), n, n + 1,
                               static_cast<int>(sizeof(T_ZUB_CIL_SPPORT_ALPA))) != 0) {
                    result = ZUB_CIL_RC_NULL_ARG;
                    stop = true;
                    return;
                }
                ++n;
                recs[n - 1].sp = static_cast<uint32_t>(enum_key(ccb, v, cilStrSp0));
            } else if ((v = value_of(line, "Port ID:", 1)) != nullptr) {
                if (r != nullptr)
                    result = cilStrInt(ccb, &v, &r->port_id);
            } else if ((v = value_of(line, "ALPA Value:", 1)) != nullptr) {
                if (r != nullptr)
                    result = cilStrInt(ccb, &v, &r->alpa);
            } else if (!own_text(kAlpaRows, sizeof kAlpaRows / sizeof kAlpaRows[0], line, &result)) {
                (void)common_line(ccb, "SpPortAlpaGetOutputParser", line, &status, &result);
            }
        },
        [&] { return stop; });
    if (!ok)
        return kRcLineBuffer;
    if (result != 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "SpPortAlpaGetOutputParser failed with status %d", result);
        ZUB_CilSpPortFreeAlpa(recs, n);
        return result;
    }
    *records = recs;
    *count = n;
    return status;
}

int parse_network(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SP_NETWORK **record)
{
    T_ZUB_CIL_SP_NETWORK *rec = nullptr;
    int status = 0;
    int result = 0;
    bool stop = false;
    struct TextLabel {
        const char *label;
        size_t offset, size;
    };
    static const TextLabel kTexts[] = {
        {"Storage Processor Network Name:", offsetof(T_ZUB_CIL_SP_NETWORK, name), 48},
        {"Storage Processor IP Address:", offsetof(T_ZUB_CIL_SP_NETWORK, ip_address), 16},
        {"Storage Processor Gateway Address:", offsetof(T_ZUB_CIL_SP_NETWORK, gateway), 16},
        {"Storage Processor Subnet Mask:", offsetof(T_ZUB_CIL_SP_NETWORK, subnet_mask), 16},
    };
    const bool ok = for_each_answer_line(
        ccb, text, stream, kind, &status,
        [&](char *line) {
            char *v;
            // The colon directly after "Processor" keeps this from matching the four labels in
            // kTexts, which have more words before theirs.
            if ((v = value_of(line, "Storage Processor:", 1)) != nullptr) {
                // The new record is allocated before the old one is released, so on failure rec is
                // still the one to free at the end. There is a single output record: a second
                // header replaces the first. calloc leaves the texts empty for labels that do not
                // come.
                auto *fresh = static_cast<T_ZUB_CIL_SP_NETWORK *>(std::calloc(1, sizeof(T_ZUB_CIL_SP_NETWORK)));
                if (fresh == nullptr) {
                    result = ZUB_CIL_RC_NULL_ARG;
                    stop = true;
                    return;
                }
                ZUB_CilSpFreeNetworkInfo(rec);
                rec = fresh;
                rec->sp = enum_key(ccb, v, cilStrSp0);
                return;
            }
            for (const TextLabel &t : kTexts)
                if ((v = value_of(line, t.label, 1)) != nullptr) {
                    if (rec != nullptr)
                        std::snprintf(reinterpret_cast<char *>(rec) + t.offset, t.size, "%s", v);
                    return;
                }
            if (!own_text(kNetworkRows, sizeof kNetworkRows / sizeof kNetworkRows[0], line, &result))
                (void)common_line(ccb, "SpNetworkInfoGetOutputParser", line, &status, &result);
        },
        [&] { return stop; });
    if (!ok)
        return kRcLineBuffer;
    // An answer without a header and without an error passes this test. The caller then gets 0 and
    // a NULL record, so it has to check the pointer as well as the code.
    if (result != 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "SpNetworkInfoGetOutputParser failed with status %d", result);
        ZUB_CilSpFreeNetworkInfo(rec);
        return result;
    }
    *record = rec;
    return status;
}

// The close of the three queries: a signal after a clean parse is the result.
int close_query(T_ZUB_CCB *ccb, RunOut *run, int parsed)
{
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
        return parsed;
    }
    int exit_status = 0;
    // The close stands first in the condition so that it runs whatever the parse gave. The exit
    // status is looked at just when the parse was clean, so a parse error is not replaced by a
    // signal code.
    if (ZUB_CilPclose(ccb, run->stream, parsed, &exit_status) != 0 && parsed == 0)
        return check_and_set_for_signals(exit_status, 0);
    return parsed;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

namespace {

// A port listing of group 0: the command, the run, the parse and the close;
// on a failing close the records are released and its code answered.
template <typename Rec>
int port_list_query(const char *name, T_ZUB_CCB *ccb, int (*construct)(T_ZUB_CCB *, char *),
                    int (*parse)(T_ZUB_CCB *, char *, FILE *, int, Rec **, int32_t *),
                    int (*release)(Rec *, int), bool always_write, void **records, int32_t *count)
{
    // Checked ahead of the frame, so this refusal leaves the caller's outputs untouched.
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        char command[kCommandSize] = {0};
        (void)construct(ccb, command);
        *records = nullptr;
        *count = 0;
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit(command);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        op.always_write = always_write;
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        Rec *recs = nullptr;
        int32_t n = 0;
        rc = parse(ccb, run.text, run.stream, run.kind, &recs, &n);
        const int closed = close_query(ccb, &run, rc);
        // close_query() returns something other than rc just when rc was 0 and the close found a
        // signal. Records that parsed well are therefore released here. With a parse error both
        // codes agree, and what the parser left in recs goes to the caller.
        if (closed != rc) {
            release(recs, n);
            op_trace_failure(name, closed, kTraceOpError);
            return closed;
        }
        *records = recs;
        *count = n;
        return rc;
    });
}

} // namespace

extern "C" {

int SpPortSpeedGetConstructCmd(T_ZUB_CCB *ccb, char *command)
{
    if (ccb == nullptr || command == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const int cli = client_rev2int(ccb);
    const uint32_t rev = ccb->array_revision;
    // Both the CLI and the array must be new enough for a switch. The second byte from the right
    // is the minor revision: 0x613FF ends 6.19, as 0x13 is 19. With array 0x61C00, CLI 628 gets
    // all four switches and CLI 625 loses -physical. With array 0x61300 even CLI 630 sends the
    // plain form.
    const char *text = cli <= 619 || rev <= 0x613FFu  ? "spportspeed -get"
                       : cli > 627 && rev > 0x61BFFu  ? "spportspeed -get -isauto -avail -requested -physical"
                       : cli > 622 && rev > 0x616FFu  ? "spportspeed -get -isauto -avail -requested"
                                                      : "spportspeed -get -isauto -avail";
    std::snprintf(command, kCommandSize, "%s", text);
    return 0;
}

// The unused first parameter keeps the signature that port_list_query() expects of a construct
// function.
int SpPortAlpaGetConstructCmd(T_ZUB_CCB *, char *command)
{
    if (command == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    std::snprintf(command, kCommandSize, "%s", "alpa -get");
    return 0;
}

int SpNetworkInfoGetConstructCmd(T_ZUB_CCB *ccb, int32_t selector, char *command)
{
    if (ccb == nullptr || command == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // 2 asks for SP a and 3 for SP b, which needs an array past 0x61CFF, that is 6.29 (0x1D) or
    // later. Any other selector is accepted and gives the form without -sp, whatever the revision.
    if (selector == 2 || selector == 3) {
        if (ccb->array_revision <= 0x61CFFu)
            return ZUB_CIL_RC_NOT_AVAILABLE;
        std::snprintf(command, kCommandSize, "networkadmin -get -sp %s", selector == 2 ? "a" : "b");
        return 0;
    }
    std::snprintf(command, kCommandSize, "%s", "networkadmin -get -name -address -gateway -subnetmask");
    return 0;
}

int SpPortSpeedGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SPPORT_SPEED **records,
                               int32_t *count, int kind)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *records = nullptr;
    *count = 0;
    // Any kind other than the text source is read as a stream, so an unknown value cannot reach
    // the line reader.
    return parse_speeds(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                        records, count);
}

int SpPortAlpaGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SPPORT_ALPA **records,
                              int32_t *count, int kind)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *records = nullptr;
    *count = 0;
    return parse_alpa(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                      records, count);
}

int SpNetworkInfoGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SP_NETWORK **record, int kind)
{
    if (ccb == nullptr || record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *record = nullptr;
    return parse_network(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                         record);
}

int ZUB_CilSpPortSpeedSet_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_SPPORT_SPEED_SET *request)
{
    static const char name[] = "ZUB_CilSpPortSpeedSet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        if (request == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        // The SP must translate to a letter before any text is built. Otherwise the request is
        // refused and the CLI is not run.
        const char *letter = ZUB_JovaStringSpIdentLetterOnly(static_cast<int32_t>(request->sp));
        if (letter == nullptr) {
            op_trace_failure(name, kRcParameter, kTraceOpError);
            return kRcParameter;
        }
        Line cmd;
        cmd.lit("spportspeed -set -o -sp ").lit(letter).litf(" -portid %u", request->port_id);
        // The number goes out without a unit. For port 1, key 6 ends the command with " -portid 1
        // 100" and key 7 with " -portid 1 auto".
        const int number = speed_number(request->speed);
        if (number < 0)
            cmd.lit(" auto");
        else
            cmd.litf(" %d", number);
        OpDesc op;
        op.name = name;
        op.poll = Poll::change;
        op.rows = kSpeedSetRows;
        op.row_count = sizeof kSpeedSetRows / sizeof kSpeedSetRows[0];
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilSpPortSpeedGet_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    // *records receives an array of T_ZUB_CIL_SPPORT_SPEED, to be released with
    // ZUB_CilSpPortFreeSpeed and the same count. This holds for a nonzero return too, as a failed
    // speed list still delivers records.
    return port_list_query<T_ZUB_CIL_SPPORT_SPEED>("ZUB_CilSpPortSpeedGet_na", ccb, SpPortSpeedGetConstructCmd,
                                                   parse_speeds, ZUB_CilSpPortFreeSpeed, true, records, count);
}

int ZUB_CilSpPortAlpaGet_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    return port_list_query<T_ZUB_CIL_SPPORT_ALPA>("ZUB_CilSpPortAlpaGet_na", ccb, SpPortAlpaGetConstructCmd,
                                                  parse_alpa, ZUB_CilSpPortFreeAlpa, false, records, count);
}

int ZUB_CilSpNetworkInfoGet_na(T_ZUB_CCB *ccb, int32_t selector, void **record)
{
    static const char name[] = "ZUB_CilSpNetworkInfoGet_na";
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // The command is settled before the entry trace: a per-SP question the
    // array cannot answer returns with the exit trace alone.
    char command[kCommandSize] = {0};
    int rc = SpNetworkInfoGetConstructCmd(ccb, selector, command);
    if (rc != 0) {
        // framed() has not been entered yet, so the exit trace is written by hand.
        zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", name, rc);
        return rc;
    }
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int gate = op_version_gate(ccb, name);
        if (gate != 0)
            return gate;
        *record = nullptr;
        Line cmd;
        cmd.lit(command);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int run_rc = op_execute(ccb, op, cmd, &run);
        if (run_rc != 0)
            return run_rc;
        T_ZUB_CIL_SP_NETWORK *rec = nullptr;
        run_rc = parse_network(ccb, run.text, run.stream, run.kind, &rec);
        const int closed = close_query(ccb, &run, run_rc);
        // As in port_list_query(), the codes differ just when a clean parse was followed by a
        // signal, so the finished record is released and not handed out.
        if (closed != run_rc) {
            ZUB_CilSpFreeNetworkInfo(rec);
            op_trace_failure(name, closed, kTraceOpError);
            return closed;
        }
        *record = rec;
        return run_rc;
    });
}

} // extern "C"
