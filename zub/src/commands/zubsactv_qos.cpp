/*
 * zubsactv_qos.cpp - quality of service (0x9230, the classic control
 * 0x813F and value query 0x0168), performance quotas (0x9272) and cache
 * partitions (0x9238) on the frame's pieces.
 *
 * The 0x9230 and 0x9238 builders that take a block convert it in place:
 * the caller's block is big-endian afterwards, whatever the result.
 */
#include "zub/zub_sactv.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "qem/qem_mem.h"
#include "zub/zelm_rc.h"
#include "zub/zub_endian.h"
#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubsactv_tier_util.h"
#include "zubsactv_util.h"

using namespace zub::cmd;
using namespace zub::tier;
using zub::sactv::swap16;
using zub::sactv::swap32;

namespace {

constexpr uint32_t kMaxControlEntries = 100;
constexpr int kClassicAllocRc = -101;

using zub::sactv::Mem;

/* The family's arguments beyond the frame's, for the length of a call. */
struct Extra {
    unsigned char *blk = nullptr;
    unsigned char *out = nullptr;
};
thread_local Extra t_extra;

struct Use {
    explicit Use(Extra e) : old(t_extra) { t_extra = e; }
    ~Use() { t_extra = old; }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    Extra old;
};

int run(const Desc &d, Args a, Body body, Extra e)
{
    Use use(e);
    return custom(d, a, body);
}

/* Layouts built once from runs of equal fields. */
struct Run {
    uint16_t offset;
    uint8_t width;
    uint8_t count;
};
template <size_t N>
struct Fields {
    Field f[N]{};
    uint8_t n = 0;
    Fields(std::initializer_list<Run> runs)
    {
        for (const Run &r : runs)
            for (uint8_t i = 0; i < r.count; ++i)
                f[n++] = Field{static_cast<uint16_t>(r.offset + i * r.width), r.width};
    }
    Layout layout() const { return Layout{f, n}; }
};

int plain_send(const Desc &d, Args &a) { return send(d, a); }

/* ---- 0x9230 builders through zelmSysCall ---- */

struct InPlace {
    uint32_t size;
    void (*convert)(unsigned char *blk);
};

void ctrls_81(unsigned char *b) { swap_run(b + 40, 4, 17); }
void ctrls_81_01(unsigned char *b)
{
    swap_run(b + 40, 4, 17);
    swap_run(b + 112, 4, 2);
}
void devprior_82(unsigned char *b)
{
    for (unsigned i = 0; i < 32; ++i) {
        swap_run(b + 16 * i, 4, 2);
        swap_run(b + 16 * i + 8, 2, 3);
    }
}
void devstats_list(unsigned char *b) { swap_run(b, 4, 64); }
void cp_group_82(unsigned char *b) { swap_run(b, 4, 11); }
void cp_change_84(unsigned char *b) { swap_run(b + 32, 4, 7); }

thread_local const InPlace *t_inplace = nullptr;

/* The caller's block goes in place; a caller that names a shorter block
 * than the command's fixed size is refused before anything is touched. */
int inplace_body(const Desc &d, Args &a)
{
    const InPlace &ip = *t_inplace;
    if (a.p->extra_parms_length != 0 && a.p->extra_parms_length < ip.size)
        return ZUB_BAD_PARMS;
    ip.convert(t_extra.blk);
    a.p->extra_parms_length = ip.size;
    a.p->extra_parms_p = t_extra.blk;
    return call_engine(d, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
}

int inplace(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r,
            const InPlace &ip)
{
    Args a{dev, p, r, 0};
    a.family_ok = blk != nullptr;
    const InPlace *old = t_inplace;
    t_inplace = &ip;
    const int rc = run(d, a, inplace_body, Extra{blk, nullptr});
    t_inplace = old;
    return rc;
}

int bare_body(const Desc &d, Args &a) { return call_engine(d, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose)); }

int director_body(const Desc &d, Args &a)
{
    a.p->specified_director = 2;
    a.p->director_num = 0xDA;
    return call_engine(d, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
}

/* ---- 0x9230 queries ---- */

Layout rdctrls_layout(const zub_syscall_parms *p)
{
    static const Fields<18> sf0{{32, 4, 17}, {104, 4, 1}};
    static const Fields<19> sf1{{40, 4, 17}, {112, 4, 2}};
    switch (p->sys_f6_sub_format) {
    case 0:
        return sf0.layout();
    case 1:
        return sf1.layout();
    default:
        return kNoFields;
    }
}

thread_local Layout (*t_records)(const zub_syscall_parms *) = nullptr;

int query_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (converts_on(d, rc))
        convert_with(d, t_records(a.p), a.p, a.r);
    return rc;
}

int qos_query(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
              Layout (*records)(const zub_syscall_parms *), Extra e = {})
{
    auto *old = t_records;
    t_records = records;
    const int rc = run(d, Args{dev, p, r, ctx}, query_body, e);
    t_records = old;
    return rc;
}

/* _04 and _06: the caller's query block goes in place first, and it
 * must hold every entry that is converted. */
thread_local uint32_t t_need = 0;

int query_block_body(const Desc &d, Args &a)
{
    const uint32_t need = t_need;
    if (a.p->extra_parms_p != nullptr) {
        if (a.p->extra_parms_length < need)
            return ZUB_BAD_PARMS;
        swap_run(a.p->extra_parms_p, 4, need / 4);
    }
    return query_body(d, a);
}

Layout pair32(const zub_syscall_parms *)
{
    static const Fields<2> f{{0, 4, 2}};
    return f.layout();
}

/* ---- classic control 0x813F ---- */

void cntrl_entry(unsigned char *e)
{
    swap16(e);
    if (e[16] != 0)
        swap16(e + 2);
    swap32(e + 12);
    swap16(e + 10);
}
void cntrl_long_entry(unsigned char *e)
{
    swap_run(e, 2, 2);
    swap32(e + 12);
}

struct ControlForm {
    uint32_t size;
    void (*convert)(unsigned char *);
    const char *failure_fmt;
};
thread_local const ControlForm *t_form = nullptr;

int cntrl_body(const Desc &d, Args &a)
{
    const ControlForm &f = *t_form;
    if (a.p->entry_count > kMaxControlEntries)
        return kOutOfRange;
    Mem req(sizeof(zub_syscall_parms));
    if (req.ptr == nullptr)
        return kClassicAllocRc;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    std::memcpy(copy, a.p, sizeof *copy);
    if (copy->entry_count == 0)
        copy->entry_count = 1;
    const uint32_t bytes = copy->entry_count * f.size;
    Mem entries(bytes);
    if (entries.ptr == nullptr)
        return kClassicAllocRc;
    std::memcpy(entries.ptr, t_extra.blk, bytes);
    for (uint32_t i = 0; i < copy->entry_count; ++i)
        f.convert(entries.ptr + i * f.size);
    copy->syscall_id = d.code;
    copy->extra_parms_length = bytes;
    copy->extra_parms_p = entries.ptr;
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    if (rc < 0)
        zub::sactv::failure_lines(f.failure_fmt, rc, a.r);
    return rc;
}

int cntrl(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, unsigned char *entries, zub_syscall_results *r,
          const ControlForm &f)
{
    Args a{dev, p, r, 0};
    a.family_ok = entries != nullptr;
    const ControlForm *old = t_form;
    t_form = &f;
    const int rc = run(d, a, cntrl_body, Extra{entries, nullptr});
    t_form = old;
    return rc;
}

int cntrl_1_body(const Desc &d, Args &a)
{
    if (a.p->entry_count > kMaxControlEntries)
        return kOutOfRange;
    if (a.p->entry_count == 0)
        a.p->entry_count = 1;
    Mem blk(16);
    if (blk.ptr == nullptr)
        return kClassicAllocRc;
    std::memcpy(blk.ptr, t_extra.blk, 16);
    swap_run(blk.ptr, 4, 2);
    swap16(blk.ptr + 12);
    a.p->syscall_id = d.code;
    a.p->sys_f6_sub_command = 0x01;
    a.p->extra_parms_length = 16;
    a.p->extra_parms_p = blk.ptr;
    const int rc = call_engine(d, a.dev, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
    /* The block is freed below: the request must not keep pointing at it. */
    a.p->extra_parms_p = nullptr;
    if (rc < 0) {
        zub::sactv::failure_lines("ASCqoscntrl_1 call to zelmSysCall failed with rc = %d", rc, a.r);
        return rc;
    }
    uint64_t room = 0;
    const unsigned char *area = reply_area(a.p, a.r, &room);
    if (area == nullptr || room < 24)
        return rc;
    unsigned char *out = t_extra.out;
    std::memcpy(out, area, 24);
    swap_run(out, 4, 4);
    swap16(out + 18);
    return rc;
}

/* ---- 0x0168 ---- */

Layout qosvalues_layout(const zub_syscall_parms *p)
{
    static const Fields<2> sub0{{6, 2, 1}, {8, 4, 1}};
    static const Fields<7> sub1{{0, 4, 6}, {26, 2, 1}};
    if (p->sys_f6_sub_command == 0 && p->sys_f6_sub_format <= 1)
        return sub0.layout();
    if (p->sys_f6_sub_command == 1)
        return sub1.layout();
    return kNoFields;
}

int qosvalues_body(const Desc &d, Args &a)
{
    a.p->syscall_id = d.code;
    if (a.p->entry_count == 0)
        a.p->entry_count = 0xFFFF;
    Mem blk(a.p->sys_f6_sub_command == 1 ? 16 : 0);
    if (a.p->sys_f6_sub_command == 1) {
        if (blk.ptr == nullptr)
            return kClassicAllocRc;
        std::memcpy(blk.ptr, t_extra.blk, 16);
        swap_run(blk.ptr, 4, 2);
        a.p->extra_parms_length = 16;
        a.p->extra_parms_p = blk.ptr;
    }
    const int rc = call_engine(d, a.dev, nullptr, a.p, a.r, a.ctx, static_cast<int>(a.p->verbose));
    if (blk.ptr != nullptr)
        a.p->extra_parms_p = nullptr; /* freed below */
    if (rc < 0)
        failure_trace(d, rc, a.r);
    if (converts_on(d, rc))
        convert_with(d, qosvalues_layout(a.p), a.p, a.r);
    return rc;
}

/* ---- 0x9272 quotas ---- */

void quota_81(unsigned char *e)
{
    sutil_handle_ebcdic(e, 32, 1);
    swap_run(e + 32, 4, 6);
    std::reverse(e + 56, e + 64);
}
void quota_82(unsigned char *e)
{
    swap32(e);
    sutil_handle_ebcdic(e + 4, 32, 1);
    swap_run(e + 36, 4, 5);
}
void quota_83(unsigned char *e) { swap_run(e, 4, 2); }

struct QuotaList {
    uint32_t size;
    void (*convert)(unsigned char *);
    bool reply_words; /* on exactly 0: the first two u32 of the data area */
};
thread_local const QuotaList *t_quota = nullptr;

int quota_list_body(const Desc &d, Args &a)
{
    const QuotaList &q = *t_quota;
    const zub_syscall_parms *caller = a.p;
    const uint32_t len = caller->extra_parms_length;
    if (len == 0)
        return ZUB_SYSCALL_NO_MEMORY;
    if (caller->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    if (static_cast<uint64_t>(caller->entry_count) * q.size > len)
        return ZUB_BAD_PARMS;
    const uint32_t rounded = round8(len);
    Mem req(sizeof(zub_syscall_parms)), block(rounded);
    if (req.ptr == nullptr || block.ptr == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    std::memcpy(copy, caller, sizeof *copy);
    std::memcpy(block.ptr, caller->extra_parms_p, len);
    for (uint32_t i = 0; i < caller->entry_count; ++i)
        q.convert(block.ptr + static_cast<uint64_t>(i) * q.size);
    copy->extra_parms_length = rounded;
    copy->extra_parms_p = block.ptr;
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    if (rc < 0)
        failure_trace(d, rc, a.r);
    else if (rc == 0 && q.reply_words)
        swap_run(a.r->data, 4, 2);
    return rc;
}

thread_local const char *t_quota_fmt = nullptr;

int quota_block_body(const Desc &d, Args &a)
{
    const zub_syscall_parms *caller = a.p;
    const uint32_t len = caller->extra_parms_length;
    if (len == 0)
        return ZUB_SYSCALL_NO_MEMORY;
    if (caller->extra_parms_p == nullptr)
        return ZUB_MISSING_PARM;
    if (len < 16)
        return ZUB_BAD_PARMS;
    uint32_t count;
    std::memcpy(&count, caller->extra_parms_p + 8, 4);
    if (16 + 16 * static_cast<uint64_t>(count) > len)
        return ZUB_BAD_PARMS;
    const uint32_t rounded = round8(len);
    Mem req(sizeof(zub_syscall_parms)), block(rounded);
    if (req.ptr == nullptr || block.ptr == nullptr)
        return ZUB_SYSCALL_NO_MEMORY;
    auto *copy = reinterpret_cast<zub_syscall_parms *>(req.ptr);
    std::memcpy(copy, caller, sizeof *copy);
    std::memcpy(block.ptr, caller->extra_parms_p, len);
    std::reverse(block.ptr, block.ptr + 8);
    swap_run(block.ptr + 8, 4, 2);
    swap_run(block.ptr + 16, 4, 4 * count);
    copy->extra_parms_length = rounded;
    copy->extra_parms_p = block.ptr;
    const int rc = call_engine(d, a.dev, copy, a.r, a.ctx, static_cast<int>(copy->verbose));
    if (rc < 0) {
        zub::sactv::errno_line(t_quota_fmt, rc);
        uint64_t room = 0;
        unsigned char *area = reply_area(caller, a.r, &room);
        if (area != nullptr && room >= 4)
            swap32(area);
    }
    return rc;
}

Layout quota_02_layout(const zub_syscall_parms *)
{
    static const Fields<10> f{{0, 4, 2}, {40, 4, 8}};
    return f.layout();
}
/* 0x02 records: the numbers, and the name at 8 through the text hook. */
int quota_02_body(const Desc &d, Args &a)
{
    const int rc = send(d, a);
    if (!converts_on(d, rc))
        return rc;
    walk_records(
        d, a.p, a.r, 72,
        [](unsigned char *rec, uint64_t, void *) {
            convert_record(rec, quota_02_layout(nullptr));
            sutil_handle_ebcdic(rec + 8, 32, 2);
        },
        nullptr);
    return rc;
}

Layout quota_10_layout(const zub_syscall_parms *)
{
    static const Fields<18> f{{0, 4, 6}, {24, 8, 12}};
    return f.layout();
}

int cp_setctrls_body(const Desc &d, Args &a)
{
    if (a.p->sys_f6_sub_format == 0)
        a.p->sys_f6_sub_format = 4;
    return bare_body(d, a);
}

constexpr InPlace kCtrls81{128, ctrls_81};
constexpr InPlace kCtrls81_01{160, ctrls_81_01};
constexpr InPlace kDevPrior82{512, devprior_82};
constexpr InPlace kDevStats{256, devstats_list};
constexpr InPlace kCpGroup{80, cp_group_82};
constexpr InPlace kCpDevices{256, devstats_list};
constexpr InPlace kCpChange{64, cp_change_84};

constexpr ControlForm kControl{24, cntrl_entry, "ASCqoscntrl call to zelmSysCall failed with rc = %d"};
constexpr ControlForm kControlLong{48, cntrl_long_entry, "ASCqoscntrl_0_2 call to zelmSysCall failed with rc = %d"};

constexpr QuotaList kQuota81{64, quota_81, true};
constexpr QuotaList kQuota82{56, quota_82, true};
constexpr QuotaList kQuota83{8, quota_83, false};

Layout devprior_02_layout(const zub_syscall_parms *)
{
    static const Fields<3> f{{0, 4, 1}, {4, 2, 2}};
    return f.layout();
}
Layout devstats_05_layout(const zub_syscall_parms *)
{
    static const Fields<36> f{{0, 4, 3}, {12, 2, 1}, {16, 8, 32}};
    return f.layout();
}
Layout priorstats_06_layout(const zub_syscall_parms *)
{
    static const Fields<34> f{{0, 4, 2}, {16, 8, 32}};
    return f.layout();
}
Layout first32_layout(const zub_syscall_parms *)
{
    static const Fields<1> f{{0, 4, 1}};
    return f.layout();
}

int query_block(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                uint32_t need, Layout (*records)(const zub_syscall_parms *))
{
    auto *old = t_records;
    const uint32_t old_need = t_need;
    t_records = records;
    t_need = need;
    const int rc = run(d, Args{dev, p, r, ctx}, query_block_body, Extra{});
    t_records = old;
    t_need = old_need;
    return rc;
}

} // namespace

extern "C" {

int ASCqosdevprior_9230_A0(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_ASCqosdevprior_9230_A0, Args{device, p, r, ctx}, plain_send);
}
int ASCqossetctrls_9230_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r)
{
    return inplace(k_ASCqossetctrls_9230_81, device, p, blk, r, kCtrls81);
}
int ASCqossetctrls_9230_81_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r)
{
    return inplace(k_ASCqossetctrls_9230_81_01, device, p, blk, r, kCtrls81_01);
}
int ASCqosdevprior_9230_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *table, zub_syscall_results *r)
{
    return inplace(k_ASCqosdevprior_9230_82, device, p, table, r, kDevPrior82);
}
int ASCqosadddevstats_9230_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *list, zub_syscall_results *r)
{
    return inplace(k_ASCqosadddevstats_9230_83, device, p, list, r, kDevStats);
}
int ASCqosrmdevstats_9230_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *list, zub_syscall_results *r)
{
    return inplace(k_ASCqosrmdevstats_9230_84, device, p, list, r, kDevStats);
}
int ASCqosclrdevstats_9230_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCqosclrdevstats_9230_85, Args{device, p, r, 0}, bare_body);
}
int ASCsetdevdmspval_9230_90(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCsetdevdmspval_9230_90, Args{device, p, r, 0}, director_body);
}
int ASCactdevdmsptbl_9230_91(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCactdevdmsptbl_9230_91, Args{device, p, r, 0}, director_body);
}

