// zubjova_agent.cpp - the agent and SP identity query ("getagent") with its
// output parser and the fall-back to the other secure port.
//
// Kept as the CLI layer works: the switched port stays in the control block
// (0 or 443 -> 2163, 2163 -> 443, any other -> 0), and a second run is never
// followed by a third.

#include <cstdlib>
#include <cstring>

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

constexpr int kLineStart = 2048;
constexpr int kRcLineBuffer = -16350;
constexpr int kRcRefused = -17116;
constexpr int kRcExchange = -17117;
constexpr int kRcNoInfo = -16000;
constexpr uint32_t kSecureBit = 0x4u;
const char kName[] = "ZUB_CilGetAgent_na";

struct AgentParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_AGENT *recs = nullptr;
    int count = 0;
    int status = 0;
    int result = 0;
    unsigned char nodata = 0;
};

void read_u32(AgentParse &p, char *value, uint32_t *out)
{
    char *cursor = value;
    uint32_t v = 0;
    p.result = cilStrInt(p.ccb, &cursor, &v);
    *out = v;
}

void drop_newest(AgentParse &p)
{
    if (p.count == 0)
        return;
    T_ZUB_CIL_AGENT *last = &p.recs[p.count - 1];
    std::free(last->model_text);
    last->model_text = nullptr;
    if (p.count > 1) {
        p.status = cilRealloc(reinterpret_cast<void **>(&p.recs), p.count, p.count - 1, sizeof(T_ZUB_CIL_AGENT));
        if (p.status == 0)
            --p.count;
        return;
    }
    std::free(p.recs);
    p.recs = nullptr;
    p.count = 0;
}

// The field rows, for the current record. Answers whether the line was one.
bool field_line(AgentParse &p, char *line)
{
    T_ZUB_CIL_AGENT *r = p.count > 0 ? &p.recs[p.count - 1] : nullptr;
    char *v = nullptr;
    if ((v = after_label(line, "SCSI Id: ")) != nullptr) {
        if (r != nullptr)
            read_u32(p, v, &r->scsi_id);
    } else if (cilFindSubstring(line, "This agent currently is not managing any device") != nullptr) {
        drop_newest(p);
    } else if ((v = after_label(line, "Node: ")) != nullptr) {
        if (r != nullptr)
            copy_bounded(r->node, sizeof r->node, v);
    } else if ((v = after_label(line, "Signature: ")) != nullptr) {
        if (r != nullptr)
            read_u32(p, v, &r->signature);
    } else if ((v = after_label(line, "Revision: ")) != nullptr) {
        if (r != nullptr)
            copy_bounded(r->revision, sizeof r->revision, v);
    } else if ((v = after_label(line, "Model: ")) != nullptr) {
        if (r != nullptr) {
            r->model = cilStrEnum(p.ccb, v, cilStrModelNum);
            std::free(r->model_text);
            r->model_text = ::strdup(v);
            if (r->model_text == nullptr)
                p.status = ZUB_CALLOC_FAILURE;
        }
    } else if ((v = after_label(line, "Model Type: ")) != nullptr) {
        if (r != nullptr)
            r->model_type = cilStrEnum(p.ccb, v, cilStrModelType);
    } else if ((v = after_label(line, "Prom Rev: ")) != nullptr) {
        if (r != nullptr)
            copy_bounded(r->prom_revision, sizeof r->prom_revision, v);
    } else if ((v = after_label(line, "SP Memory: ")) != nullptr) {
        if (r != nullptr)
            read_u32(p, v, &r->sp_memory);
    } else if ((v = after_label(line, "Serial No: ")) != nullptr) {
        if (r != nullptr)
            copy_bounded(r->serial, sizeof r->serial, v);
    } else if ((v = after_label(line, "SP Identifier: ")) != nullptr) {
        if (r != nullptr)
            r->sp = cilStrEnum(p.ccb, v, cilStrSp1);
    } else if ((v = after_label(line, "Cabinet: ")) != nullptr) {
        if (r != nullptr)
            r->cabinet = cilStrEnum(p.ccb, v, cilStrSpType);
    } else {
        return false;
    }
    return true;
}

