// A real iSCSI peer: tgtd on loopback with two file-backed LUNs, reached
// through iscsi:// node files in an emulated root. What plat_uscsi returns is
// checked against what libiscsi's own tools (iscsi-inq, iscsi-readcapacity16)
// print for the same LUNs, and against the backing files.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "plat_test_util.h"
#include "tgt_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

using inqsupport::first;
using inqsupport::free_loopback_port;
using inqsupport::key_values;
using inqsupport::on_path;
using inqsupport::run;
using inqsupport::TgtDaemon;

struct lun_setup {
    int lun;
    const char *vendor, *product, *rev, *serial, *scsi_id;
};

const lun_setup k_luns[] = {
    {1, "PLATV", "DISKONE", "0042", "SN1A2B3C", "PLATID-ONE"},
    {2, "PLATW", "DISKTWO", "0108", "SN9Z8Y", "PLATID-TWO"},
};
const unsigned k_mb[] = {64, 32}; // LUN sizes in MiB

struct cmd_buf {
    plat_uscsi_cmd cmd{};
    bytes data;
    uint8_t sense[64]{};
    cmd_buf(std::initializer_list<uint8_t> cdb, size_t len, int flags) : data(len, 0)
    {
        std::copy(cdb.begin(), cdb.end(), cmd.cdb);
        cmd.cdblen = static_cast<uint8_t>(cdb.size());
        cmd.flags = flags | PLAT_USCSI_RQENABLE;
        cmd.bufaddr = len > 0 ? data.data() : nullptr;
        cmd.buflen = len;
        cmd.rqbuf = sense;
        cmd.rqlen = sizeof sense;
        cmd.timeout = 10;
    }
    std::string text(size_t off, size_t n) const { return std::string(data.begin() + off, data.begin() + off + n); }
};

uint64_t be(const bytes &b, size_t off, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | b[off + i];
    return v;
}

std::string pad(const char *s, size_t n)
{
    std::string t = s;
    t.resize(n, ' ');
    return t;
}

