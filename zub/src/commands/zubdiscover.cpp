/*
 * zubdiscover.cpp - configuration discovery of a high-end array: the array
 * part of the tree (system record, subsystem ids, installed fixes, quick
 * configuration, system codes, array clock), the director, physical-disk,
 * device-slice and device tables, the release of a tree and its dump.
 *
 * Every copy out of a reply stays inside what arrived: record counts are
 * checked against the bytes of the area they are read from.
 */
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "qem/qem_mem.h"
#include "zub/dmnzub_client.h"
#include "zub/dmnzub_errors.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_discover.h"
#include "zub/zub_engine.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zub/zub_syscall.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubdiscover_common.h"
#include "zubdiscover_internal.h"

namespace zub {
namespace disc {
namespace {

using namespace disc_common;

constexpr size_t kFixBuffer = 204800;
constexpr size_t kDiskBuffer = 0xA0400;
constexpr uint32_t kSsidMax = 256;
constexpr uint32_t kQuickEntries = 129;

DaemonDiscover g_daemon = nullptr;

// Who the failure texts name and the result of a refused system record;
// extended discovery gathers its array part through the same steps.
struct ArrayStyle {
    const char *who = "ZUB_Discover";
    int refused = -6;
    unsigned char *system_record = nullptr; // 1024 bytes, a copy when asked
};
const ArrayStyle kPlainStyle{};
thread_local const ArrayStyle *t_style = &kPlainStyle;

// The daemon client's tree record and ours are one layout under two names.
static_assert(sizeof(zub_discover_data) == sizeof(T_ZUB_DISCOVER_DATA) &&
                  offsetof(zub_discover_data, zelm_data) == offsetof(T_ZUB_DISCOVER_DATA, zelm_data) &&
                  offsetof(zub_discover_data, device_data) == offsetof(T_ZUB_DISCOVER_DATA, device_data) &&
                  offsetof(zub_discover_data, discover_status) == offsetof(T_ZUB_DISCOVER_DATA, discover_status),
              "daemon discovery tree");

int daemon_discover(uint64_t ctx, T_ZUB_DEVICE *device, T_ZUB_DISCOVER_DATA **out, zub_discover_options *options)
{
    return DMNZUB_Discover(ctx, device, reinterpret_cast<zub_discover_data **>(out), options);
}

// Width characters from the array, the last one made NUL.
void text_copy(void *to, const unsigned char *from, size_t width)
{
    auto *d = static_cast<unsigned char *>(to);
    std::memcpy(d, from, width);
    d[width - 1] = '\0';
}

// ---- release ----------------------------------------------------------------------------------

void free_zelm(T_ZUB_DISCOVER_DATA *t)
{
    zub_discover_zelm_data *z = t->zelm_data;
    if (z == nullptr)
        return;
    free_zelm_records(z);
    release(t->zelm_data);
}
void free_devices(T_ZUB_DISCOVER_DATA *t)
{
    release(t->device_data);
    t->number_of_devices = 0;
}

void free_all(T_ZUB_DISCOVER_DATA *t)
{
    free_zelm(t);
    free_dirs(t);
    free_disks(t);
    free_hypers(t);
    free_devices(t);
}

void clean_up_if_required(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o)
{
    if ((o->clean_up_on_failure & 1) != 0)
        free_all(t);
}

int report_error_and_clean_up(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, int code, int line,
                              const char *message)
{
    clean_up_if_required(t, o);
    record_located(t->discover_status, __FILE__, line, code, message);
    return code;
}

// ---- requests and failures --------------------------------------------------------------------

void setup_parms(const zub_discover_options *o, zub_syscall_parms *p) { route_parms(o->zelm, p); }

// The failing query: record, clean up, its result.
int query_failed(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, int rc, const zub_syscall_parms *p,
                 const zub_syscall_results *r)
{
    record_failure(t->discover_status, t_style->who, rc, p, r);
    clean_up_if_required(t, o);
    return rc;
}

int fail(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, int rc)
{
    clean_up_if_required(t, o);
    return rc;
}

// ---- the array part ---------------------------------------------------------------------------

void fill_detailed(zub_discover_detailed_data *d, const unsigned char *s, uint16_t level)
{
    const bool l5874 = level >= 0x5874;
    const bool l5875 = level >= 0x5875;
    d->zelm_birth_time = l5874 ? h32(s + 652) : 0;
    d->number_of_directors = s[18];
    d->number_of_disks = l5874 ? h16(s + 680) : 0;
    d->number_of_hypers = l5874 ? h32(s + 676) : 0;
    d->number_of_devices = l5875 ? h32(s + 28) : h16(s + 22);
    d->maximum_number_of_directors = l5874 ? 128 : 64;
    d->is_cache_part_enabled = s[967] == 'E';
    d->is_cache_part_stealth_enabled = s[1005] == 'S';
    d->is_acofw_enabled = s[119] == 'E';
    d->is_tolmara_enabled = (s[218] & 1) != 0;
    d->ip_sec_mode = s[897];
    d->dyn_mirror_mode = s[831];
    // 0x168B is decimal 5771 taken as a number, not the level 0x5771.
    d->zel_disk_lib = level > 0x168B ? s[17] : 0;
    d->system_type = level <= 0x168B ? s[17] : 0;
    std::memcpy(&d->last_powerup_date, s + 32, 4);
    std::memcpy(&d->last_powerup_time, s + 36, 4);
    std::memcpy(d->operating_time, s + 40, 8);
    std::memcpy(&d->last_full_iml_date, s + 64, 4);
    d->secs_to_backup = static_cast<int16_t>(h16(s + 96));
    d->raid_system = s[98];
    d->vql_system = s[100];
    d->vql_t3_system = s[101];
    d->vql_multicast_mode = s[109];
    d->open_vql_mode = s[110];
    d->dynamic_vql_mode = s[111];
    d->vql_adaptive_copy = s[112];
    d->raid5_mode = s[113];
    d->raid_config = s[114];
    if (level >= 0x5671) {
        d->pav_mode = s[115];
        d->dynamic_pav = s[116];
        d->alias_limit = s[117];
    }
    d->acofw_enabled = s[119];
    d->vql_concurrent_dvql = s[120];
    d->enable_2105_emul = s[121];
    d->impl_controller_id = s[122];
    d->enable_3990_3 = s[123];
    d->epack_number = static_cast<int16_t>(h16(s + 212));
    d->feature_level = s[218];
    d->feature_sub_level = s[219];
    d->real_mem_size = h32(s + 304);
    d->bytes_of_memory = h32(s + 24);
    d->meta_mbmr_size = h32(s + 308);
    d->meta_stripe_size = static_cast<int16_t>(h16(s + 312));
    d->auto_meta = s[314];
    d->min_auto_meta_size = h32(s + 316);
    d->vql_max_skew = static_cast<int16_t>(h16(s + 512));
    d->ms_flags = s[648];
    d->system_base_timer = h32(s + 656);
    d->global_spare_flag = s[768];
    d->disaster_control_mode = s[769];
    d->lost_write_mode = s[771];
    d->pc_life_sign_test = s[772];
    d->da_prefetch_mode = s[774];
    d->mirror_hot_spare_mode = s[775];
    d->vault_enable = s[787];
    d->sdbf_enable = s[788];
    d->vault_device_flags = s[789];
    d->dpr_mode = s[833];
    d->concurrent_copy_mode = s[834];
    d->controller_type = s[836];
    d->dual_copy_mode = s[838];
    d->cache_fast_write_mode = s[839];
    d->ipsec_mode = s[897];
    d->vql_link_domino_mode = s[961];
    d->vql_auto_link_recovery = s[962];
    d->links_offline_on_powerup = s[963];
    d->lru_mode = s[964];
    d->lru_count = s[965];
    d->lru_rules = s[966];
    d->cache_partitioning = s[967];
    d->total_slots = h32(s + 968);
    std::memcpy(d->slots_per_lru, s + 972, sizeof d->slots_per_lru);
    d->access_control = s[1004];
    d->cache_partitioning_stealth_mode = s[1005];
    d->impl_fba_flags = static_cast<int16_t>(h16(s + 518));
    if (level >= 0x5771) {
        d->num_bays_side_a = s[238];
        d->num_bays_side_b = s[239];
    }
    std::memcpy(d->zelm_model_name, s + 248, 8);
    d->maid_idle_time_criteria = h16(s + 650);
    d->maid_flags = s[649];
    d->deferred_service_flags = s[791];
    d->syscall_qos_flags = s[792];
    d->dare_enable = s[770];
    d->system_bay_LED_state = s[793];
    d->zelm_HW_type = s[244];
    d->tarvik_date_time = l5875 ? h32(s + 76) : 0;
    d->feature_entitlements = h32(s + 684);
    d->max_hypers_per_spindle = static_cast<int16_t>(h16(s + 336));
    d->max_number_of_da_devices = static_cast<int16_t>(h16(s + 338));
    d->max_number_of_directors = static_cast<int16_t>(h16(s + 340));
    d->max_meta_group_size = static_cast<int16_t>(h16(s + 342));
    d->max_fba_meta_groups = h32(s + 344);
    d->max_real_disk_groups = static_cast<int16_t>(h16(s + 348));
    d->max_virtual_disk_groups = static_cast<int16_t>(h16(s + 350));
    d->max_number_of_virtual_spindles = h32(s + 352);
    d->max_number_of_real_spindles = static_cast<int16_t>(h16(s + 356));
    d->SBC_model_type = s[243];
    d->enhanced_tw = s[683];
    d->protection_slots_in_use = h32(s + 844);
    d->protection_slots_available_to_use = h32(s + 848);
    d->hp_work_distribution = s[957];
    d->snow_work_distribution = s[958];
    d->lp_work_distribution = s[959];
    d->vql_polling_policy = s[956];
}

// Subsystem ids; a failing query leaves them 0.
int gather_ssids(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, const unsigned char *sys)
{
    zub_discover_detailed_data *d = t->zelm_data->detailed_data;
    if (level_of(t) <= 0x5770) {
        for (unsigned i = 0; i < 64; ++i)
            d->ssids[i] = h16(sys + 520 + 2 * i);
        return 0;
    }
    Reply rep;
    if (rep.r == nullptr)
        return -1;
    zub_syscall_parms p;
    setup_parms(o, &p);
    if (PSCssidinfo_9201_10(o->zelm.device, &p, rep.r, o->zelm.broker_context) != 0)
        return 0;
    // Each id is the 16-bit value at the start of its record: no more than
    // the table holds, and none past the bytes that arrived.
    const zub_syscall_results *r = rep.r;
    const uint32_t stride = r->bytes_per_record;
    uint32_t n = r->number_of_records;
    if (n > kSsidMax)
        n = kSsidMax;
    for (uint32_t i = 0; i < n && stride >= 2; ++i) {
        if (static_cast<uint64_t>(i) * stride + 2 > zub::reply_data_held(r))
            break;
        d->ssids[i] = h16(r->data + static_cast<size_t>(i) * stride);
    }
    return 0;
}

bool excluded(const char *list, uint32_t fix)
{
    char buf[50];
    std::snprintf(buf, sizeof buf, "%s", list);
    for (char *tok = buf; tok != nullptr;) {
        char *comma = std::strchr(tok, ',');
        if (comma != nullptr)
            *comma = '\0';
        if (static_cast<int>(std::strtol(tok, nullptr, 10)) == static_cast<int>(fix))
            return true;
        tok = comma != nullptr ? comma + 1 : nullptr;
    }
    return false;
}

int gather_fixes(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o)
{
    zub_discover_zelm_data *z = t->zelm_data;
    const char *exclude = std::getenv("EXCLUDE_PATCH");
    Reply rep;
    unsigned char *ext = static_cast<unsigned char *>(alloc(kFixBuffer));
    if (ext == nullptr)
        return fail(t, o, ZUB_CALLOC_FAILURE);
    rep.ext = ext;
    if (rep.r == nullptr)
        return fail(t, o, -1);
    rep.r->ext_data_buffer = ext;
    rep.r->ext_data_buffer_size = kFixBuffer;
    zub_syscall_parms p;
    table_parms(o->zelm, &p, 0, 0);
    const int rc = PSCsyrentble2(o->zelm.device, &p, rep.r);
    if (rc != 0)
        return query_failed(t, o, rc, &p, rep.r);
    if (level_of(t) <= 0x4FFF) {
        const auto *sh = reinterpret_cast<const unsigned char *>(&rep.r->sub_header1);
        z->ucode_major_level = static_cast<int16_t>(h16(sh + 2));
    }
    zub_discover_syren_data *sy = z->syren_data;
    uint32_t n = rep.r->number_of_records;
    if (sy == nullptr || n == 0)
        return 0;
    // Only records that arrived in the external buffer are read.
    uint32_t have = rep.r->ext_data_length;
    if (have > kFixBuffer)
        have = kFixBuffer;
    if (!records_inside(n, 8, have))
        return fail(t, o, kPastData);
    const bool raw = (o->zelm_options & ZUB_DISC_RAW_FIXES) != 0;
    const bool list = (o->zelm_options & ZUB_DISC_FIXES) != 0;
    if (raw) {
        sy->raw_fixes = static_cast<zub_discover_raw_fix *>(alloc(static_cast<size_t>(n) * 8));
        if (sy->raw_fixes == nullptr)
            return fail(t, o, ZUB_CALLOC_FAILURE);
        std::memcpy(sy->raw_fixes, ext, static_cast<size_t>(n) * 8);
        sy->num_of_raw_fixes = n;
    }
    if (list) {
        sy->fixes = static_cast<zub_discover_fix *>(alloc(static_cast<size_t>(n) * 8));
        if (sy->fixes == nullptr)
            return fail(t, o, ZUB_CALLOC_FAILURE);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *rec = ext + 8 * static_cast<size_t>(i);
        const uint32_t fix = static_cast<uint32_t>(rec[0]) << 16 | static_cast<uint32_t>(rec[1]) << 8 | rec[2];
        if (exclude != nullptr && excluded(exclude, fix)) {
            if (raw)
                std::memset(&sy->raw_fixes[i], 0, 8);
            continue;
        }
        if (list) {
            sy->fixes[sy->num_of_fixes].fix = fix;
            sy->fixes[sy->num_of_fixes].revision = static_cast<char>(rec[3]);
            ++sy->num_of_fixes;
        }
    }
    return 0;
}

uint32_t config_date_of(uint32_t age)
{
    const time_t now = GetTimeSec();
    if (static_cast<int64_t>(age) >= static_cast<int64_t>(now))
        return 0x12042003;
    const time_t then = now - static_cast<time_t>(age);
    struct tm tmv;
    if (localtime_r(&then, &tmv) == nullptr)
        return 0x12042003;
    char text[16];
    std::strftime(text, sizeof text, "%m%d%Y", &tmv);
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

struct QuickCode {
    uint8_t code;
    size_t word; // offset in zub_discover_quick_config_data
    uint32_t bit;
};
#define QC(c, m, b) {c, offsetof(zub_discover_quick_config_data, m), b}
constexpr QuickCode kQuick[] = {
    QC(0x22, dynvql_value, 0x8),           QC(0x3E, dynamic_mapping, 0x10),
    QC(0x3F, dynamic_meta_cnfg, 0x20),     QC(0x23, deved_new_session, 0x40),
    QC(0x24, deved_new_state, 0x80),       QC(0x34, thin_devices, 0x100),
    QC(0x33, data_pools, 0x200),           QC(0x40, dynamic_dev_attr, 0x400),
    QC(0x58, tier_data, 0x800),            QC(0x5A, assoc_data, 0x1000),
    QC(0x59, policy_data, 0x2000),         QC(0x5C, kirn_optmz_parms, 0x4000),
    QC(0x53, sg_data, 0x8000),             QC(0x5E, dskgrp_data, 0x10000),
    QC(0x42, optimizer_kirn_chg, 0x20000), QC(0x5B, optmzr_time_windows, 0x40000),
    QC(0x5D, device_priority, 0x80000),    QC(0x52, ig_data, 0x100000),
    QC(0x54, pg_data, 0x200000),           QC(0x55, mv_data, 0x400000),
    QC(0x71, effective_wwn, 0x800000),     QC(0x78, zelm_locator, 0x1000000),
    QC(0x10, dyn_spindle, 0x2000000),      QC(0x63, dyn_cfg_vol_add_del, 0x4000000),
    QC(0x51, init_igrp_db, 0x8000000),     QC(0x74, bay_led_state, 0x10000000),
    QC(0x79, spare_avail, 0x20000000),     QC(0x7B, fe_quota, 0x40000000),
};
#undef QC

int gather_quick_config(T_ZUB_DISCOVER_DATA *t, zub_discover_options *o)
{
    zub_discover_zelm_data *z = t->zelm_data;
    Reply rep;
    if (rep.r == nullptr)
        return fail(t, o, -1);
    zub_syscall_parms p;
    setup_parms(o, &p);
    p.sys_f6_sub_format = 1;
    p.start_entry = 0x2000;
    p.entry_count = 0xFFFF;
    int rc = PSCquickcnfg(o->zelm.device, &p, rep.r);
    if (rc == -16 && rep.r->order17_return_code == 0xAB) {
        setup_parms(o, &p);
        p.sys_f6_sub_format = 0;
        p.start_entry = 0x2000;
        p.entry_count = 0xFFFF;
        std::memset(rep.r, 0, kReplySize);
        rc = PSCquickcnfg(o->zelm.device, &p, rep.r);
    }
    if (rc != 0)
        return query_failed(t, o, rc, &p, rep.r);
    const unsigned char *area = rep.r->data;
    const char *target = o->zelm.target_zelm_serial_number;
    if (target[0] != '\0' && std::strncmp(target, reinterpret_cast<const char *>(area), 12) != 0) {
        zub_discover_status *s = t->discover_status;
        s->discover_rc = -202;
        s->failed_syscall_zub_rc = -202;
        s->failed_syscall_id = static_cast<int16_t>(p.syscall_id);
        s->failed_syscall_subcommand = p.sys_f6_sub_command;
        s->failed_syscall_subformat = p.sys_f6_sub_format;
        s->failed_syscall_transport_rc = 0xAE;
        s->failed_syscall_application_rc = 0;
        char want[13] = {}, got[13] = {};
        std::memcpy(want, target, 12);
        std::memcpy(got, area, 12);
        std::snprintf(s->discover_failed_str, sizeof s->discover_failed_str,
                      "%s failed: incorrect zelm detected, target zelm %s, actual zelm %s", t_style->who, want, got);
        return fail(t, o, -202);
    }
    const bool keep = (o->zelm_options & ZUB_DISC_QUICK_CONFIG) != 0;
    zub_discover_quick_config_data *q = z->quick_config_data;
    auto *words = reinterpret_cast<unsigned char *>(q);
    uint32_t n = rep.r->number_of_records;
    if (n > kQuickEntries)
        n = kQuickEntries;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *e = area + 16 + 16 * static_cast<size_t>(i);
        const uint8_t code = e[0];
        const uint32_t value = h32(e + 8);
        if (code == 0x00) {
            q->config_crc = value;
            q->config_date = config_date_of(h32(e + 12));
            q->flags |= 0x2 | 0x4;
        } else if (code == 0x0D) {
            if (o->zelm.sysc_qc_status_value == 0) {
                o->zelm.sysc_qc_status_bits = 0x2000;
                o->zelm.sysc_qc_status_value = value;
            }
            if (!keep)
                break;
            q->flags |= 0x1;
            q->quick_cfg_serial_id = value;
        } else if (code == 0x7C) {
            q->fts_vendor_info = value;
            q->flags2 |= 0x1;
        } else {
            for (const QuickCode &c : kQuick) {
                if (c.code == code) {
                    std::memcpy(words + c.word, &value, 4);
                    q->flags |= c.bit;
                    break;
                }
            }
        }
    }
    if (!keep)
        release(z->quick_config_data);
    return 0;
}

bool level_supported(uint16_t level)
{
    switch (level) {
    case 0x5567:
    case 0x5568:
    case 0x5670:
    case 0x5671:
    case 0x5771:
    case 0x5772:
    case 0x5773:
        return true;
    default:
        return false;
    }
}

constexpr uint32_t tag(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
}

int gather_system_codes(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o)
{
    zub_discover_zelm_data *z = t->zelm_data;
    const bool impl = (o->zelm_options & ZUB_DISC_IMPL) != 0;
    const bool model = (o->zelm_options & ZUB_DISC_MODEL) != 0;
    Reply rep;
    if (rep.r == nullptr)
        return fail(t, o, -1);
    zub_syscall_parms p;
    setup_parms(o, &p);
    p.entry_count = 1;
    const int rc = PSCsyscodes_2(o->zelm.device, &p, rep.r, o->zelm.broker_context);
    if (rc != 0)
        return query_failed(t, o, rc, &p, rep.r);
    const unsigned char *c = rep.r->data;
    if (impl) {
        z->impl_data->ucode_date = h32(c + 12);
        z->impl_data->impl_date = h32(c + 36);
        z->impl_data->impl_crc = h32(c + 44);
    }
    if (model) {
        z->model_data->impl_crc = h32(c + 44);
        z->model_data->ucode_date = h32(c + 12);
        z->model_data->ucode_minor_level = static_cast<int16_t>(h16(c + 20));
    }
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned char *e = c + 24 * i;
        const uint32_t name = h32(e + 4);
        if (name == tag("EMUL") && impl) {
            z->impl_data->ucode_date = h32(e + 12);
        } else if (name == tag("IMPL")) {
            if (impl) {
                z->impl_data->impl_date = h32(e + 12);
                z->impl_data->impl_crc = h32(e + 20);
            }
            if (model)
                z->model_data->impl_crc = h32(e + 20);
        }
    }
    return 0;
}

int gather_clock(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o)
{
    zub_discover_zelm_data *z = t->zelm_data;
    const time_t now = GetTimeSec();
    z->zelm_current_time = static_cast<uint32_t>(now);
    T_ZUB_DEVICE *dev = o->zelm.device;
    if (dev == nullptr || dev->time_offset == 0) {
        unsigned char result[32] = {};
        T_ZUB_DIRMODE_BUF buf{static_cast<int32_t>(sizeof result), result, 0, 0};
        T_ZUB_DIRMODE_ANSWER answer{};
        T_ZUB_ROUTE_INFO route{};
        const zelm_connection_data &c = o->zelm;
        route.b[ZUB_ROUTE_NO_LOCK] = c.use_syscall_device_locking == 0 ? 1 : 0;
        route.b[ZUB_ROUTE_GROUP] = c.remote != 0 ? c.vql_group_number : 0;
        unsigned char hops[8];
        std::memcpy(hops, c.hop_list, sizeof hops);
        if (c.hop_count >= 1 && c.hop_count <= 7)
            ZUB_route_set_hops(&route, c.hop_count, hops);
        std::memcpy(route.b + ZUB_ROUTE_ACCESS_ID, c.access_id, 12);
        ZUB_route_set_access_tag(&route, c.access_tag);
        std::memcpy(route.b + ZUB_ROUTE_ZELID, c.target_zelm_serial_number, 12);
        const int rc = PSCldirmode(dev, &buf, &answer, &route);
        if (rc != 0) {
            zub_discover_status *s = t->discover_status;
            const unsigned transport = ZUB_dirmode_answer_u32(&answer, ZUB_DIRMODE_ANS_STATUS) & 0xFF;
            const unsigned application = static_cast<unsigned>(rc) & 0xFF;
            s->discover_rc = rc;
            s->failed_syscall_zub_rc = rc;
            s->failed_syscall_id = 0x0131;
            s->failed_syscall_subcommand = 0;
            s->failed_syscall_subformat = 0;
            s->failed_syscall_transport_rc = static_cast<uint8_t>(transport);
            s->failed_syscall_application_rc = static_cast<uint8_t>(application);
            failure_text(s, t_style->who, 0x0131, 0, 0, rc, static_cast<int>(transport), static_cast<int>(static_cast<unsigned>(rc) & 0xFFFF));
            return fail(t, o, rc);
        }
    }
    if (dev != nullptr)
        z->zelm_current_time = static_cast<uint32_t>(now + dev->time_offset);
    return 0;
}

int get_zelm_data(T_ZUB_DISCOVER_DATA *t, zub_discover_options *o)
{
    const uint32_t want = o->zelm_options;
    const bool fixes_wanted = (want & (ZUB_DISC_RAW_FIXES | ZUB_DISC_FIXES)) != 0;
    t->zelm_data = static_cast<zub_discover_zelm_data *>(alloc(sizeof(zub_discover_zelm_data)));
    if (t->zelm_data == nullptr)
        return fail(t, o, ZUB_CALLOC_FAILURE);
    zub_discover_zelm_data *z = t->zelm_data;
    if (((want & ZUB_DISC_MODEL) &&
         (z->model_data = static_cast<zub_discover_model_data *>(alloc(sizeof *z->model_data))) == nullptr) ||
        ((want & ZUB_DISC_IMPL) &&
         (z->impl_data = static_cast<zub_discover_impl_data *>(alloc(sizeof *z->impl_data))) == nullptr) ||
        ((want & ZUB_DISC_DETAILED) &&
         (z->detailed_data = static_cast<zub_discover_detailed_data *>(alloc(sizeof *z->detailed_data))) == nullptr) ||
        (z->quick_config_data = static_cast<zub_discover_quick_config_data *>(alloc(sizeof *z->quick_config_data))) ==
            nullptr ||
        (fixes_wanted &&
         (z->syren_data = static_cast<zub_discover_syren_data *>(alloc(sizeof *z->syren_data))) == nullptr))
        return fail(t, o, ZUB_CALLOC_FAILURE);

    {
        Reply rep;
        if (rep.r == nullptr)
            return fail(t, o, -1);
        zub_syscall_parms p;
        setup_parms(o, &p);
        const int rc = PSCsysinfo(o->zelm.device, nullptr, &p, rep.r, 0);
        if (rc != 0)
            return query_failed(t, o, rc, &p, rep.r);
        const unsigned char *s = rep.r->data;
        if (t_style->system_record != nullptr)
            std::memcpy(t_style->system_record, s, 1024);
        z->ucode_major_level = static_cast<int16_t>(h16(s + 208));
        const uint16_t level = level_of(t);
        z->zelm_current_time = level >= 0x5874 ? h32(s + 656) : 0;
        if (want & ZUB_DISC_MODEL) {
            zub_discover_model_data *m = z->model_data;
            std::memcpy(m->zelm_serial_number, s + 4, 12);
            m->zelm_serial_number[12] = '\0';
            m->ucode_minor_level = static_cast<int16_t>(h16(s + 210));
            m->zelm_major_model = s[240];
            const uint32_t v = h32(s + 204);
            m->ucode_date = ((v >> 16) & 0xFF) << 24 | ((v >> 8) & 0xFF) << 16 | 0x20u << 8 | (v & 0xFF);
            m->impl_crc = h32(s + 664);
            m->tarvik_version = static_cast<int16_t>(h16(s + 180));
        }
        if (want & ZUB_DISC_DETAILED) {
            fill_detailed(z->detailed_data, s, level);
            const int ids = gather_ssids(t, o, s);
            if (ids != 0)
                return fail(t, o, ids);
        }
        if (want & ZUB_DISC_IMPL) {
            z->impl_data->impl_date = h32(s + 660);
            z->impl_data->impl_crc = h32(s + 664);
        }
        if (level >= 0x5874 && s[682] != 0)
            return fail(t, o, t_style->refused);
    }

    if (level_of(t) <= 0x4FFF) {
        const int rc = gather_fixes(t, o);
        if (rc != 0)
            return rc;
    }
    if ((o->zelm.sysc_qc_status_value == 0 || (want & ZUB_DISC_QUICK_CONFIG)) && level_of(t) >= 0x5670) {
        const int rc = gather_quick_config(t, o);
        if (rc != 0)
            return rc;
    }

    if ((want & (ZUB_DISC_IMPL | ZUB_DISC_MODEL | ZUB_DISC_RAW_FIXES | ZUB_DISC_FIXES | ZUB_DISC_DETAILED)) &&
        std::getenv("ZUBDISCTEST1") != nullptr)
        o->zelm_options |= ZUB_DISC_ANY_LEVEL;
    if ((o->zelm_options & ZUB_DISC_ANY_LEVEL) == 0 && (want & (ZUB_DISC_IMPL | ZUB_DISC_MODEL | ZUB_DISC_DETAILED)) &&
        level_of(t) <= 0x5783 && !level_supported(level_of(t)))
        return fail(t, o, -2);

    if ((want & (ZUB_DISC_IMPL | ZUB_DISC_MODEL)) && level_of(t) <= 0x5773 && std::getenv("ZUBDISCTEST2") == nullptr) {
        const int rc = gather_system_codes(t, o);
        if (rc != 0)
            return rc;
    }
    if (z->zelm_current_time == 0 && (want & (ZUB_DISC_IMPL | ZUB_DISC_MODEL | ZUB_DISC_DETAILED | ZUB_DISC_CLOCK)))
        return gather_clock(t, o);
    return 0;
}

// ---- tables -----------------------------------------------------------------------------------

const char kNoDetail[] = "discover_data->zelm_data->detailed_data is NULL";

using Table = int (*)(T_ZUB_DISCOVER_DATA *, const zub_discover_options *, zub_discover_detailed_data *);

// A table sized by the detailed counts; -105 without them.
int build_table(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, Table fn)
{
    zub_discover_detailed_data *d = t->zelm_data != nullptr ? t->zelm_data->detailed_data : nullptr;
    if (d == nullptr)
        return report_error_and_clean_up(t, o, kNoDetailRc, __LINE__, kNoDetail);
    return fn(t, o, d);
}

int get_dirs(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, zub_discover_detailed_data *d)
{
    if (d->number_of_directors == 0)
        return 0;
    if (!make_table(t->dir_data, t->number_of_dirs, d->number_of_directors))
        return fail(t, o, ZUB_CALLOC_FAILURE);
    Reply rep;
    if (rep.r == nullptr)
        return fail(t, o, -1);
    zub_syscall_parms p;
    setup_parms(o, &p);
    p.entry_count = 0xFFF;
    const zub_syscall_results *r = rep.r;
    if (level_of(t) <= 0x5772) {
        const int rc = PSCdircnfig(o->zelm.device, nullptr, &p, rep.r, 0);
        if (rc != 0)
            return query_failed(t, o, rc, &p, rep.r);
        const uint32_t stride = r->bytes_per_record;
        const uint32_t n = r->number_of_records;
        if (n > 0 && (stride < 16 || !records_inside(n, stride, zub::reply_data_held(r))))
            return fail(t, o, kPastData);
        for (uint32_t i = 0; i < n; ++i) {
            if (i >= t->number_of_dirs)
                return fail(t, o, kPastData);
            const unsigned char *rec = r->data + static_cast<size_t>(i) * stride;
            t->dir_data[i].director_number = rec[15];
            t->dir_data[i].director_type = rec[14];
        }
        return 0;
    }
    const int rc = PSC_DirInfo_9202_02(o->zelm.device, &p, rep.r, o->zelm.broker_context);
    if (rc != 0)
        return query_failed(t, o, rc, &p, rep.r);
    const int filled = dirs_from_9202(t, r, d->number_of_directors);
    return filled != 0 ? fail(t, o, filled) : 0;
}

} // namespace

void route_parms(const zelm_connection_data &c, zub_syscall_parms *p)
{
    std::memset(p, 0, sizeof *p);
    std::memcpy(p->access_id, c.access_id, sizeof p->access_id);
    p->access_tag = c.access_tag;
    p->disable_host_dev_lock_f = c.use_syscall_device_locking == 0 ? 1 : 0;
    p->sysc_qc_status_bits = c.sysc_qc_status_bits;
    p->sysc_qc_status_value = c.sysc_qc_status_value;
    if (c.remote != 0) {
        p->remote_syscall_f = 1;
        p->vql_group_number = c.vql_group_number;
    }
    if (c.hop_count >= 1 && c.hop_count <= 7) {
        p->remote_syscall_f = 1;
        p->vql_hop_list_length = c.hop_count;
#if !ZUB_EARLIER_LEVEL
        p->vql_hop_list_p = p->vql_buff;
        std::memcpy(p->vql_buff, c.hop_list, c.hop_count);
#else
        p->vql_hop_list_p = const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>(c.hop_list));
#endif
    }
}

