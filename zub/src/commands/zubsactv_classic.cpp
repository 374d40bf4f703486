/*
 * zubsactv_classic.cpp - classic state changes of the high-end array: the
 * access-control writers of 0x8144 that send long entry lists in slices
 * (rows of zubsactv_classic.def), and the device configuration builders:
 * virtual devices (0x814F), device ready (0x813A), relabel (0x8158),
 * purge (0x814C), checksum extents (0x8165) and VCM records (0x811E).
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "qem/qem_daemon.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubcmdframe_internal.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using zub::sactv::Mem;

namespace {

constexpr int kMemClass = 55;
constexpr int kBadOperation = -1101;
constexpr int kRelabelNotDone = -510;
constexpr int kRelabelNotNt = -512;
constexpr int kPurgeBadOperation = -22;
constexpr uint64_t kTraceRelabel = 0xc00401u;
constexpr uint64_t kTraceChecksumSense = 0x1000040u;
constexpr const char *kTmpBufferFailed = "calloc of tmp syscall buffer failed with errno = %d";


void trace_line(uint64_t kind, const char *text)
{
    if (getVerbosity() != 0)
        sdebugCall(kind, text, __FILE__, __LINE__);
}

void *alloc(size_t n) { return qemMallocF(n, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__); }
void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

/* ---- 0x8144 access-control writes ---- */

struct WriterRow {
    uint8_t operation;
    uint8_t size0, size_other;
    uint16_t per_call;
};

constexpr size_t kLargeEntries92 = 507, kSmallEntries92 = 255;

int accesswr_body(const Desc &d, Args &a)
{
    const auto &row = *static_cast<const WriterRow *>(a.family);
    zub_syscall_parms *p = a.p;
    unsigned char *block = p->extra_parms_p;
    if (block == nullptr)
        return ZUB_MISSING_PARM;
    if (p->sys_f6_sub_command != row.operation) {
        if (getVerbosity() != 0) {
            char text[100];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "op_code = 0x%x invalid", p->sys_f6_sub_command);
            sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        }
        return kBadOperation;
    }
    p->syscall_id = d.code;
    const size_t head = p->sys_f6_sub_format == 0 ? 18 : 42;
    const size_t size = p->sys_f6_sub_format == 0 ? row.size0 : row.size_other;
    const uint16_t total = get_be16(block + head - 2);

    const bool large = (p->syscall_flags & ZUB_SYSC_LARGE_XFER) != 0;
    const size_t buf_size = row.per_call == 128
                                ? round8(static_cast<uint32_t>(head + 20 * (large ? kLargeEntries92 : kSmallEntries92)))
                                : round8(static_cast<uint32_t>(head + size_t{256} * size));
    /* Room for the rounded length of a full slice. _92 takes its request
     * copy first, the others their buffer. */
    void *first = alloc(row.per_call == 128 ? sizeof(zub_syscall_parms) : buf_size);
    void *second = first != nullptr ? alloc(row.per_call == 128 ? buf_size : sizeof(zub_syscall_parms)) : nullptr;
    if (second == nullptr) {
        release(first);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    auto *copy = static_cast<zub_syscall_parms *>(row.per_call == 128 ? first : second);
    auto *buf = static_cast<unsigned char *>(row.per_call == 128 ? second : first);
    std::memcpy(copy, p, sizeof *copy);
    copy->extra_parms_p = buf;

    uint32_t remaining = total;
    const unsigned char *next = block + head;
    int rc = 0;
    do {
        /* A short remainder goes as it is: never more entries than the
         * caller's list holds. */
        const uint32_t n = std::min<uint32_t>(remaining, row.per_call);
        remaining -= n;
        put_be16(block + head - 2, static_cast<uint16_t>(n));
        std::memcpy(buf, block, head);
        std::memcpy(buf + head, next, n * size);
        next += n * size;
        /* The rounding tail goes zero, not as what an earlier slice left. */
        const uint32_t len = static_cast<uint32_t>(head + n * size);
        std::memset(buf + len, 0, round8(len) - len);
        copy->extra_parms_length = round8(len);
        rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, copy, a.r, 0,
                         static_cast<int>(p->verbose));
        if (rc < 0 && getVerbosity() != 0) {
            char text[100];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "%s failed with rc = %d order17 rc = %x", d.name, rc,
                          a.r->order17_return_code);
            sdebugCall(ZUB_TRACE_ERROR_SYS, text, __FILE__, __LINE__);
        }
    } while (remaining > 0 && rc == 0);
    put_be16(block + head - 2, total);
    release(buf);
    release(copy);
    return rc;
}

