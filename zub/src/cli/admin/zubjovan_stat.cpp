// zubjovan_stat.cpp - LUN and pool-LUN statistics: the command texts by
// array revision, the label-rule parsers of the per-LUN blocks (with the
// histograms, the per-SP and flash-cache sub-records and the count hint)
// and the two CLI variants.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovan_stat_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kStatTraceBits = 0x80000u;
constexpr int kRcLineBuffer = -16350;
constexpr int kRcGrowth = -16015;
constexpr int kGrowStep = 50;
constexpr uint64_t kAllOnes = ~0ull;
constexpr size_t kLunCmdRoom = 2048;
constexpr size_t kPoolCmdRoom = 10240;

const char kLunName[] = "ZUB_CilLunStat_na";
const char kPoolName[] = "ZUB_CilPoolLunStat_na";
const char kUnknownText[] = "ZUB_CilLunStat_na read the following unknown line:";

const char kLunBase[] = "getlun -rwr -brw -rchm -bp -upb -wch -ff -rh -wh -stripe -totque -rhist -whist";
const char kLunFull[] = "getlun -rwr -brw -rchm -bp -upb -wch -ff -rh -wh -stripe -totque -rhist -whist -lunbusyticks "
                        "-lunidleticks -rwrsp -brwsp -lunbusytickssp -lunidletickssp -nanzq -sqlah -nzrca -sor -itp "
                        "-etp -slst -slct";

void append_gmt(T_ZUB_CCB *ccb, std::string *cmd)
{
    if (addGMTOffset(ccb) != 0)
        *cmd += " -GMTOFF " + std::to_string(getGMTOffset());
}

