// zubjovae_special.cpp - the entry points whose frame is not the common
// one: the agent query with its CLI fallback, the statistics shortcuts, the
// secure-CLI-only and revision-switched queries, the security-file add,
// the RAID-group filter, the device-information placeholder and the
// both-SP snapshot-session statistics.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {

namespace {

// Either pointer may be null and is then skipped, so callers can pass on their own arguments
// unchecked.
void empty_list(void **records, int32_t *count)
{
    if (records != nullptr)
        *records = nullptr;
    if (count != nullptr)
        *count = 0;
}

// The statistics of LUNs and disks are not read through the secure CLI
// when the caller's flags ask for the cheap form (bit 0 or 1).
bool stat_shortcut(const T_ZUB_CCB *ccb, uint32_t flags)
{
    // Both conditions are needed. With the secure bit set, flags 0x5 takes the shortcut because
    // bit 0 is set, while flags 0x4 runs the command.
    return (ccb->interface_mask & ZUB_CIL_MASK_SECURE) != 0 && (flags & 0x3u) != 0;
}

// Legal RAID types kept for the models whose 6.19 software lists more
// than they offer: r5, r1_0, disk and hot_spare.
bool kept_raid_type(uint32_t key) { return key == 2 || key == 6 || key == 7 || key == 8; }

// Model 21 lies between the two conditions and is not matched.
bool filtered_model(int32_t model) { return model == 20 || (model >= 22 && model <= 28); }

} // namespace

// Tries the query with the interfaces the block allows and, for certain failures, once more
// without the secure CLI. That change to interface_mask stays in the block and affects later calls
// on it.
int iZUB_CilGetAgent(T_ZUB_CCB *ccb, void **records, int32_t *count, int32_t unused)
{
    // A nonzero code from admit ends the call before any command is run; the other queries here
    // that use admit start the same way.
    if (int rc = admit(kOps[op_GetAgent], ccb))
        return rc;
    const int first = seam::ZUB_CilGetAgent_na(ccb, records, count, unused);
    const bool fallback = first == ZUB_CIL_RC_NOT_FOUND || first == ZUB_CIL_RC_NOT_AVAILABLE ||
                          first == ZUB_CIL_RC_NO_CREDENTIALS;
    const uint32_t both = ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_SECURE;
    // A retry makes sense only if the classic CLI is allowed as well. With the secure bit alone,
    // the first code is returned and the mask stays as it was.
    if (!fallback || (ccb->interface_mask & both) != both)
        return first;
    // The classic CLI for good: the secure one is missing or refuses.
    ccb->interface_mask &= ~ZUB_CIL_MASK_SECURE;
    const int second = seam::ZUB_CilGetAgent_na(ccb, records, count, unused);
    // After a missing or unavailable secure CLI, the second answer counts as it is, success or
    // failure. The checks below apply to missing credentials.
    if (first != ZUB_CIL_RC_NO_CREDENTIALS)
        return second;
    // The credentials error is reported in place of the classic CLI's own failure code.
    if (second != 0)
        return ZUB_CIL_RC_NO_CREDENTIALS;
    // Without credentials the classic CLI answers only for agents older
    // than 6.24.0; a newer agent's answer is not taken.
    auto *agents = records != nullptr ? static_cast<T_ZUB_CIL_AGENT *>(*records) : nullptr;
    const int n = count != nullptr ? *count : 0;
    if (agents != nullptr && n > 0) {
        // One byte longer than the field and zeroed, so the text is terminated even when
        // agent_revision fills its whole width.
        char revision[sizeof agents[0].agent_revision + 1] = {};
        std::memcpy(revision, agents[0].agent_revision, sizeof agents[0].agent_revision);
        // Only the first agent's revision is looked at. A packed value of 0 is rejected like a
        // newer agent; 6.19.0 would be accepted, 6.24.0 would not.
        const uint32_t packed = packed_revision(revision);
        if (packed != 0 && packed < CIL_REV(6, 24, 0))
            return 0;
    }
    // The refused records are freed before empty_list clears the caller's pointer, which would
    // otherwise be the last reference to them.
    ZUB_CilFreeAgent(ccb, agents, n);
    empty_list(records, count);
    return ZUB_CIL_RC_NO_CREDENTIALS;
}

int iZUB_CilLunStat(T_ZUB_CCB *ccb, void **records, int32_t *count, uint32_t flags, int kirn_cache_f)
{
    if (int rc = admit(kOps[op_LunStat], ccb))
        return rc;
    // The shortcut reports success with an empty list and runs no command. The flags serve this
    // test alone and are not passed on to the command below.
    if (stat_shortcut(ccb, flags)) {
        empty_list(records, count);
        return 0;
    }
    return seam::ZUB_CilLunStat_na(ccb, records, count, kirn_cache_f);
}

