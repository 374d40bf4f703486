/*
 * zubafreg_ops.cpp - the public registration operations: the registration
 * command 0x922B on arrays that keep registrations themselves, the mailbox
 * database on older ones.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "zub/zub_f6.h"
#include "zub/zub_host.h"
#include "zub/zub_rc.h"
#include "zub/zub_reg.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub/zub_syscall.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"

namespace zub {
namespace {

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr uint16_t kRegCommand = 0x922B;
constexpr uint8_t kInitOrder = 0xA2;
constexpr uint32_t kInitWord = 0x494E4954; // "INIT"
constexpr unsigned char kStatusRefused = 0xAB;
constexpr unsigned char kStatusFeatures = 0x40;
constexpr unsigned char kStatusFeaturesOne = 0x01;

std::unique_ptr<zub_syscall_results> new_results()
{
    std::unique_ptr<zub_syscall_results> r(new (std::nothrow) zub_syscall_results);
    if (r != nullptr)
        std::memset(r.get(), 0, sizeof *r);
    else
        tracef(kError, __FILE__, __LINE__, "calloc of syscall buffer failed with errno = %d", ENOMEM);
    return r;
}

void fixed(char *dst, size_t width, const char *src)
{
    std::memset(dst, 0, width);
    std::memcpy(dst, src, strnlen(src, width));
}

/* The host node: this host's facts, the info's address and name. */
void host_node(T_ZUB_DEVICE *device, uint64_t ctx, T_ZUB_APPREG_NODE &n, uint32_t vm_flags, const unsigned char *addr,
               const char *name, const char *vm_format)
{
    n.present = 1;
    n.os_type = static_cast<uint16_t>(device != nullptr && device->connection_type == ZUB_CONN_SP_SOCKET
                                          ? ZUB_OSTYPE_SERVICE_PROCESSOR
                                          : ZUB_GetOSType());
    char release[ZUB_UNAME_FIELD + 1] = {};
    char machine[ZUB_UNAME_FIELD + 1] = {};
    (void)ZUB_uname(nullptr, nullptr, release, nullptr, machine, 0);
    fixed(n.machine, sizeof n.machine, machine);
    fixed(n.os_release, sizeof n.os_release, release);
    n.host_id = eXZUB_hostid(0, ctx);
    if (vm_flags != 0) {
        n.virt_type = (vm_flags & 0x1) ? 1 : (vm_flags & 0x2) ? 5 : (vm_flags & 0x4) ? 2 : (vm_flags & 0x8) ? 4 : 0;
        if (vm_flags & 0x20)
            n.virt_type = 6;
    } else {
        QEM_VMWARE_INFO vm{};
        if (qemGetVmwareInfo(&vm) == 0 && vm.bIsVirtual != 0) {
            n.virt_type = 1;
            char text[24];
            std::snprintf(text, sizeof text, vm_format, static_cast<int>(vm.nVmType));
            fixed(n.virt_text, sizeof n.virt_text, text);
        }
    }
    std::memcpy(n.addr, addr, 16);
    fixed(n.name, sizeof n.name, name);
}

void other_node(T_ZUB_APPREG_NODE &n, uint16_t os_type, const char *machine, const char *release,
                const unsigned char *addr, const char *name)
{
    if (name[0] == '\0')
        return;
    n.present = 1;
    n.os_type = os_type;
    std::memcpy(n.machine, machine, strnlen(machine, 8));
    std::memcpy(n.os_release, release, strnlen(release, 10));
    std::memcpy(n.addr, addr, 16);
    fixed(n.name, sizeof n.name, name);
}

