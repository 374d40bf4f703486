/*
 * zubapi_xdisc.cpp - extended discovery of a high-end array: the tree is
 * built piece by piece, the array part (shared with configuration
 * discovery, in the extended record layouts, plus the remote-replication
 * tables of 0x0181) and the director, disk, device-slice and device parts.
 *
 * Every copy out of a reply stays inside what arrived; a count past the
 * bytes of its area answers -109. A part built again replaces, and
 * releases, the one before.
 */
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_discover.h"
#include "zub/zub_rc.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_syscall.h"
#include "zub/zub_vql.h"
#include "zub_internal.h"
#include "zubdiscover_common.h"
#include "zubdiscover_internal.h"

namespace zub {
namespace xdisc {
namespace {

using namespace disc_common;

constexpr int kSliceOverflow = -6;
constexpr size_t kExtBuffer = 1049600;
constexpr int kMaxSends = 4;
constexpr char kWho[] = "ZUB_GetXXXX";
constexpr char kNoDetail[] = "xdiscover_data->zelm_data->detailed_data is NULL";

// ---- release ----------------------------------------------------------------------------------

void free_zelm(T_ZUB_XDISCOVER_DATA *t)
{
    zub_xdiscover_zelm_data *z = t->zelm_data;
    if (z == nullptr)
        return;
    free_zelm_records(z);
    if (z->vql_data != nullptr) {
        release(z->vql_data->vql_1);
        release(z->vql_data->vql_2);
        release(z->vql_data->vql_3);
        release(z->vql_data->vql_4);
        release(z->vql_data);
    }
    release(t->zelm_data);
}
void free_devices(T_ZUB_XDISCOVER_DATA *t)
{
    zub_xdevice_data *d = t->device_data;
    if (d == nullptr)
        return;
    release(d->device_info);
    release(d->invalid_tracks);
    release(d->raid5_info);
    release(d->meta_info);
    release(d->write_protect_info);
    release(d->host_config);
    release(d->vql_states);
    release(t->device_data);
}
void free_all(T_ZUB_XDISCOVER_DATA *t)
{
    free_zelm(t);
    free_dirs(t);
    free_disks(t);
    free_hypers(t);
    free_devices(t);
}

void clean_up_if_required(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o)
{
    if ((o->clean_up_on_failure & 1) != 0)
        free_all(t);
}

int fail(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, int rc)
{
    clean_up_if_required(t, o);
    return rc;
}

int report_error_and_clean_up(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, int code, int line,
                              const char *message)
{
    clean_up_if_required(t, o);
    record_located(t->discover_status, __FILE__, line, code, message);
    return code;
}

// ---- requests and failures --------------------------------------------------------------------

void setup_parms(const T_ZUB_XDISCOVER_OPTIONS *o, zub_syscall_parms *p) { disc::route_parms(o->zelm, p); }

int store_failed(T_ZUB_XDISCOVER_DATA *t, int rc, const zub_syscall_parms *p, const zub_syscall_results *r)
{
    return record_failure(t->discover_status, kWho, rc, p, r);
}

int query_failed(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, int rc, const zub_syscall_parms *p,
                 const zub_syscall_results *r)
{
    store_failed(t, rc, p, r);
    return fail(t, o, rc);
}

// ---- record images ----------------------------------------------------------------------------

// One part of an entry: 'v' a host-order value of sw bytes at src kept in
// dw bytes (low bits), 'c' dw bytes copied, 't' a text of dw bytes from sw
// characters with the runtime's bounded copy.
struct Op {
    char kind;
    uint16_t dst;
    uint16_t dw;
    uint16_t src;
    uint16_t sw;
};
struct Layout {
    const Op *ops = nullptr;
    size_t count = 0;
    size_t stride = 0; // 0: entries stay zero
};
template <size_t N> Layout layout(const Op (&ops)[N], size_t stride) { return Layout{ops, N, stride}; }

uint64_t read_value(const unsigned char *p, size_t w)
{
    switch (w) {
    case 1:
        return *p;
    case 2:
        return h16(p);
    case 4:
        return h32(p);
    default:
        return h64(p);
    }
}
void write_value(unsigned char *p, size_t w, uint64_t v)
{
    switch (w) {
    case 1:
        *p = static_cast<unsigned char>(v);
        break;
    case 2: {
        const uint16_t x = static_cast<uint16_t>(v);
        std::memcpy(p, &x, 2);
        break;
    }
    case 4: {
        const uint32_t x = static_cast<uint32_t>(v);
        std::memcpy(p, &x, 4);
        break;
    }
    default:
        std::memcpy(p, &v, 8);
        break;
    }
}

// Bytes a layout reads from each record.
size_t reach(const Layout &l)
{
    size_t r = 0;
    for (size_t i = 0; i < l.count; ++i) {
        const Op &op = l.ops[i];
        const size_t end = op.src + (op.kind == 'c' ? op.dw : op.sw);
        if (end > r)
            r = end;
    }
    return r;
}

void apply(const Layout &l, unsigned char *entry, const unsigned char *rec)
{
    for (size_t i = 0; i < l.count; ++i) {
        const Op &op = l.ops[i];
        switch (op.kind) {
        case 'v':
            write_value(entry + op.dst, op.dw, read_value(rec + op.src, op.sw));
            break;
        case 'c':
            std::memcpy(entry + op.dst, rec + op.src, op.dw);
            break;
        default: {
            const unsigned char *end = static_cast<const unsigned char *>(std::memchr(rec + op.src, 0, op.sw));
            size_t n = end != nullptr ? static_cast<size_t>(end - (rec + op.src)) : op.sw;
            if (n > static_cast<size_t>(op.dw) - 1)
                n = op.dw - 1;
            std::memcpy(entry + op.dst, rec + op.src, n);
            entry[op.dst + n] = '\0';
            break;
        }
        }
    }
}

// n entries of entry_size bytes from records of what arrived (have bytes
// at area). 0; -109 records past the data; -101.
template <typename E>
int fill_table(E *&table, uint32_t &count, const Layout &l, const unsigned char *area, size_t have, uint32_t n)
{
    if (n == 0)
        return 0;
    if (l.stride != 0 && (l.stride < reach(l) || !records_inside(n, l.stride, have)))
        return kPastData;
    if (!make_table(table, count, n))
        return ZUB_CALLOC_FAILURE;
    if (l.stride == 0)
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        apply(l, reinterpret_cast<unsigned char *>(&table[i]), area + l.stride * i);
    return 0;
}

// ---- the array part ---------------------------------------------------------------------------

void detailed_from(zub_xdiscover_detailed_data *x, const zub_discover_detailed_data *d, const unsigned char *s,
                   uint16_t level)
{
#define XD(m) std::memcpy(&x->m, &d->m, sizeof x->m)
    XD(zelm_birth_time); XD(zelm_time_offset); XD(impl_date); XD(number_of_directors); XD(number_of_disks);
    XD(number_of_hypers); XD(number_of_devices); XD(maximum_number_of_directors); XD(is_cache_part_enabled);
    XD(is_cache_part_stealth_enabled); XD(is_acofw_enabled); XD(is_tolmara_enabled); XD(ip_sec_mode);
    XD(dyn_mirror_mode); XD(zel_disk_lib); XD(system_type); XD(last_powerup_date); XD(last_powerup_time);
    XD(operating_time); XD(last_fast_iml_date); XD(last_fast_iml_time); XD(last_full_iml_date); XD(secs_to_backup);
    XD(raid_system); XD(vql_system); XD(vql_t3_system); XD(vql_multicast_mode); XD(open_vql_mode);
    XD(dynamic_vql_mode); XD(vql_adaptive_copy); XD(raid5_mode); XD(raid_config); XD(pav_mode); XD(dynamic_pav);
    XD(alias_limit); XD(acofw_enabled); XD(vql_concurrent_dvql); XD(enable_2105_emul); XD(impl_controller_id);
    XD(enable_3990_3); XD(ra_prim_dirs); XD(hi_ra_prim_dirs); XD(epack_number); XD(feature_level);
    XD(feature_sub_level); XD(real_mem_size); XD(bytes_of_memory); XD(meta_mbmr_size); XD(meta_stripe_size);
    XD(auto_meta); XD(min_auto_meta_size); XD(vql_max_skew); XD(ssids); XD(ms_flags); XD(system_base_timer);
    XD(global_spare_flag); XD(disaster_control_mode); XD(lost_write_mode); XD(pc_life_sign_test);
    XD(da_prefetch_mode); XD(mirror_hot_spare_mode); XD(vault_enable); XD(sdbf_enable); XD(vault_device_flags);
    XD(dpr_mode); XD(concurrent_copy_mode); XD(controller_type); XD(dual_copy_mode); XD(cache_fast_write_mode);
    XD(ipsec_mode); XD(vql_link_domino_mode); XD(vql_auto_link_recovery); XD(links_offline_on_powerup);
    XD(lru_mode); XD(lru_count); XD(lru_rules); XD(cache_partitioning); XD(total_slots); XD(slots_per_lru);
    XD(access_control); XD(cache_partitioning_stealth_mode); XD(impl_fba_flags); XD(num_bays_side_a);
    XD(num_bays_side_b); XD(zelm_model_name); XD(maid_flags); XD(deferred_service_flags); XD(syscall_qos_flags);
    XD(dare_enable); XD(system_bay_LED_state); XD(tarvik_date_time); XD(feature_entitlements);
    XD(max_hypers_per_spindle); XD(max_number_of_da_devices); XD(max_number_of_directors); XD(max_meta_group_size);
    XD(max_fba_meta_groups); XD(max_real_disk_groups); XD(max_virtual_disk_groups);
    XD(max_number_of_virtual_spindles); XD(max_number_of_real_spindles);
#undef XD
    x->config_byte_118 = s[118];
    x->config_word_272 = h32(s + 272);
    x->maid_idle_time_criteria = s[650];
    x->zelm_HW_type = level >= 0x5876 ? s[244] : 0;
}

// The array part's records moved into the extended layouts. 0 or -101.
int adopt_array_part(T_ZUB_XDISCOVER_DATA *t, T_ZUB_DISCOVER_DATA *plain, const unsigned char *sys)
{
    zub_discover_zelm_data *from = plain->zelm_data;
    t->zelm_data = alloc_n<zub_xdiscover_zelm_data>(1);
    if (t->zelm_data == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_xdiscover_zelm_data *z = t->zelm_data;
    z->zelm_current_time = from->zelm_current_time;
    z->ucode_major_level = from->ucode_major_level;
    // Model, implementation and fix records have one layout in both trees.
    z->model_data = from->model_data;
    from->model_data = nullptr;
    z->impl_data = from->impl_data;
    from->impl_data = nullptr;
    z->syren_data = from->syren_data;
    from->syren_data = nullptr;
    if (const zub_discover_quick_config_data *q = from->quick_config_data) {
        z->quick_config_data = alloc_n<zub_xdiscover_quick_config_data>(1);
        if (z->quick_config_data == nullptr)
            return ZUB_CALLOC_FAILURE;
        // Words 0..26 and the flags they earned; the later codes are not kept here.
        std::memcpy(z->quick_config_data, q, offsetof(zub_xdiscover_quick_config_data, flags));
        z->quick_config_data->flags = q->flags & 0x07FFFFFFu;
    }
    if (const zub_discover_detailed_data *d = from->detailed_data) {
        z->detailed_data = alloc_n<zub_xdiscover_detailed_data>(1);
        if (z->detailed_data == nullptr)
            return ZUB_CALLOC_FAILURE;
        detailed_from(z->detailed_data, d, sys, static_cast<uint16_t>(z->ucode_major_level));
    }
    return 0;
}

constexpr Op kVql1[] = {{'c', 0, 8, 0, 0},  {'v', 8, 4, 8, 4},   {'v', 12, 4, 12, 4}, {'v', 16, 2, 16, 2},
                        {'v', 18, 2, 18, 2}, {'c', 20, 1, 20, 0}, {'c', 21, 1, 31, 0}};
constexpr Op kVql2[] = {{'c', 0, 4, 0, 0}, {'c', 4, 1, 7, 0}};
constexpr Op kVql3Short[] = {{'t', 0, 8, 0, 8},    {'t', 8, 32, 8, 8},  {'t', 44, 32, 20, 8},
                             {'v', 40, 2, 16, 2}, {'c', 42, 2, 18, 0}, {'c', 79, 1, 31, 0}};
constexpr Op kVql3Long[] = {{'t', 0, 8, 0, 8},    {'t', 8, 32, 8, 32}, {'t', 44, 32, 44, 32},
                            {'v', 40, 2, 40, 2}, {'c', 42, 2, 42, 0}, {'c', 76, 4, 76, 0}};
constexpr Op kVql4Long[] = {{'v', 0, 8, 0, 8}, {'v', 8, 8, 8, 8}, {'c', 16, 5, 16, 0}, {'c', 31, 1, 31, 0}};
constexpr Op kVql4F2[] = {{'c', 16, 5, 0, 0}, {'c', 31, 1, 5, 0}};
constexpr Op kVql4F3[] = {{'c', 16, 3, 0, 0}, {'c', 21, 1, 3, 0}, {'c', 20, 1, 4, 0}, {'c', 31, 1, 5, 0}};

Layout vql_layout(int sub, int fmt)
{
    switch (sub) {
    case 1:
        return layout(kVql1, 32);
    case 2:
        return layout(kVql2, 8);
    case 3:
        if (fmt == 0)
            return layout(kVql3Short, 32);
        if (fmt == 1 || fmt == 3)
            return layout(kVql3Long, 80);
        return Layout{};
    default:
        if (fmt == 0 || fmt == 1)
            return layout(kVql4Long, 32);
        if (fmt == 2)
            return layout(kVql4F2, 8);
        if (fmt == 3)
            return layout(kVql4F3, 8);
        return Layout{};
    }
}

// One remote-replication table of 0x0181. 0 or a failure code.
int sysc_0181(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, int sub)
{
    static const unsigned char kFormatSent[5] = {0, 0, 1, 1, 0};
    Reply rep;
    if (rep.r == nullptr || !rep.external(kExtBuffer))
        return -1;
    zub_syscall_parms p;
    table_parms(o->zelm, &p, static_cast<unsigned char>(sub), kFormatSent[sub]);
    p.syscall_id = 0x0181;
    const int rc = PSCsysvqltb_2(o->zelm.device, &p, rep.r);
    if (rc != 0)
        return store_failed(t, rc, &p, rep.r);
    const Layout l = vql_layout(sub, p.sys_f6_sub_format);
    zub_xdiscover_vql_data *v = t->zelm_data->vql_data;
    const uint32_t n = rep.r->number_of_records;
    switch (sub) {
    case 1:
        return fill_table(v->vql_1, v->number_of_vql_1, l, rep.ext, rep.ext_have(), n);
    case 2:
        return fill_table(v->vql_2, v->number_of_vql_2, l, rep.ext, rep.ext_have(), n);
    case 3:
        return fill_table(v->vql_3, v->number_of_vql_3, l, rep.ext, rep.ext_have(), n);
    default:
        return fill_table(v->vql_4, v->number_of_vql_4, l, rep.ext, rep.ext_have(), n);
    }
}

// The array part; every failure leaves the tree with only its root and status.
int get_zelm_data(T_ZUB_XDISCOVER_DATA *t, T_ZUB_XDISCOVER_OPTIONS *o)
{
    free_zelm(t);
    T_ZUB_DISCOVER_DATA plain;
    std::memset(&plain, 0, sizeof plain);
    plain.discover_status = t->discover_status;
    zub_discover_options po;
    std::memset(&po, 0, sizeof po);
    po.zelm = o->zelm;
    po.zelm_options = o->zelm_options & 0xFFu;
    po.clean_up_on_failure = 1;
    unsigned char sys[1024] = {};
    int rc = disc::gather_array_part(&plain, &po, kWho, -5, sys);
    o->zelm.sysc_qc_status_bits = po.zelm.sysc_qc_status_bits;
    o->zelm.sysc_qc_status_value = po.zelm.sysc_qc_status_value;
    o->zelm_options |= po.zelm_options & ZUB_DISC_ANY_LEVEL;
    if (rc == 0)
        rc = adopt_array_part(t, &plain, sys);
    disc::free_array_part(&plain);
    if (rc != 0) {
        free_all(t);
        return rc;
    }
    const uint32_t tables = o->zelm_options & (ZUB_XDISC_VQL_1 | ZUB_XDISC_VQL_2 | ZUB_XDISC_VQL_3 | ZUB_XDISC_VQL_4);
    if (tables == 0)
        return 0;
    t->zelm_data->vql_data = alloc_n<zub_xdiscover_vql_data>(1);
    if (t->zelm_data->vql_data == nullptr) {
        free_all(t);
        return ZUB_CALLOC_FAILURE;
    }
    for (int sub = 1; sub <= 4; ++sub) {
        if ((tables & (ZUB_XDISC_VQL_1 << (sub - 1))) == 0)
            continue;
        rc = sysc_0181(t, o, sub);
        if (rc != 0) {
            free_all(t);
            return rc;
        }
    }
    return 0;
}

// ---- the getters' opening ---------------------------------------------------------------------

// A new root with its status in *out, or -1 and none.
int start_tree(T_ZUB_XDISCOVER_DATA **out)
{
    *out = alloc_n<T_ZUB_XDISCOVER_DATA>(1);
    if (*out == nullptr)
        return -1;
    (*out)->discover_status = alloc_n<zub_discover_status>(1);
    if ((*out)->discover_status == nullptr) {
        release(*out);
        return -1;
    }
    return 0;
}

// 0 with the detailed data in *d, or the getter's result.
int open_tree(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *o, zub_xdiscover_detailed_data **d)
{
    if (tree == nullptr || o == nullptr)
        return kTooMany;
    if (*tree == nullptr && start_tree(tree) != 0)
        return -1;
    T_ZUB_XDISCOVER_DATA *t = *tree;
    if (t->zelm_data == nullptr) {
        o->zelm_options |= ZUB_DISC_DETAILED;
        const int rc = get_zelm_data(t, o);
        if (rc != 0)
            return rc;
    }
    *d = t->zelm_data->detailed_data;
    if (*d == nullptr)
        return report_error_and_clean_up(t, o, kNoDetailRc, __LINE__, kNoDetail);
    return 0;
}

// ---- directors --------------------------------------------------------------------------------

uint8_t ports_of(uint8_t type)
{
    switch (type) {
    case 6:
    case 13:
    case 15:
        return 2;
    case 14:
        return 1;
    default:
        return 0;
    }
}

// The loop id an inline "r<dir>,8F,,,<port>" answer names, 0 when none.
uint32_t inline_loop_id(const zub_syscall_results *r)
{
    char text[sizeof r->data + 1];
    const size_t n = zub::reply_data_held(r);
    std::memcpy(text, r->data, n);
    text[n] = '\0';
    const char *at = std::strstr(text, "LOOP ID ");
    if (at == nullptr)
        return 0;
    // The tokens are bounded: an answer's word never runs past its buffer.
    char w1[64], w2[64], w4[64];
    char c = 0;
    if (std::sscanf(at, "%63s %63s %c %63s", w1, w2, &c, w4) != 4)
        return 0;
    if (std::strcmp(w4, "NONE") == 0)
        return 0;
    // atoi's reading, without its undefined overflow: a number past an int is none.
    errno = 0;
    const long v = std::strtol(w4, nullptr, 10);
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return 0;
    return static_cast<uint32_t>(static_cast<int>(v));
}

int classic_loop_ids(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, Reply &rep)
{
    const uint16_t level = level_of(t);
    zub_syscall_parms p;
    for (uint32_t i = 0; i < t->number_of_dirs; ++i) {
        zub_xdiscover_dir_data &e = t->dir_data[i];
        if (level == 0x5670 || level == 0x5671) {
            setup_parms(o, &p);
            p.sys_f6_sub_command = 1;
            p.specified_director = 1;
            p.director_num = e.director_number;
            p.start_entry = e.director_number;
            p.entry_count = 1;
            std::memset(rep.r, 0, kReplySize);
            const int rc = PSCfcnamesv(o->zelm.device, &p, rep.r);
            if (rc != 0)
                return query_failed(t, o, rc, &p, rep.r);
            if (rep.r->number_of_records == 0 || rep.r->data_length < 8)
                continue;
            const unsigned char *rec = rep.r->data;
            const uint32_t id = static_cast<uint32_t>(ZUB_xdiscover_Convert_Alpa_to_Fibre_Loop_ID(static_cast<int>(h32(rec + 4))));
            if (rec[0] == 0)
                e.loop_ids[0] = id;
            else if (rec[0] == 1)
                e.loop_ids[1] = id;
            continue;
        }
        for (int port = 0; port < 2; ++port) {
            char command[200];
            std::snprintf(command, sizeof command, "r%x,8F,,,%d\n", e.director_number, port);
            setup_parms(o, &p);
            std::memset(rep.r, 0, kReplySize);
            rep.r->data[0] = 0;
            // The answer is read whatever the command returned.
            (void)ASCInlines_syscall(o->zelm.device, &p, rep.r, command, o->zelm.broker_context);
            e.loop_ids[port] = inline_loop_id(rep.r);
        }
    }
    return 0;
}

bool excluded_wwn(const unsigned char *w)
{
    if (w[0] != 0x50)
        return false;
    return (w[1] == 0x06 && w[2] == 0x04 && (w[3] & 0xF0) == 0x80) || (w[1] == 0x00 && w[2] == 0x09);
}

int masking(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o)
{
    Reply rep;
    if (rep.r == nullptr || !rep.external(kExtBuffer))
        return fail(t, o, -1);
    zub_syscall_parms p;
    for (uint32_t i = 0; i < t->number_of_dirs; ++i) {
        zub_xdiscover_dir_data &e = t->dir_data[i];
        for (int port = 0; port < e.number_of_ports && port < 2; ++port) {
            const bool wide = e.director_type == 14;
            setup_parms(o, &p);
            p.sys_f6_sub_command = wide ? 1 : 0;
            p.start_entry = e.director_number;
            p.entry_count = static_cast<uint32_t>(port);
            p.use_ext_data_buff_f = 1;
            std::memset(rep.r, 0, kReplySize);
            rep.r->ext_data_buffer = rep.ext;
            rep.r->ext_data_buffer_size = static_cast<uint32_t>(rep.ext_size);
            const int rc = PSCvcmrdrec(o->zelm.device, nullptr, &p, rep.r, 0);
            if (rc != 0)
                return query_failed(t, o, rc, &p, rep.r);
            // Only this answer's records: what an earlier port left in the buffer is no host.
            const size_t stride = wide ? 192 : 128;
            const size_t have = rep.ext_have();
            uint32_t n = rep.r->number_of_records;
            if (n > 128)
                n = 128;
            if (!records_inside(n, stride, have))
                return fail(t, o, kPastData);
            zub_xdiscover_port_hosts &block = e.masked_hosts[port];
            block.count = 0;
            for (uint32_t k = 0; k < n; ++k) {
                const unsigned char *rec = rep.ext + stride * k;
                if (!wide) {
                    if (rec[8] != 0x56 || (rec[66] & 0x80) == 0 || (rec[65] & 0x02) == 0 || excluded_wwn(rec + 16))
                        continue;
                    std::memcpy(block.hosts[block.count].b, rec + 16, 8);
                } else {
                    if (rec[88] != 0x56 || (rec[146] & 0x80) == 0 || (rec[145] & 0x02) == 0)
                        continue;
                    // 216..279 bytes after the record's start, as far as the answer reaches.
                    const size_t from = stride * k + 216;
                    const size_t take = from >= have ? 0 : (have - from < 64 ? have - from : 64);
                    std::memcpy(block.hosts[block.count].b + 8, rep.ext + from, take);
                }
                ++block.count;
            }
        }
    }
    return 0;
}

int get_dirs(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, zub_xdiscover_detailed_data *d)
{
    free_dirs(t);
    if (d->number_of_directors == 0)
        return 0;
    if (!make_table(t->dir_data, t->number_of_dirs, d->number_of_directors))
        return fail(t, o, ZUB_CALLOC_FAILURE);
    Reply rep;
    if (rep.r == nullptr)
        return fail(t, o, -1);
    zub_syscall_results *r = rep.r;
    zub_syscall_parms p;
    setup_parms(o, &p);
    p.entry_count = 0xFFF;
    if (level_of(t) <= 0x5772) {
        const int rc = PSCdircnfig(o->zelm.device, nullptr, &p, r, 0);
        if (rc != 0)
            return query_failed(t, o, rc, &p, r);
        const uint32_t stride = r->bytes_per_record;
        const uint32_t n = r->number_of_records;
        if (n > 0 && (stride < 16 || !records_inside(n, stride, zub::reply_data_held(r))))
            return fail(t, o, kPastData);
        if (n > t->number_of_dirs)
            return fail(t, o, kPastData);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *rec = r->data + static_cast<size_t>(i) * stride;
            t->dir_data[i].director_number = rec[15];
            t->dir_data[i].director_type = rec[14];
        }
        const int rc2 = classic_loop_ids(t, o, rep);
        if (rc2 != 0)
            return rc2;
    } else {
        const int rc = PSC_DirInfo_9202_02(o->zelm.device, &p, r, o->zelm.broker_context);
        if (rc != 0)
            return query_failed(t, o, rc, &p, r);
        const int filled = dirs_from_9202(t, r, d->number_of_directors);
        if (filled != 0)
            return fail(t, o, filled);
        for (uint32_t i = 0; i < r->number_of_records; ++i)
            t->dir_data[i].number_of_ports = ports_of(t->dir_data[i].director_type);
    }
    // Port names.
    setup_parms(o, &p);
    p.sys_f6_sub_command = 0;
    p.start_entry = 0;
    p.entry_count = 0xFFFF;
    p.sys_parm2 = 1;
    std::memset(r, 0, kReplySize);
    int rc = PSCfcnamesv(o->zelm.device, &p, r);
    if (rc != 0)
        return query_failed(t, o, rc, &p, r);
    uint32_t n = r->number_of_records;
    if (!records_inside(n, 136, zub::reply_data_held(r)))
        return fail(t, o, kPastData);
    for (uint32_t k = 0; k < n; ++k) {
        const unsigned char *rec = r->data + 136 * static_cast<size_t>(k);
        for (uint32_t i = 0; i < t->number_of_dirs; ++i) {
            if (t->dir_data[i].director_number != h16(rec))
                continue;
            std::memcpy(t->dir_data[i].port_wwn[0], rec + 24, 8);
            std::memcpy(t->dir_data[i].port_wwn[1], rec + 88, 8);
        }
    }
    // Port configuration.
    setup_parms(o, &p);
    p.sys_f6_sub_command = 1;
    p.entry_count = 255;
    std::memset(r, 0, kReplySize);
    rc = PSCsaportcfg(o->zelm.device, nullptr, &p, r, 0);
    if (rc != 0)
        return query_failed(t, o, rc, &p, r);
    n = r->number_of_records;
    if (!records_inside(n, 16, zub::reply_data_held(r)))
        return fail(t, o, kPastData);
    for (uint32_t k = 0; k < n; ++k) {
        const unsigned char *rec = r->data + 16 * static_cast<size_t>(k);
        for (uint32_t i = 0; i < t->number_of_dirs; ++i) {
            if (t->dir_data[i].director_number != rec[0])
                continue;
            t->dir_data[i].port_config[0] = rec[1];
            t->dir_data[i].port_config[1] = rec[13];
        }
    }
    if ((o->dir_options & ZUB_XDISC_DIR_MASKING) != 0)
        return masking(t, o);
    return 0;
}

// ---- disks ------------------------------------------------------------------------------------

int get_disks(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, zub_xdiscover_detailed_data *d)
{
    const int rc = fill_disks(t, d, o->zelm, kWho, kExtBuffer);
    return rc != 0 ? fail(t, o, rc) : 0;
}

// ---- device slices ----------------------------------------------------------------------------

int get_hypers(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, zub_xdiscover_detailed_data *d)
{
    free_hypers(t);
    if (d->number_of_hypers == 0)
        return 0;
    auto make = [t](uint32_t n) { return make_table(t->hyper_data, t->number_of_hypers, n); };
    if (!make(d->number_of_hypers))
        return fail(t, o, ZUB_CALLOC_FAILURE);
    // More records than entries: the table is made for what came back.
    auto fit = [&](uint32_t n) {
        if (n <= t->number_of_hypers)
            return true;
        free_hypers(t);
        d->number_of_hypers = n;
        return make(n);
    };
    zub_syscall_parms p;
    if (level_of(t) <= 0x5873) {
        {
            Reply rep;
            if (rep.r == nullptr || !rep.external(kExtBuffer))
                return fail(t, o, -1);
            table_parms(o->zelm, &p, 2, 0);
            const int rc = PSCdadcnfig(o->zelm.device, nullptr, &p, rep.r, 0);
            if (rc != 0)
                return query_failed(t, o, rc, &p, rep.r);
            const uint32_t n = rep.r->number_of_records;
            if (!records_inside(n, 16, rep.ext_have()))
                return fail(t, o, kPastData);
            if (!fit(n))
                return fail(t, o, -1);
            for (uint32_t i = 0; i < n; ++i) {
                const unsigned char *rec = rep.ext + 16 * static_cast<size_t>(i);
                zub_xdiscover_hyper_data &e = t->hyper_data[i];
                e.w[0] = h16(rec + 6);
                e.w[1] = h32(rec + 8);
                e.w[2] = h32(rec + 12);
                e.b[0] = rec[0];
                e.b[1] = rec[4];
                e.b[2] = rec[3];
            }
        }
        Reply rep;
        if (rep.r == nullptr || !rep.external(kExtBuffer))
            return fail(t, o, -1);
        table_parms(o->zelm, &p, 1, 1);
        const int rc = PSCdadcnfig(o->zelm.device, nullptr, &p, rep.r, 0);
        if (rc != 0)
            return query_failed(t, o, rc, &p, rep.r);
        const uint32_t n = rep.r->number_of_records;
        if (n > t->number_of_hypers)
            return fail(t, o, kSliceOverflow);
        if (!records_inside(n, 8, rep.ext_have()))
            return fail(t, o, kPastData);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *rec = rep.ext + 8 * static_cast<size_t>(i);
            zub_xdiscover_hyper_data &e = t->hyper_data[i];
            e.b[3] = rec[1];
            e.b[4] = rec[3];
            e.b[5] = rec[4];
            e.b[6] = rec[5];
            e.b[7] = rec[2];
        }
        return 0;
    }
    Reply rep;
    if (rep.r == nullptr || !rep.external(kExtBuffer))
        return fail(t, o, -1);
    table_parms(o->zelm, &p, 1, 1);
    const int rc = PSCdevhypinfo_9204_01(o->zelm.device, &p, rep.r, o->zelm.broker_context);
    if (rc != 0)
        return query_failed(t, o, rc, &p, rep.r);
    const uint32_t n = rep.r->number_of_records;
    if (!records_inside(n, 24, rep.ext_have()))
        return fail(t, o, kPastData);
    if (!fit(n))
        return fail(t, o, -1);
    static const unsigned char kBytes[8] = {16, 12, 22, 17, 18, 19, 20, 23};
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *rec = rep.ext + 24 * static_cast<size_t>(i);
        zub_xdiscover_hyper_data &e = t->hyper_data[i];
        e.w[0] = h32(rec);
        e.w[1] = h32(rec + 4);
        e.w[2] = h32(rec + 8);
        for (int b = 0; b < 8; ++b)
            e.b[b] = rec[kBytes[b]];
    }
    return 0;
}

// ---- devices ----------------------------------------------------------------------------------

constexpr Op kInfoNew[] = {{'v', 0, 4, 0, 4},   {'v', 4, 4, 8, 4},   {'v', 8, 2, 14, 2}, {'c', 10, 4, 19, 0},
                           {'c', 14, 1, 25, 0}, {'c', 15, 5, 27, 0}, {'c', 20, 2, 41, 0}};
constexpr Op kInfoOld[] = {{'v', 0, 4, 0, 4},   {'v', 4, 4, 8, 2},   {'v', 8, 2, 12, 4}, {'c', 10, 4, 17, 0},
                           {'c', 14, 1, 23, 0}, {'c', 15, 5, 25, 0}, {'c', 20, 2, 39, 0}};
constexpr Op kInvalid28[] = {{'v', 0, 4, 0, 4}, {'c', 4, 1, 28, 0}};
constexpr Op kInvalid6[] = {{'v', 0, 4, 0, 4}, {'c', 4, 1, 6, 0}};
constexpr Op kRaid0[] = {{'v', 0, 4, 0, 4}, {'c', 4, 1, 18, 0}};
constexpr Op kRaid1[] = {{'v', 0, 4, 0, 4}, {'c', 4, 3, 18, 0}, {'c', 10, 1, 21, 0}};
constexpr Op kRaidN[] = {{'v', 0, 4, 0, 4},  {'c', 4, 1, 4, 0},   {'c', 7, 1, 5, 0},
                         {'c', 8, 1, 12, 0}, {'c', 9, 1, 14, 0}, {'c', 10, 1, 15, 0}};
constexpr Op kMeta[] = {{'v', 0, 4, 0, 4}, {'v', 4, 4, 4, 4}, {'c', 8, 4, 8, 0}};
constexpr Op kProtect0[] = {{'v', 0, 4, 0, 4}, {'c', 4, 16, 16, 0}};
constexpr Op kProtect1[] = {{'v', 0, 4, 0, 4}, {'c', 4, 32, 16, 0}};
constexpr Op kHost0119[] = {{'v', 0, 4, 2, 2}, {'v', 4, 2, 0, 1}, {'c', 6, 1, 1, 0},
                            {'v', 8, 2, 4, 2}, {'c', 10, 2, 6, 0}};
constexpr Op kHost9206[] = {{'v', 0, 4, 4, 4}, {'v', 4, 2, 0, 4}, {'c', 6, 1, 2, 0},
                            {'v', 8, 2, 8, 4}, {'c', 10, 2, 10, 0}};
constexpr Op kVqlState01[] = {{'v', 0, 4, 0, 4},   {'v', 4, 4, 4, 4},   {'c', 8, 6, 12, 0},  {'v', 16, 4, 24, 4},
                              {'v', 20, 4, 28, 4}, {'c', 24, 4, 32, 0}, {'v', 40, 4, 36, 4}, {'v', 44, 4, 40, 4},
                              {'c', 48, 4, 44, 0}};
constexpr Op kVqlState23[] = {{'v', 0, 4, 0, 4},   {'v', 4, 4, 4, 4},   {'c', 8, 2, 12, 0},  {'v', 16, 4, 16, 4},
                              {'v', 20, 4, 20, 4}, {'c', 24, 3, 24, 0}, {'c', 28, 1, 27, 0}, {'v', 32, 4, 28, 4},
                              {'c', 36, 4, 32, 0}, {'v', 40, 4, 36, 4}, {'v', 44, 4, 40, 4}, {'c', 48, 3, 44, 0},
                              {'c', 52, 1, 47, 0}, {'v', 56, 4, 48, 4}, {'c', 60, 4, 52, 0}};

struct DeviceQuery {
    uint32_t bit;
    uint16_t code;
    unsigned char sub;
    unsigned char fmt;
};

Layout device_layout(const DeviceQuery &q, int fmt, uint32_t stride)
{
    switch (q.bit) {
    case ZUB_XDISC_DEV_INFO: {
        // The record size of a format the reply names itself; the layout reads within it.
        const Layout l = fmt >= 6 ? layout(kInfoNew, 0) : layout(kInfoOld, 0);
        return Layout{l.ops, l.count, stride};
    }
    case ZUB_XDISC_DEV_INVALID_TRACKS:
        if (fmt == 0)
            return layout(kInvalid28, 32);
        if (fmt == 1)
            return layout(kInvalid28, 48);
        return layout(kInvalid6, 32);
    case ZUB_XDISC_DEV_RAID5:
        if (fmt == 0)
            return layout(kRaid0, 32);
        if (fmt == 1)
            return layout(kRaid1, 32);
        return layout(kRaidN, 24);
    case ZUB_XDISC_DEV_META:
        return layout(kMeta, 32);
    case ZUB_XDISC_DEV_WRITE_PROTECT:
        if (fmt == 0)
            return layout(kProtect0, 32);
        if (fmt == 1)
            return layout(kProtect1, 48);
        return Layout{};
    case ZUB_XDISC_DEV_HOST_CONFIG:
        return q.code == 0x0119 ? layout(kHost0119, 8) : layout(kHost9206, 16);
    default:
        if (fmt == 0 || fmt == 1)
            return layout(kVqlState01, 48);
        if (fmt == 2 || fmt == 3)
            return layout(kVqlState23, 56);
        return Layout{};
    }
}

int send_device_query(const DeviceQuery &q, const T_ZUB_XDISCOVER_OPTIONS *o, zub_syscall_parms *p,
                      zub_syscall_results *r)
{
    T_ZUB_DEVICE *dev = o->zelm.device;
    const uint64_t ctx = o->zelm.broker_context;
    switch (q.bit) {
    case ZUB_XDISC_DEV_INFO:
        return PSCidevinfo_9205_01(dev, p, r, ctx);
    case ZUB_XDISC_DEV_INVALID_TRACKS:
        return PSCdvsinvld_9205_02(dev, p, r, ctx);
    case ZUB_XDISC_DEV_RAID5:
        return PSCraid5info_9205_03(dev, p, r, ctx);
    case ZUB_XDISC_DEV_META:
        return PSCmetainfo_9205_04(dev, p, r, ctx);
    case ZUB_XDISC_DEV_WRITE_PROTECT:
        return PSCsawriteprotinfo_9206_01(dev, p, r, ctx);
    case ZUB_XDISC_DEV_HOST_CONFIG:
#if ZUB_EARLIER_LEVEL
        return q.code == 0x0119 ? PSCdvhocfig(dev, nullptr, p, r, static_cast<int>(p->verbose))
                                : PSCdvhocfig_9206_11(dev, p, r, ctx);
#else
        return q.code == 0x0119 ? PSCdvhocfig_2(dev, p, r) : PSCdvhocfig_9206_11(dev, p, r, ctx);
#endif
    default:
        return PSCvqlstatetbl_9250_01(dev, p, r, ctx);
    }
}

// One device table. 0, -1, -101, -109 or the query's result.
int device_table(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, const DeviceQuery &q)
{
    Reply rep;
    if (rep.r == nullptr)
        return -1;
    zub_syscall_parms p;
    int rc = ZUB_MORE_DATA;
    size_t size = kExtBuffer;
    // More records than fit: the buffer doubles, four sends in all.
    for (int send = 0; send < kMaxSends && rc == ZUB_MORE_DATA; ++send, size *= 2) {
        if (!rep.external(size))
            return -1;
        setup_parms(o, &p);
        p.syscall_id = q.code;
        p.sys_f6_sub_command = q.sub;
        p.sys_f6_sub_format = q.fmt;
        p.start_entry = 0;
        p.entry_count = 0xFFFFFF;
        p.use_ext_data_buff_f = 1;
        std::memset(rep.r, 0, kReplySize);
        rep.r->ext_data_buffer = rep.ext;
        rep.r->ext_data_buffer_size = static_cast<uint32_t>(rep.ext_size);
        rc = send_device_query(q, o, &p, rep.r);
    }
    if (rc != 0)
        return store_failed(t, rc, &p, rep.r);
    const Layout l = device_layout(q, p.sys_f6_sub_format, rep.r->bytes_per_record);
    const uint32_t n = rep.r->number_of_records;
    const size_t have = rep.ext_have();
    zub_xdevice_data *x = t->device_data;
    switch (q.bit) {
    case ZUB_XDISC_DEV_INFO:
        return fill_table(x->device_info, x->number_of_device_info, l, rep.ext, have, n);
    case ZUB_XDISC_DEV_INVALID_TRACKS:
        return fill_table(x->invalid_tracks, x->number_of_invalid_tracks, l, rep.ext, have, n);
    case ZUB_XDISC_DEV_RAID5:
        return fill_table(x->raid5_info, x->number_of_raid5_info, l, rep.ext, have, n);
    case ZUB_XDISC_DEV_META:
        return fill_table(x->meta_info, x->number_of_meta_info, l, rep.ext, have, n);
    case ZUB_XDISC_DEV_WRITE_PROTECT:
        return fill_table(x->write_protect_info, x->number_of_write_protect_info, l, rep.ext, have, n);
    case ZUB_XDISC_DEV_HOST_CONFIG:
        return fill_table(x->host_config, x->number_of_host_config, l, rep.ext, have, n);
    default:
        return fill_table(x->vql_states, x->number_of_vql_states, l, rep.ext, have, n);
    }
}

int get_devices(T_ZUB_XDISCOVER_DATA *t, const T_ZUB_XDISCOVER_OPTIONS *o, zub_xdiscover_detailed_data *d)
{
    free_devices(t);
    if (d->number_of_devices == 0)
        return 0;
    t->device_data = alloc_n<zub_xdevice_data>(1);
    if (t->device_data == nullptr)
        return fail(t, o, ZUB_CALLOC_FAILURE);
    const bool classic = level_of(t) < 0x5874;
    const DeviceQuery queries[] = {
        {ZUB_XDISC_DEV_INFO, 0x9205, 1, 15},
        {ZUB_XDISC_DEV_INVALID_TRACKS, 0x9205, 2, 4},
        {ZUB_XDISC_DEV_RAID5, 0x9205, 3, 4},
        {ZUB_XDISC_DEV_META, 0x9205, 4, 0},
        {ZUB_XDISC_DEV_WRITE_PROTECT, 0x9206, 1, 1},
        classic ? DeviceQuery{ZUB_XDISC_DEV_HOST_CONFIG, 0x0119, 1, 0}
                : DeviceQuery{ZUB_XDISC_DEV_HOST_CONFIG, 0x9206, 0x11, 0},
        {ZUB_XDISC_DEV_VQL_STATES, 0x9250, 1, 1},
    };
    for (const DeviceQuery &q : queries) {
        if ((o->device_options & q.bit) == 0)
            continue;
        const int rc = device_table(t, o, q);
        if (rc != 0) {
            free_all(t);
            return rc;
        }
    }
    return 0;
}

using Getter = int (*)(T_ZUB_XDISCOVER_DATA *, const T_ZUB_XDISCOVER_OPTIONS *, zub_xdiscover_detailed_data *);

int run_getter(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *o, Getter g)
{
    zub_xdiscover_detailed_data *d = nullptr;
    const int rc = open_tree(tree, o, &d);
    if (rc != 0)
        return rc;
    return g(*tree, o, d);
}

} // namespace

} // namespace xdisc
} // namespace zub

