// zubjovan_pool.cpp - the storage-pool changes: creation ("storagepool
// -create"), expansion and verification ("storagepool -o"), the property
// change ("storagepool -modify") and destruction ("storagepool -destroy").
// Creation and destruction run their CLI under the device-load mutex.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_devinfo_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kRev7_32 = 0x072000u;
constexpr uint32_t kThresholdUnchanged = 0xFFFFFFFFu;
constexpr uint32_t kInvalidOperation = 0x7fffffffu;
constexpr int32_t kWatermarkUnset = -1;
constexpr int kRcBadParam = -16070;

enum class Act { code, traced, flag };

struct Row {
    const char *text;
    int code;
    Act act;
};

const Row kCreateRows[] = {
#define POOL_CREATE_MSG(text, code, act) {text, code, Act::act},
#include "zubjovan_pool.def"
};
const Row kChangeRows[] = {
#define POOL_CHANGE_MSG(text, code, act) {text, code, Act::act},
#include "zubjovan_pool.def"
};
const Row kModifyRows[] = {
#define POOL_MODIFY_MSG(text, code, act) {text, code, Act::act},
#include "zubjovan_pool.def"
};
const Row kDestroyRows[] = {
#define POOL_DESTROY_MSG(text, code, act) {text, code, Act::act},
#include "zubjovan_pool.def"
};

// How one operation reads its answer lines.
struct Answer {
    T_ZUB_CCB *ccb;
    const char *name;
    const Row *rows;
    size_t count;
    bool flag_always; // an unknown line sets the flag even over a result
};

template <size_t N>
Answer answer(T_ZUB_CCB *ccb, const char *name, const Row (&rows)[N], bool flag_always)
{
    return Answer{ccb, name, rows, N, flag_always};
}

// Every line: the table in order, then the common lines, then unknown.
bool take_line(void *context, char *line, LineState *st)
{
    const Answer &a = *static_cast<const Answer *>(context);
    for (size_t i = 0; i < a.count; ++i) {
        const Row &r = a.rows[i];
        if (!op_found(line, r.text))
            continue;
        if (r.act == Act::flag) {
            st->unexplained = 1;
        } else {
            st->result = r.code;
            st->unexplained = 0;
            if (r.act == Act::traced)
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        }
        return true;
    }
    if (parseCommonErrors(a.ccb, line, &st->status, &st->result, &st->unexplained) != 0)
        return true;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", a.name);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    if (a.flag_always || st->result == 0)
        st->unexplained = 1;
    return true;
}

OpDesc desc_for(Answer *a)
{
    OpDesc op;
    op.name = a->name;
    op.hook = take_line;
    op.hook_context = a;
    op.hook_first = true;
    return op;
}

// Run a composed change and read its answer; guarded runs hold the
// device-load mutex around the runner call only.
int run_change(T_ZUB_CCB *ccb, Answer *a, const Line &cmd, const char *locked_text, const char *unlocked_text)
{
    OpDesc op = desc_for(a);
    if (locked_text == nullptr)
        return op_run(ccb, op, cmd);
    RunOut run;
    int rc;
    {
        DevLoadGuard guard(locked_text, unlocked_text);
        rc = op_execute(ccb, op, cmd, &run);
    }
    if (rc != 0)
        return rc;
    return op_read(ccb, op, &run);
}

bool given(const char *text) { return text != nullptr && text[0] != '\0'; }

std::string text_of(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The RAID type's word, or NULL when the key has none.
const char *raid_word(uint32_t raid_type) { return ZUB_JovaStringRaidType3(static_cast<int32_t>(raid_type)); }

void kirn(Line *cmd, uint32_t choice)
{
    if (choice == 1)
        cmd->lit(" -kirncache on");
    else if (choice == 2)
        cmd->lit(" -kirncache off");
}

void tiering(Line *cmd, uint32_t choice)
{
    if (choice == 2)
        cmd->lit(" -autoTiering manual");
    else if (choice == 3)
        cmd->lit(" -autoTiering scheduled");
}

// The auto-delete thresholds: arrays from 7.32.0 only.
void auto_delete(Line *cmd, uint32_t revision, const T_ZUB_CIL_POOL_AUTODELETE *t)
{
    if (t == nullptr || revision < kRev7_32)
        return;
    auto on_off = [cmd](const char *flag, int32_t v) {
        if (v == 1)
            cmd->lit(flag).lit(" On");
        else if (v == 2)
            cmd->lit(flag).lit(" Off");
    };
    auto mark = [cmd](const char *flag, int32_t v) {
        if (v != kWatermarkUnset)
            cmd->lit(flag).litf(" %d", v);
    };
    on_off(" -snapPoolFullThresholdEnabled", t->pool_full);
    mark(" -snapPoolFullHWM", t->pool_full_high);
    mark(" -snapPoolFullLWM", t->pool_full_low);
    on_off(" -snapSpaceUsedThresholdEnabled", t->snap_space);
    mark(" -snapSpaceUsedHWM", t->snap_space_high);
    mark(" -snapSpaceUsedLWM", t->snap_space_low);
}

void disk_words(Line *cmd, char *const *disks, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (disks[i] != nullptr)
            cmd->lit(" ").word(disks[i]);
}

int refuse(const char *name, int rc, const char *why)
{
    tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed with status %d due to %s", name, rc, why);
    return rc;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int ZUB_CilPoolCreate_na(T_ZUB_CCB *ccb, const char *name, int32_t num_disks, char **disks,
                         const char *description, uint32_t raid_type, const uint32_t *percent_full_threshold,
                         uint32_t kirn_cache, uint32_t auto_tiering, const T_ZUB_CIL_POOL_AUTODELETE *thresholds)
{
    static const char op_name[] = "ZUB_CilPoolCreate_na";
    return zub::framed(op_name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, op_name);
        if (rc != 0)
            return rc;
        if (disks == nullptr || disks[0] == nullptr)
            return refuse(op_name, ZUB_CIL_RC_NULL_ARG, "NULL pointer disks");
        if (num_disks == 0)
            return refuse(op_name, ZUB_CIL_RC_BAD_VALUE, "num_disks set to 0");
        Line cmd;
        cmd.lit("storagepool -create -skipRules ");
        if (raid_type != 0) {
            const char *word = raid_word(raid_type);
            // A type without a word has nothing to place after -rtype.
            if (word == nullptr)
                return refuse(op_name, kRcBadParam, "invalid RAID type");
            cmd.lit(" -rtype ").lit(word);
        }
        cmd.lit(" -disks");
        disk_words(&cmd, disks, num_disks > 0 ? static_cast<uint32_t>(num_disks) : 0);
        if (given(description))
            cmd.lit(" -description  ").word(description);
        if (given(name))
            cmd.lit(" -name ").word(name);
        if (percent_full_threshold != nullptr)
            cmd.litf(" -prcntFullThreshold %u", *percent_full_threshold);
        kirn(&cmd, kirn_cache);
        tiering(&cmd, auto_tiering);
        auto_delete(&cmd, ccb->array_revision, thresholds);
        Answer a = answer(ccb, op_name, kCreateRows, false);
        return run_change(ccb, &a, cmd, "locking dev_info_load_mutex in ZUB_CilPoolCreate_na",
                          "unlocked dev_info_load_mutex in ZUB_CilPoolCreate_na");
    });
}