void app_record(T_ZUB_DEVICE *device, uint64_t ctx, T_ZUB_APPREG_REC *rec, const T_ZUB_APP_REG_INFO *in,
                const char *vm_format)
{
    std::memset(rec, 0, sizeof *rec);
    rec->kind = ZUB_APPREG_KIND_APP;
    rec->build_target = static_cast<uint8_t>(zub_buildTarget());
    rec->app_word1 = in->app_word1;
    rec->app_word2 = in->app_word2;
    rec->app_flags = in->app_flags;
    rec->rev_major = in->rev_major;
    rec->rev_minor = in->rev_minor;
    rec->rev_edit = in->rev_edit;
    rec->rev_patch = in->rev_patch;
    fixed(rec->vendor_id, sizeof rec->vendor_id, in->vendor_id);
    fixed(rec->app_id, sizeof rec->app_id, in->app_id);
    std::memcpy(rec->app_data1, in->app_data1, 8);
    std::memcpy(rec->app_data2, in->app_data2, 8);
    rec->reg_count = 1;
    rec->app_short = static_cast<uint16_t>(in->app_short);
    rec->app_word3 = in->app_word3;
    rec->app_word4 = in->app_word4;
    std::memcpy(rec->feature_words, in->feature_words, sizeof rec->feature_words);
    rec->app_tail = in->app_tail;
    host_node(device, ctx, rec->host, in->vm_flags, in->host_addr, in->host_name, vm_format);
    std::memcpy(rec->host.app_block, in->app_block, sizeof rec->host.app_block);
    if (in->client_name[0] != '\0') {
        rec->client.present = 1;
        std::memcpy(rec->client.addr, in->client_addr, 16);
        fixed(rec->client.name, sizeof rec->client.name, in->client_name);
    }
}

void client_record(T_ZUB_DEVICE *device, uint64_t ctx, T_ZUB_APPREG_REC *rec, const T_ZUB_CLIENT_REG_INFO *in)
{
    std::memset(rec, 0, sizeof *rec);
    rec->kind = ZUB_APPREG_KIND_CLIENT;
    rec->app_word1 = in->app_word1;
    rec->app_word2 = in->app_word2;
    rec->app_flags = in->app_flags;
    rec->rev_major = in->rev_major;
    rec->rev_minor = in->rev_minor;
    rec->rev_edit = in->rev_edit;
    rec->rev_patch = in->rev_patch;
    fixed(rec->vendor_id, sizeof rec->vendor_id, in->vendor_id);
    fixed(rec->app_id, sizeof rec->app_id, in->app_id);
    std::memcpy(rec->app_data1, in->app_data1, 8);
    std::memcpy(rec->app_data2, in->app_data2, 8);
    rec->reg_count = 1;
    rec->app_short = static_cast<uint16_t>(in->app_short);
    rec->app_word3 = in->app_word3;
    rec->app_word4 = in->app_word4;
    std::memcpy(rec->feature_words, in->feature_words, sizeof rec->feature_words);
    host_node(device, ctx, rec->host, in->vm_flags, in->host_addr, in->host_name, "%d");
    other_node(rec->client, in->client_os_type, in->client_machine, in->client_os_release, in->client_addr,
               in->client_name);
    other_node(rec->third, in->third_os_type, in->third_machine, in->third_os_release, in->third_addr,
               in->third_name);
}

/* The code of a failed registration command. */
int refused(const zub_syscall_results &r)
{
    const unsigned char s = r.order17_return_code;
    tracef(kError, __FILE__, __LINE__, "order17 rc = %x", s);
    return s == kStatusRefused ? ZUB_APPREG_REFUSED : zub_translate_922b_errs(ZUB_APPREG_INVALID_INFO, s);
}

/* count records of 672 bytes in one request through 0x922B/0xA1. */
int send_records(T_ZUB_DEVICE *device, const zub_syscall_parms *caller, T_ZUB_APPREG_REC *recs, uint32_t count,
                 const char *who)
{
    auto r = new_results();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_syscall_parms p = *caller;
    p.extra_parms_length = count * ZUB_APPREG_REC_SIZE;
    p.extra_parms_p = reinterpret_cast<unsigned char *>(recs);
    p.entry_count = count;
    const int rc = ASCappreg_922B_A1(device, &p, r.get(), device->broker_context);
    if (rc < 0) {
        tracef(kError, __FILE__, __LINE__, "%s call to syscall_9200_tm failed with rc = %d", who, rc);
        return refused(*r);
    }
    return ZUB_APPREG_REGISTERED;
}

