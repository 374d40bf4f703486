// The registration, audit and host-trace queries and the classic statistics gatherers, which
// walk and gather what the array answers: the host-trace read and its gathering, the four
// statistics gatherers (with the director table), and the queries that convert records and
// sub-header words. The engine calls are replaced through the frame's engine table by a
// scripted engine that lays the input's replies into the reply block or the external buffer,
// in bounds, with the counts and lengths the input claims. Whatever the array says, nothing is
// written past the caller's reply or external buffer (guard bytes after each), a gathering
// reports no more bytes than its destination holds, and every gathering ends.
//
// Input: row, flags (1 external buffer, 2 director given, 4 hop list), sub-order, sub-format,
// microcode byte, external buffer size (16), reply count, then per reply: result index, status
// byte, second status byte, record count (32), stride (16), data length (16), max record (32),
// bytes (16-bit length + bytes). The last reply answers every further call.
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
    if (g_answers.empty())
        return -5;
    const Answer &a = g_answers[std::min(g_next++, g_answers.size() - 1)];
    const bool ext = p->use_ext_data_buff_f == 1 && r->ext_data_buffer != nullptr;
    unsigned char *area = ext ? r->ext_data_buffer : r->data;
    const size_t room = ext ? r->ext_data_buffer_size : sizeof r->data;
    if (area != nullptr && !a.data.empty())
        std::memcpy(area, a.data.data(), std::min(room, a.data.size()));
    r->number_of_records = a.count;
    r->bytes_per_record = a.stride;
    // The engine's reply processing never reports more than its data area holds.
    r->data_length = static_cast<uint16_t>(std::min<size_t>(a.dlen, sizeof r->data));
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
    const uint8_t row = in.u8() % 9;
    const uint8_t flags = in.u8();
    const uint8_t sub = in.u8(), sf = in.u8();
    const uint8_t family = in.u8();
    const uint16_t ext_size = in.u16();
    const uint8_t nreplies = in.u8();
    g_answers.clear();
    g_next = 0;
    g_calls = 0;
    static const int kResults[] = {0, -8, -16, -5, 131, 1};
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
    dev.ucode_level = 0x5500 | family;
    zub_syscall_parms p{};
    p.sys_f6_sub_command = sub;
    p.sys_f6_sub_format = sf;
    unsigned char hops[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    if (flags & 2) {
        p.specified_director = 1;
        p.director_num = 3;
    }
    if (flags & 4) {
        p.vql_hop_list_p = hops;
        p.vql_hop_list_length = 2;
        p.remote_ucode_version = family;
    }
    std::vector<unsigned char> reply(sizeof(zub_syscall_results) + kGuardLen, kGuard);
    auto *r = reinterpret_cast<zub_syscall_results *>(reply.data());
    std::memset(r, 0, sizeof *r);
    std::vector<unsigned char> ext(ext_size + kGuardLen, kGuard);
    const bool use_ext = flags & 1;
    if (use_ext) {
        p.use_ext_data_buff_f = 1;
        r->ext_data_buffer = ext.data();
        r->ext_data_buffer_size = ext_size;
    }

    bool gathers = true;
    switch (row) {
    case 0:
        PSCrdhosttrac(&dev, &p, r);
        gathers = false;
        break;
    case 1:
        PSCrdhosttrac_2_1(&dev, &p, r);
        break;
    case 2:
        PSCsysstats(&dev, nullptr, &p, r, 0);
        break;
    case 3:
        p.sys_f6_sub_command = 0;
        PSCdmspstats_all(&dev, &p, r);
        break;
    case 4:
        PSCphystats_all(&dev, nullptr, &p, r, 0);
        break;
    case 5:
        PSCdadvstats_all(&dev, &p, r, 0);
        break;
    case 6:
        PSCappreg_922B_20(&dev, &p, r, 0);
        gathers = false;
        break;
    case 7:
        PSCfeatreg_922B_01(&dev, &p, r, 0);
        gathers = false;
        break;
    default:
        PSCdirdstats(&dev, nullptr, &p, r, 0);
        gathers = false;
        break;
    }
    if (gathers) {
        FUZZ_CHECK(r->data_length <= 0xFE00);
        if (use_ext)
            FUZZ_CHECK(r->ext_data_length <= ext_size);
    }
    FUZZ_CHECK(intact(reply.data() + sizeof(zub_syscall_results)));
    FUZZ_CHECK(intact(ext.data() + ext_size));
    return 0;
}
