// zubjovau_tier.cpp - auto-tiering: the day-mask helpers, the information
// query's line and parser (state, rate, schedules, pools' relocations), the
// schedule change line and the parser of the four relocation controls.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_pool_internal.h"
#include "zubjovau_tier_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcLineBuffer = -16350;
// The level has to be strictly above this value: a level equal to it does not get "-loadBalance".
constexpr uint32_t kLoadBalanceLevel = 0x52004u;
const char kInfoName[] = "ZUB_CilAutoTierInfo_na";
// The index is the bit number in a day mask, so Sunday is bit 0 and Saturday bit 6. The leading
// space separates the names when they are strung together; the parser steps over it with + 1.
const char *const kDays[] = {" Sun", " Mon", " Tue", " Wed", " Thu", " Fri", " Sat"};

// The value after the label, or NULL when the line does not hold it.
char *after(char *line, const char *label)
{
    // The result points into the line itself, so a value that must outlive the line has to be
    // copied, as owned_or_none does.
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

// An empty value gives NULL, and so does a failed strdup; a caller cannot tell the two apart. The
// copy belongs to whoever stores it.
char *owned_or_none(const char *v) { return v[0] != '\0' ? strdup(v) : nullptr; }

// "%u:%u", both numbers or nothing.
void clock_time(const char *v, uint32_t *hour, uint32_t *minute)
{
    // The numbers go through locals so that "8:30" sets both fields, while "8" converts one number
    // and leaves both fields as they were.
    unsigned h = 0, m = 0;
    if (std::sscanf(v, "%u:%u", &h, &m) == 2) {
        *hour = h;
        *minute = m;
    }
}

struct TracedRow {
    const char *text;
    int code;
};

const TracedRow kInfoErrors[] = {
    {"Auto-tiering is not supported", -16895},
    {"Auto-tiering feature not found", -16139},
    {"not supported", -16895},
    {"Feature software is not installed", -16895},
    {"Unable to obtain storage system information", -16000},
    {"Unsupported subsystem", -16000},
    {"new secure CLI client is required", -16895},
};

// Rows are tried from the top. The bare code prefix stands last, so a line that also holds a
// message from above gets that message's code: "partially succeeded" with a "(0x7166" code gives
// -17139, not -17138.
const TracedRow kRelocRows[] = {
    {"relocation task is already active for Storage Pool", -17121},
    {"Auto-Tiering Feature is not ", -16139},
    {"Auto-tiering is not supported", -16139},
    {"Auto-tiering feature not found", -16139},
    {"Request to start relocations per schedule failed", -17138},
    {"Request to start relocations per schedule partially succeeded", -17139},
    {"Pool not found", -17115},
    {"Invalid parameter", -16004},
    {"Could not locate any drives for the tier", -17140},
    {"The object type to manage with a schedule is not supported", -17123},
    {"Could not locate the object to manage with the schedule", -16044},
    {"Software must be committed", -16139},
    {"Request failed. Invalid", -16004},
    {"Auto-Tiering capabilities is unavailable", -16016},
    {"Required argument not provided", -16004},
    {"Auto-Tiering service does not have sufficient usage statistics", -17129},
    {"Failed to start a relocation on the following pools:", -17138},
    {"Failed to stop the relocation on the following pools:", -17138},
    {"Invalid storage pool name", -17115},
    {"(0x7166", -17138},
};

// N is deduced from the table, so rows can be added without keeping a count. The pointer returned
// leads into the static table; NULL means no row matched.
template <size_t N> const TracedRow *find_row(const TracedRow (&rows)[N], const char *line)
{
    for (const TracedRow &r : rows)
        if (op_found(line, r.text))
            return &r;
    return nullptr;
}

// The information answer, line by line.
struct InfoParse {
    T_ZUB_CCB *ccb = nullptr;
    LineState st;
    // Ends the reading: autotier_info_read hands for_each_answer_line a callback that returns this
    // flag.
    bool stop = false;
    // Made by the first "Auto-Tiering State: " line. Schedules and pools are gathered apart from
    // it and attached in autotier_info_read, so they may come before the state line.
    T_ZUB_CIL_AUTOTIER *rec = nullptr;
    T_ZUB_CIL_AT_SCHEDULE *schedules = nullptr;
    uint32_t schedule_count = 0;
    T_ZUB_CIL_AT_POOL *pools = nullptr;
    uint32_t pool_count = 0;
    // Set by the first "Storage Pool Name: " line and not cleared again. It decides whether a
    // "Relocation Rate: " line belongs to the record or to the latest pool.
    bool pool_section = false;

    // The entry being filled is the last one. grow can move the array, so the pointer is fetched
    // anew for each line and must not be kept across a grow.
    T_ZUB_CIL_AT_SCHEDULE *schedule() { return schedule_count > 0 ? &schedules[schedule_count - 1] : nullptr; }
    T_ZUB_CIL_AT_POOL *pool() { return pool_count > 0 ? &pools[pool_count - 1] : nullptr; }

    // Grows an array by one zero-filled entry; false (-16015, reading ends) on failure.
    template <class T> bool grow(T **array, uint32_t *count)
    {
        // The local takes the new address, so the array pointer and the count change only on
        // success, and together.
        void *p = *array;
        if (cilRealloc(&p, static_cast<int>(*count), static_cast<int>(*count) + 1, sizeof(T)) != 0) {
            st.result = ZUB_CIL_RC_NULL_ARG;
            stop = true;
            return false;
        }
        *array = static_cast<T *>(p);
        // The filling code relies on the zeros: pool_names frees what the entry already holds, and
        // fields whose lines never come stay 0.
        std::memset(&(*array)[*count], 0, sizeof(T));
        ++*count;
        return true;
    }

    void gigabytes(const char *v, uint64_t *field)
    {
        const int rc = cilStrBytesToBlocks(ccb, v, 3, field);
        st.result = rc;
        // A failure has to clear the flag, because autotier_info_read turns the result into
        // ZUB_CIL_RC_NO_DATA while it is still 1, and the conversion's code would be lost.
        if (rc != 0)
            st.unexplained = 0;
    }

    // Returns true for a known label even when no schedule has started; the value is then dropped,
    // and the line does not go on to the error table or the unknown-line trace.
    bool schedule_line(char *line)
    {
        char *v;
        T_ZUB_CIL_AT_SCHEDULE *s = schedule();
        if ((v = after(line, "Schedule State: ")) != nullptr) {
            if (s != nullptr)
                s->state = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrAutoTieringSchdlState));
        } else if ((v = after(line, "Default Schedule: ")) != nullptr) {
            if (s != nullptr)
                s->default_flag = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrIsDefaultSchedule));
        } else if ((v = after(line, "Schedule Days: ")) != nullptr) {
            if (s != nullptr)
                s->day_mask = jova_parse_schedule_days(v);
        } else if ((v = after(line, "Schedule Start Time: ")) != nullptr) {
            if (s != nullptr)
                clock_time(v, &s->start_hour, &s->start_minute);
        } else if ((v = after(line, "Schedule Stop Time: ")) != nullptr) {
            if (s != nullptr)
                clock_time(v, &s->stop_hour, &s->stop_minute);
        } else if ((v = after(line, "Schedule Duration: ")) != nullptr) {
            if (s != nullptr)
                (void)getScheduleDuration(v, &s->duration);
        } else if ((v = after(line, "Storage Pools: ")) != nullptr) {
            if (s != nullptr)
                pool_names(s, v);
        } else {
            return false;
        }
        return true;
    }

    void pool_names(T_ZUB_CIL_AT_SCHEDULE *s, char *v)
    {
        // A repeated "Storage Pools: " line replaces the earlier names, so these go first. On a
        // fresh entry the count is 0 and the pointer NULL, and nothing is freed.
        for (uint32_t i = 0; i < s->pool_count; ++i)
            std::free(s->pool_names[i]);
        std::free(s->pool_names);
        s->pool_names = nullptr;
        s->pool_count = 0;
        if (v[0] == '\0' || std::strstr(v, "None") != nullptr)
            return;
        int n = 0;
        char **names = nullptr;
        // The value is split at ", ", so "P1, P2" gives two names. The entry takes over both the
        // strings and the array that holds them.
        const int rc = getArrayofStrings(v, ", ", &n, &names);
        if (rc != 0) {
            st.result = rc;
            stop = true;
            return;
        }
        s->pool_names = names;
        s->pool_count = static_cast<uint32_t>(n);
    }

    // The same contract as schedule_line: true means the label was known, with or without a pool
    // to store the value in.
    bool pool_line(char *line)
    {
        char *v;
        T_ZUB_CIL_AT_POOL *p = pool();
        if ((v = after(line, "Storage Pool ID: ")) != nullptr) {
            if (p != nullptr) {
                // An unreadable pool ID ends the whole reading, unlike the size and time lines
                // below, which let it go on.
                const int rc = cilStrInt(ccb, &v, &p->pool_id);
                if (rc != 0) {
                    st.result = rc;
                    stop = true;
                }
            }
        } else if ((v = after(line, "Relocation Start Time: ")) != nullptr) {
            // A value that is not a full date and time leaves the 0 from grow in the field.
            if (p != nullptr)
                at_relocation_time(v, &p->relocation_start);
        } else if ((v = after(line, "Relocation Stop Time: ")) != nullptr) {
            if (p != nullptr)
                at_relocation_time(v, &p->relocation_stop);
        } else if ((v = after(line, "Relocation Status: ")) != nullptr) {
            if (p != nullptr)
                p->relocation_status = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrAutoTieringRelocStatus));
        } else if ((v = after(line, "Relocation Type: ")) != nullptr) {
            if (p != nullptr)
                p->relocation_type = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrAutoTieringRelocType));
        } else if (pool_section && (v = after(line, "Relocation Rate: ")) != nullptr) {
            if (p != nullptr)
                p->relocation_rate = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrAutoTieringRelocRate));
        } else if ((v = after(line, "Data to Move Up (GBs): ")) != nullptr) {
            if (p != nullptr)
                gigabytes(v, &p->data_to_move_up);
        } else if ((v = after(line, "Data to Move Down (GBs): ")) != nullptr) {
            if (p != nullptr)
                gigabytes(v, &p->data_to_move_down);
        } else if ((v = after(line, "Data to Move Within Tiers (GBs): ")) != nullptr) {
            if (p != nullptr)
                gigabytes(v, &p->data_to_move_within);
        } else if ((v = after(line, "Data Movement Completed (GBs): ")) != nullptr) {
            if (p != nullptr)
                gigabytes(v, &p->data_moved);
        } else if (after(line, "Estimated Time to Complete: ") != nullptr) {
            // taken and ignored
        } else if ((v = after(line, "Schedule Duration Remaining: ")) != nullptr) {
            if (p != nullptr)
                (void)getScheduleDuration(v, &p->schedule_remaining);
        } else {
            return false;
        }
        return true;
    }

    // The first test that takes a line ends its handling. The labels come before the error table,
    // so a labelled line is never searched for error texts.
    void line(char *line)
    {
        char *v;
        if ((v = after(line, "Auto-Tiering State: ")) != nullptr) {
            // A second state line keeps the record and overwrites just its state.
            if (rec == nullptr) {
                rec = static_cast<T_ZUB_CIL_AUTOTIER *>(std::calloc(1, sizeof *rec));
                if (rec == nullptr) {
                    st.result = ZUB_CIL_RC_NULL_ARG;
                    stop = true;
                    return;
                }
            }
            rec->state = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrAutoTieringState));
            return;
        }
        // Until the first pool name this label is the record's own. After that the test fails and
        // the line travels on to pool_line, where the latest pool takes it.
        if (!pool_section && (v = after(line, "Relocation Rate: ")) != nullptr) {
            // The record's rate; a rate before the state line has no record to go to.
            if (rec != nullptr)
                rec->relocation_rate = static_cast<uint32_t>(cilStrEnum(ccb, v, cilStrAutoTieringRelocRate));
            return;
        }
        // Opens a new schedule; the schedule lines that follow fill this entry until the next
        // name.
        if ((v = after(line, "Schedule Name: ")) != nullptr) {
            if (grow(&schedules, &schedule_count))
                schedule()->name = owned_or_none(v);
            return;
        }
        if (schedule_line(line))
            return;
        if ((v = after(line, "Storage Pool Name: ")) != nullptr) {
            if (grow(&pools, &pool_count)) {
                pool()->name = owned_or_none(v);
                pool_section = true;
            }
            return;
        }
        if (pool_line(line))
            return;
        // The line's code becomes the result, but reading goes on, so a later error line can
        // replace it.
        if (const TracedRow *r = find_row(kInfoErrors, line)) {
            st.result = r->code;
            st.unexplained = 0;
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            return;
        }
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.unexplained) != 0)
            return;
        // Unknown lines are traced while no error is known; after one, the rest of the answer is
        // passed over quietly.
        if (st.result == 0) {
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s read the following unknown line:", kInfoName);
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    }
};

} // namespace