#if ZUB_EARLIER_LEVEL
// The earlier physical-disk query turns only the u16 at 24 and the u32 at 32
// of these records: the block size, two capacities and the speed are still
// as the array sent them.
static uint16_t sent16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
static uint32_t sent32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
#else
static uint16_t sent16(const unsigned char *p) { return h16(p); }
static uint32_t sent32(const unsigned char *p) { return h32(p); }
#endif

void disk_from_96(zub_discover_disk_data *e, const unsigned char *rec)
{
    e->da_num = rec[0];
    e->da_port = rec[1];
    e->da_lun = h16(rec + 24);
    e->config_capacity = sent32(rec + 16);
    e->actual_capacity = h32(rec + 32);
    e->used_blocks = sent32(rec + 20);
    e->block_size = sent16(rec + 2);
    e->disk_rpm = sent16(rec + 26);
    e->no_of_logic = rec[15];
    text_copy(e->scsi_code, rec + 4, sizeof e->scsi_code);
    text_copy(e->vendor_id, rec + 40, sizeof e->vendor_id);
    text_copy(e->product_id, rec + 48, sizeof e->product_id);
    text_copy(e->serial_no, rec + 64, sizeof e->serial_no);
    text_copy(e->disk_type, rec + 8, sizeof e->disk_type);
    text_copy(e->primary_defects, rec + 28, sizeof e->primary_defects);
    text_copy(e->grown_defects, rec + 36, sizeof e->grown_defects);
    uint16_t f = 0;
    if (e->block_size == 520 || e->block_size == 528)
        f |= 0x400;
    const unsigned char b95 = rec[95];
    if (rec[80] != 0 || (b95 & 0x10) != 0) {
        f |= 0x10;
        if ((b95 & 0x2) == 0)
            f |= 0x100;
    }
    f |= b95 & (0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x80);
    e->flags = f;
}

