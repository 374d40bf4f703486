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
