// zubjovan_mirrorimg.cpp - the changes of a remote mirror image by image
// (synchronise, fracture, remove, promote, change, add a secondary image)
// and the switch of a layered feature for one LUN. Every run is a change:
// both SPs poll. Arrays from 6.7.0 on no longer offer the mirror commands.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjovan_mirrorimg_internal.h"
#include "zubjovan_snap_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kNoMirrorsFrom = 0x60700u;
constexpr int kAsync = 3;
constexpr int kRcLineBuffer = -16350;
constexpr int kRcBadType = -16004;
constexpr int kRcBadPolicy = -16030;
constexpr int kRcBadRate = -16029;
constexpr int kRcBadSp = -16026;
constexpr int kRcBadFlag = -16028;
constexpr int kRcNoDevice = -16025;

std::atomic<bool> g_status_failure{false};

const MsgRow kFeatureRows[] = {
    {"LUN does not exist", -16048, msg_code},
    {"Invalid LUN number", -16048, msg_code},
    {"Cannot access device", kRcNoDevice, msg_code},
    {"An attempt was made to layer an object the consumer/creator has marked non-extendable", -16128, msg_code},
};
const MsgRow kSyncRows[] = {
    {"Cannot access device", kRcNoDevice, msg_code},
    {"Cannot synchronize the image", -16065, msg_code},
    {"Can't start synchronization from the current image condition", -16330, msg_code},
};
const MsgRow kFractureRows[] = {
    {"Cannot access device", kRcNoDevice, msg_code},
    {"Cannot frature the image", -16064, msg_code},
    {"Cannot fracture the image", -16064, msg_code},
    {"Can't fracture an image", -16061, msg_code},
};
const MsgRow kRemoveRows[] = {
    {"Cannot access device", kRcNoDevice, msg_code},
    {"The local array is not the primary storage system", -16328, msg_code},
};
const MsgRow kPromoteRows[] = {
    {"Image does not belong to this SP", -16061, msg_code},
    {"image is not in-sync or consistent", -16069, msg_code},
    {"Cannot access device", kRcNoDevice, msg_code},
};
const MsgRow kChangeRows[] = {
    {"Cannot access device", kRcNoDevice, msg_code},
};
const MsgRow kAddRows[] = {
    {"Cannot access device", kRcNoDevice, msg_code},
    {"already holds a secondary image", -16054, msg_code},
    {"holds the primary image", -16105, msg_code},
    {"Check connectivity between the arrays", -16055, msg_code},
    {"LU on secondary storage system is not the same size as primary", -16127, msg_code},
    {"error with the LU(s)", -16056, msg_code},
    {"LU on secondary storage system is not the same size", -16127, msg_code},
};

struct Table {
    const MsgRow *rows;
    size_t count;
};
template <size_t N> Table table(const MsgRow (&rows)[N]) { return {rows, N}; }

void refusal_trace(const char *name, int rc) { op_trace_failure(name, rc, kTraceOpGate); }

int refuse(const char *name, int rc)
{
    refusal_trace(name, rc);
    return rc;
}

std::string short_uid(T_ZUB_CCB *ccb, const uint8_t *uid)
{
    char text[32] = {};
    (void)cilShortUIDStr(ccb, uid, text);
    return text;
}

// One run and its answer: a message of the table sets the result; a line
// nobody knows, while no result is set, is traced and flags the answer as
// unexplained, which after the close makes it -16027 whatever the close
// said. *runner set when the run itself failed (its code answered).
int image_run(T_ZUB_CCB *ccb, const char *name, Table t, const Line &cmd, bool *runner)
{
    *runner = false;
    OpDesc op;
    op.name = name;
    op.poll = Poll::change;
    RunOut run;
    const int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0) {
        *runner = true;
        return rc;
    }
    int status = 0;
    int result = 0;
    unsigned char no_data = 0;
    const bool in_memory = run.kind == ZUB_CIL_SOURCE_TEXT;
    const bool read = for_each_answer_line(
        ccb, in_memory ? run.text : nullptr, run.stream, run.kind, &status,
        [&](char *line) {
            const int row = op_match(t.rows, t.count, line);
            if (row >= 0) {
                result = t.rows[row].code;
                no_data = 0;
                return;
            }
            if (parseCommonErrors(ccb, line, &status, &result, &no_data) != 0 || result != 0)
                return;
            tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", name);
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            no_data = 1;
        },
        [] { return false; });
    if (!read) {
        op_release(ccb, &run);
        return kRcLineBuffer;
    }
    if (status != 0)
        result = status;
    std::free(run.text);
    if (!in_memory && run.stream != nullptr) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run.stream, status, &exit_status) != 0 && status == 0)
            result = check_and_set_for_signals(exit_status, result);
    }
    if (no_data == 1)
        result = ZUB_CIL_RC_NO_DATA;
    return result != 0 ? result : status;
}