int init_command(T_ZUB_DEVICE *device, const zub_syscall_parms *caller, const char *who)
{
    auto r = new_results();
    if (r == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_syscall_parms p = *caller;
    p.syscall_id = kRegCommand;
    p.sys_f6_sub_command = kInitOrder;
    p.sys_f6_sub_format = 0;
    p.sys_parm1 = kInitWord;
    p.disable_host_dev_lock_f = 1;
    const int rc = syscall_9200_tm(device, &p, r.get(), device->broker_context);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "%s call to syscall_9200_tm failed with rc = %d", who, rc);
        tracef(kError, __FILE__, __LINE__, "order17 rc = %x", r->order17_return_code);
        return ZUB_APPREG_INIT_FAILED;
    }
    return ZUB_APPREG_READY;
}

bool same_text(const char *a, const char *b, size_t n) { return qemStrncmpNC(a, b, n) == 0; }

bool same_item(const T_ZUB_APP_REG_INFO &a, const T_ZUB_APP_REG_INFO &b)
{
    return same_text(a.host_name, b.host_name, 64) && same_text(a.client_name, b.client_name, 64) &&
           same_text(a.vendor_id, b.vendor_id, 16) && same_text(a.app_id, b.app_id, 16) &&
           a.rev_major == b.rev_major && a.rev_minor == b.rev_minor && a.rev_edit == b.rev_edit &&
           a.rev_patch == b.rev_patch;
}

