// The pass-through record: in-process models, the SG_IO field map through an
// injected ioctl, and SG_IO on a real SCSI node when there is one.
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <scsi/sg.h>
#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

// A small disk model: INQUIRY answers 36 bytes, TEST UNIT READY answers
// NOT READY sense, WRITE BUFFER keeps the data, opcode 0xEE fails in transport.
struct disk_model {
    // Each WRITE BUFFER replaces the earlier content, so this holds the last payload only.
    std::vector<uint8_t> written;
    // Counts every arrival, failing opcodes included, so an unchanged count proves that a record
    // was refused before it got here.
    int calls = 0;
};

// Byte 4 is the additional length: 31 bytes follow the first five, which gives the 36 of the
// array.
const uint8_t k_inquiry[36] = {0x00, 0x00, 0x05, 0x02, 31,  0,   0,   0,   'P', 'L', 'A', 'T', ' ', ' ',
                               ' ',  ' ',  'M',  'O',  'D', 'E', 'L', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                               ' ',  ' ',  ' ',  ' ',  '0', '0', '0', '1'};
// Fixed-format sense: byte 2 holds the key, and the 10 in byte 7 counts the bytes after the first
// eight, so 8 + 10 = 18.
const uint8_t k_not_ready[18] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01, 0, 0, 0, 0};

// Return 0 means the command ran, even when its SCSI status is bad; -1 with c->err set means that
// it never completed. The tests expect plat_uscsi to keep the two apart in the same way.
int disk_fn(void *ctx, struct plat_uscsi_cmd *c)
{
    auto *m = static_cast<disk_model *>(ctx);
    ++m->calls;
    switch (c->cdb[0]) {
    case 0x12: {
        // A short buffer gets a cut answer. With buflen 96, n is 36 and resid becomes 60; with
        // buflen 10, n is 10 and resid is 0.
        size_t n = c->buflen < sizeof k_inquiry ? c->buflen : sizeof k_inquiry;
        memcpy(c->bufaddr, k_inquiry, n);
        c->resid = c->buflen - n;
        plat_uscsi_set_status(c, PLAT_STATUS_GOOD, nullptr, 0);
        return 0;
    }
    case 0x00:
        // All 18 bytes are handed over whatever the caller's rqlen is. Cutting them to size is the
        // library's work, which the sense cases below check.
        plat_uscsi_set_status(c, PLAT_STATUS_CHECK_CONDITION, k_not_ready, sizeof k_not_ready);
        return 0;
    case 0x3B:
        m->written.assign(static_cast<uint8_t *>(c->bufaddr), static_cast<uint8_t *>(c->bufaddr) + c->buflen);
        c->resid = 0;
        plat_uscsi_set_status(c, PLAT_STATUS_GOOD, nullptr, 0);
        return 0;
    default:
        // Any opcode without a case ends here; 0xEE is just the one the test sends.
        c->err = ETIMEDOUT;
        return -1;
    }
}

struct cmd_buf {
    plat_uscsi_cmd cmd{};
    std::vector<uint8_t> data;
    uint8_t sense[PLAT_USCSI_MAX_SENSE];
    // The record points into this object's own vector and sense array, so the object must outlive
    // the command and must not be copied. The CDB list has to fit cmd.cdb, because the copy has no
    // bound of its own.
    cmd_buf(std::initializer_list<uint8_t> cdb, size_t len, int flags, uint8_t rqlen = 32)
        : data(len, 0xAA)
    {
        // The checks for bytes left untouched after the copied sense compare with zero, so the
        // array must start cleared.
        memset(sense, 0, sizeof sense);
        std::copy(cdb.begin(), cdb.end(), cmd.cdb);
        cmd.cdblen = static_cast<uint8_t>(cdb.size());
        cmd.flags = flags;
        cmd.bufaddr = len > 0 ? data.data() : nullptr;
        cmd.buflen = len;
        cmd.rqbuf = sense;
        cmd.rqlen = rqlen;
    }
};

class PlatModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The model has to be attached before the open, since the path is looked up there. The
        // library gets a plain pointer to model_, which stays valid because TearDown detaches
        // before the fixture goes away.
        ASSERT_EQ(plat_attach_device("/dev/rdsk/c5t0d0s2", disk_fn, &model_), 0);
        h_ = plat_node_open("/dev/rdsk/c5t0d0s2", O_RDONLY);
        ASSERT_GE(h_, 0);
    }
    void TearDown() override
    {
        plat_node_close(h_);
        plat_detach_all_devices();
    }
    disk_model model_;
    int h_ = -1;
};

TEST_F(PlatModel, DataStatusSenseAndResidualRoundTrip)
{
    EXPECT_EQ(plat_node_kind(h_), PLAT_NODE_MODEL);
    cmd_buf inq({0x12, 0, 0, 0, 96, 0}, 96, PLAT_USCSI_READ | PLAT_USCSI_RQENABLE);
    ASSERT_EQ(plat_uscsi(h_, &inq.cmd), 0);
    EXPECT_EQ(inq.cmd.status, PLAT_STATUS_GOOD);
    EXPECT_EQ(inq.cmd.resid, 60u);
    EXPECT_EQ(memcmp(inq.data.data(), k_inquiry, 36), 0);
    EXPECT_EQ(inq.cmd.rqstatus, 0xFF);
    // No sense came, so the residual is the whole rqlen of 32 and rqstatus stays at 0xFF.
    EXPECT_EQ(inq.cmd.rqresid, 32);

    // Sense goes to rqbuf with RQENABLE, cut to rqlen.
    struct {
        int flags;
        uint8_t rqlen;
        // The residual is rqlen less what was copied: 32 - 18 = 14, and 8 - 8 = 0 when the sense
        // is cut. Without RQENABLE nothing is copied and all 32 remain.
        uint8_t rqstatus, rqresid;
        size_t copied;
    } cases[] = {
        {PLAT_USCSI_RQENABLE, 32, 0, 14, 18},
        {PLAT_USCSI_RQENABLE, 8, 0, 0, 8},
        {0, 32, 0xFF, 32, 0},
    };
    for (const auto &c : cases) {
        cmd_buf tur({0, 0, 0, 0, 0, 0}, 0, c.flags, c.rqlen);
        ASSERT_EQ(plat_uscsi(h_, &tur.cmd), 0);
        EXPECT_EQ(tur.cmd.status, PLAT_STATUS_CHECK_CONDITION);
        EXPECT_EQ(tur.cmd.rqstatus, c.rqstatus);
        EXPECT_EQ(tur.cmd.rqresid, c.rqresid);
        // In the last row copied is 0 and this compares nothing. The next line does the work
        // there: sense[0] would be 0x70 if the sense had been stored.
        EXPECT_EQ(memcmp(tur.sense, k_not_ready, c.copied), 0);
        EXPECT_EQ(tur.sense[c.copied], 0) << "nothing past what was copied";
    }

    // Without PLAT_USCSI_READ a record that has a buffer sends it to the device.
    cmd_buf wb({0x3B, 0x02, 0, 0, 0, 0, 0, 0, 8, 0}, 8, 0);
    for (int i = 0; i < 8; ++i)
        wb.data[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(plat_uscsi(h_, &wb.cmd), 0);
    EXPECT_EQ(model_.written, std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(PlatModel, TransportFailuresAndBadRecords)
{
    cmd_buf odd({0xEE, 0, 0, 0, 0, 0}, 0, 0);
    errno = 0;
    EXPECT_EQ(plat_uscsi(h_, &odd.cmd), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(odd.cmd.err, ETIMEDOUT);

    // Taken after the 0xEE command, which did reach the model, so only the bad records that follow
    // are measured.
    int before = model_.calls;
    cmd_buf bad({0x12, 0, 0, 0, 36, 0}, 36, PLAT_USCSI_READ);
    // The record is otherwise valid, so each refusal comes from the one field changed. Lengths 0
    // and 17 lie just outside the accepted 1 to 16.
    bad.cmd.cdblen = 0;
    EXPECT_EQ(plat_uscsi(h_, &bad.cmd), -1);
    EXPECT_EQ(bad.cmd.err, EINVAL);
    bad.cmd.cdblen = 17;
    EXPECT_EQ(plat_uscsi(h_, &bad.cmd), -1);
    // The length is made valid again first, so that the null buffer with buflen 36 is the only
    // fault left.
    bad.cmd.cdblen = 6;
    bad.cmd.bufaddr = nullptr;
    EXPECT_EQ(plat_uscsi(h_, &bad.cmd), -1);
    EXPECT_EQ(model_.calls, before) << "a bad record never reaches the device";
    EXPECT_EQ(plat_uscsi(h_ + 1000, &odd.cmd), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(plat_uscsi(h_, nullptr), -1);

    // A detached model fails the open handle, not the process.
    plat_detach_device("/dev/rdsk/c5t0d0s2");
    cmd_buf inq({0x12, 0, 0, 0, 36, 0}, 36, PLAT_USCSI_READ);
    EXPECT_EQ(plat_uscsi(h_, &inq.cmd), -1);
    EXPECT_EQ(inq.cmd.err, ENXIO);
    EXPECT_EQ(plat_node_open("/dev/rdsk/c5t0d0s2", O_RDONLY), -1);
    EXPECT_EQ(plat_node_close(h_ + 1000), -1);
}

// ---- SG_IO ----

struct sg_seen {
    int calls = 0;
    unsigned long request = 0;
    // A copy by value, taken as the call enters. Its pointers still lead to the caller's memory,
    // so the CDB and outgoing data are copied separately below.
    sg_io_hdr_t hdr{};
    std::vector<uint8_t> cdb, data_out;
    // what the "device" answers
    unsigned char status = 0;
    int resid = 0;
    unsigned short host_status = 0, driver_status = 0;
    std::vector<uint8_t> sense, data_in;
    int fail_errno = 0;
};
// The ioctl hook has no context argument, so the fake and the tests share this global. It keeps
// its values between commands until it is assigned afresh.
sg_seen g_sg;

int fake_ioctl(int, unsigned long request, void *arg)
{
    ++g_sg.calls;
    g_sg.request = request;
    auto *h = static_cast<sg_io_hdr_t *>(arg);
    // Must come before the outputs are written, so the tests see the header exactly as plat_uscsi
    // filled it.
    g_sg.hdr = *h;
    g_sg.cdb.assign(h->cmdp, h->cmdp + h->cmd_len);
    if (h->dxfer_direction == SG_DXFER_TO_DEV)
        g_sg.data_out.assign(static_cast<uint8_t *>(h->dxferp), static_cast<uint8_t *>(h->dxferp) + h->dxfer_len);
    // The request is already recorded here, but none of the header's output fields are touched, as
    // with an ioctl that fails outright.
    if (g_sg.fail_errno != 0) {
        errno = g_sg.fail_errno;
        return -1;
    }
    if (h->dxfer_direction == SG_DXFER_FROM_DEV && !g_sg.data_in.empty())
        memcpy(h->dxferp, g_sg.data_in.data(), std::min<size_t>(g_sg.data_in.size(), h->dxfer_len));
    // Sense is limited to the room the caller offered, and sb_len_wr reports the count actually
    // written.
    size_t sl = std::min<size_t>(g_sg.sense.size(), h->mx_sb_len);
    if (sl > 0)
        memcpy(h->sbp, g_sg.sense.data(), sl);
    h->sb_len_wr = static_cast<unsigned char>(sl);
    h->status = g_sg.status;
    h->resid = g_sg.resid;
    h->host_status = g_sg.host_status;
    h->driver_status = g_sg.driver_status;
    return 0;
}

class PlatSg : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an earlier test scripted or recorded before the fake can be called.
        g_sg = sg_seen();
        plat_set_sg_ioctl(fake_ioctl);
        h_ = plat_node_open("/dev/null", O_RDONLY); // a character node: driven by SG_IO
        ASSERT_GE(h_, 0);
        ASSERT_EQ(plat_node_kind(h_), PLAT_NODE_SG);
    }
    void TearDown() override
    {
        plat_node_close(h_);
        // Without this the fake would go on answering in later tests, PlatSgReal among them.
        plat_set_sg_ioctl(nullptr);
    }
    int h_ = -1;
};

TEST_F(PlatSg, FieldsMapBothWays)
{
    // A unit serial number page: page code 0x80, length 8 in byte 3, then the serial from byte 4.
    // These 12 bytes out of 256 leave the residual of 244 set next.
    g_sg.data_in = {0x00, 0x80, 0x00, 0x08, 'S', 'N', '1', '2', '3', '4', '5', '6'};
    g_sg.resid = 244;
    cmd_buf vpd({0x12, 0x01, 0x80, 0x01, 0x00, 0x00}, 256, PLAT_USCSI_READ | PLAT_USCSI_RQENABLE);
    vpd.cmd.timeout = 7;
    ASSERT_EQ(plat_uscsi(h_, &vpd.cmd), 0);
    EXPECT_EQ(g_sg.request, static_cast<unsigned long>(SG_IO));
    EXPECT_EQ(g_sg.hdr.interface_id, 'S');
    EXPECT_EQ(g_sg.hdr.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(g_sg.cdb, std::vector<uint8_t>({0x12, 0x01, 0x80, 0x01, 0x00, 0x00}));
    EXPECT_EQ(g_sg.hdr.dxfer_len, 256u);
    EXPECT_EQ(g_sg.hdr.dxferp, vpd.data.data());
    // The record counts seconds and the SG_IO header milliseconds: 7 * 1000.
    EXPECT_EQ(g_sg.hdr.timeout, 7000u);
    EXPECT_GE(g_sg.hdr.mx_sb_len, 18);
    EXPECT_EQ(vpd.cmd.status, 0);
    EXPECT_EQ(vpd.cmd.resid, 244u);
    EXPECT_EQ(vpd.data[4], 'S');

    cmd_buf wb({0x3B, 0x02, 0, 0, 0, 0, 0, 0, 4, 0}, 4, 0);
    wb.data = {9, 8, 7, 6};
    // Assigning the vector may move its storage, so the pointer is taken again.
    wb.cmd.bufaddr = wb.data.data();
    ASSERT_EQ(plat_uscsi(h_, &wb.cmd), 0);
    EXPECT_EQ(g_sg.hdr.dxfer_direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(g_sg.data_out, std::vector<uint8_t>({9, 8, 7, 6}));
    EXPECT_EQ(g_sg.hdr.timeout, 120000u) << "time-out 0 takes the default";

    g_sg.status = 0x02;
    // This driver status accompanies sense data and must not count as a transport failure, unlike
    // 0x06 and 0x04 in the table of the next test.
    g_sg.driver_status = 0x08;
    g_sg.sense.assign(k_not_ready, k_not_ready + sizeof k_not_ready);
    cmd_buf tur({0, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE);
    ASSERT_EQ(plat_uscsi(h_, &tur.cmd), 0);
    EXPECT_EQ(g_sg.hdr.dxfer_direction, SG_DXFER_NONE);
    EXPECT_EQ(tur.cmd.status, PLAT_STATUS_CHECK_CONDITION);
    EXPECT_EQ(tur.cmd.rqstatus, 0);
    EXPECT_EQ(tur.cmd.rqresid, 32 - 18);
    EXPECT_EQ(memcmp(tur.sense, k_not_ready, 18), 0);

    // Drops the old sense. The reused tur record still has rqstatus 0 from the last call, so 0xFF
    // below shows that plat_uscsi sets the field anew.
    g_sg = sg_seen();
    g_sg.status = PLAT_STATUS_RESERVATION_CONFLICT;
    ASSERT_EQ(plat_uscsi(h_, &tur.cmd), 0);
    EXPECT_EQ(tur.cmd.status, PLAT_STATUS_RESERVATION_CONFLICT);
    EXPECT_EQ(tur.cmd.rqstatus, 0xFF);
}

TEST_F(PlatSg, TransportErrorsMapToErrno)
{
    struct {
        // Each row sets one failure source. Host and driver codes are translated, while an errno
        // from the ioctl itself passes through unchanged.
        unsigned short host, driver;
        int fail;
        int err;
    } cases[] = {
        {0x01, 0, 0, ENXIO},     {0x02, 0, 0, EBUSY}, {0x03, 0, 0, ETIMEDOUT}, {0x04, 0, 0, ENXIO},
        {0x07, 0, 0, EIO},       {0, 0x06, 0, ETIMEDOUT}, {0, 0x04, 0, EIO},   {0, 0, EPERM, EPERM},
        {0, 0, EINVAL, EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.host << "/" << c.driver << "/" << c.fail);
        g_sg = sg_seen();
        g_sg.host_status = c.host;
        g_sg.driver_status = c.driver;
        g_sg.fail_errno = c.fail;
        cmd_buf inq({0x12, 0, 0, 0, 36, 0}, 36, PLAT_USCSI_READ);
        errno = 0;
        EXPECT_EQ(plat_uscsi(h_, &inq.cmd), -1);
        EXPECT_EQ(inq.cmd.err, c.err);
        EXPECT_EQ(errno, c.err);
    }
}

TEST_F(PlatSg, RootLinkToARealNode)
{
    plat_test::temp_root r;
    r.link("/dev/rdsk/c0t0d0s2", "/dev/full"); // the root has no /dev/full: the host's node
    r.on();
    int h = plat_node_open("/dev/rdsk/c0t0d0s2", O_RDONLY);
    ASSERT_GE(h, 0) << strerror(errno);
    EXPECT_EQ(plat_node_kind(h), PLAT_NODE_SG);
    g_sg.data_in = {0, 0, 5, 2};
    cmd_buf inq({0x12, 0, 0, 0, 4, 0}, 4, PLAT_USCSI_READ);
    ASSERT_EQ(plat_uscsi(h, &inq.cmd), 0);
    EXPECT_EQ(inq.data[2], 5);
    // SetUp cleared the counter before both opens, so a count of 1 also shows that opening a node
    // sends no command.
    EXPECT_EQ(g_sg.calls, 1);
    plat_node_close(h);
}

TEST(PlatSgReal, InquiryOnARealScsiNode)
{
    glob_t g;
    std::string node;
    // The path belongs to the glob result, so it is copied into the string before globfree.
    if (glob("/dev/sg[0-9]*", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        node = g.gl_pathv[0];
    globfree(&g);
    if (node.empty())
        GTEST_SKIP() << "no SCSI generic node on this machine";
    int h = plat_node_open(node.c_str(), O_RDONLY);
    ASSERT_GE(h, 0) << strerror(errno);
    cmd_buf inq({0x12, 0, 0, 0, 96, 0}, 96, PLAT_USCSI_READ | PLAT_USCSI_RQENABLE);
    ASSERT_EQ(plat_uscsi(h, &inq.cmd), 0) << strerror(inq.cmd.err);
    EXPECT_EQ(inq.cmd.status, PLAT_STATUS_GOOD);
    // A residual of at most 60 means that at least the 36 standard INQUIRY bytes arrived.
    EXPECT_LE(inq.cmd.resid, 96u - 36u);
    plat_node_close(h);
}

TEST(PlatNodeOpen, KindsOfPaths)
{
    plat_test::temp_root r;
    r.write("/dev/rdsk/plainfile", "not a node\n");
    r.on();
    errno = 0;
    EXPECT_EQ(plat_node_open("/dev/rdsk/plainfile", O_RDONLY), -1);
    // The file exists but is no device, which gives ENXIO; a missing path gives ENOENT below.
    EXPECT_EQ(errno, ENXIO);
    errno = 0;
    EXPECT_EQ(plat_node_open("/dev/rdsk/missing", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(plat_node_open(nullptr, O_RDONLY), -1);
}

} // namespace