#define ZUB_ACCESSWR(name, operation, size0, size_other, per_call)                                          \
    const Desc k_##name{#name, 0x8144, -1, -1, Engine::Complex, kCodeInBody, nullptr, 0, kNoFields, 0,       \
                        ZUB_SYSCALL_NO_MEMORY};                                                              \
    const WriterRow r_##name{operation, size0, size_other, per_call};
#include "zubsactv_classic.def"

/* ---- 0x814F virtual devices ---- */

constexpr uint32_t kSliceEntries = 816;
constexpr unsigned char kStatusGoOn = 0x0F;

/* Entry size of the sliced operations, 0 for the others. */
size_t slice_entry_size(unsigned op, unsigned format)
{
#if ZUB_EARLIER_LEVEL
    if (format != 1) /* this level sends format 3 as one command */
        return 0;
#else
    if (format != 1 && format != 3)
        return 0;
#endif
    if (op == 3)
        return 40;
    if (op == 15)
        return format == 1 ? 4 : 8;
    return 0;
}

void convert_vdev_entry(unsigned op, unsigned format, unsigned char *e)
{
    if (op == 3) {
        const size_t lead = format == 1 ? 2 : 4;
        std::reverse(e, e + lead);
        for (size_t i = 0; i < 16; ++i)
            std::reverse(e + lead + 2 * i, e + lead + 2 * i + 2);
        return;
    }
    const size_t w = format == 1 ? 2 : 4;
    std::reverse(e, e + w);
    std::reverse(e + w, e + 2 * w);
}

struct VdevArgs {
    const T_ASC_VIRTUALDEV_OP *op;
    uint16_t *result;
};

int vdev_slices(const Desc &d, Args &a, const T_ASC_VIRTUALDEV_OP &op, size_t esize)
{
    zub_syscall_parms *p = a.p;
    if (p->entry_count != 0 && op.entries == nullptr)
        return ZUB_MISSING_PARM;
    Mem buf(kSliceEntries * esize);
    Mem copy_mem(sizeof(zub_syscall_parms));
    if (buf.ptr == nullptr || copy_mem.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(copy_mem.ptr);
    std::memcpy(copy, p, sizeof *copy);
    copy->extra_parms_p = buf.ptr;
    uint32_t remaining = p->entry_count;
    const unsigned char *next = op.entries;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, kSliceEntries);
        remaining -= n;
        uint32_t sent = n;
        if (n % 2 != 0 && !ZUB_EARLIER_LEVEL) {
            /* The array takes an even number of entries: a zero one pads. */
            std::memset(buf.ptr, 0, kSliceEntries * esize);
            ++sent;
        }
        if (n != 0)
            std::memcpy(buf.ptr, next, n * esize);
        next += n * esize;
        copy->entry_count = n;
        copy->extra_parms_length = static_cast<uint32_t>(sent * esize);
        for (uint32_t i = 0; i < n; ++i)
            convert_vdev_entry(op.operation, op.format, buf.ptr + i * esize);
        rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, copy, a.r, 0,
                         static_cast<int>(p->verbose));
        if (rc < 0)
            zub::sactv::failure_lines("ASCvirtualdev call to zelmSysCall failed with rc = %d", rc, a.r);
#if ZUB_EARLIER_LEVEL
    } while (remaining > 0 && rc == 0); /* this level stops at any refused slice */
#else
    } while (remaining > 0 && (rc == 0 || a.r->order17_return_code == kStatusGoOn));
#endif
    return rc;
}

