// What a host's SCSI pass-through answers, from the SG_IO header up: the status byte, the host
// adapter's and the driver's status, the residual count, the sense bytes and the data, as the
// platform layer's node and the library's pass-through read them. A fake ioctl behind a character
// node (/dev/null) answers every command from the input; the commands are the library's basic
// ones and a raw CDB.
//
// Input: road (low 3 bits: 0 inquiry, 1 read capacity, 2 test unit ready, 3 read buffer, 4 write
// buffer, 5 a raw CDB of the input's bytes; bit 3 the CDB trace on), the command's length (16),
// then per answer: ioctl fails (errno byte, 0 none), status, host status, driver status,
// residual (32), sense (8-bit length + bytes), data (16-bit length + bytes). The last answer
// serves every further command.
#include <fcntl.h>
#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "plat/plat_uscsi.h"
#include "zub/zub.h"
#include "zub/zub_scsi.h"

namespace {

struct Answer {
    uint8_t fail_errno = 0, status = 0, host_status = 0, driver_status = 0;
    int32_t resid = 0;
    std::vector<uint8_t> sense, data;
};

std::vector<Answer> g_answers;
size_t g_next = 0;

int fake_ioctl(int, unsigned long request, void *arg)
{
    FUZZ_CHECK(request == SG_IO);
    auto *h = static_cast<sg_io_hdr_t *>(arg);
    const Answer &a = g_answers[std::min(g_next, g_answers.size() - 1)];
    ++g_next;
    if (a.fail_errno != 0) {
        errno = a.fail_errno;
        return -1;
    }
    if (h->dxfer_direction == SG_DXFER_FROM_DEV && h->dxferp != nullptr && !a.data.empty())
        std::memcpy(h->dxferp, a.data.data(), std::min<size_t>(a.data.size(), h->dxfer_len));
    // The driver writes no more sense than it was given room for, but says what it wrote.
    const size_t sl = std::min<size_t>(a.sense.size(), h->mx_sb_len);
    if (sl > 0)
        std::memcpy(h->sbp, a.sense.data(), sl);
    h->sb_len_wr = static_cast<unsigned char>(a.sense.size());
    h->status = a.status;
    h->host_status = a.host_status;
    h->driver_status = a.driver_status;
    h->resid = a.resid;
    return 0;
}

void check_outcome(const T_CDB_ERROR &e)
{
    FUZZ_CHECK(e.sense_len >= 0 && e.sense_len <= static_cast<int32_t>(sizeof e.sense));
    FUZZ_CHECK(e.bytes_transferred <= e.bytes_to_transfer);
    if (e.sense_valid)
        FUZZ_CHECK(e.sense_key >= 0 && e.sense_key <= 15 && e.asc >= 0 && e.asc <= 255 && e.ascq >= 0 &&
                   e.ascq <= 255);
}

T_ZUB_DEVICE g_dev;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_zub();
    plat_set_sg_ioctl(fake_ioctl);
    std::memset(&g_dev, 0, sizeof g_dev);
    std::snprintf(g_dev.dev_name, sizeof g_dev.dev_name, "/dev/null");
    g_dev.fid = plat_node_open("/dev/null", O_RDWR);
    FUZZ_CHECK(g_dev.fid >= 0 && plat_node_kind(g_dev.fid) == PLAT_NODE_SG);
    g_dev.isOpen = 1;
    g_dev.connection_type = ZUB_CONN_HOST;
    g_dev.block_size = 512;
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t road = in.u8();
    const uint32_t len = in.u16();
    std::vector<uint8_t> cdb;
    if ((road & 7) == 5)
        cdb = in.bytes(16);
    g_answers.clear();
    g_next = 0;
    do {
        Answer a;
        a.fail_errno = in.u8();
        a.status = in.u8();
        a.host_status = in.u8();
        a.driver_status = in.u8();
        a.resid = static_cast<int32_t>(in.u32());
        a.sense = in.bytes(in.u8());
        a.data = in.piece();
        g_answers.push_back(std::move(a));
    } while (in.left() > 0 && g_answers.size() < 8);

    T_CDB_ERROR e;
    std::memset(&e, 0, sizeof e); // a call refused before its command leaves it so
    switch (road & 7) {
    case 0: {
        fuzz::Guarded buf(len == 0 ? 1 : len);
        uint32_t received = 0xFFFFFFFF;
        (void)ZUB_scsi_inquiry(&g_dev, road >> 7, road >> 4 & 7, buf.data(), len, &received, &e);
        FUZZ_CHECK(received <= len);
        FUZZ_CHECK(buf.intact());
        break;
    }
    case 1: {
        uint64_t blocks = 0;
        uint32_t block_size = 0;
        if (ZUB_scsi_read_capacity(&g_dev, &blocks, &block_size, &e) == 0)
            FUZZ_CHECK(block_size != 0);
        break;
    }
    case 2:
        (void)ZUB_scsi_test_unit_ready(&g_dev, &e);
        break;
    case 3: {
        fuzz::Guarded buf(len == 0 ? 1 : len);
        (void)ZUB_scsi_read_buffer(&g_dev, 2, road >> 4, 0, buf.data(), len, &e);
        FUZZ_CHECK(buf.intact());
        break;
    }
    case 4: {
        std::vector<uint8_t> out(len == 0 ? 1 : len, 0x3C);
        (void)ZUB_scsi_write_buffer(&g_dev, 2, road >> 4, 0, out.data(), len, &e);
        break;
    }
    default: {
        cdb.resize(16, 0);
        const uint32_t need = ZUB_cdb_xfer_len(cdb.data(), g_dev.block_size);
        if (need > 0x100000)
            return 0;
        fuzz::Guarded buf(need == 0 ? 1 : need);
        (void)TxCDB(cdb.data(), road >> 4 & 1, &e, nullptr, buf.data(), &g_dev, nullptr, road & 8);
        FUZZ_CHECK(buf.intact());
        break;
    }
    }
    check_outcome(e);
    return 0;
}