void disk_from_144(zub_discover_disk_data *e, const unsigned char *rec)
{
    e->da_num = h16(rec);
    e->da_port = rec[2];
    e->da_lun = h16(rec + 4);
    e->config_capacity = h64(rec + 8);
    e->actual_capacity = h64(rec + 16);
    e->used_blocks = h64(rec + 24);
    e->block_size = h16(rec + 38);
    e->disk_rpm = h16(rec + 40);
    e->disk_be_speed = rec[42];
    e->physical_group = rec[43];
    e->flags = h16(rec + 120);
    e->no_of_logic = h16(rec + 122);
    text_copy(e->scsi_code, rec + 44, sizeof e->scsi_code);
    text_copy(e->vendor_id, rec + 48, sizeof e->vendor_id);
    text_copy(e->product_id, rec + 56, sizeof e->product_id);
    text_copy(e->serial_no, rec + 72, sizeof e->serial_no);
    text_copy(e->part_no, rec + 88, sizeof e->part_no);
    text_copy(e->disk_type, rec + 104, sizeof e->disk_type);
    text_copy(e->primary_defects, rec + 112, sizeof e->primary_defects);
    text_copy(e->grown_defects, rec + 116, sizeof e->grown_defects);
}

namespace {

int get_disks(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, zub_discover_detailed_data *d)
{
    const int rc = fill_disks(t, d, o->zelm, t_style->who, kDiskBuffer);
    return rc != 0 ? fail(t, o, rc) : 0;
}

int get_hypers(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, zub_discover_detailed_data *d)
{
    if (d->number_of_hypers == 0)
        return 0;
    return make_table(t->hyper_data, t->number_of_hypers, d->number_of_hypers) ? 0 : fail(t, o, ZUB_CALLOC_FAILURE);
}

int get_devices(T_ZUB_DISCOVER_DATA *t, const zub_discover_options *o, zub_discover_detailed_data *d)
{
    if (d->number_of_devices == 0)
        return 0;
    return make_table(t->device_data, t->number_of_devices, d->number_of_devices) ? 0
                                                                                   : fail(t, o, ZUB_CALLOC_FAILURE);
}

} // namespace

