// zubjovan_stat_disk.cpp - disk statistics ("getdisk", completed on older
// arrays by the queue lengths of "getlun -ismetalun -que") and SP port
// statistics ("port -list") with its output parser.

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
#include "zubjovan_stat_disk_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kStatTraceBits = 0x80000u;
constexpr int kRcLineBuffer = -16350;
constexpr int kRcBadDisk = -16118;
constexpr int32_t kStateEmpty = 18;
constexpr int kMetaUnknown = 2;

const char kDiskName[] = "ZUB_CilDiskStat_na";
const char kDiskUnknown[] = "ZUB_CilDiskStat_na read the following unknown line:";
const char kPortName[] = "ZUB_CilPortStat_na";
const char kPortUnknown[] = "PortStatOutputParser read the following unknown line:";

struct DiskRule {
    const char *label;
    uint64_t T_ZUB_CIL_DISK_STAT::*field;
};

// Rest-of-line counters, in the order they are tested.
const DiskRule kCounters[] = {
    {"Read Requests: ", &T_ZUB_CIL_DISK_STAT::read_requests},
    {"Write Requests: ", &T_ZUB_CIL_DISK_STAT::write_requests},
    {"Number of Reads: ", &T_ZUB_CIL_DISK_STAT::reads},
    {"Number of Writes: ", &T_ZUB_CIL_DISK_STAT::writes},
    {"Read Retries: ", &T_ZUB_CIL_DISK_STAT::read_retries},
    {"Write Retries: ", &T_ZUB_CIL_DISK_STAT::write_retries},
    {"Kbytes Read: ", &T_ZUB_CIL_DISK_STAT::kbytes_read},
    {"Kbytes Written: ", &T_ZUB_CIL_DISK_STAT::kbytes_written},
    {"Request Service Time: ", &T_ZUB_CIL_DISK_STAT::service_time},
    {"Stripe Boundry Crossing: ", &T_ZUB_CIL_DISK_STAT::stripe_crossings},
    {"Stripe Boundary Crossing: ", &T_ZUB_CIL_DISK_STAT::stripe_crossings},
    {"Busy Ticks: ", &T_ZUB_CIL_DISK_STAT::busy_ticks},
    {"Idle Ticks: ", &T_ZUB_CIL_DISK_STAT::idle_ticks},
};

// Counters where "N/A" means nothing counted yet, tested after the time stamp.
const DiskRule kZeroWhenNa[] = {
    {"Spinning Ticks: ", &T_ZUB_CIL_DISK_STAT::spinning_ticks},
    {"Standby Ticks: ", &T_ZUB_CIL_DISK_STAT::standby_ticks},
    {"Number of Spin Ups: ", &T_ZUB_CIL_DISK_STAT::spin_ups},
    {"Arrivals with Nonzero Queue: ", &T_ZUB_CIL_DISK_STAT::nonzero_queue_arrivals},
    {"High Sum of Seeks: ", &T_ZUB_CIL_DISK_STAT::high_sum_of_seeks},
    {"Queue Length: ", &T_ZUB_CIL_DISK_STAT::queue_length},
};

const char kTimeLabel[] = "Current Power Savings Log Timestamp: ";

struct Message {
    const char *text;
    int code;
};

const Message kDiskMessages[] = {
    {"For valid disk names, please refer to Tambrel CLI", -16070},
    {"Invalid disk naming convention", -16070},
    {"An enclosure containing one or more of the disks is not present", -16080},
    {"This disk does not belong to a RAIDGroup", kRcBadDisk},
    {"Cannot access device", kRcCannotAccess},
    {"SP not found", kRcSpNotFound},
};

int convert(const char *text, uint64_t *out)
{
    return convert_char_uint64(text, static_cast<int>(std::strlen(text)), ZUB_RADIX_DECIMAL, out);
}

// "Bus b Enclosure e Disk d" or "... Disk <name>", the name at most four
// characters: true with the parts.
bool scan_disk(const char *line, const char *numbered, const char *named, uint32_t *bus, uint32_t *enclosure,
               uint32_t *disk, char (&name)[5], uint32_t *queue)
{
    std::memset(name, 0, sizeof name);
    const int want = queue != nullptr ? 4 : 3;
    unsigned b = 0, e = 0, d = 0, q = 0;
    int got = queue != nullptr ? std::sscanf(line, numbered, &b, &e, &d, &q) : std::sscanf(line, numbered, &b, &e, &d);
    if (got != want) {
        std::memset(name, 0, sizeof name);
        d = 0;
        got = queue != nullptr ? std::sscanf(line, named, &b, &e, name, &q) : std::sscanf(line, named, &b, &e, name);
        if (got != want) {
            std::memset(name, 0, sizeof name);
            return false;
        }
    }
    *bus = b;
    *enclosure = e;
    *disk = d;
    if (queue != nullptr)
        *queue = q;
    return true;
}