// The text into the caller's buffer whole, or nothing: a command is never cut.
int deliver(const std::string &text, char *buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return ZUB_CIL_RC_NULL_ARG;
    if (text.size() + 1 > static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return ZUB_CIL_RC_RANGE;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

enum class To : uint8_t {
    word,       /* a 64-bit word of the LUN record, rest of the line */
    cache_hits, /* word 9 from 0x71E00, word 47 below */
    total,      /* a per-SP counter, rest of the line */
    side,       /* a per-SP counter, up to the first blank */
    side_fresh, /* as side, starting the per-SP record afresh */
    kirn,       /* a flash-cache counter, rest of the line */
    kirn_fresh, /* as kirn, starting the flash-cache record afresh */
    read_hist,
    write_hist,
    start_time,
    current_time,
};

struct Rule {
    const char *label;
    To to;
    size_t at; /* byte offset (word) or counter index */
};

#define W(member) offsetof(T_ZUB_CIL_LUN_STAT, member)
// The first label found in the line decides, in this order.
const Rule kLunRules[] = {
    {"Read Requests: ", To::word, W(read_requests)},
    {"Write Requests: ", To::word, W(write_requests)},
    {"Blocks read: ", To::word, W(blocks_read)},
    {"Blocks written: ", To::word, W(blocks_written)},
    {"Read cache hits: ", To::word, W(read_cache_hits)},
    {"Read cache misses: ", To::word, W(read_cache_misses)},
    {"Prefetched blocks: ", To::word, W(prefetched_blocks)},
    {"Unused prefetched blocks: ", To::word, W(unused_prefetched_blocks)},
    {"Write cache hits: ", To::cache_hits, 0},
    {"Write cache Re-hits: ", To::word, W(write_cache_rehits)},
    {"Forced flushes: ", To::word, W(forced_flushes)},
    {"Fast Write Count: ", To::word, W(fast_write_count)},
    {"Read Hit Ratio: ", To::word, W(read_hit_ratio)},
    {"Write Hit Ratio: ", To::word, W(write_hit_ratio)},
    {"Stripe Crossing: ", To::word, W(stripe_crossings)},
    {"Total Queue Length: ", To::word, W(total_queue_length)},
    {"Read Histogram", To::read_hist, 0},
    {"Write Histogram", To::write_hist, 0},
    {"LUN Idle Ticks: ", To::word, W(idle_ticks)},
    {"LUN Busy Ticks: ", To::word, W(busy_ticks)},
    {"Read Requests SPA: ", To::side_fresh, 4},
    {"Read Requests SPB: ", To::side, 5},
    {"Write Requests SPA: ", To::side, 6},
    {"Write Requests SPB: ", To::side, 7},
    {"Blocks Read SPA: ", To::side, 0},
    {"Blocks Read SPB: ", To::side, 1},
    {"Blocks Written SPA: ", To::side, 2},
    {"Blocks Written SPB: ", To::side, 3},
    {"LUN Busy Ticks SPA: ", To::side, 8},
    {"LUN Busy Ticks SPB: ", To::side, 9},
    {"LUN Idle Ticks SPA: ", To::side, 10},
    {"LUN Idle Ticks SPB: ", To::side, 11},
    {"Number of arrivals with non-zero queue: ", To::total, 12},
    {"Sum queue lengths by arrivals: ", To::total, 13},
    {"Non-zero Request Count Arrivals: ", To::total, 14},
    {"Non-zero Request Count Arrivals SPA: ", To::side, 15},
    {"Non-zero Request Count Arrivals SPB: ", To::side, 16},
    {"Sum of Oustanding Requests: ", To::total, 17},
    {"Sum of Oustanding Requests SPA: ", To::side, 18},
    {"Sum of Oustanding Requests SPB: ", To::side, 19},
    {"Implicit Trespasses: ", To::total, 20},
    {"Implicit Trespasses SPA: ", To::side, 21},
    {"Implicit Trespasses SPB: ", To::side, 22},
    {"Explicit Trespasses: ", To::total, 23},
    {"Explicit Trespasses SPA: ", To::side, 24},
    {"Explicit Trespasses SPB: ", To::side, 25},
    {"Statistics logging start time: ", To::start_time, 0},
    {"Statistics logging current time: ", To::current_time, 0},
    {"KIRN Cache Read Hits: ", To::kirn_fresh, 0},
    {"KIRN Cache Write Hits: ", To::kirn, 2},
    {"KIRN Cache Read Misses: ", To::kirn, 1},
    {"KIRN Cache Write Misses: ", To::kirn, 3},
    {"Average Read Time: ", To::word, W(average_read_time)},
    {"Average Write Time: ", To::word, W(average_write_time)},
};

const Rule kPoolRules[] = {
    {"Read Requests: ", To::word, W(read_requests)},
    {"Read Requests SP A: ", To::side, 4},
    {"Read Requests SP B: ", To::side, 5},
    {"Write Requests: ", To::word, W(write_requests)},
    {"Write Requests SP A: ", To::side, 6},
    {"Write Requests SP B: ", To::side, 7},
    {"Blocks Read: ", To::word, W(blocks_read)},
    {"Blocks Read SP A: ", To::side, 0},
    {"Blocks Read SP B: ", To::side, 1},
    {"Blocks Written: ", To::word, W(blocks_written)},
    {"Blocks Written SP A: ", To::side, 2},
    {"Blocks Written SP B: ", To::side, 3},
    {"Busy Ticks: ", To::word, W(busy_ticks)},
    {"Busy Ticks SP A: ", To::side, 8},
    {"Busy Ticks SP B: ", To::side, 9},
    {"Idle Ticks: ", To::word, W(idle_ticks)},
    {"Idle Ticks SP A: ", To::side, 10},
    {"Idle Ticks SP B: ", To::side, 11},
    {"Non-Zero Request Count Arrivals: ", To::total, 14},
    {"Non-Zero Request Count Arrivals SP A: ", To::side, 15},
    {"Non-Zero Request Count Arrivals SP B: ", To::side, 16},
    {"Sum of Outstanding Requests: ", To::total, 17},
    {"Sum of Outstanding Requests SP A: ", To::side, 18},
    {"Sum of Outstanding Requests SP B: ", To::side, 19},
    {"Implicit Trespasses: ", To::total, 20},
    {"Implicit Trespasses SP A: ", To::side, 21},
    {"Implicit Trespasses SP B: ", To::side, 22},
    {"Explicit Trespasses: ", To::total, 23},
    {"Explicit Trespasses SP A: ", To::side, 24},
    {"Explicit Trespasses SP B: ", To::side, 25},
    {"Statistics Logging Current Time: ", To::current_time, 0},
};
#undef W

struct ErrorRow {
    const char *text;
    int code;
    uint32_t kind;
};

const ErrorRow kErrorRows[] = {
    {"The offset switch is not supported for this subsytem", -16070, kTraceOpGate},
    {"Valid values are 0 to", -16070, kTraceOpGate},
    {"Invalid LUN number", -16072, kTraceOpError},
    {"LUN does not exist", -16085, kTraceOpError},
    {"Cannot access device", -16071, kTraceOpGate},
    {"This switch needs a value associated with it", -16070, kTraceOpGate},
    {"The format of the WWN parameter is incorrect", -16070, kTraceOpGate},
    {"LUNnumber used with -bywwn", -16070, kTraceOpGate},
    {"Inaccessible command", -16078, kTraceOpGate},
    {"Switch not supported", -16070, kTraceOpGate},
    {"SP not found", -16077, kTraceOpGate},
};

int convert(const char *text, size_t length, uint64_t *out)
{
    return convert_char_uint64(text, static_cast<int>(length), ZUB_RADIX_DECIMAL, out);
}

void free_records(T_ZUB_CIL_LUN_STAT *recs, int count)
{
    if (recs != nullptr)
        (void)ZUB_CilFreeLunStat(recs, count);
}

} // namespace

int parse_lun_stat(T_ZUB_CCB *ccb, char *text, FILE *stream, bool pool, T_ZUB_CIL_LUN_STAT **records,
                   int32_t *count, int mode, StatGrowth *growth)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const int hint = *count;
    *records = nullptr;
    *count = 0;
    const Rule *rules = pool ? kPoolRules : kLunRules;
    const size_t rule_count = pool ? sizeof kPoolRules / sizeof kPoolRules[0] : sizeof kLunRules / sizeof kLunRules[0];
    const bool new_hits = ccb->array_revision >= 0x71E00u;

    T_ZUB_CIL_LUN_STAT *recs = nullptr;
    int used = 0;
    int capacity = 0;
    int allocations = 0;
    int result = 0;
    int status = 0;
    bool stop = false;
    T_ZUB_CIL_LUN_STAT *cur = nullptr;

    auto grow = [&]() -> bool {
        if (used < capacity)
            return true;
        int want = hint >= 1 ? (capacity == 0 ? hint : capacity + 1) : capacity + kGrowStep;
        if (cilRealloc(reinterpret_cast<void **>(&recs), capacity, want, sizeof *recs) != 0)
            return false;
        capacity = want;
        ++allocations;
        return true;
    };
    auto sp = [&](bool fresh) -> T_ZUB_CIL_LUN_STAT_SP * {
        if (fresh && cur->per_sp != nullptr) {
            std::free(cur->per_sp);
            cur->per_sp = nullptr;
        }
        if (cur->per_sp == nullptr)
            cur->per_sp = static_cast<T_ZUB_CIL_LUN_STAT_SP *>(std::calloc(1, sizeof(T_ZUB_CIL_LUN_STAT_SP)));
        return cur->per_sp;
    };
    auto kirn = [&](bool fresh) -> T_ZUB_CIL_LUN_KIRN_CACHE * {
        if (fresh && cur->kirn_cache != nullptr) {
            std::free(cur->kirn_cache);
            cur->kirn_cache = nullptr;
        }
        if (cur->kirn_cache == nullptr)
            cur->kirn_cache =
                static_cast<T_ZUB_CIL_LUN_KIRN_CACHE *>(std::calloc(1, sizeof(T_ZUB_CIL_LUN_KIRN_CACHE)));
        return cur->kirn_cache;
    };
    auto word = [&](size_t at) { return reinterpret_cast<uint64_t *>(reinterpret_cast<char *>(cur) + at); };

    auto on_line = [&](char *line) {
        if (char *at = cilFindSubstring(line, "LOGICAL UNIT NUMBER ")) {
            char *cursor = at + std::strlen("LOGICAL UNIT NUMBER ");
            uint32_t number = 0;
            int rc = cilStrInt(ccb, &cursor, &number);
            if (rc != 0) {
                result = rc;
                stop = true;
                return;
            }
            if (!grow()) {
                result = kRcGrowth;
                stop = true;
                return;
            }
            cur = &recs[used++];
            cur->lun_number = static_cast<int32_t>(number);
            if (!pool) {
                cur->average_read_time = kAllOnes;
                cur->average_write_time = kAllOnes;
            }
            return;
        }
        const Rule *rule = nullptr;
        char *value = nullptr;
        for (size_t i = 0; i < rule_count; ++i) {
            if (char *at = cilFindSubstring(line, rules[i].label)) {
                rule = &rules[i];
                value = at + std::strlen(rules[i].label);
                break;
            }
        }
        bool known = rule != nullptr;
        if (known && (rule->to == To::read_hist || rule->to == To::write_hist)) {
            const bool read = rule->to == To::read_hist;
            const char *at = value - std::strlen(rule->label);
            int index = -1;
            char token[81] = {};
            if (std::sscanf(at, read ? "Read Histogram[%d] %80s" : "Write Histogram[%d] %80s", &index, token) == 2) {
                if (index < 0 || index > 9 || std::strlen(token) > 79) {
                    known = false; /* a bucket outside the record is no line of ours */
                } else if (cur != nullptr) {
                    uint64_t *bucket = read ? &cur->read_histogram[index] : &cur->write_histogram[index];
                    if (std::strcmp(token, "N/A") == 0)
                        *bucket = 0;
                    else
                        result = convert(token, std::strlen(token), bucket);
                }
            }
            if (known)
                return;
        }
        if (known) {
            if (cur == nullptr) /* no block to go to yet */
                return;
            switch (rule->to) {
            case To::word:
                result = convert(value, std::strlen(value), word(rule->at));
                return;
            case To::cache_hits:
                result = convert(value, std::strlen(value),
                                 new_hits ? &cur->write_cache_hits : &cur->write_cache_rehits);
                return;
            case To::total:
            case To::side:
            case To::side_fresh: {
                T_ZUB_CIL_LUN_STAT_SP *s = sp(rule->to == To::side_fresh);
                if (s == nullptr) {
                    result = kRcGrowth;
                    stop = true;
                    return;
                }
                const size_t n = rule->to == To::total ? std::strlen(value) : std::strcspn(value, " ");
                result = convert(value, n, &s->counter[rule->at]);
                return;
            }
            case To::kirn:
            case To::kirn_fresh: {
                T_ZUB_CIL_LUN_KIRN_CACHE *k = kirn(rule->to == To::kirn_fresh);
                if (k == nullptr) {
                    result = kRcGrowth;
                    stop = true;
                    return;
                }
                uint64_t *slot[] = {&k->read_hits, &k->read_misses, &k->write_hits, &k->write_misses};
                result = convert(value, std::strlen(value), slot[rule->at]);
                return;
            }
            case To::start_time:
            case To::current_time: {
                int64_t seconds = 0;
                if (printed_time_to_epoch(value, TimeYear::two_digit, TimeDst::current, &seconds) != 0)
                    return;
                T_ZUB_CIL_LUN_STAT_SP *s = sp(false);
                if (s == nullptr) {
                    result = kRcGrowth;
                    stop = true;
                    return;
                }
                // The record keeps 32-bit times.
                (rule->to == To::start_time ? s->logging_start_time : s->logging_current_time) =
                    static_cast<int32_t>(seconds);
                return;
            }
            case To::read_hist:
            case To::write_hist:
                return;
            }
        }
        for (const ErrorRow &e : kErrorRows) {
            if (op_found(line, e.text)) {
                tracef(e.kind, __FILE__, __LINE__, "%s", line);
                result = e.code;
                return;
            }
        }
        if (parseCommonErrors(ccb, line, &status, &result, nullptr) == 0 && result == 0) {
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", kUnknownText);
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [&] { return stop; }))
        return kRcLineBuffer;
    if (growth != nullptr) {
        growth->allocations = allocations;
        growth->capacity = capacity;
    }
    const int rc = result != 0 ? result : status;
    if (rc != 0) {
        free_records(recs, used);
        return rc;
    }
    *records = recs;
    *count = used;
    return 0;
}

