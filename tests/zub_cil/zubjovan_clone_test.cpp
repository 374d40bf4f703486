// The clone feature's listings: the clone groups with their clone blocks,
// the feature's limits and the clones of one group, read in memory and
// through a stream; the selection of groups with its deep copies; the runs
// through the fake CLI (command words, group-1 poll bit, failures).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "cil_listing_gen.h"
#include "cil_listings.h"
#include "snaplist_test_support.h"
#include "zub/zub_trace.h"
#include "zubjovan_clone_internal.h"

namespace {

using nlohmann::json;
using snaptest::both_ways;
using zub::cil::ListRead;

// The UID of group cg1 as raw bytes. The parsers must turn the colon form 60:06:01:60:...:0C into
// these, and the run tests expect the same bytes to be written back in that form.
const uint8_t kUid12[16] = {0x60, 0x06, 0x01, 0x60, 0x12, 0x34, 0x56, 0x78,
                            0x9A, 0xBC, 0xDE, 0xF0, 0x00, 0x00, 0x00, 0x0C};

// The clone-group sample of the fake CLI's clone scenario.
const std::string kGroupSample = inqsupport::kCilCloneGroups;

const std::string kFeatureSample = inqsupport::kCilCloneFeature;

const std::string kClonesSample = inqsupport::kCilClones;

// A parse's records, released whatever the test asserts.
struct Groups {
    T_ZUB_CIL_CLONE_GROUP *list = nullptr;
    int32_t count = 0;
    ListRead st;
    // Runs when a fatal assertion leaves the test early too. After a failed parse it hands the
    // release function a null list and a count of 0, so that pair has to stay acceptable to it.
    ~Groups() { ZUB_CilFreeCloneGroupList(nullptr, list, count); }
    // A fatal assertion in here returns from this helper and not from the calling test, which goes
    // on with whatever the members hold. The tests therefore check the result, count or pointer
    // before they reach into a record.
    void parse(char *text, FILE *stream, int mode)
    {
        // The boolean answer is separate from the outcome of the listing: a text that ends in an
        // error such as -16071 must still answer true here and carry its code in st.result.
        ASSERT_TRUE(zub::cil::parse_clone_groups(nullptr, text, stream, mode, &st, &list, &count));
    }
};
// Holds at most one record, so there is no count beside it; a null pointer is how a parse reports
// that no record line was seen.
struct Feature {
    T_ZUB_CIL_CLONE_FEATURE *f = nullptr;
    ListRead st;
    ~Feature() { ZUB_CilFreeCloneFeatureList(nullptr, f); }
    void parse(char *text, FILE *stream, int mode)
    {
        ASSERT_TRUE(zub::cil::parse_clone_feature(nullptr, text, stream, mode, &st, &f));
    }
};
// The count here is of group records, not of clones: a good listing gives 1, and the clones are
// counted inside the record.
struct Clones {
    T_ZUB_CIL_CLONE_GROUP_CLONES *g = nullptr;
    uint32_t count = 0;
    ListRead st;
    ~Clones() { ZUB_CilFreeCloneList(nullptr, g, static_cast<int>(count)); }
    void parse(char *text, FILE *stream, int mode)
    {
        ASSERT_TRUE(zub::cil::parse_clones(nullptr, text, stream, mode, &st, &g, &count));
    }
};

// Taking the length from the record's own count lets one comparison check both the count and the
// values. A null array becomes an empty vector whatever n says, so it cannot be told apart from an
// array of length 0.
std::vector<int32_t> luns(const int32_t *a, uint32_t n) { return a == nullptr ? std::vector<int32_t>() : std::vector<int32_t>(a, a + n); }

TEST(CloneGroupParse, SampleGroupAndItsClone)
{
    // A second group: a named rate, and clones "Not Available" whatever the count said.
    const std::string text = kGroupSample + "Name: cg2\nCloneCount: 3\nClones: Not Available\n" + "Name:\n";
    // The same assertions must hold for both ways of reading, so the body uses only what it is
    // handed and builds a fresh holder on each call.
    both_ways(text, [](char *t, FILE *s, int mode) {
        Groups g;
        g.parse(t, s, mode);
        ASSERT_EQ(0, g.st.result);
        // The three are cg1 from the sample, cg2, and the bare "Name:" line, which opens a record
        // of its own with an empty name.
        ASSERT_EQ(3, g.count);
        const T_ZUB_CIL_CLONE_GROUP &a = g.list[0];
        EXPECT_STREQ("cg1", a.name);
        EXPECT_STREQ("nightly", a.description);
        EXPECT_EQ(0, std::memcmp(kUid12, a.uid, 16));
        EXPECT_EQ(60u, a.quiesce_threshold);
        ASSERT_NE(nullptr, a.source);
        EXPECT_EQ(1, a.source->in_sync);
        EXPECT_EQ(0, a.source->media_failure);
        EXPECT_EQ(1, a.source->controlling_sp);
        EXPECT_EQ(2097152u, a.source->lun_size);
        EXPECT_EQ(std::vector<int32_t>{5}, luns(a.source_luns, a.source_lun_count));
        ASSERT_EQ(1u, a.clone_count);
        const T_ZUB_CIL_CLONE &c = a.clones[0];
        EXPECT_STREQ("0100000000000000", c.clone_id);
        ASSERT_NE(nullptr, c.state);
        ASSERT_NE(nullptr, c.policy);
        EXPECT_EQ(0, c.state->state);
        EXPECT_EQ(5, c.state->condition);
        EXPECT_EQ(100u, c.state->percent_synced);
        // The four flags are joined with a bitwise or, so the one comparison with 0 fails if any
        // of them is set.
        EXPECT_EQ(0, c.state->available_for_io | c.state->dirty | c.state->fractured | c.state->media_failure);
        EXPECT_EQ(1, c.policy->recovery_policy);
        EXPECT_EQ(4, c.policy->sync_rate);
        EXPECT_EQ(75u, c.policy->sync_rate_number);
        EXPECT_EQ(0, c.policy->protected_restore);
        EXPECT_EQ(std::vector<int32_t>{7}, luns(c.clone_luns, c.clone_lun_count));
        EXPECT_STREQ("cg2", g.list[1].name);
        // The text printed "CloneCount: 3", yet the count is 0 and the array null: the field tells
        // how many clones can be read from the array, not what the listing announced.
        EXPECT_EQ(0u, g.list[1].clone_count);
        EXPECT_EQ(nullptr, g.list[1].clones);
        EXPECT_EQ(nullptr, g.list[1].source);
        EXPECT_STREQ("", g.list[2].name);
    });
}

TEST(CloneGroupParse, FlagsAndRatesOfTheCloneBlock)
{
    // A named rate has its own code and 0xFFFFFFFF as its number, so "High" gives 3 and "low"
    // gives 1. A numeric rate gives code 4 with the value, as 75 does. "N/A" is not a known name
    // and ends up as code 4 with number 0.
    struct Case {
        const char *line;
        int rate;
        uint32_t number;
    } rates[] = {{"SyncRate: 75", 4, 75}, {"SyncRate: High", 3, 0xFFFFFFFFu}, {"SyncRate: low", 1, 0xFFFFFFFFu},
                 {"SyncRate: N/A", 4, 0}};
    for (const Case &k : rates) {
        SCOPED_TRACE(k.line);
        // The rate line must come after "CloneID: 1", since that line opens the clone the
        // following lines fill. The flag lines vary the spelling of yes on purpose, and "Y" is the
        // one that must not count.
        std::string t = std::string("Name: g\nCloneCount: 1\nClones:\nCloneID: 1\n") + k.line +
                        "\nIsFractured: Yes\nUseProtectedRestore: yes\nIsDirty: YES\nAvailableForIO: Y\n\n";
        Groups g;
        // These cases are read from memory alone: a null stream with mode 1. The parser takes a
        // pointer to writable text, hence the local string and not a literal.
        g.parse(&t[0], nullptr, 1);
        ASSERT_EQ(1, g.count);
        ASSERT_EQ(1u, g.list[0].clone_count);
        const T_ZUB_CIL_CLONE &c = g.list[0].clones[0];
        EXPECT_EQ(k.rate, c.policy->sync_rate);
        EXPECT_EQ(k.number, c.policy->sync_rate_number);
        EXPECT_EQ(1, c.state->fractured);
        EXPECT_EQ(1, c.policy->protected_restore);
        EXPECT_EQ(1, c.state->dirty);
        EXPECT_EQ(0, c.state->available_for_io); // only YES, Yes, yes
    }
}

TEST(CloneGroupParse, CloneBlockNeverPassesItsArray)
{
    inqsupport::Capture cap(ZUB_DBG1);
    // The ids are the clones expected to survive, in order, and the last member tells whether the
    // trace must report the mismatch. With a count of 2 and ids A, B and C, A and B are kept and C
    // is reported; with a count of 5 and only A, one clone is kept and nothing is reported.
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> ids;
        bool inconsistent;
    } cases[] = {
        // One finished clone, then a second id: the block ends, the outer
        // loop takes the rest as unknown lines.
        {"more ids than the count",
         "Name: g\nCloneCount: 1\nClones:\nCloneID: A\nIsFractured: No\nCloneID: B\nCloneState: Consistent\n"
         "IsFractured: No\n\nDescription: after\n",
         {"A"}, true},
        // No clone finished: the third id has no entry left.
        {"unfinished clones",
         "Name: g\nCloneCount: 2\nClones:\nCloneID: A\nCloneID: B\nCloneID: C\nDescription: after\n", {"A", "B"}, true},
        // Fewer clones than printed: the count is the clones made.
        {"fewer clones than printed", "Name: g\nCloneCount: 5\nClones:\nCloneID: A\nIsFractured: No\n\n", {"A"}, false},
        // A count printed after the block does not resize it.
        {"count after the block", "Name: g\nCloneCount: 1\nClones:\nCloneID: A\n\nCloneCount: 9\n", {"A"}, false},
        {"no count", "Name: g\nClones:\nCloneID: A\n\nDescription: after\n", {}, true},
        {"clone lines before the first id are passed over",
         "Name: g\nCloneCount: 1\nClones:\nCloneState: Consistent\nIsFractured: Yes\nCloneID: A\n\n", {"A"}, false},
        {"a second block replaces the first",
         "Name: g\nCloneCount: 1\nClones:\nCloneID: A\n\nCloneCount: 2\nClones:\nCloneID: B\nCloneID: C\n\n",
         {"B", "C"}, false},
    };
    for (const Case &k : cases) {
        both_ways(k.text, [&](char *t, FILE *s, int mode) {
            SCOPED_TRACE(k.name);
            // One capture serves all cases and its text keeps growing. The length taken before the
            // parse marks where this run's messages begin, so a message from an earlier case
            // cannot satisfy the search below.
            const size_t before = cap.text().size();
            Groups g;
            g.parse(t, s, mode);
            ASSERT_EQ(0, g.st.result);
            ASSERT_EQ(1, g.count);
            std::vector<std::string> ids;
            // The loop is bounded by the record's own count, so a count larger than the clones
            // really made would show up here as extra or bad ids.
            for (uint32_t i = 0; i < g.list[0].clone_count; ++i)
                ids.push_back(g.list[0].clones[i].clone_id);
            EXPECT_EQ(k.ids, ids);
            // In these cases the description follows the clone block. Finding it in the group
            // proves that the outer loop went on reading group lines after the block ended early,
            // instead of losing the rest of the text.
            if (std::string(k.text).find("Description: after") != std::string::npos) {
                EXPECT_STREQ("after", g.list[0].description);
            }
            EXPECT_EQ(k.inconsistent,
                      cap.text().find("inconsistent data from tamb output", before) != std::string::npos);
        });
    }
}

