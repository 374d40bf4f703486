// The flash cache: the create and destroy builder (exact texts, its bound),
// the information parser, the two-list control answers, and both
// operations through the fake CLI (argv log, poll discipline, partial
// command after a builder failure).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

// Holds the disk texts, the pointers to them and the request that borrows both. A copied Request
// would still point into the original's arrays, so the tests build one in place and keep it alive
// until the call has returned.
struct Request {
    std::vector<std::string> texts;
    std::vector<char *> ptrs;
    T_ZUB_CIL_EFD_REQUEST r{};
    Request(std::vector<std::string> disks, uint32_t mode, uint32_t raid) : texts(std::move(disks))
    {
        // Pointers are taken only once texts is final. A short std::string keeps its characters
        // inside the object, so adding to texts later could move them and leave ptrs dangling.
        for (auto &t : texts)
            ptrs.push_back(&t[0]);
        r.disk_count = texts.size();
        // With zero disks the request carries a null array and a count of 0, which is what the "no
        // disks" row feeds to the builder.
        r.disks = ptrs.empty() ? nullptr : ptrs.data();
        r.mode = mode;
        r.raid_type = raid;
    }
};

// Failing rows compare the text as well as the code, because the buffer shows how far the builder
// got. Mode 1 stops after the disks, while RAID type 5 stops after "-mode rw", so the mode is
// settled before the RAID type.
TEST(EfdBuilder, CommandTexts)
{
    // The double blank in the expected texts is real: the opening piece "cache -kirn " ends in a
    // blank and the next piece begins with one. Action 3 and an empty disk list leave just that
    // opening piece, with its blank.
    struct {
        const char *what;
        std::vector<std::string> disks;
        uint32_t mode, raid;
        int action;
        int rc;
        const char *text;
    } const cases[] = {
        {"create", {"0_0_4", "0_0_5", "1_0_3"}, 3, 4, 1, 0,
         "cache -kirn  -create -disks 0_0_4 0_0_5 1_0_3 -mode rw -rtype r_1 -o"},
        {"read-only disks", {"0_0_4"}, 2, 7, 1, 0, "cache -kirn  -create -disks 0_0_4 -mode ro -rtype disk -o"},
        {"destroy", {}, 0, 0, 2, 0, "cache -kirn  -destroy -o"},
        {"mode 1", {"0_0_4", "0_0_5"}, 1, 4, 1, -16027, "cache -kirn  -create -disks 0_0_4 0_0_5"},
        {"RAID type 5", {"0_0_4"}, 3, 5, 1, -16027, "cache -kirn  -create -disks 0_0_4 -mode rw"},
        {"action 3", {"0_0_4"}, 3, 4, 3, -16027, "cache -kirn "},
        {"no disks", {}, 3, 4, 1, -16027, "cache -kirn "},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        Request q(k.disks, k.mode, k.raid);
        char buf[512];
        // The fill leaves no terminator anywhere in the buffer, so a matching text shows that the
        // builder starts at the first byte and ends the string itself.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(k.rc, EfdCacheControlConstructCmd(&q.r, buf, k.action));
        EXPECT_STREQ(k.text, buf);
    }
    char buf[512];
    // Destroying reads nothing from the request, so a null one is accepted for action 2. Creating
    // needs the disks, and action 1 with the same null request is refused.
    EXPECT_EQ(0, EfdCacheControlConstructCmd(nullptr, buf, 2));
    EXPECT_STREQ("cache -kirn  -destroy -o", buf);
    EXPECT_EQ(-16027, EfdCacheControlConstructCmd(nullptr, buf, 1));

    // Past the buffer: -16027, whole pieces only, nothing written beyond it.
    std::vector<std::string> many(100, "0_0_10");
    // Each disk text takes seven characters with its leading blank, so a hundred of them need 700
    // and cannot fit in 512.
    Request q(many, 3, 4);
    // The vector is larger than the 512 bytes the builder may use. An overrun then lands in the 88
    // guard bytes, where the loop below finds it, and not in foreign memory.
    std::vector<char> big(600, 'z');
    EXPECT_EQ(-16027, EfdCacheControlConstructCmd(&q.r, big.data(), 1));
    const std::string got(big.data());
    // The length has to stay below 512, since the terminator needs a byte too.
    EXPECT_LT(got.size(), 512u);
    EXPECT_EQ(0u, got.find("cache -kirn  -create -disks 0_0_10 0_0_10"));
    // Trailing blanks are skipped before the last six characters are compared. A disk cut to
    // "0_0_1" would give " 0_0_1" here and fail.
    const size_t end = got.find_last_not_of(' ');
    EXPECT_EQ("0_0_10", got.substr(end - 5, 6)); // no disk text cut short
    for (size_t i = 512; i < big.size(); ++i)
        ASSERT_EQ('z', big[i]) << i;
}