int vdev_body(const Desc &d, Args &a)
{
    const auto &va = *static_cast<const VdevArgs *>(a.family);
    const T_ASC_VIRTUALDEV_OP &op = *va.op;
    zub_syscall_parms *p = a.p;
    const unsigned o = op.operation;
    p->syscall_id = d.code;
    p->sys_f6_sub_command = op.operation;
    p->sys_f6_sub_format = op.format;
    if (o == 2 || o == 6 || o == 9 || o == 10 || o == 11 || o == 14 || o == 18 || o == 19)
        p->sys_parm2 = op.value_c;
    else if (o == 1 || o == 13)
        p->sys_parm2 = op.value_e;
    if (o == 2 || o == 3)
        p->sys_parm4 |= op.flags;
    if (o == 10 || o == 11 || o == 18 || o == 19)
        p->sys_parm3 = op.value_d;

    int rc;
    const size_t esize = slice_entry_size(o, op.format);
    if (esize != 0) {
        /* The caller's request names the whole list; the slices go in a copy. */
        const uint64_t whole = o == 3 ? p->entry_count : (uint64_t{p->entry_count} + 1) & ~uint64_t{1};
        p->extra_parms_p = op.entries;
        p->extra_parms_length = static_cast<uint32_t>(whole * esize);
        rc = vdev_slices(d, a, op, esize);
    } else {
        p->start_entry = op.start_value;
        p->sys_parm1 = o == 14 ? op.value_e : (o >= 17 && o <= 20) ? op.value_a : op.value_b;
        rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, p, a.r, 0,
                         static_cast<int>(p->verbose));
        if (rc < 0)
            zub::sactv::failure_lines("ASCvirtualdev call to zelmSysCall failed with rc = %d", rc, a.r);
    }
    /* The array's answer value, whatever the result. */
    uint64_t room = 0;
    const unsigned char *area = record_area(d, p, a.r, &room);
    *va.result = area != nullptr && room >= 2 ? get_be16(area) : 0;
    return rc;
}

const Desc k_ASCvirtualdev{"ASCvirtualdev", 0x814F, -1, -1, Engine::Complex, kCodeInBody, nullptr, 0, kNoFields, 0,
                           ZUB_CALLOC_FAILURE};

/* ---- 0x813A device ready ---- */

const Desc k_ASCdvsready{"ASCdvsready", 0x813A, -1, -1, Engine::SysCall, kCodeInBody | kOwnReply | kVerboseArg,
                         nullptr, 0, kNoFields, 0, ZUB_CALLOC_FAILURE};
const Desc k_ASCdvsready_int{"ASCdvsready_int", 0x813A, -1, -1, Engine::SysCall, kOwnReply | kVerboseArg, nullptr, 0,
                             kNoFields, 0, ZUB_CALLOC_FAILURE};

int dvsready_int_body(const Desc &d, Args &a)
{
    auto *status = static_cast<T_ASC_DVSREADY_STATUS *>(a.family);
    if (status == nullptr)
        return ZUB_MISSING_PARM;
    /* The temporary reply has no external buffer to take records. */
    if (a.p->use_ext_data_buff_f != 0)
        return kPurgeBadOperation;
    TempReply own;
    if (own.r == nullptr)
        return ZUB_CALLOC_FAILURE;
    const int rc = call_engine(d, a.dev, a.dev != nullptr ? a.dev->dev_name : nullptr, a.p, own.r, 0, a.verbose);
    if (rc < 0)
        zub::sactv::failure_lines("ASCdvsready call to zelmSysCall failed with rc =%d ", rc, own.r);
    status->status = own.r->order17_return_code;
    status->value1 = get_be16(own.r->data);
    status->value2 = get_be16(own.r->data + 4);
    status->value3 = get_be16(own.r->data + 6);
    return rc;
}

struct DvsReadyArgs {
    const T_ASC_DVSREADY *rec;
    T_ASC_DVSREADY_STATUS *status;
};

