// zubjovan_host.cpp - hosts and initiators of storage groups: connect and
// disconnect hosts with their per-host report, register an initiator path,
// and remove an initiator record.

#include <unistd.h>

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
constexpr int kRcNotConnected = -17146;
constexpr int kRcTooManyInitiators = -17056;
constexpr int kRcAgent = -16074;
constexpr int kRcHostCommand = -16008;
constexpr int kRcBadSp = -16026;
constexpr int kRcUsage = -16004;
constexpr int kRcTableText = -16070;
constexpr uint32_t kTraceLeave = 0x4000010u;

bool has(const char *line, const char *text) { return std::strstr(line, text) != nullptr; }
bool provider(const T_ZUB_CCB *ccb) { return ccb->provider_mode != 0; }
bool multi(const T_ZUB_CCB *ccb) { return ccb->extended_syntax == 1; }

void free_texts(T_ZUB_CIL_TEXT_LIST *list)
{
    if (list == nullptr)
        return;
    for (uint32_t i = 0; i < list->count && list->texts != nullptr; ++i)
        std::free(list->texts[i]);
    std::free(list->texts);
    std::free(list);
}

// The pieces of [from, to) split at ',' (blanks kept), each an owned copy.
T_ZUB_CIL_TEXT_LIST *split_hosts(const char *from, const char *to)
{
    auto *list = static_cast<T_ZUB_CIL_TEXT_LIST *>(std::calloc(1, sizeof(T_ZUB_CIL_TEXT_LIST)));
    if (list == nullptr)
        return nullptr;
    const char *start = from;
    for (;;) {
        const char *comma = static_cast<const char *>(std::memchr(start, ',', static_cast<size_t>(to - start)));
        const char *end = comma != nullptr ? comma : to;
        char **grown = static_cast<char **>(std::realloc(list->texts, (list->count + 1) * sizeof(char *)));
        if (grown == nullptr) {
            free_texts(list);
            return nullptr;
        }
        list->texts = grown;
        const size_t len = static_cast<size_t>(end - start);
        char *text = static_cast<char *>(std::malloc(len + 1));
        if (text == nullptr) {
            free_texts(list);
            return nullptr;
        }
        std::memcpy(text, start, len);
        text[len] = '\0';
        list->texts[list->count++] = text;
        if (comma == nullptr)
            break;
        start = comma + 1;
    }
    return list;
}

using Member = T_ZUB_CIL_TEXT_LIST *T_ZUB_CIL_SG_RESULT::*;

struct HostParse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_SG_RESULT *record = nullptr;
    int status = 0;
    int result = 0;
    bool stop = false;
};