int gather_array_part(T_ZUB_DISCOVER_DATA *t, zub_discover_options *o, const char *who, int refused,
                      unsigned char *system_record)
{
    ArrayStyle style;
    style.who = who;
    style.refused = refused;
    style.system_record = system_record;
    t_style = &style;
    const int rc = get_zelm_data(t, o);
    t_style = &kPlainStyle;
    return rc;
}

void free_array_part(T_ZUB_DISCOVER_DATA *t) { free_zelm(t); }

DaemonDiscover set_daemon_discover(DaemonDiscover fn)
{
    DaemonDiscover old = g_daemon;
    g_daemon = fn;
    return old;
}

} // namespace disc
} // namespace zub

using namespace zub::disc;

extern "C" {

int ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(int alpa)
{
    // The 127 valid arbitrated-loop physical addresses in loop-id order.
    static const unsigned char kLoop[127] = {
        0xEF, 0xE8, 0xE4, 0xE2, 0xE1, 0xE0, 0xDC, 0xDA, 0xD9, 0xD6, 0xD5, 0xD4, 0xD3, 0xD2, 0xD1, 0xCE,
        0xCD, 0xCC, 0xCB, 0xCA, 0xC9, 0xC7, 0xC6, 0xC5, 0xC3, 0xBC, 0xBA, 0xB9, 0xB6, 0xB5, 0xB4, 0xB3,
        0xB2, 0xB1, 0xAE, 0xAD, 0xAC, 0xAB, 0xAA, 0xA9, 0xA7, 0xA6, 0xA5, 0xA3, 0x9F, 0x9E, 0x9D, 0x9B,
        0x98, 0x97, 0x90, 0x8F, 0x88, 0x84, 0x82, 0x81, 0x80, 0x7C, 0x7A, 0x79, 0x76, 0x75, 0x74, 0x73,
        0x72, 0x71, 0x6E, 0x6D, 0x6C, 0x6B, 0x6A, 0x69, 0x67, 0x66, 0x65, 0x63, 0x5C, 0x5A, 0x59, 0x56,
        0x55, 0x54, 0x53, 0x52, 0x51, 0x4E, 0x4D, 0x4C, 0x4B, 0x4A, 0x49, 0x47, 0x46, 0x45, 0x43, 0x3C,
        0x3A, 0x39, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29, 0x27, 0x26,
        0x25, 0x23, 0x1F, 0x1E, 0x1D, 0x1B, 0x18, 0x17, 0x10, 0x0F, 0x08, 0x04, 0x02, 0x01, 0x00};
    if (alpa < 0 || alpa > 0xEF)
        return 0;
    for (int i = 0; i < 127; ++i)
        if (kLoop[i] == alpa)
            return i;
    return 0;
}

int ZUB_Discover(T_ZUB_DISCOVER_DATA **out, zub_discover_options *options)
{
    ZUB_FRAME("ZUB_Discover");
    if (out == nullptr || options == nullptr)
        ZUB_LEAVE(-100);
    T_ZUB_DEVICE *dev = options->zelm.device;
    if (dev != nullptr && DMNZUB_IsDmnDevice(dev)) {
        const DaemonDiscover road = g_daemon != nullptr ? g_daemon : &daemon_discover;
        const int rc = road(options->zelm.broker_context, dev, out, options);
        if (rc != ZUB_DMN_NOT_RUNNING)
            ZUB_LEAVE(rc);
    }
    *out = alloc_n<T_ZUB_DISCOVER_DATA>(1);
    if (*out == nullptr)
        ZUB_LEAVE(-1);
    T_ZUB_DISCOVER_DATA *t = *out;
    t->discover_status = alloc_n<zub_discover_status>(1);
    if (t->discover_status == nullptr)
        ZUB_LEAVE(-1);
    int rc = get_zelm_data(t, options);
    if (rc == 0 && (options->data_wanted & ZUB_DISC_WANT_DIRS))
        rc = build_table(t, options, get_dirs);
    if (rc == 0 && (options->data_wanted & ZUB_DISC_WANT_DISKS))
        rc = build_table(t, options, get_disks);
    if (rc == 0 && (options->data_wanted & ZUB_DISC_WANT_HYPERS))
        rc = build_table(t, options, get_hypers);
    if (rc == 0 && (options->data_wanted & ZUB_DISC_WANT_DEVICES))
        rc = build_table(t, options, get_devices);
    ZUB_LEAVE(rc);
}

int ZUB_DiscoverFree(T_ZUB_DISCOVER_DATA **tree)
{
    ZUB_FRAME("ZUB_DiscoverFree");
    if (tree == nullptr || *tree == nullptr)
        ZUB_LEAVE(0);
    T_ZUB_DISCOVER_DATA *t = *tree;
    if (t->quintad_sourced != 0) {
        void *whole = t;
        DMNZUB_free(&whole);
    } else {
        release(t->discover_status);
        free_all(t);
        qemFreeF(t, __FILE__, __LINE__);
    }
    *tree = nullptr;
    ZUB_LEAVE(0);
}

int ZUB_DiscoverPrint(T_ZUB_DISCOVER_DATA *t)
{
    return print_tree(t, "-------------------- Printing T_ZUB_DISCOVER_DATA data struct --------------",
                      "discover_data");
}

} // extern "C"
