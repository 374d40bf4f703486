// zubjovan_snaplist.cpp - the snapshot feature's session listing and
// session statistics ("pictavo -listsessions"), and the reading protocol
// that all the snapshot listings share.

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

namespace {

// Runs the session listing commands and turns the printed lines into arrays of session or
// statistics records. An entry point executes a command, and its parser feeds each line through
// read_listing to SessionParse or StatParse. Labelled lines fill the newest record, and in a
// session listing unlabelled ones continue the last list begun. A shared ListRead carries the
// result, the status, the no-data mark and the stop flag. close_after_parse then releases the run,
// and a nonzero code from it outranks the parse result. The session listing may run a second
// command whose records are appended to the first's, so the list has to survive between the two
// parses.
constexpr int kGroup = 2;
constexpr int kRcSegfault = -16052;
constexpr uint32_t kNoLun = 0xFFFFFFFFu;
constexpr uint32_t kTraceCategoryStat = 0x80000u;
constexpr char kSessionsParser[] = "SnapListSessionsOutputParser";
constexpr char kStatParser[] = "SnapSessionStatOutputParser";
constexpr char kNotSupported[] = "This version of Core Software does not support Pictavo";
constexpr char kNoSessions[] = "No online sessions exist.";

// -1 means no failure is planned. A value of 2 lets two growths pass and fails the third, after
// which the counter is back at -1.
std::atomic<int> g_growth_failure{-1};

// What an unlabelled line of a session means.
enum class Cont { none, luns, uids, names };

void copy_text(char *buf, size_t cap, const char *value) { copy_bounded(buf, static_cast<int>(cap), value); }

// A session's text after a label, which on newer arrays has one more
// character (the colon) before its value.
char *after_wide_label(T_ZUB_CCB *ccb, char *value)
{
    // The label is searched without its colon, so on these revisions the value still starts at the
    // colon. The check for an empty value keeps the pointer from passing the terminator.
    if (ccb->array_revision > 0x0617FFu && *value != '\0')
        ++value;
    return value;
}

// Upper-cases the value in place, so the line buffer is changed, and then wants exactly "YES". An
// empty value or one with extra characters counts as no.
bool yes(char *value)
{
    (void)cilUpCase(nullptr, value);
    return std::strcmp(value, "YES") == 0;
}

// Clears the list pointer but not the count, which is passed by value. A caller that goes on using
// the list has to zero its own count, as the "no sessions" branch of SessionParse does.
void release_sessions(T_ZUB_CCB *ccb, T_ZUB_CIL_SNAP_SESSION **list, int32_t count)
{
    if (*list != nullptr)
        (void)ZUB_CilFreeSnapSessions(ccb, *list, count);
    *list = nullptr;
}

} // namespace

// Must run before listing_rc, because it can change the result: a no-data mark of 1 replaces
// whatever code the lines left in st->result. Branches that want their own code reported therefore
// clear no_data.
bool listing_ok(ListRead *st, const char *parser)
{
    if (st->no_data == 1)
        st->result = ZUB_CIL_RC_NO_DATA;
    if (st->result == 0 && st->status == 0)
        return true;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d", parser, st->status);
    return false;
}

// Finds the label anywhere in the line and returns the text behind it, or NULL. A label that ends
// in a blank also matches a line whose end has lost that blank: for "Name of the session: " (21
// characters) the last 20 of the line are compared, and the result is the line's terminator, an
// empty value.
char *label_value(char *line, const char *label)
{
    if (char *at = cilFindSubstring(line, label))
        return at + std::strlen(label);
    const size_t n = std::strlen(label);
    const size_t len = std::strlen(line);
    // The length test comes first, so label[n - 1] is not read for an empty label, and the tail
    // below cannot start before the line.
    if (n < 2 || label[n - 1] != ' ' || len < n - 1)
        return nullptr;
    char *tail = line + len - (n - 1);
    return std::strncmp(tail, label, n - 1) == 0 ? line + len : nullptr;
}

