// The access-control readers: narrow entries rebuilt wide against golden
// bytes, one database rendered narrow and wide read the same, the keys as
// they go out, the copy feature's type name both ways, replies without
// records, entries reaching past the reply, and the statistics counters.
#include <string>
#include <vector>

#include "accss_test_util.h"
#include "zub/zub_accss.h"

namespace {

using namespace accsstest;

bytes unhex(const char *s)
{
    bytes b;
    for (const char *c = s; *c != '\0';) {
        if (*c == ' ') {
            ++c;
            continue;
        }
        b.push_back(static_cast<uint8_t>(std::stoi(std::string(c, 2), nullptr, 16)));
        c += 2;
    }
    return b;
}

// Texts of one item field by field, laid into the layout's widths.
using Item = std::vector<std::string>;

// One entry as the array sends it, in the narrow (8-character names,
// 16-byte head) or the wide (32, 40) layout; item fields of the given
// widths, 16-bit numbers given as two-byte texts already big-endian.
bytes entry(bool wide, const std::string &name, uint16_t w1, uint16_t w2, const std::vector<Item> &items,
            const std::vector<size_t> &widths)
{
    const size_t name_w = wide ? 32 : 8;
    bytes e(name_w + 8, 0);
    std::copy(name.begin(), name.end(), e.begin());
    const uint16_t n = static_cast<uint16_t>(items.size());
    const uint16_t words[3] = {n, w1, w2};
    for (int i = 0; i < 3; ++i) {
        e[name_w + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
        e[name_w + 2 * i + 1] = static_cast<uint8_t>(words[i]);
    }
    for (const Item &it : items)
        for (size_t f = 0; f < widths.size(); ++f) {
            bytes field(widths[f], 0);
            std::copy(it[f].begin(), it[f].end(), field.begin());
            e.insert(e.end(), field.begin(), field.end());
        }
    return e;
}

class AccessReaders : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        env_ = std::make_unique<Enable9223>(false);
    }
    void level(int32_t l) { dev_->ucode_level = l; }
    // The older read answers these entries as one record.
    void reply(EngineProbe &probe, const bytes &entries, uint8_t status = 0)
    {
        probe.answer = [entries, status](int, zub_syscall_parms *p, zub_syscall_results *r) {
            Reply a;
            if (!entries.empty())
                a.recs = {entries};
            a.status = status;
            return EngineProbe::apply(a, p, r);
        };
    }
    bytes out(size_t n) const { return bytes(r_->data, r_->data + n); }
    std::unique_ptr<Enable9223> env_;
};

TEST_F(AccessReaders, NarrowPortGroupsAndUpcRebuiltWide)
{
    level(0x5871);
    {
        EngineProbe probe;
        bytes pg = unhex("504731 0000000000 0003 0102 0304 AABB 0001 0002 0003"
                         "504732 0000000000 0000 0000 0000 0000");
        reply(probe, pg);
        T_ZUB_ADB_NAME_KEY key{};
        EXPECT_EQ(ZUB_GetPortGroupRecs(dev_.get(), &p_, &key, r_.get()), 0);
        ASSERT_EQ(r_->bytes_per_record, 86u);
        bytes golden(86, 0);
        golden[0] = 'P', golden[1] = 'G', golden[2] = '1';
        const uint16_t w[3] = {3, 0x0102, 0x0304};
        std::memcpy(&golden[32], w, 6);
        golden[38] = 0xAA, golden[39] = 0xBB;
        const bytes ports = unhex("000100020003"); // left as the array sends them
        std::copy(ports.begin(), ports.end(), golden.begin() + 40);
        golden[46] = 'P', golden[47] = 'G', golden[48] = '2';
        EXPECT_EQ(out(86), golden);
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].p.syscall_id, 0x0175);
        EXPECT_EQ(probe.calls[0].p.sys_f6_sub_command, 0x51);
        EXPECT_EQ(probe.calls[0].p.sys_f6_sub_format, 0);
        EXPECT_EQ(probe.calls[0].p.extra_parms_length, 0u); // all-zero name: every entry
    }
    {
        EngineProbe probe;
        reply(probe, unhex("484F535441000000 0001 0000 0000 0000 5031000000000000 5032000000000000"));
        unsigned char key = 7;
        EXPECT_EQ(ZUB_GetUPCRecs(dev_.get(), &p_, &key, r_.get()), 0);
        ASSERT_EQ(r_->bytes_per_record, 104u);
        bytes golden(104, 0);
        std::memcpy(&golden[0], "HOSTA", 5);
        golden[32] = 1; // item count 1 in host order
        std::memcpy(&golden[40], "P1", 2);
        std::memcpy(&golden[72], "P2", 2);
        EXPECT_EQ(out(104), golden);
        EXPECT_EQ(probe.calls.at(0).p.sys_parm_byte7, 7);
    }
}