void agent_line(AgentParse &p, char *line)
{
    const bool secure = (p.ccb->interface_mask & kSecureBit) != 0;
    if (secure && cilFindSubstring(line, "Management Server - Feature software is not installed") != nullptr)
        p.status = ZUB_CIL_RC_NOT_AVAILABLE; // the rows below are still asked
    if (secure && cilFindSubstring(line, "rror occurred because connection refused") != nullptr) {
        p.status = kRcRefused;
        return;
    }
    char *v = nullptr;
    if ((v = after_label(line, "Agent Rev: ")) != nullptr) {
        const int rc = cilRealloc(reinterpret_cast<void **>(&p.recs), p.count, p.count + 1, sizeof(T_ZUB_CIL_AGENT));
        if (rc != 0) {
            p.status = rc;
            return;
        }
        copy_bounded(p.recs[p.count].agent_revision, sizeof p.recs[p.count].agent_revision, v);
        ++p.count;
        return;
    }
    if (cilFindSubstring(line, "Name:") != nullptr || cilFindSubstring(line, "Desc:") != nullptr ||
        cilFindSubstring(line, "Peer Signature:") != nullptr)
        return;
    if (field_line(p, line))
        return;
    static const struct {
        const char *text;
        int code;
        bool status;
    } kMessages[] = {
        {"uthentication failed. Possible reasons for failure are invalid security file", kRcPrivilege, false},
        {"User connect attempt timed out", kRcTimedOut, true},
        {"Unable to obtain storage system information", kRcNoInfo, false},
        {"Unsupported subsystem", kRcNoInfo, false},
        {"Cannot access device", kRcCannotAccess, false},
    };
    for (const auto &m : kMessages) {
        if (cilFindSubstring(line, m.text) == nullptr)
            continue;
        (m.status ? p.status : p.result) = m.code;
        p.nodata = 0;
        return;
    }
    if (parseCommonErrors(p.ccb, line, &p.status, &p.result, &p.nodata) != 0)
        return;
    if (p.result == 0) {
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s read the following unknown line:", kName);
        tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
    }
}

int *port_of(T_ZUB_CCB *ccb) { return ccb->sp_index == 1 ? &ccb->sp_b_port : &ccb->sp_a_port; }

int alternative_port(int port)
{
    if (port == 0 || port == 443)
        return 2163;
    if (port == 2163)
        return 443;
    return 0;
}

} // namespace

int GetAgentOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_AGENT **records, int32_t *count,
                         int mode)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *records = nullptr;
    *count = 0;
    int size = kLineStart;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (line == nullptr)
        return kRcLineBuffer;
    AgentParse p{ccb};
    char *cursor = text;
    int end = 0;
    while (end == 0 && p.status == 0) {
        const int rc = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, mode);
        if (rc != 0) {
            p.status = rc;
            p.result = rc;
            break;
        }
        if (line[0] != '\0')
            agent_line(p, line);
    }
    std::free(line);
    if (p.result != 0 || p.status != 0) {
        ZUB_CilFreeAgent(ccb, p.recs, p.count);
        return p.result != 0 ? p.result : p.status;
    }
    *records = p.recs;
    *count = p.count;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" int ZUB_CilGetAgent_na(T_ZUB_CCB *ccb, void **records, int32_t *count, int32_t)
{
    return zub::framed(kName, __FILE__, __LINE__, [&]() -> int {
        if (records != nullptr)
            *records = nullptr;
        if (count != nullptr)
            *count = 0;
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (ccb->sp_index < 0 || ccb->sp_index > 1)
            return ZUB_BAD_PARMS;
        int *port = port_of(ccb);
        const int other = alternative_port(*port);
        OpDesc op;
        op.name = kName;
        op.poll = Poll::sp_off;
        Line cmd;
        cmd.lit("getagent");

        RunOut run;
        T_ZUB_CIL_AGENT *recs = nullptr;
        int32_t n = 0;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0) {
            *port = other;
            rc = op_execute(ccb, op, cmd, &run);
            if (rc != 0)
                return rc;
            rc = GetAgentOutputParser(ccb, run.text, run.stream, &recs, &n, run.kind);
        } else {
            rc = GetAgentOutputParser(ccb, run.text, run.stream, &recs, &n, run.kind);
            if (rc == kRcRefused || rc == kRcTimedOut || rc == kRcExchange) {
                op_release(ccb, &run);
                *port = other;
                rc = op_execute(ccb, op, cmd, &run);
                if (rc != 0)
                    return rc;
                rc = GetAgentOutputParser(ccb, run.text, run.stream, &recs, &n, run.kind);
            }
        }
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, 0);
        }
        if (rc != 0) {
            op_trace_failure(kName, rc, kTraceOpError);
            ZUB_CilFreeAgent(ccb, recs, n);
            return rc;
        }
        *records = recs;
        *count = n;
        return 0;
    });
}
