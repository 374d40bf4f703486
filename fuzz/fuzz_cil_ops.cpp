// The midrange-array CLI's remaining administration and operation parsers over what a CLI prints:
// the agent configuration, relocation control, domain, flash-cache control and statistics, locate
// (flash) answers, agents, software packages and their status, LUN creation, LUN and pool-LUN
// statistics, management-server users, storage-group LUN and host changes, thin LUNs, disk
// statistics, the sniffer report, the power-saving answers, the LUN pool's allocations and the
// object attributes (the attribute and object type from the input). The first
// byte picks the parser; the rest is the output. Whatever it holds, a parser either hands out
// records of the count it reports or nothing and releasing them leaves nothing behind. The parsers
// that take the answer over (they free the text) get a heap copy; the others also read it through a
// stream, and without NUL bytes both roads agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_cil_parse.h"
#include "zub/zub_cil_records.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_stat_disk_internal.h"
#include "zubjovan_stat_sniff_internal.h"
#include "zubjovan_admin_internal.h"
#include "zubjovan_admin_read_internal.h"
#include "zubjovan_lun_internal.h"
#include "zubjovan_snaplist_internal.h"

namespace {

constexpr int kParsers = 23;

using fuzzcil::Outcome;

// The object attribute request's attribute code and object type (taken from the input).
int32_t g_attribute = 0;
uint32_t g_object_type = 0;

// The parsers that release the answer themselves: text road only.
Outcome consume(int kind, const std::string &output)
{
    fuzzcil::Block b;
    char *t = static_cast<char *>(std::malloc(output.size() + 1));
    FUZZ_CHECK(t != nullptr);
    std::memcpy(t, output.data(), output.size());
    t[output.size()] = '\0';
    int32_t n = -7;
    int rc = 0;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_SOFTWARE *r = nullptr;
        rc = zub::cil::ListSoftwareOutputParser(&b.c, t, nullptr, ZUB_CIL_SOURCE_TEXT, &r, &n);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        if (r != nullptr)
            ZUB_CilFreeSoftwareList(nullptr, r, n);
        return o;
    }
    case 1: {
        T_ZUB_CIL_SOFTWARE_STATUS *r = nullptr;
        rc = zub::cil::SoftwareStatusOutputParser(&b.c, t, nullptr, ZUB_CIL_SOURCE_TEXT, &r);
        if (rc != 0)
            FUZZ_CHECK(r == nullptr);
        if (r != nullptr)
            ZUB_CilSoftwareFreeStatus(r);
        return {rc, 0};
    }
    default: {
        T_ZUB_CIL_USER_LIST *r = nullptr;
        rc = zub::cil::MgmtSrvrUsersOutputParser(&b.c, t, nullptr, ZUB_CIL_SOURCE_TEXT, &r);
        if (rc != 0)
            FUZZ_CHECK(r == nullptr);
        if (r != nullptr)
            ZUB_CilMgmtSrvrUserListFree(nullptr, r);
        return {rc, 0};
    }
    }
}

// The record a parser hands out alone: none after a failure.
template <class R>
Outcome single(int rc, R *r)
{
    if (rc != 0)
        FUZZ_CHECK(r == nullptr);
    return {rc, r != nullptr ? 1 : 0};
}

