// zubjovau_hw_loop.cpp - the back-end of the array: the loop failover flags
// and connected enclosures ("getloop"), then on newer arrays the I/O-module
// slot and physical ports of each bus ("backendbus").

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovau_hw_internal.h"

namespace zub {
namespace cil {

namespace {

// Reads what an array reports about its back-end loops into one loop record, then adds the slot
// and port details of its buses. ZUB_CilGetFibreLoopInfo_na runs both commands; fibre_loop_parse
// passes the first answer line by line to loop_line, which creates the record and appends
// connections, and getBEInfoOutputParser passes the second to bus_line, which only updates
// connections already there. The loop answer must therefore be parsed first. Both passes collect
// errors in a LineState, whose message code wins over its reader status when the answer ends.
constexpr int kRcLineBuffer = -16350;
const char kName[] = "ZUB_CilGetFibreLoopInfo_na";
const char kUnknownText[] = "ZUB_CilGetFibreLoopInfo_na read the following unknown line:";
const char kLoopCommand[] = "getloop -clfo -dlf -icl -ple -spf -conn";

const MsgRow kMessages[] = {
    {"TIMEDOUT", kRcTimedOut, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"Too many parameters", -16070, msg_code},
    {"Too few parameters", -16070, msg_code},
    ZUB_CIL_SP_NOT_FOUND_ROW,
};

// The text after the label and one blank; empty when the line ends first.
const char *value_after(char *line, const char *label)
{
    // A null answer means that the label is absent, while a label with nothing after it yields an
    // empty string, so callers can tell the two apart. For "Illegal Cross Loop: NO" the pointer
    // first lands on the blank and the result is "NO"; just one character is skipped, whatever it
    // is.
    char *at = cilFindSubstring(line, label);
    if (at == nullptr)
        return nullptr;
    at += std::strlen(label);
    return *at != '\0' ? at + 1 : at;
}

void messages_or_common(T_ZUB_CCB *ccb, char *line, LineState &st)
{
    // The table is tried before parseCommonErrors, so its codes win for a line that both would
    // know. A line known to neither is traced and sets no code here.
    const int row = op_match(kMessages, sizeof kMessages / sizeof kMessages[0], line);
    if (row >= 0) {
        st.result = kMessages[row].code;
        st.unexplained = 0;
        return;
    }
    if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.unexplained) != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", kUnknownText);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
}

struct LoopParse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_LOOP_INFO *loop = nullptr;
    LineState st;
};

void loop_line(LoopParse &p, char *line)
{
    const char *v = nullptr;
    // This label alone creates the record, so it has to come before the flags and connections that
    // belong to it. The new block is allocated before the old one is released: if calloc fails,
    // p.loop still holds the old record and fibre_loop_parse frees it.
    if ((v = value_after(line, "Has Command Loop Failed Over:")) != nullptr) {
        auto *fresh = static_cast<T_ZUB_CIL_LOOP_INFO *>(std::calloc(1, sizeof(T_ZUB_CIL_LOOP_INFO)));
        if (fresh == nullptr) {
            p.st.result = ZUB_CIL_RC_NULL_ARG;
            return;
        }
        // A second block replaces the first, which is not to be lost.
        ZUB_CilFreeFibreLoopInfo(p.ccb, p.loop);
        p.loop = fresh;
        p.loop->command_loop_failed_over = enum_key(p.ccb, v, cilStrYesNoNotAvailable);
        return;
    }
    // Pairing a label with a pointer to member lets one loop store four flags; a further yes/no
    // flag needs just another row.
    struct Flag {
        const char *label;
        int32_t T_ZUB_CIL_LOOP_INFO::*member;
    };
    static const Flag flags[] = {
        {"Has Data Loop Failed Over:", &T_ZUB_CIL_LOOP_INFO::data_loop_failed_over},
        {"Illegal Cross Loop:", &T_ZUB_CIL_LOOP_INFO::illegal_cross_loop},
        {"Private Loop Enabled:", &T_ZUB_CIL_LOOP_INFO::private_loop_enabled},
        {"Can This SP Failover:", &T_ZUB_CIL_LOOP_INFO::sp_can_fail_over},
    };
    for (const Flag &f : flags) {
        if ((v = value_after(line, f.label)) == nullptr)
            continue;
        // A flag seen before any record is dropped, but the return below still counts the line as
        // known, so it is not traced as an unknown one.
        if (p.loop != nullptr)
            p.loop->*f.member = enum_key(p.ccb, v, cilStrYesNoNotAvailable);
        return;
    }
    char *conn = cilFindSubstring(line, "Connection #");
    if (conn != nullptr) {
        if (p.loop == nullptr)
            return;
        T_ZUB_CIL_BE_CONNECTION c{};
        // The -1 values stand until bus_line stores a slot or port, and they remain when the bus
        // query is not run. bus_line compares port_combination with 1 only, so the starting 2
        // sends a port number to physical_port.
        c.module_slot = -1;
        c.physical_port = -1;
        c.second_physical_port = -1;
        c.port_combination = 2;
        // The connection number follows "#" directly; "%*u" skips it.
        const char *rest = conn + std::strlen("Connection #");
        unsigned bus = 0, enclosure = 0;
        if (cilFindSubstring(rest, "Bus") != nullptr) {
            // Skipped fields are not counted by sscanf, so a full match answers 2: "0: Bus 1
            // Enclosure 2" gives bus 1 and enclosure 2. A partial match such as "0: Bus 1" answers
            // 1, and both numbers go back to 0 rather than keeping half a result.
            if (std::sscanf(rest, "%*u: Bus %u Enclosure %u", &bus, &enclosure) != 2)
                bus = enclosure = 0;
        } else if (std::sscanf(rest, "%*u: Enclosure %u", &enclosure) != 1) {
            enclosure = 0;
        }
        c.bus = bus;
        c.enclosure = enclosure;
        // The array grows by one record per connection line and may move, so no pointer into it
        // may be kept across this call. The count is raised only after the growth succeeded; on
        // failure the code in result makes fibre_loop_parse release the whole record.
        if (cilRealloc(reinterpret_cast<void **>(&p.loop->connections), static_cast<int>(p.loop->connection_count),
                       static_cast<int>(p.loop->connection_count) + 1, sizeof c) != 0) {
            p.st.result = ZUB_CALLOC_FAILURE;
            return;
        }
        p.loop->connections[p.loop->connection_count++] = c;
        return;
    }
    messages_or_common(p.ccb, line, p.st);
}

struct BusParse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_LOOP_INFO *loop = nullptr;
    // Points into loop->connections. It stays valid for the whole pass because bus_line never
    // grows that array.
    T_ZUB_CIL_BE_CONNECTION *current = nullptr;
    LineState st;
};