TEST(CloneGroupParse, LinesBeforeTheirRecordAndMessages)
{
    // The expected number of groups is that left after the whole text, not the number of "Name:"
    // lines. "Unsupported subsystem" follows a group that was already opened, and that group must
    // be gone again. The two cap cases sit on either side of the limit: 65536 is accepted with one
    // group, 65537 is refused with -16027.
    struct Case {
        const char *name;
        std::string text;
        int result;
        int groups;
    } cases[] = {
        {"group lines before the first name",
         "CloneGroupUid: 60:06\nInSync: Yes\nQuiesceThreshold: 5\nCloneCount: 2\nClones:\nCloneID: A\n", 0, 0},
        {"an unknown line alone", "Something else\n", 0, 0},
        {"cannot access", kGroupSample + "Cannot access device\n", -16071, 0},
        {"no system information", "Unable to obtain storage system information\n", -16000, 0},
        {"unsupported", "Name: g\nUnsupported subsystem\n", -16000, 0},
        {"the feature message is the feature query's", "Pictavo Clone Feature software is not installed or unavailable\n",
         0, 0},
        {"a bad size", "Name: g\nInSync: No\nSourceLUNSize: 12x\n", -16000, 0},
        {"a printed count above the cap", "Name: g\nCloneCount: 65537\nClones:\nCloneID: A\n\n", -16027, 0},
        {"the cap itself", "Name: g\nCloneCount: 65536\nClones:\nCloneID: A\n\n", 0, 1},
    };
    for (const Case &k : cases) {
        both_ways(k.text, [&](char *t, FILE *s, int mode) {
            SCOPED_TRACE(k.name);
            Groups g;
            g.parse(t, s, mode);
            EXPECT_EQ(k.result, g.st.result);
            ASSERT_EQ(k.groups, g.count);
            // A failure must not hand out a partial list. In the "cannot access" case cg1 has been
            // read completely before the message arrives, and it still has to be dropped.
            if (k.result != 0) {
                EXPECT_EQ(nullptr, g.list);
            }
        });
    }
    // Source lines before "InSync: " make no source.
    std::string t = "Name: g\nSourceLUNSize: 5\nSourceMediaFailure: Yes\n";
    Groups g;
    g.parse(&t[0], nullptr, 1);
    ASSERT_EQ(1, g.count);
    EXPECT_EQ(nullptr, g.list[0].source);
}

