/*
 * zubsfsys_ops.cpp - the array file-system operations: the rows of
 * zubsfsys.def on one body per path, and the chunked reads and writes and
 * the file read written by hand.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_sfs.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubsfsys_internal.h"

using namespace zub::cmd;
using namespace zub::sfs;

namespace {

struct SField {
    uint16_t offset;
    uint8_t width;  /* bytes sent */
    uint8_t from;   /* bytes of the caller's field (the low ones are sent) */
};
enum class Fmt : uint8_t { Caller, Fmt3, Fmt3Above73 };
enum class Gate : uint8_t { None, StatFs, WriteFile };
enum class Post : uint8_t { None, Parse, Statfs, Rename, WriteLen };

struct Row {
    const char *name;
    uint8_t op;
    uint32_t block;
    bool copy;
    int16_t path_a, path_b;
    bool routed;
    Fmt fmt;
    Gate gate;
    Post post;
    const SField *fields;
};

#define F(off, w) SField{off, w, w}
#define W16(off) SField{off, 2, 4}
#define END SField{0, 0, 0}
#define ZUB_SFS_C(op_, sub, block, copy, path_a, path_b, ...)                                               \
    constexpr SField kCF_##op_[] = {__VA_ARGS__};                                                          \
    constexpr Row kC_##op_{"ZUB_SFS_" #op_, sub, block, copy != 0, path_a, path_b, false, Fmt::Caller,     \
                           Gate::None, Post::None, kCF_##op_};
#define ZUB_SFS_G(op_, number, block, copy, path_a, path_b, routed, fmt, gate, post, ...)                 \
    constexpr SField kGF_##op_[] = {__VA_ARGS__};                                                          \
    constexpr Row kG_##op_{"ZUB_SFS_Generic_" #op_, number, block, copy != 0, path_a, path_b, routed != 0, \
                           Fmt::fmt, Gate::gate, Post::post, kGF_##op_};
#include "zubsfsys.def"
#undef F
#undef W16
#undef END

constexpr bool kBigHost = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
constexpr uint32_t kChunk = ZUB_SFS_CHUNK;
constexpr uint32_t kFmt3Header = 32;
constexpr uint32_t kPlainHeader = 8;
constexpr unsigned kLevelGate = 0x72;
constexpr unsigned kLevelFmt3 = 0x73;

const char *gate_text(Gate g) noexcept
{
    switch (g) {
    case Gate::StatFs:
        return "SFS Stat FS syscall not available for ucode rev %d";
    case Gate::WriteFile:
        return "SFS Write File syscall not available for ucode rev %d";
    case Gate::None:
        break;
    }
    return nullptr;
}

uint32_t host32(const unsigned char *p) noexcept
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

/* The parameter block of a row from the caller's host-order record. */
void fill(const Row &row, const unsigned char *rec, unsigned char *b) noexcept
{
    if (row.copy)
        std::memcpy(b, rec, row.block);
    for (const SField *f = row.fields; f->width != 0; ++f) {
        uint64_t v = 0;
        std::memcpy(&v, rec + f->offset, f->from); /* little-endian host: the low bytes first */
        if (kBigHost)
            v >>= 8 * (8 - f->from);
        zub_put_be_n(b + f->offset, v, f->width);
        if (row.copy && f->from > f->width)
            std::memset(b + f->offset + f->width, 0, f->from - f->width);
    }
    for (int16_t at : {row.path_a, row.path_b})
        if (at >= 0) {
            const size_t n = ::strnlen(reinterpret_cast<const char *>(rec + at), ZUB_SFS_PATH_LEN - 1);
            std::memcpy(b + at, rec + at, n);
        }
}

/* Caller lengths, before the frame: paths the 1024-byte field would cut,
 * rename names of no character, a write of more than one chunk. */
int check_lengths(const Row &row, const unsigned char *rec) noexcept
{
    if (row.post == Post::Rename) {
        for (int16_t at : {row.path_a, row.path_b})
            if (rec[at] == 0 || path_fits(rec + at) != 0) {
                if (getVerbosity() != 0) {
                    char text[120];
                    std::snprintf(text, sizeof text,
                                  "The file name does not have the correct length. Should be greater than %d "
                                  "and less than %d",
                                  0, ZUB_SFS_PATH_LEN);
                    sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
                }
                return ZUB_BAD_PARMS;
            }
        return 0;
    }
    for (int16_t at : {row.path_a, row.path_b})
        if (at >= 0 && path_fits(rec + at) != 0)
            return ZUB_BAD_PARMS;
    if (row.post == Post::WriteLen && host32(rec + 4) > kChunk)
        return ZUB_BAD_PARMS;
    return 0;
}

