// LUN compression through the fake CLI: the commands of the five changes
// (argv log), every answer text in each operation's own order (the two
// texts with the byte 0x92 from a byte-exact fixture), the feature query
// and the compression listing.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "qem/qem_thrd.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"

#ifdef FAKECLI_PATH

namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

// The values are also indexes: each one picks its operation's column in Text::order, and
// EveryAnswerTextInEachOrder counts from on to off. So the order here, 0 for on up to 4 for off,
// must match the columns of answer_table, and new values must not leave gaps.
enum Op { on, modify, resume, pause, off };

// The constructor argument is the array revision packed one byte per part: 0x07, 0x1E, 0x00 reads
// 7.30.0. ListingSelectionAndRevision shows that the listing is refused one step below it, so a
// lower value here would make the listing tests fail.
class CmpOps : public ciltest::FakeCliOps {
protected:
    CmpOps() : FakeCliOps(0x071E00) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        // Lets the tests read and clear the poll marks through the fixture's own array, as
        // FeatureQuery does with polled[0].
        c.polled = polled;
        // An empty answer is the default, so a change whose command runs ends with 0 unless the
        // test sets another answer. ChangeCommands and ListingSelectionAndRevision rely on this.
        answer("");
    }
    void answer(const std::string &out) { fake.set_rules(json::array({{{"stdout", out}}})); }
    // The answer from a file written byte for byte.
    void answer_bytes(const std::string &bytes)
    {
        // A lone byte 0x92 is not valid UTF-8, and nlohmann::json refuses to serialize such a
        // string. The rule therefore carries just the path, and the bytes travel in the file.
        const std::string p = fake.path("answer.bin");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the rule that names the file is set. Binary mode keeps the newline bytes as
        // given.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        fake.set_rules(json::array({{{"stdout_file", p}}}));
    }
    // One change on LUN 25 (rate 2, the scope given).
    int change(Op op, uint32_t scope = 0, const char *lun = "25", char *pool = nullptr)
    {
        // Scope and pool travel in the options, so they have no effect for modify and off, which
        // are not handed this struct. Modify gets its rate as a plain argument instead.
        T_ZUB_CIL_LUNCMP_OPTS o{pool, 2, scope};
        // The request wants a writable pointer, but the text is usually a string literal, so
        // nothing may write through lun_text.
        T_ZUB_CIL_LUNCMP_REQ r{const_cast<char *>(lun), &o};
        switch (op) {
        case on:
            return ZUB_CilLunCmpOn_na(&c, &r);
        case modify:
            return ZUB_CilLunCmpModify_na(&c, 2, lun);
        case resume:
            return ZUB_CilLunCmpResume_na(&c, &r);
        case pause:
            return ZUB_CilLunCmpPause_na(&c, &r);
        case off:
            // Off takes the address of the text pointer, not the text. Two things can thus be
            // missing, the address and the text behind it, and ChangeCommands tries both.
            return ZUB_CilLunCmpOff_na(&c, &r.lun_text);
        }
        // Reached just for a value outside the enum. No test expects 1, so such a call cannot pass
        // for a result.
        return 1;
    }
};

