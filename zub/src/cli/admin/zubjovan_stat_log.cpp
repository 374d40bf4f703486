// zubjovan_stat_log.cpp - the SP event log: "getlog" with its entry count
// and the parser that builds the doubly linked log of entries.

#include <cstdlib>
#include <cstring>
#include <string>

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

// Builds the "getlog" command, runs it and turns the printed answer into a doubly linked list of
// event entries. Each line goes through one callback: until the first line that opens with a time
// stamp, lines are checked for error messages; after it, a stamped line starts a new entry and any
// other non-empty line extends the text of the last one. The builder shares the caller's log
// pointer and a sticky result, so an allocation failure drops the whole log and outranks the
// reader's status. The public call hands the finished log to the caller, who then owns it.
constexpr int kRcLineBuffer = -16350;
// A stamp such as "01/02/2024 10:20:30" fills columns 0 to 18 and a separator takes column 19, so
// the device text starts at column 20.
constexpr size_t kDevicePos = 20;
constexpr int kLogCmdRoom = 2048;

const char kName[] = "ZUB_CilLogGet_na";

struct Message {
    const char *text;
    int code;
};
const Message kMessages[] = {
    {"Too many parameters", -16070}, {"Too few parameters", -16070},   {"Cannot access device", kRcCannotAccess},
    {"SP not found", kRcSpNotFound}, {"Switch not supported", -16070},
};

// month/day/year hour:minute:second at the start of the line.
bool entry_line(const char *line, size_t length)
{
    // The length test comes first because index 16 is read; the four separators are checked but
    // the digits between them are not.
    return length > 16 && line[2] == '/' && line[5] == '/' && line[13] == ':' && line[16] == ':';
}

// A packed copy of text[0, length) in a new buffer ("" when nothing is left).
char *packed_copy(const char *text, size_t length)
{
    // The extra byte holds the terminator, so a length of 0 is valid and yields "". The caller
    // frees the buffer.
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    cilPackLine(copy);
    return copy;
}

