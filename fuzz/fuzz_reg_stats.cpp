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
    fuzz::install_scripted_engine(true, true, 4000);
    fuzz::Input in(data, size);
    const uint8_t row = in.u8() % 9;
    const uint8_t flags = in.u8();
    const uint8_t sub = in.u8(), sf = in.u8();
    const uint8_t family = in.u8();
    const uint16_t ext_size = in.u16();
    const uint8_t nreplies = in.u8();
    static const int kResults[] = {0, -8, -16, -5, 131, 1};
    fuzz::read_answers(in, nreplies, kResults);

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
    const bool use_ext = flags & 1;
    fuzz::GuardedReply reply(p, ext_size, use_ext);
    zub_syscall_results *r = reply.r;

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
    FUZZ_CHECK(reply.reply_intact());
    FUZZ_CHECK(reply.ext_intact());
    return 0;
}
