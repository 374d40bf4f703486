// zubtv_data.cpp - what Tarvik knows of an array beyond the array
// commands: microcode dates and CRCs, configuration values, the disk table
// and the environment modules, gathered in a session of their own.

#include <cstdio>
#include <cstring>

#include "plat/plat_clock.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_client.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_endian.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubtv_data_internal.h"
#include "zubtv_query_internal.h"
#include "zubtv_seam.h"
#include "zubtv_sess_internal.h"

namespace zub {
namespace tv {

namespace {

constexpr int kClass = 55;
constexpr uint32_t kNoGatherLevel = 0x566F;
constexpr uint32_t kEnvLevel = 0x5770;
constexpr uint32_t kEnvRev1Level = 0x5873;
constexpr uint32_t kMinProtocol = 0x211; // this or older: no gathering
constexpr uint32_t kEnvProtocol = 0x600;
constexpr uint32_t kTooManySessions = 15;
constexpr uint32_t kSvcEnv = 26;
constexpr T_TV_DATA_FORMAT kFmtEnv = 28;
constexpr uint32_t kEnvRev1Buf = 0x6000;
constexpr uint32_t kEnvRev3Immediate = 6016;
constexpr uint32_t kEnvMax = 256u << 20; // the allocator's limit
constexpr uint32_t kConfigResult = 296;
constexpr uint32_t kDisksInfoResult = 4816;
constexpr uint32_t kPageDisks = 512;
constexpr size_t kEntry = 48;
constexpr size_t kPageFixed = 16 + kPageDisks * kEntry; // 24592
constexpr size_t kModule = 32;

const char *const kConfigNames[4] = {"max_splits", "raid_mode", "fba_flag2.ff2_vcm_dv_restricted",
                                     "user_flags.uf_raid7"};

int forward_to_daemon(uint64_t ctx, zelm_connection_data *route, zub_discover_data *discover, zub_tarvik_data **out,
                      zub_tarvik_options *options)
{
    return DMNZUB_Tarvik_Data(ctx, route, discover, out, options);
}

DaemonTarvikData g_daemon = nullptr;

void *alloc(size_t n) { return qemMallocF(n, kClass, QEM_MEM_ZERO, __FILE__, __LINE__); }

uint16_t h16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t h32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void trace_failed(const char *what, int sts)
{
    zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "%s failed with sts = %d", what, sts);
}
void trace_calling(const char *what)
{
    zub::tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "ZUB_Tarvik_Data() calling %s", what);
}

int config_info(T_ZUB_DEVICE *dev, zub_syscall_parms *parms, tarvik_client *c, zub_tarvik_data *rec)
{
    unsigned char data[8 + 4 * 68] = {};
    const uint16_t n = 4;
    std::memcpy(data, &n, 2);
    for (int i = 0; i < 4; ++i)
        std::snprintf(reinterpret_cast<char *>(data + 8 + 68 * i), 64, "%s", kConfigNames[i]);
    Buf result(kConfigResult);
    if (result.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    const uint32_t query[4] = {1, 5, 0, 0};
    if (zubtv_ConfigQuery(dev, query, data, kConfigResult, result.p, parms, c) != 0)
        return -4;
    uint32_t v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = h32(result.p + 8 + 72 * i);
    rec->max_hyper_splits = v[0];
    rec->raid_s_support = v[1] == 1 ? 1 : 0;
    rec->vcmdb_access = v[2] == 1 ? 1 : 0;
    rec->raid_s_members = v[3] == 1 ? 1 : 0;
    return 0;
}

// The counts, sizes and the group index come from the peer: each is held
// to the tables they index, and a page that breaks one fails the step.
int disk_info(T_ZUB_DEVICE *dev, zub_syscall_parms *parms, tarvik_client *c, zub_tarvik_data *rec)
{
    Buf head(kDisksInfoResult);
    if (head.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    const uint32_t q6[4] = {1, 6, 0, 0};
    if (zubtv_ConfigQuery(dev, q6, nullptr, kDisksInfoResult, head.p, parms, c) != 0)
        return -6;
    const uint32_t G = h16(head.p), D = h16(head.p + 2);
    Buf table((G + static_cast<size_t>(D)) * kEntry + 16), page(G * kEntry + kPageFixed);
    if (table.p == nullptr || page.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    uint32_t groups = 0, gathered = 0;
    const uint32_t q7[4] = {1, 7, 0, 0};
    for (uint32_t first = 0; first < D; first += kPageDisks) {
        std::memset(page.p, 0, page.size);
        const uint32_t want[2] = {first, kPageDisks};
        if (zubtv_ConfigQuery(dev, q7, want, static_cast<uint32_t>(page.size), page.p, parms, c) != 0)
            return -6;
        const uint32_t g = h32(page.p), n = h32(page.p + 8);
        const uint32_t room = D - gathered < kPageDisks ? D - gathered : kPageDisks;
        if (g > G || n > room || 16 + (uint64_t(g) + n) * kEntry > page.size) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                        "Disk page at %u refused: %u groups of %u, %u disks of %u", first, g, G, n, room);
            return -6;
        }
        if (first == 0) {
            groups = g;
            std::memcpy(table.p, page.p, 16 + g * kEntry);
        }
        std::memcpy(table.p + 16 + (groups + static_cast<size_t>(gathered)) * kEntry, page.p + 16 + g * kEntry,
                    n * kEntry);
        gathered += n;
    }
    if (gathered != D) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Disk pages gave %u disks of %u", gathered, D);
        return -6;
    }
    if (D == 0)
        return 0;
    auto *disks = static_cast<tarvik_disk_data *>(alloc(D * sizeof(tarvik_disk_data)));
    if (disks == nullptr)
        return ZUB_CALLOC_FAILURE;
    for (uint32_t i = 0; i < D; ++i) {
        const unsigned char *e = table.p + 16 + (groups + static_cast<size_t>(i)) * kEntry;
        const uint32_t gi = h16(e + 8);
        if (gi >= groups) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Disk %u names group %u of %u", i, gi, groups);
            qemFreeF(disks, __FILE__, __LINE__);
            return -6;
        }
        const unsigned char *t = table.p + 16 + gi * kEntry;
        tarvik_disk_data &d = disks[i];
        d.dir = static_cast<unsigned char>(h16(e) + 1);
        d.port = static_cast<unsigned char>(h16(e + 2) & 0xFF);
        d.scsi_tar = static_cast<uint16_t>(h32(e + 4) & 0xFFFF);
        d.disk_group = h16(e + 6);
        d.number_of_hypers = h16(e + 10);
        d.used_blocks_lo = h32(e + 36);
        d.capacity = h32(t + 32) != 0 ? 0 : h32(t + 36);
        d.is_port_0 = h16(e + 2) != 0 ? 1 : 0;
        d.is_520_llf = h16(t + 40) == 1 ? 1 : 0;
        const uint32_t flags = h32(e + 12);
        d.is_xor = (flags & 0x2) != 0 ? 1 : 0;
        d.is_hot_spare = (flags & 0x4) != 0 ? 1 : 0;
    }
    rec->disk_data = disks;
    rec->num_of_disks = D;
    return 0;
}