namespace {

int run_stat(T_ZUB_CCB *ccb, const char *name, bool pool, const std::string &command, void **records,
             int32_t *count)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::untouched;
    Line cmd;
    cmd.lit(command);
    int hint = *count;
    RunOut run;
    int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0) {
        *count = 0;
        op_trace_failure(name, rc, kTraceOpError);
        return rc;
    }
    T_ZUB_CIL_LUN_STAT *recs = nullptr;
    int32_t n = hint;
    rc = parse_lun_stat(ccb, run.text, run.stream, pool, &recs, &n, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, nullptr);
    std::free(run.text);
    run.text = nullptr;
    if (run.kind != ZUB_CIL_SOURCE_TEXT) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
            rc = check_and_set_for_signals(exit_status, 0);
    }
    if (rc != 0) {
        free_records(recs, n);
        *records = nullptr;
        *count = 0;
        op_trace_failure(name, rc, kTraceOpError);
        return rc;
    }
    *records = recs;
    *count = n;
    return 0;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int LunStatConstructCmd(T_ZUB_CCB *ccb, char *command, int size, int kirn_cache_f)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const uint32_t rev = ccb->array_revision;
    std::string text;
    if (rev < 0x61000u) {
        text = kLunBase;
    } else if (rev < 0x61A00u) {
        text = std::string(kLunBase) + " -lunbusyticks -lunidleticks";
    } else if (rev < 0x71E00u) {
        text = kLunFull;
        append_gmt(ccb, &text);
    } else {
        text = std::string(kLunFull) + " -fwc" + " -readtime -writetime -wcrh";
        if (rev >= 0x72000u)
            text += " -enclosedfs";
        append_gmt(ccb, &text);
    }
    if (kirn_cache_f == 1)
        text += " -kirncache";
    return deliver(text, command, size);
}

