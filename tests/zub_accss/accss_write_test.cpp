// The access-control writers: the 0x8144 blocks of list writes in both
// layouts against golden bytes, names too long for the narrow layout, the
// copy feature's type name, op codes refused, and which family each takes.
#include <string>
#include <vector>

#include "accss_test_util.h"
#include "zub/zub_accss.h"

namespace {

using namespace accsstest;

class AccessWriters : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        env_ = std::make_unique<Enable9223>(false);
    }
    std::vector<SentCall> writes(const EngineProbe &probe, uint16_t code = 0x8144) const
    {
        std::vector<SentCall> out;
        for (const auto &c : probe.calls)
            if (c.p.syscall_id == code)
                out.push_back(c);
        return out;
    }
    std::unique_ptr<Enable9223> env_;
};

// The header of a list write: name, attribute bytes, count big-endian.
bytes header(bool wide, const std::string &name, uint8_t attr, uint8_t attr2, uint16_t count)
{
    bytes h(wide ? 42 : 18, 0);
    std::copy(name.begin(), name.end(), h.begin());
    h[wide ? 32 : 8] = attr;
    h[wide ? 33 : 9] = attr2;
    h[h.size() - 2] = static_cast<uint8_t>(count >> 8);
    h[h.size() - 1] = static_cast<uint8_t>(count);
    return h;
}

bytes padded(bytes b)
{
    b.resize((b.size() + 7) / 8 * 8, 0);
    return b;
}

bytes operator+(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(AccessWriters, ListBlocksInBothLayouts)
{
    uint8_t ports[6] = {0x01, 0x0A, 0x02, 0x0B, 0x03, 0x0C};
    uint16_t pool[2] = {0x0010, 0x001F};
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        dev_->ucode_level = wide ? 0x5872 : 0x5871;
        struct Row {
            const char *what;
            std::function<int(T_ZUB_ADB_UPDATE *)> call;
            void *entries;
            uint16_t count;
            uint8_t sub;
            bytes run;
            size_t length;
        };
        const Row rows[] = {
            {"ports", [&](T_ZUB_ADB_UPDATE *r) { return ZUB_CreatePortGroup(dev_.get(), r, &p_, 0xC1); }, ports, 3,
             0xC1, bytes(ports, ports + 6), wide ? 48u : 24u},
            {"pool", [&](T_ZUB_ADB_UPDATE *r) { return ZUB_CreateDevicePool(dev_.get(), r, &p_, 0x82); }, pool, 1,
             0x82, bytes{0x00, 0x10, 0x00, 0x1F}, wide ? 48u : 24u},
            {"empty pool", [&](T_ZUB_ADB_UPDATE *r) { return ZUB_CreateDevicePool(dev_.get(), r, &p_, 0x81); },
             nullptr, 0, 0x81, bytes{}, wide ? 48u : 24u},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.what);
            EngineProbe probe;
            T_ZUB_ADB_UPDATE rec{};
            std::memcpy(rec.name, "GROUP1", 6);
            rec.attr = 0x42;
            rec.attr2 = 0x77; // only access-list creation sends it
            rec.entry_count = row.count;
            rec.entries = row.entries;
            EXPECT_EQ(row.call(&rec), 0);
            const auto sent = writes(probe);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].p.sys_f6_sub_command, row.sub);
            EXPECT_EQ(sent[0].p.sys_f6_sub_format, wide ? 1 : 0);
            EXPECT_EQ(sent[0].params.size(), row.length);
            EXPECT_EQ(sent[0].params, padded(header(wide, "GROUP1", 0x42, 0, row.count) + row.run));
            EXPECT_EQ(p_.extra_parms_p, nullptr);
            EXPECT_EQ(p_.extra_parms_length, 0u);
        }
    }
}

TEST_F(AccessWriters, NarrowEntriesAndTheCopyFeatureName)
{
    dev_->ucode_level = 0x5871;
    {
        EngineProbe probe;
        unsigned char upc[64] = {0};
        std::memcpy(upc, "HOSTA-LONG-TEXT", 15);
        std::memcpy(upc + 32, "PORT1-LONG-TEXT", 15);
        T_ZUB_ADB_UPDATE rec{};
        std::memcpy(rec.name, "UPC1", 4);
        rec.entry_count = 1;
        rec.entries = upc;
        EXPECT_EQ(ZUB_UpdateUPCList(dev_.get(), &rec, &p_), 0);
        const bytes run = {'H', 'O', 'S', 'T', 'A', '-', 'L', 'O', 'P', 'O', 'R', 'T', '1', '-', 'L', 'O'};
        EXPECT_EQ(writes(probe).at(0).params, padded(header(false, "UPC1", 0, 0, 1) + run));
    }
    {
        EngineProbe probe;
        unsigned char acl[40] = {0};
        std::memcpy(acl, "DEVED", 5);
        std::memcpy(acl + 8, "APPLICATION", 11);
        T_ZUB_ADB_UPDATE rec{};
        std::memcpy(rec.name, "ACL1", 4);
        rec.attr = 1;
        rec.attr2 = 2;
        rec.entry_count = 1;
        rec.entries = acl;
        EXPECT_EQ(ZUB_CreateAccessList(dev_.get(), &rec, &p_, 0xB1), 0);
        const bytes run = {'F', 'E', 'R', 'L', 'I', 'N', 0, 0, 'A', 'P', 'P', 'L', 'I', 'C', 'A', 'T'};
        EXPECT_EQ(writes(probe).at(0).params, padded(header(false, "ACL1", 1, 2, 1) + run));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(acl), 8), std::string("FERLIN\0\0", 8));
    }
    {
        EngineProbe probe;
        unsigned char pac[40] = {0};
        std::memcpy(pac, "HOSTA", 5);
        std::memcpy(pac + 32, "DEVED", 5);
        T_ZUB_ADB_UPDATE rec{};
        std::memcpy(rec.name, "PAC1", 4);
        rec.entry_count = 1;
        rec.entries = pac;
        dev_->ucode_level = 0x5872;
        EXPECT_EQ(ZUB_UpdatePACList(dev_.get(), &rec, &p_), 0);
        bytes run(pac, pac + 40);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(pac + 32), 8), std::string("FERLIN\0\0", 8));
        EXPECT_EQ(writes(probe).at(0).params, padded(header(true, "PAC1", 0, 0, 1) + run));
    }
}

