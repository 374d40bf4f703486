// The label reads and the host trace reader, which parse what the array answers: the printed
// label answer at fixed positions and after "01B0", the type-3 re-read, the label-read command's
// bytes, and the reader's walk over entries and the status record with its follow-up reads.
// Whatever the array says, nothing is written past the label record, the reply block or the
// reader's output buffer (entry_count x 512 bytes, guard bytes after it), and the stored count
// never exceeds the entries asked for.
//
// Input: row, level byte, label type, sub-order, reader flags, entry count (8), reply count, then
// the replies as fuzz::read_answers reads them.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_scripted_engine.h"
#include "zub/zub.h"
#include "zub/zub_htrace.h"
#include "zub/zub_label.h"

FUZZ_TARGET(data, size)
{
    fuzz::install_scripted_engine(true, false, 64);
    fuzz::Input in(data, size);
    const uint8_t row = in.u8() % 2;
    const uint8_t level = in.u8();
    const uint8_t type = in.u8();
    const uint8_t sub = in.u8();
    const uint8_t flags = in.u8();
    const uint8_t entries = in.u8() % 8;
    const uint8_t nreplies = in.u8();
    static const int kResults[] = {0, -8, -16, -35, -5};
    fuzz::read_answers(in, nreplies, kResults);

    T_ZUB_DEVICE dev{};
    std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c9t0d0s2");
    dev.ucode_level = 0x5800 | level;
    dev.zelm_model = 0x700;
    dev.is_QRV_device = 1;
    dev.inquiry_status = 1;
    zub_syscall_parms p{};
    p.sys_f6_sub_command = sub;
    fuzz::GuardedReply reply(p, 0, false);

    if (row == 0) {
        std::vector<unsigned char> rec(sizeof(T_ZUB_LABEL) + fuzz::kGuardLen, fuzz::kGuard);
        auto *l = reinterpret_cast<T_ZUB_LABEL *>(rec.data());
        std::memset(l, 0, sizeof *l);
        l->label_type = type & 3;
        l->director = 1;
        (void)ZUB_read_label(&dev, &p, reply.r, l, nullptr);
        FUZZ_CHECK(fuzz::intact(rec.data() + sizeof(T_ZUB_LABEL)));
    } else {
        T_ZUB_HOST_TRACE_OPTS opts{};
        opts.op_code = static_cast<uint8_t>(1 + (sub & 1));
        opts.flags = flags & ZUB_HTRACE_F_AUDIT;
        opts.entry_count = entries;
        const size_t room = static_cast<size_t>(entries != 0 ? entries : 1) * ZUB_HTRACE_ENTRY_LEN;
        std::vector<unsigned char> out(room + fuzz::kGuardLen, fuzz::kGuard);
        uint32_t count = 0;
        const int rc = ZUB_RdHostTraceEntry(&dev, out.data(), &opts, &p, &count);
        FUZZ_CHECK(fuzz::intact(out.data() + room));
        if (rc == 0 && opts.op_code == 2)
            FUZZ_CHECK(count <= entries);
    }
    FUZZ_CHECK(reply.reply_intact());
    return 0;
}
