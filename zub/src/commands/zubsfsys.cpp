/*
 * zubsfsys.cpp - the runners of the array file system (send, busy retry,
 * reply to host order, status byte to file-system code), the directory
 * parser and the helpers of the operations.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_sfs.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubsactv_util.h"
#include "zubsfsys_internal.h"

using namespace zub::cmd;

namespace zub {
namespace sfs {

unsigned level_byte(const T_ZUB_DEVICE *dev, const zub_syscall_parms *p) noexcept
{
    if (p->remote_syscall_f)
        return p->remote_ucode_version & 0xFFu;
    return dev != nullptr ? static_cast<unsigned>(dev->ucode_level) & 0xFFu : 0u;
}

void route_fd(zub_syscall_parms *p, uint32_t fd) noexcept
{
    p->specified_director = 1;
    p->director_num = ((fd >> 16) + 1u) & 0xFFu;
}

ZBlock::ZBlock(uint32_t n) : size(n)
{
    b = static_cast<unsigned char *>(qemMallocF(n == 0 ? 1 : n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
}
ZBlock::~ZBlock()
{
    if (b != nullptr)
        qemFreeF(b, __FILE__, __LINE__);
}

void attach(zub_syscall_parms *p, const ZBlock &blk) noexcept
{
    p->extra_parms_p = blk.b;
    p->extra_parms_length = static_cast<decltype(p->extra_parms_length)>(blk.size);
}

void fail_line(const char *fn, const char *via, int rc) noexcept
{
    if (getVerbosity() == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s call to %s failed with rc = %d", fn, via, rc);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

void text_line(const char *fmt, int value) noexcept
{
    if (getVerbosity() == 0)
        return;
    char text[160];
    std::snprintf(text, sizeof text, fmt, value);
    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
}

int path_fits(const unsigned char *rec) noexcept
{
    return ::memchr(rec, 0, ZUB_SFS_PATH_LEN) != nullptr ? 0 : ZUB_BAD_PARMS;
}

uint32_t word(const zub_syscall_results *r, unsigned i) noexcept
{
    uint32_t v;
    std::memcpy(&v, r->data + 4 * i, 4);
    return v;
}

void set_word(zub_syscall_results *r, unsigned i, uint32_t v) noexcept { std::memcpy(r->data + 4 * i, &v, 4); }

} // namespace sfs
} // namespace zub

namespace {

using zub::sfs::fail_line;

constexpr bool kBigHost = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
constexpr unsigned kBusy = 16;
constexpr unsigned kBusySends = 10;
constexpr unsigned long kBusySleepUsec = 2000000;
constexpr uint32_t kFmt3Header = 32;
constexpr uint32_t kPlainHeader = 8;

const Desc kRunClassic = zub::sfs::op_desc("ZUB_PerformSFSioctl");
const Desc kRunGeneric = zub::sfs::op_desc("ZUB_PerformSFS_Generic_ioctl");
const Desc kParse{"ZUB_Parse_Getdents_data", 0, -1, -1, Engine::Complex, kCodeInBody, nullptr, 0, kNoFields, 0, -101};

void swap_n(unsigned char *p, int n) noexcept { std::reverse(p, p + n); }

/* The stat record's fields (offset, width) in its 112-byte layout. */
constexpr Field kStat[] = {{0, 4},  {4, 4},  {8, 8},  {16, 2}, {18, 2}, {20, 2}, {22, 2}, {24, 4},
                           {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 8},
                           {64, 8}, {72, 4}, {76, 4}, {80, 4}, {84, 4}, {88, 8}, {96, 8}, {104, 8}};
constexpr uint32_t kStatSize = 112;
constexpr uint32_t kStat3Size = 136;

void convert_fields(unsigned char *rec, const Field *f, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        if (!kBigHost)
            swap_n(rec + f[i].offset, f[i].width);
}