uint32_t hex(const char *text)
{
    // Conversion stops at the first character that is not a hex digit, so "4600) text" gives
    // 0x4600; text without a leading number gives 0.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

void data_words(T_ZUB_CIL_LOG_ITEM *item)
{
    // Looks for two hex words behind the marker: "[0x00] 1a 2b" sets data1 to 0x1a and data2 to
    // 0x2b. If the blank after the marker or the one between the words is missing, both fields
    // keep the zero from calloc. The description must not be null here.
    const char *marker = std::strstr(item->description, "[0x00]");
    if (marker == nullptr)
        return;
    const char *first = marker + std::strlen("[0x00]");
    if (*first != ' ')
        return;
    ++first;
    const char *second = std::strchr(first, ' ');
    if (second == nullptr)
        return;
    item->data1 = hex(first);
    item->data2 = hex(second + 1);
}

struct Builder {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_LOG **log;
    int result = 0;

    // Records the failure only; callers still have to drop the log and return.
    void fail(const char *what)
    {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed to dynamically allocate %s", kName, what);
        result = ZUB_CALLOC_FAILURE;
    }
    // Clears the caller's pointer as well, so nobody is left holding the freed list.
    void drop_log()
    {
        ZUB_CilLogFree(ccb, *log);
        *log = nullptr;
    }

    // The line must be the raw one, not the packed copy, because the device text is found by
    // column. The length must be that line's strlen, since the size of the event text is computed
    // from it.
    void entry(const char *line, size_t length)
    {
        T_ZUB_CIL_LOG *lg = *log;
        auto *item = static_cast<T_ZUB_CIL_LOG_ITEM *>(std::calloc(1, sizeof(T_ZUB_CIL_LOG_ITEM)));
        if (item == nullptr) {
            fail(lg->first == nullptr ? "the first event log item" : "an event log item");
            drop_log();
            return;
        }
        // The item is linked before its fields are parsed, so a later failure in this method can
        // release it together with the rest of the log.
        item->previous = lg->last;
        if (lg->last != nullptr)
            lg->last->next = item;
        else
            lg->first = item;
        lg->last = item;
        ++lg->item_count;

        // A stamp that cannot be converted leaves the time at 0 but keeps the entry.
        int64_t seconds = 0;
        if (printed_time_to_epoch(line, TimeYear::four_digit, TimeDst::unknown, &seconds) == 0)
            item->time = seconds;
        // In "01/02/2024 10:20:30 Bus 0 (4600) Text" the parenthesis is at column 26, so columns
        // 20 to 25 give the device, 0x4600 the event code and the rest the description. Without a
        // parenthesis the entry keeps just its time.
        const char *open = std::strchr(line, '(');
        if (open == nullptr)
            return;
        // An opening parenthesis inside the time gives no device text.
        const size_t at = static_cast<size_t>(open - line);
        if (at > kDevicePos) {
            char *device = packed_copy(line + kDevicePos, at - kDevicePos);
            if (device == nullptr) {
                fail("the device string");
                drop_log();
                return;
            }
            if (device[0] != '\0')
                item->device = device;
            else
                std::free(device);
        }
        item->event_code = hex(open + 1);
        const char *close = std::strchr(open + 1, ')');
        if (close == nullptr)
            return;
        // When the closing parenthesis ends the line this length is 0, and the empty copy is freed
        // below, leaving the description null.
        char *text = packed_copy(close + 1, length - static_cast<size_t>(close + 1 - line));
        if (text == nullptr) {
            fail("the event text");
            drop_log();
            return;
        }
        if (text[0] == '\0') {
            std::free(text);
            return;
        }
        item->description = text;
        data_words(item);
    }

    void continuation(const char *packed)
    {
        T_ZUB_CIL_LOG_ITEM *item = (*log)->last;
        if (item == nullptr)
            return;
        const size_t add = std::strlen(packed);
        size_t had = item->description != nullptr ? std::strlen(item->description) : 0;
        // The separating blank is counted only when there is text already: 5 old and 3 new
        // characters need 5 + 1 + 3 + 1 = 10 bytes. A null description makes realloc act as
        // malloc.
        const size_t need = had + (had != 0 ? 1 : 0) + add + 1;
        char *grown = static_cast<char *>(std::realloc(item->description, need));
        // A failed realloc leaves the old block with the item, so dropping the log still releases
        // it.
        if (grown == nullptr) {
            fail("the event text");
            drop_log();
            return;
        }
        if (had != 0)
            grown[had++] = ' ';
        // Copying one byte more than the length brings the terminator along.
        std::memcpy(grown + had, packed, add + 1);
        item->description = grown;
    }
};

int parse_event_log(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LOG **log, int mode)
{
    if (log == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Builder b{ccb, log};
    int status = 0;
    unsigned char nodata = 0;
    bool in_log = false;
    std::string packed;
    auto on_line = [&](char *line) {
        const size_t length = std::strlen(line);
        // Packing works in place, so it is done on a copy; the raw line keeps the fixed columns
        // that the entry test and the entry parser depend on.
        packed.assign(line, length);
        cilPackLine(&packed[0]);
        packed.resize(std::strlen(packed.c_str()));
        if (packed.empty())
            return;
        const bool entry = entry_line(line, length);
        if (!in_log && !entry) {
            for (const Message &m : kMessages) {
                if (op_found(packed.c_str(), m.text)) {
                    b.result = m.code;
                    nodata = 0;
                    return;
                }
            }
            (void)parseCommonErrors(ccb, packed.c_str(), &status, &b.result, &nodata);
            return;
        }
        // From the first entry on, every line is the log's (messages too).
        in_log = true;
        // A log already present in the caller's pointer is appended to, not replaced.
        if (*log == nullptr) {
            *log = static_cast<T_ZUB_CIL_LOG *>(std::calloc(1, sizeof(T_ZUB_CIL_LOG)));
            if (*log == nullptr) {
                b.fail("event_log");
                nodata = 0;
                return;
            }
        }
        // Once an error code is set, the remaining lines are still consumed but no longer stored.
        if (b.result != 0 || *log == nullptr)
            return;
        if (entry)
            b.entry(line, length);
        else
            b.continuation(packed.c_str());
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [] { return false; }))
        return kRcLineBuffer;
    if (nodata == 1)
        status = ZUB_CIL_RC_NO_DATA;
    // A code from a message or a failed allocation takes precedence over the no-data and reader
    // status.
    return b.result != 0 ? b.result : status;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int LogGetConstructCmd(T_ZUB_CCB *ccb, int32_t count, char *command, int size)
{
    if (ccb == nullptr || command == nullptr || size <= 0)
        return ZUB_CIL_RC_NULL_ARG;
    std::string text = "getlog";
    // The sign is written out: 50 gives "getlog +50", -50 gives "getlog -50" and 0 adds nothing.
    // Widening to 64 bits before negating keeps the smallest int32_t from overflowing.
    if (count < 0)
        text += " -" + std::to_string(-static_cast<int64_t>(count));
    else if (count > 0)
        text += " +" + std::to_string(count);
    if (addGMTOffset(ccb) != 0)
        text += " -GMTOFF " + std::to_string(getGMTOffset());
    // Cleared before the size check, so a refused command leaves an empty string behind. "getlog
    // +50" has 10 characters and needs a size of at least 11.
    std::memset(command, 0, static_cast<size_t>(size));
    if (text.size() + 1 > static_cast<size_t>(size))
        return ZUB_CIL_RC_RANGE; /* refused whole, never cut */
    std::memcpy(command, text.c_str(), text.size() + 1);
    return 0;
}

int LogGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LOG **log, int mode)
{
    return zub::framed("LogGetOutputParser", __FILE__, __LINE__,
                       [&]() -> int { return parse_event_log(ccb, text, stream, log, mode); });
}

int ZUB_CilLogGet_na(T_ZUB_CCB *ccb, int32_t count, void **event_log)
{
    return zub::framed(kName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (isValidVersion(ccb, 0) != 1) {
            op_trace_failure(kName, kRcOldCli, kTraceOpError);
            return kRcOldCli;
        }
        if (event_log == nullptr) {
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to NULL event_log pointer", kName,
                   ZUB_CIL_RC_NULL_ARG);
            return ZUB_CIL_RC_NULL_ARG;
        }
        *event_log = nullptr;
        char command[kLogCmdRoom];
        if (int rc = LogGetConstructCmd(ccb, count, command, static_cast<int>(sizeof command)))
            return rc;
        OpDesc op;
        op.name = kName;
        op.poll = Poll::none;
        Line cmd;
        cmd.lit(command);
        RunOut run;
        if (int rc = op_execute(ccb, op, cmd, &run))
            return rc;
        T_ZUB_CIL_LOG *log = nullptr;
        int rc = parse_event_log(ccb, run.text, run.stream, &log, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
        std::free(run.text);
        // The stream is closed whatever the parser returned, but the exit status can change the
        // result only when parsing succeeded, so a parse error is not masked.
        if (run.kind != ZUB_CIL_SOURCE_TEXT && run.stream != nullptr) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, 0);
        }
        if (rc != 0)
            op_trace_failure(kName, rc, kTraceOpError);
        if (log == nullptr) {
            // The caller always gets a log, empty when nothing was read.
            log = static_cast<T_ZUB_CIL_LOG *>(std::calloc(1, sizeof(T_ZUB_CIL_LOG)));
            if (log == nullptr) {
                zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed to dynamically allocate event_log", kName);
                return ZUB_CALLOC_FAILURE;
            }
        }
        *event_log = log;
        // A nonzero code can come back together with a log, so the caller has to release the log
        // in that case too.
        return rc;
    });
}

} // extern "C"