// One label in the part [from, to): 0, or the allocation failure's code.
int host_label(HostParse &p, const char *from, const char *to, const char *label, Member member)
{
    const std::string part(from, static_cast<size_t>(to - from));
    const size_t at = part.find(label);
    if (at == std::string::npos)
        return 0;
    if (p.record == nullptr) {
        p.record = static_cast<T_ZUB_CIL_SG_RESULT *>(std::calloc(1, sizeof(T_ZUB_CIL_SG_RESULT)));
        if (p.record == nullptr)
            return ZUB_CALLOC_FAILURE;
    }
    const char *value = from + at + std::strlen(label);
    if (value >= to)
        return 0;
    T_ZUB_CIL_TEXT_LIST *list = split_hosts(value, to);
    if (list == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    free_texts(p.record->*member);
    p.record->*member = list;
    return 0;
}

// A report line: cut before the second label (the character before it
// dropped) and drop the last character of the part that ends the line.
int host_report(HostParse &p, const char *line, const char *first, const char *second, Member first_member,
                Member second_member)
{
    const char *end = line + std::strlen(line);
    const char *cut = std::strstr(line, second);
    const char *first_end = cut != nullptr ? (cut > line ? cut - 1 : cut) : end;
    const char *second_end = end;
    if (cut == nullptr) {
        if (first_end > line)
            --first_end;
    } else if (second_end > cut) {
        --second_end;
    }
    int rc = host_label(p, line, first_end, first, first_member);
    if (rc == 0 && cut != nullptr)
        rc = host_label(p, cut, second_end, second, second_member);
    return rc;
}

void host_line(HostParse &p, char *line)
{
    int rc = 0;
    if (has(line, "Added"))
        rc = host_report(p, line, "Hosts Added:", "Hosts Not Added:", &T_ZUB_CIL_SG_RESULT::hosts_added,
                         &T_ZUB_CIL_SG_RESULT::hosts_not_added);
    else if (has(line, "Removed"))
        rc = host_report(p, line, "Hosts Removed:", "Hosts Not Removed:", &T_ZUB_CIL_SG_RESULT::hosts_removed,
                         &T_ZUB_CIL_SG_RESULT::hosts_not_removed);
    else if (has(line, "The specified host is not currently connected to the storage group"))
        p.result = kRcNotConnected;
    else if (has(line, "Error:")) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        if (has(line, "Caller not privileged"))
            p.result = kRcPrivilege;
        else if (has(line, "more than the max number of initiators to a port"))
            p.result = kRcTooManyInitiators;
        else if (has(line, "Error returned from Agent"))
            p.result = kRcAgent;
        else
            p.result = kRcHostCommand;
    } else {
        (void)parseCommonErrors(p.ccb, line, &p.status, &p.result, nullptr);
    }
    if (rc != 0) {
        p.result = rc;
        p.stop = true;
    }
}

int parse_host_report(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind, T_ZUB_CIL_SG_RESULT **result)
{
    HostParse p;
    p.ccb = ccb;
    int rc;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.status, [&p](char *line) { host_line(p, line); }, [&p] { return p.stop; }))
        rc = kRcLineBuffer;
    else
        rc = p.result != 0 ? p.result : p.status;
    if (rc == 0)
        *result = p.record;
    else
        ZUB_CilFreeSgResult(ccb, p.record);
    zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "SgAddRemoveHostsOutputParser", rc);
    return rc;
}

// The answer file of one connect is gone, and its switch and count cleared.
void drop_answer_file(T_ZUB_CCB *ccb)
{
    if (ccb->answer_file_f == 1 && ccb->answer_file_path[0] != '\0')
        (void)::unlink(ccb->answer_file_path);
    ccb->answer_file_path[0] = '\0';
    ccb->answer_file_f = 0;
    ccb->answer_count = 0;
}

// The text an initiator is named by: false when it has none.
bool initiator_text(T_ZUB_CCB *ccb, const T_ZUB_CIL_SG_HBA *hba, std::string *out)
{
    if (hba == nullptr)
        return false;
    if (hba->kind == 0 || hba->kind == 4) {
        char uid[48] = {0};
        cilUIDStr(ccb, hba->uid, uid);
        *out = uid;
        return true;
    }
    if (hba->kind == 1 && hba->name != nullptr) {
        *out = hba->name;
        return true;
    }
    return false;
}

const MsgRow kSetPathRows[] = {
    {"The format of the IP parameter is incorrect", -16043, msg_code},
    {"No IP Prop object defined for port.", -16957, msg_code},
    {"An invalid initiator type was "
     "specified",
     -16004, msg_code},
    {"more than the max number of initiators to a port", kRcTooManyInitiators, msg_code},
};

const MsgRow kRemoveHbaRows[] = {
    {"does not support Gatemond", -16040, msg_code},
    {"Data Access control disabled", -16051, msg_code},
    {"The HBA UID specified is not known", -16042, msg_code},
};

struct Rows {
    const MsgRow *rows;
    size_t count;
};

// The operation's own texts, each traced when it is found.
bool traced_rows(void *context, char *line, LineState *st)
{
    const Rows *r = static_cast<const Rows *>(context);
    const int row = op_match(r->rows, r->count, line);
    if (row < 0)
        return false;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    st->result = r->rows[row].code;
    st->unexplained = 0;
    return true;
}

