// The system queries with steps of their own (system record fix-up, director maximums, fix table,
// director mode and the array clock, quick configuration, the policy record, counted statistics,
// the environment trace, follow-up and paged reads, entry walks) against an array that answers
// anything. A scripted engine lays the input's replies (result, status byte, record count,
// stride, format, sub-header words, record bytes) into the reply block or the external buffer, as
// an engine does, in bounds. Whatever the array says, a query must answer one of its family's
// codes or an engine result and write nothing past the caller's reply block, external buffer,
// table or record (guard bytes after each).
//
// Input: query, flags, level byte, sub-order, sub-format, start entry (16), entry count (16),
// director, buffer size (16), reply count, then per reply: result index, status byte, count (32),
// stride (16), format, sub-header word (32), record bytes (16-bit length + bytes).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat_clock.h"
#include "zub/zub.h"
#include "zub/zub_rc.h"
#include "zub/zub_spass.h"
#include "zubcmdframe_internal.h"

namespace {

using bytes = std::vector<uint8_t>;

struct Reply {
    int rc = 0;
    uint8_t status = 0;
    uint32_t count = 0;
    uint16_t stride = 0;
    uint8_t format = 6;
    uint32_t word = 0;
    bytes recs;
};

std::vector<Reply> *g_replies = nullptr;
size_t g_calls = 0;
constexpr size_t kCallCap = 100000; // far above the paging of the largest entry count

int answer(zub_syscall_parms *p, zub_syscall_results *r)
{
    FUZZ_CHECK(g_calls < kCallCap);
    const Reply &a = (*g_replies)[std::min(g_calls, g_replies->size() - 1)];
    ++g_calls;
    (void)fuzz::lay_records(p, r, a.recs);
    r->number_of_records = a.count;
    r->bytes_per_record = a.stride;
    r->first_record_number = p->start_entry;
    r->max_record_number = a.word & 0xFF;
    r->order17_return_code = a.status;
    r->format = a.format;
    r->sub_header1 = a.word;
    r->sub_header2 = ~a.word;
    return a.rc;
}

int tm_call(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t) { return answer(p, r); }
int classic(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int) { return answer(p, r); }
int not_taken(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *) { return 0; }

using fuzz::Guarded;

const int kResults[] = {0, ZUB_MORE_DATA, -16, -5, 167};
constexpr size_t kResultCount = sizeof kResults / sizeof kResults[0];

bool allowed(int rc)
{
    static const int kOwn[] = {0,    ZUB_MORE_DATA,      ZUB_MISSING_PARM, -22, ZUB_CALLOC_FAILURE, -9,
                               -105, ZUB_INTERNAL_ERROR, ZUB_TIME_LIMIT,   ZUB_BAD_PARMS, -201, -1};
    for (int c : kOwn)
        if (rc == c)
            return true;
    for (int c : kResults)
        if (rc == c)
            return true;
    return false;
}

struct Env {
    T_ZUB_DEVICE *dev;
    zub_syscall_parms *p;
    zub_syscall_results *r;
    Guarded *buffer;
};

using Query = int (*)(Env &);

const Query kQueries[] = {
    [](Env &e) { return PSCsysinfo(e.dev, nullptr, e.p, e.r, 0); },
    [](Env &e) { return PSCsyscodes_2(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCsysmemdb(e.dev, e.p, e.r); },
    [](Env &e) {
        std::unique_ptr<Guarded> t(new Guarded(sizeof(syren_table)));
        const int rc = PSCsyrentble(e.dev, nullptr, e.p, reinterpret_cast<syren_table *>(t->data()), 0);
        FUZZ_CHECK(t->intact());
        return rc;
    },
    [](Env &e) {
        T_ZUB_DIRMODE_BUF buf{static_cast<int32_t>(e.buffer->size), e.buffer->data(), e.p->start_entry,
                              e.p->entry_count};
        T_ZUB_DIRMODE_ANSWER answer{};
        e.dev->time_offset = 0;
        return PSCldirmode(e.dev, &buf, &answer, nullptr);
    },
    [](Env &e) { return PSCquickcnfg(e.dev, e.p, e.r); },
    [](Env &e) { return PSCipsecurity_9235_02(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCgigedirstats_9235_21(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCgigeconfig_9235_26(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCcpgeneralconfig_9238_05(e.dev, e.p, e.r, 0); },
    [](Env &e) {
        std::unique_ptr<Guarded> t(new Guarded(sizeof(T_ZUB_ENVTRACE_REC)));
        const int rc = PSCenvtrace(e.dev, nullptr, e.p, reinterpret_cast<T_ZUB_ENVTRACE_REC *>(t->data()), 0);
        FUZZ_CHECK(t->intact());
        return rc;
    },
    [](Env &e) { return PSCsaitinfo(e.dev, nullptr, e.p, e.r, 0); },
    [](Env &e) { return PSCnlruquery(e.dev, e.p, e.r); },
    [](Env &e) { return PSCsadvrecd(e.dev, nullptr, e.p, e.r, 0); },
    [](Env &e) { return PSCsaportcfg(e.dev, nullptr, e.p, e.r, 0); },
    [](Env &e) { return PSCzelerrors(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCcpgetstats_9238_04(e.dev, e.p, e.r, 0); },
    [](Env &e) { return PSCenvdata_920D_09(e.dev, e.p, e.r, 0); },
};
constexpr size_t kQueryCount = sizeof kQueries / sizeof kQueries[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    plat_vclock_install(0);
    fuzz::start_zub();
    static const zub::cmd::EngineTable t{&tm_call, &classic, &classic, &not_taken};
    zub::cmd::set_engine_table(&t);
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const Query query = kQueries[in.u8() % kQueryCount];
    const uint8_t flags = in.u8();
    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    std::snprintf(dev->dev_name, sizeof dev->dev_name, "%s", "/dev/rdsk/c7t0d0s2");
    dev->ucode_level = 0x5800 | in.u8();
    dev->zelm_model = 0x700;
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    p->syscall_id = 0x01A7;
    p->sys_f6_sub_command = in.u8();
    p->sys_f6_sub_format = in.u8();
    p->start_entry = in.u16();
    p->entry_count = in.u16();
    p->specified_director = in.u8();
    const uint16_t buf_size = in.u16();
    std::vector<Reply> replies;
    const size_t n = in.u8() % 8 + 1;
    for (size_t i = 0; i < n; ++i) {
        Reply a;
        a.rc = kResults[in.u8() % kResultCount];
        a.status = in.u8();
        a.count = in.u32();
        a.stride = in.u16();
        a.format = in.u8();
        a.word = in.u32();
        a.recs = in.piece();
        replies.push_back(std::move(a));
    }
    g_replies = &replies;
    g_calls = 0;

    Guarded reply(sizeof(zub_syscall_results));
    auto *r = reinterpret_cast<zub_syscall_results *>(reply.data());
    std::memset(r, 0, sizeof *r);
    Guarded buffer(buf_size);
    if (flags & 1) {
        p->use_ext_data_buff_f = 1;
        r->ext_data_buffer = buffer.data();
        r->ext_data_buffer_size = buf_size;
    }
    Env env{dev.get(), p.get(), r, &buffer};
    const int rc = query(env);
    FUZZ_CHECK(allowed(rc));
    FUZZ_CHECK(reply.intact());
    FUZZ_CHECK(buffer.intact());

    // The policy record on its own, over what arrived.
    if (!replies[0].recs.empty()) {
        Guarded pol(replies[0].recs.size());
        std::memcpy(pol.data(), replies[0].recs.data(), pol.size);
        const int prc = qrvZubEndianize_9235_policy(pol.data(), flags >> 7, static_cast<uint32_t>(pol.size));
        FUZZ_CHECK(prc == 0 || prc == ZUB_INTERNAL_ERROR);
        FUZZ_CHECK(pol.intact());
    }
    return 0;
}
