// zubjovan_admin_flash.cpp - the locate lights of I/O ports, I/O modules
// and disk enclosures ("flash -ioport", "flash -iomodule", "flashleds").

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_admin_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcFlashBad = -16070;

const MsgRow kFlashRows[] = {
    // The CLI echoes the new state: it clears an earlier error.
    {"OFF", 0, msg_code},
    {"ON", 0, msg_code},
    {"Invalid Enclosure number", kRcFlashBad, msg_code},
    {"Invalid Bus number", kRcFlashBad, msg_code},
    {"I/O Port is not found", kRcFlashBad, msg_code},
    {"I/O Module is not found", kRcFlashBad, msg_code},
    {"I/O module is empty", kRcFlashBad, msg_code},
    {"Cannot access device", kRcFlashBad, msg_code},
    {"Too many parameters", kRcFlashBad, msg_code},
    {"Too few parameters", kRcFlashBad, msg_code},
    {"SP not found", kRcSpNotFound, msg_code},
};

int flash(T_ZUB_CCB *ccb, const char *name, FlashWhat what, bool on, const void *target)
{
    if (isValidVersion(ccb, 0) != 1) {
        op_trace_failure(name, kRcOldCli, kTraceOpGate);
        return kRcOldCli;
    }
    Line cmd;
    int rc = build_flash(what, on, static_cast<const T_ZUB_CIL_FLASH_TARGET *>(target), &cmd);
    if (rc != 0) {
        op_trace_failure(name, rc, kTraceOpError);
        return rc;
    }
    OpDesc op;
    op.name = name;
    op.poll = Poll::change;
    RunOut run;
    rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    const int parsed = FlashControlOutputParser(ccb, run.text, run.stream, run.kind);
    int code = 0;
    if (run.kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run.text);
    } else {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run.stream, parsed, &exit_status) != 0 && parsed == 0) {
            code = check_and_set_for_signals(exit_status, 0);
            if (code != 0)
                op_trace_failure(name, code, kTraceOpError);
        }
    }
    return code != 0 ? code : parsed;
}

} // namespace

int build_flash(FlashWhat what, bool on, const T_ZUB_CIL_FLASH_TARGET *target, Line *cmd)
{
    if (target == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const char *state = on ? " on" : " off";
    switch (what) {
    case FlashWhat::port: {
        const T_ZUB_CIL_FLASH_PORT *p = target->port;
        if (p == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Any other kind would leave an empty command, and an empty command
        // starts the CLI bare.
        if (target->port_kind < 2 || target->port_kind > 5)
            return ZUB_CIL_RC_BAD_VALUE;
        cmd->lit("flash -ioport");
        switch (target->port_kind) {
        case 2:
            cmd->litf(" -fe %u", p->front_end_port);
            break;
        case 3:
            cmd->litf(" -be %u", p->back_end_port);
            break;
        case 4:
            if (p->on_board == 1)
                cmd->litf(" -pslotid \"onboard\" -pportid %u", p->port_id);
            else
                cmd->litf(" -pslotid %u -pportid %u", p->slot_id, p->port_id);
            break;
        default:
            cmd->lit(" -byusage duplivex");
            break;
        }
        break;
    }
    case FlashWhat::module: {
        const T_ZUB_CIL_FLASH_MODULE *m = target->module;
        if (m == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        cmd->lit("flash -iomodule");
        if (m->module_kind == 2)
            cmd->lit(" \"onboard\"");
        else if (m->module_kind == 3)
            cmd->lit(" \"basemodule\"");
        else
            cmd->litf(" %u", m->module);
        break;
    }
    case FlashWhat::enclosure: {
        const T_ZUB_CIL_FLASH_ENCLOSURE *e = target->enclosure;
        if (e == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        cmd->litf("flashleds -e %u -b %u", e->enclosure, e->bus);
        break;
    }
    }
    cmd->lit(state);
    return 0;
}

int FlashControlOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind)
{
    int status = 0;
    int result = 0;
    const bool have_buffer = for_each_answer_line(
        ccb, text, stream, kind, &status,
        [&](char *line) {
            const int row = op_match(kFlashRows, sizeof kFlashRows / sizeof kFlashRows[0], line);
            if (row >= 0) {
                result = kFlashRows[row].code;
                return;
            }
            unsigned char no_data = 0;
            int common_status = 0;
            if (parseCommonErrors(ccb, line, &common_status, &result, &no_data) == 1) {
                if (no_data == 1)
                    result = ZUB_CIL_RC_NO_DATA;
                if (common_status != 0)
                    status = common_status;
                return;
            }
            tracef(kTraceOpError, __FILE__, __LINE__, "FlashControlOutputParser read the following unknown line:");
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        },
        [] { return false; });
    if (!have_buffer)
        return -16350;
    return result != 0 ? result : status;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

#define ZUB_CIL_FLASH_OP(stem, what, on)                                                             \
    int ZUB_Cil##stem##_na(T_ZUB_CCB *ccb, void *target)                                            \
    {                                                                                                \
        static const char name[] = "ZUB_Cil" #stem "_na";                                            \
        return zub::framed(name, __FILE__, __LINE__, [&] { return flash(ccb, name, what, on, target); }); \
    }

ZUB_CIL_FLASH_OP(FlashIOPortOn, FlashWhat::port, true)
ZUB_CIL_FLASH_OP(FlashIOPortOff, FlashWhat::port, false)
ZUB_CIL_FLASH_OP(FlashIOModuleOn, FlashWhat::module, true)
ZUB_CIL_FLASH_OP(FlashIOModuleOff, FlashWhat::module, false)
ZUB_CIL_FLASH_OP(FlashLedsOn, FlashWhat::enclosure, true)
ZUB_CIL_FLASH_OP(FlashLedsOff, FlashWhat::enclosure, false)

#undef ZUB_CIL_FLASH_OP

} // extern "C"
