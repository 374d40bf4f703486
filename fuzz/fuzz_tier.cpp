// The tiering, QoS and quota commands that read a caller's block or what the array answers: the
// copy-and-convert and chunked tiering builders (counts, lengths and sub-entry counts of the
// caller's choosing), the tiering queries' record walks (0x10 sub-entry counts, 0x43 strides),
// the QoS queries and query blocks, the classic control entries and output record, the quota
// copies with their own counts. The engine calls are replaced through the frame's engine table by
// a scripted engine that lays the input's replies into the reply block or the external buffer, in
// bounds, with the counts and strides the input claims. Whatever they say, a command must write
// nothing past the caller's reply, external buffer, parameter block or output record (guard bytes
// after each), and the copying builders must leave the caller's block as it was.
//
// Input: row, which, flags (1 external buffer, 2 large transfer), sub-order, sub-format,
// external buffer size (16), entry count (16), parameter block (16-bit length + bytes), reply
// count, then per reply: result index, status byte, second status byte, record count (32),
// stride (16), bytes (16-bit length + bytes). The last reply answers every further call.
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

using F6 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

const F6 kCopies[] = {ASCzelkirn_9263_81, ASCzelkirn_9263_84, ASCzelkirn_9263_90, ASCzelkirn_9263_92,
                      ASCzelkirn_9263_A0, ASCzelkirn_9263_B0, ASCzelkirn_9263_B2, ASCzelkirn_9263_C0};
const F6 kChunked[] = {ASCzelkirn_9263_C2, ASCzelkirn_9263_C3, ASCzelkirn_9263_C4, ASCzelkirn_9263_C5,
                       ASCzelkirn_9263_C8};
const F6 kQueries[] = {PSCzelkirn_9263_01, PSCzelkirn_9263_10, PSCzelkirn_9263_20, PSCzelkirn_9263_30,
                       PSCzelkirn_9263_40, PSCzelkirn_9263_43, PSCzelkirn_9263_48, PSCzelkirn_9263_50};
const F6 kQos[] = {PSCqosrdctrls_9230_01, PSCqosdevprior_9230_02, PSCqosdevbuff_9230_04, PSCqosdevstats_9230_05,
                   PSCqospriorstats_9230_06, PSCperfquota_9272_02, PSCperfquota_9272_10};
const F6 kQuotas[] = {ASCperfquota_9272_81, ASCperfquota_9272_82, ASCperfquota_9272_83, ASCperfquota_9272_84,
                      ASCperfquota_9272_85};

template <size_t N>
F6 pick(const F6 (&fns)[N], uint8_t which)
{
    return fns[which % N];
}

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::install_scripted_engine(false, false, 4000);
    fuzz::Input in(data, size);
    const uint8_t row = in.u8() % 6;
    const uint8_t which = in.u8();
    const uint8_t flags = in.u8();
    const uint8_t sub = in.u8(), sf = in.u8();
    const uint16_t ext_size = in.u16();
    const uint16_t entries = in.u16();
    bytes params = in.piece();
    const uint8_t nreplies = in.u8();
    static const int kResults[] = {0, -8, -16, -5, 1};
    fuzz::read_answers(in, nreplies, kResults);

    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c9t0d0s2");
    zub_syscall_parms p{};
    p.sys_f6_sub_command = sub;
    p.sys_f6_sub_format = sf;
    p.syscall_flags = (flags & 2) ? ZUB_SYSC_LARGE_XFER : 0;
    fuzz::GuardedReply reply(p, ext_size, flags & 1);
    zub_syscall_results *r = reply.r;
    const size_t plen = params.size();
    params.resize(plen + kGuardLen, kGuard);
    const bytes original = params;
    unsigned char out[24 + kGuardLen];
    std::memset(out, kGuard, sizeof out);
    p.extra_parms_p = params.data();
    p.extra_parms_length = static_cast<uint32_t>(plen);
    p.entry_count = entries;

    switch (row) {
    case 0:
        (void)pick(kCopies, which)(&dev, &p, r, 0);
        FUZZ_CHECK(params == original);
        break;
    case 1:
        (void)pick(kChunked, which)(&dev, &p, r, 0);
        FUZZ_CHECK(params == original);
        break;
    case 2:
        if (which & 0x80)
            p.extra_parms_p = nullptr;
        (void)pick(kQueries, which)(&dev, &p, r, 0);
        FUZZ_CHECK(params == original);
        break;
    case 3:
        (void)pick(kQos, which)(&dev, &p, r, 0);
        break;
    case 4:
        // The entry list must hold its count (one for 0): the caller's limit.
        if (plen < 48)
            break;
        p.entry_count = std::min<uint32_t>(entries, static_cast<uint32_t>(plen / ((which % 3) == 1 ? 48 : 24)));
        switch (which % 3) {
        case 0:
            (void)ASCqoscntrl(&dev, &p, params.data(), r);
            break;
        case 1:
            (void)ASCqoscntrl_0_2(&dev, &p, params.data(), r);
            break;
        default:
            if (plen >= 16)
                (void)ASCqoscntrl_1(&dev, &p, params.data(), r, out);
            break;
        }
        FUZZ_CHECK(intact(out + 24));
        break;
    default:
        (void)pick(kQuotas, which)(&dev, &p, r, 0);
        FUZZ_CHECK(params == original);
        break;
    }
    FUZZ_CHECK(reply.reply_intact());
    FUZZ_CHECK(reply.ext_intact());
    FUZZ_CHECK(intact(params.data() + plen));
    return 0;
}