int env_rev1(T_ZUB_DEVICE *dev, zub_syscall_parms *parms, tarvik_client *c, const unsigned char *block, Buf **data,
             uint32_t *length)
{
    auto *buf = new Buf(kEnvRev1Buf);
    if (buf->p == nullptr) {
        delete buf;
        return ZUB_CALLOC_FAILURE;
    }
    ServiceCall call{kSvcEnv, 16, block, 10, 0, buf->p, kEnvRev1Buf, false};
    ServiceOutcome out;
    const int step = run_service(dev, parms, c, call, &out);
    int sts = 0;
    if (step == kFailedSubmit)
        sts = -11;
    else if (step != 0)
        sts = -12;
    else if (out.tv_status != 0) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "*servstatus.tv_status = %d *servstatus.specific_status_p %d", static_cast<int>(out.tv_status),
                    static_cast<int>(out.specific));
        sts = -13;
    } else if (out.format != kFmtEnv) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "*servstatus.out_buff_fmt_p (T_TV_DATA_FORMAT) = %d",
                    static_cast<int>(out.format));
        sts = -14;
    }
    if (sts != 0) {
        trace_failed("zubtv_EnvData_v2", sts);
        delete buf;
        return -8;
    }
    *data = buf;
    *length = out.length;
    return 0;
}

