// zubjovan_ktz.cpp - the pool-snapshot change operations ("snap") and those
// of snapshot consistency groups ("snap -group") and mount points ("lun
// -attach", "lun -detach"). Every caller text is one word of the command.

#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjovan_snap_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcOutOfRange = -16004;

int refuse(const char *name, int rc)
{
    op_trace_failure(name, rc, kTraceOpError);
    return rc;
}

// " <option> <text>" after the escape's length check.
int quoted(Line *cmd, const char *option, const char *what, const char *text)
{
    int rc = quote_check(what, text);
    if (rc != 0)
        return rc;
    cmd->lit(" ").lit(option).lit(" ").word(text);
    return 0;
}

const char *yes_no(int32_t choice) { return choice == 1 ? "yes" : choice == 2 ? "no" : nullptr; }

int retention(Line *cmd, const T_ZUB_CIL_KTZ_SNAP_RETENTION *r)
{
    if (r == nullptr)
        return 0;
    static const char kUnits[] = "hdmy";
    if (r->unit < 1 || r->unit > 4)
        return kRcOutOfRange;
    cmd->litf(" -keepFor %d%c", r->value, kUnits[r->unit - 1]);
    return 0;
}

// The options create and modify share, in their order.
int snapshot_options(Line *cmd, const char *name, const char *description,
                     const T_ZUB_CIL_KTZ_SNAP_RETENTION *keep, int32_t auto_delete, int32_t read_write)
{
    int rc = 0;
    if (name != nullptr && (rc = quoted(cmd, "-name", "argument name", name)) != 0)
        return rc;
    if (description != nullptr && (rc = quoted(cmd, "-descr", "argument description", description)) != 0)
        return rc;
    if ((rc = retention(cmd, keep)) != 0)
        return rc;
    if (const char *w = yes_no(auto_delete))
        cmd->lit(" -allowAutoDelete ").lit(w);
    if (const char *w = yes_no(read_write))
        cmd->lit(" -allowReadWrite ").lit(w);
    return 0;
}

// "-res m1,m2,...": the members joined as one word.
void member_list(Line *cmd, uint32_t count, const char *const *members)
{
    if (count == 0 || members == nullptr)
        return;
    std::string joined;
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0)
            joined += ',';
        joined += members[i] != nullptr ? members[i] : "";
    }
    cmd->lit(" -res ").word(joined.c_str());
}

int run(T_ZUB_CCB *ccb, const char *name, int table, const Line &cmd)
{
    return op_run(ccb, snap_op(name, table), cmd);
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilKTZSnapCreate_na(T_ZUB_CCB *ccb, const void *request)
{
    static const char name[] = "ZUB_CilKTZSnapCreate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *r = static_cast<const T_ZUB_CIL_KTZ_SNAP_CREATE *>(request);
        if (r == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -create");
        int rc = quoted(&cmd, "-res", "argument resource", r->resource);
        if (rc != 0)
            return rc;
        if (r->resource_type == 1)
            cmd.lit(" -resType LUN");
        else if (r->resource_type == 2)
            cmd.lit(" -resType CG");
        else if (r->resource_type != 0)
            return kRcOutOfRange;
        rc = snapshot_options(&cmd, r->name, r->description, r->retention, r->allow_auto_delete,
                              r->allow_read_write);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        return run(ccb, name, snap_kcreate, cmd);
    });
}

int ZUB_CilKTZSnapAttrSet_na(T_ZUB_CCB *ccb, const char *snapshot_id, const void *attributes)
{
    static const char name[] = "ZUB_CilKTZSnapAttrSet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *a = static_cast<const T_ZUB_CIL_KTZ_SNAP_ATTR *>(attributes);
        if (snapshot_id == nullptr || a == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -modify");
        int rc = quoted(&cmd, "-id", "argument id", snapshot_id);
        if (rc == 0)
            rc = snapshot_options(&cmd, a->name, a->description, a->retention, a->allow_auto_delete,
                                  a->allow_read_write);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        return run(ccb, name, snap_kattr, cmd);
    });
}

int ZUB_CilKTZSnapDelete_na(T_ZUB_CCB *ccb, const char *snapshot_id)
{
    static const char name[] = "ZUB_CilKTZSnapDelete_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -destroy");
        int rc = quoted(&cmd, "-id", "argument id", snapshot_id);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        return run(ccb, name, snap_kdelete, cmd);
    });
}

int ZUB_CilKTZOrbisk_na(T_ZUB_CCB *ccb, const char *snapshot_id, const char *const *copy_name)
{
    static const char name[] = "ZUB_CilKTZOrbisk_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr || copy_name == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        if (*copy_name == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        cmd.lit("snap -copy");
        int rc = quoted(&cmd, "-id", "argument id", snapshot_id);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        rc = quoted(&cmd, "-name", "argument name", *copy_name);
        if (rc != 0)
            return rc;
        return run(ccb, name, snap_kcopy, cmd);
    });
}

int ZUB_CilKTZSnapRestore_na(T_ZUB_CCB *ccb, const char *snapshot_id, const void *options, int32_t confirm)
{
    static const char name[] = "ZUB_CilKTZSnapRestore_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -restore");
        int rc = quoted(&cmd, "-id", "argument id", snapshot_id);
        if (rc != 0)
            return rc;
        if (const auto *o = static_cast<const T_ZUB_CIL_KTZ_SNAP_RESTORE *>(options)) {
            if (o->backup_name != nullptr && (rc = quoted(&cmd, "-bakName", "argument bakName", o->backup_name)) != 0)
                return rc;
            if (o->resource != nullptr && (rc = quoted(&cmd, "-res", "argument resource", o->resource)) != 0)
                return rc;
        }
        if (confirm != 0)
            cmd.lit(" -o");
        return run(ccb, name, snap_krestore, cmd);
    });
}

