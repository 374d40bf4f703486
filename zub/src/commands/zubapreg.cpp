/*
 * zubapreg.cpp - the application area of the mailbox registration
 * database that legacy arrays keep for the hosts: formatting, reading with
 * repair, cleaning by age, finding records, registering and deleting.
 */
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <ctime>
#include <memory>

#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_endian.h"
#include "zub/zub_host.h"
#include "zub/zub_mbx.h"
#include "zub/zub_reg.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubreg_internal.h"

namespace zub {
namespace reg {

namespace {

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint32_t kDay = 86400;
constexpr int32_t kMinDays = 15, kMaxDays = 365;
constexpr size_t kRec = ZUB_APPREG_REC_LEN;

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

T_ZUB_APPREG_RAW free_record(uint16_t n)
{
    T_ZUB_APPREG_RAW r{};
    r.rec_len = kRec;
    r.rec_num = n;
    r.slot = n;
    r.rec_state = ZUB_APPREG_FREE;
    return r;
}

/* A record in array order as it is written: slot 0. */
void to_array(const T_ZUB_APPREG_RAW &in, unsigned char *out)
{
    T_ZUB_APPREG_RAW r = in;
    r.slot = 0;
    ZUB_Endianize_appreg_raw_PTM(&r);
    std::memcpy(out, &r, kRec);
}

void zero_words(T_ZUB_APPREG_RAW &r)
{
    std::memset(r.feature_words, 0, sizeof r.feature_words);
    r.app_short = 0;
    r.app_word3 = 0;
    r.app_word4 = 0;
}

/* At most n characters of src into a zeroed field of width bytes. */
void text_copy(char *dst, size_t width, const char *src, size_t n)
{
    std::memset(dst, 0, width);
    std::memcpy(dst, src, strnlen(src, n));
}

uint32_t array_time(T_ZUB_DEVICE *device)
{
    device->time_offset = 0;
    time_t now = 0;
    (void)ZUB_getZelmTime(device, nullptr, &now, nullptr);
    return static_cast<uint32_t>(now);
}

bool ipv4_tail(const unsigned char *addr, uint32_t *out)
{
    int family = 0;
    ZUB_GetBinaryIPAddrVersion(&family, 16, addr);
    uint32_t v;
    std::memcpy(&v, addr + 12, 4);
    if (family != 2 || v == 0)
        return false;
    *out = v;
    return true;
}

/* The room for a registration: the info's record (404), a free one (406),
 * the oldest (407), or 405. */
int find_room(T_ZUB_DEVICE *device, const T_ZUB_APP_PARAMS *params, T_ZUB_APPREG_TABLE *table, T_ZUB_APPREG_RAW *out)
{
    int rc = zub_app_reg_find_rec_PTM(device, params, table, out);
    if (rc == ZUB_APPREG_FOUND)
        return rc;
    rc = zub_app_reg_find_address_PTM(table, out);
    if (rc == ZUB_APPREG_FREE_FOUND)
        return rc;
    rc = zub_app_reg_find_old_rec_PTM(table, out);
    if (rc != ZUB_APPREG_OLDEST_FOUND)
        tracef(kError, __FILE__, __LINE__, "Cannot find valid start address for write");
    return rc;
}

T_ZUB_APPREG_RAW new_record(T_ZUB_DEVICE *device, const T_ZUB_APP_REG_INFO *info, uint16_t n, uint32_t t)
{
    T_ZUB_APPREG_RAW r{};
    r.rec_len = kRec;
    r.rec_num = n;
    r.rec_state = ZUB_APPREG_IN_USE;
    r.words_valid = 1;
    zub_update_appreg_raw_PTM(device, nullptr, info, &r);
    r.first_reg_time = t;
    r.last_reg_time = t;
    r.reg_count = 1;
    return r;
}

void refresh_found(T_ZUB_DEVICE *device, const T_ZUB_APP_REG_INFO *info, T_ZUB_APPREG_RAW &r)
{
    if (r.words_valid == 0) {
        zero_words(r);
        r.words_valid = 1;
    }
    zub_update_appreg_raw_PTM(device, nullptr, info, &r);
}

int write_table(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ZUB_APPREG_TABLE *table)
{
    Buffer b(ZUB_APPREG_AREA);
    if (b.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    for (size_t i = 0; i < ZUB_APPREG_RECORDS; ++i)
        to_array(table->rec[i], b.p + i * kRec);
    dump_write(b.p, kRec - 8);
    return write_area(device, p, 0, b.p, ZUB_APPREG_AREA);
}

int write_record(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ZUB_APPREG_RAW &r, uint16_t n)
{
    unsigned char raw[kRec];
    to_array(r, raw);
    dump_write(raw, kRec - 8);
    return write_area(device, p, static_cast<uint32_t>(n) * kRec, raw, kRec);
}

} // namespace

/* ---- shared with the client area ---- */

Buffer::Buffer(size_t n)
    : p(static_cast<unsigned char *>(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)))
{
    if (p == nullptr)
        tracef(kError, __FILE__, __LINE__, "calloc of mbox_io.data buffer failed with errno = %d", errno);
}

Buffer::~Buffer()
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

int read_area(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint32_t address, unsigned char *data, uint32_t n)
{
    T_ZUB_MBOX_IO io{};
    io.mbox_id = ZUB_REG_MBOX;
    io.address = address;
    io.byte_count = n;
    io.data = data;
    zub_syscall_parms own{};
    return ZUB_mbox_read(device, &io, p != nullptr ? p : &own);
}

int write_area(T_ZUB_DEVICE *device, zub_syscall_parms *p, uint32_t address, unsigned char *data, uint32_t n)
{
    T_ZUB_MBOX_IO io{};
    io.mbox_id = ZUB_REG_MBOX;
    io.address = address;
    io.byte_count = n;
    io.data = data;
    zub_syscall_parms own{};
    return ZUB_mbox_write(device, &io, p != nullptr ? p : &own);
}

void dump_write(const unsigned char *data, size_t n) { dump_buffer("Write Buffer data:", data, n); }

void dump_buffer(const char *heading, const unsigned char *data, size_t n)
{
    if (getVerbosity() == 0)
        return;
    tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "%s", heading);
    char line[16 * 3 + 1];
    for (size_t at = 0; at < n; at += 16) {
        size_t k = 0;
        for (size_t i = at; i < at + 16 && i < n; ++i, k += 3)
            std::snprintf(line + k, sizeof line - k, "%02x ", data[i]);
        line[k] = '\0';
        tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "%s", line);
    }
}

