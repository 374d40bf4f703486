// The device queries of the array-command frame (the 0x9205/0x9206 device-record rows, the classic
// 0x01xx rows, the status lists, the host-configuration wrapper and the FBA-id wrapper) against an
// array that answers anything. The engine calls are replaced through the frame's engine table by
// a scripted engine that lays the input's replies (result, status byte, record count, stride,
// sub-format, record bytes) into the reply block or the external buffer, as an engine does, in
// bounds. Whatever the array says, a query must answer one of its family's codes or an engine
// result, write nothing past the caller's reply block, external buffer, parameter block or record
// buffer (guard bytes after each), leave a status list as the caller wrote it, refuse bad caller
// counts before sending (-112), and report no more records than arrived.
//
// Input: row, flags, family, sub-order, sub-format, start entry (16), entry count (16),
// syscall_specific (16), director, buffer size (16), parameter block (16-bit length + bytes), reply
// count, then per reply: result index, status byte, mode, count (32), stride (16), sub-format,
// record bytes (16-bit length + bytes). The last reply answers every further call.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "zub/zub.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zubcmdframe_internal.h"

namespace {

using bytes = std::vector<uint8_t>;

enum EngineKind { kTm, kComplex };

struct Call {
    T_ZUB_DEVICE *dev;
    zub_syscall_parms *p;
    zub_syscall_results *r;
    int verbose;
};

int invoke(int (*f)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t), const Call &c)
{
    return f(c.dev, c.p, c.r, 0x2222);
}
int invoke(int (*f)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int), const Call &c)
{
    return f(c.dev, c.dev->dev_name, c.p, c.r, c.verbose);
}
int invoke(int (*f)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *), const Call &c)
{
    return f(c.dev, c.p, c.r);
}
int invoke(int (*f)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int), const Call &c)
{
    return f(c.dev, c.p, c.r, c.verbose);
}

enum Special { kPlain, kStatus04, kStatus05, kGather, kFbaid, kVtoc };

struct Row {
    const char *name;
    int (*run)(const Call &);
    Special special;
};

constexpr bool same(const char *a, const char *b)
{
    return *a == *b && (*a == '\0' || same(a + 1, b + 1));
}

// Rows of the table with steps of their own that the harness checks.
constexpr Special special_of(const char *name)
{
    return same(name, "PSCgetphdvi_2") ? kGather : same(name, "PSCvtoctime") ? kVtoc : kPlain;
}