int ZUB_CilPoolChange_na(T_ZUB_CCB *ccb, const char *name, const T_ZUB_CIL_POOL_PROP *prop)
{
    static const char op_name[] = "ZUB_CilPoolChange_na";
    return zub::framed(op_name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, op_name);
        if (rc != 0)
            return rc;
        if (prop == nullptr)
            return refuse(op_name, ZUB_CIL_RC_NULL_ARG, "NULL pointer property");
        Line cmd;
        cmd.lit("storagepool -o  ");
        switch (prop->operation) {
        case 1:
            if (prop->disk_count != 0 && prop->disks != nullptr) {
                cmd.lit(" -expand -disks");
                disk_words(&cmd, prop->disks, prop->disk_count);
                if (ccb->array_revision >= kRev7_32 && prop->raid_type != 0) {
                    const char *word = raid_word(prop->raid_type);
                    if (word == nullptr)
                        return refuse(op_name, kRcBadParam, "invalid RAID type");
                    cmd.lit(" -rtype ").lit(word);
                }
                cmd.lit(" -skipRules");
            }
            break;
        case 2:
            cmd.lit(" -verify");
            break;
        case 3:
            cmd.lit(" -cancelExpand");
            break;
        case 4:
            cmd.lit(" -cancelVerify");
            break;
        case kInvalidOperation:
        default:
            return refuse(op_name, kRcBadParam, "invalid operation");
        }
        cmd.lit(" -name ").word(name);
        Answer a = answer(ccb, op_name, kChangeRows, false);
        return run_change(ccb, &a, cmd, nullptr, nullptr);
    });
}

int ZUB_CilPoolModify_na(T_ZUB_CCB *ccb, const char *name, const T_ZUB_CIL_POOL_PROP *prop)
{
    static const char op_name[] = "ZUB_CilPoolModify_na";
    return zub::framed(op_name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, op_name);
        if (rc != 0)
            return rc;
        if (prop == nullptr)
            return refuse(op_name, ZUB_CIL_RC_NULL_ARG, "NULL pointer property");
        if (prop->auto_tiering != 0 && prop->auto_tiering != 2 && prop->auto_tiering != 3)
            return ZUB_CIL_RC_BAD_VALUE;
        Line cmd;
        cmd.lit("storagepool -modify -o ");
        if (given(name))
            cmd.lit(" -name ").word(name);
        const std::string description = text_of(prop->description, sizeof prop->description);
        if (!description.empty())
            cmd.lit(" -description  ").word(description.c_str());
        const std::string new_name = text_of(prop->new_name, sizeof prop->new_name);
        if (!new_name.empty())
            cmd.lit(" -newName ").word(new_name.c_str());
        if (prop->percent_full_threshold != kThresholdUnchanged)
            cmd.litf(" -prcntFullThreshold %u", prop->percent_full_threshold);
        kirn(&cmd, prop->kirn_cache);
        tiering(&cmd, prop->auto_tiering);
        auto_delete(&cmd, ccb->array_revision, &prop->auto_delete);
        Answer a = answer(ccb, op_name, kModifyRows, false);
        return run_change(ccb, &a, cmd, nullptr, nullptr);
    });
}

int ZUB_CilPoolDestroy_na(T_ZUB_CCB *ccb, const char *name)
{
    static const char op_name[] = "ZUB_CilPoolDestroy_na";
    return zub::framed(op_name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, op_name);
        if (rc != 0)
            return rc;
        Line cmd;
        // Without a name the runner still runs, with an empty command.
        if (given(name))
            cmd.lit("storagepool -destroy -o -name ").word(name);
        Answer a = answer(ccb, op_name, kDestroyRows, true);
        return run_change(ccb, &a, cmd, "locking dev_info_load_mutex in ZUB_CilPoolDestroy_na",
                          "unlocked dev_info_load_mutex in ZUB_CilPoolDestroy_na");
    });
}

} // extern "C"