void close_run(T_ZUB_CCB *ccb, RunOut *run, int result, int *exit_status, int *close_rc)
{
    std::free(run->text);
    run->text = nullptr;
    *close_rc = 0;
    if (run->kind != ZUB_CIL_SOURCE_TEXT && run->stream != nullptr)
        *close_rc = ZUB_CilPclose(ccb, run->stream, result, exit_status);
    run->stream = nullptr;
}

} // namespace

std::string disk_stat_command(T_ZUB_CCB *ccb)
{
    std::string text = "getdisk -state -rds -wrts -read -write -rr -wr -bytrd -bytwrt -ti -bndcrs";
    if (client_rev2int(ccb) >= 616)
        text += " -busyticks -idleticks";
    if (ccb->array_revision > 0x61CFFu)
        text += " -spinstats";
    if (ccb->array_revision > 0x71FFFu)
        text += " -arrivalswithnonzeroqueue -highsumofseeks -que";
    if (addGMTOffset(ccb) != 0)
        text += " -GMTOFF " + std::to_string(getGMTOffset());
    return text;
}

int parse_disk_stat(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_DISK_STAT **records,
                    int32_t *count, int *status_out)
{
    T_ZUB_CIL_DISK_STAT *recs = nullptr;
    int used = 0;
    int capacity = 0;
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
    T_ZUB_CIL_DISK_STAT *cur = nullptr;
    uint32_t bus = 0, enclosure = 0, disk = 0;
    char name[5] = {};
    bool own_stop = false; /* the status is a growth failure or a bad disk line, not the reader's */

    auto on_line = [&](char *line) {
        if (cilFindSubstring(line, "Bus ") != nullptr) {
            // A dropped disk leaves its room for the next one.
            if (used == capacity) {
                if (int rc = cilRealloc(reinterpret_cast<void **>(&recs), capacity, capacity + 1, sizeof *recs)) {
                    status = rc;
                    own_stop = true;
                    cur = nullptr;
                    return;
                }
                ++capacity;
            }
            cur = &recs[used++];
            if (!scan_disk(line, "Bus %u Enclosure %u Disk %u", "Bus %u Enclosure %u Disk %4s", &bus, &enclosure,
                           &disk, name, nullptr)) {
                status = kRcBadDisk;
                own_stop = true;
            }
            return;
        }
        if (char *at = cilFindSubstring(line, "State: ")) {
            if (cur == nullptr) /* no disk to go to */
                return;
            if (cilStrEnum(ccb, at + std::strlen("State: "), cilStrDiskState) == kStateEmpty) {
                // An empty slot is no disk: its record goes again.
                std::memset(cur, 0, sizeof *cur);
                --used;
                cur = nullptr;
                return;
            }
            cur->disk_id = static_cast<int32_t>(ZUB_CilDiskEncodeId(bus, enclosure, disk, name));
            return;
        }
        for (const DiskRule &r : kCounters) {
            if (char *at = cilFindSubstring(line, r.label)) {
                if (cur != nullptr)
                    result = convert(at + std::strlen(r.label), &(cur->*r.field));
                return;
            }
        }
        if (char *at = cilFindSubstring(line, kTimeLabel)) {
            if (cur == nullptr)
                return;
            const char *value = at + std::strlen(kTimeLabel);
            if (std::strcmp(value, "N/A") == 0) {
                cur->power_log_time = 0;
                return;
            }
            int64_t seconds = 0;
            if (printed_time_to_epoch(value, TimeYear::two_digit, TimeDst::current, &seconds) != 0) {
                result = ZUB_CIL_RC_NO_DATA;
                nodata = 1;
                return;
            }
            cur->power_log_time = static_cast<int32_t>(seconds); /* the record keeps 32-bit times */
            return;
        }
        for (const DiskRule &r : kZeroWhenNa) {
            if (char *at = cilFindSubstring(line, r.label)) {
                if (cur == nullptr)
                    return;
                const char *value = at + std::strlen(r.label);
                if (std::strcmp(value, "N/A") == 0)
                    cur->*r.field = 0;
                else
                    result = convert(value, &(cur->*r.field));
                return;
            }
        }
        for (const Message &m : kDiskMessages) {
            if (op_found(line, m.text)) {
                result = m.code;
                nodata = 0;
                tracef(kTraceOpGate, __FILE__, __LINE__, "%s", line);
                return;
            }
        }
        if (parseCommonErrors(ccb, line, &status, &result, &nodata) == 0 && result == 0) {
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", kDiskUnknown);
            tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [] { return false; })) {
        std::free(recs);
        *status_out = kRcLineBuffer;
        return kRcLineBuffer;
    }
    // A reader's failure is also the result.
    if (status != 0 && !own_stop && result == 0)
        result = status;
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    *status_out = status;
    if (result != 0) {
        std::free(recs);
        return result;
    }
    *records = recs;
    *count = used;
    return 0;
}