int convert_stat(zub_syscall_results *r) noexcept
{
    unsigned char *tmp = static_cast<unsigned char *>(
        qemMallocF(kStatSize, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (tmp == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(tmp, r->data, kStatSize);
    convert_fields(tmp, kStat, sizeof kStat / sizeof kStat[0]);
    std::memcpy(r->data, tmp, kStatSize);
    qemFreeF(tmp, __FILE__, __LINE__);
    return 0;
}

/* Format 3: words 0 and 1 stay, the rest of the 32-byte header goes, the
 * 104 bytes from 32 move to 8. */
int fold_stat3(zub_syscall_results *r) noexcept
{
    unsigned char *tmp = static_cast<unsigned char *>(
        qemMallocF(kStat3Size, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (tmp == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(tmp, r->data, kStat3Size);
    std::memmove(tmp + 8, tmp + kFmt3Header, kStat3Size - kFmt3Header);
    std::memset(tmp + kStatSize, 0, kStat3Size - kStatSize);
    convert_fields(tmp, kStat, sizeof kStat / sizeof kStat[0]);
    std::memcpy(r->data, tmp, kStat3Size);
    qemFreeF(tmp, __FILE__, __LINE__);
    return 0;
}

void convert_words(zub_syscall_results *r, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        if (!kBigHost)
            swap_n(r->data + 4 * i, 4);
}

int classic_run(const Desc &, Args &a)
{
    int rc = ASCsfsioctl(a.dev, a.p, a.r);
    if (rc < 0)
        fail_line("ZUB_PerformSFSioctl", "ASCsfsioctl", rc);
    switch (a.p->sys_f6_sub_command) {
    case 11:
    case 12:
    case 20:
        if (convert_stat(a.r) != 0)
            return ZUB_CALLOC_FAILURE;
        break;
    case 21:
    case 22:
    case 24:
        break;
    default:
        convert_words(a.r, 2);
        break;
    }
    if (a.r->order17_return_code != 0)
        rc = sfs_ord17_rc(a.r->order17_return_code);
    return rc;
}

int generic_run(const Desc &, Args &a)
{
    const int user = a.sub_order; /* the code is the builder's (kCodeInBody): sub_order carries the user */
    int rc = 0;
    for (unsigned sends = 1;; ++sends) {
        rc = ASCgenericsfs(a.dev, user, a.p, a.r);
        if (rc < 0)
            fail_line("ZUB_PerformSFS_Generic_ioctl", "ASCgenericsfs", rc);
        if (a.r->order17_return_code != kBusy || sends >= kBusySends)
            break;
        SleepUsec(kBusySleepUsec);
    }
    const bool fmt3 = a.p->sys_f6_sub_format == 3;
    switch (a.p->sys_f6_sub_command) {
    case 10:
    case 12:
        if ((fmt3 ? fold_stat3(a.r) : convert_stat(a.r)) != 0)
            return ZUB_CALLOC_FAILURE;
        break;
    default:
        convert_words(a.r, fmt3 ? 5 : 2);
        break;
    }
    if (a.r->order17_return_code != 0)
        rc = sfs_ord17_rc(a.r->order17_return_code);
    return rc;
}

int parse_body(const Desc &, Args &a)
{
    zub_syscall_results *r = a.r;
    /* The transport leaves the count words big-endian on 0x815A only; on
     * the other commands it already stands in host order. */
    uint32_t bytes = r->number_of_records;
    if (a.p->syscall_id == 0x815A && !kBigHost)
        bytes = __builtin_bswap32(bytes);
    r->number_of_records = bytes;
    if (bytes == 0)
        return 0;
    const uint32_t header = a.p->sys_f6_sub_format == 3 ? kFmt3Header : kPlainHeader;
    /* Walk only what arrived, less its header. */
    uint32_t room = sizeof r->data - header;
    if (r->data_length != 0)
        room = r->data_length > header ? std::min<uint32_t>(room, r->data_length - header) : 0;
    const uint32_t limit = std::min(bytes, room);
    unsigned char *dir = r->data + header;
    unsigned char *scratch = static_cast<unsigned char *>(
        qemMallocF(limit == 0 ? 1 : limit, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (scratch == nullptr)
        return ZUB_CALLOC_FAILURE;
    uint32_t pos = 0, used = 0, kept = 0;
    while (pos + ZUB_SFS_DIRENT_HEAD <= limit) {
        unsigned char *e = dir + pos;
        if (!kBigHost)
            swap_n(e + 8, 2);
        uint16_t reclen;
        std::memcpy(&reclen, e + 8, 2);
        if (reclen < ZUB_SFS_DIRENT_HEAD || reclen > limit - pos)
            break;
        static const unsigned char kZero[8] = {0};
        if (std::memcmp(e, kZero, 8) != 0) {
            std::memcpy(scratch + used, e, reclen);
            used += reclen;
            ++kept;
        }
        pos += reclen;
    }
    std::memcpy(dir, scratch, limit);
    qemFreeF(scratch, __FILE__, __LINE__);
    r->number_of_records = kept;
    return 0;
}

} // namespace

extern "C" {

int sfs_ord17_rc(unsigned char status)
{
    const int s = status;
    const bool mapped = (s >= 1 && s <= 7) || (s >= 9 && s <= 24) || s == 30 || s == 31 || (s >= 33 && s <= 37) ||
                        (s >= 39 && s <= 43) || (s >= 45 && s <= 69) || (s >= 71 && s <= 86) || s == 91;
    if (mapped)
        return -(2000 + s);
    if (s >= 25 && s <= 28)
        return -(2001 + s);
    if (s == 0xA7)
        return -2103;
    if (s == 0xAF)
        return -2102;
    return s;
}

int ZUB_PerformSFSioctl(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(kRunClassic, Args{device, p, r}, classic_run);
}

int ZUB_PerformSFS_Generic_ioctl(T_ZUB_DEVICE *device, int user, zub_syscall_parms *p, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.sub_order = user;
    return custom(kRunGeneric, a, generic_run);
}

int ZUB_Parse_Getdents_data(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(kParse, Args{device, p, r}, parse_body);
}

} // extern "C"