// Each allocation of a parse fails in turn: the parse answers -16015 (a
// record) or -101 (a part of one) and leaves nothing behind.
TEST(CloneParse, EveryAllocationFailureReleasesWhatWasRead)
{
    // The second group adds a source and two more clones to the sample, so that failures also
    // strike while an earlier group is already complete and must be released along with the
    // unfinished one.
    const std::string groups = kGroupSample + "Name: cg2\nInSync: No\nCloneCount: 2\nClones:\nCloneID: X\nCloneID: Y\n\n";
    // The loop has no upper bound: each pass lets one more allocation succeed than the pass
    // before, and the first parse that gets through ends it.
    for (int after = 0;; ++after) {
        SCOPED_TRACE(after);
        zub::cil::set_listing_growth_failure(after);
        std::string t = groups;
        Groups g;
        g.parse(&t[0], nullptr, 1);
        // Switched off before anything is asserted, so that an early return from the test cannot
        // leave the failure armed for the tests that follow.
        zub::cil::set_listing_growth_failure(-1);
        if (g.st.result == 0) {
            EXPECT_EQ(2, g.count);
            // Guards against a loop that proves nothing. If the parser stopped asking the failure
            // hook, the first pass would succeed with after at 0; success at 6 or later means that
            // at least six different failures were tried.
            EXPECT_GT(after, 5);
            break;
        }
        EXPECT_TRUE(g.st.result == -16015 || g.st.result == -101) << g.st.result;
        EXPECT_EQ(nullptr, g.list);
        EXPECT_EQ(0, g.count);
    }
    // The same walk for the clones of one group. Here the record pointer alone is checked after a
    // failure, and the success pass must still find both clones.
    for (int after = 0;; ++after) {
        SCOPED_TRACE(after);
        zub::cil::set_listing_growth_failure(after);
        std::string t = kClonesSample;
        Clones c;
        c.parse(&t[0], nullptr, 1);
        zub::cil::set_listing_growth_failure(-1);
        if (c.st.result == 0) {
            EXPECT_EQ(2u, c.g->clone_count);
            break;
        }
        EXPECT_TRUE(c.st.result == -16015 || c.st.result == -101) << c.st.result;
        EXPECT_EQ(nullptr, c.g);
    }
    // With 0 the very first allocation fails. For the feature listing that is the record itself,
    // hence -16015 and not the -101 of a part.
    zub::cil::set_listing_growth_failure(0);
    std::string t = kFeatureSample;
    Feature f;
    f.parse(&t[0], nullptr, 1);
    zub::cil::set_listing_growth_failure(-1);
    EXPECT_EQ(-16015, f.st.result);
    EXPECT_EQ(nullptr, f.f);
}