uint32_t be32_at(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

constexpr uint32_t kListRecords = ZUB_APPREG_LIST_ENTRIES;
constexpr uint32_t kHeadSize = 144, kNodeSize = 176;

uint32_t host32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t host16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

/* The registered records of one kind and their nodes, from the array's
 * two list queries (records in host order as the queries leave them). */
int list_command(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list, bool clients)
{
    list->entry_count = 0;
    list->host_count = 0;
    auto r = new_results();
    std::unique_ptr<unsigned char[]> heads(new (std::nothrow) unsigned char[kListRecords * kHeadSize]);
    if (r == nullptr || heads == nullptr)
        return ZUB_CALLOC_FAILURE;
    zub_syscall_parms q = *list->syscall_parms;
    q.sys_f6_sub_format = 1;
    q.sys_parm1 = clients ? 2 : 1;
    q.entry_count = kListRecords;
    q.use_ext_data_buff_f = 1;
    r->ext_data_buffer = heads.get();
    r->ext_data_buffer_size = kListRecords * kHeadSize;
    int rc = PSCappreg_922B_20(device, &q, r.get(), device->broker_context);
    if (rc < 0)
        return zub_translate_922b_errs(rc, r->order17_return_code);
    const uint32_t records = r->number_of_records < kListRecords ? r->number_of_records : kListRecords;
    if (records == 0)
        return ZUB_APPREG_NOT_FOUND;

    std::memset(r.get(), 0, sizeof *r);
    q = *list->syscall_parms;
    q.sys_f6_sub_format = 1;
    q.sys_parm1 = 0;
    q.entry_count = ZUB_APPREG_LIST_HOSTS;
    q.use_ext_data_buff_f = 0;
    rc = PSCappreg_922B_21(device, &q, r.get(), device->broker_context);
    if (rc < 0)
        return zub_translate_922b_errs(rc, r->order17_return_code);
    uint32_t nodes = r->number_of_records;
    if (nodes > sizeof r->data / kNodeSize)
        nodes = sizeof r->data / kNodeSize;
    if (nodes == 0)
        return ZUB_APPREG_NOT_FOUND;

    bool known[256] = {};
    for (uint32_t i = 0; i < nodes && list->host_count < ZUB_APPREG_LIST_HOSTS; ++i) {
        const unsigned char *n = r->data + i * kNodeSize;
        const bool mine = clients ? host32(n + 36) != 0 : host32(n + 32) != 0 && n[112] != '\0';
        if (!mine)
            continue;
        T_ZUB_APPREG_HOST &h = list->host[list->host_count++];
        std::memset(&h, 0, sizeof h);
        h.rec_len = ZUB_APPREG_HOST_REC_LEN;
        h.entry_num = n[1];
        h.host_id = host32(n + 4);
        h.os_type = host16(n + 2);
        std::memcpy(h.os_release, n + 16, sizeof h.os_release);
        std::memcpy(h.machine, n + 8, sizeof h.machine);
        std::memcpy(h.name, n + 112, sizeof h.name);
        h.virt_type = host32(n + 40);
        std::memcpy(h.virt_text, n + 48, sizeof h.virt_text);
        std::memcpy(h.addr, n + 64, sizeof h.addr);
        if (!clients)
            std::memcpy(h.app_block, n + 80, sizeof h.app_block);
        known[n[1]] = true;
    }
    if (list->host_count == 0)
        return ZUB_APPREG_NOT_FOUND;

    for (uint32_t i = 0; i < records && list->entry_count < ZUB_APPREG_LIST_ENTRIES; ++i) {
        const unsigned char *a = heads.get() + i * kHeadSize;
        if (a[0] != (clients ? ZUB_APPREG_KIND_CLIENT : ZUB_APPREG_KIND_APP))
            continue;
        const uint8_t host = a[140], client = a[141], third = a[142];
        if (host == ZUB_APPREG_NO_INDEX || !known[host])
            continue;
        if (client != ZUB_APPREG_NO_INDEX && !known[client])
            continue;
        if (clients && third != ZUB_APPREG_NO_INDEX && !known[third])
            continue;
        T_ZUB_APPREG_ENTRY &e = list->entry[list->entry_count++];
        std::memset(&e, 0, sizeof e);
        if (clients)
            e.third_index = third;
        else
            std::memcpy(&e.third_index, a + 1, 1);
        e.app_word1 = host32(a + 4);
        e.app_word2 = host32(a + 8);
        e.app_flags = host32(a + 12);
        e.rev_major = host16(a + 16);
        e.rev_minor = host16(a + 18);
        e.rev_edit = host16(a + 20);
        e.rev_patch = host16(a + 22);
        e.first_reg_time = static_cast<uint32_t>(ZUB_zelmtime_to_hosttime(device, list->syscall_parms, host32(a + 24)));
        e.last_reg_time = static_cast<uint32_t>(ZUB_zelmtime_to_hosttime(device, list->syscall_parms, host32(a + 28)));
        e.reg_count = host32(a + 96);
        e.app_short = host16(a + 102);
        e.app_word3 = host32(a + 104);
        e.app_word4 = host32(a + 108);
        for (int k = 0; k < 6; ++k)
            e.feature_words[k] = host32(a + 112 + 4 * k);
        e.app_tail = host32(a + 136);
        e.host_index = host;
        e.client_index = client;
        std::memcpy(e.vendor_id, a + 32, 16);
        std::memcpy(e.app_id, a + 48, 16);
        std::memcpy(e.app_data1, a + 80, 8);
        std::memcpy(e.app_data2, a + 88, 8);
    }
    if (list->entry_count == 0)
        list->host_count = 0;
    return ZUB_APPREG_LISTED;
}

/* Record sizes of the feature query by sub-format. */
uint32_t feature_size(unsigned format)
{
    return format == 0 ? 144 : format <= 5 ? 184 : format == 6 ? 216 : 224;
}

void feature_item(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned format, const unsigned char *rec,
                  T_ZUB_FEATREG_ITEM &it)
{
    auto t = [&](size_t at) {
        return static_cast<uint32_t>(ZUB_zelmtime_to_hosttime(device, p, host32(rec + at)));
    };
    auto t0 = [&](size_t at) { return host32(rec + at) != 0 ? t(at) : 0u; };
    std::memset(&it, 0, sizeof it);
    it.word0 = host32(rec);
    it.word4 = host32(rec + 4);
    it.word8 = host32(rec + 8);
    it.time12 = t(12);
    std::memcpy(it.name, rec + 16, sizeof it.name);
    it.word96 = host32(rec + 96);
    it.word100 = host32(rec + 100);
    it.word104 = host32(rec + 104);
    it.time108 = t(108);
    it.word112 = host32(rec + 116);
    it.time116 = t(120);
    it.word120 = host32(rec + 128);
    if (format == 0) {
        std::memcpy(it.text80, rec + 80, sizeof it.text80);
        return;
    }
    it.word124 = host32(rec + 160);
    it.time128 = t0(164);
    it.short132 = host16(rec + 172);
    it.short134 = host16(rec + 168);
    std::memcpy(it.text136, rec + 80, sizeof it.text136);
    it.word160 = host32(rec + 112);
    if (format >= 5) {
        it.time152 = t0(176);
        it.word156 = host32(rec + 180);
    }
    if (format == 7) {
        std::memcpy(it.block164, rec + 192, sizeof it.block164);
        it.word196 = host32(rec + 184);
    }
}

} // namespace
} // namespace zub