int dvsready_body(const Desc &, Args &a)
{
    const auto &da = *static_cast<const DvsReadyArgs *>(a.family);
    Mem req(sizeof(zub_syscall_parms));
    if (req.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    auto *p = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    p->start_entry = da.rec->start_entry;
    p->entry_count = da.rec->entry_count;
    p->syscall_specific = da.rec->specific;
    p->remote_syscall_f = da.rec->remote_f;
    p->vql_group_number = da.rec->remote_group;
    p->disable_host_dev_lock_f = static_cast<unsigned char>(da.rec->lock_f);
    return ASCdvsready_int(a.dev, p, da.status, a.verbose);
}

/* ---- 0x8158 relabel ---- */

constexpr uint32_t kLabelMax = 512;
constexpr size_t kReplyText = 16;

const Desc k_ASCrlblnt{"ASCrlblnt", 0x8158, -1, -1, Engine::SysCall, kCodeInBody, nullptr, 0, kNoFields, 0,
                       ZUB_CALLOC_FAILURE};

struct RelabelArgs {
    const T_ASC_RLBL_REQ *label;
    T_ASC_RLBL_ACK *ack;
};

/* Whether the reply's text (from byte 16 of what arrived in data) holds
 * `what`; bytes past the received length are an earlier reply's. */
bool reply_says(const zub_syscall_results *r, const char *what)
{
    const size_t got = zub::reply_data_held(r);
    if (got <= kReplyText)
        return false;
    const char *text = reinterpret_cast<const char *>(r->data + kReplyText);
    return strstrBuff(text, static_cast<int>(got - kReplyText), what, static_cast<int>(std::strlen(what))) !=
           nullptr;
}

int rlblnt_body(const Desc &d, Args &a)
{
    const auto &ra = *static_cast<const RelabelArgs *>(a.family);
    zub_syscall_parms *p = a.p;
    const unsigned op = p->sys_f6_sub_command;
    const bool acked = op == 0 || op == 7;
    if (acked && ra.ack == nullptr)
        return ZUB_MISSING_PARM;
    const bool sends_label = op == 0 || op == 4 || op == 6 || op >= 7;
    if (sends_label && ra.label->label_length > kLabelMax)
        return ZUB_BAD_PARMS;
    if (op != 7) {
        p->syscall_id = d.code;
        p->start_entry = ra.label->start_entry;
        p->entry_count = ra.label->entry_count;
        p->sys_parm1 = ra.label->parm1;
        if (op == 1 || op == 2 || op == 3 || op == 5)
            p->sys_parm2 = ra.label->parm2;
    }
    Mem block(sends_label ? round8(ra.label->label_length) : 0);
    if (sends_label) {
        const uint32_t len = round8(ra.label->label_length);
        if (len != 0 && block.ptr == nullptr)
            return ZUB_CALLOC_FAILURE;
        if (len != 0)
            std::memcpy(block.ptr, ra.label->label, ra.label->label_length);
        p->extra_parms_length = len;
        p->extra_parms_p = block.ptr;
    }
    int rc = send(d, a);
    if (acked) {
        ra.ack->status = get_be16(a.r->data);
        ra.ack->flag = a.r->data[2];
        if (reply_says(a.r, "NOT DONE")) {
            if ((static_cast<uint32_t>(a.dev != nullptr ? a.dev->ucode_level : 0) & 0xFFu) <= 0x66) {
                rc = kRelabelNotDone;
                trace_line(kTraceRelabel, "inlines relabel command not done reponse");
            } else if (reply_says(a.r, "NOT DONE.E1C") || reply_says(a.r, "NOT DONE 28")) {
                rc = kRelabelNotNt;
                trace_line(kTraceRelabel, "relabel command attempted to non NT/W2K device");
            }
        }
    }
    p->extra_parms_p = nullptr;
    return rc;
}

/* ---- 0x814C purge ---- */

constexpr size_t kWordLength = 8;
constexpr unsigned char kPurgeOkDetail[] = {0x26, 0x27, 0x0A};

const Desc k_ASCzelpurge{"ASCzelpurge", 0x814C, -1, -1, Engine::Complex, kCodeInBody | kNeedDevice, nullptr, 0,
                         kNoFields, 0, ZUB_SYSCALL_NO_MEMORY};

struct PurgeArgs {
    const T_ASC_PURGE_RANGE *range;
    T_ASC_PURGE_TOKEN *token;
};

uint32_t purge_address(const T_ZUB_DEVICE *dev, uint32_t lba)
{
    const bool ckd = dev->inquiry_data != nullptr && (dev->inquiry_data->data[ZEL_INQ_DEVFLAGS_OFF] & 0x02) != 0;
    T_ZUB_LBA_CCBH c{};
    c.lba = lba;
    (void)ZUB_lba2ccbh(&c, dev->zelm_model >= 0x700 && !ckd ? 1 : 0);
    return static_cast<uint32_t>(c.cylinder) << 16 | static_cast<uint32_t>(c.block) << 8 | c.head;
}

/* The word the array wants before it purges: site configuration, never
 * built in and never traced. Answers false when it is not set to eight
 * characters. */
bool confirmation_word(char (&word)[kWordLength])
{
    QEM_STRING value;
    qemStrInit(&value);
    uint32_t unused = 0;
    const int rc = qemDaemonGetOption("global", "purge_confirmation_word", QEM_DMNOPT_NO_LOG, &unused, &value, nullptr);
    const bool ok = rc == 0 && qemStrlen(&value) == static_cast<int>(kWordLength);
    if (ok)
        std::memcpy(word, qemStrText(&value), kWordLength);
    qemStrFree(&value);
    return ok;
}

int zelpurge_body(const Desc &d, Args &a)
{
    const auto &pa = *static_cast<const PurgeArgs *>(a.family);
    const unsigned op = a.p->sys_f6_sub_command;
    if (op > 2) {
        trace_line(ZUB_TRACE_ERROR_SYS, "invalid parms for purge specified.");
        return kPurgeBadOperation;
    }
    zub_syscall_parms copy = *a.p;
    copy.syscall_id = d.code;
    Mem block(op == 0 ? 0 : 16);
    if (op == 0) {
        char word[kWordLength];
        if (!confirmation_word(word)) {
            trace_line(ZUB_TRACE_ERROR_SYS, "purge confirmation word is not configured");
            return ZUB_BAD_PARMS;
        }
        const auto *w = reinterpret_cast<const unsigned char *>(word);
        copy.sys_f6_sub_format = 1;
        copy.start_entry = pa.range->start_entry;
        copy.sys_parm1 = get_be32(w);
        copy.sys_parm2 = get_be32(w + 4);
        copy.sys_parm3 = purge_address(a.dev, pa.range->block_a);
        copy.sys_parm4 = purge_address(a.dev, pa.range->block_b);
        copy.sys_parm5 = pa.range->value | static_cast<uint32_t>(pa.range->middle) << 16 |
                         static_cast<uint32_t>(pa.range->high) << 24;
        std::memset(word, 0, sizeof word);
    } else {
        if (block.ptr == nullptr) {
            zub::sactv::errno_line(kTmpBufferFailed, errno);
            return ZUB_SYSCALL_NO_MEMORY;
        }
        put_be32(block.ptr, pa.token->token1);
        put_be32(block.ptr + 4, pa.token->token2);
        std::memcpy(block.ptr + 8, pa.token->more, 8);
        copy.extra_parms_length = 16;
        copy.extra_parms_p = block.ptr;
    }
    int rc = call_engine(d, a.dev, a.dev->dev_name, &copy, a.r, 0, static_cast<int>(a.p->verbose));
    if (!ZUB_EARLIER_LEVEL && rc == ZUB_SYSCALL_ARRAY_STATUS &&
        std::find(std::begin(kPurgeOkDetail), std::end(kPurgeOkDetail), a.r->syscall_return_code) !=
            std::end(kPurgeOkDetail)) {
        /* These detail codes mean the purge is already in the state asked for. */
        a.r->order17_return_code = 0;
        rc = 0;
    } else if (rc < 0) {
        zub::sactv::failure_lines("ASCzelpurge call to zelmSysCall failed with rc = %d", rc, a.r);
    }
    if (rc == 0 && op == 0) {
        pa.token->token1 = get_be32(a.r->data);
        pa.token->token2 = get_be32(a.r->data + 4);
    }
    return rc;
}

/* ---- 0x8165 checksum extents ---- */

constexpr size_t kExtentHead = 8;
constexpr uint32_t kBlockMax = 0xFFFF; /* the block length is 16 bits */

const Desc k_ASCchksumcrt{"ASCchksumcrt", 0x8165, -1, -1, Engine::SysCall, kCodeInBody, nullptr, 0, kNoFields, 0,
                          ZUB_CALLOC_FAILURE};
const Desc k_ASCchksumcrt_0_1{"ASCchksumcrt_0_1", 0x8165, -1, 1, Engine::SysCall, kCodeInBody, nullptr, 0, kNoFields,
                              0, ZUB_CALLOC_FAILURE};

/* The low byte of a hexadecimal environment value; false when unset. */
bool env_byte(const char *name, unsigned char *out)
{
    const char *v = std::getenv(name);
    if (v == nullptr)
        return false;
    *out = static_cast<unsigned char>(std::strtoul(v, nullptr, 16));
    return true;
}

void build_extent16(unsigned char *e, const T_ASC_CHKSUM_EXTENT &x, unsigned char key, unsigned char asc)
{
    put_be32(e, x.first);
    put_be32(e + 4, x.second);
    std::memcpy(e + 8, x.bytes, 4);
    e[12] = key;
    e[13] = asc;
    e[14] = x.byte14;
}

void build_extent40(unsigned char *e, const T_ASC_CHKSUM_EXTENT_1 &x)
{
    put_be64(e, x.first);
    put_be64(e + 8, x.second);
    put_be32(e + 16, x.third);
    std::memcpy(e + 20, x.bytes, 3);
    put_be64(e + 24, x.fourth);
    for (size_t i = 0; i < 3; ++i)
        put_be16(e + 32 + 2 * i, x.values[i]);
}

int chksumcrt_body(const Desc &d, Args &a)
{
    const auto &desc = *static_cast<const T_ASC_CHKSUM_DESC *>(a.family);
    const bool wide = d.sub_format == 1;
    const size_t esize = wide ? 40 : 16;
    const size_t count = desc.extent_count;
    if (kExtentHead + count * esize > kBlockMax)
        return ZUB_BAD_PARMS;
    if (count != 0 && desc.extents == nullptr)
        return ZUB_MISSING_PARM;
    Mem extents(count * esize);
    if (count != 0 && extents.ptr == nullptr) {
        zub::sactv::errno_line(kTmpBufferFailed, errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    unsigned char key = 0, asc = 0;
    /* The earlier level puts the sense bytes into the wide extents too. */
    constexpr bool kWideSense = ZUB_EARLIER_LEVEL != 0;
    if (!wide || kWideSense) {
        const bool has_key = env_byte("CHECKSUM_SENSE_KEY", &key);
        const bool has_asc = env_byte("CHECKSUM_SENSE_ASC", &asc);
        if (has_key && has_asc && getVerbosity() != 0) {
            char text[100];
            qemSprintf_cf(text, sizeof text, __FILE__, __LINE__, "Checksum sense key = 0x%x, sense asc = 0x%x\n", key,
                          asc);
            sdebugCall(kTraceChecksumSense, text, __FILE__, __LINE__);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (wide) {
            build_extent40(extents.ptr + i * esize, static_cast<const T_ASC_CHKSUM_EXTENT_1 *>(desc.extents)[i]);
            if (kWideSense) {
                extents.ptr[i * esize + 21] = key;
                extents.ptr[i * esize + 22] = asc;
            }
        } else
            build_extent16(extents.ptr + i * esize, static_cast<const T_ASC_CHKSUM_EXTENT *>(desc.extents)[i], key,
                           asc);
    }
    Mem block(kExtentHead + count * esize);
    if (block.ptr == nullptr)
        return ZUB_CALLOC_FAILURE;
    put_be16(block.ptr, desc.device_value);
    put_be16(block.ptr + 2, desc.extent_count);
    put_be16(block.ptr + 4, desc.further_value);
    if (count != 0)
        std::memcpy(block.ptr + kExtentHead, extents.ptr, count * esize);
    write_code(d, a);
    a.p->extra_parms_length = static_cast<uint32_t>(kExtentHead + count * esize);
    a.p->extra_parms_p = block.ptr;
    const int rc = send(d, a);
    a.p->extra_parms_p = nullptr;
    return rc;
}

/* ---- 0x811E VCM record writes ---- */

const Desc k_ASCvcmwrrec{"ASCvcmwrrec", 0x811E, -1, -1, Engine::Complex,
                         kCodeInBody | kOwnReply | kVerboseArg | kSecondFromArgs, nullptr, 0, kNoFields, 0,
                         ZUB_SYSCALL_NO_MEMORY};
const Desc k_ASCvcmwrrec_1{"ASCvcmwrrec_1", 0x811E, -1, -1, Engine::Complex, kCodeInBody | kOwnReply, nullptr, 0,
                           kNoFields, 0, ZUB_SYSCALL_NO_MEMORY};

int vcmwrrec_body(const Desc &d, Args &a)
{
    auto *block = static_cast<unsigned char *>(a.family);
    const bool first_set = (d.flags & kVerboseArg) != 0;
    if (first_set) {
        a.p->syscall_id = d.code;
        a.p->extra_parms_p = block;
    }
    TempReply own;
    if (own.r == nullptr) {
        zub::sactv::errno_line(kTmpBufferFailed, errno);
        return ZUB_SYSCALL_NO_MEMORY;
    }
    if (!first_set) {
        a.p->syscall_id = d.code;
        a.p->extra_parms_p = block;
    }
    void *second = first_set ? a.second : (a.dev != nullptr ? a.dev->dev_name : nullptr);
    return call_engine(d, a.dev, second, a.p, own.r, 0, first_set ? a.verbose : static_cast<int>(a.p->verbose));
}

} // namespace

extern "C" {

#define ZUB_ACCESSWR(name, operation, size0, size_other, per_call)                                           \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)                              \
    {                                                                                                         \
        Args a{device, p, r};                                                                                 \
        a.family = const_cast<WriterRow *>(&r_##name);                                                        \
        return custom(k_##name, a, accesswr_body);                                                            \
    }
#include "zubsactv_classic.def"

int ASCvirtualdev(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_VIRTUALDEV_OP *op, zub_syscall_results *r,
                  uint16_t *result)
{
    VdevArgs va{op, result};
    Args a{device, p, r};
    a.family_ok = op != nullptr && result != nullptr;
    a.family = &va;
    return custom(k_ASCvirtualdev, a, vdev_body);
}

int ASCdvsready(T_ZUB_DEVICE *device, const T_ASC_DVSREADY *rec, T_ASC_DVSREADY_STATUS *status, int verbose)
{
    /* The request is the builder's own: the frame's request check is met
     * by a stand-in until the body builds it. */
    zub_syscall_parms stand_in{};
    DvsReadyArgs da{rec, status};
    Args a{device, &stand_in, nullptr, 0, verbose};
    a.family_ok = rec != nullptr;
    a.family = &da;
    return custom(k_ASCdvsready, a, dvsready_body);
}

int ASCdvsready_int(T_ZUB_DEVICE *device, zub_syscall_parms *p, T_ASC_DVSREADY_STATUS *status, int verbose)
{
    Args a{device, p, nullptr, 0, verbose};
    a.family = status;
    return custom(k_ASCdvsready_int, a, dvsready_int_body);
}

int ASCrlblnt(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_RLBL_REQ *label, zub_syscall_results *r,
              T_ASC_RLBL_ACK *ack)
{
    RelabelArgs ra{label, ack};
    Args a{device, p, r};
    a.family_ok = label != nullptr;
    a.family = &ra;
    return custom(k_ASCrlblnt, a, rlblnt_body);
}

int ASCzelpurge(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, const T_ASC_PURGE_RANGE *range,
                T_ASC_PURGE_TOKEN *token)
{
    PurgeArgs pa{range, token};
    Args a{device, p, r};
    a.family_ok = range != nullptr && token != nullptr;
    a.family = &pa;
    return custom(k_ASCzelpurge, a, zelpurge_body);
}

int ASCchksumcrt(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_CHKSUM_DESC *desc, zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family_ok = desc != nullptr;
    a.family = const_cast<T_ASC_CHKSUM_DESC *>(desc);
    return custom(k_ASCchksumcrt, a, chksumcrt_body);
}

int ASCchksumcrt_0_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, const T_ASC_CHKSUM_DESC *desc,
                     zub_syscall_results *r)
{
    Args a{device, p, r};
    a.family_ok = desc != nullptr;
    a.family = const_cast<T_ASC_CHKSUM_DESC *>(desc);
    return custom(k_ASCchksumcrt_0_1, a, chksumcrt_body);
}

int ASCvcmwrrec(T_ZUB_DEVICE *device, void *second, zub_syscall_parms *p, unsigned char *block, int verbose)
{
    Args a{device, p, nullptr, 0, verbose, block != nullptr, -1, second};
    a.family = block;
    return custom(k_ASCvcmwrrec, a, vcmwrrec_body);
}

int ASCvcmwrrec_1(T_ZUB_DEVICE *device, void *, zub_syscall_parms *p, unsigned char *block)
{
    Args a{device, p};
    a.family_ok = block != nullptr;
    a.family = block;
    return custom(k_ASCvcmwrrec_1, a, vcmwrrec_body);
}

} // extern "C"
