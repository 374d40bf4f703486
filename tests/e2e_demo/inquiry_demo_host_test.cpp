// The built inquiry binary against the emulated demo host as scripts/demo
// runs it: hostsim serves sim/hosts/demo.json and puts the fake HBA and
// multipath libraries into the root's /usr/lib; nothing else is added to the
// root by hand. Expected lines are written from the reports' display formats
// and the values in sim/hosts/demo.json.

#include "demo_host.h"

namespace {

using namespace e2e_demo;

// The text is padded to 40 columns, so the expected lines end in blanks, and these count in the
// comparison.
std::string port_text(const char *label, const char *text) { return fmt("    %-30s%-40s\n", label, text); }

// Writes a line of 32 bytes as 64 hex digits. Only the leading bytes are given and the rest are
// filled with zeros, so {0, 0, 1} becomes 000001 followed by 58 zeros.
std::string fc4(const char *label, const std::vector<unsigned> &lead)
{
    std::string s = fmt("    %-30s0x", label);
    for (size_t i = 0; i < 32; ++i)
        s += fmt("%2.2x", i < lead.size() ? lead[i] : 0u);
    return s + "\n";
}

TEST_F(DemoHostE2E, HbaListing)
{
    // report_part drops the banner and gives an empty string if no line of dashes is found, in
    // which case the comparison with a0 fails.
    const std::string out = report_part(run({"-hba"}));
    // The first adapter and its fabric port, as the HBA description gives them.
    std::string a0 = dashes(51);
    for (const auto &t : std::vector<std::pair<const char *, const char *>>{{"HBA name: ", "com.fakehba-0"},
                                                                            {"host WWN: ", "200000E08B000001"},
                                                                            {"vendor name: ", "Fake HBA Vendor"},
                                                                            {"model: ", "FH-2400"},
                                                                            {"firmware version: ", "4.03.02"},
                                                                            {"driver version: ", "2.1.5"},
                                                                            {"serial number: ", "FH1000123"}})
        a0 += fmt("%-20s%-40s\n", t.first, t.second);
    // The number is printed in hex and padded after the prefix: 4215 gives 0x1077 and then 36
    // blanks.
    a0 += fmt("%-20s0x%-40x\n", "vendor code: ", 4215u);
    a0 += fmt("%-20s%-20s\n", "HBA type: ", "Fibre Channel");
    a0 += fmt("%-20s%d\n", "port count: ", 2);
    // The newline is inside the padded label, so the four blanks before it end up on the line
    // above, and it counts as one of the 30 characters. The visible label with its padding is
    // therefore 29 columns wide.
    a0 += fmt("    %-30s%d\n", "\nport number:  ", 1);
    a0 += port_text("node WWN: ", "200000E08B000001");
    a0 += port_text("port WWN: ", "210000E08B000001");
    a0 += port_text("Port OS name: ", "/devices/pci@0,0/pci1077,138@1/fp@0,0:devctl");
    a0 += port_text("port type: ", "NPORT");
    a0 += port_text("port speed: ", "4GBIT");
    a0 += port_text("supported speed: ", "4GBIT");
    a0 += fmt("    %-30s%s\n", "port state: ", "ONLINE");
    // No width is set, so the leading zero is lost and the line reads 0x10200. The class of
    // service below has eight fixed digits, 00000008.
    a0 += fmt("    %-30s0x%x\n", "port FCID: ", 0x010200u);
    a0 += fmt("    %-30s0x%8.8x\n", "port supported COS: ", 8u);
    a0 += fc4("port supported FC4 types: ", {0, 0, 1, 0, 0, 0, 0, 1});
    a0 += fc4("port active FC4 types: ", {0, 0, 1, 0});
    a0 += fmt("    %-30s%u\n", "max frame size: ", 2048u);
    // Ending the block with the heading of the second port proves that nothing else is printed
    // between the first port's last field and it.
    a0 += fmt("    %-30s%d\n", "\nport number:  ", 2);
    // Only the start of the report is compared; the ports after it are covered by single lines
    // below.
    EXPECT_EQ(out.compare(0, a0.size(), a0), 0) << out;

    // The port without a link and the second adapter.
    for (const std::string &line :
         {port_text("port WWN: ", "210100E08B000001"), port_text("port speed: ", "NOT NEGOTIATED"),
          fmt("    %-30s%s\n", "port state: ", "LINKDOWN"), fmt("    %-30s%u\n", "max frame size: ", 2112u),
          dashes(51) + fmt("%-20s%-40s\n", "HBA name: ", "com.fakehba-1"),
          fmt("%-20s%-40s\n", "vendor name: ", "Unknown"), fmt("%-20s%d\n", "port count: ", 1),
          port_text("port speed: ", "8GBIT"), fmt("    %-30s0x%x\n", "port FCID: ", 0x010500u),
          fmt("    %-30s0x%8.8x\n", "port supported COS: ", 12u)})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The last port's closing line and the two newlines after it have to be the very end of the
    // output.
    const std::string tail = fmt("    %-30s%u\n", "max frame size: ", 2048u) + "\n\n";
    // Without this stop a shorter report would make the unsigned subtraction below wrap round, and
    // substr would throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(DemoHostE2E, IscsiListing)
{
    std::string want;
    // Each target address gets a complete block of its own, with the initiator's lines repeated
    // and a line of dashes in front.
    for (const char *address : {"192.168.10.20:3260", "192.168.10.21:3260"}) {
        want += dashes(51);
        want += fmt("%-20s%-255s\n", "Initiator name: ", "iqn.1986-03.com.sun:01:demohost.4c3b1a2d");
        want += fmt("%-20s%-20s\n", "vendor name: ", "SUNW");
        want += fmt("%-20s%-20s\n", "iscsi version: ", "0");
        want += fmt("%-20s%-64s\n", "Target address: ", address);
    }
    want += "\n\n";
    // The whole report is compared here, so an extra block or a missing blank line at the end
    // fails too.
    EXPECT_EQ(report_part(run({"-iscsi"})), want);
}

TEST_F(DemoHostE2E, RelationTable)
{
    const std::string out = report_part(run({"-no_dots", "-parent"}));
    const std::string header =
        dashes(168) +
        "DEVICE                    :     GM State      :   Glimmark Relation       :   Native State    :    Native "
        "Relation    :   Veritas State   :     Veritas Relation       \n" +
        dashes(168);
    EXPECT_EQ(out.compare(0, header.size(), header), 0) << out;

    // After the path come three pairs of state and related device, one pair for each source. A
    // source that knows no relation shows dashes as its state and leaves the device blank.
    auto row = [](const char *path, const char *mp, const char *mpp, const char *os, const char *osp, const char *vm,
                  const char *vmp) {
        // The widths are minimums: c2 has 34 characters, so it is printed whole and moves the rest
        // of its row to the right.
        return fmt("%-25s :  %-16s : %-25s  :  %-16s : %-25s : %-16s : %-25s\n", path, mp, mpp, os, osp, vm, vmp);
    };
    const char *const c2 = "/dev/rdsk/c2t5006048452A5B8CDd26s2";
    const char *const c3 = "/dev/rdsk/c3t5006048452A5B8D2d26s2";
    const char *const c4660 = "/dev/rdsk/c2t5006048452A5B8CDd4660s2";
    const char *const p0 = "/dev/rdsk/qrvglimm0c";
    const char *const p1 = "/dev/rdsk/qrvglimm1c";
    const char *const vx = "/dev/vx/rdmp/zelm0_1a";
    std::map<std::string, std::string> rows = rows_by_path(out);
    // The multipath driver's pseudo devices (the fake multipath library in
    // the root), the OS's two paths of one LUN and the volume manager's node.
    EXPECT_EQ(rows[p0], row(p0, "ZUB_DEV_PARENT", c2, "------", "", "------", ""));
    EXPECT_EQ(rows[p1], row(p1, "ZUB_DEV_PARENT", c4660, "------", "", "------", ""));
    EXPECT_EQ(rows[c2], row(c2, "ZUB_DEV_CHILD", p0, "ZUB_DEV_SIBLING", c3, "ZUB_DEV_CHILD", vx));
    EXPECT_EQ(rows[c3], row(c3, "ZUB_DEV_CHILD", p0, "ZUB_DEV_SIBLING", c2, "ZUB_DEV_CHILD", vx));
    EXPECT_EQ(rows[vx], row(vx, "------", "", "------", "", "ZUB_DEV_PARENT", c2));
    EXPECT_EQ(rows["/dev/rdsk/c0t0d0s2"],
              row("/dev/rdsk/c0t0d0s2", "------", "", "ZUB_DEV_SIBLING", "/dev/global/rdsk/d1s2", "------", ""));
    // Looking up a path that is not in the map adds an empty row, which would count here. The
    // comparisons above would already have failed for it, so with them passed 19 is the report's
    // own number of paths.
    EXPECT_EQ(rows.size(), 19u);
}

// The target mappings of the demo host's adapters reach the mapping table.
TEST_F(DemoHostE2E, MappingTableRows)
{
    const std::string out = run({"-no_dots", "-mapinfo"});
    auto row = [](const char *path, const char *vend, const char *prod, const char *rev, const char *serial,
                  long kb, int bus, int tgt, int lun, const char *hba, const char *target, const char *parent) {
        // The capacity is formatted twice, first right-aligned to 8 and then left-aligned to 10:
        // 8839200 becomes one blank, the seven digits and two blanks.
        return fmt("%-20s:%-8s:%-10s:%-5s:%-16s:%-10s:%-5d:%-5d:%-5d:%-16s  :%-16s :%-20s\n", path, vend, prod, rev,
                   serial, fmt("%8ld", kb).c_str(), bus, tgt, lun, hba, target, parent);
    };
    // Only text from the column heading on is read, so device paths printed earlier cannot be
    // taken for rows. If the heading is absent, substr throws and the test fails.
    std::map<std::string, std::string> rows = rows_by_path(out.substr(out.find("HBA PORT WWN")));
    const char *const c2 = "/dev/rdsk/c2t5006048452A5B8CDd26s2";
    const char *const c3 = "/dev/rdsk/c3t5006048452A5B8D2d26s2";
    const char *const b6 = "/dev/rdsk/c6t5006048ACB2E4F10d26s2";
    // by host path on the first adapter, by LUN identifier on the second
    EXPECT_EQ(rows[c2], row(c2, "QRV", "ZELMORANT", "5874", "000187900123", 8839200, 2, 0, 26, "210000E08B000001",
                            "5006048452A5B8CD", "/dev/rdsk/qrvglimm0c"));
    // This is the other path to the same LUN: serial and parent are those of c2, while the bus,
    // the adapter port and the target port differ.
    EXPECT_EQ(rows[c3], row(c3, "QRV", "ZELMORANT", "5874", "000187900123", 8839200, 3, 0, 26, "210000E08B0000AA",
                            "5006048452A5B8D2", "/dev/rdsk/qrvglimm0c"));
    // The adapter columns are filled although the device has no multipath parent, so the two
    // look-ups do not depend on each other.
    EXPECT_EQ(rows[b6], row(b6, "QRV", "ZELMORANT", "5773", "000190102345", 8839200, 6, 0, 26, "210000E08B0000AA",
                            "5006048ACB2E4F10", "N/A"));
    // a LUN no adapter maps
    const char *const nt = "/dev/rdsk/c4t500A098187A3B1C2d1s2";
    // Bus, target and LUN are still numbers here; only the adapter, target port and parent columns
    // fall back to N/A.
    EXPECT_EQ(rows[nt], row(nt, "NETAPP", "LUN", "8020", "P3OoG4WVLCH2", 5242880, 4, 0, 1, "N/A", "N/A", "N/A"));
}

} // namespace
