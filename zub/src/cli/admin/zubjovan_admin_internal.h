/*
 * zubjovan_admin_internal.h - the administration commands of the
 * midrange-array CLI layer: management-server users and the CLI security
 * file, array and SP control, locate lights. Builders are apart from the
 * runs so that the tests see the command lines.
 */
#ifndef ZUBJOVAN_ADMIN_INTERNAL_H
#define ZUBJOVAN_ADMIN_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zub/zub_cil_records.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

/* The longest user-change command the CLI is given (its text as written,
 * quotes included); a longer request is refused before anything runs. */
constexpr size_t kUserChangeMax = 511;

/* "security -o ..." of a user change: 0, or -16004 (kind 0, or a text
 * longer than kUserChangeMax). */
int build_user_change(int32_t kind, const T_ZUB_CIL_USER_INFO *user, Line *cmd);

/* The message rows of the user change, in their order. */
const MsgRow *user_change_rows(size_t *count);

/* ---- control commands ---- */

/* The longest composed control command. */
constexpr size_t kCommandMax = 511;

enum CtlKind : uint8_t {
    ctl_code = 0,    /* result := code, no-data flag := 0 */
    ctl_success = 1, /* result := 0, no-data flag left */
    ctl_skip = 2,    /* neither coded, offered to the common lines nor traced */
};
struct CtlRow {
    const char *text;
    int code;
    CtlKind kind;
};
/* How a control operation reads what no row takes, and its precedence. */
enum class CtlStyle : uint8_t {
    plain,   /* unknown lines traced as errors; the frame's precedence */
    debug,   /* unknown lines at the debug level, one header per run */
    keep_code,  /* the frame's, except that the no-data flag gives -16027 only while no code is found */
    debug_each, /* unknown lines at the debug level, each after its header */
    confirm, /* unknown lines at the debug level while the answer file is fed, else as gate errors; a
              * reader error wins over the no-data flag, which wins over the code found */
};
struct CtlOp {
    const char *name;
    const CtlRow *rows;
    size_t row_count;
    CtlStyle style;
};
enum class CtlId {
    reset_bus, cache_card, uuid_base, stats_clear, alpa, network, set_loop, shutdown, reboot, log_clear,
    firmware, register_host, sp_time, failover, behavior, array_name, cache_change, sp_cache, sw_install,
    sw_commit, sw_revert, sw_clear, agent_write, agent_read, agent_change, count
};
/* The inputs of every control command (each reads its own). */
struct CtlArgs {
    uint32_t base = 0, port = 0, alpa = 0;
    int32_t sp = 0, loop = 0, failover = 0, both = 0;
    const T_ZUB_CIL_SP_NETWORK_INFO *network = nullptr;
    const char *file = nullptr; /* firmware file, or the host to register */
    int disk_count = 0;     /* or the count of package names */
    char **disks = nullptr; /* or the package (file) names */
    int flags = 0;
    int32_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
    int32_t mode = 0; /* failover mode, behaviour mode, write-cache state */
    const T_ZUB_CIL_CACHE_INFO *cache = nullptr;
    const char *host = nullptr; /* agent host: the SP address of the run when not empty */
    const T_ZUB_CIL_AGENT_CONFIG_CHANGE *agent = nullptr;
};

/* Does the CLI or the array want its confirmation from the answer file
 * (CLI 6.03 or older, array 6.3.255 or older)? */
bool wants_answer_file(T_ZUB_CCB *ccb);
const CtlOp &ctl_op(CtlId id);
/* The command of a control operation after its checks: 0, or the code of
 * the failed check (nothing is to run). */
int build_ctl(CtlId id, T_ZUB_CCB *ccb, const CtlArgs &args, Line *cmd);
/* The line loop, close and trace of a control operation over one answer. */
int ctl_read(T_ZUB_CCB *ccb, const CtlOp &op, RunOut *run);

/* What a locate command lights. */
enum class FlashWhat { port, module, enclosure };

/* The locate command of a target: 0, -16015 (target or its sub-record
 * missing) or -16004 (a port kind outside 2..5). */
int build_flash(FlashWhat what, bool on, const T_ZUB_CIL_FLASH_TARGET *target, Line *cmd);

/* Reads the whole answer of one locate command (released by the caller):
 * the result when non-zero, else the reader's status. */
int FlashControlOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int kind);

} // namespace cil
} // namespace zub

#endif