int apply_disk_queues(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_DISK_STAT *records,
                      int32_t count)
{
    struct Pair {
        int32_t id;
        uint32_t queue;
    };
    Pair pairs[kQueuePairsMax];
    int held = 0;
    int meta = kMetaUnknown;
    int status = 0;
    auto on_line = [&](char *line) {
        if (cilFindSubstring(line, "LOGICAL UNIT NUMBER ") != nullptr) {
            held = 0;
            meta = kMetaUnknown;
        } else if (cilFindSubstring(line, "Bus") != nullptr) {
            uint32_t bus = 0, enclosure = 0, disk = 0, queue = 0;
            char name[5];
            if (scan_disk(line, "Bus %u Enclosure %u  Disk %u Queue Length: %u",
                          "Bus %u Enclosure %u  Disk %4s Queue Length: %u", &bus, &enclosure, &disk, name, &queue)) {
                if (held < kQueuePairsMax) {
                    pairs[held++] = {static_cast<int32_t>(ZUB_CilDiskEncodeId(bus, enclosure, disk, name)), queue};
                } else {
                    tracef(kTraceOpDebug, __FILE__, __LINE__, "%s: more than %d disks in one LUN, not kept: %s",
                           kDiskName, kQueuePairsMax, line);
                }
            }
        } else if (char *at = cilFindSubstring(line, "Is Meta LUN: ")) {
            meta = cilStrEnum(ccb, at + std::strlen("Is Meta LUN: "), cilStrYesNo);
        }
        // A metaLUN's disks are counted through its components.
        if (held > 0 && meta == 0) {
            for (int i = 0; i < held; ++i) {
                for (int32_t k = 0; k < count; ++k) {
                    if (records[k].disk_id == pairs[i].id) {
                        records[k].queue_length = pairs[i].queue;
                        break;
                    }
                }
            }
            held = 0;
            meta = kMetaUnknown;
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [] { return false; }))
        return kRcLineBuffer;
    return status;
}