const Row kRows[] = {
#define ZUB_PSC_DEV(name, label, code, sub_order, context, count, convert, records) \
    {#name, [](const Call &c) { return invoke(&name, c); }, kPlain},
#define ZUB_PSC_CLS(name, code, sub_order, form, count, area, convert, records) \
    {#name, [](const Call &c) { return invoke(&name, c); }, special_of(#name)},
#include "commands/zubspass.def"
    {"PSCd0Status_9206_04", [](const Call &c) { return invoke(&PSCd0Status_9206_04, c); }, kStatus04},
    {"PSCd0Status_9206_05", [](const Call &c) { return invoke(&PSCd0Status_9206_05, c); }, kStatus05},
#if !ZUB_EARLIER_LEVEL
    {"PSCdvhocfig_2", [](const Call &c) { return invoke(&PSCdvhocfig_2, c); }, kPlain},
#endif
    {"PSCdvsfbaid", nullptr, kFbaid},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

// Engine results a reply may carry.
const int kResults[] = {0, ZUB_MORE_DATA, ZUB_SYSCALL_REPLY_MISMATCH, -5, -105, 167, -23};
constexpr size_t kResultCount = sizeof kResults / sizeof kResults[0];

struct Reply {
    int rc = 0;
    uint8_t status = 0;
    bool literal_count = false; // else the count of whole records laid down
    bool corrects_sf = false;
    uint32_t count = 0;
    uint16_t stride = 0;
    uint8_t sf = 0;
    bytes recs;
};

struct Script {
    std::vector<Reply> replies;
    std::vector<int> results;      // what each call answered
    std::vector<uint32_t> arrived; // bytes each call laid down
    std::vector<uint32_t> counts;  // the record count each call reported
    size_t calls = 0;
};
Script *g_script = nullptr;

constexpr size_t kCallCap = 1000; // far above the gathering's own cap of follow-ups

int answer(zub_syscall_parms *p, zub_syscall_results *r)
{
    Script &s = *g_script;
    FUZZ_CHECK(s.calls < kCallCap);
    const Reply &a = s.replies[std::min(s.calls, s.replies.size() - 1)];
    ++s.calls;
    const size_t n = fuzz::lay_records(p, r, a.recs);
    r->number_of_records = a.literal_count ? a.count : (a.stride != 0 ? static_cast<uint32_t>(n / a.stride) : 0);
    r->bytes_per_record = a.stride;
    r->first_record_number = p->start_entry;
    r->max_record_number = a.count;
    r->order17_return_code = a.status;
    r->sub_header1 = a.count;
    r->sub_header2 = a.stride;
    if (a.corrects_sf)
        p->sys_f6_sub_format = a.sf;
    s.results.push_back(a.rc);
    s.arrived.push_back(static_cast<uint32_t>(n));
    s.counts.push_back(r->number_of_records);
    return a.rc;
}

int tm_call(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t) { return answer(p, r); }
int cplx(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int) { return answer(p, r); }
int not_taken(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *) { return 0; }

constexpr uint8_t kStale = 0x5A; // what the caller's areas held before the call

bool one_of(int rc, const std::vector<int> &also)
{
    static const int kOwn[] = {0,   ZUB_MORE_DATA,     ZUB_MISSING_PARM, -22,      ZUB_CALLOC_FAILURE,
                               -105, ZUB_INTERNAL_ERROR, ZUB_TIME_LIMIT,  ZUB_BAD_PARMS, ZUB_FUNCTION_DISABLED,
                               129};
    for (int c : kOwn)
        if (rc == c)
            return true;
    return std::find(also.begin(), also.end(), rc) != also.end();
}

uint32_t ceil_div(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    plat_vclock_install(0); // retry sleeps cost no time
    fuzz::start_zub();
    static const zub::cmd::EngineTable t{&tm_call, nullptr, &cplx, &not_taken};
    zub::cmd::set_engine_table(&t);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const Row &row = kRows[in.u8() % kRowCount];
    const uint8_t flags = in.u8();
    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", "/dev/rdsk/c7t0d0s2");
    dev->ucode_level = 0x5800 | in.u8();
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    p->sys_f6_sub_command = in.u8();
    p->sys_f6_sub_format = in.u8();
    p->start_entry = in.u16();
    p->entry_count = in.u16();
    p->syscall_specific = in.u16();
    p->specified_director = in.u8();
    const uint16_t buf_size = in.u16();
    const bytes params = in.piece();
    Script script;
    const size_t nreplies = in.u8() % 8 + 1;
    for (size_t i = 0; i < nreplies; ++i) {
        Reply a;
        a.rc = kResults[in.u8() % kResultCount];
        a.status = in.u8();
        const uint8_t mode = in.u8();
        a.literal_count = (mode & 1) != 0;
        a.corrects_sf = (mode & 2) != 0;
        a.count = in.u32();
        a.stride = in.u16();
        a.sf = in.u8();
        a.recs = in.piece();
        script.replies.push_back(std::move(a));
    }
    g_script = &script;

    fuzz::CallerBlocks blocks(buf_size, kStale, params);
    zub_syscall_results *r = blocks.r;
    std::memset(r->data, kStale, sizeof r->data);
    if (flags & 1)
        blocks.ask_ext(p.get(), (flags & 2) ? 2 : 1, (flags & 4) != 0);
    if (!(flags & 8)) {
        p->extra_parms_p = blocks.extra.data();
        p->extra_parms_length = static_cast<uint32_t>(params.size());
    }
    p->verbose = 0;

    if (row.special == kFbaid) {
        zub_fbaid_buffer b{};
        b.buffer_length = (flags & 16) ? -1 : buf_size;
        b.buffer = blocks.ext.data();
        b.start_entry = p->start_entry;
        b.entry_count = p->entry_count;
        zub_fbaid_summary s{};
        const int rc = PSCdvsfbaid(dev.get(), &b, &s, nullptr);
        FUZZ_CHECK(one_of(rc, script.results));
        FUZZ_CHECK(blocks.ext.intact());
        if (b.buffer_length < 0)
            FUZZ_CHECK(rc == ZUB_BAD_PARMS && script.calls == 0);
        const bool direct = b.buffer_length > ZUB_SYSCALL_DATA_LEN;
        if ((rc == 0 || rc == ZUB_MORE_DATA) && !direct && s.record_length != 0 && script.calls > 0) {
            // cut to whole records of the caller's buffer, never past what arrived
            FUZZ_CHECK(uint64_t(s.record_count) * s.record_length <= uint64_t(b.buffer_length));
            FUZZ_CHECK(s.record_count <= ceil_div(script.arrived.back(), s.record_length));
        }
        g_script = nullptr;
        return 0;
    }

    const uint16_t entries_sent = p->entry_count;
    const bool gathering = p->syscall_specific == 0 && p->start_entry == 0 && p->entry_count == 0xFFFF;
    Call c{dev.get(), p.get(), r, 0};
    const int rc = row.run(c);
    g_script = nullptr;

    FUZZ_CHECK(one_of(rc, script.results));
    FUZZ_CHECK(blocks.reply.intact());
    FUZZ_CHECK(blocks.ext.intact());
    FUZZ_CHECK(blocks.extra.intact());

    switch (row.special) {
    case kStatus04:
    case kStatus05: {
        // the caller's list reads as written, whatever the result
        FUZZ_CHECK(params.empty() || std::memcmp(blocks.extra.data(), params.data(), params.size()) == 0);
        const uint32_t entry = row.special == kStatus04 ? 2 : 8;
        const int32_t n = static_cast<int32_t>(entries_sent);
        const bool null_block = (flags & 8) != 0;
        const bool refused = (row.special == kStatus04 && params.size() != 128) || p->use_ext_data_buff_f == 1;
        const bool too_many = n > 0 && (uint64_t(n) * entry > params.size() || n > 1625);
        if (null_block)
            FUZZ_CHECK(rc == ZUB_MISSING_PARM);
        else if (refused)
            FUZZ_CHECK(rc == -22);
        else if (too_many)
            FUZZ_CHECK(rc == ZUB_BAD_PARMS);
        else
            FUZZ_CHECK(rc != ZUB_BAD_PARMS);
        if (null_block || refused || too_many)
            FUZZ_CHECK(script.calls == 0);
        break;
    }
    case kGather: {
        uint64_t room = ZUB_SYSCALL_DATA_LEN;
        if (p->use_ext_data_buff_f == 1)
            room = r->ext_data_buffer != nullptr ? r->ext_data_buffer_size : 0;
        FUZZ_CHECK(script.calls <= 256); // the first call and at most 255 follow-ups
        if (rc == ZUB_TIME_LIMIT)
            FUZZ_CHECK(gathering && script.calls == 256);
        if (rc == ZUB_INTERNAL_ERROR) {
            // only a follow-up whose count passes the bytes it brought
            bool past = false;
            for (size_t i = 1; i < script.calls; ++i)
                past = past || uint64_t(script.counts[i]) * 136 > script.arrived[i];
            FUZZ_CHECK(gathering && past);
        }
        if (gathering && script.calls > 0 && (rc == 0 || rc == ZUB_MORE_DATA || rc == ZUB_TIME_LIMIT ||
                                              rc == ZUB_INTERNAL_ERROR || script.calls > 1)) {
            // whole 136-byte records of the caller's area, no more than the replies carried
            uint64_t carried = std::min<uint64_t>(script.counts[0], room / 136);
            for (size_t i = 1; i < script.calls; ++i)
                carried += std::min<uint64_t>(script.counts[i], ceil_div(script.arrived[i], 136));
            FUZZ_CHECK(uint64_t(r->number_of_records) * 136 <= room);
            FUZZ_CHECK(r->number_of_records <= carried);
        }
        break;
    }
    case kVtoc:
        if (p->specified_director == 0)
            FUZZ_CHECK(rc == 129 && script.calls == 0);
        break;
    default:
        break;
    }
    return 0;
}