TEST(CloneFeatureParse, LimitsFlagsAndAvailableLuns)
{
    // The line put in front comes before the record line and has nowhere to go. If it were kept or
    // caused an error, max_clones would not be the 100 that the sample prints.
    both_ways("MaxClones: 7\n" + kFeatureSample, [](char *t, FILE *s, int mode) {
        Feature f;
        f.parse(t, s, mode);
        ASSERT_EQ(0, f.st.result);
        ASSERT_NE(nullptr, f.f);
        EXPECT_EQ(1, f.f->can_create);
        EXPECT_EQ(50u, f.f->max_groups_using_cpl);
        EXPECT_EQ(8u, f.f->max_clones_per_group);
        EXPECT_EQ(1u, f.f->max_luns_per_source);
        EXPECT_EQ(0u, f.f->max_clone_memory);
        EXPECT_EQ(100u, f.f->max_clones);
        EXPECT_EQ(1, f.f->cpl_present);
        EXPECT_EQ(10u, f.f->cpl_spa);
        EXPECT_EQ(11u, f.f->cpl_spb);
        EXPECT_EQ(250000u, f.f->min_cpl_size);
        EXPECT_EQ(1u, f.f->driver_version);
        EXPECT_EQ((std::vector<int32_t>{20, 21}), luns(f.f->available_luns, f.f->available_lun_count));
        EXPECT_EQ(0, f.f->allow_protected_restore);
    });
    // The record flag tells whether a record must exist, which is separate from the result: limits
    // without a record line give result 0 and no record. In the first case the second "CanCreate:"
    // discards what the first one gathered, so max_clones falls from 4 back to 0 and the LUN list
    // is empty.
    struct Case {
        const char *name;
        std::string text;
        int result;
        bool record;
        uint32_t max_clones;
    } cases[] = {
        {"a second record line starts afresh", "CanCreate: No\nMaxClones: 4\nAvailableLUNs: 1\nCanCreate: yes\n", 0,
         true, 0},
        {"lines before the record", "MaxClones: 4\nCpl: Yes\n", 0, false, 0},
        {"not installed", "Pictavo Clone Feature software is not installed or unavailable\n", -16131, false, 0},
        {"cannot access", kFeatureSample + "Cannot access device\n", -16071, false, 0},
    };
    for (const Case &k : cases) {
        both_ways(k.text, [&](char *t, FILE *s, int mode) {
            SCOPED_TRACE(k.name);
            Feature f;
            f.parse(t, s, mode);
            EXPECT_EQ(k.result, f.st.result);
            ASSERT_EQ(k.record, f.f != nullptr);
            if (f.f != nullptr) {
                EXPECT_EQ(k.max_clones, f.f->max_clones);
                EXPECT_EQ(0u, f.f->available_lun_count);
            }
        });
    }
}

