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
#include "fuzz_scripted_engine.h"
#include "zub/zub.h"
#include "zub/zub_sactv.h"

namespace {

using bytes = std::vector<uint8_t>;
using fuzz::intact;
using fuzz::kGuard;
using fuzz::kGuardLen;

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::install_scripted_engine(true, false, 4000);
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
    static const int kResults[] = {0, -8, -16, -5, 1, -19};
    fuzz::read_answers(in, nreplies, kResults);

    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c9t0d0s2");
    zub_syscall_parms p{};
    p.sys_f6_sub_command = sub;
    p.sys_f6_sub_format = sf;
    fuzz::GuardedReply reply(p, ext_size, flags & 1);
    zub_syscall_results *r = reply.r;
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
        FUZZ_CHECK(fuzz::script().calls <= 11);
        break;
    }
    }
    (void)rc;
    FUZZ_CHECK(reply.reply_intact());
    FUZZ_CHECK(reply.ext_intact());
    FUZZ_CHECK(intact(params.data() + plen));
    FUZZ_CHECK(intact(status + ZUB_LOCK_STATUS_LEN));
    return 0;
}
