// Object-attribute batches: merging requests into command lines, reading
// the values back from output, and a batch run through the fake CLI.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjova_internal.h"

namespace {

// A batch whose head lives in the fixture, released at the end.
struct Batch {
    // Value-initialised, so the first request meets a cleared head.
    std::unique_ptr<T_ZUB_OBJ_CMD> head{new T_ZUB_OBJ_CMD()};
    // Keeps the descriptors alive as long as the batch, so commands and records may go on pointing
    // at them.
    std::vector<std::unique_ptr<T_ZUB_OBJ_DESC[]>> keep;
    // Runs before the members are destroyed, so head and descriptors still exist during the call.
    // The head itself belongs to the unique_ptr; the library may release only what hangs off it.
    ~Batch() { ZUB_CilObjAttrFree(head.get()); }

    // Builds a request from one descriptor, or from two linked ones when text2 is given; type2 has
    // no effect without text2. Returns the code of ObjAttrGetConstructCmd, which either extends a
    // command of the batch or appends a new one.
    int add(uint32_t type, const char *text, int attribute, uint32_t type2 = 0, const char *text2 = nullptr)
    {
        // The trailing parentheses zero both elements, so the last descriptor in use ends the
        // chain with a null next.
        std::unique_ptr<T_ZUB_OBJ_DESC[]> d(new T_ZUB_OBJ_DESC[2]());
        d[0].text = const_cast<char *>(text);
        d[0].type = type;
        if (text2 != nullptr) {
            d[0].next = &d[1];
            d[1].text = const_cast<char *>(text2);
            d[1].type = type2;
        }
        T_ZUB_ATTR_REQUEST req = {d.get(), text2 != nullptr ? 2 : 1, attribute};
        // Moving the unique_ptr hands over ownership but leaves the array in place, so the address
        // already stored in req stays valid.
        keep.push_back(std::move(d));
        return ObjAttrGetConstructCmd(nullptr, &req, head.get());
    }
    // The head is included even when nothing was added. The pointers belong to the batch and must
    // not outlive it.
    std::vector<T_ZUB_OBJ_CMD *> commands()
    {
        std::vector<T_ZUB_OBJ_CMD *> out;
        for (T_ZUB_OBJ_CMD *c = head.get(); c != nullptr; c = c->next)
            out.push_back(c);
        return out;
    }
    std::vector<T_ZUB_ATTR_RECORD *> records(T_ZUB_OBJ_CMD *c)
    {
        std::vector<T_ZUB_ATTR_RECORD *> out;
        for (T_ZUB_ATTR_RECORD *r = c->attributes; r != nullptr; r = r->next)
            out.push_back(r);
        return out;
    }
};

using Words = std::vector<std::string>;
// Comparing split words instead of the raw line checks what a shell would pass on, whatever style
// of quoting the command uses.
Words words(const T_ZUB_OBJ_CMD *c) { return zub::cil::shell_words(c->command); }

struct Block {
    T_ZUB_CCB ccb;
    Block() { std::memset(&ccb, 0, sizeof ccb); }
};

// Runs the text form of the parser on a writable copy, because the parser takes a plain char
// pointer and a literal must not be modified. The return value is the overall code; the values
// themselves are stored in the records of cmd.
int parse(T_ZUB_OBJ_CMD *cmd, const char *output)
{
    Block b;
    std::string copy = output;
    return ObjAttrGetOutputParser(&b.ccb, cmd, &copy[0], nullptr, ZUB_CIL_SOURCE_TEXT);
}

} // namespace

TEST(CilObjAttr, RequestsOfOneObjectShareOneLine)
{
    // Five requests give three commands. The last one, for LUN 5 again, joins the first command
    // although requests for other objects came in between.
    Batch b;
    ASSERT_EQ(b.add(3, "5", 1001), 0);
    ASSERT_EQ(b.add(3, "5", 1004), 0);
    ASSERT_EQ(b.add(4, "5", 2001), 0); // a RAID group 5 is another object
    ASSERT_EQ(b.add(2, "0_0_1", 1), 0);
    ASSERT_EQ(b.add(3, "5", 1006), 0);
    auto cmds = b.commands();
    ASSERT_EQ(cmds.size(), 3u);
    // The options follow the order of the requests: 1001 gives -state, 1004 -capacity and 1006
    // -owner.
    EXPECT_EQ(words(cmds[0]), (Words{"getlun", "5", "-state", "-capacity", "-owner"}));
    EXPECT_EQ(b.records(cmds[0]).size(), 3u);
    EXPECT_EQ(words(cmds[1]), (Words{"getrg", "5", "-state"}));
    EXPECT_EQ(words(cmds[2]), (Words{"getdisk", "0_0_1", "-state"}));
    EXPECT_EQ(b.records(cmds[2]).size(), 1u);
}

