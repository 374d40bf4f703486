// Storage groups: the listing parser (sections, system groups, initiator
// forms, snapshot names), the listing's command and poll discipline, and
// the masking state, through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_listing_gen.h"
#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"

namespace {

using Block = inqsupport::CilBlock<7, 31, CIL_REV(7, 31, 0)>;

// Text and byte form of one UID, which must change together: the text goes into the listings and
// the expected -uid argument, and the bytes are what the parser has to make of it. Pairs keep
// their order, so "60" is byte 0 and "77" is byte 15.
const char kUid[] = "60:06:01:60:1A:2B:3C:4D:00:11:22:33:44:55:66:77";
const uint8_t kUidBytes[16] = {0x60, 0x06, 0x01, 0x60, 0x1A, 0x2B, 0x3C, 0x4D,
                               0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
const char kHbaUid[] = "20:00:00:00:C9:12:34:56:10:00:00:00:C9:12:34:56";
const uint8_t kHbaBytes[16] = {0x20, 0, 0, 0, 0xC9, 0x12, 0x34, 0x56, 0x10, 0, 0, 0, 0xC9, 0x12, 0x34, 0x56};

// Two of the four groups, those whose names begin with '~', must be dropped, so the tests expect
// alpha and beta two. Sections and groups follow one another partly without an empty line, so a
// section has to end at the next heading and not at a blank line.
std::string listing()
{
    std::string s;
    s += "Storage Group Name:    ~physical\n";
    s += "Storage Group UID:     00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:01\n";
    s += "HBA/SP Pairs:\n";
    s += "  HBA UID                                          SP Name     SPPort\n";
    s += "  -------                                          -------     ------\n";
    // Belongs to a dropped group. Were it carried over, alpha would have five initiators instead
    // of four, and the first would show port 9.
    s += std::string("  ") + kHbaUid + "   SP A         9\n";
    s += "\n";
    s += "Storage Group Name:    alpha\n";
    s += std::string("Storage Group UID:     ") + kUid + "\n";
    s += "HBA/SP Pairs:\n";
    s += "  HBA UID                                          SP Name     SPPort\n";
    s += "  -------                                          -------     ------\n";
    s += std::string("  ") + kHbaUid + "   SP B         1\n";
    // A UID is 47 characters long (16 * 2 digits and 15 colons), so its end can be found without a
    // blank. The record must equal that of the line above.
    s += std::string("  ") + kHbaUid + "SP B 1\n"; // the UID runs into the SP text
    s += "  iqn.1991-05.com.example:host7                   SP A         0\n";
    // Gives SP 0x7FFFFFFF and port -1 without an error, whereas a line that names an SP but no
    // port is refused with -16014.
    s += "  naa.5000000000000001\n"; // no SP at all
    s += "HLU/ALU Pairs:\n";          // straight after the HBA section
    s += "  HLU Number     ALU Number\n";
    s += "  ----------     ----------\n";
    s += "    0               17\n";
    s += "    101             300\n";
    s += "HLU/SLU Pairs:\n";
    s += "  HLU No.  SNAP SHOT UID                                    SNAP SHOT NAME\n";
    s += "  -------  -------------                                    --------------\n";
    s += std::string("    7      ") + kUid + "  nightly copy of   db\n";
    // A search of the line for "01" would hit the second character of 101, so the name has to be
    // found by its place in the line.
    s += std::string("    101    ") + kUid + "  01\n"; // the name also begins the HLU number
    s += "Shareable:             YES\n";
    s += "\n";
    s += "Storage Group Name:    ~management\n";
    s += "Shareable:             NO\n";
    s += "Storage Group Name:    beta two\n";
    s += "Shareable:             NO\n";
    return s;
}

// Runs the parser on a string or on a stream; the unused source is null and the last argument, 1
// or 0, goes with the choice. The text comes by value because the parser gets a writable pointer
// into it.
int parse(std::string text, bool stream, T_ZUB_CIL_SG **recs, int32_t *count)
{
    Block b;
    if (!stream)
        return SgBasicOutputParser(&b.c, &text[0], nullptr, recs, count, 1);
    // Reads straight from text's storage, which outlives the stream. The length leaves out the
    // final NUL. Some C libraries refuse a size of 0, and the empty listing is tested as a string.
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = SgBasicOutputParser(&b.c, nullptr, f, recs, count, 0);
    std::fclose(f);
    return rc;
}

TEST(SgListParser, SectionsAndSystemGroups)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "text");
        T_ZUB_CIL_SG *r = nullptr;
        int32_t n = -1;
        ASSERT_EQ(0, parse(listing(), stream, &r, &n));
        ASSERT_EQ(2, n);
        EXPECT_STREQ("alpha", r[0].name);
        EXPECT_EQ(0, std::memcmp(kUidBytes, r[0].uid, 16));
        EXPECT_EQ(1u, r[0].shareable);
        ASSERT_EQ(4u, r[0].hba_count);
        // Entry 0 had blanks before its SP and entry 1 had none. SP A is stored as 2 and SP B as
        // 3.
        for (int i : {0, 1}) {
            EXPECT_EQ(0u, r[0].hbas[i].kind);
            EXPECT_EQ(0, std::memcmp(kHbaBytes, r[0].hbas[i].uid, 16));
            EXPECT_EQ(3u, r[0].hbas[i].sp);
            EXPECT_EQ(1, r[0].hbas[i].sp_port);
        }
        EXPECT_EQ(1u, r[0].hbas[2].kind);
        EXPECT_STREQ("iqn.1991-05.com.example:host7", r[0].hbas[2].name);
        EXPECT_EQ(2u, r[0].hbas[2].sp);
        EXPECT_EQ(0, r[0].hbas[2].sp_port);
        EXPECT_EQ(1u, r[0].hbas[3].kind);
        EXPECT_STREQ("naa.5000000000000001", r[0].hbas[3].name);
        EXPECT_EQ(0x7FFFFFFFu, r[0].hbas[3].sp);
        EXPECT_EQ(-1, r[0].hbas[3].sp_port);
        ASSERT_EQ(2u, r[0].hlu_count);
        EXPECT_EQ(0, r[0].hlus[0].hlu);
        EXPECT_EQ(17, r[0].hlus[0].alu);
        EXPECT_EQ(101, r[0].hlus[1].hlu);
        EXPECT_EQ(300, r[0].hlus[1].alu);
        ASSERT_EQ(2u, r[0].slu_count);
        EXPECT_EQ(7, r[0].slus[0].hlu);
        EXPECT_EQ(0, std::memcmp(kUidBytes, r[0].slus[0].uid, 16));
        EXPECT_STREQ("nightly copy of db", r[0].slus[0].name);
        EXPECT_EQ(101, r[0].slus[1].hlu);
        EXPECT_STREQ("01", r[0].slus[1].name);
        EXPECT_STREQ("beta two", r[1].name);
        EXPECT_EQ(0u, r[1].shareable);
        EXPECT_EQ(0u, r[1].hba_count);
        // A group without initiators has a null list, so a reader must go by hba_count first.
        EXPECT_EQ(nullptr, r[1].hbas);
        ZUB_CilFreeSgs(nullptr, r, n);
    }
}

