/*
 * zubsactv_icopy.cpp - the array-internal copy and mmf pair builders:
 * the track copy (0x8120), which answers with the array's status byte, the
 * mmf entry list (0x813D) sent in fixed chunks, and the three one-block mmf
 * pair commands (0x8125, 0x8126, 0x812D).
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;

namespace {

constexpr int kMemClass = 55;
constexpr uint32_t kCopyBlock = 16, kPairBlock = 8, kMmfEntry = 8;
/* The array takes at most this many mmf entries a call, whatever the
 * large-transfer flag says. */
constexpr uint32_t kMmfPerCall = 4084;
static_assert(kMmfPerCall * kMmfEntry == 32672, "a full chunk of mmf entries");
constexpr uint8_t kMmfGoesOn = 0x10;
/* The allocation failures of the track copy: error with time, file and line. */
constexpr uint64_t kCopyAllocTrace = 0x00c00040u;

const Field kCopy_f[] = {{0, 2}, {2, 2}, {6, 2}, {10, 2}, {14, 2}};
const Field kPair_f[] = {{2, 2}, {4, 2}};
const Field kU16At0_f[] = {{0, 2}};
const Layout kCopy{kCopy_f, 5}, kPair{kPair_f, 2}, kU16At0{kU16At0_f, 1};

constexpr uint32_t kArgs = kCodeInBody | kVerboseArg | kSecondFromArgs;
const Desc k_ASCqrvcopyc{"ASCqrvcopyc", 0x8120, -1, -1, Engine::SysCall, kArgs | kOwnReply, nullptr, 0, kNoFields,
                         0, ZUB_SYSCALL_NO_MEMORY};
/* Its failure lines are its own (the first ends with a blank). */
const Desc k_ASCmmfmulsp{"ASCmmfmulsp", 0x813D, -1, -1, Engine::SysCall, kCodeInBody | kVerboseArg, nullptr, 0,
                         kNoFields, 0, ZUB_SYSCALL_NO_MEMORY, 0, 0, 0, nullptr, ParamMode::Copy, FailStyle::None};
const Desc k_ASCestmmfpr{"ASCestmmfpr", 0x8125, -1, -1, Engine::SysCall, kArgs, nullptr, 0, kNoFields, 0,
                         ZUB_SYSCALL_NO_MEMORY};
const Desc k_ASCtermmfpr{"ASCtermmfpr", 0x8126, -1, -1, Engine::SysCall, kArgs, nullptr, 0, kNoFields, 0,
                         ZUB_SYSCALL_NO_MEMORY};
const Desc k_ASCresmmfpr{"ASCresmmfpr", 0x812D, -1, -1, Engine::SysCall, kArgs, nullptr, 0, kNoFields, 0,
                         ZUB_SYSCALL_NO_MEMORY};