TEST(CilObjAttr, ImageRequestsAndFullLinesStartNewCommands)
{
    // The second descriptor's text does not appear in the line, so both lines read the same. They
    // must still remain separate commands, each with its own record for its own UID.
    Batch m;
    ASSERT_EQ(m.add(7, "mirror1", 3005, 3, "UID-1"), 0);
    ASSERT_EQ(m.add(7, "mirror1", 3005, 3, "UID-2"), 0);
    auto cmds = m.commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(words(cmds[0]), (Words{"mirror", "-sync", "-list", "-name", "mirror1"}));
    EXPECT_EQ(words(cmds[1]), words(cmds[0]));

    Batch full;
    // Repeats one request until the fixed command buffer cannot hold another option. Repeated
    // attributes are not dropped: each still gets a record, as the total of 2000 below shows.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(full.add(3, "5", 1001), 0);
    auto many = full.commands();
    ASSERT_GT(many.size(), 1u);
    size_t records = 0;
    for (auto *c : many) {
        // Strictly less, so the terminating zero fits in the buffer as well.
        EXPECT_LT(std::strlen(c->command), sizeof c->command);
        // A continuation has to be a complete command again, not just the options that were left
        // over.
        EXPECT_EQ(words(c)[0], "getlun");
        records += full.records(c).size();
    }
    EXPECT_EQ(records, 2000u);
}

TEST(CilObjAttr, CallerTextsStayOneWord)
{
    // The quote, the $( ), the backticks and the inner spaces must each survive as plain
    // characters of a single argument.
    Batch b;
    ASSERT_EQ(b.add(14, "a'b", 8001), 0);
    ASSERT_EQ(b.add(10, "x$(touch P) `id`", 5001), 0);
    // Here the second descriptor, of type 0, supplies -name and the first one -cloneid.
    ASSERT_EQ(b.add(9, "7", 4001, 0, "grp \"q\""), 0);
    auto cmds = b.commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(words(cmds[0]), (Words{"storagepool", "-list", "-name", "a'b", "-consumedCap"}));
    EXPECT_EQ(words(cmds[1]), (Words{"ferlin", "-info", "-name", "x$(touch P) `id`", "-sessionstatus"}));
    EXPECT_EQ(words(cmds[2]), (Words{"pictavo", "-listclone", "-name", "grp \"q\"", "-cloneid", "7", "-clonestate"}));
}