TEST_F(AccessReaders, OneDatabaseReadsTheSameNarrowAndWide)
{
    using Reader = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)>;
    const T_ZUB_ADB_NAME_KEY all{};
    unsigned char byte_key = 0;
    const struct {
        const char *kind;
        Reader read;
        std::vector<size_t> narrow_w, wide_w;
        std::vector<std::vector<Item>> entries;
        uint16_t word2;
        std::vector<std::pair<size_t, std::string>> type_at; // wide offsets of access types
    } kinds[] = {
        {"pools",
         [&](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             T_ZUB_ADB_NAME_KEY k = all;
             return ZUB_GetDevicePoolRecs(d, p, &k, r);
         },
         {2, 2}, {2, 2}, {{{std::string("\x00\x10", 2), std::string("\x00\x1F", 2)}}, {}}, 0, {}},
        {"groups",
         [&](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             T_ZUB_ADB_NAME_KEY k = all;
             return ZUB_GetAccessGroupRecs(d, p, &k, r);
         },
         {12, 8}, {12, 8}, {{{"ID0123456789", "HOSTA"}, {"ID9876543210", "HOSTB"}}}, 20, {}},
        {"lists",
         [&](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return ZUB_GetAccessListRecs(d, p, &byte_key, r);
         },
         {8, 8, 8, 1}, {32, 8, 32, 1}, {{{"GRP1", "FERLIN", "POOL1", "\x01"}, {"GRP2", "BASE", "POOL2", ""}}}, 0,
         {{40 + 32, "DEVED"}, {40 + 73 + 32, "BASE"}}},
        {"pac",
         [&](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return ZUB_GetPACRecs(d, p, &byte_key, r);
         },
         {8, 8}, {32, 8}, {{{"HOSTA", "FERLIN"}}, {{"HOSTB", "BASE"}}}, 0, {{40 + 32, "DEVED"}}},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        bytes narrow, wide;
        for (size_t i = 0; i < k.entries.size(); ++i) {
            const std::string name = "E" + std::to_string(i);
            const bytes n = entry(false, name, 0x0A0B, k.word2, k.entries[i], k.narrow_w);
            const bytes w = entry(true, name, 0x0A0B, k.word2, k.entries[i], k.wide_w);
            narrow.insert(narrow.end(), n.begin(), n.end());
            wide.insert(wide.end(), w.begin(), w.end());
        }
        bytes from_narrow, from_wide;
        for (bool is_wide : {false, true}) {
            EngineProbe probe;
            level(is_wide ? 0x5872 : 0x5871);
            reply(probe, is_wide ? wide : narrow);
            std::memset(r_->data, 0, sizeof r_->data);
            EXPECT_EQ(k.read(dev_.get(), &p_, r_.get()), 0);
            EXPECT_EQ(p_.sys_f6_sub_format, is_wide ? 1 : 0);
            EXPECT_EQ(r_->bytes_per_record, wide.size());
            (is_wide ? from_wide : from_narrow) = out(wide.size());
        }
        EXPECT_EQ(from_narrow, from_wide);
        // head words in host order
        uint16_t n0;
        std::memcpy(&n0, &from_wide[32], 2);
        EXPECT_EQ(n0, k.entries[0].size());
        uint16_t w1;
        std::memcpy(&w1, &from_wide[34], 2);
        EXPECT_EQ(w1, 0x0A0B);
        for (const auto &[at, type] : k.type_at) {
            bytes want(8, 0);
            std::copy(type.begin(), type.end(), want.begin());
            EXPECT_EQ(bytes(from_wide.begin() + at, from_wide.begin() + at + 8), want) << at;
            EXPECT_EQ(bytes(from_narrow.begin() + at, from_narrow.begin() + at + 8), want) << at;
        }
        if (std::string(k.kind) == "pools") { // pool items converted: 00 10 00 1F
            uint16_t v[2];
            std::memcpy(v, &from_wide[40], 4);
            EXPECT_EQ(v[0], 0x0010);
            EXPECT_EQ(v[1], 0x001F);
        }
    }
}