TEST(SgListParser, FailuresHandOutNothing)
{
    const std::string group = "Storage Group Name: g\nHBA/SP Pairs:\n";
    struct Case {
        const char *what;
        std::string text;
        int rc;
    } cases[] = {
        {"unexpected initiator form", group + std::string(kHbaUid) + " SP A 0\nhost7 port 3\n", -16014},
        {"first blank before index 2", group + "a b SP A 0\n", -16014},
        {"SP without a port", group + "iqn.a:b SP A\n", -16014},
        {"bad initiator UID", group + "ZZ:00 SP A 0\n", -16000},
        {"HLU/ALU line not two numbers", "Storage Group Name: g\nHLU/ALU Pairs:\n1 x\n", -16014},
        {"HLU/SLU UID too short", "Storage Group Name: g\nHLU/SLU Pairs:\n7 60:06:01 n\n", -16014},
        {"HLU/SLU bad UID", std::string("Storage Group Name: g\nHLU/SLU Pairs:\n7 ") +
                                "QQ:06:01:60:1A:2B:3C:4D:00:11:22:33:44:55:66:77 snap\n", -16000},
        {"unclaimed error line", "Error: something odd happened\n", -16027},
        {"no masking feature", "Storage Group Name: g\nError: does not support Gatemond\n", 0},
        {"masking feature missing", "This array does not support Gatemond\nStorage Group Name: g\n", -16040},
        {"masking off", "Data Access control disabled\n", -16051},
    };
    // The outputs start at 1 and -7, values that no result would hold, so a failure that touches
    // them is seen. That pointer is compared but not followed. A Gatemond refusal after a group
    // name still gives 0, while one ahead of the first group gives -16040.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_SG *r = reinterpret_cast<T_ZUB_CIL_SG *>(1);
        int32_t n = -7;
        int rc = parse(k.text, false, &r, &n);
        EXPECT_EQ(k.rc, rc);
        if (rc == 0) {
            ZUB_CilFreeSgs(nullptr, r, n);
        } else {
            EXPECT_EQ(reinterpret_cast<T_ZUB_CIL_SG *>(1), r);
            EXPECT_EQ(-7, n);
        }
    }
    // Lines the sections tolerate.
    T_ZUB_CIL_SG *r = nullptr;
    int32_t n = 0;
    // None of these three lines is a pair, yet the call succeeds and both lists stay empty. Under
    // the same HLU/ALU heading "1 x" is refused with -16014, so the leniency holds for certain
    // lines and not for the section as a whole.
    ASSERT_EQ(0, parse("Storage Group Name: g\nHLU/ALU Pairs:\nThe ALU number specified by user\n"
                       "HLU/SLU Pairs:\nThe HBA UID specified is not known by the array: x\nno colon here\n",
                       false, &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_EQ(0u, r[0].hlu_count);
    EXPECT_EQ(0u, r[0].slu_count);
    ZUB_CilFreeSgs(nullptr, r, n);
    // Empty input is a listing of no groups. r still holds the freed pointer and n is 1, so the
    // checks show that both outputs are really written.
    ASSERT_EQ(0, parse("", false, &r, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, r);
}

TEST(SgListParser, GeneratedListingKeepsOrder)
{
    T_ZUB_CIL_SG *r = nullptr;
    int32_t n = 0;
    // The index is worked into the checked fields, so a lost, doubled or moved record shows at its
    // own position. For i = 299 the last UID byte is 299 & 0xff = 43, the port 299 % 4 = 3 and the
    // second ALU 599.
    ASSERT_EQ(0, parse(inqsupport::cil_sg_listing(300), true, &r, &n));
    ASSERT_EQ(300, n);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ("group " + std::to_string(i), std::string(r[i].name));
        ASSERT_EQ(2u, r[i].hba_count);
        ASSERT_EQ(static_cast<uint8_t>(i & 0xff), r[i].uid[15]);
        ASSERT_EQ(static_cast<uint8_t>(i & 0xff), r[i].hbas[0].uid[15]);
        ASSERT_EQ(i % 4, r[i].hbas[0].sp_port);
        ASSERT_EQ("iqn.1991-05.com.example:host" + std::to_string(i), std::string(r[i].hbas[1].name));
        ASSERT_EQ(2u, r[i].hlu_count);
        ASSERT_EQ(2 * i + 1, r[i].hlus[1].alu);
    }
    ZUB_CilFreeSgs(nullptr, r, n);
}

#ifdef FAKECLI_PATH

class SgOps : public inqsupport::CilOpsTest<Block> {
protected:
    void answer(const std::string &out, int exit_code = 0)
    {
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", out}, {"exit", exit_code}}}));
    }
};

TEST_F(SgOps, ListingCommandsAndPolls)
{
    using V = std::vector<std::string>;
    // A name goes before a UID: with both given the command has -gname alone. An empty name lists
    // all groups and the UID is not used either.
    struct Case {
        const char *what;
        const char *name;
        const uint8_t *uid;
        uint32_t rev;
        V want;
        int32_t poll; // both classic flags afterwards
    } cases[] = {
        {"all groups", nullptr, nullptr, CIL_REV(7, 31, 0), {"storagegroup", "-list"}, 0},
        {"all from 7.32.0", nullptr, nullptr, CIL_REV(7, 32, 0), {"storagegroup", "-list", "-showFileSystemLUNs"}, 0},
        {"by name", "a'b", kUidBytes, CIL_REV(7, 31, 255), {"storagegroup", "-list", "-gname", "a'b"}, 1},
        {"by UID", nullptr, kUidBytes, CIL_REV(7, 31, 0), {"storagegroup", "-list", "-uid", kUid}, 1},
        {"empty name lists all", "", kUidBytes, CIL_REV(7, 31, 0), {"storagegroup", "-list"}, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(listing());
        b.c.array_revision = k.rev;
        // 7 is neither 0 nor 1, so a flag that the call sets can be told from one it left alone.
        b.c.poll_request[0] = b.c.poll_request[1] = 7;
        polled[0] = 0;
        void *records = nullptr;
        int32_t count = 0;
        ASSERT_EQ(0, ZUB_CilSgBasic_na(&b.c, k.name, k.uid, &records, &count));
        EXPECT_EQ(k.want, last_command());
        // The fake prints the whole listing for any of these commands. Two records for one name
        // show that the function leaves the selection to the CLI and does not filter again.
        EXPECT_EQ(2, count);
        if (k.poll == 1) { // the runner takes the addressed SP's flag, the other keeps it
            EXPECT_EQ(1, b.c.poll_request[1]);
        }
        EXPECT_EQ(0x1u, polled[0] & 0x1u);
        ZUB_CilFreeSgs(nullptr, static_cast<T_ZUB_CIL_SG *>(records), count);
    }
}

TEST_F(SgOps, ListingFailures)
{
    void *records = reinterpret_cast<void *>(1);
    int32_t count = 5;
    std::string long_name(600, 'x');
    EXPECT_EQ(-17150, ZUB_CilSgBasic_na(&b.c, long_name.c_str(), nullptr, &records, &count));
    EXPECT_TRUE(fake.log().empty());

    // The listing is complete and would parse, but a process ended by a signal makes the call
    // fail, and nothing of the output is handed out.
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", listing()}, {"signal", "SEGV"}}}));
    EXPECT_EQ(-16052, ZUB_CilSgBasic_na(&b.c, nullptr, nullptr, &records, &count));
    EXPECT_EQ(nullptr, records);
    EXPECT_EQ(0, count);

    answer("Storage Group Name: g\nHBA/SP Pairs:\nhost7 port 3\n");
    // The parser's code comes through unchanged. The parser itself leaves its outputs alone on
    // failure, so the null and the 0 are this function's work.
    EXPECT_EQ(-16014, ZUB_CilSgBasic_na(&b.c, nullptr, nullptr, &records, &count));
    EXPECT_EQ(nullptr, records);
    EXPECT_EQ(0, count);
}

TEST_F(SgOps, MaskingState)
{
    // The state is written when the value is exactly ENABLED, and then as 1. DISABLED leaves it
    // alone, so 5 stays 5 and a caller has to store 0 beforehand. In the last row 1 is stored
    // although the call fails, so the state means something only together with code 0.
    struct Case {
        const char *what;
        const char *out;
        uint32_t preset;
        int rc;
        uint32_t want;
    } cases[] = {
        {"enabled", "Data Access control: ENABLED\n", 0, 0, 1},
        {"disabled keeps a preset 0", "Data Access control: DISABLED\n", 0, 0, 0},
        {"disabled never writes 0", "Data Access control: DISABLED\n", 5, 0, 5},
        {"not exactly ENABLED", "Data Access control: ENABLED later\n", 0, 0, 0},
        {"SP not found", "SP not found\n", 0, -16077, 0},
        {"unclaimed error", "Error: odd\n", 0, -16027, 0},
        {"enabled then SP not found", "Data Access control: ENABLED\nSP not found\n", 0, -16077, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.out);
        uint32_t state = k.preset;
        EXPECT_EQ(k.rc, ZUB_CilGatemondState_na(&b.c, &state));
        EXPECT_EQ(k.want, state);
        EXPECT_EQ((std::vector<std::string>{"storagegroup", "-status"}), last_command());
    }
}

#endif // FAKECLI_PATH

} // namespace
