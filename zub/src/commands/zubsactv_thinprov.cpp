/*
 * zubsactv_thinprov.cpp - thin-provisioning, pool and vault-control
 * builders on the command frame: in-place slices, converted copies, and
 * the two builders that carry a 256-byte header (one call, or packed
 * chunks of 2000 records each behind its own header).
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zubcmdframe_internal.h"

using namespace zub::cmd;

namespace {

constexpr uint16_t kThinProv = 0x923A;

#if ZUB_EARLIER_LEVEL
constexpr Engine kVaultEngine = Engine::Complex;
#else
constexpr Engine kVaultEngine = Engine::Tm9200;
#endif

const Field k81_f[] = {{0, 4}, {4, 2}, {8, 4}};
const Field k82_f[] = {{0, 4}, {4, 2}};
const Field k84_f[] = {{0, 4}, {4, 2}, {8, 4}, {12, 4}};
const Field k86_f[] = {{0, 2}, {2, 2}};
const Field k87_f[] = {{0, 4}};
const Field k89_f[] = {{0, 2},  {2, 2},  {8, 4},  {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4},
                       {64, 4}, {68, 4}, {72, 4}, {76, 4}, {80, 4}, {84, 4}, {88, 4}};
const Field kU16At0_f[] = {{0, 2}};
const Field kRename_f[] = {{0, 2}, text_field(2, 12)};
const Field kPoolReply_f[] = {{0, 4}, {4, 4}};
const Layout k81{k81_f, 3}, k82{k82_f, 2}, k84{k84_f, 4}, k86{k86_f, 2}, k87{k87_f, 1}, k89{k89_f, 15},
    kU16At0{kU16At0_f, 1}, kRename{kRename_f, 2};
const Layout k8D = k82;

Layout first_u16_layout(const zub_syscall_parms *) { return kU16At0; }
Layout pool_reply_layout(const zub_syscall_parms *) { return Layout{kPoolReply_f, 2}; }

/* The 256-byte header of the header-carrying builders. */
constexpr uint32_t kHeader = 256;
const Field k8C_header_f[] = {text_field(0, 32), {32, 4}, {36, 4}, {40, 4}, {44, 4}, {50, 2}};
const Field k8C_record_f[] = {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}};
const Field k90_header_f[] = {text_field(0, 32), {32, 4}, {36, 4}, {40, 4}, {44, 4}, {56, 8}};
const Field k90_record_f[] = {{0, 4}, {4, 2}, {6, 2}, {8, 4}, {12, 4}, {16, 2}};
constexpr uint32_t k8CRecord = 16, k90Record = 24, k90PerChunk = 2000;
constexpr uint32_t k90FullChunk = kHeader + k90PerChunk * k90Record;
static_assert(k90FullChunk == 48256, "full packed chunk");

#define ZUB_TP_INPLACE(name, sub_order, size, params, flags, label)                                          \
    const Desc k_##name{#name,  kThinProv, sub_order, -1,      Engine::Tm9200,  (flags), nullptr, size, params, \
                        1024,   -9,        0,         0,       0,               nullptr, ParamMode::InPlace,    \
                        FailStyle::Frame, 0, label};
#define ZUB_TP_COPY(name, code, sub_order, size, params, flags, records, on_failure, style)                   \
    const Desc k_##name{#name, code, sub_order, -1, Engine::Tm9200, (flags), records, size, params, 0, -9, 0, 0,  \
                        0,     nullptr, ParamMode::Copy, FailStyle::style, 0, nullptr,                          \
                        ((flags) & kChunked) ? RecordCount::Entries : RecordCount::WholeInLength, on_failure};
#define ZUB_TP_PLAIN(name, code, sub_order, flags, records, style)                                           \
    const Desc k_##name{#name, code, sub_order, -1, ((flags) & kCodeInBody) ? kVaultEngine : Engine::Tm9200,   \
                        (flags), records, 0, kNoFields, 0, -9, 0, 0, 0, nullptr, ParamMode::Copy,              \
                        FailStyle::style};
#define ZUB_TP_OWN(name, sub_order)                                                                           \
    const Desc k_##name{#name, kThinProv, sub_order, -1, Engine::Tm9200, 0, nullptr, 0, kNoFields, 0, -9};
#include "zubsactv_thinprov.def"

struct Heap {
    void *ptr;
    explicit Heap(size_t n) : ptr(qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__)) {}
    ~Heap()
    {
        if (ptr != nullptr)
            qemFreeF(ptr, __FILE__, __LINE__);
    }
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;
    unsigned char *bytes() const { return static_cast<unsigned char *>(ptr); }
};

void convert_header(unsigned char *h, const Field *f, uint16_t n)
{
    convert_record(h, Layout{f, n}, kTextSent);
}

/* One call: the header, then the records its count at 32 names, as far as
 * the caller's length holds them. */
