// Release of the appliance result records and the option records'
// defaults. The test binary runs under LeakSanitizer, so a free call that
// leaves an owned block behind fails the run; what is checked here beyond
// that is the log's relinking, the counts that mark absent lists, the
// defaults' values and the calls' answers on null arguments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "zub/zub_app.h"
#include "zub/zub_trace.h"

namespace {

// Returns a heap copy because the release calls under test take over the texts they find; a
// literal in a record could not be freed.
char *text(const char *s) { return strdup(s); }

// Zeroed blocks matter here: a member that a test does not set is a null pointer or a count of 0,
// which the release calls have to accept. No constructor runs, so this suits plain records only.
template <class T>
T *entries(int n)
{
    return static_cast<T *>(std::calloc(static_cast<size_t>(n), sizeof(T)));
}

// Gives an array that owns its texts, so a release has n texts and the array itself to free.
char **texts(int n)
{
    char **t = entries<char *>(n);
    for (int i = 0; i < n; ++i)
        t[i] = text("t");
    return t;
}

// A log of n items, each with both owned texts, linked first to last.
T_ZUB_FIL_LOG *make_log(int n, T_ZUB_FIL_LOG_ITEM **items)
{
    T_ZUB_FIL_LOG *log = entries<T_ZUB_FIL_LOG>(1);
    T_ZUB_FIL_LOG_ITEM *prev = nullptr;
    for (int i = 0; i < n; ++i) {
        T_ZUB_FIL_LOG_ITEM *it = entries<T_ZUB_FIL_LOG_ITEM>(1);
        it->source = text("sp a");
        it->text = text("event");
        it->code = i;
        it->previous = prev;
        // The first item has no predecessor, so it is hung on the log itself instead of on a
        // neighbour.
        if (prev != nullptr)
            prev->next = it;
        else
            log->first = it;
        prev = it;
        // Tests keep the item addresses to compare links after a release, so the array passed in
        // needs room for n pointers.
        items[i] = it;
    }
    // With n of 0, prev is still null here and first is null from the zeroed block, which is the
    // shape of an empty log.
    log->last = prev;
    log->count = static_cast<uint32_t>(n);
    return log;
}

// Switches the test hook on for the length of a scope. The hook is shared, global state, so
// leaving it set would reach the tests that run afterwards. The destructor writes fixed values
// instead of restoring earlier ones, so use one guard at a time.
struct Disabled {
    Disabled()
    {
        function_list = none;
        disable_all_functions = 1;
    }
    ~Disabled()
    {
        disable_all_functions = 0;
        function_list = nullptr;
        // The constructor does not set this one; clearing it too leaves all three hook variables
        // at null or zero.
        current_function = nullptr;
    }
    // A member, not a temporary, because function_list points at it for as long as the guard
    // lives. It is initialised before the constructor body runs, and its only entry is the null
    // that ends the list.
    const char *none[1] = {nullptr};
};

} // namespace

TEST(FilRecords, LogItemsUnlinkFromTheMiddleAndEnds)
{
    T_ZUB_FIL_LOG_ITEM *it[3];
    T_ZUB_FIL_LOG *log = make_log(3, it);

    // Taking out the middle item leaves both ends alone and makes its neighbours point at each
    // other.
    EXPECT_EQ(ZUB_FilLogItemFree(nullptr, log, it[1]), 0);
    EXPECT_EQ(log->count, 2u);
    EXPECT_EQ(log->first, it[0]);
    EXPECT_EQ(log->last, it[2]);
    EXPECT_EQ(it[0]->next, it[2]);
    EXPECT_EQ(it[2]->previous, it[0]);

    // Taking out the tail moves last back to it[0], whose next has to become null; otherwise the
    // log would still lead to a freed item.
    EXPECT_EQ(ZUB_FilLogItemFree(nullptr, log, it[2]), 0);
    EXPECT_EQ(log->count, 1u);
    EXPECT_EQ(log->last, it[0]);
    EXPECT_EQ(it[0]->next, nullptr);

    // The remaining item is first and last at once, so both ends have to be cleared.
    EXPECT_EQ(ZUB_FilLogItemFree(nullptr, log, it[0]), 0);
    EXPECT_EQ(log->count, 0u);
    EXPECT_EQ(log->first, nullptr);
    EXPECT_EQ(log->last, nullptr);
    // The items are gone, so this releases the empty log record alone.
    EXPECT_EQ(ZUB_FilLogFree(nullptr, log), 0);
}