int iZUB_CilDiskStat(T_ZUB_CCB *ccb, void **records, int32_t *count, uint32_t flags)
{
    if (int rc = admit(kOps[op_DiskStat], ccb))
        return rc;
    // Same shortcut as for the LUN statistics: success, no records, no command.
    if (stat_shortcut(ccb, flags)) {
        empty_list(records, count);
        return 0;
    }
    return seam::ZUB_CilDiskStat_na(ccb, records, count);
}

int iZUB_CilGetDomainLite(T_ZUB_CCB *ccb, void **record)
{
    if (int rc = admit(kOps[op_GetDomainLite], ccb))
        return rc;
    // This query depends on the secure CLI being allowed in the mask; there is no fallback to the
    // classic one.
    if ((ccb->interface_mask & ZUB_CIL_MASK_SECURE) == 0)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    return seam::ZUB_CilGetDomainLite_na(ccb, record);
}

int iZUB_CilSecurityAddPassword(T_ZUB_CCB *ccb, uint8_t force)
{
    if (int rc = admit(kOps[op_SecurityAddPassword], ccb))
        return rc;
    int rc = seam::ZUB_CilSecurityAddPassword_na(ccb, force);
    // Replacement needs force to be exactly 1 and the first add to report an existing entry. Any
    // other result, success included, is returned as it is.
    if (force != 1 || rc != ZUB_CIL_RC_IN_SECFILE)
        return rc;
    // Forced: the user's entry is replaced.
    rc = seam::ZUB_CilSecurityRmPassword_na(ccb);
    // If the old entry cannot be removed, that code is returned and the second add is not tried.
    if (rc != 0)
        return rc;
    return seam::ZUB_CilSecurityAddPassword_na(ccb, 0);
}

