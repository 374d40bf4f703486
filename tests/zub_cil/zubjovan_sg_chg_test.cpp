// Storage-group changes: the per-LUN report parser and its release, the
// commands of the ten changes through the fake CLI's run log, the "Error:"
// and drain rule, and the refusals that run nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"

namespace {

using V = std::vector<std::string>;

using Block = inqsupport::CilBlock<6, 4, CIL_REV(7, 32, 0)>;

using ciltest::texts;

// Takes the text by value because the parser wants a writable buffer. Both the buffer and the
// block are gone on return, so the record must own whatever it hands out.
int parse(std::string text, T_ZUB_CIL_SG_RESULT **out)
{
    Block b;
    return SgAddRemoveAluOutputParser(&b.c, &text[0], nullptr, out, 1);
}

TEST(SgReportParser, ReportLines)
{
    T_ZUB_CIL_SG_RESULT *r = nullptr;
    ASSERT_EQ(0, parse("LUs Added: 1, 2, 17. LUs Not Added: 300.\n", &r));
    ASSERT_NE(nullptr, r);
    // Numbers are padded to five digits, so 17 becomes "00017". The full stop ends one list and
    // the next label on the same line starts another.
    EXPECT_EQ((V{"00001", "00002", "00017"}), texts(r->lus_added));
    EXPECT_EQ((V{"00300"}), texts(r->lus_not_added));
    // A label that does not appear leaves its list null rather than empty.
    EXPECT_EQ(nullptr, r->lus_removed);
    EXPECT_EQ(nullptr, r->hosts_added);
    ZUB_CilFreeSgResult(nullptr, r);

    // Numbers that do not fit five digits are never cut; a later label replaces the list.
    r = nullptr;
    ASSERT_EQ(0, parse("LUs Removed: 1234567, x. LUs Not Removed: 8.\nLUs Removed: 9.\n", &r));
    ASSERT_NE(nullptr, r);
    // The second "LUs Removed:" line replaces the 1234567 and x of the first one. The "Not
    // Removed" list between them stays, as each label has its own list.
    EXPECT_EQ((V{"00009"}), texts(r->lus_removed));
    EXPECT_EQ((V{"00008"}), texts(r->lus_not_removed));
    ZUB_CilFreeSgResult(nullptr, r);
    r = nullptr;
    ASSERT_EQ(0, parse("LUs Added: 1234567, x, -3.\n", &r));
    // Five is a minimum width: 1234567 stays whole, the x reads as zero, and the sign of -3 counts
    // as one of the five places, giving "-0003".
    EXPECT_EQ((V{"1234567", "00000", "-0003"}), texts(r->lus_added));
    ZUB_CilFreeSgResult(nullptr, r);

    struct Case {
        const char *what;
        const char *text;
        int rc;
        // Tells whether a successful parse leaves a record. A report label is enough even without
        // numbers, while text with no label succeeds with a null record.
        bool record;
    } cases[] = {
        {"label without numbers makes only the record", "LUs Added:.\n", 0, true},
        {"no report line", "done\n", 0, false},
        {"error line with a full stop is a report line", "Error: LUs cannot be added.\n", 0, false},
        {"error then drain", "Error: storagegroup command failed\nHost LUN does not match any\n", -16352, false},
        {"later drain line wins", "Error: x\nalready been added\nRequested Host LUN Number already in use\n", -16652,
         false},
        {"error without drain text", "Error: x\n", -16006, false},
        {"not privileged", "Error: Caller not privileged\nalready been added\n", -16017, false},
        {"masking off", "Data Access control disabled\n", -16051, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A marker to tell untouched from cleared. Success without a report must set it to null; a
        // failure must leave it as it was.
        T_ZUB_CIL_SG_RESULT *out = reinterpret_cast<T_ZUB_CIL_SG_RESULT *>(1);
        EXPECT_EQ(k.rc, parse(k.text, &out));
        if (k.rc != 0) {
            EXPECT_EQ(reinterpret_cast<T_ZUB_CIL_SG_RESULT *>(1), out);
            // Skips the release, since the pointer still holds the marker and not a real record.
            continue;
        }
        EXPECT_EQ(k.record, out != nullptr);
        // Also reached with a null record, in the rows that succeed without a report, so the
        // release has to accept null.
        ZUB_CilFreeSgResult(nullptr, out);
    }
}

#ifdef FAKECLI_PATH

// The same sixteen bytes as kUidText, which is the form expected in commands: upper-case hex pairs
// joined by colons. Change both together.
const uint8_t kUid[16] = {0x60, 0x06, 0x01, 0x60, 0x1A, 0x2B, 0x3C, 0x4D, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
const char kUidText[] = "60:06:01:60:1A:2B:3C:4D:00:11:22:33:44:55:66:77";

class SgChangeOps : public inqsupport::CilOpsTest<Block> {
protected:
    void SetUp() override
    {
        CilOpsTest::SetUp();
        // An empty answer reads as success, so tests that care only about the command need no
        // rules of their own.
        answer("");
    }
};

TEST_F(SgChangeOps, CommandsOfTheSingles)
{
    struct Case {
        const char *what;
        uint32_t rev;
        std::function<int(T_ZUB_CCB *)> call;
        // The full command, order included. The rows pin what depends on the revision: add
        // snapshot uses "-snapshot" at 6.25.x, "-snapshotuid" at 6.26.0, and has a "-o" as well at
        // 7.31.0. They also pin choices made from the arguments, such as "-hlu -1" when no host
        // number is given, or the name being sent when both name and UID are there.
        V want;
        // The value expected in the other SP's poll flag. Create, delete, rename and shareable
        // leave 1 there; the snapshot and LUN calls pass on what their caller asked for.
        int32_t poll;
    } cases[] = {
        {"create", CIL_REV(7, 32, 0), [](T_ZUB_CCB *c) { return ZUB_CilCreateSg_na(c, "a'b", nullptr, 0, nullptr); },
         {"storagegroup", "-create", "-gname", "a'b"}, 1},
        {"delete by UID", CIL_REV(7, 32, 0), [](T_ZUB_CCB *c) { return ZUB_CilDeleteSg_na(c, nullptr, kUid); },
         {"storagegroup", "-destroy", "-uid", kUidText, "-o"}, 1},
        {"rename", CIL_REV(7, 32, 0), [](T_ZUB_CCB *c) { return ZUB_CilRenameSg_na(c, "old", kUid, "x$(touch P)"); },
         {"storagegroup", "-chgname", "-gname", "old", "-newgname", "x$(touch P)", "-o"}, 1},
        {"shareable yes", CIL_REV(7, 32, 0), [](T_ZUB_CCB *c) { return ZUB_CilSgShareable_na(c, "g", nullptr, 1); },
         {"storagegroup", "-shareable", "-gname", "g", "yes"}, 1},
        {"shareable no", CIL_REV(7, 32, 0), [](T_ZUB_CCB *c) { return ZUB_CilSgShareable_na(c, "g", nullptr, 0); },
         {"storagegroup", "-shareable", "-gname", "g", "no"}, 1},
        {"remove snapshot", CIL_REV(7, 32, 0),
         [](T_ZUB_CCB *c) { return ZUB_CilSgRemoveSnap_na(c, "g", nullptr, kUid, 0); },
         {"storagegroup", "-removesnapshot", "-gname", "g", "-snapshotuid", kUidText, "-o"}, 0},
        {"add snapshot 6.25.x", CIL_REV(6, 25, 9),
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddSnap_na(c, "g", nullptr, kUid, nullptr, 1); },
         {"storagegroup", "-addsnapshot", "-gname", "g", "-snapshot", kUidText}, 1},
        {"add snapshot 6.26.0", CIL_REV(6, 26, 0),
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddSnap_na(c, "g", nullptr, kUid, "4", 0); },
         {"storagegroup", "-addsnapshot", "-gname", "g", "-snapshotuid", kUidText, "-hlu", "4"}, 0},
        {"add snapshot 7.31.0", CIL_REV(7, 31, 0),
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddSnap_na(c, "g", nullptr, kUid, "4", 0); },
         {"storagegroup", "-addsnapshot", "-gname", "g", "-snapshotuid", kUidText, "-o", "-hlu", "4"}, 0},
        {"remove HLU", CIL_REV(7, 32, 0), [](T_ZUB_CCB *c) { return ZUB_CilSgRemoveHlu_na(c, "g", nullptr, "12", 0, 1); },
         {"storagegroup", "-removehlu", "-gname", "g", "-hlu", "12", "-o", "-enclosedfs"}, 0},
        {"add ALU without HLU", CIL_REV(7, 30, 0),
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddAlu_na(c, "g", nullptr, "17", nullptr, 1, 0); },
         {"storagegroup", "-addhlu", "-gname", "g", "-hlu", "-1", "-alu", "17"}, 1},
        {"add ALU from 7.32.0", CIL_REV(7, 32, 0),
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddAlu_na(c, "g", nullptr, "17", "3", 0, 1); },
         {"storagegroup", "-addhlu", "-gname", "g", "-hlu", "3", "-alu", "17", "-enclosedfs", "-o"}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        b.c.array_revision = k.rev;
        // 7 is neither of the expected values, so a 0 or 1 found afterwards was written by the
        // call.
        b.c.poll_request[0] = b.c.poll_request[1] = 7;
        EXPECT_EQ(0, k.call(&b.c));
        EXPECT_EQ(k.want, last_command());
        // The runner takes the addressed SP's flag; the other one shows what was set.
        EXPECT_EQ(0, b.c.poll_request[0]);
        EXPECT_EQ(k.poll, b.c.poll_request[1]);
    }
}