bool set_slot_name(T_ZUB_CIL_BE_CONNECTION *c, const char *name)
{
    // The connection owns its slot name, so the former one is freed first. A null name just clears
    // the field and counts as success; false means that strdup failed.
    std::free(c->slot_name);
    c->slot_name = name != nullptr ? strdup(name) : nullptr;
    return name == nullptr || c->slot_name != nullptr;
}

void bus_line(BusParse &p, char *line)
{
    // A line containing "Bus" selects the connection for the slot and port lines after it and is
    // used up here, whether or not a number follows.
    char *bus = cilFindSubstring(line, "Bus");
    if (bus != nullptr) {
        unsigned number = 0;
        // Cleared before the search, so that lines under a bus with no matching connection cannot
        // change the connection of the bus before it. With no current connection, slot and port
        // lines fall through to the message check.
        p.current = nullptr;
        if (std::sscanf(bus, "Bus: %u", &number) == 1 || std::sscanf(bus, "Bus %u", &number) == 1) {
            for (uint32_t i = 0; i < p.loop->connection_count; ++i) {
                if (p.loop->connections[i].bus == number) {
                    p.current = &p.loop->connections[i];
                    break;
                }
            }
        }
        return;
    }
    T_ZUB_CIL_BE_CONNECTION *c = p.current;
    if (c != nullptr) {
        char *v = cilFindSubstring(line, "I/O Module Slot: ");
        if (v != nullptr) {
            v += std::strlen("I/O Module Slot: ");
            // A slot is held either as a name or as a number. "Onboard" and "Base Module" are
            // stored as the name with module_slot -1; for other text fixed is null, which clears
            // any earlier name before the number is read.
            const char *fixed = cilFindSubstring(line, "Onboard") != nullptr       ? "Onboard"
                                : cilFindSubstring(line, "Base Module") != nullptr ? "Base Module"
                                                                                   : nullptr;
            if (!set_slot_name(c, fixed)) {
                p.st.result = ZUB_CALLOC_FAILURE;
                return;
            }
            if (fixed != nullptr) {
                c->module_slot = -1;
                return;
            }
            uint32_t slot = 0;
            const int rc = cilStrInt(p.ccb, &v, &slot);
            if (rc != 0)
                p.st.result = rc;
            else
                c->module_slot = static_cast<int32_t>(slot);
            return;
        }
        if ((v = cilFindSubstring(line, "Physical Port ID: ")) != nullptr) {
            v += std::strlen("Physical Port ID: ");
            uint32_t port = 0;
            const int rc = cilStrInt(p.ccb, &v, &port);
            // The order of the lines decides the field. With port 4, then a combination line that
            // yields key 1, then port 5, physical_port becomes 4 and second_physical_port 5, as
            // the key is still 2 when the first port arrives.
            if (rc != 0)
                p.st.result = rc;
            else if (c->port_combination == 1)
                c->second_physical_port = static_cast<int32_t>(port);
            else
                c->physical_port = static_cast<int32_t>(port);
            return;
        }
        if ((v = cilFindSubstring(line, "Port Combination in Use: ")) != nullptr) {
            c->port_combination = enum_key(p.ccb, v + std::strlen("Port Combination in Use: "),
                                           cilStrPortCombinationInUse);
            return;
        }
    }
    messages_or_common(p.ccb, line, p.st);
}

} // namespace