TEST_F(AccessReaders, NameKeysAsTheyGoOut)
{
    const struct {
        int32_t level;
        const char *name;
        int rc;
        size_t sent; // extra parameter bytes, SIZE_MAX: nothing sent at all
    } rows[] = {
        {0x5871, "POOL1", 0, 8},
        {0x5872, "POOL1", 0, 32},
        {0x5871, "ABCDEFGH", 0, 8},
        {0x5871, "ABCDEFGHI", -1110, SIZE_MAX},
        {0x5872, "ABCDEFGHI", 0, 32},
        {0x5871, "", 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.level << " " << row.name);
        EngineProbe probe;
        reply(probe, {});
        level(row.level);
        std::memset(&p_, 0, sizeof p_);
        T_ZUB_ADB_NAME_KEY key{};
        std::memcpy(key.name, row.name, std::strlen(row.name));
        key.selector = 3;
        EXPECT_EQ(ZUB_GetDevicePoolRecs(dev_.get(), &p_, &key, r_.get()), row.rc);
        if (row.sent == SIZE_MAX) {
            EXPECT_TRUE(probe.calls.empty());
            continue;
        }
        ASSERT_EQ(probe.calls.size(), 1u);
        EXPECT_EQ(probe.calls[0].p.sys_parm_byte7, 3);
        ASSERT_EQ(probe.calls[0].params.size(), row.sent);
        bytes want(row.sent, 0);
        std::copy_n(row.name, std::min(row.sent, std::strlen(row.name)), want.begin());
        EXPECT_EQ(probe.calls[0].params, want);
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.extra_parms_length, 0u);
    }
}

TEST_F(AccessReaders, NoRecordsAndEntriesPastTheReply)
{
    level(0x5871);
    {
        EngineProbe probe;
        const bytes pg = unhex("504731 0000000000 0003 0102 0304 AABB 0001 0002 0003");
        reply(probe, pg, 0x83);
        T_ZUB_ADB_NAME_KEY key{};
        EXPECT_EQ(ZUB_GetPortGroupRecs(dev_.get(), &p_, &key, r_.get()), 131);
        EXPECT_EQ(r_->bytes_per_record, 0u);
        EXPECT_EQ(out(pg.size()), pg); // left as sent
    }
    {
        // ten access-group items announced, one there
        EngineProbe probe;
        reply(probe, unhex("4731000000000000 000A 0000 0014 0000 494430313233343536373839 484F535441000000"));
        T_ZUB_ADB_NAME_KEY key{};
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ZUB_GetAccessGroupRecs(dev_.get(), &p_, &key, r_.get()), -109);
        EXPECT_TRUE(has(cap.text(), "Invalid syscall data found."));
    }
    {
        // items spaced further apart than the entry holds
        EngineProbe probe;
        bytes e = unhex("4731000000000000 0002 0000 0030 0000");
        e.resize(16 + 40, 'x');
        reply(probe, e);
        T_ZUB_ADB_NAME_KEY key{};
        EXPECT_EQ(ZUB_GetAccessGroupRecs(dev_.get(), &p_, &key, r_.get()), -109);
    }
}

