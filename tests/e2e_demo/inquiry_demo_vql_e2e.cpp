// The remote-replication report of the built inquiry binary on the demo host,
// in each of its forms. The demo's arrays: zelmA (000187900123, microcode
// 5874 of 2011-03-18) replicates device 1A as R1 over group 0 to zelmB
// (000190102345, microcode 5773 of 2009-06-12), whose device 1A is the R2 side
// over its group 0 back to zelmA. zelmA has 10 device paths, 4 of them of the
// replicated device (two OS paths, the multipath pseudo device and the volume
// manager node); zelmB has its gatekeeper and its replicated device.
// The data devices of the arrays refuse buffer commands: the list build marks
// them as no gatekeepers and the gatherer passes over them without a command,
// so no form waits on a retry. One host serves every form.

#include "demo_host.h"

#include <algorithm>
#include <set>

namespace
{

using namespace e2e_demo;

const char *const kSerialA = "000187900123";
const char *const kSerialB = "000190102345";
// The devices of each array the gatherer may use as gatekeeper: the only ones
// that answer the array commands (two of equal size on zelmA, so either).
const std::set<std::string> kGatekeepersA = {"/dev/rdsk/c2t5006048452A5B8CDd0s2",
                                             "/dev/rdsk/c2t5006048452A5B8CDd1s2"};
const char *const kGatekeeperB = "/dev/rdsk/c6t5006048ACB2E4F10d0s2";
// The paths of the replicated device 1A of each array.
const std::vector<std::string> kPathsA = {"/dev/rdsk/c2t5006048452A5B8CDd26s2",
                                          "/dev/rdsk/c3t5006048452A5B8D2d26s2", "/dev/rdsk/qrvglimm0c",
                                          "/dev/vx/rdmp/zelm0_1a"};
const char *const kPathB = "/dev/rdsk/c6t5006048ACB2E4F10d26s2";
const size_t kWidth = 49; // the demo's longest path

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l + "\n");
    return out;
}

std::string ping_form()
{
    return fmt("       Z E L M O R A N T\n\n    ZelmID       Attachment\n\n") +
           fmt("    %s Local\n", kSerialA) + fmt("    %s Local\n", kSerialB) + "\n";
}

std::string list_heading(const char *serial)
{
    std::string s = fmt("\nZelmorant ID: %s\n\n", serial) + "\n" + "          Local Device View  \n";
    s += std::string(kWidth, '-') + "------------------------------\n";
    s += std::string(kWidth, ' ') + "  Zel         VQL   \n";
    s += pad("Pdev", kWidth) + "  Dev   RDev  Typ:G   Remote SID \n";
    s += std::string(kWidth, '-') + "  ----  ----  -----  ------------\n";
    return s;
}

std::string list_row(const std::string &path, char type, const char *remote)
{
    return fmt("%s  %04X  %04X  R%c:%02X ", path.c_str(), 0x1Au, 0x1Au, type, 0u) + fmt(" %s\n", remote);
}

// The list form: both headings in array order; the rows of zelmA's device come
// in the order of the sorted list, which leaves paths of one device unordered.
void check_list_form(const std::string &out)
{
    const std::string head_a = list_heading(kSerialA);
    const std::string head_b = list_heading(kSerialB);
    const size_t a = out.find(head_a);
    const size_t b = out.find(head_b);
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    ASSERT_LT(a, b) << out;
    std::vector<std::string> got = lines_of(out.substr(a + head_a.size(), b - a - head_a.size()));
    std::vector<std::string> want;
    for (const std::string &p : kPathsA)
        want.push_back(list_row(p, '1', kSerialB));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << out;
    EXPECT_EQ(out.substr(b + head_b.size()), list_row(kPathB, '2', kSerialA)) << out;
}

void check_raw_form(const std::string &out)
{
    const std::string rule = "\n" + std::string(66, '-') + "\n";
    auto local = [](const char *serial, unsigned ucode, unsigned y, unsigned m, unsigned d, int devs, int vql,
                    const std::string &gk) {
        return fmt("  LOCAL_ZELM:           %s  ucode:%04X  ucode_date=%04X-%02X-%02X    devices=%04d     "
                   "vql_devices=%04d   GK=%s\n",
                   serial, ucode, y, m, d, devs, vql, gk.c_str());
    };
    auto rest = [](const char *remote, int ucode, char type) {
        return "      Remote Zelms.....\n" +
               fmt("          REMOTE_ZELM:  %s  ucode=%04d  ID=%02x    groups=", remote, ucode, 0) +
               fmt("%02X,", 0) + "\n" + "      VQL Devices (seen by this host).....\n" +
               fmt("          %04X   ", 0x1Au) +
               fmt("  M%d rdev-%04X R%c:%02X         ", 0, 0x1Au, type, 0u) + "\n";
    };
    const std::string block_b =
        rule + local(kSerialB, 0x5773, 0x2009, 0x06, 0x12, 2, 1, kGatekeeperB) + rest(kSerialA, 0x5874, '2');
    bool matched = false;
    for (const std::string &gk : kGatekeepersA) {
        const std::string want = rule + local(kSerialA, 0x5874, 0x2011, 0x03, 0x18, 10, 4, gk) +
                                 rest(kSerialB, 0x5773, '1') + block_b;
        const size_t p = out.find(rule);
        matched = matched || (p != std::string::npos && out.substr(p) == want);
    }
    EXPECT_TRUE(matched) << out;
}