void at_relocation_time(const char *value, uint64_t *field)
{
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    if (std::sscanf(value, "%d/%d/%d %d:%d", &month, &day, &year, &hour, &minute) != 5)
        return;
    // The current time serves for its daylight-saving flag alone; the date and the clock come from
    // the value.
    const time_t now = std::time(nullptr);
    struct tm current;
    std::memset(&current, 0, sizeof current);
    const bool have_now = ZUB_localtime(&now, &current) != nullptr;
    struct tm t;
    std::memset(&t, 0, sizeof t);
    // tm_year counts from 1900 and tm_mon from 0: "3/5/24 14:30" gives 124 and 2, which is 5 March
    // 2024.
    t.tm_year = year + 100;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 0;
    // Without a current time, -1 leaves it to mktime to work out whether daylight saving applies
    // on that date.
    t.tm_isdst = have_now ? current.tm_isdst : -1;
    const time_t seconds = std::mktime(&t);
    *field = static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

// The offset switch is added when addGMTOffset answers non-zero. The revision is tested before the
// software level, so cil_core_sw_level is not called for an array below 7.32.0.
void build_autotier_info(T_ZUB_CCB *ccb, Line *cmd)
{
    cmd->lit("autotiering -info -state -rate -schedule -opstatus");
    if (addGMTOffset(ccb) != 0)
        cmd->litf(" -GMTOFF %d", getGMTOffset());
    if (ccb->array_revision >= CIL_REV(7, 32, 0) && cil_core_sw_level(ccb) > kLoadBalanceLevel)
        cmd->lit(" -loadBalance");
}

// A zero field counts as not given and adds no switch: a start of 00:00 sends no "-startTime", and
// a set with all fields zero gives "autoTiering -schedule -modify -o".
void build_schedule_modify(T_ZUB_CCB *ccb, const T_ZUB_CIL_AT_SCHEDULE_SET *s, Line *cmd)
{
    cmd->lit("autoTiering -schedule -modify");
    if (s->day_mask != 0) {
        // Must start out empty, because cilStringScheduleDays appends to the text it finds, and
        // must be 64 bytes, the size that function assumes.
        char days[64] = {};
        (void)cilStringScheduleDays(s->day_mask, days);
        // The names bring their own leading space, so mask 0x0A gives " -day  Mon Wed" with two
        // blanks after the switch.
        cmd->lit(" -day ").lit(days);
    }
    if (s->start_hour != 0 || s->start_minute != 0) {
        // The offset goes along only with a start time, the one clock value on this line; 8 and 5
        // are printed as 08:05.
        cmd->litf(" -startTime %02d:%02d", s->start_hour, s->start_minute);
        if (addGMTOffset(ccb) != 0)
            cmd->litf(" -GMTOFF %d", getGMTOffset());
    }
    if (s->duration_hours != 0 || s->duration_minutes != 0)
        cmd->litf(" -duration %02d:%02d", s->duration_hours, s->duration_minutes);
    cmd->lit(" -o");
}

// Consumes the run whatever the result: the text is freed or the stream closed, and *run is reset.
// A record handed out belongs to the caller.
int autotier_info_read(T_ZUB_CCB *ccb, RunOut *run, T_ZUB_CIL_AUTOTIER **record)
{
    InfoParse p;
    p.ccb = ccb;
    const bool read = for_each_answer_line(
        ccb, run->text, run->stream, run->kind, &p.st.status, [&](char *line) { p.line(line); },
        [&] { return p.stop; });
    if (!read)
        p.st.result = kRcLineBuffer;
    if (p.st.unexplained == 1)
        p.st.result = ZUB_CIL_RC_NO_DATA;
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
    } else {
        int exit_status = 0;
        // The exit status is looked at only when the close fails and the parse found no error, so
        // a code taken from the answer is not replaced by a signal check.
        if (ZUB_CilPclose(ccb, run->stream, p.st.status, &exit_status) != 0 && p.st.result == 0 &&
            p.st.status != ZUB_CIL_RC_NOT_AVAILABLE)
            p.st.result = check_and_set_for_signals(exit_status, 0);
    }
    *run = RunOut();

    T_ZUB_CIL_AUTOTIER holder{};
    // Without a state line the holder takes the arrays, so the release below deals with one shape
    // whether or not a record was made.
    T_ZUB_CIL_AUTOTIER *rec = p.rec != nullptr ? p.rec : &holder;
    rec->schedules = p.schedules;
    rec->schedule_count = p.schedule_count;
    rec->pools = p.pools;
    rec->pool_count = p.pool_count;
    if (p.st.result != 0 || p.rec == nullptr) {
        // Entries without a record, or a record of a failed read, are released.
        T_ZUB_CIL_AUTOTIER *copy = static_cast<T_ZUB_CIL_AUTOTIER *>(std::malloc(sizeof *copy));
        // A heap copy carries the members to ZUB_CilAutoTierInfoFree, because rec may be the
        // holder on the stack. The record itself, whose members went with the copy, is then freed
        // separately.
        if (copy != nullptr) {
            *copy = *rec;
            (void)ZUB_CilAutoTierInfoFree(ccb, copy);
        }
        if (p.rec != nullptr)
            std::free(p.rec);
        *record = nullptr;
    } else {
        *record = p.rec;
    }
    // The parser's result comes before the status. A non-zero status with result 0 is returned
    // together with the record, and an answer without a state line leaves *record NULL.
    const int rc = p.st.result != 0 ? p.st.result : p.st.status;
    if (rc != 0)
        op_trace_failure(kInfoName, rc, kTraceOpError);
    return rc;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// Appends to what text already holds, so it must be terminated on entry. Mask 0x22 has bits 1 and
// 5 and adds " Mon Fri"; bits above 6 are ignored.
int cilStringScheduleDays(uint32_t day_mask, char *text)
{
    if (text == nullptr)
        return 0;
    // The caller's text is 64 bytes; the seven names take 28.
    constexpr size_t kTextSize = 64;
    size_t len = strnlen(text, kTextSize - 1);
    for (int d = 0; d < 7; ++d)
        if ((day_mask & (1u << d)) != 0) {
            const int n = std::snprintf(text + len, kTextSize - len, "%s", kDays[d]);
            // snprintf returns the length it wanted to write, not what fitted. At length 62 a name
            // of 4 would give 66; the clamp to 63 keeps the remaining size at 1 or more instead of
            // letting it wrap.
            if (n > 0)
                len = std::min(len + static_cast<size_t>(n), kTextSize - 1);
        }
    return 0;
}

uint32_t jova_parse_schedule_days(const char *text)
{
    uint32_t mask = 0;
    if (text == nullptr)
        return 0;
    // Names are found anywhere and in any order, with matching case: "Fri, Mon" gives 0x22.
    // Skipping the leading space lets a name match at the very start of the text.
    for (int d = 0; d < 7; ++d)
        if (std::strstr(text, kDays[d] + 1) != nullptr)
            mask |= 1u << d;
    return mask;
}

// Mode 1 reads the text, other modes the stream; neither is released here. Reading never stops
// early, so when several lines match the table, the last one's code is returned.
int AutoTierRelocCtrlOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode)
{
    return zub::framed("AutoTierRelocCtrlOutputParser", __FILE__, __LINE__, [&]() -> int {
        LineState st;
        auto on_line = [&](char *line) {
            if (const TracedRow *r = find_row(kRelocRows, line)) {
                st.result = r->code;
                st.unexplained = 0;
                zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
                return;
            }
            if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.unexplained) != 0)
                return;
            zub::tracef(kTraceOpError, __FILE__, __LINE__,
                        "AutoTierRelocCtrlOutputParser read the following unknown line:");
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        };
        const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
        // Without a line buffer nothing else counts, so this return comes before the no-data test
        // and the status.
        if (!for_each_answer_line(ccb, text, stream, kind, &st.status, on_line, [] { return false; }))
            return kRcLineBuffer;
        if (st.unexplained == 1)
            return ZUB_CIL_RC_NO_DATA;
        return st.result != 0 ? st.result : st.status;
    });
}

} // extern "C"