namespace {

int disk_stat(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    *count = 0;
    *records = nullptr;
    OpDesc op;
    op.name = kDiskName;
    op.poll = Poll::untouched;
    Line cmd;
    cmd.lit(disk_stat_command(ccb));
    RunOut run;
    if (int rc = op_execute(ccb, op, cmd, &run))
        return rc;
    T_ZUB_CIL_DISK_STAT *recs = nullptr;
    int32_t n = 0;
    int status = 0;
    int result = parse_disk_stat(ccb, run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, &recs, &n, &status);
    int exit_status = 0;
    int close_rc = 0;
    close_run(ccb, &run, status, &exit_status, &close_rc);
    if (close_rc != 0 && result == 0)
        result = check_and_set_for_signals(exit_status, 0);
    if (result != 0) {
        std::free(recs);
        return result;
    }
    *records = recs;
    *count = n;
    if (ccb->array_revision > 0x71FFFu)
        return status;

    // Older arrays print the queue lengths per LUN only.
    Line second;
    second.lit("getlun -ismetalun -que");
    if (op_execute(ccb, op, second, &run) != 0)
        return 0;
    status = apply_disk_queues(ccb, run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, recs, n);
    result = 0;
    close_run(ccb, &run, status, &exit_status, &close_rc);
    if (close_rc != 0)
        result = check_and_set_for_signals(exit_status, 0);
    return result != 0 ? result : status;
}

int parse_ports(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_PORT_STAT **records, int32_t *count)
{
    if (records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    struct {
        const char *label;
        uint64_t T_ZUB_CIL_PORT_STAT::*field;
    } const rules[] = {
        {"SP Port ID: ", &T_ZUB_CIL_PORT_STAT::port_id},
        {"Reads: ", &T_ZUB_CIL_PORT_STAT::reads},
        {"Writes: ", &T_ZUB_CIL_PORT_STAT::writes},
        {"Blocks Read: ", &T_ZUB_CIL_PORT_STAT::blocks_read},
        {"Blocks Written: ", &T_ZUB_CIL_PORT_STAT::blocks_written},
        {"Queue Full/Busy: ", &T_ZUB_CIL_PORT_STAT::queue_full},
    };
    T_ZUB_CIL_PORT_STAT *recs = nullptr;
    int used = 0;
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
    auto on_line = [&](char *line) {
        if (char *at = cilFindSubstring(line, "SP Name: ")) {
            const char *value = at + std::strlen("SP Name: ");
            nodata = 0;
            if (*value == '\0')
                return;
            if (int rc = cilRealloc(reinterpret_cast<void **>(&recs), used, used + 1, sizeof *recs)) {
                status = rc;
                return;
            }
            recs[used++].sp = cilStrEnum(ccb, value, cilStrSp0);
            return;
        }
        for (const auto &r : rules) {
            if (char *at = cilFindSubstring(line, r.label)) {
                if (used > 0) /* nothing to go to before the first port */
                    result = convert(at + std::strlen(r.label), &(recs[used - 1].*r.field));
                return;
            }
        }
        if (op_found(line, "Management Server - Feature software is not installed or the command may have been "
                           "typed incorrectly")) {
            result = ZUB_CIL_RC_NOT_AVAILABLE;
            nodata = 0;
            return;
        }
        if (op_found(line, "Too few parameters") || op_found(line, "Too many parameters")) {
            result = -16070;
            nodata = 0;
            return;
        }
        if (parseCommonErrors(ccb, line, &status, &result, &nodata) == 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", kPortUnknown);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        }
    };
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(ccb, text, stream, kind, &status, on_line, [] { return false; })) {
        std::free(recs);
        return kRcLineBuffer;
    }
    if (nodata == 1)
        result = ZUB_CIL_RC_NO_DATA;
    if (result != 0) {
        std::free(recs);
        return result;
    }
    if (used == 0) {
        std::free(recs);
        return ZUB_CIL_RC_NO_DATA;
    }
    *records = recs;
    *count = used;
    return status;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int PortStatsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_PORT_STAT **records,
                          int32_t *count)
{
    return zub::framed("PortStatsOutputParser", __FILE__, __LINE__,
                       [&]() -> int { return parse_ports(ccb, text, stream, mode, records, count); });
}

int ZUB_CilDiskStat_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    if (ccb != nullptr)
        ccb->line_trace_category = kStatTraceBits;
    return zub::framed(kDiskName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return disk_stat(ccb, records, count);
    });
}

int ZUB_CilPortStat_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    if (ccb != nullptr)
        ccb->line_trace_category = kStatTraceBits;
    return zub::framed(kPortName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        OpDesc op;
        op.name = kPortName;
        op.poll = Poll::change;
        Line cmd;
        cmd.lit("port -list -reads -writes -bread -bwrite -qfull");
        RunOut run;
        if (int rc = op_execute(ccb, op, cmd, &run)) {
            op_trace_failure(kPortName, rc, kTraceOpError);
            return rc;
        }
        T_ZUB_CIL_PORT_STAT *recs = nullptr;
        int32_t n = 0;
        const int parsed = parse_ports(ccb, run.text, run.stream, run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0, &recs, &n);
        if (parsed != 0) {
            std::free(recs); /* a failure hands out no records */
            recs = nullptr;
        } else {
            *records = recs;
            *count = n;
        }
        int exit_status = 0;
        int close_rc = 0;
        close_run(ccb, &run, parsed, &exit_status, &close_rc);
        if (close_rc != 0 && parsed == 0) {
            op_trace_failure(kPortName, ZUB_CIL_RC_NO_DATA, kTraceOpGate);
            std::free(recs);
            *records = nullptr;
            *count = 0;
            return ZUB_CIL_RC_NO_DATA;
        }
        return parsed;
    });
}

} // extern "C"