using namespace zub::xdisc;

extern "C" {

// The same table as configuration discovery's.
int ZUB_xdiscover_Convert_Alpa_to_Fibre_Loop_ID(int alpa) { return ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(alpa); }

int ZUB_GetZelmData(T_ZUB_XDISCOVER_DATA **out, T_ZUB_XDISCOVER_OPTIONS *options)
{
    ZUB_FRAME("ZUB_GetZelmData");
    if (out == nullptr || options == nullptr)
        ZUB_LEAVE(-100);
    if (start_tree(out) != 0)
        ZUB_LEAVE(-1);
    ZUB_LEAVE(get_zelm_data(*out, options));
}

int ZUB_GetDirData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options)
{
    ZUB_FRAME("ZUB_GetDirData");
    ZUB_LEAVE(run_getter(tree, options, get_dirs));
}

int ZUB_GetDiskData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options)
{
    ZUB_FRAME("ZUB_GetDiskData");
    ZUB_LEAVE(run_getter(tree, options, get_disks));
}

int ZUB_GetHyperData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options)
{
    ZUB_FRAME("ZUB_GetHyperData");
    ZUB_LEAVE(run_getter(tree, options, get_hypers));
}

int ZUB_GetDeviceData(T_ZUB_XDISCOVER_DATA **tree, T_ZUB_XDISCOVER_OPTIONS *options)
{
    ZUB_FRAME("ZUB_GetDeviceData");
    ZUB_LEAVE(run_getter(tree, options, get_devices));
}

int ZUB_XDiscoverFree(T_ZUB_XDISCOVER_DATA **tree)
{
    ZUB_FRAME("ZUB_XDiscoverFree");
    if (tree == nullptr || *tree == nullptr)
        ZUB_LEAVE(0);
    T_ZUB_XDISCOVER_DATA *t = *tree;
    qemFreeF(t->discover_status, __FILE__, __LINE__);
    t->discover_status = nullptr;
    free_all(t);
    qemFreeF(t, __FILE__, __LINE__);
    *tree = nullptr;
    ZUB_LEAVE(0);
}

int ZUB_XDiscoverPrint(T_ZUB_XDISCOVER_DATA *t)
{
    return print_tree(t, "-------------------- Printing T_ZUB_XDISCOVER_DATA data struct --------------",
                      "xdiscover_data");
}

} // extern "C"