int fibre_loop_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_LOOP_INFO **loop)
{
    *loop = nullptr;
    LoopParse p;
    p.ccb = ccb;
    const int kind = mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.st.status, [&p](char *line) { loop_line(p, line); }, [] { return false; }))
        return kRcLineBuffer;
    // An answer still marked unexplained at its end becomes "no data", replacing any code set by a
    // line.
    if (p.st.unexplained == 1)
        p.st.result = ZUB_CIL_RC_NO_DATA;
    const int rc = p.st.result != 0 ? p.st.result : p.st.status;
    if (rc != 0) {
        // No partial record leaves this function: whatever the lines built is released here, and
        // *loop is still null from the start.
        ZUB_CilFreeFibreLoopInfo(ccb, p.loop);
        return rc;
    }
    *loop = p.loop;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int getBEInfoOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LOOP_INFO **loop, int mode)
{
    return zub::framed("getBEInfoOutputParser", __FILE__, __LINE__, [&]() -> int {
        // The record must already exist, since this pass only fills it in. It stays the caller's
        // on failure too, possibly with some connections updated.
        if (ccb == nullptr || loop == nullptr || *loop == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        BusParse p;
        p.ccb = ccb;
        p.loop = *loop;
        const int kind = mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
        if (!for_each_answer_line(
                ccb, text, stream, kind, &p.st.status, [&p](char *line) { bus_line(p, line); },
                [] { return false; }))
            return kRcLineBuffer;
        if (p.st.unexplained == 1)
            return ZUB_CIL_RC_NO_DATA;
        return p.st.result != 0 ? p.st.result : p.st.status;
    });
}

int ZUB_CilGetFibreLoopInfo_na(T_ZUB_CCB *ccb, void **record)
{
    return zub::framed(kName, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // The gate runs before the check of record, so a refused version is reported even when
        // record is null.
        int rc = op_version_gate(ccb, kName);
        if (rc != 0)
            return rc;
        if (record == nullptr) {
            op_trace_failure(kName, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        *record = nullptr;
        OpDesc op;
        op.name = kName;
        op.poll = Poll::query;
        op.group = 0;
        Line cmd;
        cmd.lit(kLoopCommand);
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_LOOP_INFO *loop = nullptr;
        rc = fibre_loop_parse(ccb, run.text, run.stream, run.kind, &loop);
        // A stream has to be closed after parsing, also when parsing failed. The exit status can
        // replace rc only when the parser itself found no error.
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, rc);
        }
        // The loop record holds numbers and its own allocations, not pointers into this text, so
        // the buffer can go now.
        std::free(run.text);
        if (rc != 0) {
            op_trace_failure(kName, rc, kTraceOpError);
            // After a parser failure loop is already null; this release is for a record that
            // parsed well before the close reported an error.
            ZUB_CilFreeFibreLoopInfo(ccb, loop);
            return rc;
        }
        *record = loop;
        // The record is already handed out here, so these cases succeed with slots and ports left
        // at their starting values. A client revision of 627 stops here, while 628 goes on to the
        // array revision test.
        if (loop == nullptr || loop->connection_count == 0 || client_rev2int(ccb) <= 627 ||
            ccb->array_revision < CIL_REV(6, 28, 0x15))
            return 0;

        // The bus query polls as the group does, but takes no lock.
        const int sp = ccb->sp_index;
        const uint32_t bit = ZUB_CilPolledBit(0);
        // Without a polled table the group counts as not yet polled, and the line below requests a
        // poll.
        const bool seen = ccb->polled != nullptr && (__atomic_load_n(&ccb->polled[sp], __ATOMIC_RELAXED) & bit) != 0;
        poll_store(&ccb->poll_request[sp], seen ? 0 : 1);
        OpDesc bus_op;
        bus_op.name = kName;
        bus_op.poll = Poll::untouched;
        Line bus_cmd;
        bus_cmd.lit(ccb->provider_mode != 0 ? "backendbus -get -physical -tamb_xml" : "backendbus -get -physical");
        RunOut bus_run;
        rc = op_execute(ccb, bus_op, bus_cmd, &bus_run);
        if (rc != 0)
            return rc; // the loop record stays with the caller
        // Marked only once the command has succeeded, so a failed query does not count as a poll.
        // The atomic OR leaves the bits of other groups as they are.
        if (ccb->polled != nullptr)
            __atomic_fetch_or(&ccb->polled[sp], bit, __ATOMIC_RELAXED);
        rc = getBEInfoOutputParser(ccb, bus_run.text, bus_run.stream, &loop, bus_run.kind);
        if (bus_run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            // *record and loop point to the same record, so *record must be cleared once it is
            // freed. This applies only when parsing succeeded.
            if (ZUB_CilPclose(ccb, bus_run.stream, rc, &exit_status) != 0 && rc == 0) {
                rc = ZUB_CIL_RC_NO_DATA;
                op_trace_failure(kName, rc, kTraceOpError);
                ZUB_CilFreeFibreLoopInfo(ccb, loop);
                *record = nullptr;
            }
        }
        std::free(bus_run.text);
        // A parser error returns with *record still set, so a caller has to release the record
        // after some failures as well.
        return rc;
    });
}

} // extern "C"