int env_rev3(T_ZUB_DEVICE *dev, zub_syscall_parms *parms, tarvik_client *c, unsigned char *block, Buf **data,
             uint32_t *length)
{
    T_TV_SYSCALL_ROUTE route{};
    route_from_parms(parms, c->client_flags, &route);
    Buf immediate(kEnvRev3Immediate);
    if (immediate.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    T_TV_DOSERV_REV3_PARMS ds{kSvcEnv, 0, 10, 16, kEnvRev3Immediate, block};
    T_TV_SERVSTATUS_REV3 st{};
    st.result_buff_p = immediate.p;
    int rc = zubtv_DoTarvikServiceRev3(dev, &ds, &st, c, route);
    if (rc != 0 || st.word2 != 0) {
        trace_failed("zubtv_EnvData_v3_DoServ", rc != 0 ? rc : static_cast<int>(st.word2));
        return -8;
    }
    uint32_t index = 0;
    if (!isOptionalStatusAvailable(&st, kFmtEnv, &index))
        index = 0;
    const uint32_t L = st.optional_status[index].length;
    if (L == 0 || L > kEnvMax) {
        trace_failed("zubtv_EnvData_v3_ChkStts", static_cast<int>(L));
        return -8;
    }
    auto *buf = new Buf(L);
    if (buf->p == nullptr) {
        delete buf;
        return ZUB_CALLOC_FAILURE;
    }
    // Each fetch pieces the rest together itself; one that comes back short
    // met a piece without data, and asking again cannot make progress.
    uint32_t offset = 0;
    const uint32_t max_fetches = L / ZUB_TV_REV3_PIECE + 2;
    for (uint32_t fetch = 0; offset < L && fetch < max_fetches; ++fetch) {
        T_TV_SERVSTATUS_REV3_PARMS sp{st.word1, 0, offset, L - offset, index};
        T_TV_SERVSTATUS_REV3 fs{};
        fs.result_buff_p = buf->p + offset;
        rc = zubtv_GetTarvikServiceSttsRev3(dev, &sp, &fs, c, route);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "%s %s %d", "Call to zubtv_GetTarvikServiceSttsRev3",
                        "failed - zub error code:", rc);
            delete buf;
            return -8;
        }
        const uint32_t asked = L - offset;
        const uint32_t got = fs.data_length < asked ? fs.data_length : asked;
        offset += got;
        if (got < asked)
            break;
    }
    if (offset != L) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "Call to zubtv_GetTarvikServiceSttsRev3 failed: The number of status bytes returned %d does not "
                    "equal the number of status bytes requested %d",
                    static_cast<int>(offset), static_cast<int>(L));
        delete buf;
        return -8;
    }
    *data = buf;
    *length = L;
    return 0;
}

} // namespace

DaemonTarvikData set_daemon_tarvik_data(DaemonTarvikData fn)
{
    DaemonTarvikData old = g_daemon;
    g_daemon = fn;
    return old;
}

uint32_t env_status_bits(uint32_t w, bool v3)
{
    struct Map {
        uint32_t from, to;
    };
    static const Map k3[] = {{0x1, 0x1},         {0x2, 0x2},         {0x4, 0x4},       {0x10, 0x8},
                             {0x20, 0x10},       {0x40, 0x20},       {0x100, 0x40},    {0x200, 0x80},
                             {0x400, 0x100},     {0x1000, 0x200},    {0x2000, 0x400},  {0x10000, 0x800},
                             {0x20000, 0x1000},  {0x40000, 0x2000},  {0x100000, 0x4000}, {0x200000, 0x8000},
                             {0x400000, 0x10000}, {0x10000000, 0x40000}};
    static const Map k2[] = {{0x1, 0x2},        {0x2, 0x4},         {0x4, 0x1},        {0x100, 0x10},
                             {0x200, 0x40},     {0x400, 0x80},      {0x1000, 0x200},   {0x2000, 0x400},
                             {0x100000, 0x4000}, {0x200000, 0x8000}, {0x400000, 0x1000}, {0x800000, 0x2000}};
    uint32_t bits = 0;
    if (v3) {
        for (const Map &m : k3)
            bits |= (w & m.from) != 0 ? m.to : 0;
        return bits;
    }
    for (const Map &m : k2)
        bits |= (w & m.from) != 0 ? m.to : 0;
    if ((w & (0x70u | 0xC0000u)) != 0)
        bits |= 0x20;
    if ((w & 0x30000u) != 0)
        bits |= 0x20000;
    return bits;
}

} // namespace tv
} // namespace zub

