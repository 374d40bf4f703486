/*
 * zubjovan_snap_internal.h - what the snapshot and remote-mirror change
 * operations share: message tables with their own row actions, the quoting
 * check of caller texts, and the host snapshot utility's two operations
 * (no registry row names them).
 */
#ifndef ZUBJOVAN_SNAP_INTERNAL_H
#define ZUBJOVAN_SNAP_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zubjovan_frame_internal.h"

extern "C" {
int ZUB_CilPelvikDeactivate_na(T_ZUB_CCB *ccb, const char *session_name, const char *device_name);
int ZUB_CilCloneActivate_na(T_ZUB_CCB *ccb);
}

namespace zub {
namespace cil {

/* What a row of these tables does (zubjovan_snap.def tells each). */
enum class SnapAct : uint8_t { known, ignore, flag, flag_if_none, clear, traced };

struct SnapMsg {
    int table;
    const char *text;
    int code;
    SnapAct act;
};

/* The tables, each named after its operation. */
enum SnapTable : int {
    snap_start,
    snap_stop,
    snap_rollback,
    snap_rate,
    snap_create,
    snap_change,
    snap_activate,
    snap_deactivate,
    snap_remove,
    snap_chunk,
    snap_rmlun,
    snap_addlun,
    snap_pdeactivate,
    snap_clone,
    snap_mcreatelog,
    snap_mfreelog,
    snap_menablepath,
    snap_mdisablepath,
    snap_mdestroy,
    snap_mdeactivate,
    snap_mactivate,
    snap_mcreate,
    snap_mchange,
    snap_kcreate,
    snap_kattr,
    snap_kdelete,
    snap_kcopy,
    snap_krestore,
    snap_kattach,
    snap_kdetach,
    snap_gcreate,
    snap_gattr,
    snap_gcontrol,
    snap_gdelete,
    snap_mpattach,
    snap_mpdetach,
    snap_table_count
};

/* The rows of one table in test order; count set. */
const SnapMsg *snap_rows(int table, size_t *count);

/* The frame hook of a table: context is a SnapTable cast to a pointer. */
bool snap_line(void *context, char *line, LineState *state);
inline void *snap_context(int table) { return reinterpret_cast<void *>(static_cast<intptr_t>(table)); }

/* A change operation over a table: forced poll, the table asked first,
 * the rest of the frame as the pattern has it. */
OpDesc snap_op(const char *name, int table);

/* A caller text that goes through the double-quote escape: 0 when its
 * escaped form fits 512 bytes, else -17150 (too long) or -16027 (any other
 * failure, an absent text among them) after the error trace
 * "Failed to quote <what> <text> - qemStrEscape_c failed with <code>". */
int quote_check(const char *what, const char *text);

/* The 47-character text of a 16-byte identifier. */
std::string uid_text(T_ZUB_CCB *ccb, const uint8_t *uid);

/* "<name> failed with status <rc>" (no parentheses). */
void op_trace_failure_bare(const char *name, int rc);

} // namespace cil
} // namespace zub

#endif