struct Call {
    const Row *row;
    unsigned char *rec;
    int user;
    int op;
    unsigned char *dest = nullptr; /* read-file: the destination ... */
    int32_t *length = nullptr;      /* ... and its capacity */
};

void statfs_words(zub_syscall_results *r) noexcept
{
    if (kBigHost)
        return;
    for (unsigned at = 32; at < 92; at += 4)
        std::reverse(r->data + at, r->data + at + 4);
}

int classic_body(const Desc &, Args &a)
{
    const Call &c = *static_cast<const Call *>(a.family);
    ZBlock blk(c.row->block);
    if (blk.b == nullptr) {
        text_line("calloc of tmp syscall buffer failed with errno = %d", errno);
        return ZUB_CALLOC_FAILURE;
    }
    fill(*c.row, c.rec, blk.b);
    a.p->sys_f6_sub_command = static_cast<unsigned char>(c.op);
    attach(a.p, blk);
    int rc = ZUB_PerformSFSioctl(a.dev, a.p, a.r);
    a.p->extra_parms_p = nullptr;
    if (rc < 0)
        fail_line(c.row->name, "ASCsfsioctl", rc);
    return rc;
}

int run_classic(const Row &row, T_ZUB_DEVICE *dev, void *rec, zub_syscall_parms *p, zub_syscall_results *r,
                int op) noexcept
{
    if (p == nullptr)
        return ZUB_NULL_PARMS;
    auto *bytes = static_cast<unsigned char *>(rec);
    if (bytes != nullptr) {
        const int bad = check_lengths(row, bytes);
        if (bad != 0)
            return bad;
    }
    Call c{&row, bytes, 0, op};
    Args a{dev, p, r};
    a.family_ok = rec != nullptr;
    a.family = &c;
    return custom(op_desc(row.name), a, classic_body);
}

bool bad_user(int user) noexcept
{
    if (user != 0)
        return false;
    text_line("user = 0x%x invalid", user);
    return true;
}

bool below_gate(const char *text, const T_ZUB_DEVICE *dev, const zub_syscall_parms *p) noexcept
{
    const unsigned level = level_byte(dev, p);
    if (level > kLevelGate)
        return false;
    text_line(text, static_cast<int>(level));
    return true;
}

int generic_body(const Desc &, Args &a)
{
    const Call &c = *static_cast<const Call *>(a.family);
    const Row &row = *c.row;
    if (bad_user(c.user))
        return ZUB_SFS_BAD_USER;
    if (row.gate != Gate::None && below_gate(gate_text(row.gate), a.dev, a.p))
        return ZUB_SFS_NOT_AVAILABLE;
    ZBlock blk(row.block);
    if (blk.b == nullptr) {
        text_line("calloc of tmp syscall buffer failed with errno = %d", errno);
        return ZUB_CALLOC_FAILURE;
    }
    fill(row, c.rec, blk.b);
    zub_syscall_parms *p = a.p;
    p->sys_f6_sub_command = static_cast<unsigned char>(c.op);
    attach(p, blk);
    if (row.fmt == Fmt::Fmt3 || (row.fmt == Fmt::Fmt3Above73 && level_byte(a.dev, p) > kLevelFmt3))
        p->sys_f6_sub_format = 3;
    if (row.routed)
        route_fd(p, host32(c.rec));
    if (row.gate != Gate::None)
        std::memset(a.r, 0, sizeof *a.r);
    int rc = ZUB_PerformSFS_Generic_ioctl(a.dev, c.user, p, a.r);
    p->extra_parms_p = nullptr;
    const bool any = row.post == Post::WriteLen || row.gate == Gate::WriteFile;
    if (any ? rc != 0 : rc < 0)
        fail_line(row.name, "ASCgenericsfs", rc);
    if (row.post == Post::Statfs)
        statfs_words(a.r);
    if (row.post == Post::Parse && rc >= 0 && a.r->syscall_return_code == 0)
        ZUB_Parse_Getdents_data(a.dev, p, a.r);
    return rc;
}