using namespace zub::tv;

extern "C" {

void zubtv_get_Tarvik_Data_setup_basic_syscall_parms(const zelm_connection_data *route, zub_syscall_parms *parms)
{
    if (parms == nullptr)
        return;
    std::memset(parms, 0, sizeof *parms);
    if (route == nullptr)
        return;
    std::memcpy(parms->access_id, route->access_id, sizeof parms->access_id);
    parms->access_tag = route->access_tag;
    if (route->use_syscall_device_locking == 0)
        parms->disable_host_dev_lock_f = 1;
    parms->sysc_qc_status_bits = route->sysc_qc_status_bits;
    parms->sysc_qc_status_value = route->sysc_qc_status_value;
    if (route->hop_count >= 1 && route->hop_count <= 7) {
        parms->remote_syscall_f = 1;
        parms->vql_hop_list_length = route->hop_count;
#if ZUB_EARLIER_LEVEL
        // no hop buffer of its own in this request: the route's list outlives the call
        parms->vql_hop_list_p = const_cast<unsigned char *>(route->hop_list);
#else
        std::memcpy(parms->vql_buff, route->hop_list, route->hop_count);
        parms->vql_hop_list_p = parms->vql_buff;
#endif
    }
}

int ZUB_Tarvik_Data_Env_Info(zelm_connection_data *route, tarvik_client *client, zub_tarvik_data *data)
{
    ZUB_FRAME("ZUB_Tarvik_Data_Env_Info");
    if (route == nullptr || client == nullptr || data == nullptr)
        ZUB_LEAVE(-8);
    zub_syscall_parms parms;
    zubtv_get_Tarvik_Data_setup_basic_syscall_parms(route, &parms);
    if ((client->client_flags & ZUB_TV_CLIENT_SHORT_POLL) != 0)
        parms.discover_short_timeout = 1;
    unsigned char block[16] = {};
    put_be32(block, 20);
    Buf *env = nullptr;
    uint32_t length = 0;
    const int rc = data->ucode_level <= kEnvRev1Level
                       ? env_rev1(route->device, &parms, client, block, &env, &length)
                       : env_rev3(route->device, &parms, client, block, &env, &length);
    if (rc != 0)
        ZUB_LEAVE(rc);
    if (length < 16) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "Environment data of %u bytes", length);
        delete env;
        ZUB_LEAVE(-8);
    }
    unsigned char *d = env->p;
    uint32_t count = h32(d);
    const uint32_t extra = h32(d + 4);
    // Modules lie where the format-28 conversion turned them: after the
    // extra area. The count never reaches past the data.
    const uint64_t fit = length >= 16 + uint64_t(extra) ? (length - 16 - uint64_t(extra)) / kModule : 0;
    if (count > fit) {
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__, "DATA OVERRUN. There are more module than we got.");
        count = static_cast<uint32_t>(fit);
    }
    const uint32_t age = static_cast<uint32_t>(plat_time()) - h32(d + 8);
    std::memcpy(d + 8, &age, 4);
    data->module_data_age = age;
    data->num_of_env_modules = count;
    if (count == 0) {
        delete env;
        ZUB_LEAVE(0);
    }
    auto *mods = static_cast<tarvik_env_data *>(alloc(count * sizeof(tarvik_env_data)));
    if (mods == nullptr) {
        data->num_of_env_modules = 0;
        delete env;
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    }
    const bool v3 = data->ucode_level > kEnvRev1Level;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *m = d + 16 + extra + i * kModule;
        std::memcpy(mods[i].name, m, 28);
        mods[i].status_bits = env_status_bits(h32(m + 28), v3);
    }
    data->module_data = mods;
    delete env;
    ZUB_LEAVE(0);
}