void copy_request(const zub_syscall_parms *from, zub_syscall_parms *to)
{
    std::memset(to, 0, sizeof *to);
    if (from == nullptr)
        return;
    std::memcpy(to->access_id, from->access_id, sizeof to->access_id);
    to->access_tag = from->access_tag;
    to->remote_syscall_f = from->remote_syscall_f;
    to->vql_group_number = from->vql_group_number;
    to->vql_hop_list_length = from->vql_hop_list_length;
    to->vql_hop_list_p = from->vql_hop_list_p;
#if !ZUB_EARLIER_LEVEL
    std::memcpy(to->vql_buff, from->vql_buff, sizeof to->vql_buff);
#endif
    to->remote_ucode_version = from->remote_ucode_version;
    to->disable_host_dev_lock_f = from->disable_host_dev_lock_f;
    std::memcpy(to->zelid, from->zelid, sizeof to->zelid);
}

int list_all(T_ZUB_DEVICE *device, T_ZUB_APPREG_TABLE *table, int *reformatted, const char *who)
{
    if (device == nullptr || table == nullptr)
        return ZUB_NULL_PARMS;
    std::memset(table->rec, 0, sizeof table->rec);
    table->count = 0;
    Buffer b(ZUB_APPREG_AREA);
    if (b.p == nullptr)
        return ZUB_CALLOC_FAILURE;
    const int rc = read_area(device, table->syscall_parms, 0, b.p, ZUB_APPREG_AREA);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "mbox_read failed");
        return rc;
    }
    auto *raw = reinterpret_cast<T_ZUB_APPREG_RAW *>(b.p);
    if (zub_check_app_reg_init_PTM(raw) == ZUB_APPREG_NOT_FORMATTED) {
        tracef(kError, __FILE__, __LINE__, "ZUB_AppRegList_PTM initialization check failed, re-initializing log");
        zub_initialize_appreg_recs_PTM(raw);
        if (reformatted != nullptr)
            *reformatted = 1;
    }
    for (unsigned i = 0; i < ZUB_APPREG_RECORDS; ++i) {
        T_ZUB_APPREG_RAW r;
        std::memcpy(&r, b.p + i * kRec, kRec);
        if (get_be16(b.p + i * kRec) == ZUB_APPREG_REC_LEN || i == 0) {
            ZUB_Endianize_appreg_raw_PTM(&r);
            r.slot = swap16(r.slot);
        }
        // Valid numbers are 0..319: 320 itself is damage as well.
        if (i > 0 && (r.rec_len != ZUB_APPREG_REC_LEN || r.rec_num >= ZUB_APPREG_RECORDS || r.slot >= ZUB_APPREG_RECORDS)) {
            tracef(kError, __FILE__, __LINE__,
                   "%s(): Corruption in the Application Registration DB on ZelID %13s. Recovering.", who,
                   device->zelm_serial_);
            r = free_record(static_cast<uint16_t>(i));
        }
        if (r.words_valid == 0)
            zero_words(r);
        table->rec[table->count++] = r;
    }
    return ZUB_APPREG_LISTED;
}

} // namespace reg
} // namespace zub

