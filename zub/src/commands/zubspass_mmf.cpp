/*
 * zubspass_mmf.cpp - the mmf record queries: 0x0145 in its classic form
 * and wrapped with a selection and options, and the one-record verify of
 * 0x0146 bounded by the microcode level.
 */
#include "zub/zub_spass.h"

#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

constexpr int kMemClass = 55;

const Field kMmf_f[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {14, 2}};
const Field kMmf2_f[] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {12, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 2}};
const Field kVerify_f[] = {{0, 4}, {4, 4}};
const Layout kMmf{kMmf_f, 5}, kMmf2{kMmf2_f, 9}, kVerify{kVerify_f, 2};
Layout mmf(const zub_syscall_parms *) { return kMmf; }
Layout mmf2(const zub_syscall_parms *) { return kMmf2; }
Layout verify(const zub_syscall_parms *) { return kVerify; }

constexpr uint32_t kClassic = kNeedDevice | kVerboseArg | kConvertOnMore;
const Desc k_PSCmmfquery{"PSCmmfquery", 0x0145, -1, -1, Engine::Complex, kClassic | kSecondFromArgs, mmf, 0,
                         kNoFields, 0, ZUB_CALLOC_FAILURE};
const Desc k_PSCmmfquery_2_int{"PSCmmfquery_2_int", 0x0145, -1, -1, Engine::Complex, kClassic, mmf2, 0, kNoFields,
                               0, ZUB_CALLOC_FAILURE, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::None};
const Desc k_PSCmmfquery_2{"PSCmmfquery_2", 0x0145, -1, -1, Engine::Complex,
                           kNeedDevice | kVerboseArg | kOwnRequest | kCodeInBody, nullptr, 0, kNoFields, 0,
                           ZUB_CALLOC_FAILURE};
const Desc k_PSCmmfverify{"PSCmmfverify", 0x0146, -1, -1, Engine::Complex, kClassic | kSecondFromArgs | kFirstOnly,
                          verify, 0, kNoFields, 0, ZUB_CALLOC_FAILURE};

/* The highest start entry the array's verify takes at a microcode level. */
uint32_t verify_limit(uint16_t level)
{
    if (level <= 0x5567)
        return 0x1000;
    if (level <= 0x5670)
        return 0x2000;
    return 0x10000;
}

/* -8 comes back as 0: the query reports what arrived as complete. */
int reported_whole(const Desc &d, Args &a)
{
    const int rc = send_and_convert(d, a);
    return rc == ZUB_MORE_DATA ? 0 : rc;
}

int verify_body(const Desc &d, Args &a)
{
    const uint32_t limit = verify_limit(static_cast<uint16_t>(a.dev->ucode_level));
    if (a.p->start_entry > limit || a.p->entry_count != 1)
        return kOutOfRange;
    return reported_whole(d, a);
}

struct Query2 {
    const t_zub_query_select *selection;
    const t_zub_query_options *options;
};

int query2_body(const Desc &, Args &a)
{
    const auto &f = *static_cast<const Query2 *>(a.family);
    auto *p = static_cast<zub_syscall_parms *>(
        qemMallocF(sizeof(zub_syscall_parms), kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (p == nullptr)
        return ZUB_CALLOC_FAILURE;
    p->syscall_id = 0x0145;
    p->start_entry = f.selection->start_entry;
    p->entry_count = f.selection->entry_count;
    p->sys_parm_byte6 = f.selection->parm_byte6;
    p->sys_parm_byte7 = f.selection->parm_byte7;
    if (const t_zub_query_options *o = f.options) {
        p->disable_host_dev_lock_f = o->disable_host_dev_lock_f;
        p->socket_syscall_f = o->socket_syscall_f;
        p->remote_syscall_f = o->remote_syscall_f;
        p->vql_group_number = o->vql_group_number;
        p->vql_hop_list_length = o->vql_hop_list_length;
        p->vql_hop_list_p = o->vql_hop_list_p;
        if (o->ext_data_buffer != nullptr && o->ext_data_buffer_size != 0) {
            p->use_ext_data_buff_f = 1;
            a.r->ext_data_buffer = o->ext_data_buffer;
            a.r->ext_data_buffer_size = o->ext_data_buffer_size;
        }
    }
    const int rc = PSCmmfquery_2_int(a.dev, p, a.r, a.verbose);
    qemFreeF(p, __FILE__, __LINE__);
    return rc;
}

Args classic(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    Args a{device, p, r};
    a.second = passthru;
    a.verbose = verbose;
    return a;
}

} // namespace

extern "C" {

int PSCmmfquery(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCmmfquery, classic(device, passthru, p, r, verbose), reported_whole);
}

int PSCmmfquery_2_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    return custom(k_PSCmmfquery_2_int, classic(device, nullptr, p, r, verbose), send_and_convert);
}

int PSCmmfquery_2(T_ZUB_DEVICE *device, const t_zub_query_select *selection, zub_syscall_results *r,
                  const t_zub_query_options *options)
{
    Query2 f{selection, options};
    Args a{device, nullptr, r};
    a.verbose = options != nullptr ? static_cast<int>(options->verbose) : 0;
    a.family = &f;
    a.family_ok = selection != nullptr;
    return custom(k_PSCmmfquery_2, a, query2_body);
}

int PSCmmfverify(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, zub_syscall_results *r, int verbose)
{
    if (device == nullptr)
        return ZUB_MISSING_PARM;
    return custom(k_PSCmmfverify, classic(device, passthru, p, r, verbose), verify_body);
}

} // extern "C"