int run_path_op(T_ZUB_CCB *ccb, const char *name, const Rows &rows, const Line &cmd)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::change;
    op.hook = traced_rows;
    op.hook_context = const_cast<Rows *>(&rows);
    op.hook_first = true;
    op.unknown = Unknown::flag_traced;
    op.read_error_result = true;
    return op_run(ccb, op, cmd);
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int SgAddRemoveHostsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SG_RESULT **result, int kind)
{
    if (ccb == nullptr || result == nullptr) {
        zub::tracef(kTraceLeave, __FILE__, __LINE__, "Leave: %s, Return Value: %d", "SgAddRemoveHostsOutputParser",
                    ZUB_CIL_RC_NULL_ARG);
        return ZUB_CIL_RC_NULL_ARG;
    }
    return parse_host_report(ccb, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                             result);
}

int ZUB_CilConnectHost_na(T_ZUB_CCB *ccb, const char *group_name, const uint8_t *group_uid, const char *host,
                          T_ZUB_CIL_SG_RESULT **result)
{
    static const char name[] = "ZUB_CilConnectHost_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || host == nullptr || result == nullptr || (group_name == nullptr && group_uid == nullptr))
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        cmd.lit("storagegroup -connecthost");
        if (group_name != nullptr) {
            cmd.lit(" -gname ").word(group_name);
        } else {
            char uid[48] = {0};
            cilUIDStr(ccb, group_uid, uid);
            cmd.lit(" -uid ").word(uid);
        }
        cmd.lit(multi(ccb) ? " -hosts " : " -host ").word(host).lit(" -o");
        if (multi(ccb) && !provider(ccb))
            cmd.lit(" -verboseStatus");

        // Older CLIs and arrays ask to confirm: one "y" answer is fed in.
        const bool confirm = client_rev2int(ccb) <= 604 || ccb->array_revision <= 0x604FFu;
        ccb->answer_file_f = confirm ? 1 : 0;
        ccb->answer_count = confirm ? 1 : 0;

        OpDesc op;
        op.name = name;
        op.poll = Poll::change;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0) {
            drop_answer_file(ccb);
            return rc;
        }
        T_ZUB_CIL_SG_RESULT *record = nullptr;
        rc = parse_host_report(ccb, run.text, run.stream, run.kind, &record);
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, rc);
        }
        drop_answer_file(ccb);
        if (rc != 0) {
            ZUB_CilFreeSgResult(ccb, record);
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        *result = record;
        return 0;
    });
}

int ZUB_CilDisconnectHost_na(T_ZUB_CCB *ccb, const char *host, const char *group_name, T_ZUB_CIL_SG_RESULT **result)
{
    static const char name[] = "ZUB_CilDisconnectHost_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || result == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (host != nullptr) {
            const int rc = check_quotable(host, "Failed to quote hostname argument %s - qemStrEscape_c failed with %d");
            if (rc != 0)
                return rc;
        }
        Line cmd;
        cmd.lit(multi(ccb) ? "storagegroup -disconnecthost -hosts" : "storagegroup -disconnecthost -host");
        if (host != nullptr)
            cmd.lit(" ").word(host);
        if (ccb->array_revision >= 0x61200u && ccb->array_revision <= 0x613FFu) {
            if (group_name == nullptr)
                return ZUB_CIL_RC_NOT_AVAILABLE;
            cmd.lit(" -gname ").word(group_name);
        }
        cmd.lit(" -o");
        if (multi(ccb) && !provider(ccb))
            cmd.lit(" -verboseStatus");

        OpDesc op;
        op.name = name;
        op.poll = Poll::change;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SG_RESULT *record = nullptr;
        rc = parse_host_report(ccb, run.text, run.stream, run.kind, &record);
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else {
            // The exit code is not looked at; a CLI killed before it printed
            // a result must not read as success.
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, kRcHostCommand, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, 0);
        }
        if (rc != 0) {
            ZUB_CilFreeSgResult(ccb, record);
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        *result = record;
        return 0;
    });
}

