// zubjova_devinfo.cpp - the device-load mutex and its guard, and the
// storage-pool listing the device load starts under it.

#include <cstdlib>
#include <string>

#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjova_devinfo_internal.h"
#include "zubjova_pool_internal.h"
#include "zubjovan_frame_internal.h"

extern "C" {

QEM_MUTEX dev_info_load_mutex;
int did_dev_info_load_mutex_init = QEM_ONCE_NEW;

void dev_info_load_mutex_init(void)
{
    (void)qemMutexInitF(&dev_info_load_mutex, "zub/src/zubjovan", __LINE__);
}

} // extern "C"

namespace zub {
namespace cil {

namespace {

constexpr int kPoolGroup = 5;
constexpr uint32_t kLoadBalanceLevel = 0x52004u;

// The loader's literals: five blanks before "-prcntOp" and before
// "-snapSpaceUsedThresholdEnabled", which the CLI reads as one.
const char kPoolOld[] = "storagepool -list -availableCap -consumedCap -currentOp -description -disks -diskType -luns "
                        "-opState -opStatus     -prcntOp -rawCap -rtype -prcntFullThreshold -state -status "
                        "-subscribedCap -userCap";
const char kPoolSnap[] = "-snapPoolFullThresholdEnabled  -snapPoolFullHWM  -snapPoolFullLWM -snapPoolFullState     "
                         "-snapSpaceUsedThresholdEnabled  -snapSpaceUsedHWM  -snapSpaceUsedLWM -snapSpaceUsedState";

} // namespace

DevLoadGuard::DevLoadGuard(const char *locked_text, const char *unlocked_text) : unlocked_text_(unlocked_text)
{
    if (__atomic_load_n(&did_dev_info_load_mutex_init, __ATOMIC_ACQUIRE) != QEM_ONCE_DONE)
        (void)qemThrdCallOnce(&did_dev_info_load_mutex_init, dev_info_load_mutex_init);
    if (qemMutexLock(&dev_info_load_mutex) == 0 && locked_text != nullptr)
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", locked_text);
}

DevLoadGuard::~DevLoadGuard()
{
    if (qemMutexUnlock(&dev_info_load_mutex) == 0 && unlocked_text_ != nullptr)
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", unlocked_text_);
}

void build_dev_load_pool_list(const T_ZUB_CCB *ccb, uint32_t pool_options, std::string *out)
{
    const uint32_t rev = ccb->array_revision;
    const bool from_7_30 = rev >= CIL_REV(7, 30, 0);
    const bool from_7_32 = rev >= CIL_REV(7, 32, 0);
    std::string &cmd = *out;
    cmd = kPoolOld;
    if (from_7_30)
        cmd += " -prcntFull";
    if (from_7_32)
        cmd += std::string(" -capacities ") + kPoolSnap;
    if (from_7_30)
        cmd += " -tiers";
    if ((pool_options & 0x2u) != 0) {
        cmd += " -autoTiering";
        if (from_7_32 && cil_core_sw_level(ccb) > kLoadBalanceLevel)
            cmd += " -loadBalance";
    }
    if ((pool_options & 0x1u) != 0)
        cmd += " -kirncache";
    if (from_7_32)
        cmd += " -rebalance -showFileSystemLUNs";
}

int exe_storage_pool_list(T_ZUB_CCB *ccb, uint32_t pool_options, FILE **stream, char **text, int *kind)
{
    static const char name[] = "exe_StoragePoolList";
    return framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || stream == nullptr || text == nullptr || kind == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        std::string composed;
        build_dev_load_pool_list(ccb, pool_options, &composed);
        Line cmd;
        cmd.lit(composed);
        OpSpec op;
        op.name = name;
        op.poll = Poll::query;
        op.group = kPoolGroup;
        RunOut run;
        const int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        *kind = run.kind;
        if (run.kind == ZUB_CIL_SOURCE_TEXT)
            *text = run.text;
        else
            *stream = run.stream;
        return 0;
    });
}

} // namespace cil
} // namespace zub