namespace {

// The test seam's count of growths: false for the one meant to fail.
bool growth_allowed()
{
    // A failed exchange reloads left, so concurrent growths each take their own number. After a
    // successful exchange left still holds the old value, and the growth that took 0 is the one
    // refused.
    int left = g_growth_failure.load();
    while (left >= 0 && !g_growth_failure.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

} // namespace

// Returns the zeroed record at index count, with room kept for more. The caller raises its own
// count afterwards. On NULL the old block is untouched and still belongs to the caller, but on
// success it may have moved, so earlier record pointers are stale.
void *grow_one_spare(void **array, size_t count, size_t size, uint32_t *capacity)
{
    if (!growth_allowed())
        return nullptr;
    // A parser that continues an existing list starts with capacity 0. The block is then taken to
    // hold just the records in use, so the next append reallocates instead of writing past the
    // end.
    if (*array == nullptr || *capacity < count)
        *capacity = static_cast<uint32_t>(count);
    if (count >= *capacity) {
        // Room goes 4, 8, 16 and so on. A continued list of 5 records grows to 10. The bound below
        // keeps want * size under 2 GiB.
        const size_t want = count < 4 ? 4 : count * 2;
        if (size == 0 || want >= 0x7FFFFFFFu / size)
            return nullptr;
        void *p = std::realloc(*array, want * size);
        if (p == nullptr)
            return nullptr;
        *array = p;
        *capacity = static_cast<uint32_t>(want);
    }
    char *fresh = static_cast<char *>(*array) + count * size;
    // Only the record handed out is zeroed. The spare ones behind it stay uninitialised until
    // their turn comes, so nothing may read beyond count.
    std::memset(fresh, 0, size);
    return fresh;
}

// Grows by exactly one element, for arrays whose owner keeps a count but no capacity. As with
// grow_one_spare, the caller raises the count, and a failure leaves the old array in place.
void *grow_one(void **array, size_t count, size_t size)
{
    if (!growth_allowed())
        return nullptr;
    if (count >= 0x7FFFFFFFu / (size != 0 ? size : 1))
        return nullptr;
    void *p = std::realloc(*array, (count + 1) * size);
    if (p == nullptr)
        return nullptr;
    *array = p;
    char *fresh = static_cast<char *>(p) + count * size;
    std::memset(fresh, 0, size);
    return fresh;
}

void set_listing_growth_failure(int after) { g_growth_failure.store(after); }

// Sets the SP's poll request by hand: 0 when the group's bit is already set in its polled word,
// otherwise 1. A missing polled array counts as not polled. Callers pair this with
// Poll::untouched, and take false, an SP index other than 0 or 1, as bad parameters.
bool poll_from_bit(T_ZUB_CCB *ccb, int group)
{
    const int sp = ccb->sp_index;
    if (sp < 0 || sp > 1)
        return false;
    const uint32_t bit = ZUB_CilPolledBit(group);
    const bool seen = ccb->polled != nullptr && (__atomic_load_n(&ccb->polled[sp], __ATOMIC_RELAXED) & bit) != 0;
    poll_store(&ccb->poll_request[sp], seen ? 0 : 1);
    return true;
}

// Called only after op_execute has returned 0. A failed command leaves the bit clear, and the next
// poll_from_bit then asks for a poll again. The atomic OR keeps the bits of other groups that are
// set at the same time.
void set_group_bit(T_ZUB_CCB *ccb, int group)
{
    const int sp = ccb->sp_index;
    const uint32_t bit = ZUB_CilPolledBit(group);
    if (sp >= 0 && sp <= 1 && ccb->polled != nullptr && bit != 0)
        __atomic_fetch_or(&ccb->polled[sp], bit, __ATOMIC_RELAXED);
}

int close_after_parse(T_ZUB_CCB *ccb, RunOut *run, int parse_status)
{
    // The members are taken out and the RunOut reset first, so the caller can pass the same object
    // to its next op_execute without stale pointers in it.
    FILE *stream = run->stream;
    char *text = run->text;
    const int kind = run->kind;
    *run = RunOut();
    if (kind == ZUB_CIL_SOURCE_TEXT || stream == nullptr) {
        std::free(text);
        return 0;
    }
    std::free(text);
    int exit_status = 0;
    // The exit status is looked at only when ZUB_CilPclose returns nonzero. What
    // check_and_set_for_signals makes of it becomes the return value, and callers treat a nonzero
    // value as failure of the whole listing.
    if (ZUB_CilPclose(ccb, stream, parse_status, &exit_status) == 0)
        return 0;
    return check_and_set_for_signals(exit_status, 0);
}

namespace {

// One session listing's lines into the list.
struct SessionParse {
    T_ZUB_CCB *ccb;
    FILE *stream;
    int mode;
    // 1 keeps the records given and marks new ones as reserved. 0 starts an empty list.
    int append;
    T_ZUB_CIL_SNAP_SESSION *list;
    int32_t count;
    ListRead st;
    uint32_t capacity = 0; /* records the list's block holds */
    Cont cont = Cont::none;
    uint32_t index = 0; /* next unique id or name entry of the session */

    // Growth can move the list, so this pointer is fetched anew for each line and is not used
    // after a new record has been added.
    T_ZUB_CIL_SNAP_SESSION *current() { return count > 0 ? &list[count - 1] : nullptr; }

    void number(char *value, uint32_t *field)
    {
        char *cursor = value;
        // "target logical unit:" has no blank of its own before the value.
        while (*cursor == ' ')
            ++cursor;
        int stop = 0;
        st.result = getUint32FromString(ccb, &cursor, field, &stop);
        if (stop != 0)
            st.stop = true;
    }

    // Appends one LUN to the current session and moves the cursor on. When no memory is left the
    // cursor stays where it is and stop is set, so loops over a line have to test st.stop.
    void add_lun(char **cursor)
    {
        int stop = 0;
        st.result = getSessionLun(ccb, cursor, current(), &stop);
        if (stop != 0)
            st.stop = true;
    }

    // An entry the unique id or name at the index goes to, or NULL: what lies
    // beyond the session's LUN entries is dropped.
    T_ZUB_CIL_SNAP_SESSION_LUN *entry_at(uint32_t i, const char *what)
    {
        // Ids and names are matched to LUNs by position alone. The LUN numbers must therefore have
        // been read before them, and surplus ids or names are traced and dropped.
        T_ZUB_CIL_SNAP_SESSION *s = current();
        if (s != nullptr && i < s->lun_count)
            return &s->luns[i];
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s() dropped a snapshot %s beyond the LUNs of its session",
               kSessionsParser, what);
        return nullptr;
    }

    // Expects the text to start one character before the first id. With " A, B" the loop skips the
    // blank, reads A, finds the comma, moves to the blank behind it and skips that to read B. No
    // further comma ends the loop.
    void uid_line(char *text)
    {
        uint32_t i = 0;
        while (*text != '\0') {
            ++text;
            if (T_ZUB_CIL_SNAP_SESSION_LUN *e = entry_at(i, "unique id")) {
                // The index moves only when the id converts, so after an unreadable id the next
                // one takes the same entry.
                if (cilStrUID(ccb, text, e->snap_uid, 16) == 0)
                    ++i;
            }
            char *comma = std::strchr(text, ',');
            if (comma == nullptr)
                break;
            char *blank = std::strchr(comma, ' ');
            if (blank == nullptr)
                break; // no start for the next id
            text = blank;
        }
        // Unlabelled lines that follow continue at this entry.
        index = i;
        cont = Cont::uids;
    }

    void line(char *line)
    {
        T_ZUB_CIL_SNAP_SESSION *s = current();
        char *v = nullptr;
        if (op_found(line, kNoSessions)) {
            // In an appending run the message concerns only the reserved sessions, so the first
            // run's records are kept. In a plain run everything collected so far is dropped.
            if (append == 0) {
                release_sessions(ccb, &list, count);
                count = 0;
                capacity = 0;
            }
            // Having no sessions is a success with an empty list, so codes left by earlier lines
            // are cleared.
            st.result = 0;
            st.status = 0;
            if (mode != 1 && stream != nullptr)
                (void)cilLnEat(ccb, stream);
            st.stop = true;
        } else if ((v = label_value(line, "Name of the session: ")) != nullptr) {
            T_ZUB_CIL_SNAP_SESSION *r = grow_record(&list, static_cast<uint32_t>(count), &capacity);
            if (r == nullptr) {
                st.status = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            ++count;
            copy_text(r->name, sizeof r->name, v);
            r->reserved = append == 1 ? 1 : 0;
            const int cli = client_rev2int(ccb);
            // 2 marks a session whose consistent start is not asked for, because array or client
            // is too old for the option. Other records keep the 0 of a fresh record until a
            // "Session Consistent Start" line sets 1, 0 or 3.
            if (ccb->array_revision <= 0x061000u || (cli != kUnknownCliVersion && cli <= 617))
                r->consistency = 2;
            cont = Cont::none;
        } else if (op_found(line, "Segmentation Fault")) {
            st.result = kRcSegfault;
            // Without this, listing_ok would replace the code just set with the no-data code.
            st.no_data = 0;
        } else if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            // The branches below write through s, so a line that comes before the first session
            // goes only to the common error check.
            st.no_data = 0;
        } else if (s == nullptr) {
            other(line);
        } else if ((v = label_value(line, "pictavo cache pool: ")) != nullptr) {
            number(v, &s->cache_pool_reads);
            cont = Cont::none;
        } else if ((v = label_value(line, "pictavo logical unit: ")) != nullptr) {
            number(v, &s->snapshot_reads);
            cont = Cont::none;
        } else if ((v = label_value(line, "TLU: ")) != nullptr) {
            number(v, &s->target_reads);
            cont = Cont::none;
        } else if ((v = label_value(line, "in the session: ")) != nullptr) {
            number(v, &s->session_writes);
            cont = Cont::none;
        } else if ((v = label_value(line, "a COW: ")) != nullptr) {
            number(v, &s->cow_writes);
        } else if ((v = label_value(line, "target logical unit:")) != nullptr) {
            number(v, &s->target_writes);
            cont = Cont::none;
        } else if ((v = label_value(line, "chunk size: ")) != nullptr) {
            number(v, &s->large_writes);
            cont = Cont::none;
        } else if ((v = label_value(line, "Capacity in GB: ")) != nullptr) {
            number(v, &s->capacity_gb);
            cont = Cont::none;
        } else if (op_found(line, "Usage for This SP ") || op_found(line, "Target Logical Units: ")) {
            // ignored
        } else if ((v = label_value(line, "List of Target LUN Number: ")) != nullptr) {
            // Numbers part at any space; the token reader cuts only at a blank.
            for (;;) {
                while (std::isspace(static_cast<unsigned char>(*v)))
                    ++v;
                // A failed allocation leaves the cursor in place. Without the stop test this loop
                // would not end.
                if (*v == '\0' || st.stop)
                    break;
                add_lun(&v);
            }
            cont = Cont::luns;
        } else if ((v = label_value(line, "Session in simulation: ")) != nullptr) {
            s->simulation = yes(v) ? 1 : 0;
            cont = Cont::none;
        } else if ((v = label_value(line, "Session in persistence: ")) != nullptr) {
            s->persistent = yes(v) ? 1 : 0;
            cont = Cont::none;
        } else if ((v = label_value(line, "Session Usage: ")) != nullptr) {
            double usage = 0;
            // 0.4 and 1 both give 1, 37.8 gives 37, and a negative value gives 0. The upper bound
            // is 2 to the 32nd, since converting a larger double to uint32_t is undefined.
            if (std::sscanf(v, "%lf", &usage) == 1) {
                // A share of one percent or less still counts as used.
                if (usage > 0 && usage <= 1)
                    s->usage_percent = 1;
                else if (usage >= 0 && usage < 4294967296.0)
                    s->usage_percent = static_cast<uint32_t>(usage);
                else
                    s->usage_percent = 0;
            }
            cont = Cont::none;
        } else if ((v = label_value(line, "Session creation time:")) != nullptr) {
            int64_t seconds = 0;
            // Steps over the blank behind the label. A time that cannot be converted leaves
            // creation_time as it was, 0 in a fresh record.
            if (*v != '\0' && printed_time_to_epoch(v + 1, TimeYear::two_digit, TimeDst::unknown, &seconds) == 0)
                s->creation_time = seconds;
            cont = Cont::none;
        } else if ((v = label_value(line, "snap Logical Units UID")) != nullptr) {
            v = after_wide_label(ccb, v);
            if (*v != '\0')
                uid_line(v);
        } else if ((v = label_value(line, "snap Logical Units Name")) != nullptr) {
            v = after_wide_label(ccb, v);
            // A name on the label's own line belongs to entry 0, and the next line to entry 1.
            // When the label stands alone, the next line gives entry 0.
            index = 0;
            if (*v != '\0') {
                if (T_ZUB_CIL_SNAP_SESSION_LUN *e = entry_at(0, "name"))
                    copy_text(e->snap_name, sizeof e->snap_name, v + 1);
                index = 1;
            }
            cont = Cont::names;
        } else if ((v = label_value(line, "Session Consistent Start: ")) != nullptr) {
            (void)cilUpCase(ccb, v);
            s->consistency = std::strcmp(v, "YES") == 0 ? 1 : std::strcmp(v, "NO") == 0 ? 0 : 3;
            cont = Cont::none;
        } else {
            other(line);
        }
    }

    void other(char *line)
    {
        // Error texts are tested before the continuation rules, so that a recognised message is
        // not stored as a LUN name.
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) != 0)
            return;
        if (current() == nullptr)
            return;
        switch (cont) {
        case Cont::none:
            break;
        case Cont::luns: {
            char *cursor = line;
            // A continuation line gives one LUN, while the label's own line is read to its end.
            add_lun(&cursor);
            break;
        }
        case Cont::uids:
            if (T_ZUB_CIL_SNAP_SESSION_LUN *e = entry_at(index, "unique id"))
                if (cilStrUID(ccb, line, e->snap_uid, 16) == 0)
                    ++index;
            break;
        case Cont::names:
            if (T_ZUB_CIL_SNAP_SESSION_LUN *e = entry_at(index, "name")) {
                copy_text(e->snap_name, sizeof e->snap_name, line);
                ++index;
            }
            break;
        }
    }
};

