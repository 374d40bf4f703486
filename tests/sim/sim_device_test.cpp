// The command answers of a simulated unit: each CDB kind, bounds and faults.
#include <errno.h>

#include <gtest/gtest.h>

#include "sim_test_util.h"
#include "simcore/sim_models.h"

using simcore::DeviceData;
using simcore::DiskFields;
using simcore::Fault;
using simcore::FaultKind;
using simcore::Outcome;
using simcore::SimDevice;
using simtest::hex;
using simtest::inquiry_cdb;
using simtest::Request;

namespace {

DiskFields small_disk()
{
    DiskFields f;
    f.vendor = "SEAGATE";
    f.product = "ST373307LSUN72G";
    f.revision = "0507";
    f.serial = "3HZ0ABCD";
    f.blocks = 143374744;
    f.block_size = 512;
    return f;
}

std::vector<uint8_t> rc16_cdb(uint32_t alloc)
{
    return {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(alloc >> 24),
            static_cast<uint8_t>(alloc >> 16), static_cast<uint8_t>(alloc >> 8), static_cast<uint8_t>(alloc), 0, 0};
}

TEST(SimDeviceInquiry, StandardDataHonoursAllocationAndBuffer)
{
    SimDevice dev(simcore::make_disk(small_disk()));
    // Allocation length 36 of a 96-byte answer: 36 bytes, the rest of the buffer is residual.
    Request r(inquiry_cdb(false, 0, 36), 64);
    r.run(dev);
    ASSERT_EQ(r.cmd.status, 0);
    EXPECT_EQ(r.got(), 36u);
    EXPECT_EQ(r.cmd.resid, 28u);
    std::vector<uint8_t> d = r.data();
    EXPECT_EQ(d[0], 0x00);
    EXPECT_EQ(d[2], 0x05);
    EXPECT_EQ(d[4], 91); // 96 bytes in all
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 36), "SEAGATE ST373307LSUN72G 0507");
    EXPECT_TRUE(r.guards_intact());

    // A buffer smaller than the allocation length: only the buffer is filled.
    Request s(inquiry_cdb(false, 0, 255), 20);
    s.run(dev);
    EXPECT_EQ(s.got(), 20u);
    EXPECT_EQ(s.cmd.resid, 0u);
    EXPECT_TRUE(s.guards_intact());

    // Allocation above the data: the whole data.
    Request t(inquiry_cdb(false, 0, 260), 260);
    t.run(dev);
    EXPECT_EQ(t.got(), 96u);
    EXPECT_EQ(t.cmd.resid, 164u);
}

TEST(SimDeviceInquiry, ZeroLengthBuffersAndAllocation)
{
    SimDevice dev(simcore::make_disk(small_disk()));
    Request a(inquiry_cdb(false, 0, 96), 0);
    a.run(dev);
    EXPECT_EQ(a.cmd.status, 0);
    EXPECT_EQ(a.cmd.resid, 0u);
    Request b(inquiry_cdb(false, 0, 0), 96);
    b.run(dev);
    EXPECT_EQ(b.cmd.status, 0);
    EXPECT_EQ(b.got(), 0u);
    EXPECT_TRUE(b.guards_intact());
    // A check condition with no sense buffer room leaves the sense for REQUEST SENSE.
    Request c({0xEE, 0, 0, 0, 0, 0}, 0);
    c.rqlen = 0;
    c.run(dev);
    EXPECT_EQ(c.cmd.status, 2);
    EXPECT_EQ(c.cmd.rqstatus, 0xFF);
    EXPECT_TRUE(c.guards_intact());
    Request rs({0x03, 0, 0, 0, 18, 0}, 18);
    rs.run(dev);
    ASSERT_EQ(rs.got(), 18u);
    EXPECT_EQ(rs.buf[2], 0x05);
    EXPECT_EQ(rs.buf[12], 0x20);
}