TEST_F(SgChangeOps, CreateReadsTheUid)
{
    // The UID comes back as text in the CLI's answer and has to be turned into the sixteen raw
    // bytes.
    answer(std::string("Storage Group UID: ") + kUidText + "\n");
    uint8_t uid[16] = {0};
    uint32_t set = 0;
    ASSERT_EQ(0, ZUB_CilCreateSg_na(&b.c, "grp", uid, 1, &set));
    // Passing a buffer and the 1 adds "-showUID" and "-verboseStatus". The plain create in the
    // table above passes neither and sends neither.
    EXPECT_EQ((V{"storagegroup", "-create", "-gname", "grp", "-showUID", "-verboseStatus"}), last_command());
    EXPECT_EQ(0, std::memcmp(kUid, uid, 16));
    // Tells the caller that the UID buffer was filled; it was 0 before the call.
    EXPECT_EQ(1u, set);
}

// An "Error:" line does not settle the code by itself. The lines after it are searched for known
// texts, and only if none matches does the command's own general code apply: -16002 for create,
// -16005 for rename. "Caller not privileged" ends the matter at once, so a known text after it
// changes nothing.
TEST_F(SgChangeOps, ErrorLinesAndDrains)
{
    struct Case {
        const char *what;
        // The same text can count for one command and not for another: "does not match any" gives
        // -16352 for delete, but rename looks for no such texts and stays at -16005. When two
        // known lines follow, as in the last row, the later one decides.
        std::string out;
        std::function<int(T_ZUB_CCB *)> call;
        int rc;
    } cases[] = {
        {"create usage", "usage: storagegroup\nsomething else\n",
         [](T_ZUB_CCB *c) { return ZUB_CilCreateSg_na(c, "g", nullptr, 0, nullptr); }, -16004},
        {"create name in use", "Error: storagegroup command failed\nx\nStorage Group name already in use\n",
         [](T_ZUB_CCB *c) { return ZUB_CilCreateSg_na(c, "g", nullptr, 0, nullptr); }, -17144},
        {"create error alone", "Error: storagegroup command failed\n",
         [](T_ZUB_CCB *c) { return ZUB_CilCreateSg_na(c, "g", nullptr, 0, nullptr); }, -16002},
        {"delete no match", "Error: failed\nThe group does not match any\n",
         [](T_ZUB_CCB *c) { return ZUB_CilDeleteSg_na(c, "g", nullptr); }, -16352},
        {"not privileged, no drain", "Error: Caller not privileged\ndoes not match any\n",
         [](T_ZUB_CCB *c) { return ZUB_CilDeleteSg_na(c, "g", nullptr); }, -16017},
        {"rename has no drain texts", "Error: failed\ndoes not match any\n",
         [](T_ZUB_CCB *c) { return ZUB_CilRenameSg_na(c, "g", nullptr, "h"); }, -16005},
        {"masking off", "Data Access control disabled\n",
         [](T_ZUB_CCB *c) { return ZUB_CilSgShareable_na(c, "g", nullptr, 1); }, -16051},
        {"remove HLU no such", "Error: x\nNo such Host LUN\n",
         [](T_ZUB_CCB *c) { return ZUB_CilSgRemoveHlu_na(c, "g", nullptr, "1", 0, 0); }, -16352},
        {"add snapshot already added", "Error: x\nalready been added\n",
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddSnap_na(c, "g", nullptr, kUid, nullptr, 0); }, -16666},
        {"add ALU in use", "Error: x\nalready been added\nalready in use\n",
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddAlu_na(c, "g", nullptr, "1", "2", 0, 0); }, -16652},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        answer(k.out);
        EXPECT_EQ(k.rc, k.call(&b.c));
    }
    // A CLI killed before it printed anything does not read as success.
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"signal", "SEGV"}}}));
    EXPECT_NE(0, ZUB_CilDeleteSg_na(&b.c, "g", nullptr));
    // An exit status of 3 without any error text still counts as success. The printed text and
    // death by a signal make a call fail, not this status alone.
    fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"exit", 3}}}));
    EXPECT_EQ(0, ZUB_CilDeleteSg_na(&b.c, "g", nullptr));
}

