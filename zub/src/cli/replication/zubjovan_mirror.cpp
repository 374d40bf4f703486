// zubjovan_mirror.cpp - the remote-mirror change operations ("duplivex"):
// the write-intent log, the path to a remote array, and creating, changing,
// destroying, activating and deactivating a mirror. Arrays from 6.7.0 on
// no longer offer them.

#include <cstring>
#include <string>

#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjovan_snap_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kNoMirrorsFrom = 0x60700u;
constexpr int kRcBadFlag = -16028;
constexpr int kRcOutOfRange = -16004;
constexpr int kSync = 2;
constexpr int kAsync = 3;

// The common refusal of arrays that have left the feature behind.
bool offered(T_ZUB_CCB *ccb, const char *name)
{
    if (ccb->array_revision < kNoMirrorsFrom)
        return true;
    op_trace_failure(name, ZUB_CIL_RC_NOT_AVAILABLE, kTraceOpError);
    return false;
}

int refuse(const char *name, int rc)
{
    op_trace_failure(name, rc, kTraceOpError);
    return rc;
}

struct PathContext {
    const char *own = nullptr;
    const char *remote = nullptr;
};

// The path lines: the table, then the line naming both ends (either order)
// and "ENABLED", both known without a code.
bool path_line(void *context, char *line, LineState *st)
{
    if (snap_line(snap_context(snap_menablepath), line, st))
        return true;
    const auto *p = static_cast<const PathContext *>(context);
    if (op_found(line, " to ") && p->own != nullptr) {
        std::string a = std::string(p->own) + " to " + p->remote;
        std::string b = std::string(p->remote) + " to " + p->own;
        pack_text(&a);
        pack_text(&b);
        if (a == line || b == line) {
            st->unexplained = 0;
            return true;
        }
        return false;
    }
    if (op_found(line, "ENABLED")) {
        st->unexplained = 0;
        return true;
    }
    return false;
}

bool images_ok(int32_t kind, int32_t images)
{
    if (kind == kSync)
        return images >= -2 && images <= 2;
    if (kind == kAsync)
        return images >= -2 && images <= 1;
    return false;
}

// Options shared by create and change, after the names.
void common_options(Line *cmd, int32_t kind, int32_t delay, int32_t images)
{
    if (kind == kSync && delay == -1)
        cmd->lit(" -syncdelay disable");
    else if (kind == kSync && delay >= 0)
        cmd->litf(" -syncdelay %d", delay);
    if (images == -1)
        cmd->lit(" -requiredimages all");
    else if (images >= 0)
        cmd->litf(" -requiredimages %d", images);
}

void poll_both(T_ZUB_CCB *ccb)
{
    poll_store(&ccb->poll_request[0], 1);
    poll_store(&ccb->poll_request[1], 1);
}

int run_id_op(T_ZUB_CCB *ccb, const char *name, int table, const uint8_t *id, const char *verb, const char *tail)
{
    if (!offered(ccb, name))
        return ZUB_CIL_RC_NOT_AVAILABLE;
    if (id == nullptr)
        return refuse(name, ZUB_CIL_RC_NULL_ARG);
    Line cmd;
    cmd.lit(verb).lit(" ").lit(uid_text(ccb, id)).lit(tail);
    return op_run(ccb, snap_op(name, table), cmd);
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilMirrorCreateLog_na(T_ZUB_CCB *ccb, int32_t sp_a_lun, int32_t sp_b_lun, uint8_t unbind)
{
    static const char name[] = "ZUB_CilMirrorCreateLog_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (unbind > 1)
            return refuse(name, kRcBadFlag);
        Line cmd;
        cmd.litf("duplivex -allocatelog -spA %d -spB %d %s", sp_a_lun, sp_b_lun, unbind == 1 ? "-unbind" : "");
        return op_run(ccb, snap_op(name, snap_mcreatelog), cmd);
    });
}

int ZUB_CilMirrorFreeLog_na(T_ZUB_CCB *ccb, uint8_t unbind)
{
    static const char name[] = "ZUB_CilMirrorFreeLog_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (unbind > 1)
            return refuse(name, kRcBadFlag);
        Line cmd;
        cmd.lit(unbind == 1 ? "duplivex -deallocatelog -unbind  -o" : "duplivex -deallocatelog   -o");
        return op_run(ccb, snap_op(name, snap_mfreelog), cmd);
    });
}