void *alloc(size_t n) { return qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

struct CopyArgs {
    const unsigned char *block;
    unsigned char *status;
};

int qrvcopyc_body(const Desc &d, Args &a)
{
    const auto &f = *static_cast<const CopyArgs *>(a.family);
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    auto *copy = static_cast<zub_syscall_parms *>(alloc(sizeof(zub_syscall_parms)));
    if (copy == nullptr) {
        zub::sactv::line(kCopyAllocTrace, "calloc of syscall parms failed");
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *block = static_cast<unsigned char *>(alloc(kCopyBlock));
    if (block == nullptr) {
        zub::sactv::line(kCopyAllocTrace, "calloc of copy req failed");
        release(copy);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *reply = static_cast<zub_syscall_results *>(alloc(sizeof(zub_syscall_results)));
    if (reply == nullptr) {
        zub::sactv::line(kCopyAllocTrace, "calloc of syscall buffer failed");
        release(block);
        release(copy);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    *copy = *a.p;
    std::memcpy(block, f.block, kCopyBlock);
    convert_record(block, kCopy, kTextSent);
    copy->syscall_id = d.code;
    copy->extra_parms_length = kCopyBlock;
    copy->extra_parms_p = block;
    copy->use_local_memory_f = 1;
    Args w = a;
    w.p = copy;
    w.r = reply;
    const int rc = send(d, w);
    /* The status byte is the answer, failed call or not. */
    *f.status = reply->order17_return_code;
    release(block);
    release(reply);
    release(copy);
    return rc;
}

int mmfmulsp_body(const Desc &d, Args &a)
{
    const auto *list = static_cast<const t_zub_mmf_list *>(a.family);
    if (a.p->use_ext_data_buff_f != 0)
        return kOutOfRange;
    const uint32_t count = list->entry_count;
    a.p->syscall_id = d.code;
    a.p->start_entry = 0;
    a.p->entry_count = count;
    a.p->extra_parms_length = count * kMmfEntry;
    if (count != 0 && list->entries == nullptr)
        return ZUB_MISSING_PARM;
    /* The runtime refuses a size of 0: an empty list fails here. */
    auto *sent = count != 0 ? static_cast<unsigned char *>(alloc(count * kMmfEntry)) : nullptr;
    if (sent == nullptr) {
        zub::sactv::errno_line("calloc of tmp syscall buffer failed with errno = %d", count == 0 ? EINVAL : errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *in = list->entries + size_t{i} * kMmfEntry;
        unsigned char *out = sent + size_t{i} * kMmfEntry;
        std::memcpy(out, in, 6);
        zub::sactv::swap16(out);
        zub::sactv::swap16(out + 2);
    }
    a.p->extra_parms_p = sent;
    uint32_t remaining = count, previous = 0;
    int rc = 0;
    while (remaining != 0) {
        a.p->extra_parms_p += size_t{previous} * kMmfEntry;
        const uint32_t n = std::min(remaining, kMmfPerCall);
        a.p->entry_count = n;
        a.p->extra_parms_length = round8(n * kMmfEntry);
        /* Only a status byte this call received may let the list go on. */
        a.r->order17_return_code = 0;
        rc = send(d, a);
        if (rc < 0) {
            zub::sactv::failure_lines("ASCmmfmulsp call to zelmSysCall failed with rc = %d ", rc, a.r);
            convert_record(a.r->data, kU16At0);
        }
        remaining -= n;
        previous = n;
        if (rc != 0 && !(rc < 0 && a.r->order17_return_code == kMmfGoesOn))
            break;
    }
    release(sent);
    a.p->extra_parms_p = nullptr;
    return rc;
}

int pair_body(const Desc &d, Args &a)
{
    const auto *in = static_cast<const unsigned char *>(a.family);
    if (a.p->use_ext_data_buff_f == 1)
        return kOutOfRange;
    auto *block = static_cast<unsigned char *>(alloc(kPairBlock));
    if (block == nullptr) {
        const int err = errno;
        const std::string fmt = std::string("calloc of ") + d.name + " syscall buffer failed with errno = %d";
        zub::sactv::errno_line(fmt.c_str(), err);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    std::memcpy(block, in, kPairBlock);
    convert_record(block, kPair, kTextSent);
    a.p->syscall_id = d.code;
    a.p->start_entry = 0;
    a.p->entry_count = 0;
    a.p->extra_parms_length = kPairBlock;
    a.p->extra_parms_p = block;
    const int rc = send(d, a);
    release(block);
    a.p->extra_parms_p = nullptr;
    return rc;
}

int pair(const Desc &d, T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
         zub_syscall_results *r, int verbose)
{
    Args a{device, p, r};
    a.verbose = verbose;
    a.second = passthru;
    a.family = const_cast<unsigned char *>(block);
    a.family_ok = block != nullptr;
    return custom(d, a, pair_body);
}

} // namespace

extern "C" {

int ASCqrvcopyc(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *copy_block,
                unsigned char *status, int verbose)
{
    CopyArgs f{copy_block, status};
    Args a{device, p, nullptr};
    a.verbose = verbose;
    a.second = passthru;
    a.family = &f;
    a.family_ok = copy_block != nullptr && status != nullptr;
    return custom(k_ASCqrvcopyc, a, qrvcopyc_body);
}

int ASCmmfmulsp(T_ZUB_DEVICE *device, zub_syscall_parms *p, const t_zub_mmf_list *list, zub_syscall_results *r,
                int verbose)
{
    Args a{device, p, r};
    a.verbose = verbose;
    a.family = const_cast<t_zub_mmf_list *>(list);
    a.family_ok = list != nullptr;
    return custom(k_ASCmmfmulsp, a, mmfmulsp_body);
}

int ASCestmmfpr(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
                zub_syscall_results *r, int verbose)
{
    return pair(k_ASCestmmfpr, device, passthru, p, block, r, verbose);
}

int ASCtermmfpr(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
                zub_syscall_results *r, int verbose)
{
    return pair(k_ASCtermmfpr, device, passthru, p, block, r, verbose);
}

int ASCresmmfpr(T_ZUB_DEVICE *device, void *passthru, zub_syscall_parms *p, const unsigned char *block,
                zub_syscall_results *r, int verbose)
{
    return pair(k_ASCresmmfpr, device, passthru, p, block, r, verbose);
}

} // extern "C"