int ZUB_CilSetPath_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_SG_HBA *hba, const char *host, const char *ip, int32_t sp,
                      int32_t port, const char *group_name, const T_ZUB_CIL_PATH_OPTIONS *options)
{
    static const char name[] = "ZUB_CilSetPath_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        auto refuse = [&](int rc) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        };
        if (ccb == nullptr)
            return refuse(ZUB_CIL_RC_NULL_ARG);
        std::string initiator;
        if (!initiator_text(ccb, hba, &initiator))
            return refuse(ZUB_CIL_RC_NULL_ARG);
        if (sp != 2 && sp != 3)
            return refuse(kRcBadSp);
        if (client_rev2int(ccb) <= 502 || ccb->array_revision <= 0x502FFu) {
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "setpath command not supported below Tambcli 5.3");
            return refuse(ZUB_CIL_RC_NOT_AVAILABLE);
        }
        Line cmd;
        cmd.lit("storagegroup -setpath -hbauid ").word(initiator.c_str());
        cmd.litf(" -sp %c -spport %d", sp == 2 ? 'a' : 'b', port);
        int rc;
        if (group_name != nullptr) {
            rc = check_quotable(group_name, "Failed to quote sg_name argument %s - qemStrEscape_c failed with %d");
            if (rc != 0)
                return refuse(rc);
            cmd.lit(" -gname ").word(group_name);
        }
        if (host != nullptr) {
            rc = check_quotable(host, "Failed to quote hostname argument %s - qemStrEscape_c failed with %d");
            if (rc != 0)
                return refuse(rc);
            cmd.lit(" -host ").word(host);
        }
        if (ip != nullptr && ip[0] != '\0') {
            rc = check_quotable(ip, "Failed to quote ip_addr argument %s - qemStrEscape_c failed with %d");
            if (rc != 0)
                return refuse(rc);
            cmd.lit(" -ip ").word(ip);
        }
        if (options != nullptr && options->flags != 0) {
            if ((options->flags & 0x1u) != 0)
                cmd.litf(" -failovermode %d", static_cast<int>(options->failover_mode));
            if ((options->flags & 0x2u) != 0)
                cmd.litf(" -type %d", static_cast<int>(options->initiator_type));
            if ((options->flags & 0x4u) != 0) {
                const char *text = ZUB_JovaStringPort80BehaviorMode(static_cast<int32_t>(options->unit_serial_number));
                if (text == nullptr)
                    return refuse(kRcTableText);
                cmd.lit(" -unitserialnumber ").lit(text);
            }
            if ((options->flags & 0x8u) != 0) {
                const char *text = ZUB_JovaStringCommPath(static_cast<int32_t>(options->array_comm_path));
                if (text == nullptr)
                    return refuse(kRcTableText);
                cmd.lit(" -arraycommpath ").lit(text);
            }
        }
        cmd.lit(" -o");
        static const Rows rows = {kSetPathRows, sizeof kSetPathRows / sizeof kSetPathRows[0]};
        return run_path_op(ccb, name, rows, cmd);
    });
}

int ZUB_CilPortRemoveHBA_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_SG_HBA *hba)
{
    static const char name[] = "ZUB_CilPortRemoveHBA_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        std::string initiator;
        if (ccb == nullptr || !initiator_text(ccb, hba, &initiator)) {
            op_trace_failure(name, kRcUsage, kTraceOpError);
            return kRcUsage;
        }
        Line cmd;
        cmd.lit("port -removeHBA -hbauid ").word(initiator.c_str()).lit(" -o");
        static const Rows rows = {kRemoveHbaRows, sizeof kRemoveHbaRows / sizeof kRemoveHbaRows[0]};
        return run_path_op(ccb, name, rows, cmd);
    });
}

} // extern "C"