using zub::tracef;
using namespace zub;

extern "C" {

void ZUB_update_appreg_rec(T_ZUB_DEVICE *device, uint64_t broker_context, T_ZUB_APPREG_REC *rec,
                           const T_ZUB_APP_REG_INFO *info)
{
    if (rec == nullptr || info == nullptr)
        return;
    app_record(device, broker_context, rec, info, "%d");
}

int ZUB_AppRegistrationInit(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_AppRegistrationInit");
    if (device == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, p))
        ZUB_LEAVE(ZUB_AppRegistrationInit_PTM(device, p));
    ZUB_LEAVE(init_command(device, p, "ZUB_AppRegistrationInit"));
}

int ZUB_ClientRegistrationInit(T_ZUB_DEVICE *device, zub_syscall_parms *p)
{
    ZUB_FRAME("ZUB_ClientRegistrationInit");
    if (device == nullptr || p == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, p))
        ZUB_LEAVE(ZUB_ClientRegistrationInit_PTM(device, p));
    ZUB_LEAVE(init_command(device, p, "ZUB_ClientRegistrationInit"));
}

int ZUB_AppRegister(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params)
{
    ZUB_FRAME("ZUB_AppRegister");
    if (device == nullptr || params == nullptr || params->info == nullptr || params->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, params->syscall_parms))
        ZUB_LEAVE(ZUB_AppRegister_PTM(device, params));
    std::unique_ptr<T_ZUB_APPREG_REC> rec(new (std::nothrow) T_ZUB_APPREG_REC);
    if (rec == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    app_record(device, device->broker_context, rec.get(), static_cast<const T_ZUB_APP_REG_INFO *>(params->info),
               "%d");
    ZUB_LEAVE(send_records(device, params->syscall_parms, rec.get(), 1, "ZUB_AppRegister"));
}

int ZUB_ClientRegister(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params)
{
    ZUB_FRAME("ZUB_ClientRegister");
    if (device == nullptr || params == nullptr || params->info == nullptr || params->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, params->syscall_parms))
        ZUB_LEAVE(ZUB_ClientRegister_PTM(device, params));
    std::unique_ptr<T_ZUB_APPREG_REC> rec(new (std::nothrow) T_ZUB_APPREG_REC);
    if (rec == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    client_record(device, device->broker_context, rec.get(),
                  static_cast<const T_ZUB_CLIENT_REG_INFO *>(params->info));
    ZUB_LEAVE(send_records(device, params->syscall_parms, rec.get(), 1, "ZUB_ClientRegister"));
}

