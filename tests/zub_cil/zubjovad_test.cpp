// Parameter records with every member at its not-given value, and the disk
// identifier codec. Expected values are those of the layer's parameter
// tables: INT_MAX (0x7fffffff) or all ones per member, 0 for the rest.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"

namespace {

constexpr uint64_t I = 0x7fffffff;           /* INT_MAX */
constexpr uint64_t M32 = 0xffffffffu;        /* -1 in 32 bits */
constexpr uint64_t M64 = 0xffffffffffffffffull;

struct Member {
    const char *name;
    uint64_t actual;
    uint64_t expected;
};

void expect_members(const std::vector<Member> &members)
{
    for (const Member &m : members)
        EXPECT_EQ(m.expected, m.actual) << m.name;
}

/* True when n bytes at p are all zero. */
bool zeros(const void *p, size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(CilDefaults, CacheChange)
{
    T_ZUB_CIL_CACHE_INFO *c = nullptr;
    ASSERT_EQ(0, ZUB_CilCacheBuildDefaultChange(&c));
    ASSERT_NE(nullptr, c);
    /* Members in order: page size; three 0; low and high watermark; three
     * -1; the four cache sizes; four -1; vault, two read caches, write
     * cache, one more: INT_MAX. */
    const uint64_t expected[22] = {M32, 0,   0,   0,   M32, M32, M32, M32, M32, M32, M32,
                                   M32, M32, M32, M32, M32, M32, I,   I,   I,   I,   I};
    const auto *word = reinterpret_cast<const uint32_t *>(c);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(expected[i], word[i]) << "member " << i + 1;
    expect_members({{"page_size", c->page_size, M32},
                    {"low_watermark", c->low_watermark, M32},
                    {"high_watermark", c->high_watermark, M32},
                    {"spa_read_cache_size", c->spa_read_cache_size, M32},
                    {"spb_write_cache_size", c->spb_write_cache_size, M32},
                    {"ha_cache_vault", static_cast<uint32_t>(c->ha_cache_vault), I},
                    {"spa_read_cache_state", static_cast<uint32_t>(c->spa_read_cache_state), I},
                    {"spb_read_cache_state", static_cast<uint32_t>(c->spb_read_cache_state), I},
                    {"spa_write_cache_state", static_cast<uint32_t>(c->spa_write_cache_state), I}});
    EXPECT_EQ(0, ZUB_CilCacheFreeDefaultChange(c));
}

TEST(CilDefaults, SnifferChange)
{
    T_ZUB_CIL_SNIFFER_CHANGE *s = nullptr;
    ASSERT_EQ(0, ZUB_CilSnifferBuildDefaultChange(&s));
    ASSERT_NE(nullptr, s);
    expect_members({{"priority", static_cast<uint32_t>(s->priority), I},
                    {"lun", s->lun, M32},
                    {"rate", s->rate, M32},
                    {"enable", static_cast<uint8_t>(s->enable), 0},
                    {"clear_reports", s->clear_reports, 0},
                    {"start_verify", s->start_verify, 0}});
    EXPECT_EQ(0, ZUB_CilSnifferFreeDefaultChange(s));
}

TEST(CilDefaults, LunChangeOptions)
{
    T_ZUB_CIL_LUN_CHANGE *c = nullptr;
    ASSERT_EQ(0, ZUB_CilLunChangeBuildDefaultOptions(&c));
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->attributes);
    const T_ZUB_CIL_LUN_ATTRIBUTES &a = *c->attributes;
    EXPECT_EQ('\0', a.name[0]);
    EXPECT_TRUE(zeros(a.name, sizeof a.name));
    expect_members({{"verify_priority", c->verify_priority, I},
                    {"default_owner", c->default_owner, I},
                    {"auto_assign", c->auto_assign, I},
                    {"unread member", c->spare, I},
                    {"cache_flags", a.cache_flags, I},
                    {"prefetch", a.switch_pf, I},
                    {"rebuild_priority", a.rebuild_priority, I},
                    {"rebuild time", a.switch_rt, I},
                    {"disable prefetch", a.switch_dp, I},
                    {"-t", a.switch_t, M32},
                    {"-i", a.switch_i, M32},
                    {"-mp", a.switch_mp, M32},
                    {"-pc", a.switch_pc, M32},
                    {"-pd", a.switch_pd, M32},
                    {"-pm", a.switch_pm, M32},
                    {"-sm", a.switch_sm, M32},
                    {"-w", a.switch_w, M32},
                    {"flash cache", a.kirn_cache, M32},
                    {"tiering_policy", a.tiering_policy, 0},
                    {"initial_tier", a.initial_tier, 0},
                    {"allocation_policy", a.allocation_policy, 0}});
    EXPECT_EQ(0, ZUB_CilLunChangeFreeDefaultOptions(c));
}

TEST(CilDefaults, AgentConfig)
{
    T_ZUB_CIL_AGENT_CONFIG_CHANGE *a = nullptr;
    ASSERT_EQ(0, ZUB_CilAgentConfigBuildDefaultConfig(&a));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(nullptr, a->contact_person);
    EXPECT_EQ(nullptr, a->description);
    EXPECT_EQ(nullptr, a->filename);
    EXPECT_EQ(nullptr, a->users_to_add);
    EXPECT_EQ(nullptr, a->users_to_remove);
    expect_members({{"add_count", a->add_count, M32},
                    {"remove_count", a->remove_count, M32},
                    {"interval", a->interval, M32},
                    {"reload", a->reload, 0}});
    EXPECT_EQ(0, ZUB_CilAgentConfigFreeDefaultConfig(a));
}

// The first members by RAID type; everything else of the record, its holder
// and its settings as the creation table gives them.
TEST(CilDefaults, LunCreateByRaidType)
{
    struct Row {
        uint32_t raid_type;
        uint64_t cache_a, cache_b, rebuild, element_size;
    };
    const Row rows[] = {
        {2, I, I, I, M64}, {6, I, I, I, M64}, {4, I, I, I, 0}, {10, I, I, I, 0}, {3, I, I, 0, 0},
        {7, I, I, 0, 0},   {8, 0, 0, 0, 0},   {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0},  {0x7fffffff, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("RAID type " + std::to_string(r.raid_type));
        T_ZUB_CIL_LUN_CREATE *c = nullptr;
        ASSERT_EQ(0, ZUB_CilLunCreateBuildDefaultLun(r.raid_type, &c));
        ASSERT_NE(nullptr, c);
        expect_members({{"cache or priority A", c->raid_params.std.cache_a, r.cache_a},
                        {"cache B", c->raid_params.std.cache_b, r.cache_b},
                        {"rebuild priority", c->raid_params.std.rebuild_priority, r.rebuild},
                        {"32-bit member", c->raid_params.std.spare, 0},
                        {"element size", c->raid_params.std.element_size, r.element_size},
                        {"raid_type", c->raid_type, r.raid_type},
                        {"lun_number", c->lun_number, M32},
                        {"rg_id", c->rg_id, 0},
                        {"lun_kind", c->lun_kind, 0},
                        {"file_system_lun", c->file_system_lun, 0}});
        EXPECT_TRUE(zeros(c->name, sizeof c->name));
        EXPECT_TRUE(zeros(c->pool_name, sizeof c->pool_name));
        EXPECT_TRUE(zeros(c->hot_spare_disk, sizeof c->hot_spare_disk));
        ASSERT_NE(nullptr, c->options);
        const T_ZUB_CIL_LUN_CREATE_OPTIONS &h = *c->options;
        ASSERT_NE(nullptr, h.size);
        const T_ZUB_CIL_LUN_CREATE_SIZE &s = *h.size;
        expect_members({{"holder null member", h.reserved, 0},
                        {"verify_priority", h.verify_priority, I},
                        {"sp", h.default_sp, I},
                        {"auto_assign", h.auto_assign, I},
                        {"no_initial_verify", h.no_initial_verify, I},
                        {"placement", s.placement, I},
                        {"size_qualifier", s.size_qualifier, I},
                        {"capacity", s.capacity, M64},
                        {"offset", s.offset, M64},
                        {"kirn_cache", s.kirn_cache, 0},
                        {"tiering_policy", s.tiering_policy, 0},
                        {"initial_tier", s.initial_tier, 0},
                        {"lun_count", static_cast<uint32_t>(s.lun_count), 0},
                        {"auto_delete", s.auto_delete, 0},
                        {"ignore_thresholds", s.ignore_thresholds, 0},
                        {"allocation_policy", s.allocation_policy, 0}});
        EXPECT_EQ(nullptr, s.snapshot);
        EXPECT_EQ(0, ZUB_CilLunCreateFreeDefaultLun(c));
    }

    /* RAID 0: the 64-bit element size follows the two caches. */
    T_ZUB_CIL_LUN_CREATE *c = nullptr;
    ASSERT_EQ(0, ZUB_CilLunCreateBuildDefaultLun(5, &c));
    const auto *w = reinterpret_cast<const uint32_t *>(&c->raid_params);
    uint64_t wide;
    std::memcpy(&wide, w + 2, sizeof wide);
    expect_members({{"cache A", w[0], I}, {"cache B", w[1], I}, {"element size", wide, M64},
                    {"last 64 bits", c->raid_params.std.element_size, 0}});
    EXPECT_EQ(0, ZUB_CilLunCreateFreeDefaultLun(c));
}

TEST(CilDefaults, MetalunRequests)
{
    T_ZUB_CIL_METALUN_REQUEST *r = nullptr;
    ASSERT_EQ(0, ZUB_CilMetalunBuildDefaultExpand(nullptr, &r));
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->expansion);
    EXPECT_EQ(nullptr, r->settings);
    const T_ZUB_CIL_METALUN_EXPANSION &e = *r->expansion;
    expect_members({{"first", e.expansion_rate, I}, {"second", e.size_qualifier, I}, {"third", e.lun_count, I},
                    {"fourth", e.spare, 0}, {"64-bit", e.capacity, M64}, {"number", static_cast<uint32_t>(r->metalun_number), 0}});
    EXPECT_EQ(0, ZUB_CilMetalunFree(nullptr, r));

    r = nullptr;
    ASSERT_EQ(0, ZUB_CilMetalunBuildDefaultModify(nullptr, &r));
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->settings);
    EXPECT_EQ(nullptr, r->expansion);
    const T_ZUB_CIL_METALUN_CHG_SETTINGS &m = *r->settings;
    EXPECT_TRUE(zeros(m.name, sizeof m.name));
    expect_members({{"1", m.expansion_rate, I}, {"2", m.default_owner, I}, {"3", m.auto_assign, I},
                    {"4", m.element_size_multiplier, I}, {"after the area", m.word_a, 0},
                    {"then", static_cast<uint32_t>(m.word_b), M32}, {"last", m.word_c, 0}});
    EXPECT_EQ(0, ZUB_CilMetalunFree(nullptr, r));