int run_generic(const Row &row, T_ZUB_DEVICE *dev, void *rec, int user, zub_syscall_parms *p,
                zub_syscall_results *r, int op) noexcept
{
    if (p == nullptr)
        return ZUB_NULL_PARMS;
    auto *bytes = static_cast<unsigned char *>(rec);
    if (bytes != nullptr) {
        const int bad = check_lengths(row, bytes);
        if (bad != 0)
            return bad;
    }
    Call c{&row, bytes, user, op};
    Args a{dev, p, r};
    a.family_ok = rec != nullptr;
    a.family = &c;
    return custom(op_desc(row.name), a, generic_body);
}

/* ---- chunked transfers ---- */

struct Transfer {
    const char *name;
    uint32_t fd;
    int32_t length;
    unsigned char *buffer;
    int user; /* 0: classic */
};

const Desc kRead = op_desc("ZUB_SFS_read");
const Desc kWrite = op_desc("ZUB_SFS_write");
const Desc kGenericRead = op_desc("ZUB_SFS_Generic_read");
const Desc kReadFile = op_desc("ZUB_SFS_Generic_read_file");

int read_body(const Desc &, Args &a)
{
    const Transfer &t = *static_cast<const Transfer *>(a.family);
    const bool generic = t.user != 0;
    if (generic && bad_user(t.user))
        return ZUB_SFS_BAD_USER;
    int rc = -1;
    int64_t total = 0;
    while (t.length - total > 0) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(t.length - total, kChunk));
        ZBlock blk(generic ? 16 : 24);
        if (blk.b == nullptr)
            return ZUB_CALLOC_FAILURE;
        put_be32(blk.b, t.fd);
        put_be32(blk.b + 4, round8(chunk));
        attach(a.p, blk);
        if (generic) {
            a.p->sys_f6_sub_command = 2;
            route_fd(a.p, t.fd);
            rc = ZUB_PerformSFS_Generic_ioctl(a.dev, t.user, a.p, a.r);
        } else {
            a.p->sys_f6_sub_command = 5;
            rc = ZUB_PerformSFSioctl(a.dev, a.p, a.r);
        }
        a.p->extra_parms_p = nullptr;
        if (rc < 0) {
            fail_line(t.name, generic ? "ASCgenericsfs" : "ASCsfsioctl", rc);
            if (rc < -2000)
                total = word(a.r, 0);
            break;
        }
        const uint32_t count = word(a.r, 0);
        const uint32_t header = generic && a.p->sys_f6_sub_format == 3 ? kFmt3Header : kPlainHeader;
        /* Never more than asked for, nor past the data area. */
        const uint32_t n = std::min({count, chunk, static_cast<uint32_t>(sizeof a.r->data - header)});
        std::memcpy(t.buffer + total, a.r->data + header, n);
        total += n;
        if (count < chunk)
            break;
    }
    set_word(a.r, 0, static_cast<uint32_t>(total));
    return rc;
}

int write_body(const Desc &, Args &a)
{
    const Transfer &t = *static_cast<const Transfer *>(a.family);
    int rc = -1;
    int64_t total = 0;
    while (t.length - total > 0) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(t.length - total, kChunk));
        ZBlock blk(round8(chunk + 8));
        if (blk.b == nullptr)
            return ZUB_CALLOC_FAILURE;
        put_be32(blk.b, t.fd);
        put_be32(blk.b + 4, chunk);
        std::memcpy(blk.b + 8, t.buffer + total, chunk);
        attach(a.p, blk);
        a.p->sys_f6_sub_command = 4;
        rc = ZUB_PerformSFSioctl(a.dev, a.p, a.r);
        a.p->extra_parms_p = nullptr;
        if (rc != 0) {
            fail_line(t.name, "ASCsfsioctl", rc);
            if (rc < -2000)
                total = word(a.r, 0);
            break;
        }
        const uint32_t count = word(a.r, 0);
        if (count == 0) {
            /* Done with nothing written: sending the same chunk again would
             * never end. */
            rc = ZUB_TIME_LIMIT;
            fail_line(t.name, "ASCsfsioctl", rc);
            break;
        }
        total += std::min(count, chunk);
    }
    set_word(a.r, 0, static_cast<uint32_t>(total));
    return rc;
}