TEST_F(SgChangeOps, RefusalsRunNothing)
{
    // Longer than a command can take. The first row captures it by reference, so it has to outlive
    // the table.
    std::string long_name(600, 'n');
    struct Case {
        const char *what;
        uint32_t rev;
        // The CLI's own version, apart from the array's. The other rows use 6.04; with 6.05 the
        // shareable change is refused with -16016.
        const char *cli;
        // std::function rather than a function pointer, because the first row's lambda captures
        // the long name.
        std::function<int(T_ZUB_CCB *)> call;
        // Bad arguments give a code that depends on the command: -16007 for removing a host
        // number, -16006 for adding a LUN. The file-system option is refused on the whole of
        // 7.31.x, up to 7.31.255, and is accepted from 7.32.0.
        int rc;
    } cases[] = {
        {"create name too long", CIL_REV(7, 32, 0), "6.04",
         [&](T_ZUB_CCB *c) { return ZUB_CilCreateSg_na(c, long_name.c_str(), nullptr, 0, nullptr); }, -17150},
        {"rename without new name", CIL_REV(7, 32, 0), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilRenameSg_na(c, "g", nullptr, nullptr); }, -16004},
        {"shareable on CLI 6.05", CIL_REV(7, 32, 0), "6.05",
         [](T_ZUB_CCB *c) { return ZUB_CilSgShareable_na(c, "g", nullptr, 1); }, -16016},
        {"remove HLU not a number", CIL_REV(7, 32, 0), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilSgRemoveHlu_na(c, "g", nullptr, "x", 0, 0); }, -16007},
        {"remove HLU file-system LUN on 7.31.x", CIL_REV(7, 31, 255), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilSgRemoveHlu_na(c, "g", nullptr, "1", 0, 1); }, -16007},
        {"add ALU file-system LUN on 7.31.x", CIL_REV(7, 31, 0), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddAlu_na(c, "g", nullptr, "1", "1", 0, 1); }, -16006},
        {"add ALU without ALU", CIL_REV(7, 32, 0), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddAlu_na(c, "g", nullptr, nullptr, "1", 0, 0); }, -16006},
        {"add ALU bad HLU", CIL_REV(7, 32, 0), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilSgAddAlu_na(c, "g", nullptr, "1", "h1", 0, 0); }, -16006},
        {"no group at all", CIL_REV(7, 32, 0), "6.04",
         [](T_ZUB_CCB *c) { return ZUB_CilDeleteSg_na(c, nullptr, nullptr); }, -16015},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        b.c.array_revision = k.rev;
        std::snprintf(b.version, sizeof b.version, "%s", k.cli);
        EXPECT_EQ(k.rc, k.call(&b.c));
        // The log is not cleared between rows, so one command that slips through makes this row
        // and all later ones fail.
        EXPECT_TRUE(fake.log().empty());
    }
}