TEST(SimDeviceInquiry, VpdPages)
{
    SimDevice dev(simcore::make_disk(small_disk()));
    Request p0(inquiry_cdb(true, 0x00, 255), 255);
    p0.run(dev);
    ASSERT_EQ(p0.cmd.status, 0);
    EXPECT_EQ(hex(p0.data()), "00000003008083");

    Request p80(inquiry_cdb(true, 0x80, 255), 255);
    p80.run(dev);
    EXPECT_EQ(hex(p80.data()), "00800008" + hex({'3', 'H', 'Z', '0', 'A', 'B', 'C', 'D'}));

    // Allocation length 6 of page 0x80: the header and two serial bytes.
    Request p80s(inquiry_cdb(true, 0x80, 6), 255);
    p80s.run(dev);
    EXPECT_EQ(hex(p80s.data()), "008000083348");

    struct Bad {
        std::vector<uint8_t> cdb;
        const char *what;
    } bad[] = {
        {inquiry_cdb(true, 0xC7, 255), "page not held"},
        {inquiry_cdb(false, 0x80, 255), "page without EVPD"},
        {{0x12, 0x02, 0, 0, 255, 0}, "CmdDt"},
        {{0x12, 0x01, 0x80}, "short CDB"},
    };
    for (const Bad &b : bad) {
        Request r(b.cdb, 255);
        r.run(dev);
        EXPECT_EQ(r.cmd.status, 2) << b.what;
        EXPECT_EQ(r.key(), 0x05) << b.what;
        EXPECT_EQ(r.asc(), 0x24) << b.what;
        EXPECT_EQ(r.got(), 0u) << b.what;
    }
}

TEST(SimDeviceInquiry, RawBytesUpTo260)
{
    std::vector<uint8_t> inq(300, 0x41);
    inq[0] = 0x00;
    inq[4] = 255;
    std::vector<uint8_t> pc0 = {0x00, 0xC0, 0x00, 0x02, 0xAB, 0xCD};
    SimDevice dev(simcore::make_raw_disk(inq, {pc0}, 1000, 4096));
    Request r(inquiry_cdb(false, 0, 0xFFFF), 400);
    r.run(dev);
    EXPECT_EQ(r.got(), 260u); // cut to 260
    Request p(inquiry_cdb(true, 0xC0, 255), 255);
    p.run(dev);
    EXPECT_EQ(hex(p.data()), "00c00002abcd");
    Request p0(inquiry_cdb(true, 0x00, 255), 255);
    p0.run(dev);
    EXPECT_EQ(hex(p0.data()), "0000000200c0");
}