TEST(CloneListParse, OneGroupRecordWithItsClones)
{
    // The clone lines in front come before any "Name:" line, so there is no record to take them.
    // They must leave no trace: the record still has two clones, and its first id is the sample's.
    both_ways("CloneID: early\nIsFractured: Yes\n" + kClonesSample, [](char *t, FILE *s, int mode) {
        Clones c;
        c.parse(t, s, mode);
        ASSERT_EQ(0, c.st.result);
        ASSERT_EQ(1u, c.count);
        ASSERT_NE(nullptr, c.g);
        EXPECT_STREQ("cg1", c.g->name);
        EXPECT_EQ(0, std::memcmp(kUid12, c.g->uid, 16));
        ASSERT_EQ(2u, c.g->clone_count);
        const T_ZUB_CIL_CLONE &a = c.g->clones[0];
        EXPECT_STREQ("0100000000000000", a.clone_id);
        EXPECT_EQ(3, a.state->state);
        EXPECT_EQ(0, a.state->condition);
        EXPECT_EQ(1, a.state->available_for_io);
        EXPECT_EQ(1, a.state->media_failure);
        EXPECT_EQ(1, a.state->dirty);
        EXPECT_EQ(1, a.state->fractured);
        EXPECT_EQ(40u, a.state->percent_synced);
        EXPECT_EQ(2, a.policy->recovery_policy);
        EXPECT_EQ(5, a.policy->sync_rate); // the key only
        EXPECT_EQ(0u, a.policy->sync_rate_number);
        EXPECT_EQ(1, a.policy->protected_restore);
        EXPECT_EQ((std::vector<int32_t>{7, 8}), luns(a.clone_luns, a.clone_lun_count));
        EXPECT_STREQ("0200000000000000", c.g->clones[1].clone_id);
        EXPECT_EQ(3, c.g->clones[1].policy->sync_rate);
        // Rate 3 comes with number 0 in this listing, whereas the group listing gives 0xFFFFFFFF
        // beside the same code. Code that reads both must not rely on the number of a named rate.
        EXPECT_EQ(0u, c.g->clones[1].policy->sync_rate_number);
    });
    // A null group name stands for no record at all. The second name shows that this listing keeps
    // a single record: the two clones of cg1 are dropped and "other" is left with clone Z alone.
    // The unknown line and the blank lines after it must not close the group, so clone A still
    // joins g.
    struct Case {
        const char *name;
        std::string text;
        int result;
        const char *group;
        uint32_t clones;
    } cases[] = {
        {"a second name starts the one record afresh", kClonesSample + "Name: other\nCloneID: Z\n", 0, "other", 1},
        {"clone lines before the first id", "Name: g\nCloneState: Consistent\nPercentSynced: 5\n", 0, "g", 0},
        {"cannot access", kClonesSample + "Cannot access device\n", -16071, nullptr, 0},
        {"an unknown line", "Name: g\n???\n\n\nCloneID: A\n", 0, "g", 1},
    };
    for (const Case &k : cases) {
        both_ways(k.text, [&](char *t, FILE *s, int mode) {
            SCOPED_TRACE(k.name);
            Clones c;
            c.parse(t, s, mode);
            EXPECT_EQ(k.result, c.st.result);
            ASSERT_EQ(k.group != nullptr, c.g != nullptr);
            if (c.g != nullptr) {
                EXPECT_STREQ(k.group, c.g->name);
                EXPECT_EQ(k.clones, c.g->clone_count);
            }
        });
    }
}

// Parsed groups as the group listing makes them.
T_ZUB_CIL_CLONE_GROUP *parsed_groups(int32_t *n)
{
    std::string t = kGroupSample + inqsupport::cil_clone_group_block(2, 2);
    T_ZUB_CIL_CLONE_GROUP *list = nullptr;
    ListRead st;
    EXPECT_TRUE(zub::cil::parse_clone_groups(nullptr, &t[0], nullptr, 1, &st, &list, n));
    EXPECT_EQ(2, *n);
    // The caller becomes the owner. The tests pass the list on to the selection and do not release
    // it afterwards, because the selection takes it over.
    return list;
}

// Leaves by_uid at 0, which selects by name.
T_ZUB_CIL_CLONE_GROUP_SELECTOR by_name(const char *name)
{
    T_ZUB_CIL_CLONE_GROUP_SELECTOR s{};
    // Copies at most one byte less than the field, so a long name is cut and the last byte stays 0
    // from the initialisation. The name is terminated either way.
    std::memcpy(s.name, name, std::min(std::strlen(name), sizeof s.name - 1));
    return s;
}