TEST_F(SgChangeOps, ListChanges)
{
    // Writable arrays, because the request takes lists of char pointers and not string constants.
    char a1[] = "1", a2[] = "2", a17[] = "17", h5[] = "5", h6[] = "6", h7[] = "7";
    char *alus[] = {a1, a2, a17};
    char *hlus[] = {h5, h6, h7};
    T_ZUB_CIL_SG_LU_REQUEST req{};
    req.to_add = {3, alus, hlus};
    // The count decides, not the length of the array: with 2, only "5,6" may be sent although hlus
    // holds three entries. Removal needs no array LUN numbers, so that list is null.
    req.to_remove = {2, nullptr, hlus};

    answer("LUs Added: 1, 2, 17. LUs Not Added: 300.\n");
    T_ZUB_CIL_SG_RESULT *r = nullptr;
    // At 7.32.0 the list form adds "-enclosedfs" and "-o" by itself, whereas the single add sends
    // them when its caller asks for file-system LUNs.
    b.c.array_revision = CIL_REV(7, 32, 0);
    ASSERT_EQ(0, ZUB_CilSgAddAllAlu_na(&b.c, "a'b", nullptr, &req, 0, &r, 1));
    EXPECT_EQ((V{"storagegroup", "-addhlu", "-gname", "a'b", "-hlus", "5,6,7", "-alus", "1,2,17", "-enclosedfs", "-o",
                 "-verboseStatus"}),
              last_command());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((V{"00001", "00002", "00017"}), texts(r->lus_added));
    EXPECT_EQ((V{"00300"}), texts(r->lus_not_added));
    ZUB_CilFreeSgResult(nullptr, r);
    // The call passed 0 for polling, and the other SP's flag shows it.
    EXPECT_EQ(0, b.c.poll_request[1]);

    answer("LUs Removed: 5. LUs Not Removed: 6.\n");
    r = nullptr;
    // Just below 7.32.0, so "-enclosedfs" has to be missing from the removal while "-o" stays.
    b.c.array_revision = CIL_REV(7, 31, 0);
    ASSERT_EQ(0, ZUB_CilSgRemoveAllHlu_na(&b.c, "g", nullptr, &req, 1, &r, 1));
    EXPECT_EQ((V{"storagegroup", "-removehlu", "-gname", "g", "-hlus", "5,6", "-o", "-verboseStatus"}), last_command());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ((V{"00005"}), texts(r->lus_removed));
    EXPECT_EQ((V{"00006"}), texts(r->lus_not_removed));
    ZUB_CilFreeSgResult(nullptr, r);

    // At 7.30.0 the add sends neither "-enclosedfs" nor "-o". The CLI still gives the removal
    // answer from above, so only the command is compared here.
    b.c.array_revision = CIL_REV(7, 30, 0);
    r = nullptr;
    ASSERT_EQ(0, ZUB_CilSgAddAllAlu_na(&b.c, "g", nullptr, &req, 1, &r, 1));
    EXPECT_EQ((V{"storagegroup", "-addhlu", "-gname", "g", "-hlus", "5,6,7", "-alus", "1,2,17", "-verboseStatus"}),
              last_command());
    ZUB_CilFreeSgResult(nullptr, r);

    answer("Error: x\nNo such Host LUN in this Storage Group\n");
    r = reinterpret_cast<T_ZUB_CIL_SG_RESULT *>(1);
    EXPECT_EQ(-16352, ZUB_CilSgRemoveAllHlu_na(&b.c, "g", nullptr, &req, 1, &r, 0));
    // The list calls clear the caller's pointer on failure. The parser used alone leaves it
    // untouched, as the report test shows.
    EXPECT_EQ(nullptr, r);

    fake.clear_log();
    // The UID alone is not enough for the list removal: without a name it is refused, although the
    // single delete accepts a UID in place of the name.
    EXPECT_EQ(-16015, ZUB_CilSgRemoveAllHlu_na(&b.c, nullptr, kUid, &req, 1, &r, 0));
    EXPECT_TRUE(fake.log().empty());
}

#endif // FAKECLI_PATH

} // namespace
