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
        OpDesc op;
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

namespace {

using namespace zub::cil;

// One started listing of the load: its code and its unread answer.
struct Started {
    bool tried = false;
    int rc = 0;
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = 3;
};

T_ZUB_CIL_SLOT_LIST *slot_of(T_ZUB_CCB *ccb, T_ZUB_CIL_SLOT_LIST T_ZUB_CIL_CACHE::*member)
{
    return ccb->cache != nullptr ? &(ccb->cache->*member) : nullptr;
}

// The stream is closed after its parse; the close changes nothing.
void release(T_ZUB_CCB *ccb, Started &s)
{
    if (s.kind != ZUB_CIL_SOURCE_TEXT && s.stream != nullptr) {
        int exit_status = 0;
        (void)ZUB_CilPclose(ccb, s.stream, 0, &exit_status);
    }
    std::free(s.text);
    s.stream = nullptr;
    s.text = nullptr;
}

void fill(T_ZUB_CIL_SLOT_LIST *slot, int rc, void *records, int32_t count, bool sp, int sp_index)
{
    if (slot == nullptr)
        return;
    slot->result = rc;
    if (sp)
        slot->sp_index = sp_index;
    slot->data = rc == 0 ? records : nullptr;
    slot->count = rc == 0 ? count : 0;
}

// A start that failed sets only the status (and the SP index of the first three).
bool start_failed(T_ZUB_CIL_SLOT_LIST *slot, const Started &s, bool sp, int sp_index)
{
    if (s.rc == 0)
        return false;
    if (slot != nullptr) {
        slot->result = s.rc;
        if (sp)
            slot->sp_index = sp_index;
    }
    return true;
}

void parse_mt(T_ZUB_CCB *ccb, Started &s, int type, T_ZUB_CIL_SLOT_LIST *slot, bool sp)
{
    if (start_failed(slot, s, sp, ccb->sp_index))
        return;
    T_ZUB_CIL_JOB_LIST list{};
    T_ZUB_CIL_MT_RESULT holder{nullptr, nullptr, nullptr};
    (type == ZUB_CIL_LIST_LUN ? holder.lun : type == ZUB_CIL_LIST_METALUN ? holder.metalun : holder.poollun) = &list;
    int rc = MultiThreadCommonParser(ccb, s.text, s.stream, &holder, s.kind, type);
    if (rc == 0 && list.records == nullptr && list.record_count > 0)
        rc = ZUB_CIL_RC_NO_DATA;
    release(ccb, s);
    if (slot == nullptr && rc == 0) {
        if (type == ZUB_CIL_LIST_LUN)
            ZUB_CilFreeLun(ccb, static_cast<T_ZUB_CIL_LUN *>(list.records), list.record_count);
        else if (type == ZUB_CIL_LIST_METALUN)
            ZUB_CilMetalunListFree(ccb, static_cast<T_ZUB_CIL_METALUN *>(list.records), list.record_count);
        else
            ZUB_CilPoollunListFree(ccb, static_cast<T_ZUB_CIL_POOLLUN *>(list.records), list.record_count);
    }
    fill(slot, rc, list.records, list.record_count, sp, ccb->sp_index);
}

} // namespace