TEST(CilObjAttr, ParserValues)
{
    {
        Batch b;
        b.add(2, "0_0_1", 1);
        b.add(2, "0_0_1", 2);
        // Both requests share this command, so its records are in request order: the state first,
        // then the capacity.
        auto cmd = b.commands()[0];
        EXPECT_EQ(parse(cmd, "Bus 0 Enclosure 0 Disk 1\nState: Enabled\nCapacity: 274845\n"), 0);
        auto r = b.records(cmd);
        EXPECT_EQ(r[0]->completion, 1);
        // The kind tells which member holds the result: 1 goes with state_value here, 3 with
        // block_value.
        EXPECT_EQ(r[0]->value_kind, 1);
        EXPECT_EQ(r[0]->state_value, 3u);
        EXPECT_EQ(r[1]->completion, 1);
        EXPECT_EQ(r[1]->value_kind, 3);
        EXPECT_EQ(r[1]->block_value, 274845u);
    }
    {
        Batch b;
        b.add(4, "1", 2001);
        b.add(4, "1", 2002);
        auto cmd = b.commands()[0];
        // The state runs over three lines and each adds one bit, 2 + 4 + 8 = 14. The percent line
        // after the blank one belongs to the other record.
        EXPECT_EQ(parse(cmd, "RaidGroup ID: 1\nRaidGroup State: Explicit_Remove\n  Valid_luns\nExpanding\n\n"
                             "Percent defragmented: 40\n"),
                  0);
        auto r = b.records(cmd);
        EXPECT_EQ(r[0]->state_value, 2u | 4u | 8u);
        EXPECT_EQ(r[0]->completion, 1);
        EXPECT_EQ(r[1]->number_value, 40u);
        EXPECT_EQ(r[1]->completion, 1);
    }
    {
        Batch b;
        b.add(3, "5", 1005);
        b.add(3, "5", 1006);
        auto cmd = b.commands()[0];
        EXPECT_EQ(parse(cmd, "Name: LUN 5\nAttached Snapshot: N/A\nCurrent owner: SP B\n"), 0);
        auto r = b.records(cmd);
        // "N/A" counts as an answer: the record completes with 1 but carries no text, so a reader
        // must test the pointer even after success.
        EXPECT_EQ(r[0]->text_value, nullptr);
        EXPECT_EQ(r[0]->completion, 1);
        EXPECT_EQ(r[1]->number_value, 3u);
    }
    // The answers come in mixed case on purpose. The two samples expect 0x1a and 0x05, which share
    // no bit and together cover the low five.
    struct {
        const char *output;
        uint32_t bits;
    } clones[] = {
        {"AvailableForIO: NO\nCloneMediaFailure: No\nIsDirty: YES\nIsFractured: no\nUseProtectedRestore: yes\n",
         0x2 | 0x8 | 0x10},
        {"AvailableForIO: Yes\nCloneMediaFailure: Yes\nIsDirty: no\nIsFractured: YES\nUseProtectedRestore: NO\n",
         0x1 | 0x4},
    };
    for (const auto &k : clones) {
        Batch b;
        b.add(9, "1", 4004, 0, "g");
        auto cmd = b.commands()[0];
        EXPECT_EQ(parse(cmd, k.output), 0);
        EXPECT_EQ(b.records(cmd)[0]->state_value, k.bits) << k.output;
        EXPECT_EQ(b.records(cmd)[0]->completion, 1);
    }
    {
        Batch b;
        // With a second descriptor of type 3 the first text is the group name and the second picks
        // the LUN inside the output. The 10 listed under LUN 11 must be skipped and the 20 under
        // LUN 12 taken.
        b.add(9, "grp", 4003, 3, "12");
        auto cmd = b.commands()[0];
        EXPECT_EQ(words(cmd), (Words{"pictavo", "-listclone", "-name", "grp", "-cloneluns", "-percentsynced"}));
        EXPECT_EQ(parse(cmd, "Name: grp\nCloneLUNs: 11\nPercentSynced: 10\nCloneLUNs: 12\nPercentSynced: 20\n"), 0);
        EXPECT_EQ(b.records(cmd)[0]->number_value, 20u);
    }
    {
        Batch b;
        // Requested in the opposite order to the output, so values assigned by position instead of
        // by label would be swapped.
        b.add(14, "p", 8003);
        b.add(14, "p", 8001);
        auto cmd = b.commands()[0];
        EXPECT_EQ(parse(cmd, "Pool Name: p\nConsumed Capacity (Blocks): 77\nUser Capacity (Blocks): 99\n"), 0);
        EXPECT_EQ(b.records(cmd)[0]->block_value, 99u);
        EXPECT_EQ(b.records(cmd)[1]->block_value, 77u);
        EXPECT_EQ(b.records(cmd)[0]->completion, 1);
        EXPECT_EQ(b.records(cmd)[1]->completion, 1);
    }
}