TEST(CloneGroupSelect, SelectorsTakeOverThenCopyDeep)
{
    // The answer has one entry for each selector, at the same index. Entries 0, 1 and 3 all mean
    // cg1, the last of them by UID; entry 2 names a group that does not exist, and entry 4 is
    // turned into an invalid form below even though its name would match.
    T_ZUB_CIL_CLONE_GROUP_SELECTOR sel[5] = {by_name("cg1"), by_name("cg1"), by_name("none"), {}, by_name("cg1")};
    sel[3].by_uid = 1;
    std::memcpy(sel[3].uid, kUid12, 16);
    sel[4].by_uid = 2; // neither form
    int32_t n = 0;
    T_ZUB_CIL_CLONE_GROUP *parsed = parsed_groups(&n);
    T_ZUB_CIL_CLONE_GROUP *out = nullptr;
    ASSERT_EQ(0, zub::cil::select_clone_groups(parsed, n, sel, 5, &out));
    ASSERT_NE(nullptr, out);
    const T_ZUB_CIL_CLONE_GROUP &a = out[0];
    // These two repeat the group that entry 0 already answers, so they have to own copies. Each
    // part is checked twice: the pointers must differ and the contents must agree. A shared
    // pointer would be released twice when the five entries are freed.
    for (int j : {1, 3}) {
        SCOPED_TRACE(j);
        const T_ZUB_CIL_CLONE_GROUP &b = out[j];
        EXPECT_STREQ("cg1", b.name);
        EXPECT_STREQ(a.description, b.description);
        ASSERT_NE(nullptr, b.source);
        EXPECT_NE(a.source, b.source);
        EXPECT_EQ(0, std::memcmp(a.source, b.source, sizeof *a.source));
        EXPECT_NE(a.source_luns, b.source_luns);
        EXPECT_EQ(luns(a.source_luns, a.source_lun_count), luns(b.source_luns, b.source_lun_count));
        ASSERT_EQ(1u, b.clone_count);
        EXPECT_NE(a.clones, b.clones);
        EXPECT_STREQ(a.clones[0].clone_id, b.clones[0].clone_id);
        EXPECT_NE(a.clones[0].policy, b.clones[0].policy);
        EXPECT_EQ(0, std::memcmp(a.clones[0].policy, b.clones[0].policy, sizeof *a.clones[0].policy));
        EXPECT_NE(a.clones[0].state, b.clones[0].state);
        EXPECT_EQ(0, std::memcmp(a.clones[0].state, b.clones[0].state, sizeof *a.clones[0].state));
        EXPECT_NE(a.clones[0].clone_luns, b.clones[0].clone_luns);
        EXPECT_EQ(luns(a.clones[0].clone_luns, 1), luns(b.clones[0].clone_luns, b.clones[0].clone_lun_count));
    }
    // A selector without a match still keeps its place, as an entry of zero bytes, so that the
    // later entries stay aligned with their selectors. The release function has to cope with such
    // entries.
    const T_ZUB_CIL_CLONE_GROUP zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &out[2], sizeof zero));
    EXPECT_EQ(0, std::memcmp(&zero, &out[4], sizeof zero));
    // Releasing all five leaves nothing behind (the sanitizer's leak check).
    ZUB_CilFreeCloneGroupList(nullptr, out, 5);

    // A deep copy that cannot be made: -101 and nothing handed out.
    for (int after = 0; after < 8; ++after) {
        SCOPED_TRACE(after);
        // Each pass needs a new parse because the selection consumes the list, even when it fails.
        // The parse runs before the failure is armed, so that only allocations of the selection
        // are counted.
        parsed = parsed_groups(&n);
        zub::cil::set_listing_growth_failure(after);
        out = nullptr;
        // Two selectors for the same group are enough to force a deep copy. When it fails, this
        // test releases nothing itself, so both the parsed list and the half-made copy are the
        // selection's to free.
        const int rc = zub::cil::select_clone_groups(parsed, n, sel, 2, &out);
        zub::cil::set_listing_growth_failure(-1);
        if (rc == 0) {
            ZUB_CilFreeCloneGroupList(nullptr, out, 2);
            break;
        }
        EXPECT_EQ(-101, rc);
        EXPECT_EQ(nullptr, out);
    }
}

#ifdef FAKECLI_PATH

class CloneOps : public snaptest::CliFixture {
protected:
    // Installs a single rule: a CLI run with the given word prints the given text. A later call in
    // the same test changes the answer for the runs after it.
    void answer(const std::string &has, const std::string &out)
    {
        rules(json::array({{{"has", {has}}, {"stdout", out}}}));
    }
};