TEST_F(AccessWriters, NarrowNamesAndOpCodesRefusedBeforeSending)
{
    dev_->ucode_level = 0x5871;
    EngineProbe probe;
    char name[32] = "ABCDEFGHI";
    EXPECT_EQ(ZUB_DeleteAccessList(dev_.get(), name, &p_), -1110);
    T_ZUB_ADB_UPDATE rec{};
    std::memcpy(rec.name, "ABCDEFGHI", 9);
    EXPECT_EQ(ZUB_CreatePortGroup(dev_.get(), &rec, &p_, 0xC1), -1110);
    unsigned char move[88] = {0};
    std::memcpy(move, "GRP1", 4);
    std::memcpy(move + 32, "ABCDEFGHI", 9);
    EXPECT_EQ(ZUB_MoveAccessGroup(dev_.get(), move, &p_), -1110);
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_EQ(ZUB_CreateAccessGroup(dev_.get(), &rec, &p_, 0x93), -1101);
    EXPECT_EQ(ZUB_CreateDevicePool(dev_.get(), &rec, &p_, 0x83), -1101);
    EXPECT_EQ(ZUB_ManageAccessSession(dev_.get(), &p_, 4), -1101);
    EXPECT_TRUE(probe.calls.empty());
    // a name of exactly 8 goes, as its 8-byte field
    char eight[32] = "ABCDEFGH";
    EXPECT_EQ(ZUB_DeleteAccessList(dev_.get(), eight, &p_), 0);
    const auto sent = writes(probe);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params, (bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    EXPECT_EQ(sent[0].p.sys_f6_sub_command, 0xB3);
}

TEST_F(AccessWriters, NarrowMoveRecord)
{
    dev_->ucode_level = 0x5871;
    EngineProbe probe;
    unsigned char move[88];
    for (int i = 0; i < 88; ++i)
        move[i] = static_cast<unsigned char>('a' + i % 26);
    move[8] = 0, move[40] = 0; // both names 8 characters
    EXPECT_EQ(ZUB_MoveAccessGroup(dev_.get(), move, &p_), 0);
    bytes want(move, move + 8);
    want = want + bytes(move + 32, move + 40) + bytes(move + 64, move + 72) + bytes(16, 0);
    EXPECT_EQ(writes(probe).at(0).params, want);
}

TEST_F(AccessWriters, FamilyPerFunctionOnTheNewerArray)
{
    Enable9223 on(true);
    dev_->ucode_level = 0x5876;
    unsigned char data[16] = {1, 2, 3};
    {
        EngineProbe probe;
        answer_fix_table(probe, 2);
        EXPECT_EQ(ZUB_EnableDatabase(dev_.get(), data, &p_), 0);
        EXPECT_EQ(ZUB_DisableDatabase(dev_.get(), data, &p_), 0);
        const auto sent = writes(probe);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].p.sys_f6_sub_command, 0x06);
        EXPECT_EQ(sent[1].p.sys_f6_sub_command, 0x07);
        EXPECT_EQ(sent[0].params, bytes(data, data + 16));
        EXPECT_TRUE(writes(probe, 0x9223).empty());
    }
    {
        EngineProbe probe;
        answer_fix_table(probe, 2);
        unsigned char pac[40] = {0};
        std::memcpy(pac + 32, "DEVED", 5);
        T_ZUB_ADB_UPDATE rec{};
        std::memcpy(rec.name, "PAC1", 4);
        rec.entry_count = 1;
        rec.entries = pac;
        EXPECT_EQ(ZUB_UpdatePACList(dev_.get(), &rec, &p_), 0);
        EXPECT_EQ(ZUB_SetAccessFlags(dev_.get(), data, &p_), 0);
        EXPECT_TRUE(writes(probe).empty());
        EXPECT_EQ(writes(probe, 0x9223).size(), 2u);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(pac + 32), 5), "DEVED"); // left as the caller holds it
    }
}

} // namespace