int ZUB_Tarvik_Data(zelm_connection_data *route, T_ZUB_DISCOVER_DATA *discover, zub_tarvik_data **out,
                    zub_tarvik_options *options)
{
    ZUB_FRAME("ZUB_Tarvik_Data");
    if (route == nullptr)
        ZUB_LEAVE(-12);
    if (out == nullptr || discover == nullptr)
        ZUB_LEAVE(-100);
    *out = nullptr;
    zub_tarvik_options none{};
    zub_tarvik_options *opts = options != nullptr ? options : &none;
    T_ZUB_DEVICE *dev = route->device;
    if (dev != nullptr && tv_seam().is_dmn(dev)) {
        DaemonTarvikData daemon = g_daemon != nullptr ? g_daemon : forward_to_daemon;
        const int rc =
            daemon(route->broker_context, route, reinterpret_cast<zub_discover_data *>(discover), out, opts);
        if (rc != ZUB_DMN_NOT_RUNNING)
            ZUB_LEAVE(rc);
        *out = nullptr;
    }
    auto *rec = static_cast<zub_tarvik_data *>(alloc(sizeof(zub_tarvik_data)));
    if (rec == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    if (const zub_discover_zelm_data *z = discover->zelm_data) {
        rec->ucode_level = static_cast<uint16_t>(z->ucode_major_level);
        if (z->model_data != nullptr)
            rec->ucode_date = z->model_data->ucode_date;
        if (z->impl_data != nullptr) {
            rec->impl_date = z->impl_data->impl_date;
            rec->impl_crc = z->impl_data->impl_crc;
        }
    }
    if (rec->ucode_level <= kNoGatherLevel) {
        *out = rec;
        ZUB_LEAVE(0);
    }

    trace_calling("ZUB_Tarvik_Data_Make_Client()");
    zub_syscall_parms parms;
    zubtv_get_Tarvik_Data_setup_basic_syscall_parms(route, &parms);
    if (parms.remote_syscall_f)
        parms.remote_ucode_version = static_cast<uint16_t>(rec->ucode_level);
    tarvik_client c{};
    auto fresh = [&c]() {
        c = tarvik_client{};
        std::snprintf(c.client_name, sizeof c.client_name, "%s", "API_LoadTarvikInfo");
        std::snprintf(c.user_name, sizeof c.user_name, "%s", "tarvik_query_user");
        std::snprintf(c.activity_id, sizeof c.activity_id, "%s", "tarvik_query");
        c.srvr_ver = 39;
        c.client_flags = ZUB_TV_CLIENT_SHORT_POLL;
    };
    fresh();
    int rc = zelmCreateClient(dev, &parms, &c);
    if (c.tv_status == kTooManySessions) {
        // Ends every other session on the array, other programs' too.
        zub::tracef(ZUB_TRACE_ERROR_SYS, __FILE__, __LINE__,
                    "Warning: Tarvik has too many sessions; purging the sessions of %s", "tarvik_query_user");
        zubtv_PurgeClients(dev, &parms, "tarvik_query_user", "tarvik_query");
        fresh();
        rc = zelmCreateClient(dev, &parms, &c);
    }
    if (rc != 0 || c.tv_status != 0) {
        trace_failed("ZUB_Tarvik_Data_Make_Client()", -1);
        qemFreeF(rec, __FILE__, __LINE__);
        ZUB_LEAVE(-1);
    }
    if (c.srvr_ver <= kMinProtocol) {
        trace_failed("ZUB_Tarvik_Data_Make_Client()", -2);
        c.close_sd = 1;
        zelmRemoveClient(dev, &parms, &c);
        qemFreeF(rec, __FILE__, __LINE__);
        ZUB_LEAVE(-2);
    }
    c.close_sd = 1;

    if (!opts->skip_cnfg_data) {
        trace_calling("ZUB_Tarvik_Data_Config_Info()");
        const int sts = config_info(dev, &parms, &c, rec);
        if (sts != 0)
            trace_failed("ZUB_Tarvik_Data_Config_Info()", sts);
    }
    if (!opts->skip_disk_data) {
        trace_calling("ZUB_Tarvik_Data_Disk_Info()");
        const int sts = disk_info(dev, &parms, &c, rec);
        if (sts != 0)
            trace_failed("ZUB_Tarvik_Data_Disk_Info()", sts);
    }
    if (!opts->skip_env_data && rec->ucode_level > kEnvLevel && c.srvr_ver >= kEnvProtocol) {
        trace_calling("ZUB_Tarvik_Data_Env_Info()");
        if (opts->not_discover)
            c.client_flags = static_cast<unsigned char>(c.client_flags & ~ZUB_TV_CLIENT_SHORT_POLL);
        const int sts = ZUB_Tarvik_Data_Env_Info(route, &c, rec);
        if (sts != 0)
            trace_failed("ZUB_Tarvik_Data_Env_Info()", sts);
    }
    trace_calling("ZUB_Tarvik_Data_Remove_Client()");
    if (zelmRemoveClient(dev, &parms, &c) != 0 || c.tv_status != 0)
        trace_failed("ZUB_Tarvik_Data_Remove_Client()", -3);
    *out = rec;
    ZUB_LEAVE(0);
}

int ZUB_Tarvik_Data_Print(const zub_tarvik_data *t)
{
    ZUB_FRAME("ZUB_Tarvik_Data_Print");
    if (t == nullptr)
        ZUB_LEAVE(0);
    std::printf("\n______________________________________________________________________\n");
    std::printf("Ucode Date.......: %08x                  IMPL Date.......: %08x\n", t->ucode_date, t->impl_date);
    std::printf("Ucode CRC........: %08x                  IMPL CRC........: %08x\n", t->ucode_crc, t->impl_crc);
    std::printf("Ucode Level......: %-8x                                        \n", t->ucode_level);
    std::printf("\n");
    std::printf("max_hyper_splits.: %08x\n", t->max_hyper_splits);
    std::printf("vcmdb_access.....: %08x\n", static_cast<unsigned>(static_cast<unsigned char>(t->vcmdb_access)));
    std::printf("raid_s_support...: %08x\n", static_cast<unsigned>(static_cast<unsigned char>(t->raid_s_support)));
    std::printf("raid_s_members...: %08x\n", static_cast<unsigned>(static_cast<unsigned char>(t->raid_s_members)));
    std::printf("\n\n");
    std::printf("Data present for %d (0x%x) disks\n", static_cast<int>(t->num_of_disks), t->num_of_disks);
    if (t->disk_data != nullptr) {
        std::printf("___#.__Dr-P-SCSI    __Used__   Capacity    P.B.H.X   Group #Hyp \n");
        for (uint32_t i = 0; i < t->num_of_disks; ++i) {
            const tarvik_disk_data &d = t->disk_data[i];
            std::printf(" %03d.  %02x-%d-%04x    %08x   %08x    %d.%d.%d.%d     %02x  %04x \n", static_cast<int>(i),
                        d.dir, d.port, d.scsi_tar, d.used_blocks_lo, d.capacity, d.is_port_0, d.is_520_llf,
                        d.is_hot_spare, d.is_xor, d.disk_group, d.number_of_hypers);
        }
    }
    std::printf("\n");
    std::printf("Data present for %d (0x%x) env modules,   (date=%08x)\n", static_cast<int>(t->num_of_env_modules),
                t->num_of_env_modules, t->module_data_age);
    if (t->module_data != nullptr) {
        for (uint32_t i = 0; i < t->num_of_env_modules; ++i)
            std::printf(" %03d.  status_bits=%08x  Name=%.32s \n", static_cast<int>(i),
                        t->module_data[i].status_bits, t->module_data[i].name);
    }
    std::fflush(stdout);
    ZUB_LEAVE(0);
}

int ZUB_Tarvik_Data_Free(zub_tarvik_data **data)
{
    ZUB_FRAME("ZUB_Tarvik_Data_Free");
    if (data == nullptr || *data == nullptr)
        ZUB_LEAVE(0);
    zub_tarvik_data *t = *data;
    if (t->quintad_sourced) {
        void *p = t;
        DMNZUB_free(&p);
    } else {
        qemFreeF(t->disk_data, __FILE__, __LINE__);
        qemFreeF(t->module_data, __FILE__, __LINE__);
        qemFreeF(t, __FILE__, __LINE__);
    }
    *data = nullptr;
    ZUB_LEAVE(0);
}

} // extern "C"