// Passing no item takes the count from 2 to 1 while both items stay linked, so from here on the
// count and the chain disagree.
TEST(FilRecords, LogItemNullOnlyLowersTheCount)
{
    T_ZUB_FIL_LOG_ITEM *it[2];
    T_ZUB_FIL_LOG *log = make_log(2, it);
    EXPECT_EQ(ZUB_FilLogItemFree(nullptr, log, nullptr), 0);
    EXPECT_EQ(log->count, 1u);
    EXPECT_EQ(log->first, it[0]);
    EXPECT_EQ(log->last, it[1]);
    EXPECT_EQ(it[0]->next, it[1]);
    // The count is unsigned: lowering it from 0 would wrap to 4294967295 instead of giving -1.
    log->count = 0;
    EXPECT_EQ(ZUB_FilLogItemFree(nullptr, log, nullptr), 0);
    EXPECT_EQ(log->count, 0u); // never below 0
    // The item must survive this call as well, since it is still linked and the release of the
    // whole log below would otherwise free it twice.
    EXPECT_EQ(ZUB_FilLogItemFree(nullptr, nullptr, it[0]), 0);
    EXPECT_EQ(log->first, it[0]); // a null log changes nothing
    // The whole log, first to last, whatever its count says.
    EXPECT_EQ(ZUB_FilLogFree(nullptr, log), 0);
    EXPECT_EQ(ZUB_FilLogFree(nullptr, nullptr), 0);
}