// One statistics listing's lines into the list.
struct StatParse {
    T_ZUB_CCB *ccb;
    FILE *stream;
    int mode;
    T_ZUB_CIL_SNAP_SESSION_STAT *list = nullptr;
    int32_t count = 0;
    ListRead st;
    uint32_t capacity = 0;

    // The statistics counters are 64 bits wide and are read as plain decimals, unlike the 32-bit
    // counters of a session record.
    void number(const char *value, uint64_t *field)
    {
        st.result = convert_char_uint64(value, static_cast<int>(std::strlen(value)), ZUB_RADIX_DECIMAL, field);
    }

    void line(char *line)
    {
        T_ZUB_CIL_SNAP_SESSION_STAT *s = count > 0 ? &list[count - 1] : nullptr;
        char *v = nullptr;
        if (op_found(line, kNoSessions)) {
            // Statistics come from a single run, so there are no earlier records to keep here, and
            // one free releases them all.
            std::free(list);
            list = nullptr;
            count = 0;
            capacity = 0;
            st.result = 0;
            st.status = 0;
            if (mode != 1 && stream != nullptr)
                (void)cilLnEat(ccb, stream);
            st.stop = true;
        } else if ((v = label_value(line, "Name of the session: ")) != nullptr) {
            T_ZUB_CIL_SNAP_SESSION_STAT *r = grow_record(&list, static_cast<uint32_t>(count), &capacity);
            if (r == nullptr) {
                st.status = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            ++count;
            copy_text(r->name, sizeof r->name, v);
        } else if (op_found(line, "Segmentation Fault")) {
            st.result = kRcSegfault;
            st.no_data = 0;
        } else if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.no_data = 0;
        } else if (s != nullptr && (v = label_value(line, "pictavo cache pool: ")) != nullptr) {
            number(v, &s->cache_pool_reads);
        } else if (s != nullptr && (v = label_value(line, "pictavo logical unit: ")) != nullptr) {
            number(v, &s->snapshot_reads);
        } else if (s != nullptr && (v = label_value(line, "TLU: ")) != nullptr) {
            number(v, &s->target_reads);
        } else if (s != nullptr && (v = label_value(line, "a COW: ")) != nullptr) {
            number(v, &s->cow_writes);
        } else if (s != nullptr && (v = label_value(line, "target logical unit: ")) != nullptr) {
            number(v, &s->target_writes);
        } else if (s != nullptr && (v = label_value(line, "chunk size: ")) != nullptr) {
            number(v, &s->large_writes);
        } else {
            (void)parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data);
        }
    }
};