TEST_F(CmpOps, ChangeCommands)
{
    std::string long_pool(600, 'p');
    char pool1[] = "Pool 1";
    // The name holds a quote, a space, a command substitution, a semicolon and backquotes. It must
    // arrive as one unchanged argv word. If a shell parsed the command line, the name would be
    // split or expanded and the touch would create the file looked for after the loop.
    char hostile[] = "P\"1 $(touch /tmp/c67-q); `id`";
    char empty[] = "";
    struct {
        const char *what;
        Op op;
        // 0 means one LUN for both pause and resume, but the feature-wide value differs: pause
        // takes 1 and refuses 2, resume takes 2 and refuses 1. With the feature-wide value the LUN
        // text may be empty, and -feature replaces -l.
        uint32_t scope;
        // The text must begin with a digit, and what follows the number is dropped: "25abc" sends
        // 25, while "LUN 25" and "" give -16004 without a run.
        const char *lun;
        // Null and empty differ: null leaves -destPoolName out, while an empty name is refused
        // with -16070. The 600-character name is refused with -17150.
        char *pool;
        int rc;
        Words argv; // empty: nothing runs
    } const cases[] = {
        {"on with a pool", on, 0, "25", pool1, 0,
         {"compression", "-on", "-l", "25", "-rate", "2", "-destPoolName", "Pool 1", "-o"}},
        {"on without a pool", on, 0, "25", nullptr, 0, {"compression", "-on", "-l", "25", "-rate", "2", "-o"}},
        {"on with a hostile pool", on, 0, "25", hostile, 0,
         {"compression", "-on", "-l", "25", "-rate", "2", "-destPoolName", hostile, "-o"}},
        {"on with an empty pool", on, 0, "25", empty, -16070, {}},
        {"on with a 600-character pool", on, 0, "25", &long_pool[0], -17150, {}},
        {"on, LUN text without a digit", on, 0, "LUN 25", nullptr, -16004, {}},
        {"on, empty LUN text", on, 0, "", nullptr, -16004, {}},
        {"modify", modify, 0, "25abc", nullptr, 0, {"compression", "-modify", "-l", "25", "-rate", "2", "-o"}},
        {"modify, empty LUN text", modify, 0, "", nullptr, -16004, {}},
        {"pause one LUN", pause, 0, "25", nullptr, 0, {"compression", "-pause", "-l", "25", "-o"}},
        {"pause the feature", pause, 1, "", nullptr, 0, {"compression", "-feature", "-pause", "-o"}},
        {"pause scope 2", pause, 2, "25", nullptr, -16004, {}},
        {"resume one LUN", resume, 0, "25", nullptr, 0, {"compression", "-resume", "-l", "25", "-o"}},
        {"resume the feature", resume, 2, "", nullptr, 0, {"compression", "-feature", "-resume", "-o"}},
        {"resume scope 1", resume, 1, "25", nullptr, -16004, {}},
        {"resume scope 1, no LUN", resume, 1, "", nullptr, -16004, {}},
        {"off", off, 0, "7", nullptr, 0, {"compression", "-off", "-l", "7", "-o"}},
        {"off, empty LUN text", off, 0, "", nullptr, -16004, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        // Empties the log so that runs() returns this case's command alone and w[0] is the right
        // one.
        fake.clear_log();
        c.poll_request[0] = 0; // the changes leave the poll flags alone
        EXPECT_EQ(k.rc, change(k.op, k.scope, k.lun, k.pool));
        std::vector<bool> np;
        auto w = runs(&np);
        if (k.argv.empty()) {
            EXPECT_TRUE(w.empty());
        } else {
            // Must be an ASSERT: the next lines index w[0] and np[0], which do not exist if
            // nothing ran.
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(k.argv, w[0]);
            EXPECT_TRUE(np[0]);
        }
        EXPECT_EQ(0, c.poll_request[0]);
    }
    // access returns 0 when the file exists, so a nonzero result shows that the substitution in
    // the pool name was not carried out. A file of that name left by something else would fail the
    // check as well.
    EXPECT_NE(0, ::access("/tmp/c67-q", F_OK));
    // Missing request, options or LUN text.
    fake.clear_log();
    T_ZUB_CIL_LUNCMP_OPTS o{nullptr, 1, 0};
    T_ZUB_CIL_LUNCMP_REQ no_lun{nullptr, &o};
    // The LUN text is good here, so the missing options alone cause the refusal. A null pointer
    // gives -16015, unlike an empty text, which gives -16004.
    T_ZUB_CIL_LUNCMP_REQ no_opts{const_cast<char *>("5"), nullptr};
    EXPECT_EQ(-16015, ZUB_CilLunCmpOn_na(&c, nullptr));
    EXPECT_EQ(-16015, ZUB_CilLunCmpOn_na(&c, &no_lun));
    EXPECT_EQ(-16015, ZUB_CilLunCmpOn_na(&c, &no_opts));
    EXPECT_EQ(-16015, ZUB_CilLunCmpPause_na(&c, &no_opts));
    EXPECT_EQ(-16015, ZUB_CilLunCmpResume_na(&c, &no_opts));
    EXPECT_EQ(-16015, ZUB_CilLunCmpModify_na(&c, 1, nullptr));
    EXPECT_EQ(-16015, ZUB_CilLunCmpOff_na(&c, nullptr));
    EXPECT_EQ(-16015, ZUB_CilLunCmpOff_na(&c, &no_lun.lun_text));
    EXPECT_TRUE(runs().empty());
}

// Each answer text with its code and its place in each operation's order
// (0: not that operation's).
struct Text {
    // A fragment, matched with its case anywhere in the line. "(0x7165" therefore catches a whole
    // family of numbers, such as (0x71650004).
    std::string text;
    int code;
    // Indexed by Op. A lower place wins when one line holds several texts, so the places within a
    // column must be unique.
    int order[5];
};

std::vector<Text> answer_table()
{
    // The rows follow the order of on, 1 to 34, and then come the texts on does not know, with 0
    // in its column. In "can\x92t" the escape ends before the t because t is not a hex digit; a
    // letter from a to f there would be taken into the number.
    return {
        {"Invalid LUN number", -16072, {1, 0, 0, 0, 0}},
        {"LUN does not exist", -16048, {2, 1, 1, 0, 1}},
        {"Unsupported LUN type", -16012, {3, 0, 0, 0, 0}},
        {"Maximum thin LUN number reached", -17121, {4, 0, 0, 0, 0}},
        {"Maximum compressed LUN number reached", -17121, {5, 0, 0, 0, 0}},
        {"Compression feature is not enabled", -16139, {6, 8, 4, 2, 5}},
        {"specified pool cannot be found", -17115, {7, 0, 0, 0, 0}},
        {"The specified pool LUN is not in the destination pool", -16048, {8, 0, 0, 0, 0}},
        {"The specified LUN cannot be compressed", -16012, {9, 0, 0, 0, 0}},
        {"The specified LUN is binding. Please wait till the binding ends", -16012, {10, 0, 0, 0, 0}},
        {"The specified LUN is transitioning. Please wait till the transitioning ends", -16012, {11, 0, 0, 0, 0}},
        {"The specified LUN is private. Remove the LUN from private LUN pool before you compress the LUN", -16012,
         {12, 0, 0, 0, 0}},
        {"Compression is faulted", -17121, {13, 9, 5, 5, 0}},
        {"The system has already reached the limit of the maximum number of Compressed LUNs", -17121,
         {14, 0, 0, 0, 0}},
        {"Cannot compress private LUN", -16012, {15, 0, 0, 0, 0}},
        {"Cannot compress migrating LUN", -16012, {16, 0, 0, 0, 0}},
        {"Cannot compress traditional LUN (that can\x92t be migrated)", -16012, {17, 0, 0, 0, 0}},
        {"Cannot compress pool LUN (that can\x92t be migrated)", -16012, {18, 0, 0, 0, 0}},
        {"pool must be specified for raid group LUN", -16070, {19, 0, 0, 0, 0}},
        {"pool should not be specified for pool LUN", -16070, {20, 0, 0, 0, 0}},
        {"is already turned on", -17121, {21, 0, 0, 0, 0}},
        {"There is insufficient free space in the pool to complete the operation", -17131, {22, 0, 0, 0, 0}},
        {"There was no available storage in the specified Storage Pool to complete the operation", -17131,
         {23, 0, 0, 0, 0}},
        {"The specified LUN is being migrated. Wait until the migration completes and try again", -17121,
         {24, 0, 0, 0, 0}},
        {"You can only turn on Compression after the non-thin pool LUN has been written to", -17121,
         {25, 0, 0, 0, 0}},
        {"out of range.Valid values are", -16070, {26, 6, 0, 0, 0}},
        {"(Storagepool) may not exist", -17115, {27, 0, 0, 0, 0}},
        {"may not exist", -16048, {28, 2, 10, 1, 6}},
        {"Compression feature not enabled", -16139, {29, 5, 13, 12, 8}},
        {"Compression Feature software is not installed or is unavailable", -16139, {30, 7, 14, 11, 10}},
        {"Compression feature is paused", -17124, {31, 4, 11, 10, 7}},
        {"An error occured while cleaning up after decompressing the LUN", -17121, {32, 0, 7, 19, 9}},
        {"You can only turn on Compression after the thick LUN has been written to", -17123, {33, 0, 0, 0, 0}},
        {"(0x7165", -17121, {34, 11, 16, 20, 11}},
        {"is not turned on", -17121, {0, 3, 9, 7, 4}},
        {"Decompression is faulted", -17121, {0, 10, 6, 0, 0}},
        {"Override command can only be used in \"Decompression System Paused\" state", -17121, {0, 0, 2, 0, 0}},
        {"The decompression system pause has already been overridden", -17121, {0, 0, 3, 0, 0}},
        {"Compression is not paused", -17121, {0, 0, 8, 0, 0}},
        {"Compression feature is not paused", -17121, {0, 0, 12, 0, 0}},
        {"Compression on the specified LUN is not paused", -17121, {0, 0, 15, 0, 0}},
        {"Compression on the specified LUN is initializing", -17121, {0, 0, 0, 3, 0}},
        {"Compression on the specified LUN is faulted", -17121, {0, 0, 0, 4, 0}},
        {"Compression is already paused", -17121, {0, 0, 0, 6, 0}},
        {"Cannot pause compression during migrating, please try again after migration finished", -17121,
         {0, 0, 0, 8, 0}},
        {"Decompression is in process of being finalized", -17121, {0, 0, 0, 9, 0}},
        {"Compression on the specified LUN is already paused", -17121, {0, 0, 0, 13, 0}},
        {"Cannot pause compression in migrating state", -17121, {0, 0, 0, 14, 0}},
        {"Compression on the specified LUN cannot be paused", -17121, {0, 0, 0, 15, 0}},
        {"Compression in Faulted state", -17121, {0, 0, 0, 16, 0}},
        {"Compression in migration faulted state", -17121, {0, 0, 0, 17, 0}},
        {"Compression in Initializing state", -17121, {0, 0, 0, 18, 0}},
        {"Migration cannot be cancelled because data sychronization is completed", -17121, {0, 0, 0, 0, 2}},
        {"A Migration configuration operation has failed", -17121, {0, 0, 0, 0, 3}},
    };
}

// A line holding exactly one text gives the code of the first text of the
// operation's order that the line holds (a longer text may hold a shorter one).
int expected(const std::vector<Text> &table, int op, const std::string &line)
{
    // best is the lowest place found so far, with 0 for none yet. For on, "(Storagepool) may not
    // exist" holds the texts at places 27 and 28, so 27 wins with -17115. For modify the first of
    // them has place 0 and is skipped, which leaves "may not exist" at place 2 with -16048. A line
    // without a text of the operation returns 0.
    int best = 0, code = 0;
    for (const Text &t : table) {
        const int place = t.order[op];
        if (place != 0 && line.find(t.text) != std::string::npos && (best == 0 || place < best)) {
            best = place;
            code = t.code;
        }
    }
    return code;
}

TEST_F(CmpOps, EveryAnswerTextInEachOrder)
{
    const auto table = answer_table();
    // Catches a row lost or added by accident; a deliberate change to the table must change this
    // count too.
    ASSERT_EQ(54u, table.size());
    for (const Text &t : table) {
        SCOPED_TRACE(t.text);
        // Written as bytes for every row, since two rows hold 0x92. One answer serves all five
        // operations. The prefix has no colon after "Error", and that matters: ChangeEnds shows
        // "Error: bad" giving -16027, which would hide the 0 expected for unknown lines.
        answer_bytes("Error returned " + t.text + "\n");
        for (int op = on; op <= off; ++op) {
            const std::string line = "Error returned " + t.text;
            // Computed from the whole table instead of taken from t.code, because a text foreign
            // to an operation can still hold one that it knows, as with "(Storagepool) may not
            // exist" for modify.
            const int want = expected(table, op, line);
            // A line no text of the operation holds is an unknown line: 0.
            EXPECT_EQ(want, change(static_cast<Op>(op))) << "operation " << op;
            if (t.order[op] != 0) {
                // Guards the test itself: if expected() missed a row that belongs to the
                // operation, both sides could be 0 and the comparison above would prove nothing.
                EXPECT_NE(0, want);
            }
        }
    }
    // Two texts in one line: the operation's order decides.
    answer("LUN does not exist and Compression feature is not enabled\n");
    EXPECT_EQ(-16048, change(on));     // 2 before 6
    EXPECT_EQ(-16048, change(modify)); // 1 before 8
    EXPECT_EQ(-16139, change(pause));  // only the second is a pause text
    answer("Compression is not turned on (0x71650004)\n");
    // Off knows both texts, at places 4 and 11, and both carry -17121, so this checks the code but
    // not which text was matched.
    EXPECT_EQ(-17121, change(off));
}

TEST_F(CmpOps, ApostropheTextsAreBytes)
{
    // The UTF-8 apostrophe is not the CLI's byte: no text matches.
    answer("Cannot compress pool LUN (that can\xe2\x80\x99t be migrated)\n");
    // 0 is the result for an unknown line, so a mismatch in this one character turns a refusal by
    // the CLI into success.
    EXPECT_EQ(0, change(on));
    answer_bytes(std::string("Cannot compress pool LUN (that can") + '\x92' + "t be migrated)\n");
    EXPECT_EQ(-16012, change(on));
    answer_bytes(std::string("Cannot compress traditional LUN (that can") + '\x92' + "t be migrated)\n");
    EXPECT_EQ(-16012, change(on));
}

TEST_F(CmpOps, ChangeEnds)
{
    answer("(Storagepool) may not exist\n");
    EXPECT_EQ(-17115, change(on));
    // Without "(Storagepool)" the same ending means the LUN and not the pool, hence the different
    // code.
    answer("LUN may not exist\n");
    EXPECT_EQ(-16048, change(on));
    answer("some unknown line\n");
    EXPECT_EQ(0, change(modify));
    answer("Error: bad\n");
    EXPECT_EQ(-16027, change(pause));
    // The CLI dies by a signal with no output. For a change this gives -17118, while FeatureQuery
    // gets -16052 for a signal.
    fake.set_rules(json::array({{{"stdout", ""}, {"signal", "ABRT"}}}));
    EXPECT_EQ(-17118, change(off));
}

TEST_F(CmpOps, FeatureQuery)
{
    // The locks live on this test's stack, so c.locks may point at them only while the test runs.
    // They are initialized before they are attached.
    QEM_RWLOCK locks[ZUB_CIL_LOCKS];
    for (auto &l : locks)
        ASSERT_EQ(0, qemRWlockInitF(&l, __FILE__, __LINE__));
    c.locks = locks;
    // The state words map to On 1, Paused 2 and Off 3. A refusal after a valid state line still
    // discards the record, as in the fifth case. The last case returns 0 without a record, so a
    // caller must check the pointer as well as the code.
    struct {
        const char *out;
        int rc;
        int state; // -1: no record
    } const cases[] = {
        {"Compression Feature State:  Paused\n", 0, 2},
        {"Compression Feature State:  On\n", 0, 1},
        {"Compression Feature State:  Off\n", 0, 3},
        {"Compression feature is paused\n", -17124, -1},
        {"Compression Feature State:  On\nCompression feature not enabled\n", -16139, -1},
        {"Compression Feature software is not installed or is unavailable\n", -16139, -1},
        {"nothing\n", 0, -1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.out);
        answer(k.out);
        // Starts as a non-null pointer so that the null check below proves the query itself
        // cleared it.
        void *rec = &c;
        EXPECT_EQ(k.rc, ZUB_CilLunCmpFtInfo_na(&c, &rec));
        if (k.state < 0) {
            EXPECT_EQ(nullptr, rec);
        } else {
            ASSERT_NE(nullptr, rec);
            EXPECT_EQ(static_cast<uint32_t>(k.state), static_cast<T_ZUB_CIL_LUNCMP_FEATURE *>(rec)->state);
            // The caller owns the record and gives it back through the matching free function.
            ZUB_CilLunCmpFtInfoFree(&c, static_cast<T_ZUB_CIL_LUNCMP_FEATURE *>(rec));
        }
    }
    // Every query ran; the first polled, the later ones did not; the lock
    // of each run was given back (a held lock would stop the next query).
    std::vector<bool> np;
    // The log is not cleared inside the loop, so it holds one run for each of the seven cases, in
    // order.
    auto w = runs(&np);
    ASSERT_EQ(7u, w.size());
    EXPECT_EQ((Words{"compression", "-feature", "-info"}), w[0]);
    EXPECT_FALSE(np[0]);
    EXPECT_TRUE(np[1]);
    EXPECT_EQ(0x400000u, polled[0]);
    // A failed answer gives the lock back too.
    polled[0] = 0;
    void *rec = nullptr;
    // With the poll mark cleared by hand, this query starts unmarked, as the first one did, and
    // then fails by a signal.
    fake.set_rules(json::array({{{"stdout", ""}, {"signal", "SEGV"}}}));
    EXPECT_EQ(-16052, ZUB_CilLunCmpFtInfo_na(&c, &rec));
    EXPECT_EQ(nullptr, rec);
    answer("Compression Feature State:  On\n");
    EXPECT_EQ(0, ZUB_CilLunCmpFtInfo_na(&c, &rec));
    ZUB_CilLunCmpFtInfoFree(&c, static_cast<T_ZUB_CIL_LUNCMP_FEATURE *>(rec));
    // Detached before the locks are destroyed, so that c never points at a destroyed lock.
    c.locks = nullptr;
    for (auto &l : locks)
        qemRWlockDestroy(&l);
}

TEST_F(CmpOps, Listing)
{
    // The second block is out of order on purpose: its name comes before its number. It also has
    // an empty Pool ID and no capacity lines.
    answer("LOGICAL UNIT NUMBER: 17\n"
           "Name: LUN 17\n"
           "Pool ID: 0\n"
           "Rate: Medium\n"
           "Current State: Compressed\n"
           "Percent Complete: 100\n"
           "Total Capacity (Blocks): 2097152\n"
           "Consumed Capacity (Blocks): 1048576\n"
           "Name: second\n"
           "LOGICAL UNIT NUMBER: 18\n"
           "Pool ID: \n"
           "Rate: High\n"
           "Current State: Compression Paused\n");
    void *records = nullptr;
    int32_t count = 0;
    ASSERT_EQ(0, ZUB_CilLunCmpList_na(&c, nullptr, 0, &records, &count));
    ASSERT_EQ(2, count);
    auto *r = static_cast<T_ZUB_CIL_LUNCMP *>(records);
    // The words become numbers: Medium is 2 and High is 3 for the rate, Compressed is 4 and
    // Compression Paused is 6 for the state.
    EXPECT_EQ(17u, r[0].lun_number);
    EXPECT_STREQ("LUN 17", r[0].name);
    EXPECT_STREQ("0", r[0].pool_id);
    EXPECT_EQ(2u, r[0].rate);
    EXPECT_EQ(4u, r[0].state);
    EXPECT_EQ(100u, r[0].percent_complete);
    EXPECT_EQ(2097152u, r[0].total_capacity);
    EXPECT_EQ(1048576u, r[0].consumed_capacity);
    EXPECT_EQ(nullptr, r[0].spare_text);
    // An unpaired name opens the record its number then fills.
    EXPECT_STREQ("second", r[1].name);
    EXPECT_EQ(18u, r[1].lun_number);
    // A label with nothing after it leaves the pointer null, not an empty string, so readers of
    // pool_id must allow for null.
    EXPECT_EQ(nullptr, r[1].pool_id);
    EXPECT_EQ(3u, r[1].rate);
    EXPECT_EQ(6u, r[1].state);
    // The free function needs the count that came with the array. The texts were compared above,
    // before this call.
    ZUB_CilLunCmpListFree(&c, r, count);

    // The first text contains the second, so the longer one must be recognized first: -16139 and
    // not -16895. In the last two cases a record has already begun when the failure line arrives,
    // and it must not reach the caller.
    struct {
        const char *out;
        int rc;
    } const fails[] = {
        {"Compression Feature software is not installed or is unavailable\n", -16139},
        {"Feature software is not installed\n", -16895},
        {"Unsupported subsystem\n", -16000},
        {"LOGICAL UNIT NUMBER: 3\nCannot access device\n", -16071},
        {"LOGICAL UNIT NUMBER: 3\nError: no such LUN\n", -16027},
    };
    for (const auto &k : fails) {
        SCOPED_TRACE(k.out);
        answer(k.out);
        // Neither output starts at its cleared value, so the checks below show that a failing
        // listing resets both.
        records = &c;
        count = 5;
        EXPECT_EQ(k.rc, ZUB_CilLunCmpList_na(&c, nullptr, 0, &records, &count));
        EXPECT_EQ(nullptr, records);
        EXPECT_EQ(0, count);
    }
}

TEST_F(CmpOps, ListingSelectionAndRevision)
{
    // The braces zero the struct, so id_kind is 0, which selects by number. The other kinds used
    // here are 1 for the unique id and 2 for the name.
    T_ZUB_CIL_OBJ_ID by_number{};
    by_number.id_number = 5;
    T_ZUB_CIL_OBJ_ID by_name{};
    by_name.id_kind = 2;
    std::strcpy(by_name.id_name, "17");
    // Kind 2 with an empty name is refused with -16004 instead of falling back to the whole
    // listing.
    T_ZUB_CIL_OBJ_ID blank{};
    blank.id_kind = 2;
    // A selection by unique id does not narrow the command: the whole listing is requested and the
    // call still returns 0.
    T_ZUB_CIL_OBJ_ID by_uid{};
    by_uid.id_kind = 1;
    struct {
        const char *what;
        const T_ZUB_CIL_OBJ_ID *sel;
        // With 0 the selection is ignored even if one is passed, so by_name yields the plain
        // listing.
        int32_t sw;
        // 0x071DFF is 0x071E00 minus one, the closest revision below the limit. It is refused with
        // -16895 before a command runs.
        uint32_t revision;
        int rc;
        Words argv;
    } const cases[] = {
        {"whole listing", nullptr, 1, 0x071E00, 0, {"compression", "-list"}},
        {"by number", &by_number, 1, 0x071E00, 0, {"compression", "-list", "-l", "5"}},
        {"by name", &by_name, 1, 0x071E00, 0, {"compression", "-list", "-l", "17"}},
        {"switch off", &by_name, 0, 0x071E00, 0, {"compression", "-list"}},
        {"by unique id", &by_uid, 1, 0x071E00, 0, {"compression", "-list"}},
        {"blank name", &blank, 1, 0x071E00, -16004, {}},
        {"7.29.255", &by_number, 1, 0x071DFF, -16895, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        c.array_revision = k.revision;
        void *records = nullptr;
        int32_t count = 0;
        EXPECT_EQ(k.rc, ZUB_CilLunCmpList_na(&c, k.sel, k.sw, &records, &count));
        auto w = runs();
        if (k.argv.empty()) {
            EXPECT_TRUE(w.empty());
        } else {
            ASSERT_EQ(1u, w.size());
            EXPECT_EQ(k.argv, w[0]);
        }
    }
    fake.clear_log();
    // The last case left the low revision in place. Restoring it keeps the -16015 checks below
    // apart from the refusal by revision.
    c.array_revision = 0x071E00;
    int32_t count = 0;
    void *records = nullptr;
    // Both output pointers are required; with either one null, nothing runs.
    EXPECT_EQ(-16015, ZUB_CilLunCmpList_na(&c, nullptr, 0, nullptr, &count));
    EXPECT_EQ(-16015, ZUB_CilLunCmpList_na(&c, nullptr, 0, &records, nullptr));
    EXPECT_TRUE(runs().empty());
}

} // namespace

#endif
