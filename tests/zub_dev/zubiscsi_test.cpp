// An iSCSI LUN of a real tgt target (tgtd on loopback, reached through an
// iscsi:// node file in an emulated root) opens and reads like a simulated
// disk. The LUN's texts and size are set with tgtadm, so they are the oracle.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "emu_root.h"
#include "tgt_fixture.h"
#include "zubdev_test_util.h"

using namespace zubdev;

namespace {

using inqsupport::on_path;

// Opens a logical unit of a real iSCSI target and checks the record against the texts and size
// configured with tgtadm. The target must be running, with its unit created, named and bound to
// the loopback address, before the node file is added to the emulated root and the device is
// opened. The test is skipped when the tgt programs are missing or the user is not root.
TEST(IscsiLun, OpensAndReadsLikeASimulatedDisk)
{
    if (!on_path("tgtd") || !on_path("tgtadm"))
        GTEST_SKIP() << "tgtd (Debian tgt) is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "tgtd needs root for its control socket";
    init_library();
    const inqsupport::TempDir tmp("zubdev-tgt-");
    const std::string &dir = tmp.path();

    inqsupport::TgtDaemon tgt;
    // start() returns a text that is empty on success, so a failure prints its reason.
    ASSERT_EQ(tgt.start(dir), "");
    const std::string iqn = "iqn.2026-12.org.inquiry:zubdev-test";
    ASSERT_EQ(tgt.new_target(1, iqn), 0);
    const std::string img = dir + "/lun1.img";
    { std::ofstream(img) << ""; }
    // truncate needs an existing file, hence the empty one created above. 64 << 20 is 67108864
    // bytes, which gives 131072 blocks of 512 and 65536 KB below.
    ASSERT_EQ(truncate(img.c_str(), 64 << 20), 0);
    ASSERT_EQ(tgt.new_lun(1, 1, img), 0);
    ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "update", "--tid", "1", "--lun", "1", "--params",
                       "vendor_id=ZUBDEV,product_id=TGTDISK,product_rev=0077,scsi_sn=ZSN0042"}),
              0);
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "bind", "--tid", "1", "--initiator-address", "127.0.0.1"}), 0);

    const std::string root = dir + "/root";
    inqsupport::add_iscsi_rdsk(root, 1, "iscsi://127.0.0.1:" + std::to_string(tgt.port()) + "/" + iqn + "/1");
    inqsupport::HostRoot host(root);

    DevicePtr d = new_device("/dev/rdsk/c7t1d0s2");
    int rc = ZUB_open_device(d.get(), nullptr);
    // The result is checked only after the emulated root is switched off, so a failed assertion
    // cannot leave the test with it still on. The later commands use the descriptor already open.
    host.off();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(plat_node_kind(d->fid), PLAT_NODE_ISCSI);
    EXPECT_EQ(d->inquiry_status, 1);
    const unsigned char *inq = d->inquiry_data->data;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 8, 8), "ZUBDEV  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 16, 16), "TGTDISK         ");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 32, 4), "0077");
    // Byte 4 counts the bytes that follow it, so the full answer is that value plus 5, limited to
    // the buffer. Everything after it must be zero.
    size_t got = std::min<size_t>(inq[4] + 5u, ZUB_INQUIRY_BUFFER_SIZE);
    for (size_t i = got; i < ZUB_INQUIRY_BUFFER_SIZE; ++i)
        ASSERT_EQ(inq[i], 0) << i;
    EXPECT_EQ(d->capacity_state, 1);
    EXPECT_EQ(d->num_blocks, uint64_t{64 << 20} / 512);
    EXPECT_EQ(d->block_size, 512);
    EXPECT_EQ(d->capacity_kb, 64 * 1024);
    EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP);

    unsigned char page[260];
    ASSERT_EQ(ZUB_get_inq_evpd_page(d.get(), 0x80, page, sizeof page), 0);
    // The length byte is at most 255, and with the 4-byte header that stays within the 260-byte
    // buffer.
    std::string serial(reinterpret_cast<char *>(page) + 4, page[3]);
    EXPECT_NE(serial.find("ZSN0042"), std::string::npos) << serial;
    EXPECT_EQ(ZUB_scsi_test_unit_ready(d.get(), nullptr), 0);
    EXPECT_EQ(ZUB_close_device(d.get(), nullptr), 0);
    tgt.stop();
}

} // namespace