extern "C" {

int ZUB_CilDevAllInfo_na(T_ZUB_CCB *ccb, uint32_t lun_options, int thin_flag, uint32_t pool_lun_options,
                         uint32_t pool_options)
{
    static const char name[] = "ZUB_CilDevAllInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const uint32_t rev = ccb->array_revision;
        Started lun, metalun, rg, thin, poollun, pool;
        {
            // Only the starts are serialised against creates and destroys.
            DevLoadGuard guard("locking dev_info_load_mutex in ZUB_CilDevAllInfo_na",
                               "unlocked dev_info_load_mutex in ZUB_CilDevAllInfo_na");
            lun.tried = true;
            lun.rc = exe_Lunbasic(ccb, lun_options, &lun.stream, &lun.text, &lun.kind);
            metalun.tried = true;
            metalun.rc = exe_MetalunList(ccb, &metalun.stream, &metalun.text, &metalun.kind);
            rg.tried = true;
            rg.rc = exe_RgBasic(ccb, &rg.stream, &rg.text, &rg.kind);
            if (thin_flag != 0) {
                thin.tried = true;
                thin.rc = exe_ThinlunList(ccb, &thin.stream, &thin.text, &thin.kind);
            }
            if (rev >= CIL_REV(7, 30, 0)) {
                poollun.tried = true;
                poollun.rc = exe_PoollunList(ccb, pool_lun_options, &poollun.stream, &poollun.text, &poollun.kind);
            }
            if (rev >= CIL_REV(6, 28, 10)) {
                pool.tried = true;
                pool.rc = exe_storage_pool_list(ccb, pool_options, &pool.stream, &pool.text, &pool.kind);
            }
        }
        const int sp = ccb->sp_index;
        parse_mt(ccb, lun, ZUB_CIL_LIST_LUN, slot_of(ccb, &T_ZUB_CIL_CACHE::luns), true);
        parse_mt(ccb, metalun, ZUB_CIL_LIST_METALUN, slot_of(ccb, &T_ZUB_CIL_CACHE::metaluns), true);

        T_ZUB_CIL_SLOT_LIST *rg_slot = slot_of(ccb, &T_ZUB_CIL_CACHE::raid_groups);
        if (!start_failed(rg_slot, rg, true, sp)) {
            T_ZUB_CIL_RG *r = nullptr;
            int32_t n = 0;
            const int rc = RgBasicOutputParser(ccb, rg.text, rg.stream, &r, &n, rg.kind);
            release(ccb, rg);
            if (rc != 0 || rg_slot == nullptr) {
                if (rc != 0)
                    zub::tracef(kTraceOpError, __FILE__, __LINE__,
                                "ZUB_CilDevAllInfo_na() failed in RgBasicOutputParser with status %d", rc);
                ZUB_CilFreeRg(ccb, r, n);
                r = nullptr;
            }
            fill(rg_slot, rc, r, n, true, sp);
        }
        if (thin.tried) {
            T_ZUB_CIL_SLOT_LIST *s = slot_of(ccb, &T_ZUB_CIL_CACHE::thin_luns);
            if (!start_failed(s, thin, false, sp)) {
                T_ZUB_CIL_THINLUN *r = nullptr;
                int32_t n = 0;
                const int rc = ThinlunOutputParser(ccb, thin.text, thin.stream, &r, &n, thin.kind);
                release(ccb, thin);
                if (rc != 0 || s == nullptr) {
                    if (rc != 0)
                        zub::tracef(kTraceOpError, __FILE__, __LINE__,
                                    "ZUB_CilDevAllInfo_na() failed in ThinlunOutputParser with status %d", rc);
                    ZUB_CilThinlunListFree(ccb, r, n);
                    r = nullptr;
                }
                fill(s, rc, r, n, false, sp);
            }
        }
        if (poollun.tried)
            parse_mt(ccb, poollun, ZUB_CIL_LIST_POOLLUN, slot_of(ccb, &T_ZUB_CIL_CACHE::pool_luns), false);
        if (pool.tried) {
            T_ZUB_CIL_SLOT_LIST *s = slot_of(ccb, &T_ZUB_CIL_CACHE::storage_pools);
            if (!start_failed(s, pool, false, sp)) {
                T_ZUB_CIL_POOL *r = nullptr;
                int32_t n = 0;
                const int rc =
                    StoragePoolListOutputParser(ccb, pool.text, pool.stream, nullptr, 0, &r, &n, pool.kind);
                release(ccb, pool);
                if (rc != 0 || s == nullptr) {
                    if (rc != 0)
                        zub::tracef(kTraceOpError, __FILE__, __LINE__,
                                    "ZUB_CilDevAllInfo_na() failed in StoragePoolParser with status %d", rc);
                    ZUB_CilFreeStoragePoolList(ccb, r, n);
                    r = nullptr;
                }
                fill(s, rc, r, n, false, sp);
            }
        }
        return 0;
    });
}

} // extern "C"