    r = nullptr;
    ASSERT_EQ(0, ZUB_CilMetalunBuildDefaultCreate(nullptr, &r));
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->settings);
    ASSERT_NE(nullptr, r->expansion);
    expect_members({{"settings after the area", r->settings->word_a, M32},
                    {"settings then", static_cast<uint32_t>(r->settings->word_b), M32},
                    {"settings last", r->settings->word_c, 0},
                    {"settings first", r->settings->expansion_rate, I},
                    {"expansion 64-bit", r->expansion->capacity, M64},
                    {"record member", static_cast<uint32_t>(r->metalun_number), M32}});
    EXPECT_EQ(0, ZUB_CilMetalunFree(nullptr, r));

    /* No address: nothing happens, and still 0. */
    EXPECT_EQ(0, ZUB_CilMetalunBuildDefaultExpand(nullptr, nullptr));
    EXPECT_EQ(0, ZUB_CilMetalunBuildDefaultModify(nullptr, nullptr));
    EXPECT_EQ(0, ZUB_CilMetalunBuildDefaultCreate(nullptr, nullptr));
}

TEST(CilDefaults, MetalunBuildersAreFramed)
{
    const char *none[] = {nullptr};
    function_list = none;
    disable_all_functions = 1;
    T_ZUB_CIL_METALUN_REQUEST *r = nullptr;
    int rc = ZUB_CilMetalunBuildDefaultCreate(nullptr, &r);
    disable_all_functions = 0;
    function_list = nullptr;
    current_function = nullptr;
    EXPECT_EQ(-114, rc);
    EXPECT_EQ(nullptr, r);
}

