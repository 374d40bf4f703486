// zubjovae_free.cpp - the release of a control block: what it owns, and
// in replay mode the results its cache still holds.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

namespace {

// How a slot's result is released by ZUB_CilFreeCCB: one row per slot
// member that holds a result (the value slots hold none, and pool_info,
// flash_cache_info, auto_tier_info and hot_spare_policies are kept).
template <class R>
R *as(void *p)
{
    // The slots keep untyped pointers, and each table row names the type its release function
    // takes. A wrong type in a row would pass the cast unnoticed.
    return static_cast<R *>(p);
}

// Offset and shape are enough to find a slot inside the cache and read it through slot_ref, so one
// loop can serve slots of different types.
struct Release {
    long offset;
    Shape shape;
    int slots; // 1, or 2 for a per-SP slot
    // Receives the slot's data pointer, with a count of 0 and a null second where the shape has no
    // such member.
    void (*release)(T_ZUB_CCB *ccb, void *data, int32_t count, void *second);
};

// The lambda captures nothing, so it converts to the plain function pointer in Release. The call
// text refers to the parameters by the names ccb, data, count and second; the void casts keep the
// ones a row leaves out from raising warnings.
#define CIL_RELEASE(member, shape, slots, call)                                                                    \
    {(long)offsetof(T_ZUB_CIL_CACHE, member), Shape::shape, slots,                                                \
     [](T_ZUB_CCB *ccb, void *data, int32_t count, void *second) { (void)ccb, (void)count, (void)second; call; }}

// A row's shape must fit the member's type, because it sets both the cast in slot_ref and the step
// to the second slot. A count of 2 needs a member that is an array of two. A result slot without a
// row is not released by ZUB_CilFreeCCB.
const Release kReleases[] = {
    CIL_RELEASE(agent, listing, 2, ZUB_CilFreeAgent(ccb, as<T_ZUB_CIL_AGENT>(data), count)),
    CIL_RELEASE(fibre_loop, record, 2, ZUB_CilFreeFibreLoopInfo(ccb, as<T_ZUB_CIL_LOOP_INFO>(data))),
    CIL_RELEASE(sp_network, record, 2, ZUB_CilSpFreeNetworkInfo(as<T_ZUB_CIL_SP_NETWORK>(data))),
    CIL_RELEASE(sp_time, listing, 1, ZUB_CilSpFreeTime(as<T_ZUB_CIL_SP_TIME>(data), count)),
    CIL_RELEASE(software, listing, 1, ZUB_CilFreeSoftwareList(ccb, as<T_ZUB_CIL_SOFTWARE>(data), count)),
    CIL_RELEASE(agent_config, record, 1, ZUB_CilAgentFreeConfigList(ccb, as<T_ZUB_CIL_AGENT_CONFIG>(data))),
    CIL_RELEASE(mgmt_users, record, 1, ZUB_CilMgmtSrvrUserListFree(ccb, as<T_ZUB_CIL_USER_LIST>(data))),
    CIL_RELEASE(domain_config, record, 1, ZUB_CilFreeDomainConfig(ccb, as<T_ZUB_CIL_DOMAIN_CONFIG>(data))),
    CIL_RELEASE(cache_info, record, 2, std::free(data)),
    CIL_RELEASE(sp_port, listing, 1, ZUB_CilFreeSpPort(ccb, as<T_ZUB_CIL_SPPORT>(data), count)),
    CIL_RELEASE(iport_config, listing, 1, ZUB_CilFreeiPortGetConfig(ccb, as<T_ZUB_CIL_IPORT_CONFIG>(data), count)),
    CIL_RELEASE(port_speed, listing, 1, ZUB_CilSpPortFreeSpeed(as<T_ZUB_CIL_SPPORT_SPEED>(data), count)),
    CIL_RELEASE(port_alpa, listing, 1, ZUB_CilSpPortFreeAlpa(as<T_ZUB_CIL_SPPORT_ALPA>(data), count)),
    CIL_RELEASE(port_connect, listing, 1, ZUB_CilFreeSpPortConnect(ccb, as<T_ZUB_CIL_SPPORT_CONNECT>(data), count)),
    CIL_RELEASE(array_assets, asset, 2,
                ZUB_CilFreeArrayAssets(ccb, as<T_ZUB_CIL_ENCLOSURE>(data), count, as<T_ZUB_CIL_ENV>(second))),
    CIL_RELEASE(disks, listing, 1, ZUB_CilFreeDisk(ccb, as<T_ZUB_CIL_DISK>(data), count)),
    CIL_RELEASE(luns, listing, 1, ZUB_CilFreeLun(ccb, as<T_ZUB_CIL_LUN>(data), count)),
    CIL_RELEASE(metalun_info, record, 1, ZUB_CilMetalunInfoFree(ccb, as<T_ZUB_CIL_METALUN_INFO>(data))),
    CIL_RELEASE(metaluns, listing, 1, ZUB_CilMetalunListFree(ccb, as<T_ZUB_CIL_METALUN>(data), count)),
    CIL_RELEASE(lun_migrations, listing, 1, std::free(data)),
    CIL_RELEASE(raid_groups, listing, 1, ZUB_CilFreeRg(ccb, as<T_ZUB_CIL_RG>(data), count)),
    CIL_RELEASE(storage_groups, listing, 1, ZUB_CilFreeSgs(ccb, as<T_ZUB_CIL_SG>(data), count)),
    CIL_RELEASE(iusers, listing, 1, ZUB_CilFreeiUserList(ccb, as<T_ZUB_CIL_IUSER>(data), count)),
    CIL_RELEASE(snap_luns, listing, 1, std::free(data)),
    CIL_RELEASE(snapshots, listing, 1, std::free(data)),
    CIL_RELEASE(snap_sessions, listing, 2, ZUB_CilFreeSnapSessions(ccb, as<T_ZUB_CIL_SNAP_SESSION>(data), count)),
    CIL_RELEASE(snap_cache, listing, 2, ZUB_CilFreeSnapCache(ccb, as<T_ZUB_CIL_SNAP_CACHE>(data), count)),
    CIL_RELEASE(rollbacks, listing, 2, ZUB_CilSnapRollbackListFree(ccb, as<T_ZUB_CIL_SNAP_ROLLBACK>(data), count)),
    CIL_RELEASE(mirror_info_12, listing, 1, ZUB_CilFreeMirrorInfo(ccb, as<T_ZUB_CIL_MIRROR_INFO>(data), count)),
    CIL_RELEASE(mirror_info_3, listing, 1, ZUB_CilFreeMirrorInfo(ccb, as<T_ZUB_CIL_MIRROR_INFO>(data), count)),
    CIL_RELEASE(mirror_log, listing, 1, ZUB_CilFreeMirrorListLog(ccb, as<T_ZUB_CIL_MIRROR_LOG>(data), count)),
    CIL_RELEASE(mirrors_12, listing, 1, ZUB_CilFreeMirrorList(ccb, as<T_ZUB_CIL_MIRROR>(data), count)),
    CIL_RELEASE(mirrors_3, listing, 1, ZUB_CilFreeMirrorList(ccb, as<T_ZUB_CIL_MIRROR>(data), count)),
    CIL_RELEASE(mirror_groups_2, groups, 1,
                ZUB_CilFreeMirrorGroupList(ccb, as<T_ZUB_CIL_MIRROR_GROUP>(data), count, second)),
    CIL_RELEASE(mirror_groups_3, groups, 1,
                ZUB_CilFreeMirrorGroupList(ccb, as<T_ZUB_CIL_MIRROR_GROUP>(data), count, second)),
    CIL_RELEASE(copy_settings, record, 2, ZUB_CilFerlinFreeSettings(ccb, data)),
    CIL_RELEASE(copy_sessions, listing, 2, ZUB_CilFerlinFreeCopyInfo(ccb, data, count)),
    CIL_RELEASE(copy_dests, listing, 2, ZUB_CilFerlinFreeDestInfo(ccb, data, count)),
    CIL_RELEASE(clone_features, record, 1, ZUB_CilFreeCloneFeatureList(ccb, as<T_ZUB_CIL_CLONE_FEATURE>(data))),
    CIL_RELEASE(clone_groups, listing, 1, ZUB_CilFreeCloneGroupList(ccb, as<T_ZUB_CIL_CLONE_GROUP>(data), count)),
    CIL_RELEASE(domain_lite, record, 1, ZUB_CilFreeDomainLite(ccb, as<T_ZUB_CIL_DOMAIN_LITE>(data))),
    CIL_RELEASE(sp_assets, record, 2, ZUB_CilSpFreeAssetInfo(as<T_ZUB_CIL_SP_RESUME>(data))),
    CIL_RELEASE(card_assets, cards, 2, ZUB_CilPcardFreeAssetInfo(as<T_ZUB_CIL_PCARD_RESUME>(data), count)),
    CIL_RELEASE(storage_pools, listing, 1, ZUB_CilFreeStoragePoolList(ccb, as<T_ZUB_CIL_POOL>(data), count)),
    CIL_RELEASE(thin_luns, listing, 1, ZUB_CilThinlunListFree(ccb, as<T_ZUB_CIL_THINLUN>(data), count)),
    CIL_RELEASE(thin_info, record, 1, ZUB_CilThinInfoFree(ccb, as<T_ZUB_CIL_THIN_INFO>(data))),
    CIL_RELEASE(power_saving_info, record, 1,
                ZUB_CilPowerSavingInfoFree(ccb, as<T_ZUB_CIL_POWER_SAVING_INFO>(data))),
    CIL_RELEASE(power_saving_stats, record, 1,
                ZUB_CilPowerSavingStatsFree(ccb, as<T_ZUB_CIL_POWER_SAVING_STATS>(data))),
    CIL_RELEASE(pool_luns, listing, 1, ZUB_CilPoollunListFree(ccb, as<T_ZUB_CIL_POOLLUN>(data), count)),
    CIL_RELEASE(compression_luns, listing, 1, ZUB_CilLunCmpListFree(ccb, as<T_ZUB_CIL_LUNCMP>(data), count)),
    CIL_RELEASE(compression_info, record, 1, ZUB_CilLunCmpFtInfoFree(ccb, as<T_ZUB_CIL_LUNCMP_FEATURE>(data))),
    CIL_RELEASE(pool_snap_info, record, 1, ZUB_CilKTZSnapFtInfoFree(ccb, as<T_ZUB_CIL_KTZ_SNAP_FEATURE>(data))),
    CIL_RELEASE(pool_snaps, listing, 1, ZUB_CilKTZSnapListFree(ccb, as<T_ZUB_CIL_KTZ_SNAP>(data), count)),
    CIL_RELEASE(pool_snap_groups, listing, 1,
                ZUB_CilKTZSnapGroupListFree(ccb, as<T_ZUB_CIL_KTZ_SNAP_GROUP>(data), count)),
};
#undef CIL_RELEASE

// In replay, what the slots still hold: only a slot filled with success
// holds a result (a failure keeps its code and no data).
void release_cached_results(T_ZUB_CCB *ccb)
{
    for (const Release &r : kReleases) {
        for (int sp = 0; sp < r.slots; ++sp) {
            // The agent row, for example, is visited at its offset for SP 0 and one
            // T_ZUB_CIL_SLOT_LIST further on for SP 1. A row with one slot stops after the first.
            void *p = reinterpret_cast<char *>(ccb->cache) + r.offset + slot_size(r.shape) * static_cast<size_t>(sp);
            const SlotRef slot = slot_ref(p, r.shape);
            // Also passes over a slot that was already replayed: finish_slot nulled its data, and
            // those records now belong to the caller who received them.
            if (*slot.result != 0 || *slot.data == nullptr)
                continue;
            // The release comes first and the pointers are nulled after it, so another pass over
            // the same cache does not free the records twice.
            r.release(ccb, *slot.data, slot.count != nullptr ? *slot.count : 0,
                      slot.second != nullptr ? *slot.second : nullptr);
            *slot.data = nullptr;
            if (slot.second != nullptr)
                *slot.second = nullptr;
        }
    }
}

// The text is passed by address so that the block's own pointer can be nulled. A clear bit means
// the block does not own the text, and the pointer is then left as it is.
void release_owned_version(T_ZUB_CCB *ccb, uint32_t bit, char **text)
{
    if ((ccb->owned_versions & bit) == 0)
        return;
    // cli_version can be a second pointer to this same text. It is compared while the text still
    // exists and cleared on a match, or it would be left pointing at freed memory.
    if (ccb->cli_version == *text)
        ccb->cli_version = nullptr;
    std::free(*text);
    *text = nullptr;
    // With its bit cleared, a repeated call for this text returns at the first test.
    ccb->owned_versions &= ~bit;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

// Releases what the block owns, but not the block itself, its cache structure or the owned_texts
// record. Freed pointers are set to null, so a second call on the same block frees nothing twice.
// The return value is 0 on every path.
int64_t ZUB_CilFreeCCB(T_ZUB_CCB *ccb)
{
    if (ccb == nullptr)
        return 0;
    if (ccb->owned_texts != nullptr) {
        // The record owns its first and third pointer-sized members.
        void **member = static_cast<void **>(ccb->owned_texts);
        // The record is read as an array of pointers. Members 0 and 2 are freed and nulled; member
        // 1 is left alone because the record does not own it.
        std::free(member[0]);
        member[0] = nullptr;
        std::free(member[2]);
        member[2] = nullptr;
    }
    // In other modes the slots are left untouched. During a fill, use_slot gives callers the same
    // pointers the slots keep, so freeing them here could take records away from a caller still
    // using them.
    if (ccb->cache_mode == 2 && ccb->cache != nullptr)
        release_cached_results(ccb);
    // cli_version is cleared by whichever of these three calls frees the text it points to. If it
    // points to none of the owned texts, it keeps its value.
    release_owned_version(ccb, ZUB_CIL_OWNS_CLASSIC_VERSION, &ccb->classic_cli_version);
    release_owned_version(ccb, ZUB_CIL_OWNS_SECURE_VERSION, &ccb->secure_cli_version);
    release_owned_version(ccb, ZUB_CIL_OWNS_JAVA_VERSION, &ccb->java_cli_version);
    // These three pointers are forgotten, not freed.
    ccb->find_cli = nullptr;
    ccb->find_secure_cli = nullptr;
    ccb->find_java = nullptr;
    ccb->spare_word = 0;
    if (ccb->password != nullptr) {
        // The wipe has to come before the free, since freed memory can keep its old bytes. The
        // length comes from strlen, so the password must be a terminated string, and it has to be
        // measured before the wipe.
        zub::cil::wipe(ccb->password, std::strlen(ccb->password));
        std::free(ccb->password);
        ccb->password = nullptr;
    }
    return 0;
}

} // extern "C"