int ZUB_CilKTZSnapAttach_na(T_ZUB_CCB *ccb, const char *snapshot_id, const char *const *mount_point)
{
    static const char name[] = "ZUB_CilKTZSnapAttach_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr || mount_point == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        if (*mount_point == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        Line cmd;
        cmd.lit("snap -attach");
        int rc = quoted(&cmd, "-id", "argument id", snapshot_id);
        if (rc == 0)
            rc = quoted(&cmd, "-res", "argument resource", *mount_point);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        return run(ccb, name, snap_kattach, cmd);
    });
}

int ZUB_CilKTZSnapDetach_na(T_ZUB_CCB *ccb, const char *snapshot_id, const char *const *mount_point)
{
    static const char name[] = "ZUB_CilKTZSnapDetach_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (snapshot_id == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -detach");
        int rc = quoted(&cmd, "-id", "argument id", snapshot_id);
        if (rc == 0 && mount_point != nullptr && *mount_point != nullptr)
            rc = quoted(&cmd, "-res", "argument resource", *mount_point);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        return run(ccb, name, snap_kdetach, cmd);
    });
}

int ZUB_CilKTZSnapCGCreate_na(T_ZUB_CCB *ccb, const void *request)
{
    static const char name[] = "ZUB_CilKTZSnapCGCreate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *r = static_cast<const T_ZUB_CIL_KTZ_SNAP_CG_CREATE *>(request);
        if (r == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -group -create");
        int rc = quoted(&cmd, "-name", "argument name", r->name);
        if (rc != 0)
            return rc;
        member_list(&cmd, r->member_count, r->members);
        if (r->description != nullptr && (rc = quoted(&cmd, "-descr", "argument description", r->description)) != 0)
            return rc;
        if (const char *w = yes_no(r->allow_auto_delete))
            cmd.lit(" -allowSnapAutoDelete ").lit(w);
        cmd.lit(" -o");
        return run(ccb, name, snap_gcreate, cmd);
    });
}

int ZUB_CilKTZSnapCGAttrSet_na(T_ZUB_CCB *ccb, const char *group_id, const void *attributes)
{
    static const char name[] = "ZUB_CilKTZSnapCGAttrSet_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *a = static_cast<const T_ZUB_CIL_KTZ_SNAP_CG_ATTR *>(attributes);
        if (group_id == nullptr || a == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -group -modify");
        int rc = quoted(&cmd, "-id", "argument id", group_id);
        if (rc == 0 && a->name != nullptr)
            rc = quoted(&cmd, "-name", "argument name", a->name);
        if (rc == 0 && a->description != nullptr)
            rc = quoted(&cmd, "-descr", "argument description", a->description);
        if (rc != 0)
            return rc;
        if (const char *w = yes_no(a->allow_auto_delete))
            cmd.lit(" -allowSnapAutoDelete ").lit(w);
        cmd.lit(" -o");
        return run(ccb, name, snap_gattr, cmd);
    });
}

int ZUB_CilKTZSnapCGControl_na(T_ZUB_CCB *ccb, const char *group_id, const void *members)
{
    static const char name[] = "ZUB_CilKTZSnapCGControl_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        const auto *m = static_cast<const T_ZUB_CIL_KTZ_SNAP_CG_MEMBERS *>(members);
        if (group_id == nullptr || m == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        static const char *const kVerbs[] = {"snap -group -addmember", "snap -group -rmmember",
                                             "snap -group -replmember"};
        if (m->action < 1 || m->action > 3)
            return kRcOutOfRange;
        Line cmd;
        cmd.lit(kVerbs[m->action - 1]);
        int rc = quoted(&cmd, "-id", "argument id", group_id);
        if (rc != 0)
            return rc;
        member_list(&cmd, m->member_count, m->members);
        cmd.lit(" -o");
        return run(ccb, name, snap_gcontrol, cmd);
    });
}

int ZUB_CilKTZSnapCGDelete_na(T_ZUB_CCB *ccb, const char *group_id, int32_t destroy_snapshots)
{
    static const char name[] = "ZUB_CilKTZSnapCGDelete_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (group_id == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("snap -group -destroy");
        int rc = quoted(&cmd, "-id", "argument id", group_id);
        if (rc != 0)
            return rc;
        if (destroy_snapshots != 0)
            cmd.lit(" -destroySnapshots");
        cmd.lit(" -o");
        return run(ccb, name, snap_gdelete, cmd);
    });
}

int ZUB_CilKTZAttachSnapMP_na(T_ZUB_CCB *ccb, const char *mount_point, const char *const *snapshot_name)
{
    static const char name[] = "ZUB_CilKTZAttachSnapMP_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (mount_point == nullptr || snapshot_name == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("lun -attach");
        int rc = quoted(&cmd, "-l", "argument mount_point", mount_point);
        if (rc == 0 && *snapshot_name != nullptr)
            rc = quoted(&cmd, "-snapName", "argument snapName", *snapshot_name);
        if (rc != 0)
            return rc;
        return run(ccb, name, snap_mpattach, cmd);
    });
}

int ZUB_CilKTZDetachSnapMP_na(T_ZUB_CCB *ccb, const char *mount_point)
{
    static const char name[] = "ZUB_CilKTZDetachSnapMP_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (mount_point == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        Line cmd;
        cmd.lit("lun -detach");
        int rc = quoted(&cmd, "-l", "argument mount_point", mount_point);
        if (rc != 0)
            return rc;
        cmd.lit(" -o");
        return run(ccb, name, snap_mpdetach, cmd);
    });
}

} // extern "C"