int transfer(const Desc &d, Body body, T_ZUB_DEVICE *dev, Transfer &t, bool ok, zub_syscall_parms *p,
             zub_syscall_results *r) noexcept
{
    if (p == nullptr)
        return ZUB_NULL_PARMS;
    Args a{dev, p, r};
    a.family_ok = ok;
    a.family = &t;
    return custom(d, a, body);
}

int read_file_body(const Desc &, Args &a)
{
    const Call &c = *static_cast<const Call *>(a.family);
    int32_t *length = c.length;
    if (bad_user(c.user))
        return ZUB_SFS_BAD_USER;
    if (below_gate("SFS Read File syscall not available for ucode rev %d", a.dev, a.p))
        return ZUB_SFS_NOT_AVAILABLE;
    ZBlock blk(1040);
    if (blk.b == nullptr) {
        text_line("calloc of tmp syscall buffer failed with errno = %d", errno);
        return ZUB_CALLOC_FAILURE;
    }
    const unsigned char *rec = c.rec;
    std::memcpy(blk.b, rec, blk.size);
    zub_syscall_parms *p = a.p;
    if (p->sys_f6_sub_format == 0)
        p->sys_f6_sub_format = 1;
    p->sys_f6_sub_command = 65;
    attach(p, blk);
    std::memset(a.r, 0, sizeof *a.r);
    int rc = ZUB_PerformSFS_Generic_ioctl(a.dev, c.user, p, a.r);
    p->extra_parms_p = nullptr;
    if (rc == 0) {
        const int32_t len = static_cast<int32_t>(word(a.r, 0));
        const uint32_t header = p->sys_f6_sub_format == 3 ? kFmt3Header : kPlainHeader;
        if (len < 0 || static_cast<uint32_t>(len) > sizeof a.r->data - header) {
            rc = ZUB_INTERNAL_ERROR; /* a length the reply cannot hold */
        } else {
            if (len > *length)
                rc = ZUB_SFS_TOO_BIG;
            else
                std::memcpy(c.dest, a.r->data + header, static_cast<size_t>(len));
            *length = len;
        }
    }
    if (rc != 0)
        fail_line("ZUB_SFS_Generic_read_file", "ASCgenericsfs", rc);
    return rc;
}

} // namespace