int PSCqosrdctrls_9230_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCqosrdctrls_9230_01, device, p, r, ctx, rdctrls_layout);
}
int PSCqosdevprior_9230_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCqosdevprior_9230_02, device, p, r, ctx, devprior_02_layout);
}
int PSCqosstatbuff_9230_03(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCqosstatbuff_9230_03, device, p, r, ctx, pair32);
}
int PSCqosdevbuff_9230_04(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return query_block(k_PSCqosdevbuff_9230_04, device, p, r, ctx, 4096, pair32);
}
int PSCqosdevstats_9230_05(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCqosdevstats_9230_05, device, p, r, ctx, devstats_05_layout);
}
int PSCqospriorstats_9230_06(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return query_block(k_PSCqospriorstats_9230_06, device, p, r, ctx, 128, priorstats_06_layout);
}
int PSCdmsptblinfo_9230_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCdmsptblinfo_9230_10, Args{device, p, r, ctx}, [](const Desc &d, Args &a) {
        a.p->specified_director = 2;
        a.p->director_num = 0xDA;
        return send(d, a);
    });
}
int PSCqosdevprior_9230_20(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCqosdevprior_9230_20, device, p, r, ctx, first32_layout);
}

int ASCqoscntrl(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *entries, zub_syscall_results *r)
{
    return cntrl(k_ASCqoscntrl, device, p, entries, r, kControl);
}
int ASCqoscntrl_0_2(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *entries, zub_syscall_results *r)
{
    return cntrl(k_ASCqoscntrl_0_2, device, p, entries, r, kControlLong);
}
int ASCqoscntrl_1(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r,
                  unsigned char *out)
{
    Args a{device, p, r, 0};
    a.family_ok = blk != nullptr && out != nullptr;
    return run(k_ASCqoscntrl_1, a, cntrl_1_body, Extra{blk, out});
}
int PSCqosvalues(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, unsigned char *query_blk)
{
    Args a{device, p, r, 0};
    a.family_ok = p == nullptr || p->sys_f6_sub_command != 1 || query_blk != nullptr;
    return run(k_PSCqosvalues, a, qosvalues_body, Extra{query_blk, nullptr});
}

