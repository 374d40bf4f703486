// The device list over real iSCSI LUNs: tgtd on loopback with two
// file-backed LUNs reached through iscsi:// node files under /dev/rdsk of an
// emulated root. Vendor, product, revision and serial of each record are
// checked against what libiscsi's iscsi-inq prints for the same LUN.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "devlist_test_util.h"
#include "emu_root.h"
#include "tgt_fixture.h"

namespace {

using inqsupport::add_iscsi_rdsk;
using inqsupport::on_path;
using inqsupport::run;
using inqsupport::value_of;

struct Lun {
    int lun;
    const char *vendor, *product, *rev, *serial;
};
const Lun kLuns[] = {
    {1, "DLISTV", "LUNONE", "0042", "SN1A2B3C"},
    {2, "DLISTW", "LUNTWO", "0108", "SN9Z8Y"},
};

TEST(DeviceListTgt, RecordsAgreeWithIscsiInq)
{
    if (!on_path("tgtd") || !on_path("tgtadm") || !on_path("iscsi-inq"))
        GTEST_SKIP() << "tgt or libiscsi-bin is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "tgtd needs root for its control socket";
    devtest::init_library();

    const inqsupport::TempDir tmp("devlist-tgt-");
    const std::string &dir = tmp.path();
    inqsupport::TgtDaemon tgt;
    ASSERT_EQ(tgt.start(dir), "");
    const std::string iqn = "iqn.2026-12.org.inquiry:devlist-test";
    ASSERT_EQ(tgt.new_target(1, iqn), 0);
    for (const Lun &l : kLuns) {
        std::string img = dir + "/lun" + std::to_string(l.lun) + ".img";
        std::ofstream(img).close();
        ASSERT_EQ(truncate(img.c_str(), 16 << 20), 0);
        std::string ln = std::to_string(l.lun);
        ASSERT_EQ(tgt.new_lun(1, l.lun, img), 0);
        std::string params = std::string("vendor_id=") + l.vendor + ",product_id=" + l.product +
                             ",product_rev=" + l.rev + ",scsi_sn=" + l.serial;
        ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "update", "--tid", "1", "--lun", ln, "--params", params}),
                  0);
    }
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "bind", "--tid", "1", "--initiator-address", "127.0.0.1"}), 0);

    const std::string root = dir + "/root";
    const std::string base = "iscsi://127.0.0.1:" + std::to_string(tgt.port()) + "/" + iqn + "/";
    for (const Lun &l : kLuns)
        add_iscsi_rdsk(root, l.lun, base + std::to_string(l.lun));
    inqsupport::HostRoot host(root);
    {
        devtest::List list;
        t_zub_devicelist_options o{};
        o.query_scan_dir = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&list.hdr, &o), 0);
        ASSERT_EQ(list.hdr.count, 2);
        for (const Lun &l : kLuns) {
            SCOPED_TRACE(l.lun);
            const T_ZUB_DEVICE *d = list.find("/dev/rdsk/c7t" + std::to_string(l.lun) + "d0s2");
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->inquiry_status, 1);
            std::string inq, p80;
            const std::string url = base + std::to_string(l.lun);
            ASSERT_EQ(run({"iscsi-inq", url}, &inq), 0);
            ASSERT_EQ(run({"iscsi-inq", "-e", "1", "-c", "128", url}, &p80), 0);
            const char *data = reinterpret_cast<const char *>(d->inquiry_data->data);
            EXPECT_EQ(std::string(data + 8, 8), value_of(inq, "Vendor"));
            EXPECT_EQ(std::string(data + 16, 16), value_of(inq, "Product"));
            EXPECT_EQ(std::string(data + 32, 4), value_of(inq, "Revision"));
            // page 0x80 holds the serial right-aligned; the leading blanks are padding
            std::string serial = value_of(p80, "Unit Serial Number");
            ASSERT_GE(serial.size(), 2u);
            serial = serial.substr(1, serial.size() - 2);
            serial.erase(0, serial.find_first_not_of(' '));
            EXPECT_EQ(std::string(d->short_serial), serial);
            EXPECT_EQ(serial, l.serial);
            EXPECT_EQ(d->capacity_state, 1);
            EXPECT_EQ(d->num_blocks, (16u << 20) / 512);
            EXPECT_EQ(d->btl_valid, ZUB_BTL_BUS | ZUB_BTL_TARGET | ZUB_BTL_LUN);
            EXPECT_EQ(d->target, l.lun);
        }
    }
    host.off();
    tgt.stop();
}

} // namespace