TEST(EfdParser, Information)
{
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    inqsupport::init_library();
    std::string text = "Disks:\n"
                       "Bus 0 Enclosure 0  Disk 4\n"
                       "Bus 0 Enclosure 0  Disk 5\n"
                       "Bus 1 Enclosure 2  Disk B3\n"
                       "Mode:                                 Read/Write\n"
                       "Raid Type:                            r_1\n"
                       "State:                                Enabled\n"
                       "Size (GB):                            200\n"
                       "Current Operation:                    Initializing\n"
                       "Current Operation Status:             Running\n"
                       "Current Operation Percent Completed:  40\n";
    inqsupport::Capture cap(ZUB_DBG1);
    T_ZUB_CIL_EFD_CACHE *r = nullptr;
    ASSERT_EQ(0, EfdCacheOutputParser(&c, &text[0], nullptr, 1, &r));
    // The parser traces lines it does not recognise, so the absence of that trace shows that every
    // label in the sample was understood, including those whose values are checked only further
    // down.
    EXPECT_EQ(std::string::npos, cap.text().find("EfdCacheOutputParser read the following unknown line:"))
        << cap.text();
    ASSERT_NE(nullptr, r);
    // This has to be an ASSERT, because the lines below index three disks and would read past a
    // shorter array.
    ASSERT_EQ(3u, r->disk_count);
    EXPECT_EQ(4u, r->disks[0].disk);
    EXPECT_EQ(5u, r->disks[1].disk);
    // The name stays null when the disk is a plain number. "B3" is not one, so its text is kept in
    // name, as the third disk shows.
    EXPECT_EQ(nullptr, r->disks[1].name);
    EXPECT_EQ(1u, r->disks[2].bus);
    EXPECT_EQ(2u, r->disks[2].enclosure);
    EXPECT_STREQ("B3", r->disks[2].name);
    // These are the codes the builder takes: mode 3 is written as "rw" and RAID type 4 as "r_1" in
    // CommandTexts. A change to either mapping has to be made on both sides.
    EXPECT_EQ(3u, r->mode);
    EXPECT_EQ(4u, r->raid_type);
    EXPECT_EQ(3u, r->state);
    EXPECT_EQ(200u, r->size_gb);
    // The operation is a separate block behind a pointer, so it is checked before its fields are
    // read. It goes away with the record in the single free call below.
    ASSERT_NE(nullptr, r->operation);
    EXPECT_EQ(10u, r->operation->name);
    EXPECT_EQ(5u, r->operation->status);
    EXPECT_EQ(40u, r->operation->percent);
    ZUB_CilEfdCacheInfoFree(&c, r);

    // An unknown mode word is not an error: it yields mode 1 and code 0. A missing "Disks:" line
    // does fail the parse, even though the other lines are well formed.
    struct {
        const char *what;
        std::string text;
        int rc;
        uint32_t mode;
        uint64_t size;
    } const cases[] = {
        {"mode Read", "Disks:\nMode: Read\n", 0, 2, 0},
        {"mode Read/Write", "Disks:\nMode: Read/Write\n", 0, 3, 0},
        {"mode of no row", "Disks:\nMode: Sideways\n", 0, 1, 0},
        {"a last line without a line end", "Disks:\nMode: Read\nSize (GB): 300", 0, 2, 300},
        {"no Disks: line", "Mode: Read/Write\nSize (GB): 200\n", -16027, 0, 0},
        {"feature missing",
         "Management Server - Feature software is not installed or the command may have been typed incorrectly\n",
         -16016, 0, 0},
        {"too many", "Disks:\nToo many parameters\n", -16070, 0, 0},
        {"error line", "Disks:\nError: something\n", -16027, 0, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // The parser takes a writable char pointer and the table is const, so each row is parsed
        // from its own copy.
        std::string t = k.text;
        T_ZUB_CIL_EFD_CACHE *rec = nullptr;
        EXPECT_EQ(k.rc, EfdCacheOutputParser(&c, &t[0], nullptr, 1, &rec));
        // A failed parse must leave the holder null. The mode and size of such rows are only
        // fillers and are not compared.
        if (k.rc != 0) {
            EXPECT_EQ(nullptr, rec);
            continue;
        }
        ASSERT_NE(nullptr, rec);
        EXPECT_EQ(k.mode, rec->mode);
        EXPECT_EQ(k.size, rec->size_gb);
        ZUB_CilEfdCacheInfoFree(&c, rec);
    }
}

TEST(EfdParser, ControlAnswers)
{
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    inqsupport::init_library();
    // Unknown wording counts as success unless it starts with "Error:", which gives -16027. An
    // empty answer gives 0 as well, and that is the usual reply in the command tests below.
    struct {
        std::string text;
        int rc;
    } const cases[] = {
        {"Selected SSD disks are being used in existing Raid Groups or Storage Pools\n", -16082},
        {"Selected SSD disks are not allowed for EFD cache based on selected cache mode and raid type\n", -17130},
        {"Non-EFD disks selected. Unit too large\n", -16032},
        {"Some of the selected disks are not available Flash (SSD) disks\n", -17130},
        {"KIRN Cache already created\n", -17123},
        {"KIRN Cache is not in a steady state\n", -17122},
        {"KIRN Cache configuration is not supported\n", -17126},
        {"Value out of range.Valid values are 1 to 2\n", -16004},
        {"No disks selected\n", -16118},
        {"There are no flash (SSD) disks available\n", -16118},
        {"Inaccessible command\n", -16078},
        {"Disk is empty or removed\n", -16081},
        {"For valid disk names, please refer to Tambrel CLI\n", -16070},
        {"Unit too large\n", -16032},
        {"an unknown line\n", 0},
        {"Error: unknown\n", -16027},
        {"", 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        std::string t = k.text;
        EXPECT_EQ(k.rc, EfdCacheControlOutputParser(&c, &t[0], nullptr, 1));
    }
}

#ifdef FAKECLI_PATH

class EfdOps : public ciltest::FakeCliOps {
protected:
    EfdOps() : FakeCliOps(0x071E00) {}
    void SetUp() override
    {
        // The base set-up has to come first, since the lines after it work on the block and the
        // fake CLI that the base provides.
        FakeCliOps::SetUp();
        c.polled = polled;
        answer("");
    }
    void answer(const std::string &out, int exit_code = 0)
    {
        // The rule has no "has" or "program" condition, so it answers any command line. Each call
        // replaces the previous rules.
        fake.set_rules(json::array({{{"stdout", out}, {"exit", exit_code}}}));
    }
};

TEST_F(EfdOps, ControlCommands)
{
    // The text holds a shell separator. If a shell ever read it unquoted, touch would run and
    // leave the file that is looked for after the loop.
    const std::string hostile = "0_0_4;touch /tmp/c67-e";
    struct {
        const char *what;
        std::vector<std::string> disks;
        uint32_t mode, raid;
        int action;
        bool request;
        int rc;
        Words argv; // empty: nothing runs
        // Two different paths end in -16027. A builder failure is traced, while creating without a
        // request is refused without that trace, so the code alone could not tell them apart.
        bool traced; // the builder's failure trace
    } const cases[] = {
        {"create three disks", {"0_0_4", "0_0_5", "0_0_6"}, 3, 4, 1, true, 0,
         {"cache", "-kirn", "-create", "-disks", "0_0_4", "0_0_5", "0_0_6", "-mode", "rw", "-rtype", "r_1", "-o"},
         false},
        {"destroy without a request", {}, 0, 0, 2, false, 0, {"cache", "-kirn", "-destroy", "-o"}, false},
        {"mode 1 fails and runs nothing", {"0_0_4", "0_0_5"}, 1, 4, 1, true, -16027, {}, true},
        {"raid type 5 fails and runs nothing", {"0_0_4"}, 3, 5, 1, true, -16027, {}, true},
        {"action 3 fails and runs nothing", {"0_0_4"}, 3, 4, 3, true, -16027, {}, true},
        {"create without a request", {}, 0, 0, 1, false, -16027, {}, false},
        {"a hostile disk text", {hostile}, 2, 7, 1, true, 0,
         {"cache", "-kirn", "-create", "-disks", hostile, "-mode", "ro", "-rtype", "disk", "-o"}, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // The log and the poll flag would otherwise carry over from the previous row, and the
        // checks on run count and polling would no longer speak for this call.
        fake.clear_log();
        c.poll_request[0] = 0;
        Request q(k.disks, k.mode, k.raid);
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(k.rc, ZUB_CilEfdCacheControl_na(&c, k.request ? &q.r : nullptr, k.action));
        const bool traced =
            cap.text().find("ZUB_CilEfdCacheControl_na() failed with status -16027") != std::string::npos;
        EXPECT_EQ(k.traced, traced) << cap.text();
        std::vector<bool> np;
        auto w = runs(&np);
        if (k.argv.empty()) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(k.argv, w[0]);
            EXPECT_FALSE(np[0]); // both poll flags set
        }
    }
    EXPECT_NE(0, ::access("/tmp/c67-e", F_OK));
    // A builder failure wins over whatever the CLI would have answered.
    answer("Switch not supported\n");
    Request q({"0_0_4"}, 9, 4);
    EXPECT_EQ(-16027, ZUB_CilEfdCacheControl_na(&c, &q.r, 1));
    answer("Selected SSD disks are being used in existing Raid Groups or Storage Pools\n");
    // Same call as before but with mode 3 in place of 9: now the builder succeeds, the command
    // runs and the CLI's text decides the code.
    Request ok({"0_0_4"}, 3, 4);
    EXPECT_EQ(-16082, ZUB_CilEfdCacheControl_na(&c, &ok.r, 1));
    // A failing close after a clean answer.
    fake.set_rules(json::array({{{"stdout", ""}, {"signal", "SEGV"}}}));
    // Destroying needs no request, so the builder cannot be the cause of this code. An empty
    // answer alone would give 0; the signal turns it into -16027.
    EXPECT_EQ(-16027, ZUB_CilEfdCacheControl_na(&c, nullptr, 2));
}

TEST_F(EfdOps, Information)
{
    answer("Disks:\n"
           "Bus 0 Enclosure 0  Disk 4\n"
           "Bus 0 Enclosure 0  Disk 5\n"
           "Mode:                                 Read/Write\n"
           "Raid Type:                            r_1\n"
           "State:                                Enabled\n"
           "Size (GB):                            200\n"
           "Current Operation:                    N/A\n"
           "Current Operation Status:             N/A\n"
           "Current Operation Percent Completed:  0\n");
    // The query runs twice on one block to show the polling rule: the first run polls and sets a
    // bit in polled[0], and the second finds the bit and is sent with "-np".
    for (int i = 0; i < 2; ++i) {
        void *p = nullptr;
        ASSERT_EQ(0, ZUB_CilEfdCacheInfo_na(&c, &p));
        auto *r = static_cast<T_ZUB_CIL_EFD_CACHE *>(p);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(2u, r->disk_count);
        EXPECT_EQ(3u, r->mode);
        EXPECT_EQ(4u, r->raid_type);
        EXPECT_EQ(3u, r->state);
        EXPECT_EQ(200u, r->size_gb);
        // "N/A" in the operation lines still produces an operation block, with name and status 0,
        // so a reader need not expect a null pointer here.
        ASSERT_NE(nullptr, r->operation);
        EXPECT_EQ(0u, r->operation->name);
        EXPECT_EQ(0u, r->operation->status);
        EXPECT_EQ(0u, r->operation->percent);
        ZUB_CilEfdCacheInfoFree(&c, r);
    }
    std::vector<bool> np;
    auto w = runs(&np);
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ((Words{"cache", "-kirn", "-info"}), w[0]);
    EXPECT_FALSE(np[0]);
    EXPECT_TRUE(np[1]);
    EXPECT_EQ(0x1000000u, polled[0]);

    answer("Mode: Read/Write\n");
    void *p = nullptr;
    EXPECT_EQ(-16027, ZUB_CilEfdCacheInfo_na(&c, &p));
    EXPECT_EQ(nullptr, p);
    answer("Management Server - Feature software is not installed or the command may have been typed incorrectly\n");
    EXPECT_EQ(-16016, ZUB_CilEfdCacheInfo_na(&c, &p));
    EXPECT_EQ(nullptr, p);
}

#endif

} // namespace