// The first (reserved 0) or reserved run's command text.
void session_command(T_ZUB_CCB *ccb, char *buffer, int size, int reserved)
{
    const size_t cap = static_cast<size_t>(size);
    const int cli = client_rev2int(ccb);
    const uint32_t rev = ccb->array_revision;
    // The reserved run asks only for LUNs and snapshot names. An old array or client gets the bare
    // command, and the others the full option list.
    if (reserved == 1) {
        std::snprintf(buffer, cap, " %s %s ", "pictavo -listsessions -reserved ", "-luns -tlunumber -snapshotsname ");
    } else if (rev <= 0x0605FFu || cli <= 605) {
        std::snprintf(buffer, cap, "%s ", "pictavo -listsessions");
    } else {
        std::snprintf(buffer, cap, " %s %s %s ", "pictavo -listsessions",
                      "-readfromcache -readssnapshot -readslun -totalwrites -cowwrites -lunwrites "
                      "-writeslargerthansize -cacheusage ",
                      "-luns -tlunumber -snapshotsuid -snapshotsname -creationtime -sessionstate -persistence ");
        // Drops the lowest byte, so 0x061305 compares as 0x061300 and still gets -simulation. An
        // array at 0x061200 with a client above 617 gets both -simulation and -consistent.
        const uint32_t masked = rev & 0xFFFF00u;
        if (masked <= 0x061300u) {
            const size_t n = std::strlen(buffer);
            std::snprintf(buffer + n, cap - n, " %s ", "-simulation");
        }
        if (masked > 0x061000u && cli > 617) {
            const size_t n = std::strlen(buffer);
            std::snprintf(buffer + n, cap - n, "%s ", "-consistent");
        }
    }
    // Appended last and for each of the three forms. n is the length so far, and cap - n keeps
    // snprintf within the buffer.
    if (addGMTOffset(ccb) != 0) {
        const size_t n = std::strlen(buffer);
        std::snprintf(buffer + n, cap - n, " %s %d", "-GMTOFF", getGMTOffset());
    }
}