#define ZUB_QUOTA_LIST(sub, form)                                                                           \
    int ASCperfquota_9272_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx) \
    {                                                                                                       \
        const QuotaList *old = t_quota;                                                                     \
        t_quota = &form;                                                                                    \
        const int rc = custom(k_ASCperfquota_9272_##sub, Args{device, p, r, ctx}, quota_list_body);         \
        t_quota = old;                                                                                      \
        return rc;                                                                                          \
    }
ZUB_QUOTA_LIST(81, kQuota81)
ZUB_QUOTA_LIST(82, kQuota82)
ZUB_QUOTA_LIST(83, kQuota83)
#undef ZUB_QUOTA_LIST

#define ZUB_QUOTA_BLOCK(sub)                                                                                \
    int ASCperfquota_9272_##sub(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx) \
    {                                                                                                       \
        const char *old = t_quota_fmt;                                                                      \
        t_quota_fmt = "ASCperfquota_9272_" #sub " call to syscall_9200_tm failed with rc = %d";             \
        const int rc = custom(k_ASCperfquota_9272_##sub, Args{device, p, r, ctx}, quota_block_body);        \
        t_quota_fmt = old;                                                                                  \
        return rc;                                                                                          \
    }
ZUB_QUOTA_BLOCK(84)
ZUB_QUOTA_BLOCK(85)
#undef ZUB_QUOTA_BLOCK

int PSCperfquota_9272_01(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCperfquota_9272_01, device, p, r, ctx, pair32);
}
int PSCperfquota_9272_02(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return custom(k_PSCperfquota_9272_02, Args{device, p, r, ctx}, quota_02_body);
}
int PSCperfquota_9272_10(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx)
{
    return qos_query(k_PSCperfquota_9272_10, device, p, r, ctx, quota_10_layout);
}

int ASCcpsetctrls_9238_81(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCcpsetctrls_9238_81, Args{device, p, r, 0}, cp_setctrls_body);
}
int ASCcpaddrmgroup_9238_82(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r)
{
    return inplace(k_ASCcpaddrmgroup_9238_82, device, p, blk, r, kCpGroup);
}
int ASCcpmovedevices_9238_83(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *list, zub_syscall_results *r)
{
    return inplace(k_ASCcpmovedevices_9238_83, device, p, list, r, kCpDevices);
}
int ASCcpmodifygroup_9238_84(T_ZUB_DEVICE *device, zub_syscall_parms *p, unsigned char *blk, zub_syscall_results *r)
{
    return inplace(k_ASCcpmodifygroup_9238_84, device, p, blk, r, kCpChange);
}
int ASCcpmodifyruntime_9238_85(T_ZUB_DEVICE *device, zub_syscall_parms *p, zub_syscall_results *r)
{
    return custom(k_ASCcpmodifyruntime_9238_85, Args{device, p, r, 0}, bare_body);
}

} // extern "C"