int body_8C(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    if (p->extra_parms_length == 0)
        return d.alloc_rc;
    if (p->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    const uint32_t rounded = round8(p->extra_parms_length);
    Heap copy(sizeof(zub_syscall_parms));
    if (copy.ptr == nullptr)
        return d.alloc_rc;
    Heap block(rounded);
    if (block.ptr == nullptr)
        return d.alloc_rc;
    auto *q = static_cast<zub_syscall_parms *>(copy.ptr);
    *q = *p;
    unsigned char *b = block.bytes();
    std::memcpy(b, p->extra_parms_p, p->extra_parms_length);
    q->extra_parms_p = b;
    q->extra_parms_length = rounded;
    uint32_t count = 0;
    if (rounded >= kHeader) {
        std::memcpy(&count, b + 32, 4);
        convert_header(b, k8C_header_f, 6);
        const uint32_t fit = (rounded - kHeader) / k8CRecord;
        for (uint32_t i = 0; i < std::min(count, fit); ++i)
            convert_record(b + kHeader + i * k8CRecord, Layout{k8C_record_f, 5});
    }
    const int rc = call_engine(d, a.dev, q, a.r, a.ctx, 0);
    if (rc < 0)
        failure_trace(d, rc, a.r);
    convert_record(a.r->data, kU16At0);
    return rc;
}

/* Packed chunks of up to 2000 records, each behind its own header; the
 * caller's block holds the header and every record entry_count names. */
int body_90(const Desc &d, Args &a)
{
    zub_syscall_parms *p = a.p;
    const unsigned char *src = p->extra_parms_p;
    if (src == nullptr)
        return ZUB_MISSING_PARM;
    const uint32_t total = p->entry_count;
    const uint32_t rest = total % k90PerChunk;
    const uint64_t length =
        static_cast<uint64_t>(total / k90PerChunk) * k90FullChunk + (rest > 0 ? kHeader + rest * k90Record : 0);
    const uint64_t packed_len = total == 0 ? kHeader : length;
    if (packed_len > 0xFFFFFFFFu)
        return ZUB_BAD_PARMS;
    Heap packed(packed_len);
    if (packed.ptr == nullptr)
        return d.alloc_rc;
    Heap copy(sizeof(zub_syscall_parms));
    if (copy.ptr == nullptr)
        return d.alloc_rc;

    unsigned char tmpl[kHeader];
    std::memcpy(tmpl, src, kHeader);
    uint32_t v;
    std::memcpy(&v, tmpl + 36, 4);
    unsigned char *at = packed.bytes();
    const unsigned char *rec = src + kHeader;
    for (uint32_t left = total; left > 0;) {
        const uint32_t n = std::min(left, k90PerChunk);
        left -= n;
        std::memcpy(tmpl + 32, &n, 4);
        tmpl[52] = 1;
        tmpl[53] = 1;
        uint32_t second = v;
        if (v > k90PerChunk) {
            second = k90PerChunk;
            v -= k90PerChunk;
        }
        std::memcpy(tmpl + 36, &second, 4);
        std::memcpy(at, tmpl, kHeader);
        convert_header(at, k90_header_f, 6);
        at += kHeader;
        std::memcpy(at, rec, static_cast<size_t>(n) * k90Record);
        for (uint32_t i = 0; i < n; ++i)
            convert_record(at + i * k90Record, Layout{k90_record_f, 6});
        at += static_cast<size_t>(n) * k90Record;
        rec += static_cast<size_t>(n) * k90Record;
    }

    unsigned char *const saved_p = p->extra_parms_p;
    const uint32_t saved_len = p->extra_parms_length;
    p->extra_parms_length = static_cast<uint32_t>(packed_len);
    auto *q = static_cast<zub_syscall_parms *>(copy.ptr);
    *q = *p;
    unsigned char *chunk = packed.bytes();
    uint32_t remaining = total;
    int rc = 0;
    do {
        const uint32_t n = std::min(remaining, k90PerChunk);
        q->entry_count = n;
        q->extra_parms_length = round8(kHeader + n * k90Record);
        q->extra_parms_p = chunk;
        rc = call_engine(d, a.dev, q, a.r, a.ctx, 0);
        if (rc < 0) {
            static const Field u64_f[] = {{0, 8}};
            convert_record(a.r->data, Layout{u64_f, 1});
            failure_trace(d, rc, a.r);
            break;
        }
        remaining -= n;
        chunk += kHeader + static_cast<size_t>(n) * k90Record;
    } while (rc == 0 && remaining > 0);
    p->extra_parms_p = saved_p;
    p->extra_parms_length = saved_len;
    return rc;
}

} // namespace

extern "C" {

#define ZUB_TP_SHAPE(name)                                                                                 \
    int name(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context) \
    {                                                                                                      \
        return build(k_##name, Args{device, p, r, broker_context});                                        \
    }
#define ZUB_TP_INPLACE(name, sub_order, size, params, flags, label) ZUB_TP_SHAPE(name)
#define ZUB_TP_COPY(name, code, sub_order, size, params, flags, records, on_failure, style) ZUB_TP_SHAPE(name)
#define ZUB_TP_PLAIN(name, code, sub_order, flags, records, style) ZUB_TP_SHAPE(name)
#include "zubsactv_thinprov.def"
#undef ZUB_TP_SHAPE

int ASCthinprov_923A_8C(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_ASCthinprov_923A_8C, Args{device, p, r, broker_context}, body_8C);
}

int ASCthinprov_923A_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t broker_context)
{
    return custom(k_ASCthinprov_923A_90, Args{device, p, r, broker_context}, body_90);
}

} // extern "C"