TEST(CilObjAttr, MirrorSystemsAfterTheirMarker)
{
    // The status line is worded differently at the two revisions, with a Fibre or iSCSI prefix at
    // 0x61A00. A Y for SPA counts 1 and a Y for SPB counts 2, so both give 3. The bits are
    // compared only where rc is 0 and no status text is expected. In the last case only U9 is
    // listed, so U2 is not found and the record fails.
    struct {
        int attribute;
        uint32_t revision;
        const char *output;
        int rc;
        uint32_t bits;
        const char *status;
    } cases[] = {
        {3002, 0x61300,
         "Remote systems that are enabled for mirroring:\nArray UID: U1\nStatus: Disabled\nArray UID: U2\n"
         "Status: Enabled\n",
         0, 0, "Enabled"},
        {3003, 0x61300,
         "Logged-in status of Remote systems:\nArray UID: U2\nLogged-in Status: SPA:Y SPB:N\n", 0, 1, nullptr},
        {3003, 0x61A00,
         "Enabled Connection Type\nFibre\nLogged-in status of Remote systems:\nArray UID: U2\n"
         "Fibre Logged-in Status: SPA:N SPB:Y\n",
         0, 2, nullptr},
        {3004, 0x61A00,
         "iSCSI\nLogged-in status of Remote systems:\nArray UID: U2\niSCSI Logged-in Status: SPA: Y SPB: Y\n", 0,
         3, nullptr},
        {3003, 0x61300, "Logged-in status of Remote systems:\nArray UID: U9\nLogged-in Status: SPA:Y\n", -16042,
         0, nullptr},
    };
    for (const auto &k : cases) {
        Batch b;
        b.add(7, "U2", k.attribute);
        auto cmd = b.commands()[0];
        // The parse helper cannot be used here because it passes a zeroed block, and these cases
        // depend on array_revision.
        Block blk;
        blk.ccb.array_revision = k.revision;
        std::string copy = k.output;
        EXPECT_EQ(ObjAttrGetOutputParser(&blk.ccb, cmd, &copy[0], nullptr, ZUB_CIL_SOURCE_TEXT), k.rc) << k.output;
        T_ZUB_ATTR_RECORD *r = b.records(cmd)[0];
        EXPECT_EQ(r->completion, k.rc == 0 ? 1 : 2) << k.output;
        if (k.status != nullptr) {
            ASSERT_NE(r->text_value, nullptr);
            EXPECT_STREQ(r->text_value, k.status);
        } else if (k.rc == 0) {
            EXPECT_EQ(r->number_value, k.bits) << k.output;
        }
    }
}

TEST(CilObjAttr, ParserFailures)
{
    // The last two rows return 0 although no value was found. Only the record's completion of 2
    // reveals that, so the return code alone does not prove an answer.
    struct {
        uint32_t type;
        int attribute;
        const char *output;
        int rc, completion;
    } cases[] = {
        {3, 1001, "LUN does not exist\n", -16085, 2},
        {11, 6001, "Unable to locate the specified group\n", -16901, 2},
        {3, 1001, "time out", -17116, 2},
        {2, 1, "RAIDGroup Not Found\n", -16083, 2},
        {3, 1001, "nothing useful\n", 0, 2},
        {3, 1001, "", 0, 2},
    };
    for (const auto &k : cases) {
        Batch b;
        b.add(k.type, "5", k.attribute);
        // Puts a second record on the same command, so a failure that marked just the first one
        // would show.
        b.add(k.type, "5", k.attribute);
        auto cmd = b.commands()[0];
        EXPECT_EQ(parse(cmd, k.output), k.rc) << k.output;
        for (auto *r : b.records(cmd))
            EXPECT_EQ(r->completion, k.completion) << k.output;
    }
    // A failure seen before a value still fails the record the value completes.
    Batch b;
    b.add(3, "5", 1001);
    auto cmd = b.commands()[0];
    EXPECT_EQ(parse(cmd, "Invalid LUN number\nState: Bound\n"), -16072);
    EXPECT_EQ(b.records(cmd)[0]->completion, 2);
    // The value is stored all the same, 6 for "Bound"; completion decides whether it counts.
    EXPECT_EQ(b.records(cmd)[0]->state_value, 6u);
}

TEST(CilObjAttr, QuietGroupFailureWritesNoErrorTrace)
{
    inqsupport::Capture cap(ZUB_TRACE_ERROR);
    Batch b;
    b.add(11, "g", 6001);
    EXPECT_EQ(parse(b.commands()[0], "Unable to locate the specified group\n"), -16901);
    EXPECT_EQ(cap.text().find("Unable to locate"), std::string::npos) << cap.text();
    // The counterpart proves that the capture does see error traces; without it the check above
    // could pass on an empty capture.
    Batch c;
    c.add(3, "5", 1001);
    EXPECT_EQ(parse(c.commands()[0], "LUN does not exist\n"), -16085);
    EXPECT_NE(cap.text().find("LUN does not exist"), std::string::npos);
}

#ifdef FAKECLI_PATH