Outcome parse(int kind, char *t, FILE *f, int mode)
{
    fuzzcil::Block b;
    int32_t n = -7;
    int rc = 0;
    switch (kind) {
    case 3: {
        T_ZUB_CIL_AGENT_CONFIG *r = nullptr;
        rc = zub::cil::AgentConfigListOutputParser(&b.c, &r, t, f, mode);
        const Outcome o = single(rc, r);
        if (r != nullptr)
            ZUB_CilAgentFreeConfigList(nullptr, r);
        return o;
    }
    case 4:
        return {AutoTierRelocCtrlOutputParser(&b.c, t, f, mode), 0};
    case 5: {
        T_ZUB_CIL_DOMAIN_LITE *r = nullptr;
        rc = zub::cil::DomainLiteOutputParser(&b.c, t, f, &r, mode);
        const Outcome o = single(rc, r);
        if (r != nullptr)
            ZUB_CilFreeDomainLite(nullptr, r);
        return o;
    }
    case 6:
        return {EfdCacheControlOutputParser(&b.c, t, f, mode), 0};
    case 7: {
        T_ZUB_CIL_EFD_CACHE_STAT *r = nullptr;
        rc = EfdCacheStatOutputParser(&b.c, t, f, mode, &r);
        const Outcome o = single(rc, r);
        ZUB_CilFreeMemory(r);
        return o;
    }
    case 8:
        return {zub::cil::FlashControlOutputParser(&b.c, t, f, mode), 0};
    case 9: {
        T_ZUB_CIL_AGENT *r = nullptr;
        rc = zub::cil::GetAgentOutputParser(&b.c, t, f, &r, &n, mode);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        if (r != nullptr)
            ZUB_CilFreeAgent(nullptr, r, n);
        return o;
    }
    case 10: {
        T_ZUB_CIL_LUN_CREATE request;
        std::memset(&request, 0, sizeof request);
        T_ZUB_CIL_LUN_NUMBERS *r = nullptr;
        rc = LunCreateOutputParser(&b.c, t, f, mode, &request, &r);
        const Outcome o{rc, r != nullptr ? static_cast<int32_t>(r->count) : 0};
        if (r != nullptr)
            ZUB_CilLunCreateFreeLun_ids(r);
        return o;
    }
    case 11:
    case 12: {
        T_ZUB_CIL_LUN_STAT *r = nullptr;
        n = 0;
        rc = kind == 11 ? LunStatOutputParser(&b.c, t, f, &r, &n, mode) : PoolLunStatOutputParser(&b.c, t, f, &r, &n, mode);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        if (r != nullptr)
            ZUB_CilFreeLunStat(r, n);
        return o;
    }
    case 13:
    case 14: {
        T_ZUB_CIL_SG_RESULT *r = nullptr;
        rc = kind == 13 ? SgAddRemoveAluOutputParser(&b.c, t, f, &r, mode)
                        : SgAddRemoveHostsOutputParser(&b.c, t, f, &r, mode);
        const Outcome o = single(rc, r);
        if (r != nullptr)
            ZUB_CilFreeSgResult(nullptr, r);
        return o;
    }
    case 16: {
        T_ZUB_CIL_DISK_STAT *r = nullptr;
        int status = 0;
        rc = zub::cil::parse_disk_stat(&b.c, t, f, mode, &r, &n, &status);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        ZUB_CilFreeMemory(r);
        return {o.rc == 0 ? status : o.rc, o.count};
    }
    case 17: {
        T_ZUB_CIL_SNIFFER_REPORT *r = nullptr;
        int status = 0;
        rc = zub::cil::parse_sniffer_report(&b.c, t, f, mode, &r, &status);
        const Outcome o = single(rc, r);
        if (r != nullptr)
            ZUB_CilSnifferFreeReport(nullptr, r);
        return {o.rc == 0 ? status : o.rc, o.count};
    }
    case 18: {
        T_ZUB_CIL_POWER_SAVING_INFO *r = nullptr;
        rc = ParsePowerSavingOutput_get(&b.c, t, f, mode, &r);
        const Outcome o = single(rc, r);
        if (r != nullptr)
            ZUB_CilPowerSavingInfoFree(nullptr, r);
        return o;
    }
    case 19: {
        T_ZUB_CIL_POWER_SAVING_STATS *r = nullptr;
        rc = ParsePowerSavingStatsOutput_get(&b.c, t, f, mode, &r);
        const Outcome o = single(rc, r);
        if (r != nullptr)
            ZUB_CilPowerSavingStatsFree(nullptr, r);
        return o;
    }
    case 20:
        return {ParsePowerSavingOutput_set(&b.c, t, f, mode), 0};
    case 21: {
        // The allocations fill the pool records a first listing made.
        std::string pool = "Name of the SP: GLOBAL\nChunk size in disk blocks: 64\nTotal size in GB: 1\n";
        T_ZUB_CIL_SNAP_CACHE *list = nullptr;
        int32_t count = 0;
        FUZZ_CHECK(ReservedLunPoolListOutputParser(&b.c, &pool[0], nullptr, &list, &count, 1) == 0 && count == 1);
        rc = LunPoolListOutputParser(&b.c, t, f, list, count, mode);
        const Outcome o{rc, static_cast<int32_t>(list[0].target_count)};
        ZUB_CilFreeSnapCache(nullptr, list, count);
        return o;
    }
    case 22: {
        T_ZUB_OBJ_DESC desc;
        std::memset(&desc, 0, sizeof desc);
        char name[] = "U2";
        desc.text = name;
        desc.type = g_object_type;
        T_ZUB_ATTR_REQUEST request = {&desc, 1, g_attribute};
        std::unique_ptr<T_ZUB_OBJ_CMD> head(new T_ZUB_OBJ_CMD());
        if (ObjAttrGetConstructCmd(&b.c, &request, head.get()) != 0) {
            ZUB_CilObjAttrFree(head.get());
            return {0, -1};
        }
        rc = ObjAttrGetOutputParser(&b.c, head.get(), t, f, mode);
        int32_t done = 0;
        for (T_ZUB_ATTR_RECORD *r = head->attributes; r != nullptr; r = r->next)
            done = done * 4 + r->completion;
        ZUB_CilObjAttrFree(head.get());
        return {rc, done};
    }
    default: { // 15
        T_ZUB_CIL_THINLUN *r = nullptr;
        rc = ThinlunOutputParser(&b.c, t, f, &r, &n, mode);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        if (r != nullptr)
            ZUB_CilThinlunListFree(nullptr, r, n);
        return o;
    }
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = data[0] % kParsers;
    size_t skip = 1;
    if (kind == 22) {
        // The attribute code (16 bits) and the object type, then the output.
        fuzz::Input in(data + 1, size - 1);
        g_attribute = in.u16();
        g_object_type = in.u8() % 16;
        skip += 3;
        if (size < skip)
            return 0;
    }
    const std::string output(reinterpret_cast<const char *>(data + skip), size - skip);
    if (kind < 3) {
        (void)consume(kind, output);
        return 0;
    }
    fuzzcil::text_and_stream_agree(output, [&](char *t, FILE *f, int mode) { return parse(kind, t, f, mode); });
    return 0;
}
