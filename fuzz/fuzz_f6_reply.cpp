// Format-6 replies of the array: the reply processing of the gatekeeper transport, into the reply
// block's data area or into the caller's external buffer. The input gives the request's fields,
// where the reply header lies and, with bit 1 of the first byte, asks the harness to seal the reply
// with its right CRC and echo so that the checks behind them are reached. Whatever the reply says,
// nothing may land outside the data area or the external buffer (sized exactly), and the lengths
// reported must fit them.
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "zub/zub.h"
#include "zub/zub_endian.h"
#include "zub/zub_f6.h"
#include "zub/zub_f6_wire.h"
#include "zubf6_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    plat_vclock_install(0);   // busy and poll sleeps cost no time
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    std::unique_ptr<zub_syscall_parms> p(new zub_syscall_parms());
    std::unique_ptr<zub_syscall_results> r(new zub_syscall_results());
    std::unique_ptr<T_ZUB_DEVICE> dev(new T_ZUB_DEVICE());
    const bool ext = (flags & 1) != 0;
    p->use_ext_data_buff_f = ext ? 1 : 0;
    p->syscall_id = in.u16();
    p->sys_f6_sub_command = in.u8();
    p->timeout = in.u8();
    p->ignore_requested_sleep_f = (flags & 4) ? 1 : 0;
    p->start_entry = in.u16();
    p->entry_count = in.u16();
    // where the transport (8, after its own header) or a caller of the public entry puts the header
    static const size_t kOffsets[4] = {0, ZUB_F6_XPORT_LEN, 16, ZUB_F6_XPORT_LEN};
    const size_t header_offset = kOffsets[(flags >> 3) & 3];
    const uint32_t ext_size = in.u16();
    const uint32_t ext_used = ext_size ? in.u16() % (ext_size + 1) : 0;
    uint32_t request_crc = in.u32();

    std::vector<unsigned char> ext_buf(ext_size);
    if (ext) {
        r->ext_data_buffer = ext_size ? ext_buf.data() : nullptr;
        r->ext_data_buffer_size = ext_size;
        r->ext_data_length = ext_used;
    }
    std::vector<unsigned char> reply = in.rest();
    const size_t received = reply.size();
    reply.resize(ZUB_F6_REPLY_BUF_LEN, 0);   // the transport's reply buffer
    unsigned char *h = reply.data() + header_offset;
    if ((flags & 2) && received >= header_offset + ZUB_F6_RP_MIN_LEN) {
        const uint32_t len = get_be16(h + ZUB_F6_RP_LENGTH_OFF);
        if (len > 8 && header_offset + ZUB_F6_RP_LENGTH_BASE + len <= received) {
            put_be32(h + ZUB_F6_RP_CRC_OFF, ZUB_calcCRC(0, h + ZUB_F6_RP_CRC_SPAN_OFF, len - 8));
            request_crc = get_be32(h + ZUB_F6_RP_ECHO_OFF);
        }
    }

    int poll = -1;
    (void)zub::f6_post_process(dev.get(), p.get(), reply.data(), received, header_offset, r.get(), request_crc,
                               &poll);
    FUZZ_CHECK(poll >= 0 && poll <= ZUB_SYSCALL_DATA_LEN);
    FUZZ_CHECK(r->data_length <= ZUB_SYSCALL_DATA_LEN);
    if (ext) {
        FUZZ_CHECK(r->ext_data_length <= ext_size);
        FUZZ_CHECK(r->ext_data_buffer == (ext_size ? ext_buf.data() : nullptr));
    }
    return 0;
}
