// zubjovau_snaplist_pelvik.cpp - activation of a snapshot session on this
// host with the host snapshot utility ("activate -s"), which answers with
// the host devices the session now shows on.

#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_snap_internal.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcNoSession = -16015;

struct Row {
    const char *text;
    int code;
};

// Messages of the utility and their codes, in test order.
const Row kMessages[] = {
    {"Session not found in session list", -16013},
    {"Session name does not exist", -16013},
    {"Session does not exist", -16013},
    {"Cannot access device", -16025},
    {"Unable to activate Snapshot", -16033},
    {"Snapshot is already active", -16033},
    {"Snapshot does not exist", -16031},
    {"Too many sessions for this snapshot", -16035},
    {"Snapshot and session are not associated", -16036},
    {"Syntax:", -16016},
    {"not able to assign a drive letter", -16049},
    {"No devices matching", -16050},
    {"No devices can be activated with this session name", -16062},
};

struct ActivateParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_PELVIK_DEVICE_NAME *names = nullptr;
    uint32_t count = 0;
    bool collecting = false;
    ListRead st;

    void add(const char *name)
    {
        T_ZUB_CIL_PELVIK_DEVICE_NAME *d = grow_record(&names, count);
        if (d == nullptr) {
            st.status = ZUB_CALLOC_FAILURE;
            st.stop = true;
            return;
        }
        ++count;
        copy_bounded(d->name, sizeof d->name, name);
    }

    void line(char *line)
    {
        for (const Row &r : kMessages)
            if (op_found(line, r.text)) {
                st.result = r.code;
                st.no_data = 0;
                return;
            }
        if (op_found(line, "Scanning for new devices") ||
            op_found(line, "Incompatible revision detected.  Executing older revision."))
            return;
        if (op_found(line, "Attempting to start session")) {
            collecting = true;
            st.no_data = 0;
            return;
        }
        if (char *at = cilFindSubstring(line, "Activated session ")) {
            if (char *dev = cilFindSubstring(at, "on device ")) {
                add(dev + std::strlen("on device "));
                st.no_data = 0;
            }
            return;
        }
        if (op_found(line, "Block numbers") || op_found(line, "Started session") ||
            op_found(line, "has been activated")) {
            collecting = false;
            st.no_data = 0;
            return;
        }
        if (collecting) {
            add(line);
            st.no_data = 0;
            return;
        }
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 && st.result == 0) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", "ZUB_CilPelvikActivate_na");
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            st.no_data = 1;
        }
    }
};

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilPelvikActivate_na(T_ZUB_CCB *ccb, const char *session_name, const char *device_name, int32_t *count,
                             T_ZUB_CIL_PELVIK_DEVICE_NAME **names)
{
    static const char name[] = "ZUB_CilPelvikActivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        auto failed = [&](int rc) {
            tracef(kTraceOpGate, __FILE__, __LINE__, "%s failed with status %d", name, rc);
            return rc;
        };
        if (ccb == nullptr || count == nullptr || names == nullptr)
            return failed(ZUB_CIL_RC_NULL_ARG);
        if (session_name == nullptr)
            return failed(kRcNoSession);
        int rc = quote_check("argument session_name", session_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("activate -s").lit(" ").word(session_name);
        if (device_name != nullptr && device_name[0] != '\0') {
            rc = quote_check("argument device_name", device_name);
            if (rc != 0)
                return rc;
            cmd.lit(" -o ").word(device_name);
        }
        // The next array CLI run on either SP polls, whatever happens here.
        poll_store(&ccb->poll_request[0], 1);
        poll_store(&ccb->poll_request[1], 1);
        OpDesc op;
        op.name = name;
        op.poll = Poll::change;
        op.program = "pelvik";
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        ActivateParse p;
        p.ccb = ccb;
        const bool in_text = run.kind == ZUB_CIL_SOURCE_TEXT;
        if (!read_listing(ccb, in_text ? run.text : nullptr, run.stream, in_text ? 1 : 0, &p.st,
                          [&](char *line, int) { p.line(line); })) {
            op_release(ccb, &run);
            return kRcListLineBuffer;
        }
        if (in_text || run.stream == nullptr) {
            std::free(run.text);
        } else {
            std::free(run.text);
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, p.st.status, &exit_status) != 0 && p.st.status == 0)
                p.st.result = check_and_set_for_signals(exit_status, p.st.result);
        }
        run = RunOut();
        if (p.st.no_data == 1)
            p.st.result = ZUB_CIL_RC_NO_DATA;
        if (p.st.result != 0) {
            (void)ZUB_CilFreePelvikPdevnames(ccb, p.names);
            return failed(p.st.result);
        }
        *names = p.names;
        *count = static_cast<int32_t>(p.count);
        return p.st.status;
    });
}

} // extern "C"