// A single operation's run: a non-zero answer of the lines is traced.
int single_run(T_ZUB_CCB *ccb, const char *name, Table t, const Line &cmd)
{
    bool runner = false;
    const int rc = image_run(ccb, name, t, cmd, &runner);
    if (rc != 0 && !runner)
        refusal_trace(name, rc);
    return rc;
}

// Synchronise or fracture each image in turn; without the continue flag
// the list stops after the first image that failed.
int per_image(T_ZUB_CCB *ccb, const char *name, const char *literal, Table t, const T_ZUB_CIL_MIRROR_IMAGE_REF *images,
              int32_t count, int32_t go_on, int32_t **status_out)
{
    if (count <= 0)
        return 0;
    if (images == nullptr || status_out == nullptr)
        return refuse(name, ZUB_CIL_RC_NULL_ARG);
    int32_t *status = g_status_failure.exchange(false)
                          ? nullptr
                          : static_cast<int32_t *>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
    if (status == nullptr)
        return refuse(name, ZUB_CALLOC_FAILURE);
    *status_out = status;
    int first = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && go_on == 0 && status[i - 1] != 0)
            break;
        const T_ZUB_CIL_MIRROR_IMAGE_REF &ref = images[i];
        int rc = 0;
        if (ccb->array_revision >= kNoMirrorsFrom) {
            rc = ZUB_CIL_RC_NOT_AVAILABLE;
        } else if (ref.mirror_uid == nullptr || ref.image_uid == nullptr) {
            rc = ZUB_CIL_RC_NULL_ARG;
        } else {
            Line cmd;
            cmd.lit(literal).lit(" ").lit(uid_text(ccb, ref.mirror_uid));
            cmd.lit(" -imageuid ").lit(short_uid(ccb, ref.image_uid)).lit(" -o");
            bool runner = false;
            rc = image_run(ccb, name, t, cmd, &runner);
            if (rc == kRcLineBuffer && !runner)
                return rc;
        }
        status[i] = rc;
        if (first == 0)
            first = rc;
    }
    return first;
}

int one_image(T_ZUB_CCB *ccb, const char *name, const char *literal, Table t, const uint8_t *mirror_uid,
              const uint8_t *image_uid)
{
    if (ccb->array_revision >= kNoMirrorsFrom)
        return refuse(name, ZUB_CIL_RC_NOT_AVAILABLE);
    if (mirror_uid == nullptr || image_uid == nullptr)
        return refuse(name, ZUB_CIL_RC_NULL_ARG);
    Line cmd;
    cmd.lit(literal).lit(" ").lit(uid_text(ccb, mirror_uid));
    cmd.lit(" -imageuid ").lit(short_uid(ccb, image_uid)).lit(" -o");
    return single_run(ccb, name, t, cmd);
}

const char *policy_text(int32_t policy) { return policy == 1 ? "auto" : "manual"; }
const char *rate_text(int32_t rate) { return rate == 1 ? "low" : rate == 2 ? "medium" : "high"; }

// The policy and rate checks shared by change and add: 0 or the refusal.
int policy_and_rate(int32_t policy, int32_t rate)
{
    if (policy < 1 || policy > 3)
        return kRcBadPolicy;
    if (rate < 1 || rate > 4)
        return kRcBadRate;
    return 0;
}

} // namespace

void set_image_status_failure(bool fail) { g_status_failure.store(fail); }

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilSetFeature_na(T_ZUB_CCB *ccb, const uint8_t *lun_uid, uint32_t feature_type, uint8_t on)
{
    static const char name[] = "ZUB_CilSetFeature_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const bool served = ccb->array_revision >= kNoMirrorsFrom ? feature_type != 0 && feature_type != 2 && feature_type != 4
                                                                  : feature_type != 2 && feature_type != 4;
        if (!served)
            return refuse(name, ZUB_CIL_RC_NOT_AVAILABLE);
        if (lun_uid == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        const char *feature = feature_type <= 2 ? ZUB_JovaStringFeatureType(static_cast<int32_t>(feature_type)) : nullptr;
        if (feature == nullptr)
            return refuse(name, kRcBadType);
        Line cmd;
        cmd.lit("setfeature  -").lit(on == 1 ? "on" : "off").lit(" -feature ").lit(feature);
        cmd.lit(" -lunuid ").lit(uid_text(ccb, lun_uid)).lit(" ");
        return single_run(ccb, name, table(kFeatureRows), cmd);
    });
}