extern "C" {

#define CLASSIC(op_)                                                                                       \
    int ZUB_SFS_##op_(T_ZUB_DEVICE *device, void *record, zub_syscall_parms *p, zub_syscall_results *r)    \
    {                                                                                                      \
        return run_classic(kC_##op_, device, record, p, r, kC_##op_.op);                                   \
    }
CLASSIC(mount)
CLASSIC(open)
CLASSIC(close)
CLASSIC(mkdir)
CLASSIC(readlink)
CLASSIC(lseek)
CLASSIC(truncate)
CLASSIC(link)
CLASSIC(utimes)
CLASSIC(lchown)
CLASSIC(chmod)
CLASSIC(fstat)
CLASSIC(symlink)
CLASSIC(rename)
CLASSIC(newfs)
CLASSIC(addvol)
CLASSIC(fsck)
CLASSIC(create)
CLASSIC(setlength)
#undef CLASSIC

#define GENERIC(op_)                                                                                       \
    int ZUB_SFS_Generic_##op_(T_ZUB_DEVICE *device, void *record, int user, zub_syscall_parms *p,          \
                              zub_syscall_results *r, void *)                                              \
    {                                                                                                      \
        return run_generic(kG_##op_, device, record, user, p, r, kG_##op_.op);                             \
    }
GENERIC(write)
GENERIC(open)
GENERIC(close)
GENERIC(create)
GENERIC(lseek)
GENERIC(truncate)
GENERIC(mkdir)
GENERIC(stat)
GENERIC(utimes)
GENERIC(fstat)
GENERIC(getdents)
GENERIC(rename)
GENERIC(statfs)
GENERIC(write_file)
#undef GENERIC

int ZUB_SFS_unmount(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    if (p == nullptr)
        return ZUB_NULL_PARMS;
    struct Local {
        static int body(const Desc &, Args &a)
        {
            a.p->sys_f6_sub_command = 3;
            const int rc = ZUB_PerformSFSioctl(a.dev, a.p, a.r);
            if (rc < 0)
                fail_line("ZUB_SFS_unmount", "ASCsfsioctl", rc);
            return rc;
        }
    };
    static const Desc d = op_desc("ZUB_SFS_unmount");
    return custom(d, Args{device, p, r}, Local::body);
}

int ZUB_SFS_getdents(T_ZUB_DEVICE *device, void *record, zub_syscall_parms *p, zub_syscall_results *r, void *)
{
    const int rc = run_classic(kC_getdents, device, record, p, r, kC_getdents.op);
    if (rc >= 0 && r != nullptr && r->syscall_return_code == 0)
        ZUB_Parse_Getdents_data(device, p, r);
    return rc;
}

int ZUB_SFS_getdirentries(T_ZUB_DEVICE *device, void *record, zub_syscall_parms *p, zub_syscall_results *r, void *)
{
    const int rc = run_classic(kC_getdirentries, device, record, p, r, kC_getdirentries.op);
    if (rc >= 0 && r != nullptr && r->syscall_return_code == 0)
        ZUB_Parse_Getdents_data(device, p, r);
    return rc;
}

int ZUB_SFS_stat(T_ZUB_DEVICE *device, void *path, zub_syscall_parms *p, zub_syscall_results *r, int op, void *)
{
    if (p != nullptr && op != 11 && op != 12 && op != 24) {
        text_line("opcode = 0x%x invalid", op);
        return ZUB_SFS_NOT_AVAILABLE;
    }
    return run_classic(kC_stat, device, path, p, r, op);
}

int ZUB_SFS_unlink(T_ZUB_DEVICE *device, void *path, zub_syscall_parms *p, zub_syscall_results *r, int op, void *)
{
    if (p != nullptr && op != 10 && op != 26) {
        text_line("opcode = 0x%x invalid", op);
        return ZUB_SFS_NOT_AVAILABLE;
    }
    return run_classic(kC_unlink, device, path, p, r, op);
}

int ZUB_SFS_Generic_unlink(T_ZUB_DEVICE *device, void *record, int user, zub_syscall_parms *p,
                           zub_syscall_results *r, void *)
{
    if (p == nullptr)
        return ZUB_NULL_PARMS;
    const int op = p->sys_f6_sub_command;
    if (op != 6 && op != 14) {
        text_line("opcode = 0x%x invalid", op);
        return ZUB_SFS_NOT_AVAILABLE;
    }
    return run_generic(kG_unlink, device, record, user, p, r, op);
}

int ZUB_SFS_read(T_ZUB_DEVICE *device, T_ZUB_SFS_XFER *x, zub_syscall_parms *p, zub_syscall_results *r, void *)
{
    Transfer t{"ZUB_SFS_read", x ? x->fd : 0, x ? x->length : 0, x ? x->buffer : nullptr, 0};
    return transfer(kRead, read_body, device, t, x != nullptr && (x->length <= 0 || x->buffer != nullptr), p, r);
}

int ZUB_SFS_write(T_ZUB_DEVICE *device, T_ZUB_SFS_XFER *x, zub_syscall_parms *p, zub_syscall_results *r, void *)
{
    Transfer t{"ZUB_SFS_write", x ? x->fd : 0, x ? x->length : 0, x ? x->buffer : nullptr, 0};
    return transfer(kWrite, write_body, device, t, x != nullptr && (x->length <= 0 || x->buffer != nullptr), p, r);
}

int ZUB_SFS_Generic_read(T_ZUB_DEVICE *device, void *record, int user, zub_syscall_parms *p, zub_syscall_results *r,
                         void *data)
{
    auto *rec = static_cast<unsigned char *>(record);
    Transfer t{"ZUB_SFS_Generic_read", rec ? host32(rec) : 0, rec ? static_cast<int32_t>(host32(rec + 4)) : 0,
               static_cast<unsigned char *>(data), user};
    return transfer(kGenericRead, read_body, device, t, rec != nullptr && (t.length <= 0 || data != nullptr), p, r);
}

int ZUB_SFS_Generic_read_file(T_ZUB_DEVICE *device, void *record, int user, zub_syscall_parms *p,
                              zub_syscall_results *r, int32_t *length, void *destination)
{
    if (p == nullptr)
        return ZUB_NULL_PARMS;
    Call c{nullptr, static_cast<unsigned char *>(record), user, 65};
    c.dest = static_cast<unsigned char *>(destination);
    c.length = length;
    Args a{device, p, r};
    a.family_ok = device != nullptr && record != nullptr && length != nullptr && destination != nullptr;
    a.family = &c;
    return custom(kReadFile, a, read_file_body);
}

} // extern "C"