// Describes a group 2 query. Callers that have already set the poll request through poll_from_bit
// change poll to Poll::untouched.
OpDesc session_op(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = kGroup;
    return op;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int getSessionLun(T_ZUB_CCB *ccb, char **cursor, T_ZUB_CIL_SNAP_SESSION *session, int *stop)
{
    if (cursor == nullptr || *cursor == nullptr || session == nullptr || stop == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    T_ZUB_CIL_SNAP_SESSION_LUN *e = grow_record(&session->luns, session->lun_count);
    if (e == nullptr) {
        *stop = 1;
        return ZUB_CALLOC_FAILURE;
    }
    // The entry is counted before its number is read, so it stays in the session even when the
    // conversion fails. Its target is preset to kNoLun for that reason.
    ++session->lun_count;
    e->target_lun = kNoLun;
    return getUint32FromString(ccb, cursor, &e->target_lun, stop);
}

int SnapListSessionsConstructCmd(T_ZUB_CCB *ccb, void *, char *buffer, int size, int reserved)
{
    if (ccb == nullptr || buffer == nullptr || size <= 0)
        return ZUB_CIL_RC_NULL_ARG;
    buffer[0] = '\0';
    session_command(ccb, buffer, size, reserved);
    return 0;
}

int SnapListSessionsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_SESSION **list,
                                 int32_t *count, int append, int mode)
{
    return zub::framed(kSessionsParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // An appending parse takes over the caller's list and count. A NULL list or a negative
        // count starts at zero.
        SessionParse p{ccb, stream, mode, append, append == 1 ? *list : nullptr, append == 1 ? *count : 0, {}};
        if (p.list == nullptr || p.count < 0)
            p.count = 0;
        *count = 0;
        if (append != 1)
            *list = nullptr;
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); })) {
            // Nothing read: what was given stays the caller's.
            *list = p.list;
            *count = p.count;
            return kRcListLineBuffer;
        }
        if (listing_ok(&p.st, kSessionsParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            // This also frees the records the caller passed in for appending. The caller's pointer
            // and count are cleared, so it must not use an older copy of the pointer.
            release_sessions(ccb, &p.list, p.count);
            *list = nullptr;
            *count = 0;
        }
        return listing_rc(p.st);
    });
}

int SnapSessionStatOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_SESSION_STAT **list,
                                int32_t *count, int mode)
{
    return zub::framed(kStatParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *list = nullptr;
        *count = 0;
        StatParse p{ccb, stream, mode, nullptr, 0, {}, 0};
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); }))
            return kRcListLineBuffer;
        if (listing_ok(&p.st, kStatParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            std::free(p.list);
        }
        return listing_rc(p.st);
    });
}

int ZUB_CilSnapListSessions_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSnapListSessions_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        // Only *count is cleared here, not *records. If the first command fails, *records keeps
        // its old value and has no meaning.
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *count = 0;
        char buffer[2048];
        (void)SnapListSessionsConstructCmd(ccb, nullptr, buffer, sizeof buffer, 0);
        Line cmd;
        cmd.lit(buffer);
        const OpDesc op = session_op(name);
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SNAP_SESSION *list = nullptr;
        int32_t n = 0;
        int parsed = SnapListSessionsOutputParser(ccb, run.kind == ZUB_CIL_SOURCE_TEXT ? run.text : nullptr,
                                                  run.stream, &list, &n, 0, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
        // Runs whatever the parse returned, since the text or stream has to be released either
        // way.
        int code = close_after_parse(ccb, &run, parsed);
        auto failed = [&](int signal_code) {
            release_sessions(ccb, &list, n);
            *records = nullptr;
            *count = 0;
            op_trace_failure(name, parsed, kTraceOpError);
            return signal_code;
        };
        if (code != 0)
            return failed(code);
        *records = list;
        *count = n;

        const int cli = client_rev2int(ccb);
        // The same limits as in session_command: a listing asked for with the bare command gets no
        // reserved run.
        if (cli <= 605 || ccb->array_revision <= 0x0605FFu)
            return parsed;
        // The reserved sessions follow, whatever the first parse gave.
        (void)SnapListSessionsConstructCmd(ccb, nullptr, buffer, sizeof buffer, 1);
        Line reserved;
        reserved.lit(buffer);
        // From here on the first listing is already in *records. An error return at this point or
        // from the second op_execute leaves those records with the caller, who has to free them.
        if (!poll_from_bit(ccb, kGroup))
            return ZUB_BAD_PARMS;
        OpDesc second = op;
        second.poll = Poll::untouched;
        rc = op_execute(ccb, second, reserved, &run);
        if (rc != 0)
            return rc;
        set_group_bit(ccb, kGroup);
        // Growth may move the list, so *records is stale until it is set again below. When this
        // parse fails, the parser has freed both listings and list is NULL, which is then passed
        // on to the caller.
        parsed = SnapListSessionsOutputParser(ccb, run.kind == ZUB_CIL_SOURCE_TEXT ? run.text : nullptr, run.stream,
                                              &list, &n, 1, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
        code = close_after_parse(ccb, &run, parsed);
        if (code != 0)
            return failed(code);
        *records = list;
        *count = n;
        return parsed;
    });
}