int iZUB_CilCacheChange(T_ZUB_CCB *ccb, void *change)
{
    if (int rc = admit(kOps[op_CacheChange], ccb))
        return rc;
    // Before 7.33.0 the whole change record goes to the array-wide command, and a null record is
    // not tested here.
    if (ccb->array_revision < CIL_REV(7, 33, 0))
        return seam::ZUB_CilCacheChange_na(ccb, change);
    // The SP cache takes only the write-cache setting, read from the record.
    if (change == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // spa_write_cache_state is the one member read; other settings in the record have no effect on
    // this path.
    return seam::ZUB_CilSpCacheChange_na(ccb, static_cast<T_ZUB_CIL_CACHE_INFO *>(change)->spa_write_cache_state);
}

int iZUB_CilCacheInfo(T_ZUB_CCB *ccb, void **record)
{
    if (int rc = admit(kOps[op_CacheInfo], ccb))
        return rc;
    // Uses the same 7.33.0 boundary as iZUB_CilCacheChange, so reading and changing the cache
    // switch to the SP commands together.
    if (ccb->array_revision < CIL_REV(7, 33, 0))
        return seam::ZUB_CilCacheInfo_na(ccb, record);
    return seam::ZUB_CilSpCacheInfo_na(ccb, record);
}

int iZUB_CilThinInfo(T_ZUB_CCB *ccb, void **record)
{
    if (int rc = admit(kOps[op_ThinInfo], ccb))
        return rc;
    // From 7.30.0 on, the answer is ZUB_CIL_RC_THIN_RETIRED without running a command;
    // iZUB_CilThinlunList uses the same boundary.
    if (ccb->array_revision >= CIL_REV(7, 30, 0))
        return ZUB_CIL_RC_THIN_RETIRED;
    return seam::ZUB_CilThinInfo_na(ccb, record);
}

int iZUB_CilThinlunList(T_ZUB_CCB *ccb, const T_ZUB_CIL_OBJ_ID *selection, int32_t sel_switch,
                        uint32_t option_bits, void **records, int32_t *count)
{
    if (int rc = admit(kOps[op_ThinlunList], ccb))
        return rc;
    if (ccb->array_revision >= CIL_REV(7, 30, 0))
        return ZUB_CIL_RC_THIN_RETIRED;
    return seam::ZUB_CilThinlunList_na(ccb, selection, sel_switch, option_bits, records, count);
}

int iZUB_CilPoolLunStat(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    // This entry does not go through admit, so it makes the null test itself before reading the
    // revision.
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    // The gate comes before the interface choice here.
    if (ccb->array_revision < kOps[op_PoolLunStat].from) {
        empty_list(records, count);
        return ZUB_CIL_RC_NOT_SUPPORTED;
    }
    // Interfaces other than the CLI are refused, and on this path the outputs are not written.
    if (jovaUseInterface(ccb, kOps[op_PoolLunStat].kind) != ZUB_CIL_USE_CLI)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    return seam::ZUB_CilPoolLunStat_na(ccb, records, count);
}

int iZUB_CilSnapListCache(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    if (int rc = admit(kOps[op_SnapListCache], ccb))
        return rc;
    int major = 0, minor = 0, patch = 0;
    // At least major and minor must parse; the patch number may be missing. A null or unreadable
    // version counts as 0.0 and so leads to the snapshot cache. Version 6.17 gives 617 and passes
    // the test below, 6.16 gives 616 and does not.
    if (ccb->cli_version == nullptr || std::sscanf(ccb->cli_version, "%d.%d.%d", &major, &minor, &patch) < 2)
        major = minor = 0;
    // CLIs from 6.17 list the reserved LUN pool in place of the snapshot
    // cache on arrays from 6.24.0.
    if (major * 100 + minor > 616 && (ccb->array_revision & ~0xffu) >= CIL_REV(6, 24, 0))
        return seam::ZUB_CilReservedLunPoolList_na(ccb, records, count);
    return seam::ZUB_CilSnapListCache_na(ccb, records, count);
}

int iZUB_CilRgBasic(T_ZUB_CCB *ccb, int32_t *numbers, int number_count, uint32_t attributes, void **records,
                    int32_t *count)
{
    if (int rc = admit(kOps[op_RgBasic], ccb))
        return rc;
    int rc = seam::ZUB_CilRgBasic_na(ccb, numbers, number_count, attributes, records, count);
    // Filtering needs all of these: a successful query, one of the two attribute bits, a matching
    // model, revision 6.19 with the low byte ignored, and both output pointers. Otherwise the list
    // is returned unchanged.
    if (rc != 0 || (attributes & (0x4u | 0x100u)) == 0 || !filtered_model(ccb->model) ||
        (ccb->array_revision & ~0xffu) != CIL_REV(6, 19, 0) || records == nullptr || count == nullptr)
        return rc;
    auto *groups = static_cast<T_ZUB_CIL_RG *>(*records);
    for (int i = 0; groups != nullptr && i < *count; ++i) {
        T_ZUB_CIL_RG &g = groups[i];
        uint32_t kept = 0;
        // Packs the kept types to the front of the same array. kept never passes j, so no unread
        // entry is overwritten. The keys 1, 6, 3, 2, 7 become 6, 2, and the loop stops there
        // because two have been kept.
        for (uint32_t j = 0; g.legal_raid_types != nullptr && j < g.legal_raid_type_count && kept < 2; ++j)
            if (kept_raid_type(g.legal_raid_types[j]))
                g.legal_raid_types[kept++] = g.legal_raid_types[j];
        // Set after the loop, which still needs the old count as its bound. A group without a type
        // array ends up with 0.
        g.legal_raid_type_count = kept;
    }
    return rc;
}

// The unnamed parameters keep the signature that ZUB_CilMirrorGroupList passes to use_slot with
// its argument tuple.
int iZUB_CilMirrorGroupList(T_ZUB_CCB *ccb, void **groups, int32_t *, void *, void *, void **, int)
{
    if (int rc = admit(kOps[op_MirrorGroupList], ccb))
        return rc;
    return seam::ZUB_CilMirrorGroupList_na(ccb, groups);
}

int iZUB_CilGetPcardDetails(T_ZUB_CCB *ccb, void **cards, int32_t *count, int)
{
    if (int rc = admit(kOps[op_GetPcardDetails], ccb))
        return rc;
    return seam::ZUB_CilGetPcardDetails_na(ccb, cards, count);
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilDevAllInfo(T_ZUB_CCB *ccb, uint32_t, int, uint32_t, uint32_t)
{
    // No command runs here: only a filling cache settles the interface.
    if (ccb == nullptr || ccb->cache_mode != 1)
        return -1;
    // In fill mode the result tells whether the CLI was chosen: ZUB_CIL_RC_NOT_SUPPORTED if so,
    // otherwise -1.
    return jovaUseInterface(ccb, ZUB_CIL_KIND_DEFAULT) == ZUB_CIL_USE_CLI ? ZUB_CIL_RC_NOT_SUPPORTED : -1;
}

int ZUB_CilSnapSessionStat(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (jovaUseInterface(ccb, kOps[op_SnapSessionStat].kind) != ZUB_CIL_USE_CLI)
        return ZUB_CIL_RC_NOT_SUPPORTED;
    // Mode 1 selects the command path of OverLoadedSnapSessionStat; any other mode goes to
    // ZUB_CilSnapSessionStat_cm.
    return OverLoadedSnapSessionStat(ccb, records, count, 1);
}

int OverLoadedSnapSessionStat(T_ZUB_CCB *ccb, void **records, int32_t *count, int mode)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (mode != 1)
        return ZUB_CilSnapSessionStat_cm(ccb, records, count);
    // An sp_index of 2 asks for both SPs merged. With any other index, the single query answers
    // directly.
    if (ccb->sp_index != 2)
        return seam::ZUB_CilSnapSessionStat_na(ccb, records, count);
    // The merge below writes through both pointers unchecked, so null is refused before any query
    // runs.
    if (records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;

    T_ZUB_CIL_SNAP_SESSION_STAT *per_sp[2] = {nullptr, nullptr};
    int32_t per_count[2] = {0, 0};
    const bool array_wide = ccb->array_revision >= CIL_REV(6, 24, 0);
    int total = 0;
    for (int sp = 0; sp < 2; ++sp) {
        if (ccb->sp_addresses[sp] == nullptr)
            continue;
        // The query takes no SP argument, so the block itself is pointed at the SP to be asked.
        ccb->sp_address = ccb->sp_addresses[sp];
        ccb->sp_index = sp;
        void *got = nullptr;
        int rc = seam::ZUB_CilSnapSessionStat_na(ccb, &got, &per_count[sp]);
        // Stored before the result is tested, so the failure paths can release whatever the query
        // left behind.
        per_sp[sp] = static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(got);
        if (rc != 0) {
            // On an array from 6.24.0 either SP can answer for both, so a failure of SP A is
            // dropped and SP B is asked. In other cases a failure ends the call and SP A's
            // sessions are discarded too.
            if (sp == 0 && array_wide) {
                std::free(per_sp[0]);
                per_sp[0] = nullptr;
                per_count[0] = 0;
                continue;
            }
            FreeAllSessions(per_sp);
            *records = nullptr;
            *count = 0;
            return rc;
        }
        // A missing list or a negative count is treated as empty, which keeps total and the copy
        // loops below within the arrays.
        if (per_sp[sp] == nullptr || per_count[sp] < 0)
            per_count[sp] = 0;
        total += per_count[sp];
        // SP A's answer already covers the array; adding SP B's would count the same sessions
        // twice.
        if (array_wide)
            break;
    }
    if (total == 0) {
        FreeAllSessions(per_sp);
        *records = nullptr;
        *count = 0;
        return 0;
    }
    // total is the upper limit, reached when no name occurs on both SPs. With 3 sessions on SP A,
    // 2 on SP B and one shared name, 5 records are allocated and 4 are written.
    auto *merged = static_cast<T_ZUB_CIL_SNAP_SESSION_STAT *>(
        std::calloc(static_cast<size_t>(total), sizeof(T_ZUB_CIL_SNAP_SESSION_STAT)));
    if (merged == nullptr) {
        FreeAllSessions(per_sp);
        *records = nullptr;
        *count = 0;
        return -101;
    }
    int written = 0;
    for (int i = 0; i < per_count[0]; ++i)
        merged[written++] = per_sp[0][i];
    // SP B's sessions are added to SP A's of the same name, or appended.
    for (int i = 0; i < per_count[1]; ++i) {
        const T_ZUB_CIL_SNAP_SESSION_STAT &b = per_sp[1][i];
        T_ZUB_CIL_SNAP_SESSION_STAT *same = nullptr;
        // The search covers SP A's records alone, not those appended from SP B. strncmp is bounded
        // by the field size, so a name may fill the field without a terminator.
        for (int j = 0; j < per_count[0] && same == nullptr; ++j)
            if (std::strncmp(merged[j].name, b.name, sizeof b.name) == 0)
                same = &merged[j];
        if (same == nullptr) {
            merged[written++] = b;
            continue;
        }
        // The counters are added into SP A's copy in merged, so no new record is written for this
        // session.
        same->cache_pool_reads += b.cache_pool_reads;
        same->snapshot_reads += b.snapshot_reads;
        same->target_reads += b.target_reads;
        same->target_writes += b.target_writes;
        same->cow_writes += b.cow_writes;
        same->large_writes += b.large_writes;
        same->further += b.further;
    }
    // The per-SP lists are released after their records have been copied. The caller receives the
    // merged block, which was allocated with calloc.
    FreeAllSessions(per_sp);
    *records = merged;
    *count = written;
    return 0;
}

} // extern "C"