TEST(CilDefaults, CloneRecords)
{
    T_ZUB_CIL_CLONE_SETTABLE *f = nullptr;
    ASSERT_EQ(0, ZUB_CilCloneBuildDefaultSettableFeatures(&f));
    ASSERT_NE(nullptr, f);
    const auto *w = reinterpret_cast<const uint32_t *>(f);
    const uint64_t expected[5] = {I, I, M32, I, I};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], w[i]) << "member " << i + 1;
    EXPECT_EQ(0, ZUB_CilCloneFreeSettableFeatures(f));

    T_ZUB_CIL_CLONE_REQUEST *c = nullptr;
    ASSERT_EQ(0, ZUB_CilCloneBuildDefaultClone(&c));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, c->lun_text);
    EXPECT_EQ(nullptr, c->clone_id);
    ASSERT_NE(nullptr, c->features);
    w = reinterpret_cast<const uint32_t *>(c->features);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], w[i]) << "clone's member " << i + 1;
    EXPECT_EQ(0, ZUB_CilCloneFreeClone(c));

    T_ZUB_CIL_CLONE_GROUP *g = nullptr;
    ASSERT_EQ(0, ZUB_CilCloneGroupBuildDefaultGroup(&g));
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(I, g->quiesce_threshold);
    T_ZUB_CIL_CLONE_GROUP zero_but_one = *g;
    zero_but_one.quiesce_threshold = 0;
    EXPECT_TRUE(zeros(zero_but_one.description, sizeof zero_but_one.description));
    EXPECT_TRUE(zeros(zero_but_one.name, sizeof zero_but_one.name));
    EXPECT_EQ(nullptr, g->source);
    EXPECT_EQ(nullptr, g->clones);
    EXPECT_EQ(0u, g->clone_count);
    EXPECT_EQ(0, ZUB_CilCloneGroupFreeGroup(g));
}