int ZUB_CilSnapSessionStat_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSnapSessionStat_na";
    // Set ahead of the frame, and therefore with its own NULL test, because the argument check
    // comes only inside.
    if (ccb != nullptr)
        ccb->line_trace_category = kTraceCategoryStat;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        if (!poll_from_bit(ccb, kGroup))
            return ZUB_BAD_PARMS;
        Line cmd;
        cmd.lit("pictavo  -listsessions -readfromcache -readssnapshot -readslun -lunwrites -cowwrites "
                "-writeslargerthansize");
        OpDesc op = session_op(name);
        op.poll = Poll::untouched;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        set_group_bit(ccb, kGroup);
        T_ZUB_CIL_SNAP_SESSION_STAT *list = nullptr;
        int32_t n = 0;
        const int parsed = SnapSessionStatOutputParser(ccb, run.kind == ZUB_CIL_SOURCE_TEXT ? run.text : nullptr,
                                                       run.stream, &list, &n, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0);
        // A nonzero code frees the records here. A failed parse with code 0 needs no release,
        // since the parser has already freed them and left list NULL.
        const int code = close_after_parse(ccb, &run, parsed);
        if (code != 0) {
            op_trace_failure(name, parsed, kTraceOpError);
            std::free(list);
            return code;
        }
        *records = list;
        *count = n;
        return parsed;
    });
}

} // extern "C"