TEST(FilRecords, NullArraysReleaseNothing)
{
    // The count of 7 goes with a null array, so a call that trusted the count without looking at
    // the pointer would read through null.
    EXPECT_EQ(ZUB_FilFreeAgent(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeVol(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeImportedSE(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeHBA(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeVF(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilMetaVolListFree(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeCloneGroupList(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeCloneList(nullptr, nullptr, 7), 0);
    EXPECT_EQ(ZUB_FilFreeSE(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilFreeSEInfo(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilFreeSoftwareList(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilAgentFreeConfigList(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilMetaVolInfoFree(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilSoftwareFreeStatus(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilSpFreeTime(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilSpFreeNetworkInfo(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilCloneGroupFreeGroup(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilCloneFreeSettableFeatures(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilFreeCloneFeatureList(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilCloneFreeClone(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilAgentConfigFreeDefaultConfig(nullptr), 0);
    // These two treat null as a bad argument, unlike the calls above. For the expansion record the
    // null is the address of the caller's pointer; a null pointer at a valid address is accepted,
    // as the Defaults test shows.
    EXPECT_EQ(ZUB_FilFreeVolCreateOptions(nullptr, nullptr), -18015);
    EXPECT_EQ(ZUB_FilMetaVolExpandFree(nullptr, nullptr), -18015);
}

// Arrays whose entries own lists of entries that own texts: everything
// goes, null members and empty lists included.
TEST(FilRecords, NestedArraysReleaseEverything)
{
    T_ZUB_FIL_HBA *hbas = entries<T_ZUB_FIL_HBA>(2);
    hbas[0].host_name = text("host");
    hbas[0].driver = text("drv");
    hbas[0].ports = entries<T_ZUB_FIL_HBA_PORT>(2);
    hbas[0].port_count = 2;
    // The two ports fill different members, so each also carries null texts that the release has
    // to pass over.
    hbas[0].ports[0].uid = text("u");
    hbas[0].ports[1].address = text("a");
    hbas[0].ports[1].name = text("n");
    // The second adapter has no ports: a null list with a count of 0 next to an entry that has
    // one.
    hbas[1].model = text("m");
    EXPECT_EQ(ZUB_FilFreeHBA(nullptr, hbas, 2), 0);

    T_ZUB_FIL_VF *vfs = entries<T_ZUB_FIL_VF>(1);
    vfs[0].name = text("vf");
    vfs[0].host = text("h");
    vfs[0].pairs = entries<T_ZUB_FIL_PATH>(2);
    vfs[0].pair_count = 2;
    vfs[0].pairs[0].hba_uid = text("a");
    vfs[0].pairs[1].target_uid = text("b");
    EXPECT_EQ(ZUB_FilFreeVF(nullptr, vfs, 1), 0);

    T_ZUB_FIL_VOL *vols = entries<T_ZUB_FIL_VOL>(2);
    vols[0].name = text("v");
    vols[1].uid = text("u");
    vols[1].se_name = text("s");
    EXPECT_EQ(ZUB_FilFreeVol(nullptr, vols, 2), 0);

    T_ZUB_FIL_IMPORTED_SE *ses = entries<T_ZUB_FIL_IMPORTED_SE>(1);
    ses[0].name = text("se");
    EXPECT_EQ(ZUB_FilFreeImportedSE(nullptr, ses, 1), 0);

    // The first agent is left entirely zero and the text sits in the second, so a release that
    // stopped at an empty entry would leak it.
    T_ZUB_FIL_AGENT *agents = entries<T_ZUB_FIL_AGENT>(2);
    agents[1].model_text = text("model");
    EXPECT_EQ(ZUB_FilFreeAgent(nullptr, agents, 2), 0);

    T_ZUB_FIL_METAVOL *mv = entries<T_ZUB_FIL_METAVOL>(2);
    // Only the second volume has components; the first one's null list must not end the walk.
    mv[1].components = entries<T_ZUB_FIL_METAVOL_COMPONENT>(2);
    mv[1].component_count = 2;
    mv[1].components[0].name = text("c0");
    mv[1].components[1].name = text("c1");
    EXPECT_EQ(ZUB_FilMetaVolListFree(nullptr, mv, 2), 0);

    T_ZUB_FIL_METAVOL_INFO *info = entries<T_ZUB_FIL_METAVOL_INFO>(1);
    info->name = text("n");
    info->uid = text("u");
    EXPECT_EQ(ZUB_FilMetaVolInfoFree(nullptr, info), 0);

    // Builds clones that own two texts and a separate features block each, so the lists below nest
    // three levels: entry, clone, then texts and features.
    auto clones = [](int n) {
        T_ZUB_FIL_CLONE *c = entries<T_ZUB_FIL_CLONE>(n);
        for (int i = 0; i < n; ++i) {
            c[i].name = text("clone");
            c[i].uid = text("uid");
            c[i].features = entries<T_ZUB_FIL_CLONE_FEATURES>(1);
        }
        return c;
    };
    T_ZUB_FIL_CLONE_LIST_ENTRY *list = entries<T_ZUB_FIL_CLONE_LIST_ENTRY>(2);
    list[0].clones = clones(2);
    list[0].clone_count = 2;
    EXPECT_EQ(ZUB_FilFreeCloneList(nullptr, list, 2), 0);

    T_ZUB_FIL_CLONE_GROUP *groups = entries<T_ZUB_FIL_CLONE_GROUP>(2);
    groups[0].name = text("g");
    groups[1].source = text("s");
    groups[1].clones = clones(1);
    groups[1].clone_count = 1;
    EXPECT_EQ(ZUB_FilFreeCloneGroupList(nullptr, groups, 2), 0);

    // Unlike the list call above, this one takes a single group without a count and releases the
    // record too.
    T_ZUB_FIL_CLONE_GROUP *group = entries<T_ZUB_FIL_CLONE_GROUP>(1);
    group->name = text("g");
    group->clones = clones(2);
    group->clone_count = 2;
    EXPECT_EQ(ZUB_FilCloneGroupFreeGroup(nullptr, group), 0);

    // An array of one clone is the same kind of block as a single clone, so the helper serves here
    // as well.
    EXPECT_EQ(ZUB_FilCloneFreeClone(nullptr, clones(1)), 0);

    T_ZUB_FIL_CLONE_FEATURE_LIST *fl = entries<T_ZUB_FIL_CLONE_FEATURE_LIST>(1);
    // The member takes the void pointer from calloc without a cast, so its entries have no type
    // here. Being zeroed, they hold no pointers to follow.
    fl->features = std::calloc(3, 16);
    fl->count = 3;
    EXPECT_EQ(ZUB_FilFreeCloneFeatureList(nullptr, fl), 0);

    T_ZUB_FIL_AGENT_CONFIG_LIST *cl = entries<T_ZUB_FIL_AGENT_CONFIG_LIST>(1);
    cl->host_name = text("h");
    cl->devices = texts(3);
    cl->device_count = 3;
    EXPECT_EQ(ZUB_FilAgentFreeConfigList(nullptr, cl), 0);

    // These blocks are uninitialised, so the five calls may release the block and nothing more;
    // following a member would use an indeterminate pointer.
    EXPECT_EQ(ZUB_FilFreeSE(nullptr, std::malloc(40)), 0);
    EXPECT_EQ(ZUB_FilFreeSEInfo(nullptr, std::malloc(40)), 0);
    EXPECT_EQ(ZUB_FilFreeSoftwareList(nullptr, std::malloc(40)), 0);
    EXPECT_EQ(ZUB_FilSoftwareFreeStatus(nullptr, std::malloc(40)), 0);
    EXPECT_EQ(ZUB_FilSpFreeTime(nullptr, std::malloc(40)), 0);
}

// A text-list count of 0 or -1 marks the list absent: its pointer is not
// read (a stale one would be freed twice); other counts release the texts.
TEST(FilRecords, AgentConfigListsByCount)
{
    // This array is on the stack, so a call that ignores the count and frees the pointer makes an
    // invalid free and the test run breaks.
    char *stale[1] = {nullptr};
    struct {
        int32_t devices, users;
    } cases[] = {{-1, -1}, {0, 2}, {3, -1}, {1, 0}};
    for (const auto &c : cases) {
        T_ZUB_FIL_AGENT_CONFIG *cfg = entries<T_ZUB_FIL_AGENT_CONFIG>(1);
        cfg->host_name = text("h");
        cfg->contact = text("c");
        cfg->device_count = c.devices;
        cfg->user_count = c.users;
        // For the case {0, 2} the devices point at the stack array and must be left alone, while
        // the users are two heap texts plus their array, all to be released.
        cfg->devices = c.devices > 0 ? texts(c.devices) : stale;
        cfg->users = c.users > 0 ? texts(c.users) : stale;
        EXPECT_EQ(ZUB_FilAgentConfigFreeDefaultConfig(cfg), 0) << c.devices << " " << c.users;
    }
    // A freshly built record has counts of -1 and null lists, so it must be releasable without
    // being filled in first.
    T_ZUB_FIL_AGENT_CONFIG *fresh = nullptr;
    ASSERT_EQ(ZUB_FilAgentConfigBuildDefaultConfig(&fresh), 0);
    EXPECT_EQ(ZUB_FilAgentConfigFreeDefaultConfig(fresh), 0);
}

TEST(FilRecords, Defaults)
{
    T_ZUB_FIL_CLONE *clone = nullptr;
    ASSERT_EQ(ZUB_FilCloneBuildDefaultClone(&clone), 0);
    // The features block comes with the clone and is released with it, while the texts start null
    // for the caller to fill.
    ASSERT_NE(clone->features, nullptr);
    EXPECT_EQ(clone->name, nullptr);
    EXPECT_EQ(clone->uid, nullptr);
    EXPECT_EQ(clone->state, 0);
    const T_ZUB_FIL_CLONE_FEATURES *f = clone->features;
    // Several defaults are not zero, so a zeroed record is no substitute for a built one.
    EXPECT_EQ(f->sync_rate, 0x7fffffff);
    EXPECT_EQ(f->recovery_policy, 0x7fffffff);
    EXPECT_EQ(f->threshold, -1);
    EXPECT_EQ(f->quiesce_time, 0x7fffffff);
    EXPECT_EQ(f->protected_restore, 0);
    EXPECT_EQ(ZUB_FilCloneFreeClone(nullptr, clone), 0);

    // The same settings built on their own have their own release call.
    T_ZUB_FIL_CLONE_FEATURES *alone = nullptr;
    ASSERT_EQ(ZUB_FilCloneBuildDefaultSettableFeatures(&alone), 0);
    EXPECT_EQ(alone->threshold, -1);
    EXPECT_EQ(alone->quiesce_time, 0x7fffffff);
    EXPECT_EQ(ZUB_FilCloneFreeSettableFeatures(nullptr, alone), 0);

    T_ZUB_FIL_VOL_CREATE_OPTIONS *opt = nullptr;
    ASSERT_EQ(ZUB_FilBuildDefaultVolCreateOptions(&opt), 0);
    ASSERT_NE(opt->name, nullptr);
    // All nine bytes are compared, not just the first, so the name has to be a zeroed buffer of at
    // least that size and not merely an empty string.
    static const char nine[9] = {};
    EXPECT_EQ(std::memcmp(opt->name, nine, sizeof nine), 0);
    EXPECT_EQ(opt->number, -1);
    EXPECT_EQ(opt->raid_type, 0x7fffffff);
    EXPECT_EQ(opt->blocks, -1);
    EXPECT_EQ(ZUB_FilFreeVolCreateOptions(nullptr, opt), 0);

    T_ZUB_FIL_METAVOL_EXPAND *ex = nullptr;
    ASSERT_EQ(ZUB_FilMetaVolBuildDefaultExpand(nullptr, &ex), 0);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->volume, nullptr);
    EXPECT_EQ(ex->expansion_type, 0);
    EXPECT_EQ(ex->stripe_size, 0x7fffffff);
    EXPECT_EQ(ex->blocks, 0u);
    // A text is added so that the release has to free the volume name as well as the record.
    ex->volume = text("meta");
    EXPECT_EQ(ZUB_FilMetaVolExpandFree(nullptr, &ex), 0);
    EXPECT_EQ(ex, nullptr); // cleared, so a second free is harmless
    EXPECT_EQ(ZUB_FilMetaVolExpandFree(nullptr, &ex), 0);

    T_ZUB_FIL_AGENT_CONFIG *cfg = nullptr;
    ASSERT_EQ(ZUB_FilAgentConfigBuildDefaultConfig(&cfg), 0);
    EXPECT_EQ(cfg->host_name, nullptr);
    EXPECT_EQ(cfg->description, nullptr);
    EXPECT_EQ(cfg->contact, nullptr);
    EXPECT_EQ(cfg->devices, nullptr);
    EXPECT_EQ(cfg->users, nullptr);
    EXPECT_EQ(cfg->device_count, -1);
    EXPECT_EQ(cfg->user_count, -1);
    EXPECT_EQ(cfg->poll_interval, -1);
    EXPECT_EQ(cfg->baud_rate, 0);
    EXPECT_EQ(ZUB_FilAgentConfigFreeDefaultConfig(cfg), 0);

    T_ZUB_FIL_CLONE_GROUP *group = nullptr;
    ASSERT_EQ(ZUB_FilCloneGroupBuildDefaultGroup(&group), 0);
    // The comparison covers the whole record, padding included, so the built group has to be
    // zeroed as a block. A static object has its padding zeroed too.
    static const T_ZUB_FIL_CLONE_GROUP zero = {};
    EXPECT_EQ(std::memcmp(group, &zero, sizeof zero), 0);
    EXPECT_EQ(ZUB_FilCloneGroupFreeGroup(nullptr, group), 0);

    // Null addresses: only the metaVol expansion answers 0.
    EXPECT_EQ(ZUB_FilMetaVolBuildDefaultExpand(nullptr, nullptr), 0);
    EXPECT_EQ(ZUB_FilCloneGroupBuildDefaultGroup(nullptr), -18015);
    EXPECT_EQ(ZUB_FilCloneBuildDefaultSettableFeatures(nullptr), -18015);
    EXPECT_EQ(ZUB_FilCloneBuildDefaultClone(nullptr), -18015);
    EXPECT_EQ(ZUB_FilAgentConfigBuildDefaultConfig(nullptr), -18015);
    EXPECT_EQ(ZUB_FilBuildDefaultVolCreateOptions(nullptr), -18015);
}

TEST(FilRecords, FramedCallsAnswerTheTestHook)
{
    // The refused call must leave this array untouched, because it is released for real at the end
    // of the test.
    T_ZUB_FIL_VOL *vols = entries<T_ZUB_FIL_VOL>(1);
    T_ZUB_FIL_METAVOL_EXPAND *ex = nullptr;
    // The codes are collected while the hook is on and compared after the guard's scope has ended.
    int rc_vol, rc_build, rc_log, rc_unframed;
    {
        Disabled off;
        rc_vol = ZUB_FilFreeVol(nullptr, vols, 1);
        rc_build = ZUB_FilMetaVolBuildDefaultExpand(nullptr, &ex);
        rc_log = ZUB_FilLogFree(nullptr, nullptr);
        // This call does not look at the hook: it answers its usual 0 while the others answer
        // -114.
        rc_unframed = ZUB_FilMetaVolListFree(nullptr, nullptr, 0);
    }
    EXPECT_EQ(rc_vol, -114);
    EXPECT_EQ(rc_build, -114);
    // A refused build allocates nothing for the caller, so there is nothing to release here.
    EXPECT_EQ(ex, nullptr);
    EXPECT_EQ(rc_log, -114);
    EXPECT_EQ(rc_unframed, 0);
    EXPECT_EQ(ZUB_FilFreeVol(nullptr, vols, 1), 0); // released once the hook is off
}
