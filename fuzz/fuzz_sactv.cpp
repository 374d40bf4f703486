// The state-changing array commands that read what the array answers: the device lock gathering
// (slices, counts, lengths and bounds of the array's choosing), the external lock's status record,
// the lock queries and acquisitions that convert records, the vendor test that converts whatever
// the result, and the host-trace retry. The engine calls are replaced through the frame's engine
// table by a scripted engine that lays the input's replies into the reply block or the external
// buffer, in bounds, with the counts and lengths the input claims. Whatever the array says, a
// command must write nothing past the caller's reply, external buffer, status record or
// parameter block (guard bytes after each), and the gathering must report no more bytes than its
// destination holds.
//
// Input: row, flags (1 external buffer, 2 header sent), sub-order, sub-format, external buffer
// size (16), run count, runs (16 + 16 each), entry count, parameter block (16-bit length + bytes),
// reply count, then per reply: result index, status byte, second status byte, record count (32),
// stride (16), data length (16), max record (32), bytes (16-bit length + bytes). The last reply
// answers every further call.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "plat/plat_clock.h"
#include "zub/zub.h"
#include "zub/zub_sactv.h"
#include "zubcmdframe_internal.h"

namespace {

using bytes = std::vector<uint8_t>;
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardLen = 32;

struct Answer {
    int rc;
    uint8_t status, status2;
    uint32_t count, max;
    uint16_t stride, dlen;
    bytes data;
};

std::vector<Answer> g_answers;
size_t g_next = 0;
size_t g_calls = 0;

int answer(zub_syscall_parms *p, zub_syscall_results *r)
{
    ++g_calls;
    if (g_answers.empty() || g_calls > 4000)
        return -5;
    const Answer &a = g_answers[std::min(g_next++, g_answers.size() - 1)];
    const bool ext = p->use_ext_data_buff_f == 1 && r->ext_data_buffer != nullptr;
    unsigned char *area = ext ? r->ext_data_buffer : r->data;
    const size_t room = ext ? r->ext_data_buffer_size : sizeof r->data;
    if (area != nullptr && !a.data.empty())
        std::memcpy(area, a.data.data(), std::min(room, a.data.size()));
    r->number_of_records = a.count;
    r->bytes_per_record = a.stride;
    r->data_length = a.dlen;
    r->max_record_number = a.max;
    r->order17_return_code = a.status;
    r->syscall_return_code = a.status2;
    return a.rc;
}

int tm9200(T_ZUB_DEVICE *, zub_syscall_parms *p, zub_syscall_results *r, uint64_t) { return answer(p, r); }
int sys(T_ZUB_DEVICE *, void *, zub_syscall_parms *p, zub_syscall_results *r, int) { return answer(p, r); }

bool intact(const unsigned char *g)
{
    for (size_t i = 0; i < kGuardLen; ++i)
        if (g[i] != kGuard)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        plat_vclock_install(0);
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
        zub::cmd::EngineTable t{&tm9200, &sys, &sys, nullptr};
        zub::cmd::set_engine_table(&t);
        return true;
    }();
    (void)once;
    fuzz::Input in(data, size);
    const uint8_t row = in.u8() % 6;
    const uint8_t flags = in.u8();
    const uint8_t sub = in.u8(), sf = in.u8();
    const uint16_t ext_size = in.u16();
    const uint8_t nruns = in.u8();
    std::vector<uint16_t> runs;
    for (int i = 0; i < nruns; ++i) {
        runs.push_back(in.u16());
        runs.push_back(in.u16());
    }
    const uint16_t entries = in.u16();
    bytes params = in.piece();
    const uint8_t nreplies = in.u8();
    g_answers.clear();
    g_next = 0;
    g_calls = 0;
    static const int kResults[] = {0, -8, -16, -5, 1, -19};
    for (int i = 0; i < nreplies && in.left() > 0; ++i) {
        Answer a;
        a.rc = kResults[in.u8() % 6];
        a.status = in.u8();
        a.status2 = in.u8();
        a.count = in.u32();
        a.stride = in.u16();
        a.dlen = in.u16();
        a.max = in.u32();
        a.data = in.piece();
        g_answers.push_back(std::move(a));
    }

    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c9t0d0s2");
    zub_syscall_parms p{};
    p.sys_f6_sub_command = sub;
    p.sys_f6_sub_format = sf;
    std::vector<unsigned char> reply(sizeof(zub_syscall_results) + kGuardLen, kGuard);
    auto *r = reinterpret_cast<zub_syscall_results *>(reply.data());
    std::memset(r, 0, sizeof *r);
    std::vector<unsigned char> ext(ext_size + kGuardLen, kGuard);
    if (flags & 1) {
        p.use_ext_data_buff_f = 1;
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = ext_size;
    }
    params.resize(params.size() + kGuardLen, kGuard);
    const size_t plen = params.size() - kGuardLen;
    unsigned char status[ZUB_LOCK_STATUS_LEN + kGuardLen];
    std::memset(status, kGuard, sizeof status);

    int rc = 0;
    switch (row) {
    case 0: {
        T_ZUB_MDEL_QUERY q{1, 0, 2, 3, static_cast<uint8_t>(flags & 2), static_cast<uint16_t>(nruns),
                           runs.empty() ? nullptr : runs.data()};
        rc = PSCmdvlckqr_all(&dev, &p, &q, r);
        FUZZ_CHECK(r->data_length <= sizeof r->data);
        if (flags & 1)
            FUZZ_CHECK(r->ext_data_length <= ext_size);
        FUZZ_CHECK(p.extra_parms_p == nullptr);
        break;
    }
    case 1: {
        unsigned char blk[8] = {static_cast<unsigned char>(sub & 3), 0, 0, 1, 0, 0, 0, 2};
        rc = ASCqrvelock(&dev, nullptr, &p, blk, status, 0);
        break;
    }
    case 2:
        rc = ASCadiostest(&dev, &p, r);
        break;
    case 3:
        rc = PSCquerylock_9220_21(&dev, &p, r, 0);
        break;
    case 4:
        p.extra_parms_p = params.data();
        p.extra_parms_length = static_cast<uint32_t>(plen);
        p.entry_count = entries;
        rc = ASCacquirelock_9220_81(&dev, &p, r, 0);
        break;
    default: {
        T_ZUB_HOSTRACE_DESC h{params.data(), static_cast<uint32_t>(plen)};
        rc = ASChostrace(&dev, &p, &h, r);
        FUZZ_CHECK(g_calls <= 11);
        break;
    }
    }
    (void)rc;
    FUZZ_CHECK(intact(reply.data() + sizeof(zub_syscall_results)));
    FUZZ_CHECK(intact(ext.data() + ext_size));
    FUZZ_CHECK(intact(params.data() + plen));
    FUZZ_CHECK(intact(status + ZUB_LOCK_STATUS_LEN));
    return 0;
}