int ZUB_CilMirrorSync_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_MIRROR_IMAGE_REF *images, int32_t image_count,
                         int32_t continue_flag, int32_t **status)
{
    static const char name[] = "ZUB_CilMirrorSync_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return per_image(ccb, name, "duplivex -syncimage -mirroruid", table(kSyncRows), images, image_count,
                         continue_flag, status);
    });
}

int ZUB_CilMirrorFracture_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_MIRROR_IMAGE_REF *images, int32_t image_count,
                             int32_t continue_flag, int32_t **status)
{
    static const char name[] = "ZUB_CilMirrorFracture_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return per_image(ccb, name, "duplivex -fractureimage -mirroruid", table(kFractureRows), images,
                         image_count, continue_flag, status);
    });
}

int ZUB_CilMirrorRemove_na(T_ZUB_CCB *ccb, const uint8_t *mirror_uid, const uint8_t *image_uid, int32_t)
{
    static const char name[] = "ZUB_CilMirrorRemove_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return one_image(ccb, name, "duplivex -removeimage -mirroruid", table(kRemoveRows), mirror_uid, image_uid);
    });
}

int ZUB_CilMirrorPromote_na(T_ZUB_CCB *ccb, const uint8_t *mirror_uid, const uint8_t *image_uid, int32_t, int32_t)
{
    static const char name[] = "ZUB_CilMirrorPromote_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        return one_image(ccb, name, "duplivex -promoteimage -mirroruid", table(kPromoteRows), mirror_uid,
                         image_uid);
    });
}

int ZUB_CilMirrorChangeImage_na(T_ZUB_CCB *ccb, const uint8_t *mirror_uid, const uint8_t *image_uid, int32_t policy,
                                int32_t sync_rate, int32_t sp, int32_t mirror_kind,
                                const T_ZUB_CIL_MIRROR_UPDATE_OPTIONS *update)
{
    static const char name[] = "ZUB_CilMirrorChangeImage_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (ccb->array_revision >= kNoMirrorsFrom)
            return refuse(name, ZUB_CIL_RC_NOT_AVAILABLE);
        if (mirror_uid == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        if (int rc = policy_and_rate(policy, sync_rate))
            return refuse(name, rc);
        if (update == nullptr && mirror_kind == kAsync)
            return refuse(name, kRcBadType);
        if (sp != 0 && sp != 2 && sp != 3)
            return refuse(name, kRcBadSp);
        Line cmd;
        cmd.lit("duplivex -changeimage -mirroruid ").lit(uid_text(ccb, mirror_uid));
        if (image_uid != nullptr)
            cmd.lit(" -imageuid ").lit(short_uid(ccb, image_uid));
        if (policy != 3)
            cmd.lit(" -recoverypolicy ").lit(policy_text(policy));
        if (sync_rate != 4)
            cmd.lit(" -syncrate ").lit(rate_text(sync_rate));
        if (sp != 0)
            cmd.lit(sp == 2 ? " -sp a" : " -sp b");
        cmd.lit(" -o");
        return single_run(ccb, name, table(kChangeRows), cmd);
    });
}

int ZUB_CilMirrorAdd_na(T_ZUB_CCB *ccb, const uint8_t *mirror_uid, const uint8_t *array_uid, const uint8_t *lun_uid,
                        int32_t policy, int32_t sync_required, int32_t sync_rate, int32_t mirror_kind,
                        const T_ZUB_CIL_MIRROR_UPDATE_OPTIONS *update)
{
    static const char name[] = "ZUB_CilMirrorAdd_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (ccb->array_revision >= kNoMirrorsFrom)
            return refuse(name, ZUB_CIL_RC_NOT_AVAILABLE);
        if (mirror_uid == nullptr || array_uid == nullptr || lun_uid == nullptr)
            return refuse(name, ZUB_CIL_RC_NULL_ARG);
        if (int rc = policy_and_rate(policy, sync_rate))
            return refuse(name, rc);
        if (update == nullptr && mirror_kind == kAsync)
            return refuse(name, kRcBadType);
        const int required = sync_required & 0xff;
        if (required > 1)
            return refuse(name, kRcBadFlag);
        Line cmd;
        cmd.lit("duplivex -addimage -mirroruid ").lit(uid_text(ccb, mirror_uid));
        cmd.lit(" -arrayuid ").lit(uid_text(ccb, array_uid)).lit(" -lunuid ").lit(uid_text(ccb, lun_uid));
        cmd.lit(" -recoverypolicy ").lit(policy_text(policy)).litf(" -issyncrequired %d", required);
        if (sync_rate != 4)
            cmd.lit(" -syncrate ").lit(rate_text(sync_rate));
        return single_run(ccb, name, table(kAddRows), cmd);
    });
}

} // extern "C"