TEST(SimDeviceCapacity, ReadCapacity10And16)
{
    struct Case {
        uint64_t blocks;
        uint32_t bs;
        const char *rc10;
        const char *rc16;
    } cases[] = {
        {143374744, 512, "088bb99700000200", "00000000088bb99700000200"},
        {0x100000000ull, 512, "ffffffff00000200", "00000000ffffffff00000200"},   // last LBA 0xFFFFFFFF
        {0x100000001ull, 4096, "ffffffff00001000", "000000010000000000001000"},  // too large for 10
        {1, 512, "0000000000000200", "000000000000000000000200"},
    };
    for (const Case &c : cases) {
        DiskFields f = small_disk();
        f.blocks = c.blocks;
        f.block_size = c.bs;
        SimDevice dev(simcore::make_disk(f));
        Request r10({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
        r10.run(dev);
        EXPECT_EQ(hex(r10.data()), c.rc10);
        Request r16(rc16_cdb(32), 32);
        r16.run(dev);
        ASSERT_EQ(r16.got(), 32u);
        EXPECT_EQ(hex(r16.data()).substr(0, 24), c.rc16);
        EXPECT_EQ(hex(r16.data()).substr(24), std::string(40, '0'));
    }
    DiskFields f = small_disk();
    SimDevice dev(simcore::make_disk(f));
    // Allocation length 12 of READ CAPACITY(16).
    Request r(rc16_cdb(12), 32);
    r.run(dev);
    EXPECT_EQ(r.got(), 12u);
    // Another service action of 0x9E is refused.
    std::vector<uint8_t> cdb = rc16_cdb(32);
    cdb[1] = 0x11;
    Request bad(cdb, 32);
    bad.run(dev);
    EXPECT_EQ(bad.cmd.status, 2);
    EXPECT_EQ(bad.asc(), 0x24);
    // A unit without capacity reports no medium.
    f.blocks = 0;
    SimDevice empty(simcore::make_disk(f));
    Request none({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    none.run(empty);
    EXPECT_EQ(none.cmd.status, 2);
    EXPECT_EQ(none.key(), 0x02);
    EXPECT_EQ(none.asc(), 0x3A);
}

TEST(SimDeviceModeSense, GeometryPages)
{
    DiskFields f = small_disk();
    f.blocks = 2048000;
    f.geometry.heads = 16;
    f.geometry.sectors_per_track = 128;
    SimDevice dev(simcore::make_disk(f));
    // MODE SENSE(6) page 4 with block descriptor: 4 + 8 + 24 bytes.
    Request r({0x1A, 0x00, 0x04, 0x00, 255, 0}, 255);
    r.run(dev);
    ASSERT_EQ(r.cmd.status, 0);
    std::string h = hex(r.data());
    // header: length 35, medium 0, device-specific 0, block descriptor length 8
    EXPECT_EQ(h.substr(0, 8), "23000008");
    // descriptor: 2048000 blocks, density 0, block length 512
    EXPECT_EQ(h.substr(8, 16), "001f400000000200");
    // page 4: code, length 0x16, cylinders 1000 (2048000 / 2048), 16 heads,
    // landing zone 1000 at 14-16, rotation 10000 rpm at 20-21
    EXPECT_EQ(h.substr(24), "041600" "03e8" "10" "000000" "000000" "0000" "0003e8" "00" "00" "00" "2710" "0000");

    // MODE SENSE(10) without block descriptor, page 3: sectors per track 128, 512-byte sectors.
    Request t({0x5A, 0x08, 0x03, 0x00, 0, 0, 0, 0x00, 0xFF, 0}, 255);
    t.run(dev);
    ASSERT_EQ(t.cmd.status, 0);
    h = hex(t.data());
    EXPECT_EQ(h.substr(0, 16), "001e000000000000");
    EXPECT_EQ(h.substr(16), "0316" "0001" "0000" "0000" "0000" "0080" "0200" "0001" "0000" "0000" "40" "000000");

    // All pages, allocation 4: only the header.
    Request a({0x1A, 0x08, 0x3F, 0x00, 4, 0}, 255);
    a.run(dev);
    EXPECT_EQ(hex(a.data()), "33000000");
    // Changeable values: codes and lengths only.
    Request c({0x1A, 0x08, 0x44, 0x00, 255, 0}, 255);
    c.run(dev);
    EXPECT_EQ(hex(c.data()), "1b000000" "0416" + std::string(44, '0'));

    for (std::vector<uint8_t> cdb : {std::vector<uint8_t>{0x1A, 0, 0x08, 0, 255, 0},
                                     std::vector<uint8_t>{0x1A, 0, 0xC4, 0, 255, 0},
                                     std::vector<uint8_t>{0x1A, 0, 0x04, 0x01, 255, 0}}) {
        Request b(cdb, 255);
        b.run(dev);
        EXPECT_EQ(b.cmd.status, 2);
        EXPECT_EQ(b.key(), 0x05);
    }
}

TEST(SimDeviceCommands, TestUnitReadyRequestSenseUnknownOpcode)
{
    SimDevice dev(simcore::make_disk(small_disk()));
    Request tur({0, 0, 0, 0, 0, 0}, 0);
    tur.run(dev);
    EXPECT_EQ(tur.cmd.status, 0);
    EXPECT_EQ(tur.cmd.rqstatus, 0xFF);

    // Unknown opcode with a sense buffer of 8 bytes: 8 bytes delivered, none past it.
    Request u({0xC1, 0, 0, 0, 0, 0}, 16);
    u.rqlen = 8;
    u.run(dev);
    EXPECT_EQ(u.cmd.status, 2);
    EXPECT_EQ(u.cmd.rqstatus, 0);
    EXPECT_EQ(u.cmd.rqresid, 0);
    EXPECT_EQ(hex({u.sense.begin(), u.sense.begin() + 8}), "700005000000000a");
    EXPECT_TRUE(u.guards_intact());

    // Full sense, decoded by sg_decode_sense.
    Request v({0xC1, 0, 0, 0, 0, 0}, 0);
    v.run(dev);
    EXPECT_EQ(v.cmd.rqresid, 64 - 18);
    std::string out = simtest::run("sg_decode_sense " + simtest::spaced_hex({v.sense.begin(), v.sense.begin() + 18}) + " 2>&1");
    EXPECT_NE(out.find("Illegal Request"), std::string::npos) << out;
    EXPECT_NE(out.find("Invalid command operation code"), std::string::npos) << out;

    // Autosense consumed the sense: REQUEST SENSE now says NO SENSE.
    Request rs({0x03, 0, 0, 0, 18, 0}, 18);
    rs.run(dev);
    EXPECT_EQ(hex(rs.data()), "70000000000000" "0a" "00000000" "0000" "00000000");
    // CDB lengths outside 1..16 are refused, not read.
    Request z({}, 0);
    z.run(dev);
    EXPECT_EQ(z.cmd.status, 2);
}

TEST(SimDeviceFaults, StatusSenseAndTransport)
{
    struct Case {
        Fault fault;
        Outcome outcome;
        uint8_t status;
        int err;
        const char *sense; // first 14 bytes, or "" for none
    } cases[] = {
        {{FaultKind::CheckCondition, -1, -1, {0x06, 0x29, 0x00}, 0}, Outcome::Delivered, 2, 0,
         "70000600000000" "0a" "00000000" "2900"},
        {{FaultKind::CheckCondition, -1, -1, {0x02, 0x04, 0x03}, 0}, Outcome::Delivered, 2, 0,
         "70000200000000" "0a" "00000000" "0403"},
        {{FaultKind::Busy, -1, -1, {}, 0}, Outcome::Delivered, 0x08, 0, ""},
        {{FaultKind::ReservationConflict, -1, -1, {}, 0}, Outcome::Delivered, 0x18, 0, ""},
        {{FaultKind::Timeout, -1, -1, {}, 0}, Outcome::TimedOut, 0, ETIMEDOUT, ""},
        {{FaultKind::NoAnswer, -1, -1, {}, 0}, Outcome::NoAnswer, 0, EIO, ""},
    };
    for (const Case &c : cases) {
        SimDevice dev(simcore::make_disk(small_disk()));
        dev.add_fault(c.fault);
        Request r(inquiry_cdb(false, 0, 96), 96);
        r.run(dev);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.cmd.status, c.status);
        EXPECT_EQ(r.cmd.err, c.err);
        EXPECT_EQ(r.got(), 0u);
        if (*c.sense) {
            EXPECT_EQ(hex({r.sense.begin(), r.sense.begin() + 14}), c.sense);
            EXPECT_EQ(r.cmd.rqstatus, 0);
        } else {
            EXPECT_EQ(r.cmd.rqstatus, 0xFF);
        }
        // The same through the in-process entry point.
        plat_uscsi_cmd cmd{};
        cmd.cdb[0] = 0;
        cmd.cdblen = 6;
        int rc = SimDevice::plat_fn(&dev, &cmd);
        EXPECT_EQ(rc, c.outcome == Outcome::Delivered ? 0 : -1);
        EXPECT_EQ(cmd.err, c.err);
    }
}

TEST(SimDeviceFaults, ShortTransferCountAndOpcode)
{
    SimDevice dev(simcore::make_disk(small_disk()));
    Fault s{FaultKind::ShortTransfer, 0x12, 1, {}, 10};
    dev.add_fault(s);
    Request a(inquiry_cdb(false, 0, 96), 96);
    a.run(dev);
    EXPECT_EQ(a.cmd.status, 0);
    EXPECT_EQ(a.got(), 86u);
    EXPECT_EQ(a.cmd.resid, 10u);
    Request b(inquiry_cdb(false, 0, 96), 96);
    b.run(dev); // the fault was for one command
    EXPECT_EQ(b.got(), 96u);

    // A fault on READ CAPACITY leaves INQUIRY alone, and goes after two hits.
    dev.add_fault({FaultKind::Busy, 0x25, 2, {}, 0});
    Request i(inquiry_cdb(false, 0, 96), 96);
    EXPECT_EQ(i.run(dev).cmd.status, 0);
    Request rc({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    EXPECT_EQ(rc.run(dev).cmd.status, 8);
    EXPECT_EQ(rc.run(dev).cmd.status, 8);
    EXPECT_EQ(rc.run(dev).cmd.status, 0);
    dev.add_fault({FaultKind::Busy, -1, -1, {}, 0});
    EXPECT_EQ(i.run(dev).cmd.status, 8);
    dev.clear_faults();
    EXPECT_EQ(i.run(dev).cmd.status, 0);
}

/* An array model that keeps what was written and reads it back. */
class EchoArray : public simcore::ArrayModel {
public:
    std::vector<uint8_t> last;
    std::vector<uint8_t> last_cdb;
    simcore::ArrayReply write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) override
    {
        last.assign(data, data + len);
        last_cdb.assign(cdb, cdb + cdblen);
        return {};
    }
    simcore::ArrayReply read_buffer(const uint8_t *, size_t, uint8_t *data, size_t len) override
    {
        simcore::ArrayReply r;
        r.count = std::min(len, last.size()) + 100; // claims more than fits: must be clipped
        memcpy(data, last.data(), std::min(len, last.size()));
        return r;
    }
};

TEST(SimDeviceGatekeeper, BuffersReachTheArrayModel)
{
    simcore::ZelmArray arr;
    simcore::ZelmDevice gk;
    gk.gatekeeper = true;
    gk.blocks = 5760;
    auto echo = std::make_shared<EchoArray>();
    SimDevice dev(simcore::make_zelm_device(arr, gk), echo);

    // WRITE BUFFER mode 1, buffer id 0x5D, length 8 in bytes 6-8 (of a 12-byte buffer).
    Request w({0x3B, 0x01, 0x5D, 0, 0, 0, 0, 0, 8, 0}, 12);
    w.flags = PLAT_USCSI_WRITE | PLAT_USCSI_RQENABLE;
    w.out = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    w.run(dev);
    EXPECT_EQ(w.cmd.status, 0);
    EXPECT_EQ(hex(echo->last), "0102030405060708");
    EXPECT_EQ(hex(echo->last_cdb), "3b015d00000000000800");
    EXPECT_EQ(w.cmd.resid, 4u);

    Request r({0x3C, 0x01, 0x5D, 0, 0, 0, 0, 0, 6, 0}, 16);
    r.run(dev);
    EXPECT_EQ(r.cmd.status, 0);
    EXPECT_EQ(hex(r.data()), "010203040506");
    EXPECT_TRUE(r.guards_intact());

    // The default model refuses; a device that is no gatekeeper does not know the opcodes.
    SimDevice plain_gk(simcore::make_zelm_device(arr, gk));
    Request d({0x3C, 0x01, 0x5D, 0, 0, 0, 0, 0, 6, 0}, 16);
    d.run(plain_gk);
    EXPECT_EQ(d.cmd.status, 2);
    EXPECT_EQ(d.key(), 0x05);
    EXPECT_EQ(d.asc(), 0x24);
    gk.gatekeeper = false;
    SimDevice not_gk(simcore::make_zelm_device(arr, gk), echo);
    Request n({0x3B, 0x01, 0x5D, 0, 0, 0, 0, 0, 8, 0}, 8);
    n.flags = PLAT_USCSI_WRITE | PLAT_USCSI_RQENABLE;
    n.run(not_gk);
    EXPECT_EQ(n.cmd.status, 2);
    EXPECT_EQ(n.asc(), 0x20);
}

} // namespace