TEST_F(AccessReaders, OversizedNarrowReplyStaysInsideTheDataArea)
{
    level(0x5871);
    EngineProbe probe;
    probe.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        std::memset(r->data, 0, sizeof r->data); // empty entries of 16 bytes, 40 wide
        r->number_of_records = 3;
        r->bytes_per_record = 70000;
        return 0;
    };
    T_ZUB_ADB_NAME_KEY key{};
    EXPECT_EQ(ZUB_GetPortGroupRecs(dev_.get(), &p_, &key, r_.get()), 0);
    // 1625 whole wide entries fit in 65024 bytes, 820 in the earlier level's 32804.
    EXPECT_EQ(r_->bytes_per_record, by_level(65000u, 32800u));
}

TEST_F(AccessReaders, AccessTypesAndTheCopyFeatureName)
{
    level(0x5871);
    EngineProbe probe;
    reply(probe, unhex("4645524C494E0000 0001 0002 0003 EEEE 1234 5678"));
    T_ZUB_ADB_TYPE_KEY key{};
    std::memcpy(key.type, "DEVEDXYZ", 8);
    key.selector = 9;
    p_.sys_f6_sub_format = 0x5A;
    EXPECT_EQ(ZUB_GetAccessTypeRecs(dev_.get(), &p_, &key, r_.get()), 0);
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(probe.calls[0].params, unhex("4645524C494E0000")); // "FERLIN"
    EXPECT_EQ(probe.calls[0].p.sys_parm_byte7, 9);
    EXPECT_EQ(probe.calls[0].p.sys_f6_sub_command, 0x31);
    EXPECT_EQ(p_.sys_f6_sub_format, 0x5A); // left as the caller set it
    EXPECT_EQ(out(8), unhex("4445564544000000"));     // "DEVED"
    EXPECT_EQ(h16(&r_->data[8]), 1);
    EXPECT_EQ(h16(&r_->data[12]), 3);
    EXPECT_EQ(h16(&r_->data[16]), 0x1234);
    EXPECT_EQ(out(20)[18], 0x56); // the item's second half as sent
    EXPECT_EQ(p_.extra_parms_p, nullptr);
}

TEST_F(AccessReaders, StatisticsCountersInHostOrder)
{
    for (int rc : {0, -16}) {
        EngineProbe probe;
        const bytes st = unhex("0102030405060708 00000001 00000002 00000003 00000004 00000005 AABBCCDD 01020304");
        probe.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            Reply a;
            a.recs = {st};
            EngineProbe::apply(a, p, r);
            return rc;
        };
        unsigned char key = 0;
        EXPECT_EQ(ZUB_GetAccessStats(dev_.get(), &p_, &key, r_.get()), rc);
        const auto *s = reinterpret_cast<const T_ZUB_ADB_STATS *>(r_->data);
        EXPECT_EQ(s->counter1, 1u);
        EXPECT_EQ(s->counter5, 5u);
        EXPECT_EQ(s->counter6, 0x01020304u);
        EXPECT_EQ(out(8), unhex("0102030405060708"));
        EXPECT_EQ(bytes(r_->data + 28, r_->data + 32), unhex("AABBCCDD"));
        EXPECT_EQ(probe.calls.at(0).p.sys_f6_sub_command, 0x81);
    }
}

TEST_F(AccessReaders, NewerFamilyGoesThroughTheNewerRead)
{
    Enable9223 on(true);
    EngineProbe probe;
    answer_fix_table(probe, 2);
    level(0x5876);
    T_ZUB_ADB_NAME_KEY key{};
    EXPECT_EQ(ZUB_GetPortGroupRecs(dev_.get(), &p_, &key, r_.get()), 0);
    int older = 0, newer = 0;
    for (const auto &c : probe.calls) {
        older += c.p.syscall_id == 0x0175;
        newer += c.p.syscall_id == 0x9223;
    }
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 1);
    EXPECT_EQ(p_.sys_f6_sub_format, 1);
}

} // namespace