int ZUB_App_Feat_Register(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params, const T_ZUB_FEATURE_LIST *features,
                          int sub_format, T_ZUB_FEATURE_RESULTS *results)
{
    ZUB_FRAME("ZUB_App_Feat_Register");
    if (device == nullptr || params == nullptr || params->info == nullptr || params->syscall_parms == nullptr ||
        features == nullptr || results == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // The record holds ten pairs; more would be cut off unseen.
    if (features->count > ZUB_APPREG_FEAT_PAIRS)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    if (zub_LegacyArray(device, params->syscall_parms))
        ZUB_LEAVE(ZUB_AppRegister_PTM(device, params));
    std::unique_ptr<T_ZUB_APPREG_FEAT_REC> rec(new (std::nothrow) T_ZUB_APPREG_FEAT_REC);
    auto r = new_results();
    if (rec == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    std::memset(rec.get(), 0, sizeof *rec);
    app_record(device, device->broker_context, &rec->rec, static_cast<const T_ZUB_APP_REG_INFO *>(params->info),
               "%10d");
    rec->feature_count = features->count;
    std::memcpy(rec->pairs, features->pairs, features->count * sizeof features->pairs[0]);
    zub_syscall_parms p = *params->syscall_parms;
    p.extra_parms_length = ZUB_APPREG_FEAT_REC_SIZE;
    p.extra_parms_p = reinterpret_cast<unsigned char *>(rec.get());
    p.entry_count = 1;
    p.sys_f6_sub_format = static_cast<unsigned char>(sub_format);
    const int rc = ASCappreg_922B_A3(device, &p, r.get(), device->broker_context);
    if (rc >= 0)
        ZUB_LEAVE(ZUB_APPREG_REGISTERED);
    const unsigned char s = r->order17_return_code;
    tracef(kError, __FILE__, __LINE__, "ZUB_App_Feat_Register call to syscall_9200_tm failed with order17 rc = %d", s);
    if (s != kStatusFeatures && s != kStatusFeaturesOne)
        ZUB_LEAVE(s == kStatusRefused ? ZUB_APPREG_REFUSED : zub_translate_922b_errs(ZUB_APPREG_INVALID_INFO, s));
    const uint32_t n = r->number_of_records;
    const uint32_t room = static_cast<uint32_t>(sizeof r->data / 16);
    const uint32_t fill = n < ZUB_APPREG_FEAT_RESULTS ? n : ZUB_APPREG_FEAT_RESULTS;
    results->count = fill;
    for (uint32_t i = 0; i < fill && i < room; ++i)
        for (int k = 0; k < 4; ++k)
            results->result[i][k] = be32_at(r->data + i * 16 + k * 4);
    // More answers than the list holds is not a result to act on.
    if (n > ZUB_APPREG_FEAT_RESULTS)
        ZUB_LEAVE(ZUB_INTERNAL_ERROR);
    ZUB_LEAVE(static_cast<int>(s));
}

int ZUB_AppRegMultiple(T_ZUB_DEVICE *device, zub_syscall_parms *p, int count, T_ZUB_APP_MULTI_ITEM *items)
{
    ZUB_FRAME("ZUB_AppRegMultiple");
    if (device == nullptr || p == nullptr || (count > 0 && items == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, p))
        ZUB_LEAVE(ZUB_AppRegMultiple_PTM(device, p, count, items));
    if (count <= 0)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    tracef(ZUB_TRACE_DEBUG_SYS, __FILE__, __LINE__, "Registering multiple records to Zelm8 array.");
    std::unique_ptr<T_ZUB_APPREG_REC[]> recs(new (std::nothrow) T_ZUB_APPREG_REC[static_cast<size_t>(count)]);
    std::unique_ptr<int[]> first(new (std::nothrow) int[static_cast<size_t>(count)]);
    if (recs == nullptr || first == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    uint32_t n = 0;
    for (int i = 0; i < count; ++i) {
        bool merged = false;
        for (uint32_t k = 0; k < n && !merged; ++k)
            if (same_item(items[first[k]].info, items[i].info)) {
                ++recs[k].reg_count;
                merged = true;
            }
        if (merged)
            continue;
        app_record(device, device->broker_context, &recs[n], &items[i].info, "%d");
        first[n++] = i;
    }
    ZUB_LEAVE(send_records(device, p, recs.get(), n, "ZUB_AppRegMultiple"));
}

int ZUB_AppRegList(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list)
{
    ZUB_FRAME("ZUB_AppRegList");
    if (device == nullptr || list == nullptr || list->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, list->syscall_parms))
        ZUB_LEAVE(ZUB_AppRegList_PTM(device, list));
    ZUB_LEAVE(list_command(device, list, false));
}

int ZUB_ClientRegList(T_ZUB_DEVICE *device, T_ZUB_APPREG_LIST *list)
{
    ZUB_FRAME("ZUB_ClientRegList");
    if (device == nullptr || list == nullptr || list->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, list->syscall_parms))
        ZUB_LEAVE(ZUB_ClientRegList_PTM(device, list));
    ZUB_LEAVE(list_command(device, list, true));
}

int ZUB_FeatureRegList(T_ZUB_DEVICE *device, T_ZUB_FEATREG_LIST *list)
{
    ZUB_FRAME("ZUB_FeatureRegList");
    if (device == nullptr || list == nullptr || list->syscall_parms == nullptr || device->broker_context == 0)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const zub_syscall_parms *caller = list->syscall_parms;
    if (zub_LegacyArray(device, caller))
        ZUB_LEAVE(0);
    auto r = new_results();
    if (r == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    const bool remote = caller->remote_syscall_f != 0 || caller->vql_hop_list_length != 0;
    const uint32_t level = (remote ? caller->remote_ucode_version : device->ucode_level) & 0xFFFFu;
    zub_syscall_parms q = *caller;
    q.sys_f6_sub_format = level < 0x5875 ? 0 : 7;
    q.disable_host_dev_lock_f = 1;
    q.entry_count = ZUB_FEATREG_ITEMS;
    const int rc = PSCfeatreg_922B_01(device, &q, r.get(), device->broker_context);
    if (rc < 0) {
        tracef(kError, __FILE__, __LINE__, "ZUB_FeatureRegList call to syscall_9200_tm failed with rc = %d", rc);
        tracef(kError, __FILE__, __LINE__, "order17 rc = %x", r->order17_return_code);
        ZUB_LEAVE(zub_translate_922b_errs(rc, r->order17_return_code));
    }
    const unsigned format = q.sys_f6_sub_format;
    const uint32_t size = feature_size(format);
    uint32_t n = r->number_of_records;
    if (n > ZUB_FEATREG_ITEMS)
        n = ZUB_FEATREG_ITEMS;
    if (n > sizeof r->data / size)
        n = static_cast<uint32_t>(sizeof r->data / size);
    list->count = n;
    for (uint32_t i = 0; i < n; ++i)
        feature_item(device, list->syscall_parms, format, r->data + i * size, list->item[i]);
    ZUB_LEAVE(0);
}

int ZUB_AppDelete(T_ZUB_DEVICE *device, T_ZUB_APP_PARAMS *params)
{
    ZUB_FRAME("ZUB_AppDelete");
    if (device == nullptr || params == nullptr || params->syscall_parms == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub_LegacyArray(device, params->syscall_parms))
        ZUB_LEAVE(ZUB_AppDelete_PTM(device, params));
    // Newer arrays keep registrations by themselves and offer no deletion.
    ZUB_LEAVE(0);
}

} // extern "C"