TEST_F(CloneOps, GroupListingForms)
{
    // The fake prints both groups whatever name or UID the command carries. Picking out the wanted
    // group is thus left to the selection in the library, which the calls with selectors below
    // depend on.
    answer("-listclonegroup", kGroupSample + inqsupport::cil_clone_group_block(1, 3));
    void *r = nullptr;
    int32_t n = -1;
    ASSERT_EQ(0, ZUB_CilCloneListGroup_na(&c, nullptr, 0, 0, &r, &n));
    ASSERT_EQ(2, n);
    auto *g = static_cast<T_ZUB_CIL_CLONE_GROUP *>(r);
    EXPECT_STREQ("cg1", g[0].name);
    EXPECT_EQ(3u, g[1].clone_count);
    ZUB_CilFreeCloneGroupList(nullptr, g, n);
    // Group 1: polled once under its write lock, its bit set.
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 1));
    EXPECT_EQ(0, snaptest::spy_other(1));
    EXPECT_NE(0u, polled[0] & 0x4000u);

    // One selector by name: the named form; the name arrives as one word
    // and nothing it holds runs.
    const char *trap = "/tmp/inq_clone_trap";
    ::unlink(trap);
    // The name holds a quote, semicolons and backticks. If a shell were to interpret it, one of
    // the touch commands would create the trap file, whose absence is checked at the end.
    const char *hostile = "cg 1\"; touch /tmp/inq_clone_trap; `touch /tmp/inq_clone_trap`";
    T_ZUB_CIL_CLONE_GROUP_SELECTOR sel = by_name(hostile);
    ASSERT_EQ(0, ZUB_CilCloneListGroup_na(&c, &sel, 1, 0, &r, &n));
    // The count follows the number of selectors, not the number of matches, so it is 1 even though
    // no group has this name.
    ASSERT_EQ(1, n);
    const T_ZUB_CIL_CLONE_GROUP zero{};
    EXPECT_EQ(0, std::memcmp(&zero, r, sizeof zero)); // no group of that name
    ZUB_CilFreeCloneGroupList(nullptr, static_cast<T_ZUB_CIL_CLONE_GROUP *>(r), n);
    sel = by_name("cg1");
    ASSERT_EQ(0, ZUB_CilCloneListGroup_na(&c, &sel, 1, 0, &r, &n));
    ASSERT_EQ(1, n);
    EXPECT_STREQ("nightly", static_cast<T_ZUB_CIL_CLONE_GROUP *>(r)->description);
    ZUB_CilFreeCloneGroupList(nullptr, static_cast<T_ZUB_CIL_CLONE_GROUP *>(r), n);
    // One selector by UID.
    sel = T_ZUB_CIL_CLONE_GROUP_SELECTOR{};
    sel.by_uid = 1;
    std::memcpy(sel.uid, kUid12, 16);
    ASSERT_EQ(0, ZUB_CilCloneListGroup_na(&c, &sel, 1, 0, &r, &n));
    EXPECT_STREQ("cg1", static_cast<T_ZUB_CIL_CLONE_GROUP *>(r)->name);
    ZUB_CilFreeCloneGroupList(nullptr, static_cast<T_ZUB_CIL_CLONE_GROUP *>(r), n);
    // Two selectors list all groups.
    T_ZUB_CIL_CLONE_GROUP_SELECTOR two[2] = {by_name("cg1"), by_name("cg1")};
    // The named form carries one group only, so two selectors fall back to the plain listing. Both
    // name cg1, and the answer has two entries because there were two selectors, not because two
    // groups were printed.
    ASSERT_EQ(0, ZUB_CilCloneListGroup_na(&c, two, 2, 0, &r, &n));
    ASSERT_EQ(2, n);
    ZUB_CilFreeCloneGroupList(nullptr, static_cast<T_ZUB_CIL_CLONE_GROUP *>(r), n);

    auto seen = runs();
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(words("pictavo -listclonegroup"), seen[0].words);
    // Written out word by word because the name contains spaces and must arrive as a single
    // argument.
    EXPECT_EQ((std::vector<std::string>{"pictavo", "-listclonegroup", "-Name", hostile}), seen[1].words);
    EXPECT_EQ(words("pictavo -listclonegroup -Name cg1"), seen[2].words);
    EXPECT_EQ(words("pictavo -listclonegroup -CloneGroupUid 60:06:01:60:12:34:56:78:9A:BC:DE:F0:00:00:00:0C"),
              seen[3].words);
    EXPECT_EQ(words("pictavo -listclonegroup"), seen[4].words);
    EXPECT_NE(0, ::access(trap, F_OK));
    // The first run does the polling; the next one must be marked as not polling, which agrees
    // with the single write call counted above.
    EXPECT_FALSE(seen[0].no_poll);
    EXPECT_TRUE(seen[1].no_poll);
}