TEST(PlatIscsiTgt, InquiryVpdAndCapacityMatchLibiscsiTools)
{
    if (!on_path("tgtd") || !on_path("tgtadm"))
        GTEST_SKIP() << "tgtd (Debian tgt) is not installed";
    if (!on_path("iscsi-inq") || !on_path("iscsi-readcapacity16"))
        GTEST_SKIP() << "libiscsi-bin is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "tgtd needs root for its control socket";

    plat_test::temp_root r;
    TgtDaemon tgt;
    std::string why = tgt.start(r.dir());
    ASSERT_EQ(why, "");
    const std::string iqn = "iqn.2026-12.org.inquiry:plat-test";
    ASSERT_EQ(tgt.new_target(1, iqn), 0);
    for (size_t i = 0; i < 2; ++i) {
        const lun_setup &l = k_luns[i];
        std::string img = r.at("/lun" + std::to_string(l.lun) + ".img");
        {
            // Block 0 holds a pattern the READ checks.
            std::string block0(512, '\0');
            for (size_t b = 0; b < 512; ++b)
                block0[b] = static_cast<char>((b * 7 + l.lun) & 0xFF);
            r.write("/lun" + std::to_string(l.lun) + ".img", block0);
            ASSERT_EQ(truncate(img.c_str(), static_cast<off_t>(k_mb[i]) << 20), 0);
        }
        std::string ln = std::to_string(l.lun);
        ASSERT_EQ(tgt.new_lun(1, l.lun, img), 0);
        std::string params = std::string("vendor_id=") + l.vendor + ",product_id=" + l.product +
                             ",product_rev=" + l.rev + ",scsi_sn=" + l.serial + ",scsi_id=" + l.scsi_id;
        ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "update", "--tid", "1", "--lun", ln, "--params", params}),
                  0);
    }
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "bind", "--tid", "1", "--initiator-address", "127.0.0.1"}), 0);

    const std::string base = "iscsi://127.0.0.1:" + std::to_string(tgt.port()) + "/" + iqn + "/";
    r.write("/devices/iscsi/disk@1:c,raw", base + "1\n");
    r.write("/devices/iscsi/disk@2:c,raw", base + "2\n");
    r.link("/dev/rdsk/c7t1d0s2", "../../devices/iscsi/disk@1:c,raw");
    r.link("/dev/rdsk/c7t2d0s2", "../../devices/iscsi/disk@2:c,raw");
    r.on();

    for (size_t i = 0; i < 2; ++i) {
        const lun_setup &l = k_luns[i];
        SCOPED_TRACE(l.lun);
        const std::string url = base + std::to_string(l.lun);
        int h = plat_node_open(("/dev/rdsk/c7t" + std::to_string(l.lun) + "d0s2").c_str(), O_RDONLY);
        ASSERT_GE(h, 0) << strerror(errno);
        EXPECT_EQ(plat_node_kind(h), PLAT_NODE_ISCSI);

        // Standard INQUIRY
        std::string out;
        ASSERT_EQ(run({"iscsi-inq", url}, &out), 0);
        auto kv = key_values(out);
        cmd_buf inq({0x12, 0, 0, 0, 96, 0}, 96, PLAT_USCSI_READ);
        ASSERT_EQ(plat_uscsi(h, &inq.cmd), 0) << strerror(inq.cmd.err);
        ASSERT_EQ(inq.cmd.status, PLAT_STATUS_GOOD);
        size_t got = 96 - inq.cmd.resid;
        ASSERT_GE(got, 36u);
        EXPECT_EQ(got, std::min<size_t>(96, inq.data[4] + 5u));
        EXPECT_EQ(inq.text(8, 8), first(kv, "Vendor"));
        EXPECT_EQ(inq.text(16, 16), first(kv, "Product"));
        EXPECT_EQ(inq.text(32, 4), first(kv, "Revision"));
        EXPECT_EQ(inq.text(8, 8), pad(l.vendor, 8)); // as set with tgtadm
        EXPECT_EQ(inq.text(16, 16), pad(l.product, 16));
        EXPECT_EQ(inq.text(32, 4), l.rev);
        EXPECT_EQ(first(kv, "Version").substr(0, 1), std::to_string(inq.data[2]));
        EXPECT_EQ(first(kv, "HiSup"), std::to_string((inq.data[3] >> 4) & 1));
        EXPECT_EQ(first(kv, "CmdQue"), std::to_string((inq.data[7] >> 1) & 1));
        std::vector<std::string> descs;
        for (auto it = kv.lower_bound("Version Descriptor"); it != kv.upper_bound("Version Descriptor"); ++it)
            descs.push_back(it->second.substr(0, 4));
        std::vector<std::string> ours;
        for (size_t off = 58; off + 2 <= got && off < 74; off += 2) {
            uint64_t d = be(inq.data, off, 2);
            if (d == 0)
                continue;
            char hex[8];
            snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(d));
            ours.push_back(hex);
        }
        EXPECT_EQ(ours, descs);

        // VPD 0x80
        ASSERT_EQ(run({"iscsi-inq", "-e", "1", "-c", "128", url}, &out), 0);
        cmd_buf p80({0x12, 0x01, 0x80, 0, 255, 0}, 255, PLAT_USCSI_READ);
        ASSERT_EQ(plat_uscsi(h, &p80.cmd), 0);
        ASSERT_EQ(p80.cmd.status, PLAT_STATUS_GOOD);
        EXPECT_EQ(p80.data[1], 0x80);
        std::string serial = p80.text(4, p80.data[3]);
        EXPECT_EQ(first(key_values(out), "Unit Serial Number"), "[" + serial + "]");
        EXPECT_NE(serial.find(l.serial), std::string::npos);
        EXPECT_EQ(255 - p80.cmd.resid, 4u + p80.data[3]);

        // VPD 0x83: designator headers, and the text of the text designators
        ASSERT_EQ(run({"iscsi-inq", "-e", "1", "-c", "131", url}, &out), 0);
        cmd_buf p83({0x12, 0x01, 0x83, 0, 255, 0}, 255, PLAT_USCSI_READ);
        ASSERT_EQ(plat_uscsi(h, &p83.cmd), 0);
        ASSERT_EQ(p83.cmd.status, PLAT_STATUS_GOOD);
        EXPECT_EQ(p83.data[1], 0x83);
        // iscsi-inq lists the designators in its own order and prints text
        // designators up to the first NUL: compare them as sorted lists.
        size_t end = std::min<size_t>(4 + be(p83.data, 2, 2), 255 - p83.cmd.resid);
        std::vector<std::string> mine, texts;
        for (size_t off = 4; off + 4 <= end;) {
            size_t dl = p83.data[off + 3];
            ASSERT_LE(off + 4 + dl, end);
            unsigned cs = p83.data[off] & 0x0F, assoc = (p83.data[off + 1] >> 4) & 3, type = p83.data[off + 1] & 0x0F;
            std::ostringstream d;
            d << "cs=" << cs << " piv=" << (p83.data[off + 1] >> 7) << " assoc=" << assoc << " type=" << type;
            mine.push_back(d.str());
            if (cs == 2 || cs == 3) {
                std::string t = p83.text(off + 4, dl);
                texts.push_back("[" + t.substr(0, t.find('\0')) + "]");
            }
            off += 4 + dl;
        }
        ASSERT_FALSE(mine.empty());
        auto kv83 = key_values(out);
        auto all = [&kv83](const char *key) {
            std::vector<std::string> v;
            for (auto it = kv83.lower_bound(key); it != kv83.upper_bound(key); ++it)
                v.push_back(it->second);
            return v;
        };
        auto num = [](const std::string &s) { return s.substr(1, s.find(')') - 1); }; // "(2) ASCII" -> "2"
        std::vector<std::string> cs = all("Code Set"), piv = all("PIV"), as = all("Association"),
                                 ty = all("Designator Type"), des = all("Designator");
        ASSERT_EQ(cs.size(), mine.size());
        ASSERT_TRUE(piv.size() == cs.size() && as.size() == cs.size() && ty.size() == cs.size() &&
                    des.size() == cs.size());
        std::vector<std::string> theirs, their_texts;
        for (size_t d = 0; d < cs.size(); ++d) {
            theirs.push_back("cs=" + num(cs[d]) + " piv=" + piv[d] + " assoc=" + num(as[d]) + " type=" + num(ty[d]));
            if (num(cs[d]) == "2" || num(cs[d]) == "3")
                their_texts.push_back(des[d]);
        }
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        std::sort(texts.begin(), texts.end());
        std::sort(their_texts.begin(), their_texts.end());
        EXPECT_EQ(mine, theirs);
        EXPECT_EQ(texts, their_texts);
        bool has_id = false;
        for (const auto &t : texts)
            has_id = has_id || t.find(l.scsi_id) != std::string::npos;
        EXPECT_TRUE(has_id) << "the scsi_id set with tgtadm is in page 0x83";

        // READ CAPACITY(16)
        ASSERT_EQ(run({"iscsi-readcapacity16", url}, &out), 0);
        auto rc = key_values(out);
        cmd_buf cap({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32, PLAT_USCSI_READ);
        ASSERT_EQ(plat_uscsi(h, &cap.cmd), 0);
        ASSERT_EQ(cap.cmd.status, PLAT_STATUS_GOOD);
        EXPECT_EQ(std::to_string(be(cap.data, 0, 8)), first(rc, "RETURNED LOGICAL BLOCK ADDRESS"));
        EXPECT_EQ(std::to_string(be(cap.data, 8, 4)), first(rc, "LOGICAL BLOCK LENGTH IN BYTES"));
        EXPECT_EQ((be(cap.data, 0, 8) + 1) * be(cap.data, 8, 4), static_cast<uint64_t>(k_mb[i]) << 20);
        std::ostringstream prot;
        prot << (cap.data[12] >> 1 & 7) << " PROT_EN:" << (cap.data[12] & 1);
        EXPECT_EQ(prot.str(), first(rc, "P_TYPE"));
        EXPECT_EQ(std::to_string(be(cap.data, 14, 2) & 0x3FFF), first(rc, "LOWEST ALIGNED LOGICAL BLOCK ADDRESS"));
        std::ostringstream exp;
        exp << (cap.data[13] >> 4) << " LOGICAL BLOCKS PER PHYSICAL BLOCK EXPONENT:" << (cap.data[13] & 0x0F);
        EXPECT_EQ(exp.str(), first(rc, "P_I_EXPONENT"));

        // Data both ways against the backing file, and a CHECK CONDITION.
        cmd_buf rd({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, PLAT_USCSI_READ);
        ASSERT_EQ(plat_uscsi(h, &rd.cmd), 0);
        EXPECT_EQ(rd.cmd.status, PLAT_STATUS_GOOD);
        EXPECT_EQ(rd.cmd.resid, 0u);
        EXPECT_EQ(rd.text(0, 512), r.read("/lun" + std::to_string(l.lun) + ".img").substr(0, 512));
        cmd_buf wr({0x2A, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 512, 0);
        for (size_t b = 0; b < 512; ++b)
            wr.data[b] = static_cast<uint8_t>(0xFF - b % 251);
        ASSERT_EQ(plat_uscsi(h, &wr.cmd), 0);
        EXPECT_EQ(wr.cmd.status, PLAT_STATUS_GOOD);
        cmd_buf sync({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0);
        ASSERT_EQ(plat_uscsi(h, &sync.cmd), 0);
        EXPECT_EQ(r.read("/lun" + std::to_string(l.lun) + ".img").substr(512, 512), wr.text(0, 512));

        cmd_buf bad({0x12, 0x01, 0xFE, 0, 255, 0}, 255, PLAT_USCSI_READ); // a page it does not have
        ASSERT_EQ(plat_uscsi(h, &bad.cmd), 0);
        EXPECT_EQ(bad.cmd.status, PLAT_STATUS_CHECK_CONDITION);
        EXPECT_EQ(bad.cmd.rqstatus, 0);
        EXPECT_GE(64 - bad.cmd.rqresid, 14);
        EXPECT_EQ(bad.sense[2] & 0x0F, 0x05); // ILLEGAL REQUEST
        EXPECT_EQ(bad.sense[12], 0x24);       // INVALID FIELD IN CDB

        cmd_buf tur({0, 0, 0, 0, 0, 0}, 0, 0);
        ASSERT_EQ(plat_uscsi(h, &tur.cmd), 0);
        EXPECT_EQ(tur.cmd.status, PLAT_STATUS_GOOD);
        EXPECT_EQ(plat_node_close(h), 0);
    }
    r.off();
    tgt.stop();
}

TEST(PlatIscsiTgt, UnreachablePortalFailsTheOpen)
{
    plat_test::temp_root r;
    int port = free_loopback_port();
    r.write("/devices/iscsi/gone:c,raw", "iscsi://127.0.0.1:" + std::to_string(port) + "/iqn.2026-12.x:none/1\n");
    r.write("/devices/iscsi/badurl:c,raw", "iscsi://\n");
    r.on();
    errno = 0;
    EXPECT_EQ(plat_node_open("/devices/iscsi/gone:c,raw", O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
    errno = 0;
    EXPECT_EQ(plat_node_open("/devices/iscsi/badurl:c,raw", O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
}

} // namespace