TEST(CilObjAttrRun, FirstCommandOfEachTypePolls)
{
    using nlohmann::json;
    inqsupport::FakeCli fake{FAKECLI_PATH};
    ::unsetenv("TAMB_TIMEOUT");
    // Polling depends on what ran before, so state left by earlier tests in this process is
    // cleared before the library starts.
    zub::cil::test_reset_process_state();
    inqsupport::init_library();
    T_ZUB_CCB c;
    std::memset(&c, 0, sizeof c);
    fake.set_paths(&c);
    char version[] = "7.33.1";
    c.cli_version = version;
    c.sp_address = "10.0.0.1";
    // This file would appear only if a shell expanded the $(touch ...) inside the session name;
    // the stat call below checks that it did not.
    std::string marker = fake.path("P");
    std::string evil = "x$(touch " + marker + ")";
    fake.set_rules(json::array({
        {{"has", {"getdisk", "0_0_1", "-state", "-capacity"}},
         {"stdout", "Bus 0 Enclosure 0 Disk 1\nState: Enabled\nCapacity: 274845\n"}},
        {{"has", {"getlun", "5", "-state"}}, {"stdout", "LOGICAL UNIT NUMBER 5\nState: Bound\n"}},
        {{"has", {"getlun", "6"}}, {"stdout", "LUN does not exist\n"}},
        {{"has", {"getdisk", "0_0_2"}}, {"stdout", "Bus 0 Enclosure 0 Disk 2\nState: Rebuilding\n"}},
        {{"has", {"a'b"}}, {"stdout", "Pool Name: a'b\nConsumed Capacity (Blocks): 12\n"}},
        {{"has", {evil}}, {"stdout", "Copy Descriptor Name: x\nPercent Complete: 50\n"}},
    }));
    Batch b;
    b.add(2, "0_0_1", 1);
    b.add(2, "0_0_1", 2);
    b.add(3, "5", 1001);
    b.add(3, "6", 1001);
    b.add(2, "0_0_2", 1);
    b.add(14, "a'b", 8001);
    b.add(10, evil.c_str(), 5002);
    // One counter for each object type, owned by the caller. They start at zero and have to be
    // passed on to later batches for the polling rule to hold across calls.
    int32_t counters[ZUB_CIL_OBJ_TYPES] = {};
    // Returns 0 although LUN 6 fails; that failure is visible only in the record of the third
    // command.
    EXPECT_EQ(ZUB_CilObjAttrGet_na(&c, counters, b.head.get()), 0);
    auto cmds = b.commands();
    // Seven requests, but the two for disk 0_0_1 share a command.
    ASSERT_EQ(cmds.size(), 6u);
    auto r0 = b.records(cmds[0]);
    EXPECT_EQ(r0[0]->state_value, 3u);
    EXPECT_EQ(r0[1]->block_value, 274845u);
    EXPECT_EQ(b.records(cmds[1])[0]->state_value, 6u);
    EXPECT_EQ(b.records(cmds[2])[0]->completion, 2);
    EXPECT_EQ(b.records(cmds[3])[0]->state_value, 10u);
    EXPECT_EQ(b.records(cmds[4])[0]->block_value, 12u);
    EXPECT_EQ(b.records(cmds[5])[0]->number_value, 50u);
    struct stat st;
    EXPECT_NE(::stat(marker.c_str(), &st), 0) << "the name was run by the shell";

    auto log = fake.log();
    ASSERT_EQ(log.size(), 6u);
    // A command polls when it lacks the -np option.
    auto polled = [](const json &rec) {
        auto argv = rec["argv"].get<std::vector<std::string>>();
        return std::find(argv.begin(), argv.end(), "-np") == argv.end();
    };
    // The count is kept per type, so the first LUN polls even though a disk already did, while LUN
    // 6 and disk 0_0_2 repeat a type and carry -np.
    bool want[] = {true, true, false, false, true, true}; // disk, LUN, LUN, disk, pool, session
    for (size_t i = 0; i < 6; ++i) {
        // The default of -1 makes a command that matched no rule fail here instead of passing
        // unnoticed.
        EXPECT_NE(log[i].value("rule", -1), -1) << log[i].dump();
        EXPECT_EQ(polled(log[i]), want[i]) << log[i].dump();
    }
    // A later batch with the same counters does not poll again.
    fake.clear_log();
    Batch again;
    again.add(2, "0_0_2", 1);
    EXPECT_EQ(ZUB_CilObjAttrGet_na(&c, counters, again.head.get()), 0);
    log = fake.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(polled(log[0]));
}

#endif // FAKECLI_PATH