TEST_F(CloneOps, FailuresReleaseWhatWasParsed)
{
    // The outputs start with a non-null pointer and a non-zero count, so that null and 0
    // afterwards prove the call cleared them. The pointer is set again before each of the calls
    // below for the same reason.
    void *r = &c;
    int32_t n = 7;
    answer("-listclonegroup", kGroupSample + "Cannot access device\n");
    EXPECT_EQ(-16071, ZUB_CilCloneListGroup_na(&c, nullptr, 0, 0, &r, &n));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, n);
    // A CLI killed by a signal after a good listing.
    rules(json::array({{{"has", {"-listclonegroup"}}, {"stdout", kGroupSample}, {"signal", "SEGV"}},
                       {{"has", {"-listclonefeature"}}, {"stdout", kFeatureSample}, {"signal", "SEGV"}},
                       {{"has", {"-listclone"}}, {"stdout", kClonesSample}, {"signal", "SEGV"}}}));
    r = &c;
    // Only a non-zero answer is required for the killed CLI, not a certain code. What matters is
    // that a listing which parsed well is still discarded when the process itself failed.
    EXPECT_NE(0, ZUB_CilCloneListGroup_na(&c, nullptr, 0, 0, &r, &n));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, n);
    r = &c;
    EXPECT_NE(0, ZUB_CilCloneListFeature_na(&c, &r));
    EXPECT_EQ(nullptr, r);
    T_ZUB_CIL_CLONE_ID id{};
    uint32_t count = 9;
    r = &c;
    EXPECT_NE(0, ZUB_CilCloneList_na(&c, &id, &r, &count));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0u, count);
}

TEST_F(CloneOps, FeatureListing)
{
    answer("-listclonefeature", kFeatureSample);
    void *r = nullptr;
    ASSERT_EQ(0, ZUB_CilCloneListFeature_na(&c, &r));
    auto *f = static_cast<T_ZUB_CIL_CLONE_FEATURE *>(r);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(100u, f->max_clones);
    ZUB_CilFreeCloneFeatureList(nullptr, f);
    answer("-listclonefeature", "Pictavo Clone Feature software is not installed or unavailable\n");
    // At this point r still holds the address released above. The failing call must overwrite it
    // with null, or a caller that frees its result regardless would release the record twice.
    EXPECT_EQ(-16131, ZUB_CilCloneListFeature_na(&c, &r));
    EXPECT_EQ(nullptr, r);
    auto seen = runs();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(words("pictavo -listclonefeature"), seen[0].words);
    // Two runs but one poll: the second query on the same control block does not poll again.
    EXPECT_EQ(1, snaptest::spy_calls(snaptest::wr, 1));
}

TEST_F(CloneOps, CloneListingOfOneGroup)
{
    answer("-listclone", kClonesSample);
    T_ZUB_CIL_CLONE_ID id{};
    std::memcpy(id.group_uid, kUid12, 16);
    void *r = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(0, ZUB_CilCloneList_na(&c, &id, &r, &n));
    // This is the number of group records and is what the release function needs; the two clones
    // are counted inside the record.
    ASSERT_EQ(1u, n);
    auto *g = static_cast<T_ZUB_CIL_CLONE_GROUP_CLONES *>(r);
    EXPECT_EQ(2u, g->clone_count);
    ZUB_CilFreeCloneList(nullptr, g, static_cast<int>(n));
    char hostile[] = "01; rm -rf $HOME";
    // A null clone_id lists the whole group, as in the first call; once it is set, "-cloneid" and
    // its value are added. The value must stay one word although it contains spaces and a
    // semicolon.
    id.clone_id = hostile;
    ASSERT_EQ(0, ZUB_CilCloneList_na(&c, &id, &r, &n));
    ZUB_CilFreeCloneList(nullptr, static_cast<T_ZUB_CIL_CLONE_GROUP_CLONES *>(r), static_cast<int>(n));
    auto seen = runs();
    ASSERT_EQ(2u, seen.size());
    const std::string uid = "60:06:01:60:12:34:56:78:9A:BC:DE:F0:00:00:00:0C";
    EXPECT_EQ(words("pictavo -listclone -clonegroupuid " + uid), seen[0].words);
    EXPECT_EQ((std::vector<std::string>{"pictavo", "-listclone", "-clonegroupuid", uid, "-cloneid", hostile}),
              seen[1].words);

    // Missing arguments run nothing.
    fake.clear_log();
    n = 5;
    // The count is cleared even though the call is refused before any run, so a caller that
    // ignores the error code does not loop over a stale 5.
    EXPECT_EQ(-16015, ZUB_CilCloneList_na(&c, nullptr, &r, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(-16015, ZUB_CilCloneList_na(&c, &id, nullptr, &n));
    EXPECT_TRUE(runs().empty());
    answer("-listclone", "Name: g\nCannot access device\n");
    r = &c;
    // The group g was already opened when the message came, so this failure has a record to
    // discard before null is handed back.
    EXPECT_EQ(-16071, ZUB_CilCloneList_na(&c, &id, &r, &n));
    EXPECT_EQ(nullptr, r);
}

#endif

} // namespace