int PoolLunStatConstructCmd(T_ZUB_CCB *ccb, char *command, int size)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    std::string text;
    if (ccb->array_revision < 0x71E00u) {
        text = "thinlun -list -brwsp -etp -itp -lunbusytickssp -lunidletickssp -nzrca -rwrsp -slct -sor";
    } else {
        text = "lun -list -all";
        if (ccb->array_revision >= 0x72000u)
            text += " -showFileSystemLUNs";
    }
    append_gmt(ccb, &text);
    return deliver(text, command, size);
}

int LunStatOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LUN_STAT **records, int32_t *count,
                        int mode)
{
    return zub::framed("LunStatOutputParser", __FILE__, __LINE__, [&]() -> int {
        return parse_lun_stat(ccb, text, stream, false, records, count, mode, nullptr);
    });
}

int PoolLunStatOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LUN_STAT **records, int32_t *count,
                            int mode)
{
    return zub::framed("PoolLunStatOutputParser", __FILE__, __LINE__, [&]() -> int {
        return parse_lun_stat(ccb, text, stream, true, records, count, mode, nullptr);
    });
}

int ZUB_CilLunStat_na(T_ZUB_CCB *ccb, void **records, int32_t *count, int kirn_cache_f)
{
    if (ccb != nullptr)
        ccb->line_trace_category = kStatTraceBits;
    return zub::framed(kLunName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        char command[kLunCmdRoom];
        if (int rc = LunStatConstructCmd(ccb, command, static_cast<int>(sizeof command), kirn_cache_f)) {
            *count = 0;
            return rc;
        }
        return run_stat(ccb, kLunName, false, command, records, count);
    });
}

int ZUB_CilPoolLunStat_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    if (ccb != nullptr)
        ccb->line_trace_category = kStatTraceBits;
    return zub::framed(kPoolName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        std::string command(kPoolCmdRoom, '\0');
        if (int rc = PoolLunStatConstructCmd(ccb, &command[0], static_cast<int>(command.size()))) {
            *count = 0;
            return rc;
        }
        return run_stat(ccb, kPoolName, true, command.c_str(), records, count);
    });
}

} // extern "C"
