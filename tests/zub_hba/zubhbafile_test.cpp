// zubhbafile_test.cpp - the external HBA file: a scanned list written with
// "create" and read back in place of a scan; its format, its safe creation
// and the lines a reader skips.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hba_test_util.h"

using namespace hbatest;

namespace {

// Builds on the fibre options with mappings and sets exactly one of the two file flags: create
// scans and writes the file, use reads the file in place of a scan.
T_ZUB_HBA_LIST_OPTIONS file_options(const std::string &path, bool create)
{
    T_ZUB_HBA_LIST_OPTIONS o = fibre_options(true);
    // snprintf terminates the name but cuts a path that does not fit the field, so test paths have
    // to stay short.
    std::snprintf(o.external_file_name, sizeof o.external_file_name, "%s", path.c_str());
    (create ? o.create_external_file : o.use_external_file) = 1;
    return o;
}

// Splits the file independently of the library's reader, so a mistake shared by its writer and
// reader still shows up. Blank and comment lines are dropped, which keeps the header out of the
// record count.
std::vector<std::vector<std::string>> records(const std::string &text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::string cur;
        for (char c : line) {
            if (c == '\t') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        // No tab follows the last field, so it is added here. Empty fields survive: "a", tab, tab,
        // "b" gives three fields, and a line ending in a tab gives an empty last one.
        f.push_back(cur);
        out.push_back(f);
    }
    return out;
}

TEST(HbaFile, WrittenAndReadBack)
{
    Root root;
    root.fake(kTwoAdapters);
    TempDir out;
    std::string path = out / "hba.txt";

    T_ZUB_ARRAY_LIST scanned{};
    T_ZUB_HBA_LIST_OPTIONS o = file_options(path, true);
    ASSERT_EQ(ZUB_CreateHBAList(&scanned, &o, nullptr), 0);
    ASSERT_EQ(scanned.count, 2);

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text = read_file(path);
    // rfind with position 0 can match at the start of the text and nowhere else, so this is a
    // prefix test.
    EXPECT_EQ(text.rfind("# inquiry external HBA file 1\n", 0), 0u);
    auto recs = records(text);
    // H, P (3 M), P, H, P
    ASSERT_EQ(recs.size(), 8u);
    // Values appear in the form the list holds: the colons of the node WWN are gone and its digits
    // are upper case, and vendor_id 4215 is written as 0x1077. The final 1 is the type code of
    // Fibre Channel.
    EXPECT_EQ(recs[0], (std::vector<std::string>{"H", "com.fakehba-0", "200000E08B000001",
                                                  "Fake HBA Vendor", "FH-2400", "4.03.02", "2.1.5",
                                                  "FH1000123", "0x1077", "1"}));
    ASSERT_EQ(recs[1].size(), 13u);
    EXPECT_EQ(recs[1][0], "P");
    EXPECT_EQ(recs[1][4], "3");     // NPORT
    EXPECT_EQ(recs[1][8], "0x10200");
    EXPECT_EQ(recs[1][10].substr(0, 16), "0000010000000001");
    // The last field is the LUID without its four-byte descriptor header: 01030010 is dropped, its
    // final byte 0x10 giving the length, and the 16 bytes after it are written as 32 hex digits.
    EXPECT_EQ(recs[2], (std::vector<std::string>{"M", "/dev/rdsk/c2t0d0s2", "0", "0", "0", "0x10300",
                                                  "5006048000000001", "5006048452A1B2C3",
                                                  "0000000000000000",
                                                  "600604800000000000015A7C31000001"}));

    // Read back with no library at all: the same records.
    root.put("/etc/hba.conf", "");
    // The emptied configuration names no vendor library, so adapters found from here on can come
    // from the file alone.
    T_ZUB_ARRAY_LIST back{};
    o = file_options(path, false);
    ASSERT_EQ(ZUB_CreateHBAList(&back, &o, nullptr), 0);
    expect_consistent(back);
    ASSERT_EQ(back.count, scanned.count);
    for (int32_t i = 0; i < back.count; ++i) {
        const T_ZUB_HBA *a = hbas(scanned)[i], *b = hbas(back)[i];
        // The comparison stops before the ports pointer, which differs between two separately
        // built lists. It also covers padding and the bytes behind string terminators, so scan and
        // reader must both leave unused bytes in the same state.
        EXPECT_EQ(std::memcmp(a, b, offsetof(T_ZUB_HBA, ports)), 0) << i;
        ASSERT_EQ(a->port_count, b->port_count);
        for (int32_t j = 0; j < a->port_count; ++j) {
            const T_ZUB_HBA_PORT *p = a->ports[j], *q = b->ports[j];
            EXPECT_EQ(std::memcmp(p, q, offsetof(T_ZUB_HBA_PORT, mappings)), 0) << i << j;
            ASSERT_EQ(p->mapping_count, q->mapping_count);
            if (p->mapping_count > 0) {
                // Whole entries are compared, and the guard above keeps the null pointer of an
                // empty mapping array away from memcmp.
                EXPECT_EQ(std::memcmp(p->mappings, q->mappings,
                                      p->mapping_count * sizeof(T_ZUB_TARGET_MAPPING)),
                          0);
            }
        }
    }
    ZUB_DestroyHBAList(&scanned);
    ZUB_DestroyHBAList(&back);
}

// A link in the file's place is replaced, not followed.
TEST(HbaFile, CreateReplacesALinkInsteadOfFollowingIt)
{
    Root root;
    root.fake(kTwoAdapters);
    TempDir out;
    std::string victim = out / "victim";
    write_file(victim, "keep me\n");
    std::string path = out / "hba.txt";
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    T_ZUB_ARRAY_LIST l{};
    T_ZUB_HBA_LIST_OPTIONS o = file_options(path, true);
    ASSERT_EQ(ZUB_CreateHBAList(&l, &o, nullptr), 0);
    EXPECT_EQ(read_file(victim), "keep me\n");
    struct stat st;
    // lstat examines the path itself. stat would follow a surviving link to the victim, a regular
    // file, and the check would pass although nothing had been replaced.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ZUB_DestroyHBAList(&l);
}

// A P or M line must never attach to an earlier record when the record it
// belongs to was skipped.
TEST(HbaFile, ReaderSkipsWhatDoesNotFitWithItsChildren)
{
    Root root;
    TempDir out;
    std::string fc4(64, '0');
    // The nine fields that complete a P line after its kind and three names, 13 in all. The third
    // of them, 11, is the supported speed checked below.
    std::string port_tail = "\t3\t8\t11\t1\t0x1\t0x8\t" + fc4 + "\t" + fc4 + "\t2048\n";
    // HBA "a" keeps one port and one mapping, the one with LUN 3. The mappings with LUN 4, 5 and 6
    // are well formed but follow a P line with too few fields, a P line with a bad number, and a
    // port of the rejected HBA "bad". If the reader kept its previous port as current, they would
    // end up on port "1" and raise its mapping count.
    std::string text =
        "# comment\n"
        "P\torphan port before any HBA\n"
        "H\ta\tUnknown\tv\tm\tf\td\ts\t0x1\t1\n"
        "M\t/dev/rdsk/c0t0d0s2\t0\t0\t0\t0x0\t0000000000000000\t0000000000000000\t0000000000000000\t\n" // no port yet
        "P\t1\t2\t3" + port_tail +
        "M\t/dev/rdsk/c0t0d0s2\t1\t2\t3\t0x0\t0000000000000000\t1122334455667788\t0000000000000000\tA1B2\n"
        "M\t/dev/rdsk/c0t0d1s2\t1\t2\t3\t0x0\t00\t1122334455667788\t0000000000000000\t\n" // short WWN
        "P\ttoo\tfew\n"
        "M\t/dev/rdsk/c0t0d2s2\t1\t2\t4\t0x0\t0000000000000000\t1122334455667788\t0000000000000000\t\n"
        "P\t1\t2\t3\tx\t8\t11\t1\t0x1\t0x8\t" + fc4 + "\t" + fc4 + "\t2048\n" // bad number
        "M\t/dev/rdsk/c0t0d3s2\t1\t2\t5\t0x0\t0000000000000000\t1122334455667788\t0000000000000000\t\n"
        "H\tbad\tUnknown\tv\tm\tf\td\ts\t0xZZ\t1\n"
        "P\tportOfBad\t2\t3" + port_tail +
        "M\t/dev/rdsk/c0t0d4s2\t1\t2\t6\t0x0\t0000000000000000\t1122334455667788\t0000000000000000\t\n"
        "X\tunknown kind\n"
        "H\tb\tUnknown\tv\tm\tf\td\ts\t0x2\t2\n";
    write_file(out / "f", text);
    T_ZUB_ARRAY_LIST l{};
    T_ZUB_HBA_LIST_OPTIONS o = file_options(out / "f", false);
    ASSERT_EQ(ZUB_CreateHBAList(&l, &o, nullptr), 0);
    expect_consistent(l);
    ASSERT_EQ(l.count, 2);
    const T_ZUB_HBA *a = hbas(l)[0];
    EXPECT_STREQ(a->hba_name, "a");
    ASSERT_EQ(a->port_count, 1);
    EXPECT_EQ(a->ports[0]->supported_speed, 11u);
    ASSERT_EQ(a->ports[0]->mapping_count, 1);
    EXPECT_EQ(a->ports[0]->mappings[0].lun, 3);
    // The field "A1B2" is four hex digits, hence two bytes.
    EXPECT_EQ(a->ports[0]->mappings[0].device_wwn_len, 2);
    EXPECT_STREQ(hbas(l)[1]->hba_name, "b");
    EXPECT_EQ(hbas(l)[1]->hba_type, 2u);
    EXPECT_EQ(hbas(l)[1]->port_count, 0);
    ZUB_DestroyHBAList(&l);

    // A missing file is reported as an error with an empty list, in contrast to a file with bad
    // lines, which still succeeds. The list can be reused because it was destroyed just before.
    o = file_options(out / "missing", false);
    EXPECT_EQ(ZUB_CreateHBAList(&l, &o, nullptr), -1);
    EXPECT_EQ(l.count, 0);
    o = file_options(out / "no-such-dir/f", true);
    EXPECT_EQ(ZUB_CreateHBAList(&l, &o, nullptr), -1);
    ZUB_DestroyHBAList(&l);
}

// Numbers read as the writer puts them (decimal, or 0x and hex digits) and
// hex fields as plain digits: blanks, signs and prefixes make the line skipped.
TEST(HbaFile, FieldsReadOnlyTheirPlainForm)
{
    Root root;
    TempDir out;
    // The four strings go into the M line unchanged. The wanted values are compared just for rows
    // marked as taken, so the zeros in the other rows carry no meaning.
    struct Case {
        const char *bus, *fcid, *node_wwn, *device_wwn;
        bool taken;
        int32_t want_bus;
        uint32_t want_fcid;
    };
    // The rows sit on the edges of each type: 2147483648 is one above INT32_MAX, and 4294967296
    // and 0x100000000 are both one above the largest 32-bit value. 66304 is 0x10300 in decimal. A
    // minus sign is accepted for the signed bus but not for the FCID. The bad hex fields have a
    // valid length, such as the 16 characters of "50060480000000 F", so a length check alone would
    // let them through.
    const Case cases[] = {
        {"1", "0x10300", "5006048000000001", "A1B2", true, 1, 0x10300},
        {"-1", "66304", "5006048000000001", "", true, -1, 0x10300},
        {"-2147483648", "0xFFFFFFFF", "500604800000000f", "a1", true, INT32_MIN, 0xFFFFFFFFu},
        {" 1", "0x0", "5006048000000001", "", false, 0, 0},
        {"+1", "0x0", "5006048000000001", "", false, 0, 0},
        {"1 ", "0x0", "5006048000000001", "", false, 0, 0},
        {"2147483648", "0x0", "5006048000000001", "", false, 0, 0},
        {"1", " 0x1", "5006048000000001", "", false, 0, 0},
        {"1", "-0x1", "5006048000000001", "", false, 0, 0},
        {"1", "-1", "5006048000000001", "", false, 0, 0},
        {"1", "0x", "5006048000000001", "", false, 0, 0},
        {"1", "0x100000000", "5006048000000001", "", false, 0, 0},
        {"1", "4294967296", "5006048000000001", "", false, 0, 0},
        {"1", "0x0", "50060480000000 F", "", false, 0, 0},
        {"1", "0x0", "50060480000000-1", "", false, 0, 0},
        {"1", "0x0", "50060480000000+1", "", false, 0, 0},
        {"1", "0x0", "5006048000000001", "A1 A", false, 0, 0},
        {"1", "0x0", "5006048000000001", "-1", false, 0, 0},
    };
    std::string fc4(64, '0');
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bus) + "|" + c.fcid + "|" + c.node_wwn + "|" + c.device_wwn);
        // The H and P lines are valid in every round, so a missing mapping can be blamed on the M
        // line alone.
        std::string text = "H\ta\tUnknown\tv\tm\tf\td\ts\t0x1\t1\n"
                           "P\t1\t2\t3\t3\t8\t11\t1\t0x1\t0x8\t" + fc4 + "\t" + fc4 + "\t2048\n"
                           "M\t/dev/rdsk/c0t0d0s2\t" + std::string(c.bus) + "\t2\t3\t" + c.fcid + "\t" +
                           c.node_wwn + "\t1122334455667788\t0000000000000000\t" + c.device_wwn + "\n";
        write_file(out / "f", text);
        T_ZUB_ARRAY_LIST l{};
        T_ZUB_HBA_LIST_OPTIONS o = file_options(out / "f", false);
        // A skipped line is no failure: the call returns 0 and the HBA and its port remain, with
        // the mapping absent.
        ASSERT_EQ(ZUB_CreateHBAList(&l, &o, nullptr), 0);
        ASSERT_EQ(l.count, 1);
        ASSERT_EQ(hbas(l)[0]->port_count, 1);
        const T_ZUB_HBA_PORT *p = hbas(l)[0]->ports[0];
        ASSERT_EQ(p->mapping_count, c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(p->mappings[0].bus, c.want_bus);
            EXPECT_EQ(p->mappings[0].target_fcid, c.want_fcid);
            // Checks the low four bits of the last WWN byte against the last digit: "01" gives 1,
            // and the lower-case "0f" gives 0xF.
            EXPECT_EQ(p->mappings[0].target_node_wwn[7] & 0x0F, c.node_wwn[15] == '1' ? 1 : 0xF);
        }
        ZUB_DestroyHBAList(&l);
    }
}

} // namespace