int ZUB_CilMirrorEnablePath_na(T_ZUB_CCB *ccb, const char *remote_array)
{
    static const char name[] = "ZUB_CilMirrorEnablePath_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (remote_array == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("duplivex -enablepath ").word(remote_array);
        // Without an SP address of its own the block cannot tell its own
        // path line: such lines go on to the common errors.
        PathContext context;
        context.own = ccb->sp_address;
        context.remote = remote_array;
        OpDesc op = snap_op(name, snap_menablepath);
        op.hook = path_line;
        op.hook_context = &context;
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilMirrorDisablePath_na(T_ZUB_CCB *ccb, const char *remote_array)
{
    static const char name[] = "ZUB_CilMirrorDisablePath_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (remote_array == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("duplivex -disablepath ").word(remote_array).lit(" -o");
        return op_run(ccb, snap_op(name, snap_mdisablepath), cmd);
    });
}

int ZUB_CilMirrorCreate_na(T_ZUB_CCB *ccb, const char *mirror_name, int32_t lun, const char *description,
                           int32_t sync_delay, int32_t required_images, uint8_t use_log, int32_t kind, int32_t)
{
    static const char name[] = "ZUB_CilMirrorCreate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (mirror_name == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        if (kind != kAsync && use_log > 1)
            return refuse(name, kRcBadFlag);
        if (!images_ok(kind, required_images) || sync_delay < -2)
            return refuse(name, kRcOutOfRange);
        int rc = quote_check("argument mirror_name", mirror_name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.lit("duplivex -create -name ").word(mirror_name).litf(" -lun %d", lun);
        poll_both(ccb);
        if (description != nullptr && description[0] != '\0') {
            rc = quote_check("argument description", description);
            if (rc != 0)
                return rc;
            cmd.lit(" -description ").word(description);
        }
        common_options(&cmd, kind, sync_delay, required_images);
        if (kind == kSync && use_log == 1)
            cmd.lit(" -usewriteintentlog");
        cmd.lit(" -o");
        return op_run(ccb, snap_op(name, snap_mcreate), cmd);
    });
}

int ZUB_CilMirrorChange_na(T_ZUB_CCB *ccb, const uint8_t *mirror_id, const char *new_name, const char *description,
                           int32_t sync_delay, int32_t required_images, int32_t use_log, int32_t kind, int32_t)
{
    static const char name[] = "ZUB_CilMirrorChange_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (mirror_id == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        if ((kind != kAsync && (use_log < -1 || use_log > 1)) || !images_ok(kind, required_images) ||
            sync_delay < -2)
            return refuse(name, kRcOutOfRange);
        Line cmd;
        cmd.lit("duplivex -change -mirroruid ").lit(uid_text(ccb, mirror_id));
        poll_both(ccb);
        if (new_name != nullptr && new_name[0] != '\0') {
            int rc = quote_check("argument new_name", new_name);
            if (rc != 0)
                return rc;
            cmd.lit(" -newname ").word(new_name);
        }
        if (description != nullptr && description[0] != '\0') {
            int rc = quote_check("argument description", description);
            if (rc != 0)
                return rc;
            cmd.lit(" -description ").word(description);
        }
        common_options(&cmd, kind, sync_delay, required_images);
        if (kind == kSync && (use_log == 0 || use_log == 1))
            cmd.litf(" -usewriteintentlog %d", use_log);
        cmd.lit(" -o");
        return op_run(ccb, snap_op(name, snap_mchange), cmd);
    });
}

int ZUB_CilMirrorDestroy_na(T_ZUB_CCB *ccb, const uint8_t *mirror_id, uint8_t force, int32_t)
{
    static const char name[] = "ZUB_CilMirrorDestroy_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        return run_id_op(ccb, name, snap_mdestroy, mirror_id, "duplivex -destroy -mirroruid ",
                         force == 1 ? " -orphan -o" : " -o");
    });
}

int ZUB_CilMirrorDeactivate_na(T_ZUB_CCB *ccb, const uint8_t *mirror_id)
{
    static const char name[] = "ZUB_CilMirrorDeactivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        return run_id_op(ccb, name, snap_mdeactivate, mirror_id, "duplivex -deactivate -mirroruid ", " -o");
    });
}

int ZUB_CilMirrorActivate_na(T_ZUB_CCB *ccb, const uint8_t *mirror_id)
{
    static const char name[] = "ZUB_CilMirrorActivate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (!offered(ccb, name))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        if (mirror_id == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("duplivex -activate -mirroruid  ").lit(uid_text(ccb, mirror_id));
        OpDesc op = snap_op(name, snap_mactivate);
        // A signal counts only when no line set a result.
        op.close = Close::into_status;
        return op_run(ccb, op, cmd);
    });
}

} // extern "C"