using namespace zub::reg;
using zub::tracef;

extern "C" {

void ZUB_Endianize_appreg_raw_PTM(T_ZUB_APPREG_RAW *r)
{
    zub::Frame f("ZUB_Endianize_appreg_raw_PTM", __FILE__, __LINE__);
    if (f.disabled() || r == nullptr)
        return f.leave_void();
    r->rec_len = swap16(r->rec_len);
    r->rec_num = swap16(r->rec_num);
    r->rev_major = swap16(r->rev_major);
    r->rev_minor = swap16(r->rev_minor);
    r->rev_edit = swap16(r->rev_edit);
    r->rev_patch = swap16(r->rev_patch);
    r->os_type = swap16(r->os_type);
    for (uint32_t *w : {&r->host_id, &r->app_word1, &r->app_word2, &r->app_flags, &r->app_word4, &r->first_reg_time,
                        &r->last_reg_time, &r->reg_count})
        *w = swap32(*w);
    for (uint32_t &w : r->feature_words)
        w = swap32(w);
    if (r->rec_state == ZUB_APPREG_IN_USE) {
        r->app_word3 = swap32(r->app_word3);
        r->app_short = swap16(r->app_short);
    }
    f.leave_void();
}

void zub_initialize_appreg_recs_PTM(T_ZUB_APPREG_RAW *table)
{
    zub::Frame f("zub_initialize_appreg_recs_PTM", __FILE__, __LINE__);
    if (f.disabled() || table == nullptr)
        return f.leave_void();
    std::memset(table, 0, sizeof(T_ZUB_APPREG_RAW) * ZUB_APPREG_RECORDS);
    for (unsigned n = 0; n < ZUB_APPREG_RECORDS; ++n) {
        auto *b = reinterpret_cast<unsigned char *>(&table[n]);
        if (n == 0) {
            b[5] = ZUB_APPREG_HEADER;
        } else {
            put_be16(b, ZUB_APPREG_REC_LEN);
            put_be16(b + 2, static_cast<uint16_t>(n));
            b[5] = ZUB_APPREG_FREE;
        }
        std::memcpy(b + 188, "INIT", 4);
    }
    f.leave_void();
}

int zub_check_app_reg_init_PTM(const T_ZUB_APPREG_RAW *table)
{
    ZUB_FRAME("zub_check_app_reg_init_PTM");
    if (table == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(table[0].rec_state == ZUB_APPREG_HEADER ? ZUB_APPREG_READY : ZUB_APPREG_NOT_FORMATTED);
}

int ZUB_AppRegistrationInit_PTM(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_AppRegistrationInit_PTM");
    if (device == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Buffer b(ZUB_APPREG_AREA);
    if (b.p == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    zub_initialize_appreg_recs_PTM(reinterpret_cast<T_ZUB_APPREG_RAW *>(b.p));
    const int rc = write_area(device, p, 0, b.p, ZUB_APPREG_AREA);
    ZUB_LEAVE(rc != 0 ? rc : ZUB_APPREG_READY);
}

int zub_app_reg_list_all_PTM(T_ZUB_DEVICE *device, T_ZUB_APPREG_TABLE *table, int *reformatted)
{
    ZUB_FRAME("zub_app_reg_list_all_PTM");
    ZUB_LEAVE(list_all(device, table, reformatted, "zub_app_reg_list_all_PTM"));
}

int zub_app_reg_clean_PTM(T_ZUB_DEVICE *device, const T_ZUB_APP_PARAMS *params, T_ZUB_APPREG_TABLE *table,
                          int *dropped)
{
    ZUB_FRAME("zub_app_reg_clean_PTM");
    if (device == nullptr || params == nullptr || table == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int32_t days = params->retention_days;
    if (days == -1)
        ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
    days = days < kMinDays ? kMinDays : days > kMaxDays ? kMaxDays : days;
    const int64_t cutoff = static_cast<int64_t>(array_time(device)) - static_cast<int64_t>(days) * kDay;
    std::unique_ptr<T_ZUB_APPREG_RAW[]> kept(new T_ZUB_APPREG_RAW[ZUB_APPREG_RECORDS]());
    unsigned n = 0;
    bool moved = false, gone = false;
    for (unsigned i = 0; i < ZUB_APPREG_RECORDS; ++i) {
        const T_ZUB_APPREG_RAW &r = table->rec[i];
        const bool header = r.rec_state == ZUB_APPREG_HEADER;
        const bool in_use = r.rec_state == ZUB_APPREG_IN_USE;
        if (in_use && static_cast<int64_t>(r.last_reg_time) < cutoff)
            gone = true;
        if (!header && !(in_use && static_cast<int64_t>(r.last_reg_time) >= cutoff))
            continue;
        kept[n] = r;
        kept[n].rec_num = static_cast<uint16_t>(n);
        moved = moved || n != i;
        ++n;
    }
    for (unsigned i = n; i < ZUB_APPREG_RECORDS; ++i) {
        T_ZUB_APPREG_RAW r{};
        r.rec_len = kRec;
        r.rec_num = static_cast<uint16_t>(i);
        r.slot = static_cast<uint16_t>(i);
        r.rec_state = ZUB_APPREG_FREE;
        std::memcpy(r.app_data1, "INIT", 4);
        kept[i] = r;
    }
    std::memcpy(table->rec, kept.get(), sizeof table->rec);
    table->count = ZUB_APPREG_RECORDS;
    // Records that moved are only where the table says once the whole
    // table is written back: a single-record write would land on another
    // application's record.
    if ((gone || moved) && dropped != nullptr)
        *dropped = 1;
    ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
}

int zub_app_reg_find_rec_PTM(T_ZUB_DEVICE *device, const T_ZUB_APP_PARAMS *params, T_ZUB_APPREG_TABLE *table,
                             T_ZUB_APPREG_RAW *out)
{
    ZUB_FRAME("zub_app_reg_find_rec_PTM");
    if (device == nullptr || params == nullptr || params->info == nullptr || table == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const auto *info = static_cast<const T_ZUB_APP_REG_INFO *>(params->info);
    for (unsigned i = 1; i < ZUB_APPREG_RECORDS; ++i) {
        T_ZUB_APPREG_RAW &r = table->rec[i];
        if (r.rec_state != ZUB_APPREG_IN_USE)
            continue;
        char vendor[17] = {}, app[17] = {}, host[13] = {}, client[13] = {};
        std::memcpy(vendor, r.vendor_id, 16);
        std::memcpy(app, r.app_id, 16);
        std::memcpy(host, r.host_name, 12);
        std::memcpy(client, r.client_name, 12);
        if (qemStrncmpNC(host, info->host_name, 11) != 0 || qemStrncmpNC(client, info->client_name, 11) != 0 ||
            qemStrncmpNC(vendor, info->vendor_id, 16) != 0 || qemStrncmpNC(app, info->app_id, 16) != 0)
            continue;
        if (r.rev_major != info->rev_major || r.rev_minor != info->rev_minor || r.rev_edit != info->rev_edit ||
            r.rev_patch != info->rev_patch || r.build_target != info->build_target)
            continue;
        std::memcpy(r.app_data1, info->app_data1, 8);
        std::memcpy(r.app_data2, info->app_data2, 8);
        r.slot = r.rec_num;
        ++r.reg_count;
        *out = r;
        ZUB_LEAVE(ZUB_APPREG_FOUND);
    }
    ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
}

int zub_app_reg_find_address_PTM(const T_ZUB_APPREG_TABLE *table, T_ZUB_APPREG_RAW *out)
{
    ZUB_FRAME("zub_app_reg_find_address_PTM");
    if (table == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    for (unsigned i = 0; i < ZUB_APPREG_RECORDS; ++i) {
        const char s = table->rec[i].rec_state;
        if (s != ZUB_APPREG_IN_USE && s != ZUB_APPREG_HEADER) {
            *out = table->rec[i];
            out->slot = static_cast<uint16_t>(i);
            ZUB_LEAVE(ZUB_APPREG_FREE_FOUND);
        }
    }
    ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
}

int zub_app_reg_find_old_rec_PTM(const T_ZUB_APPREG_TABLE *table, T_ZUB_APPREG_RAW *out)
{
    ZUB_FRAME("zub_app_reg_find_old_rec_PTM");
    if (table == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned oldest = 1;
    for (unsigned i = 2; i < ZUB_APPREG_RECORDS; ++i)
        if (table->rec[i].last_reg_time < table->rec[oldest].last_reg_time)
            oldest = i;
    if (table->rec[oldest].last_reg_time == 0)
        ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
    *out = table->rec[oldest];
    out->slot = static_cast<uint16_t>(oldest);
    ZUB_LEAVE(ZUB_APPREG_OLDEST_FOUND);
}

void zub_update_appreg_raw_PTM(T_ZUB_DEVICE *device, void *, const T_ZUB_APP_REG_INFO *info, T_ZUB_APPREG_RAW *r)
{
    zub::Frame f("zub_update_appreg_raw_PTM", __FILE__, __LINE__);
    if (f.disabled() || device == nullptr || info == nullptr || r == nullptr)
        return f.leave_void();
    for (int i = 0; i < 6; ++i)
        r->feature_words[i] |= info->feature_words[i];
    r->app_flags |= info->app_flags;
    r->app_word3 |= info->app_word3;
    r->app_word4 |= info->app_word4;
    r->app_short = static_cast<uint16_t>(r->app_short | (info->app_short & 0xFFFFu));
    r->app_word1 = info->app_word1;
    r->app_word2 = info->app_word2;
    r->build_target = info->build_target;
    r->rev_major = info->rev_major;
    r->rev_minor = info->rev_minor;
    r->rev_edit = info->rev_edit;
    r->rev_patch = info->rev_patch;
    text_copy(r->vendor_id, 16, info->vendor_id, 16);
    text_copy(r->app_id, 16, info->app_id, 16);
    text_copy(r->client_name, sizeof r->client_name, info->client_name, 11);
    text_copy(r->host_name, sizeof r->host_name, info->host_name, 11);
    std::memcpy(r->app_data1, info->app_data1, 8);
    std::memcpy(r->app_data2, info->app_data2, 8);
    std::memcpy(r->app_block, info->app_block, 16);
    char release[ZUB_UNAME_FIELD + 1] = {}, machine[ZUB_UNAME_FIELD + 1] = {};
    (void)ZUB_uname(nullptr, nullptr, release, nullptr, machine, 0);
    text_copy(r->os_release, sizeof r->os_release, release, 9);
    text_copy(r->machine, sizeof r->machine, machine, 7);
    r->os_type = static_cast<uint16_t>(device->connection_type == ZUB_CONN_SP_SOCKET ? ZUB_OSTYPE_SERVICE_PROCESSOR
                                                                                     : ZUB_GetOSType());
    r->host_id = eXZUB_hostid(0, 0);
    uint32_t ip = 0;
    if (ipv4_tail(info->host_addr, &ip))
        r->host_ip = ip;
    if (ipv4_tail(info->client_addr, &ip))
        r->client_ip = ip;
    f.leave_void();
}

int ZUB_AppRegister_PTM(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params)
{
    ZUB_FRAME("ZUB_AppRegister_PTM");
    if (device == nullptr || params == nullptr || params->info == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    auto *info = static_cast<T_ZUB_APP_REG_INFO *>(params->info);
    if (info->host_name[0] == '\0' || info->app_id[0] == '\0' || info->vendor_id[0] == '\0') {
        tracef(kError, __FILE__, __LINE__, "ZUB_AppRegister_PTM application registration record validation failed");
        ZUB_LEAVE(ZUB_APPREG_INVALID_INFO);
    }
    const zub_syscall_parms *caller = params->syscall_parms;
    if (caller != nullptr && caller->remote_syscall_f != 0 && (device->ucode_level & 0xFF) <= 0x66)
        ZUB_LEAVE(ZUB_APPREG_REMOTE_REFUSED);
    std::unique_ptr<Work> w(new Work);
    copy_request(caller, &w->p);
    w->table.syscall_parms = &w->p;
    int rewrite = 0;
    int rc = zub_app_reg_list_all_PTM(device, &w->table, &rewrite);
    if (rc != ZUB_APPREG_LISTED) {
        tracef(kError, __FILE__, __LINE__, "zub_app_reg_list_all_PTM function call failed");
        ZUB_LEAVE(rc);
    }
    (void)zub_app_reg_clean_PTM(device, params, &w->table, &rewrite);
    info->build_target = static_cast<uint8_t>(zub_buildTarget());
    T_ZUB_APPREG_RAW room{};
    rc = find_room(device, params, &w->table, &room);
    if (rc != ZUB_APPREG_FOUND && rc != ZUB_APPREG_FREE_FOUND && rc != ZUB_APPREG_OLDEST_FOUND)
        ZUB_LEAVE(rc);
    const uint32_t now = array_time(device);
    const uint16_t n = room.slot;
    if (rc == ZUB_APPREG_FOUND) {
        T_ZUB_APPREG_RAW &r = w->table.rec[n];
        r.last_reg_time = now;
        refresh_found(device, info, r);
    } else {
        w->table.rec[n] = new_record(device, info, n, now);
    }
    rc = rewrite ? write_table(device, &w->p, &w->table) : write_record(device, &w->p, w->table.rec[n], n);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "ZUB_AppRegister_PTM failed");
        ZUB_LEAVE(rc);
    }
    ZUB_LEAVE(ZUB_APPREG_REGISTERED);
}

int ZUB_AppRegMultiple_PTM(T_ZUB_DEVICE *device, zub_syscall_parms *p, int count, T_ZUB_APP_MULTI_ITEM *items)
{
    ZUB_FRAME("ZUB_AppRegMultiple_PTM");
    if (device == nullptr || (count > 0 && items == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (p != nullptr && p->remote_syscall_f != 0 && (device->ucode_level & 0xFF) <= 0x66)
        ZUB_LEAVE(ZUB_APPREG_REMOTE_REFUSED);
    std::unique_ptr<Work> w(new Work);
    copy_request(p, &w->p);
    w->table.syscall_parms = &w->p;
    int rc = zub_app_reg_list_all_PTM(device, &w->table, nullptr);
    if (rc != ZUB_APPREG_LISTED) {
        tracef(kError, __FILE__, __LINE__, "zub_app_reg_list_all_PTM function call failed");
        ZUB_LEAVE(rc);
    }
    T_ZUB_APP_PARAMS params{};
    params.syscall_parms = p;
    params.retention_days = count > 0 ? items[0].retention_days : -1;
    (void)zub_app_reg_clean_PTM(device, &params, &w->table, nullptr);
    for (int k = 0; k < count; ++k) {
        T_ZUB_APP_REG_INFO *info = &items[k].info;
        const uint32_t t = items[k].reg_time;
        params.info = info;
        info->build_target = static_cast<uint8_t>(zub_buildTarget());
        T_ZUB_APPREG_RAW room{};
        rc = find_room(device, &params, &w->table, &room);
        if (rc != ZUB_APPREG_FOUND && rc != ZUB_APPREG_FREE_FOUND && rc != ZUB_APPREG_OLDEST_FOUND)
            ZUB_LEAVE(rc);
        const uint16_t n = room.slot;
        if (rc == ZUB_APPREG_FOUND) {
            T_ZUB_APPREG_RAW &r = w->table.rec[n];
            r.first_reg_time = r.first_reg_time < t ? r.first_reg_time : t;
            r.last_reg_time = r.last_reg_time > t ? r.last_reg_time : t;
            refresh_found(device, info, r);
        } else {
            w->table.rec[n] = new_record(device, info, n, t);
        }
    }
    rc = write_table(device, &w->p, &w->table);
    ZUB_LEAVE(rc != 0 ? rc : ZUB_APPREG_REGISTERED);
}

int ZUB_AppDelete_PTM(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params)
{
    ZUB_FRAME("ZUB_AppDelete_PTM");
    if (device == nullptr || params == nullptr || params->info == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    std::unique_ptr<Work> w(new Work);
    copy_request(params->syscall_parms, &w->p);
    w->table.syscall_parms = &w->p;
    int rc = zub_app_reg_list_all_PTM(device, &w->table, nullptr);
    if (rc != ZUB_APPREG_LISTED)
        ZUB_LEAVE(rc);
    static_cast<T_ZUB_APP_REG_INFO *>(params->info)->build_target = static_cast<uint8_t>(zub_buildTarget());
    T_ZUB_APPREG_RAW found{};
    if (zub_app_reg_find_rec_PTM(device, params, &w->table, &found) != ZUB_APPREG_FOUND)
        ZUB_LEAVE(ZUB_APPREG_NOT_FOUND);
    unsigned char raw[kRec] = {};
    put_be16(raw, ZUB_APPREG_REC_LEN);
    put_be16(raw + 2, found.rec_num);
    raw[5] = ZUB_APPREG_FREE;
    std::memcpy(raw + 188, "INIT", 4);
    dump_write(raw, kRec - 8);
    rc = write_area(device, &w->p, static_cast<uint32_t>(found.rec_num) * kRec, raw, kRec);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "zub_app_remove function call failed");
        ZUB_LEAVE(rc);
    }
    ZUB_LEAVE(ZUB_APPREG_FOUND);
}

} // extern "C"