void check_xml_form(const std::string &out, const std::string &dir)
{
    const size_t start = out.find("  <QRV_VQL_Scan>\n");
    ASSERT_NE(start, std::string::npos) << out;
    const std::string doc = out.substr(start);
    const std::string path = dir + "/vql.xml";
    {
        std::ofstream f(path, std::ios::binary);
        f << doc;
    }
    // well-formed, and its root element is QRV_VQL_Scan
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << doc;
    std::string root_name;
    {
        FILE *p = ::popen(("xmllint --xpath 'name(/*)' '" + path + "' 2>/dev/null").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[128] = {0};
        while (std::fgets(buf, sizeof buf, p) != nullptr)
            root_name += buf;
        ::pclose(p);
    }
    EXPECT_EQ(root_name.substr(0, root_name.find('\n')), "QRV_VQL_Scan");
    EXPECT_EQ(doc.substr(doc.size() - 18), "  </QRV_VQL_Scan>\n");

    auto info = [](const char *serial, const std::string &gk, unsigned ucode, unsigned y, unsigned m,
                   unsigned d, int devs, int vql) {
        return "  <Zelmorant>\n    <Zelm_Info>\n" + fmt("      <zelid>%s</zelid>\n", serial) +
               fmt("      <gatekeeper>%s</gatekeeper>\n", gk.c_str()) +
               fmt("      <microcode_version>%04X</microcode_version>\n", ucode) +
               fmt("      <microcode_date>%04X-%02x-%02x</microcode_date>\n", y, m, d) +
               fmt("      <mapped_device_count>%d</mapped_device_count>\n", devs) +
               fmt("      <mapped_vql_device_count>%d</mapped_vql_device_count>\n", vql) +
               "    </Zelm_Info>\n";
    };
    auto remote = [](const char *serial, int ucode) {
        return fmt("      <Remote_Zelm>  <remote_zelid>%s</remote_zelid>  ", serial) +
               fmt("   <microcode_version>%04d</microcode_version> ", ucode) + "\n" + std::string(30, ' ') +
               fmt("<vql_group>%02X</vql_group>", 0) + "</Remote_Zelm>\n";
    };
    auto dev = [](const std::string &path, char type) {
        return fmt("      <Remote_Dev> <dev_name>%s</dev_name>  <dev>%04X</dev> ", path.c_str(), 0x1Au) +
               fmt(" <Mirror> <mir_num>%d</mir_num> <r_dev>%04X</r_dev> <group>%02x</group> <type>R%c</type> "
                   "</Mirror>  ",
                   0, 0x1Au, 0u, type) +
               "      </Remote_Dev>\n";
    };
    const std::string env = "  <QRV_VQL_Scan>\n    <Environment>\n"
                            "       <this_xml_display_rev>1.000</this_xml_display_rev>\n";
    EXPECT_EQ(doc.compare(0, env.size(), env), 0) << doc;
    EXPECT_NE(
        doc.find("       <Inquiry_Rev>Inquiry utility, Version V7.5.1.0 (Edit Level: 1655) </Inquiry_Rev>\n"
                 "       <os_type>"),
        std::string::npos)
        << doc;

    // zelmA: its block up to the device rows, then one row per path of 1A
    bool matched = false;
    for (const std::string &gk : kGatekeepersA)
        matched = matched || doc.find(info(kSerialA, gk, 0x5874, 0x2011, 0x03, 0x18, 10, 4) +
                                      remote(kSerialB, 0x5773)) != std::string::npos;
    EXPECT_TRUE(matched) << doc;
    for (const std::string &p : kPathsA)
        EXPECT_NE(doc.find(dev(p, '1')), std::string::npos) << p;
    const std::string zelm_b = info(kSerialB, kGatekeeperB, 0x5773, 0x2009, 0x06, 0x12, 2, 1) +
                               remote(kSerialA, 0x5874) + dev(kPathB, '2') +
                               "  </Zelmorant>\n  </QRV_VQL_Scan>\n";
    ASSERT_GE(doc.size(), zelm_b.size());
    EXPECT_EQ(doc.substr(doc.size() - zelm_b.size()), zelm_b) << doc;
    size_t rows = 0;
    for (size_t p = doc.find("<Remote_Dev>"); p != std::string::npos; p = doc.find("<Remote_Dev>", p + 1))
        ++rows;
    EXPECT_EQ(rows, kPathsA.size() + 1);
}

class DemoVqlE2E : public DemoHostE2E
{
};

// Every form of the report from one host: ping and list by both spellings.
TEST_F(DemoVqlE2E, ReportForms)
{
    const std::string ping = ping_form();
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"-vql_ping"}, {"-vql", "-ping"}}) {
        SCOPED_TRACE(args.back());
        const std::string out = run(args);
        const size_t p = out.find(ping.substr(0, 26));
        ASSERT_NE(p, std::string::npos) << out;
        EXPECT_EQ(out.substr(p), ping);
    }
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"-vql_list"}, {"-vql", "-list"}}) {
        SCOPED_TRACE(args.back());
        check_list_form(run(args));
    }
    {
        SCOPED_TRACE("-vql_raw");
        check_raw_form(run({"-vql_raw"}));
    }
    {
        SCOPED_TRACE("-vql_xml");
        check_xml_form(run({"-vql_xml"}), host_->root() + "/..");
    }
}

} // namespace