// A NULL address: -16015 from every checked builder (the agent
// configuration's included), and nothing stored anywhere.
TEST(CilDefaults, NullAddress)
{
    const std::vector<std::pair<const char *, std::function<int()>>> builders = {
        {"cache", [] { return ZUB_CilCacheBuildDefaultChange(nullptr); }},
        {"sniffer", [] { return ZUB_CilSnifferBuildDefaultChange(nullptr); }},
        {"LUN change", [] { return ZUB_CilLunChangeBuildDefaultOptions(nullptr); }},
        {"agent configuration", [] { return ZUB_CilAgentConfigBuildDefaultConfig(nullptr); }},
        {"LUN creation", [] { return ZUB_CilLunCreateBuildDefaultLun(2, nullptr); }},
        {"clone group", [] { return ZUB_CilCloneGroupBuildDefaultGroup(nullptr); }},
        {"settable features", [] { return ZUB_CilCloneBuildDefaultSettableFeatures(nullptr); }},
        {"clone", [] { return ZUB_CilCloneBuildDefaultClone(nullptr); }},
    };
    for (const auto &b : builders)
        EXPECT_EQ(-16015, b.second()) << b.first;
}

// ---- disk identifiers ----

TEST(CilDiskId, Encode)
{
    struct Row {
        uint32_t bus, enclosure, disk;
        const char *name;
        uint32_t id;
    };
    const Row rows[] = {
        {1, 2, 14, nullptr, 0x0001020e}, /* disk-number form, bit 24 clear */
        {1, 2, 14, "B3", 0x0101020f},    /* bank B gives 12, plus slot 3 */
        {1, 2, 14, "", 0x0001020e},      /* an empty name is no name */
        {0, 0, 0, "A0", 0x01000000},
        {3, 7, 9, "B11", 0x01030717},    /* 12 + 11 = 23 */
        {0, 1, 0, "V3", 0x010001ff},     /* the highest code that fits the byte */
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.id, ZUB_CilDiskEncodeId(r.bus, r.enclosure, r.disk, r.name))
            << r.bus << "/" << r.enclosure << "/" << r.disk << " " << (r.name ? r.name : "(null)");
}

