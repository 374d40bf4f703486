// zubhostutil_test.cpp - identifier conversions, IPv6 text against python3's
// ipaddress, the FC-AL table, and the host utilities: node numbers against
// stat(1), a datagram to a loopback socket, and the adapter path from "ls -l"
// lines of the emulated command table and of the real shell.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu_root.h"
#include "oracle.h"
#include "zub/zub_hostutil.h"
#include "zub/zub_rc.h"
#include "zub_capture.h"

namespace {

using bytes = std::vector<unsigned char>;

// Checks conversions and host helpers against literal tables and against independent sources:
// python3's ipaddress, stat, a loopback datagram socket and the real ls. hex turns bytes into text
// so that expectations show the byte order in memory, and json_text quotes lines for the
// commands.json from which the FindAdapter tests answer "ls -l" in a temporary root. Except for
// the loop-id table, each test runs inqsupport::init_library before its first library call.
std::string hex(const unsigned char *p, size_t n)
{
    std::string s;
    // Two digits and the NUL; an unsigned char never prints wider with this format.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// With dashes the buffer must hold 2*count + count/2 + 1 bytes, which reserves a dash for each
// full pair of bytes even though none is written after the last. Four bytes therefore need 11,
// although "0a1b-2c3d" and its NUL take only 10, and a size of 10 is refused. Without dashes
// 2*count + 1 is enough, 5 for two bytes.
TEST(HexText, BytesToHex)
{
    inqsupport::init_library();
    const unsigned char in[4] = {0x0A, 0x1B, 0x2C, 0x3D};
    struct Case {
        int count, dash, size, rc;
        const char *text;
    } cases[] = {
        {3, 1, 8, 0, "0a1b-2c"},    // 2*3 + 3/2 + 1
        {3, 1, 7, ZUB_BAD_PARMS, nullptr},
        {4, 1, 11, 0, "0a1b-2c3d"}, // one dash between the second and third pair
        {4, 1, 10, ZUB_BAD_PARMS, nullptr},
        {2, 1, 6, 0, "0a1b"},       // no dash after the last byte
        {2, 0, 5, 0, "0a1b"},
        {2, 0, 4, ZUB_BAD_PARMS, nullptr},
        {1, 0, 3, 0, "0a"},
    };
    for (const Case &c : cases) {
        char out[16];
        // Filled with '#' rather than zeros, so that a result lacking its own NUL cannot match by
        // luck.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ZUB_bytes_to_hex(out, c.size, in, c.count, c.dash), c.rc) << c.count << "/" << c.dash;
        if (c.text != nullptr) {
            EXPECT_STREQ(out, c.text);
        }
    }
    char untouched[4] = "ab";
    // A count of 0 succeeds and writes nothing, not even a NUL, so the caller's buffer keeps its
    // old text.
    EXPECT_EQ(ZUB_bytes_to_hex(untouched, 4, in, 0, 0), 0);
    EXPECT_STREQ(untouched, "ab");
    EXPECT_EQ(ZUB_bytes_to_hex(nullptr, 4, in, 1, 0), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_bytes_to_hex(untouched, 4, nullptr, 1, 0), ZUB_NULL_PARMS);
}

// The dash flag decides whether '-' may appear in the text; blanks and an odd number of digits are
// refused. Too small a buffer has its own code: six digits need 3 bytes, so a size of 2 gives
// ZUB_TOO_MANY_DIGITS.
TEST(HexText, HexToBytes)
{
    inqsupport::init_library();
    struct Case {
        const char *text;
        int dash, size, rc;
        bytes out;
    } cases[] = {
        {"0a-1B", 1, 8, 0, {0x0A, 0x1B}},
        {"0a-1B", 0, 8, ZUB_BAD_PARMS, {}},
        {"0a1", 0, 8, ZUB_BAD_PARMS, {}},
        {"0a1b2c", 0, 2, ZUB_TOO_MANY_DIGITS, {}},
        {"0A1b2C", 0, 3, 0, {0x0A, 0x1B, 0x2C}},
        {"0a 1b", 0, 8, ZUB_BAD_PARMS, {}},
        {"zz", 1, 8, ZUB_BAD_PARMS, {}},
        {"", 0, 8, 0, {}},
    };
    for (const Case &c : cases) {
        unsigned char out[8] = {};
        // Starts at -1 so that the 0 expected from refused and empty texts must have been written
        // by the call.
        int n = -1;
        EXPECT_EQ(ZUB_hex_to_bytes(out, c.size, c.text, c.dash, &n), c.rc) << c.text;
        EXPECT_EQ(n, static_cast<int>(c.out.size())) << c.text;
        EXPECT_EQ(hex(out, c.out.size()), hex(c.out.data(), c.out.size())) << c.text;
    }
}

TEST(Identifiers, WwnFcidAndOffsetStoreBigEndian)
{
    inqsupport::init_library();
    uint64_t wwn = 0;
    // Text after the sixteen digits is ignored, but the refusals below show that fewer digits or a
    // non-hex character among the sixteen are not.
    ASSERT_EQ(ZUB_WWN_str_to_int("5006048ACCC86A32-extra", &wwn), 0);
    const auto *w = reinterpret_cast<const unsigned char *>(&wwn);
    EXPECT_EQ(hex(w, 8), "5006048accc86a32");
    // One digit short, a bad last character and a bad first one.
    for (const char *bad : {"5006048ACCC86A3", "5006048ACCC86A3G", "x006048ACCC86A32"})
        EXPECT_EQ(ZUB_WWN_str_to_int(bad, &wwn), ZUB_BAD_PARMS) << bad;
    const uint64_t before = wwn;
    char text[ZUB_WWN_TEXT_SIZE];
    ASSERT_EQ(ZUB_WWN_int_to_str(&wwn, text), 0);
    // wwn was not parsed again after the refused calls, so the original digits here also show that
    // those calls left it alone.
    EXPECT_STREQ(text, "5006048accc86a32");
    EXPECT_EQ(wwn, before); // left as it was

    uint32_t fcid = 0;
    ASSERT_EQ(ZUB_FCID_str_to_int("0A1B2C3D", &fcid), 0);
    EXPECT_EQ(hex(reinterpret_cast<unsigned char *>(&fcid), 4), "0a1b2c3d");
    EXPECT_EQ(ZUB_FCID_str_to_int("0A1B2C3", &fcid), ZUB_BAD_PARMS);
    // Parsed again so that the next step does not depend on what the refused call left in fcid.
    ASSERT_EQ(ZUB_FCID_str_to_int("0A1B2C3D", &fcid), 0);
    char ftext[ZUB_FCID_TEXT_SIZE];
    ASSERT_EQ(ZUB_FCID_int_to_str(&fcid, ftext), 0);
    EXPECT_STREQ(ftext, "0a1b2c3d");
    // Unlike the WWN conversion this one changes its input: the bytes 0a 1b 2c 3d become the host
    // number 0x0A1B2C3D. A caller that still needs the stored order must keep a copy.
    EXPECT_EQ(fcid, 0x0A1B2C3Du); // converted in place to host order

    uint16_t off = 0;
    ASSERT_EQ(ZUB_offset_str_to_int("1F2e", &off), 0);
    EXPECT_EQ(hex(reinterpret_cast<unsigned char *>(&off), 2), "1f2e");
    EXPECT_EQ(ZUB_offset_str_to_int("1F2", &off), ZUB_BAD_PARMS);
    ASSERT_EQ(ZUB_offset_str_to_int("1F2e", &off), 0);
    char otext[ZUB_OFFSET_TEXT_SIZE];
    ASSERT_EQ(ZUB_offset_int_to_str(&off, otext), 0);
    EXPECT_STREQ(otext, "1f2e");
    // The offset is converted in place too.
    EXPECT_EQ(off, 0x1F2Eu);

    EXPECT_EQ(ZUB_WWN_str_to_int(nullptr, &wwn), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_FCID_int_to_str(nullptr, ftext), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_offset_int_to_str(&off, nullptr), ZUB_NULL_PARMS);
}

TEST(Identifiers, BcdAndDeviceNumbers)
{
    inqsupport::init_library();
    // Each half of the byte is one decimal digit: 0x42 is 4*10 + 2 = 42.
    for (auto c : {std::pair<int, int>{0x42, 42}, {0x99, 99}, {0x00, 0}, {0x10, 10}})
        EXPECT_EQ(ZUB_HCDtoD(static_cast<unsigned char>(c.first)), c.second) << c.first;

    // Letter form: codes 0x3A-0x40 less 10, 0x47-0x60 less 16, 0x67-0x7F less 22.
    auto letters = [](int c2, int c3, int c4) { return c4 + 74 * c2 + 72 * c3 + 3341; };
    // In the hex form positions 2 to 4 are the number, and an 8 or 9 at position 7 adds 0x1000:
    // "12F" is 0x12F with a 7 there and 0x112F with an 8. A first character that is no hex digit
    // leaves 0. Eight characters are long enough for a serial, while seven are refused.
    struct Case {
        const char *serial;
        int rc;
        uint32_t devnum;
    } cases[] = {
        {"87004AB000", 0, 0x004},
        {"8712FAB900", 0, 0x112F},     // character 7 is 9: +0x1000
        {"8712FAB800", 0, 0x112F},
        {"8712FAB700", 0, 0x12F},
        {"87G12AB000", 0, 0},          // hex form, read up to the first non-digit
        {"871GZAB000", 0, 0x1},
        {"87XYZ000", 0, static_cast<uint32_t>(letters(0x58 - 16, 0x59 - 16, 0x5A - 16))},
        {"87::;000", 0, static_cast<uint32_t>(letters(0x3A - 10, 0x3A - 10, 0x3B - 10))},
        {"87ghz000", 0, static_cast<uint32_t>(letters(0x67 - 22, 0x68 - 22, 0x7A - 22))},
        {"87!#%000", 0, static_cast<uint32_t>(letters('!', '#', '%'))}, // unchanged characters
        {"87004AB", ZUB_BAD_PARMS, 0},
    };
    for (const Case &c : cases) {
        uint32_t n = 0;
        EXPECT_EQ(ZUB_ConvertDevNum(c.serial, &n), c.rc) << c.serial;
        EXPECT_EQ(n, c.devnum) << c.serial;
    }
}

TEST(FcAl, StandardLoopIdTable)
{
    // Loop id 0 = AL_PA 0xEF ... 126 = 0x00, strictly falling, 127 distinct addresses.
    EXPECT_EQ(fc_loop_id_to_alpa[0], 0xEF);
    EXPECT_EQ(fc_loop_id_to_alpa[126], 0x00);
    for (int i = 1; i < 127; ++i)
        EXPECT_LT(fc_loop_id_to_alpa[i], fc_loop_id_to_alpa[i - 1]) << i;
    // Landmarks of the standard table.
    const std::pair<int, int> known[] = {{1, 0xE8}, {2, 0xE4}, {15, 0xCE}, {25, 0xBC}, {44, 0x9F}, {50, 0x90},
                                         {57, 0x7C}, {76, 0x5C}, {95, 0x3C}, {114, 0x1F}, {120, 0x10},
                                         {122, 0x08}, {125, 0x01}};
    // Falling order alone would also hold for a table with some entries exchanged for neighbouring
    // values; these fixed points narrow that down.
    for (const auto &k : known)
        EXPECT_EQ(fc_loop_id_to_alpa[k.first], k.second) << k.first;
    // The reverse lookup must undo the table for each id, including 126, whose address is 0x00.
    for (int id = 0; id < 127; ++id)
        EXPECT_EQ(ZUB_Convert_Alpa_to_Fibre_Loop_ID(fc_loop_id_to_alpa[id]), id) << id;
    // An address outside the table gives 0, the same answer as 0xEF, which really has loop id 0. A
    // caller cannot tell the two apart by the result.
    for (int alpa : {0xEF, 0x12, 0x03, 0xF0, 0xFF, 0xE3})
        EXPECT_EQ(ZUB_Convert_Alpa_to_Fibre_Loop_ID(static_cast<unsigned char>(alpa)), 0) << alpa;
}

TEST(Ip6Text, EdgeCases)
{
    inqsupport::init_library();
    struct Case {
        const char *text;
        int rc;
        const char *bytes; // 32 hex digits
    } cases[] = {
        {"::1", 0, "00000000000000000000000000000001"},
        {"1::", 0, "00010000000000000000000000000000"},
        {"1::2", 0, "00010000000000000000000000000002"},
        {"::", 0, "00000000000000000000000000000000"},
        {"1:2:3:4:5:6:7:8", 0, "00010002000300040005000600070008"},
        {"::FFFF:10.1.2.3", 0, "00000000000000000000ffff0a010203"},
        {"::ffff:10.1.2.3", 0, "000000000000000000000000" "0a010203"}, // only upper case FFFF maps
        {"1:2:3:4:5:6:10.1.2.3", 0, "000000000000000000000000" "0a010203"},
        {"10.1.2.3", 0, "000000000000000000000000" "0a010203"},
        {"1::2::3", ZUB_BAD_PARMS, nullptr},
        {":::1", ZUB_BAD_PARMS, nullptr},
        {"", ZUB_BAD_PARMS, nullptr},
        {"1:2", ZUB_BAD_PARMS, nullptr},    // one separator
        {"g::1", ZUB_BAD_PARMS, nullptr},
        {"1:2:3:4:5:6:7:8:9", ZUB_BAD_PARMS, nullptr},
        {"1.2.3.4.5", ZUB_BAD_PARMS, nullptr},
        {"::1 ", ZUB_BAD_PARMS, nullptr},
    };
    for (const Case &c : cases) {
        unsigned char a[16];
        // The 0x77 fill proves that a refused text leaves sixteen zero bytes written by the call,
        // not the caller's old contents.
        std::memset(a, 0x77, sizeof a);
        EXPECT_EQ(ZUB_str_to_ip6(a, c.text), c.rc) << c.text;
        EXPECT_EQ(hex(a, 16), c.bytes != nullptr ? c.bytes : "00000000000000000000000000000000") << c.text;
    }

    // Addresses whose first twelve bytes are zero, or zero up to an ffff in bytes 10 and 11, come
    // back dotted. Others come back as eight groups without "::" and without leading zeros, so
    // 0a01 prints as a01. The fffe row is a near miss of the mapped form.
    struct Back {
        const char *bytes;
        const char *text;
    } back[] = {
        {"00000000000000000000000000000001", "0.0.0.1"},
        {"00000000000000000000ffff0a010203", "10.1.2.3"},
        {"20010db8000000000000000000000001", "2001:db8:0:0:0:0:0:1"},
        {"00000000000000000000fffe0a010203", "0:0:0:0:0:fffe:a01:203"},
        {"ffffffffffffffffffffffffffffffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
    };
    for (const Back &b : back) {
        unsigned char a[16];
        int n = 0;
        ASSERT_EQ(ZUB_hex_to_bytes(a, 16, b.bytes, 0, &n), 0);
        char text[ZUB_IP6_TEXT_SIZE];
        ASSERT_EQ(ZUB_ip6_to_str(a, text), 0);
        EXPECT_STREQ(text, b.text);
    }
}

// python3's ipaddress reads the same well-formed texts, and reads our texts
// back to the same bytes.
TEST(Ip6Text, AgreesWithPythonIpaddress)
{
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    inqsupport::init_library();
    // The mapped address with dots is in upper case on purpose: python reads both cases alike, but
    // ZUB_str_to_ip6 keeps the ffff of dotted text only in upper case, as the edge cases show.
    const std::vector<std::string> texts = {
        "2001:db8::1",       "fe80::1:2:3:4",    "1:2:3:4:5:6:7:8", "abcd:ef01:2345:6789:ABCD:EF01:2345:6789",
        "::",                "::1",              "1::",             "ff02::2",
        "::FFFF:1.2.3.4",    "::1.2.3.4",        "2001:0db8:0000:0000:0000:ff00:0042:8329",
        "0:0:0:0:0:ffff:102:304", "1:0:0:2::3",  "fe80::",
    };
    // The newline is needed because python does not allow a for statement after a semicolon. The
    // single quotes keep the shell from touching the program, and none of the texts contains one.
    std::string cmd = "python3 -c 'import ipaddress,sys\nfor t in sys.argv[1:]: print(ipaddress.IPv6Address(t).packed.hex())'";
    for (const std::string &t : texts)
        cmd += " '" + t + "'";
    std::istringstream want(inqsupport::oracle_output(cmd));
    std::vector<std::string> packed;
    for (const std::string &t : texts) {
        std::string line;
        // The script prints one line per argument in order, so line and text stay in step; a
        // python failure shows up here as a missing line.
        ASSERT_TRUE(std::getline(want, line)) << t;
        unsigned char a[16];
        ASSERT_EQ(ZUB_str_to_ip6(a, t.c_str()), 0) << t;
        EXPECT_EQ(hex(a, 16), line) << t;
        packed.push_back(line);
    }

    // Our texts of those addresses: the eight-group form parses back in
    // python as IPv6, the dotted form of IPv4-compatible and -mapped
    // addresses as the IPv4 address of bytes 12-15.
    std::string back = "python3 -c 'import ipaddress,sys\nfor t in sys.argv[1:]:\n"
                       " print(ipaddress.IPv6Address(t).packed.hex() if \":\" in t else "
                       "ipaddress.IPv4Address(t).packed.hex())'";
    std::vector<std::string> expect;
    for (const std::string &p : packed) {
        unsigned char a[16];
        int n = 0;
        ASSERT_EQ(ZUB_hex_to_bytes(a, 16, p.c_str(), 0, &n), 0);
        char text[ZUB_IP6_TEXT_SIZE];
        ASSERT_EQ(ZUB_ip6_to_str(a, text), 0);
        back += std::string(" '") + text + "'";
        expect.push_back(std::strchr(text, ':') != nullptr ? p : p.substr(24));
    }
    std::istringstream got(inqsupport::oracle_output(back));
    for (const std::string &e : expect) {
        std::string line;
        ASSERT_TRUE(std::getline(got, line));
        EXPECT_EQ(line, e);
    }
}

TEST(HostUtil, MajorMinorOfANodeAsStatSeesIt)
{
    inqsupport::init_library();
    T_ZUB_DEVICE d{};
    std::snprintf(d.dev_name, sizeof d.dev_name, "%s", "/dev/null");
    ASSERT_EQ(get_major_minor(&d), 0);
    unsigned major = 0, minor = 0;
    // stat prints %t and %T in hexadecimal, hence the %x in the scan.
    const std::string st = inqsupport::oracle_output("stat -c '%t %T' /dev/null");
    ASSERT_EQ(std::sscanf(st.c_str(), "%x %x", &major, &minor), 2) << st;
    EXPECT_EQ(d.major_number, major);
    EXPECT_EQ(d.minor_number, minor);

    // A missing node is not reported as an error: the call returns 0 and clears both numbers.
    // Reusing d shows the clearing, since it still holds the values of /dev/null.
    std::snprintf(d.dev_name, sizeof d.dev_name, "%s", "/dev/no-such-node-here");
    EXPECT_EQ(get_major_minor(&d), 0);
    EXPECT_EQ(d.major_number, 0u);
    EXPECT_EQ(d.minor_number, 0u);
}

TEST(HostUtil, DatagramReachesALoopbackSocket)
{
    inqsupport::init_library();
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in a is 0, so the system picks a free one; getsockname then reports it in network
    // order.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len), 0);
    const char msg[] = "zub datagram";
    // sizeof includes the NUL, so 13 bytes travel and buf can be compared as a string.
    EXPECT_EQ(ZUB_send_to(msg, sizeof msg, "127.0.0.1", ntohs(a.sin_port)), 0);
    char buf[64] = {};
    // Loopback delivery is complete when the send returns.
    EXPECT_EQ(::recv(s, buf, sizeof buf, MSG_DONTWAIT), static_cast<ssize_t>(sizeof msg));
    EXPECT_STREQ(buf, msg);
    ::close(s);
    EXPECT_EQ(ZUB_send_to(nullptr, 1, "127.0.0.1", 9), ZUB_NULL_PARMS);
}

// Escapes quotes, backslashes and line ends, which is all the listing lines here need. Other
// control characters pass through unchanged and would make the JSON invalid.
std::string json_text(const std::string &s)
{
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            o += '\\';
        // Appends the two characters of the escape and skips the raw line end, which may not stand
        // inside a JSON string.
        if (c == '\n') {
            o += "\\n";
            continue;
        }
        o += c;
    }
    return o + "\"";
}

TEST(FindAdapter, SolarisListingLines)
{
    inqsupport::init_library();
    const std::string head = "lrwxrwxrwx   1 root     root          46 Jan  1  2010 /dev/rdsk/c0t0d0s2 -> ";
    // Between "../../devices/", which is 14 characters, and "/sd@" lie 66 characters. That is two
    // more than the 64 kept, so the expected text loses its first two and begins with "i@1f,4000".
    const std::string long_pci = "../../devices/pci@1f,4000/pci@2,1/scsi@3,1234567/pci@4,5/scsi@5,6/xx@7,8/yy@9,10/sd@0,0:c,raw";
    // The expected texts follow the kind of path: plain pci lines give the part before the disk,
    // while an sbus line joins its address and the adapter with a comma, as in "1f,0,fca@1,0". A
    // character device outside a link is accepted for the qrvglimm name and refused for the rdmp
    // path.
    struct Case {
        std::string line;
        int rc;
        std::string out;
    } cases[] = {
        {head + "../../devices/pci@1f,4000/scsi@3/sd@0,0:c,raw", 0, "pci@1f,4000/scsi@3"},
        {head + "../../devices/pci@1f,0/pci@1/fibre-channel@2/ssd@w2100002037e0d8ab,0:c,raw", 0, "@1f,0/pci@1"},
        {head + "../../devices/sbus@1f,0/fca@1,0/sd@1,0:c,raw", 0, "1f,0,fca@1,0"},
        {head + "../../devices/lpfc@1/sd@2,0:c,raw", 0, "lpfc@1"},
        {head + "../../devices/sbus@3,0/lpfc@0,0/sd@2,0:c,raw", 0, "3,0,lpfc@0,0"},
        {head + "../../devices/ssm@0,0/fibre-channel@5/sd@3,0:c,raw", 0, "@5"},
        {"crw-------   1 root     sys      270,  2 Jan  1  2010 /dev/vx/rdmp/c1t0d0s2", ZUB_NOT_SUPPORTED, ""},
        {"crw-r--r--   1 root     sys      210,  0 Jan  1  2010 /dev/rdsk/qrvglimm3c,raw", 0, "qrvglimm3c"},
        {head + "qrvglimm3c,raw", ZUB_NOT_SUPPORTED, ""},
        {"-rw-r--r--   1 root     root         0 Jan  1  2010 /tmp/file", ZUB_NOT_SUPPORTED, ""},
        {"", ZUB_NOT_SUPPORTED, ""},
        // Longer than 64 characters: its 64 characters from the third on.
        {head + long_pci, 0, long_pci.substr(14, long_pci.find("/sd@") - 14).substr(2, 64)},
    };
    for (const Case &c : cases) {
        // Each case gets a root of its own, so its command table holds just the one line under
        // test.
        inqsupport::TempDir root("zubsock_root");
        ASSERT_EQ(::mkdir((root / ".plat").c_str(), 0700), 0);
        const std::string path = "/dev/rdsk/c0t0d0s2";
        {
            // The inner block closes the stream, so the table is completely on disk before
            // HostRoot and the lookup use it.
            std::ofstream f(root / ".plat/commands.json");
            f << "{\"commands\": [{\"command\": " << json_text("ls -l '" + path + "'")
              << ", \"stdout\": " << json_text(c.line + "\n") << ", \"status\": 0}]}";
        }
        inqsupport::HostRoot host(root.path());
        char out[ZUB_ADAPTER_TEXT_SIZE];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ZUB_find_adapter(path.c_str(), out), c.rc) << c.line;
        // A refused line says nothing about out, so its contents are compared only on success.
        if (c.rc == 0) {
            EXPECT_EQ(std::string(out), c.out) << c.line;
        }
    }
}

TEST(FindAdapter, PathIsOneShellWord)
{
    inqsupport::init_library();
    // The quotes inside the name would end a plainly quoted shell word and let "touch pwned" run
    // as a second command.
    const std::string path = "/dev/rdsk/a';touch pwned;'b";
    // Each quote of the name becomes '\'' in the command: close the word, add an escaped quote,
    // open the word again.
    const std::string quoted = "'/dev/rdsk/a'\\'';touch pwned;'\\''b'";
    inqsupport::TempDir root("zubsock_root");
    ASSERT_EQ(::mkdir((root / ".plat").c_str(), 0700), 0);
    {
        std::ofstream f(root / ".plat/commands.json");
        // The canned answer is stored under the fully quoted command, so the lookup finds it only
        // if the quoting comes out exactly like this.
        f << "{\"commands\": [{\"command\": " << json_text("ls -l " + quoted) << ", \"stdout\": "
          << json_text("l 1 root root 9 Jan 1 2010 x -> ../../devices/pci@8,600000/sd@1,0:a\n") << "}]}";
    }
    {
        // The block ends the emulated root before the second half of the test, which needs the
        // real shell.
        inqsupport::HostRoot host(root.path());
        char out[ZUB_ADAPTER_TEXT_SIZE];
        EXPECT_EQ(ZUB_find_adapter(path.c_str(), out), 0);
        EXPECT_STREQ(out, "pci@8,600000");
    }
    // The log writes a backslash of the command as two.
    std::string logged;
    for (char c : quoted)
        logged += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(inqsupport::read_file(root / ".plat/commands.log"), "canned\tls -l " + logged + "\n");

    // The real shell: ls gets the name whole, and nothing else runs.
    inqsupport::TempDir dir("zubsock_ls");
    const std::string name = "c0t0d0s2';touch pwned;'";
    // The link's target need not exist, since "ls -l" prints the stored text of the link.
    ASSERT_EQ(::symlink("../../devices/pci@1f,4000/scsi@3/sd@0,0:c,raw", (dir / name).c_str()), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // A stray "touch pwned" would create its file in the working directory, so the test moves to
    // the temporary one, where the file is easy to find and goes away with it.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    char out[ZUB_ADAPTER_TEXT_SIZE];
    // The result is kept and judged only after the directory is restored; a failing ASSERT before
    // that would leave later tests in a directory that is about to be removed.
    const int rc = ZUB_find_adapter((dir / name).c_str(), out);
    // The name is relative, so this must be asked before the chdir back.
    const bool ran = ::access("pwned", F_OK) == 0;
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(out, "pci@1f,4000/scsi@3");
    EXPECT_FALSE(ran);
}

} // namespace