TEST(CilDiskId, Decode)
{
    uint32_t bus = 99, enc = 99, disk = 77;
    char *name = reinterpret_cast<char *>(1);
    EXPECT_NE(0, ZUB_CilDiskDecodeId(0x0101020f, &bus, &enc, &disk, &name));
    EXPECT_EQ(1u, bus);
    EXPECT_EQ(2u, enc);
    EXPECT_EQ(77u, disk); /* left alone in the bank/slot form */
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("B3", name);
    EXPECT_EQ(0, ZUB_CilFreeMemory(name));

    name = reinterpret_cast<char *>(1);
    EXPECT_EQ(11, ZUB_CilDiskDecodeId(11, &bus, &enc, &disk, &name));
    EXPECT_EQ(0u, bus);
    EXPECT_EQ(0u, enc);
    EXPECT_EQ(11u, disk);
    EXPECT_EQ(nullptr, name);

    char *text = nullptr;
    ASSERT_EQ(1, encodeDiskBankSlot(23, &text));
    EXPECT_STREQ("B11", text);
    std::free(text);
}

// Every code of the low byte comes back from its name, letter by letter of
// the bank alphabet and slot by slot.
TEST(CilDiskId, BankSlotRoundTrip)
{
    for (uint32_t code = 0; code <= 0xff; ++code) {
        char *text = nullptr;
        ASSERT_EQ(1, encodeDiskBankSlot(code, &text));
        std::string expect(1, static_cast<char>('A' + code / 12));
        expect += std::to_string(code % 12);
        EXPECT_EQ(expect, text);
        EXPECT_EQ(static_cast<int>(code), decodeDiskBankSlot(text));
        uint32_t id = ZUB_CilDiskEncodeId(5, 6, 0, text);
        std::free(text);
        uint32_t bus = 0, enc = 0, disk = 0;
        char *back = nullptr;
        EXPECT_NE(0, ZUB_CilDiskDecodeId(id, &bus, &enc, &disk, &back));
        EXPECT_EQ(5u, bus);
        EXPECT_EQ(6u, enc);
        EXPECT_EQ(expect, back ? back : "");
        std::free(back);
    }
}

// A name that is not a bank letter and a slot 0..11 has no code: it would
// otherwise spill into the bus and enclosure bytes.
TEST(CilDiskId, RejectsWhatIsNoBankSlotName)
{
    for (const char *bad : {"b3", "B12", "B", "B3x", "3B", "B-1", "V4", "W0", "Z11", "B 3", "@0"}) {
        EXPECT_EQ(-1, decodeDiskBankSlot(bad)) << bad;
        EXPECT_EQ(ZUB_CIL_DISK_BAD_ID, ZUB_CilDiskEncodeId(1, 2, 3, bad)) << bad;
    }
    EXPECT_EQ(-1, decodeDiskBankSlot(nullptr));
    EXPECT_EQ(-1, decodeDiskBankSlot(""));
    EXPECT_EQ(15, decodeDiskBankSlot("B03")); /* a leading zero is still slot 3 */
}
