// Extended discovery against the scripted engine on the virtual clock: the
// array part in its own layouts with the remote-replication tables, the
// director, disk, device-slice and device getters, release and the dump.
// Expected values are worked out by hand from the record descriptions.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc_test_util.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array_inline.h"
#include "zub/zub_discover.h"

namespace {

using namespace disctest;

constexpr size_t kExt = 1049600;

struct Profile {
    uint16_t level = 0x5876;
    uint8_t directors = 3;
    uint32_t devices32 = 4000;
    uint32_t hypers = 7;
    uint16_t disks = 5;
};

bytes system_record(const Profile &pr)
{
    Rec r(1024);
    const char *serial = "000190100123";
    for (int i = 0; i < 12; ++i)
        r.u8(4 + i, static_cast<uint8_t>(serial[i]));
    r.u8(17, 0x21).u8(18, pr.directors).u16(22, 40).u32(24, 0x10000).u32(28, pr.devices32);
    r.u8(115, 2).u8(116, 3).u8(117, 4).u8(118, 0x76).u8(119, 'E');
    r.u16(208, pr.level).u8(240, 0x0C).u8(244, 0x5A).u32(272, 0x27202720).u8(649, 0x11).u8(650, 0x22).u8(651, 0x33);
    r.u32(656, 777).u32(676, pr.hypers).u16(680, pr.disks);
    return r.data();
}

Reply ext(std::vector<bytes> recs)
{
    Reply a = ok(std::move(recs));
    a.to_ext = true;
    return a;
}
Reply failing(int rc, uint8_t status = 0x12)
{
    Reply a;
    a.rc = rc;
    a.status = status;
    return a;
}

Reply system_codes() { return ok({Rec(96).data()}); }

bytes dir9202(uint16_t number, uint8_t type, uint8_t alpa0 = 0, uint8_t alpa1 = 0)
{
    return Rec(64).u16(0, number).u8(3, type).u8(41, alpa0).u8(40, alpa1).data();
}
bytes dir010f(uint8_t number, uint8_t type) { return Rec(16).u8(15, number).u8(14, type).data(); }

// A 128-byte masking record taken or not by its bytes 8, 65 and 66.
bytes mask128(const std::vector<uint8_t> &wwn, bool active = true)
{
    Rec r(128);
    r.u8(8, active ? 0x56 : 0x55).u8(65, 0x02).u8(66, 0x80);
    for (size_t i = 0; i < wwn.size(); ++i)
        r.u8(16 + i, wwn[i]);
    return r.data();
}

class XDiscover : public DiscFixture<T_ZUB_XDISCOVER_OPTIONS> {
protected:
    void TearDown() override
    {
        ZUB_XDiscoverFree(&tree_);
        DiscFixture::TearDown();
    }
    void array(EngineProbe &e, const Profile &pr, std::vector<bytes> quick = {qc(0x22, 9)})
    {
        on(e, 0x0101, 0, {ok({system_record(pr)})});
        on(e, 0x9201, 0x10, {ok({Rec(4).u16(0, 0x200).data()})});
        on(e, 0x0191, 1, {quick_config("000190100123", std::move(quick))});
        on(e, 0x0102, 0, {system_codes()});
    }
    std::vector<const SentCall *> sent(const EngineProbe &e, uint16_t code) const
    {
        std::vector<const SentCall *> v;
        for (const auto &c : e.calls)
            if (c.p.syscall_id == code)
                v.push_back(&c);
        return v;
    }
    // Only the root and its status are left.
    void expect_bare() const
    {
        ASSERT_NE(tree_, nullptr);
        EXPECT_EQ(tree_->zelm_data, nullptr);
        EXPECT_EQ(tree_->dir_data, nullptr);
        EXPECT_EQ(tree_->disk_data, nullptr);
        EXPECT_EQ(tree_->hyper_data, nullptr);
        EXPECT_EQ(tree_->device_data, nullptr);
        EXPECT_NE(tree_->discover_status, nullptr);
    }
    T_ZUB_XDISCOVER_DATA *tree_ = nullptr;
};

// ---- the array part -----------------------------------------------------------------------------

TEST_F(XDiscover, ArrayPartInItsOwnLayoutAtFourLevels)
{
    struct Case {
        uint16_t level;
        uint32_t devices;
        uint8_t hw_type; // 0x5876 and up only
        uint8_t pav;
    } cases[] = {{0x5671, 40, 0, 2}, {0x5773, 40, 0, 2}, {0x5875, 4000, 0, 2}, {0x5876, 4000, 0x5A, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.level));
        EngineProbe e;
        Profile pr;
        pr.level = c.level;
        // 0x7C and 0x51 are not known here; 0x63 is the last word kept.
        array(e, pr, {qc(0x00, 0xC0FFEE), qc(0x22, 9), qc(0x63, 0x63), qc(0x10, 0x10), qc(0x7C, 10), qc(0x51, 11)});
        o_.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_IMPL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        ASSERT_EQ(ZUB_GetZelmData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
        const zub_xdiscover_zelm_data *z = tree_->zelm_data;
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(static_cast<uint16_t>(z->ucode_major_level), c.level);
        EXPECT_STREQ(z->model_data->zelm_serial_number, "000190100123");
        EXPECT_EQ(z->model_data->zelm_major_model, 0x0C);
        EXPECT_EQ(z->vql_data, nullptr);
        const zub_xdiscover_detailed_data *d = z->detailed_data;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->number_of_directors, 3u);
        EXPECT_EQ(d->number_of_devices, c.devices);
        EXPECT_EQ(d->pav_mode, c.pav);
        EXPECT_EQ(d->alias_limit, 4);
        EXPECT_EQ(d->config_byte_118, 0x76);
        EXPECT_EQ(d->acofw_enabled, 'E');
        // 272 is no field the query turns around: the word as the bytes stand.
        const bytes sr = system_record(pr);
        EXPECT_EQ(d->config_word_272, h32(&sr[272]));
        EXPECT_EQ(d->maid_flags, 0x11);
        // Byte 650 of the converted record: the 16-bit 0x2233 there in host order.
        EXPECT_EQ(d->maid_idle_time_criteria, 0x33);
        EXPECT_EQ(d->zelm_HW_type, c.hw_type);
        EXPECT_EQ(d->bytes_of_memory, 0x10000u);
        EXPECT_EQ(d->ssids[0], c.level <= 0x5770 ? 0u : 0x200u);
        const zub_xdiscover_quick_config_data *q = z->quick_config_data;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->config_crc, 0xC0FFEEu);
        EXPECT_EQ(q->dynvql_value, 9u);
        EXPECT_EQ(q->dyn_spindle, 0x10u);
        EXPECT_EQ(q->dyn_cfg_vol_add_del, 0x63u);
        EXPECT_EQ(q->flags, 0x2u | 0x4u | 0x8u | 0x2000000u | 0x4000000u);
        ZUB_XDiscoverFree(&tree_);
        EXPECT_EQ(tree_, nullptr);
    }
}

TEST_F(XDiscover, ArrayPartFailuresLeaveOnlyTheRootWhateverTheCleanUpSays)
{
    struct Case {
        const char *name;
        int rc;
        const char *text; // start of the status text, or nullptr
    } cases[] = {
        {"byte 682", -5, nullptr},
        {"other array", -202, "ZUB_GetXXXX failed: incorrect zelm detected, target zelm 000190199999, actual zelm 000190100123"},
        {"system record", -33, "ZUB_GetXXXX failed: Syscall 0101_00_00  ZUB_RC=-33   Order17=12-00"},
        {"level", -2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineProbe e;
        Profile pr;
        if (std::string(c.name) == "level")
            pr.level = 0x5600;
        array(e, pr);
        if (std::string(c.name) == "byte 682") {
            bytes refused = system_record(pr);
            refused[682] = 1;
            on(e, 0x0101, 0, {ok({refused})});
        }
        if (std::string(c.name) == "system record")
            on(e, 0x0101, 0, {failing(-33)});
        std::memset(o_.zelm.target_zelm_serial_number, 0, sizeof o_.zelm.target_zelm_serial_number);
        if (c.rc == -202)
            std::memcpy(o_.zelm.target_zelm_serial_number, "000190199999", 12);
        o_.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        o_.clean_up_on_failure = 0;
        EXPECT_EQ(ZUB_GetZelmData(&tree_, &o_), c.rc);
        expect_bare();
        if (c.text != nullptr) {
            EXPECT_STREQ(tree_->discover_status->discover_failed_str, c.text);
        }
        EXPECT_EQ(tree_->discover_status->discover_rc, c.rc == -2 || c.rc == -5 ? 0 : c.rc);
        ZUB_XDiscoverFree(&tree_);
    }
}

TEST_F(XDiscover, NullArgumentsAndFreeingNothing)
{
    EXPECT_EQ(ZUB_GetZelmData(nullptr, &o_), -100);
    EXPECT_EQ(ZUB_GetZelmData(&tree_, nullptr), -100);
    EXPECT_EQ(ZUB_GetDirData(nullptr, &o_), -100);
    EXPECT_EQ(ZUB_GetDeviceData(&tree_, nullptr), -100);
    EXPECT_EQ(tree_, nullptr);
    EXPECT_EQ(ZUB_XDiscoverFree(nullptr), 0);
    EXPECT_EQ(ZUB_XDiscoverFree(&tree_), 0);
}

// ---- remote-replication tables ------------------------------------------------------------------

TEST_F(XDiscover, RemoteReplicationTablesByBitAndFormat)
{
    EngineProbe e;
    array(e, Profile{});
    // Sub-order 1, 32-byte records.
    Rec v1(32);
    for (int i = 0; i < 8; ++i)
        v1.u8(i, static_cast<uint8_t>('a' + i));
    v1.u32(8, 0x08090A0B).u32(12, 0x0C0D0E0F).u16(16, 0x1011).u16(18, 0x1213).u8(20, 0x14).u8(31, 0x1F);
    on(e, 0x0181, 1, {ext({v1.data(), v1.data()})});
    // Sub-order 3 answered in format 0: three 8-character texts.
    Rec v3(32);
    const char *texts = "ABCDEFGHijklmnopQRSTUVWXYZ";
    for (int i = 0; i < 16; ++i)
        v3.u8(i, static_cast<uint8_t>(texts[i]));
    v3.u16(16, 0x4142).u8(18, 0x43).u8(19, 0x44);
    for (int i = 0; i < 8; ++i)
        v3.u8(20 + i, static_cast<uint8_t>('0' + i));
    v3.u8(31, 0x99);
    Reply r3 = ext({v3.data()});
    r3.corrected_sf = 0;
    on(e, 0x0181, 3, {r3});
    // Sub-order 4 answered in format 3: bytes 0, 1, 2, 3, 4, 5.
    // The current level pages sub-order 4 itself through the data area; the
    // earlier level gathers it in one call into the external buffer, like 1 and 3.
    const bytes rec4 = Rec(8).u8(0, 0xA0).u8(1, 0xA1).u8(2, 0xA2).u8(3, 0xA3).u8(4, 0xA4).u8(5, 0xA5).data();
    Reply r4 = ZUB_EARLIER_LEVEL ? ext({rec4}) : ok({rec4});
    r4.corrected_sf = 3;
    on(e, 0x0181, 4, {r4});
    o_.zelm_options = ZUB_DISC_DETAILED | ZUB_XDISC_VQL_1 | ZUB_XDISC_VQL_3 | ZUB_XDISC_VQL_4;
    ASSERT_EQ(ZUB_GetZelmData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
    const zub_xdiscover_vql_data *v = tree_->zelm_data->vql_data;
    ASSERT_NE(v, nullptr);
    // What was sent: sub-orders 1, 3, 4 in order with their formats, into a 1049600-byte buffer.
    const auto calls = sent(e, 0x0181);
    ASSERT_EQ(calls.size(), 3u);
    const int subs[] = {1, 3, 4}, fmts[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i]->p.sys_f6_sub_command, subs[i]);
        EXPECT_EQ(calls[i]->p.sys_f6_sub_format, fmts[i]);
        EXPECT_EQ(calls[i]->p.entry_count, 0xFFFFu);
    }
    ASSERT_EQ(v->number_of_vql_1, 2u);
    // The external buffer's records travel as sent: entry bytes 0-20 are record bytes 0-20.
    const unsigned char *a = v->vql_1[1].b;
    EXPECT_EQ(bytes(a, a + 21), bytes(v1.data().begin(), v1.data().begin() + 21));
    EXPECT_EQ(a[21], 0x1F);
    EXPECT_EQ(a[22], 0);
    EXPECT_EQ(v->number_of_vql_2, 0u);
    EXPECT_EQ(v->vql_2, nullptr);
    ASSERT_EQ(v->number_of_vql_3, 1u);
    const unsigned char *t3 = v->vql_3[0].b;
    // A text as long as its room keeps n - 1 characters; a shorter source all of its own.
    EXPECT_STREQ(reinterpret_cast<const char *>(t3), "ABCDEFG");
    EXPECT_STREQ(reinterpret_cast<const char *>(t3 + 8), "ijklmnop");
    EXPECT_STREQ(reinterpret_cast<const char *>(t3 + 44), "01234567");
    EXPECT_EQ(t3[40], 0x41);
    EXPECT_EQ(t3[41], 0x42);
    EXPECT_EQ(t3[42], 0x43);
    EXPECT_EQ(t3[43], 0x44);
    EXPECT_EQ(t3[79], 0x99);
    ASSERT_EQ(v->number_of_vql_4, 1u);
    const unsigned char *b4 = v->vql_4[0].b;
    const uint8_t want4[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0xA0, 0xA1, 0xA2, 0, 0xA4, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};
    EXPECT_EQ(bytes(b4, b4 + 32), bytes(want4, want4 + 32));
}

TEST_F(XDiscover, OnlyTheFirstTableWhenOnlyItsBitIsSet)
{
    EngineProbe e;
    array(e, Profile{});
    on(e, 0x0181, 1, {ext({Rec(32).data()})});
    o_.zelm_options = ZUB_XDISC_VQL_1;
    ASSERT_EQ(ZUB_GetZelmData(&tree_, &o_), 0);
    const auto calls = sent(e, 0x0181);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->p.sys_f6_sub_command, 1);
    const zub_xdiscover_vql_data *v = tree_->zelm_data->vql_data;
    EXPECT_EQ(v->number_of_vql_1, 1u);
    EXPECT_EQ(v->number_of_vql_2 + v->number_of_vql_3 + v->number_of_vql_4, 0u);
}

TEST_F(XDiscover, AFailingOrOverlongTableReleasesTheWholeArrayPart)
{
    struct Case {
        const char *name;
        Reply reply;
        int rc;
    };
    Reply past = ext({Rec(8).data()});
    past.records = 5; // five records of 8 bytes announced, one arrived
    std::vector<Case> cases = {{"query", failing(-40, 0x21), -40}, {"count past the data", past, -109}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineProbe e;
        array(e, Profile{});
        on(e, 0x0181, 1, {ext({Rec(32).data()})});
        on(e, 0x0181, 2, {c.reply});
        o_.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_DETAILED | ZUB_XDISC_VQL_1 | ZUB_XDISC_VQL_2;
        o_.clean_up_on_failure = 0;
        EXPECT_EQ(ZUB_GetZelmData(&tree_, &o_), c.rc);
        expect_bare();
        if (c.rc == -40) {
            EXPECT_STREQ(tree_->discover_status->discover_failed_str,
                         "ZUB_GetXXXX failed: Syscall 0181_02_01  ZUB_RC=-40   Order17=21-00");
        }
        ZUB_XDiscoverFree(&tree_);
    }
}

// ---- directors ----------------------------------------------------------------------------------

TEST_F(XDiscover, DirectorsPortsNamesConfigurationAndMaskedHosts)
{
    EngineProbe e;
    Profile pr;
    pr.directors = 5;
    array(e, pr);
    on(e, 0x9202, 0x02,
       {ok({dir9202(0x0101, 6, 0xE8, 0xEF), dir9202(2, 13), dir9202(3, 14), dir9202(4, 15), dir9202(5, 7)})});
    // Port names: 136-byte records keyed by the 16-bit at 0.
    Rec n1(136);
    n1.u16(0, 1);
    for (int i = 0; i < 8; ++i)
        n1.u8(24 + i, static_cast<uint8_t>(0x10 + i)).u8(88 + i, static_cast<uint8_t>(0x20 + i));
    on(e, 0x013F, 0, {ok({Rec(136).u16(0, 9).data(), n1.data()})});
    on(e, 0x0159, 1, {ok({Rec(16).u8(0, 3).u8(1, 0x31).u8(13, 0x3D).data()})});
    // Masking: the first port of director 1 has four records, two taken;
    // its second port answers one, so the three left over are no hosts.
    const std::vector<uint8_t> good = {0x21, 0, 0, 0x24, 0xFF, 0x01, 0x02, 0x03};
    const std::vector<uint8_t> own1 = {0x50, 0x06, 0x04, 0x8A, 1, 2, 3, 4};
    const std::vector<uint8_t> own2 = {0x50, 0x00, 0x09, 0x11, 1, 2, 3, 4};
    const std::vector<uint8_t> near = {0x50, 0x06, 0x04, 0x9A, 1, 2, 3, 4};
    Rec off_bit(128);
    off_bit.u8(8, 0x56).u8(65, 0x02); // bit 7 of 66 clear
    Rec wide(192);
    wide.u8(88, 0x56).u8(145, 0x02).u8(146, 0x80);
    std::vector<Reply> masks = {
        ext({mask128(good), mask128(own1), mask128(own2), mask128(near), off_bit.data(), mask128(good, false)}),
        ext({mask128(good)}),
    };
    on(e, 0x0155, 0, masks);
    // Type 14: a 192-byte record; its 64 bytes lie 216 bytes in, in the next record.
    Rec wide2(192);
    for (int i = 0; i < 64; ++i)
        wide2.u8(24 + i, static_cast<uint8_t>(i + 1));
    on(e, 0x0155, 1, {ext({wide.data(), wide2.data()})});
    o_.zelm_options = ZUB_DISC_DETAILED;
    o_.dir_options = ZUB_XDISC_DIR_MASKING;
    ASSERT_EQ(ZUB_GetDirData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
    ASSERT_EQ(tree_->number_of_dirs, 5u);
    const zub_xdiscover_dir_data *d = tree_->dir_data;
    const uint8_t ports[] = {2, 2, 1, 2, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d[i].number_of_ports, ports[i]) << i;
    EXPECT_EQ(d[0].director_number, 1);
    EXPECT_EQ(d[0].loop_ids[0], 1u); // AL_PA 0xE8 in byte 41
    EXPECT_EQ(d[0].loop_ids[1], 0u); // 0xEF in byte 40
    const uint8_t w0[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    const uint8_t w1[8] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27};
    EXPECT_EQ(0, std::memcmp(d[0].port_wwn[0], w0, 8));
    EXPECT_EQ(0, std::memcmp(d[0].port_wwn[1], w1, 8));
    EXPECT_EQ(d[2].port_config[0], 0x31);
    EXPECT_EQ(d[2].port_config[1], 0x3D);
    EXPECT_EQ(d[1].port_config[0], 0);
    // Director 1: port 0 took the good WWN and the one whose fourth byte is 0x9A.
    EXPECT_EQ(d[0].masked_hosts[0].count, 2u);
    EXPECT_EQ(bytes(d[0].masked_hosts[0].hosts[0].b, d[0].masked_hosts[0].hosts[0].b + 8), bytes(good));
    EXPECT_EQ(bytes(d[0].masked_hosts[0].hosts[1].b, d[0].masked_hosts[0].hosts[1].b + 8), bytes(near));
    EXPECT_EQ(d[0].masked_hosts[1].count, 1u);
    // Type 14: one port, the 64 bytes 216 after the record's start.
    EXPECT_EQ(d[2].masked_hosts[0].count, 1u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(d[2].masked_hosts[0].hosts[0].b[8 + i], i + 1) << i;
    EXPECT_EQ(d[2].masked_hosts[1].count, 0u);
    EXPECT_EQ(d[4].masked_hosts[0].count, 0u);
    // The masking reads: per port of each director, its number and port, the sub-order by type.
    const auto reads = sent(e, 0x0155);
    ASSERT_EQ(reads.size(), 7u);
    struct Read {
        uint32_t dir, port;
        uint8_t sub;
    } want[] = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 0, 0}, {4, 1, 0}};
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i]->p.start_entry, want[i].dir) << i;
        EXPECT_EQ(reads[i]->p.entry_count, want[i].port) << i;
        EXPECT_EQ(reads[i]->p.sys_f6_sub_command, want[i].sub) << i;
    }
    const auto names = sent(e, 0x013F);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0]->p.sys_f6_sub_command, 0);
    EXPECT_EQ(names[0]->p.sys_parm2, 1u);
}

TEST_F(XDiscover, ClassicDirectorsTakeTheirLoopIdsFromTheInlineAnswer)
{
    const std::string longword(300, '7');
    struct Case {
        std::string text;
        uint32_t id;
    } cases[] = {
        {"PORT 0 LOOP ID = 5\r\n", 5},
        {"LOOP ID : NONE\r\n", 0},
        {"NO LOOP HERE\r\n", 0},
        {"LOOP ID = 125", 125},
        {"LOOP ID = NONEX", 0},
        {"LOOP ID " + longword + " x 9", 0}, // words longer than any buffer are cut, never overrun
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        // The inline command travels to the array itself; the queries to the scripted engine.
        auto sim_array = std::make_shared<simcore::SimArray>();
        auto directors = std::make_shared<simcore::SimInline>();
        SimGatekeeper gk("/dev/rdsk/c7t0d0s2", loaded(sim_array, {}), zelm_array("000190100123", 0x5772, 0x20050101),
                         zelm_device(0x10, 5760, 3));
        directors->install(*sim_array);
        simcore::InlineAnswer a;
        a.code = 0x8F;
        a.text = c.text;
        directors->add(a);
        EngineProbe e;
        Profile pr;
        pr.level = 0x5772;
        pr.directors = 2;
        array(e, pr);
        on(e, 0x010F, 0, {ok({dir010f(1, 6), dir010f(0x1A, 13)})});
        on(e, 0x013F, 0, {ok({})});
        on(e, 0x0159, 1, {ok({})});
        o_.zelm.device = gk.dev.get();
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.dir_options = ZUB_XDISC_DIR_MASKING;
        ASSERT_EQ(ZUB_GetDirData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
        const zub_xdiscover_dir_data *d = tree_->dir_data;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(d[i].loop_ids[0], c.id);
            EXPECT_EQ(d[i].loop_ids[1], c.id);
            EXPECT_EQ(d[i].number_of_ports, 0);
        }
        // Directors read through 0x010F have no ports: no masking reads.
        EXPECT_TRUE(sent(e, 0x0155).empty());
        ZUB_XDiscoverFree(&tree_);
    }
}

TEST_F(XDiscover, DirectorsOf0x5671ReadLoopIdsPerDirectorFromPortNames)
{
    EngineProbe e;
    Profile pr;
    pr.level = 0x5671;
    pr.directors = 2;
    array(e, pr);
    on(e, 0x010F, 0, {ok({dir010f(3, 6), dir010f(4, 6)})});
    on(e, 0x013F, 1, {ok({Rec(8).u8(0, 1).u32(4, 0xE4).data()}), ok({Rec(8).u8(0, 0).u32(4, 0x01).data()})});
    on(e, 0x013F, 0, {ok({})});
    on(e, 0x0159, 1, {ok({})});
    o_.zelm_options = ZUB_DISC_DETAILED;
    ASSERT_EQ(ZUB_GetDirData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
    EXPECT_EQ(tree_->dir_data[0].loop_ids[0], 0u);
    EXPECT_EQ(tree_->dir_data[0].loop_ids[1], 2u);
    EXPECT_EQ(tree_->dir_data[1].loop_ids[0], 125u);
    const auto per = sent(e, 0x013F);
    ASSERT_GE(per.size(), 2u);
    EXPECT_EQ(per[0]->p.sys_f6_sub_command, 1);
    EXPECT_EQ(per[0]->p.start_entry, 3u);
    EXPECT_EQ(per[0]->p.director_num, 3);
    EXPECT_EQ(per[0]->p.entry_count, 1u);
    EXPECT_TRUE(sent(e, 0x8145).empty());
}

TEST_F(XDiscover, DirectorCountsAndFailuresFollowTheCleanUpChoice)
{
    struct Case {
        const char *name;
        uint16_t level;
        uint16_t code;
        uint8_t sub;
        Reply reply;
        uint8_t clean;
        int rc;
    };
    std::vector<Case> cases = {
        {"0x010F past the directors", 0x5772, 0x010F, 0, ok({dir010f(1, 6), dir010f(2, 6), dir010f(3, 6)}), 0, -109},
        {"0x9202 past the directors", 0x5876, 0x9202, 2, ok({dir9202(1, 6), dir9202(2, 6), dir9202(3, 6)}), 1, -100},
        {"port names fail", 0x5876, 0x013F, 0, failing(-44), 1, -44},
        {"port names fail, kept", 0x5876, 0x013F, 0, failing(-44), 0, -44},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineProbe e;
        Profile pr;
        pr.level = c.level;
        pr.directors = 2;
        array(e, pr);
        on(e, 0x9202, 2, {ok({dir9202(1, 6)})});
        on(e, 0x010F, 0, {ok({dir010f(1, 6)})});
        on(e, c.code, c.sub, {c.reply});
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.clean_up_on_failure = c.clean;
        EXPECT_EQ(ZUB_GetDirData(&tree_, &o_), c.rc);
        ASSERT_NE(tree_, nullptr);
        EXPECT_EQ(tree_->zelm_data == nullptr, c.clean == 1);
        ZUB_XDiscoverFree(&tree_);
    }
}

// ---- disks and device slices --------------------------------------------------------------------

TEST_F(XDiscover, DisksAtBothBands)
{
    {
        EngineProbe e;
        Profile pr;
        pr.level = 0x5773;
        array(e, pr);
        std::vector<bytes> recs;
        for (int i = 0; i < 201; ++i)
            recs.push_back(Rec(96).u8(0, static_cast<uint8_t>(i)).u16(2, 512).data());
        on(e, 0x0158, 1, {ext(recs)});
        ASSERT_EQ(ZUB_GetDiskData(&tree_, &o_), 0);
        // 200 forced below 0x5874, made again for the 201 that came.
        EXPECT_EQ(tree_->number_of_disks, 201u);
        EXPECT_EQ(tree_->disk_data[200].da_num, 200);
        EXPECT_EQ(tree_->disk_data[200].block_size, 512);
        EXPECT_EQ(sent(e, 0x0158)[0]->p.use_ext_data_buff_f, 1);
        ZUB_XDiscoverFree(&tree_);
    }
    {
        EngineProbe e;
        Profile pr;
        pr.disks = 2;
        array(e, pr);
        on(e, 0x9203, 2, {ext({Rec(144).u16(0, 7).data(), Rec(144).data(), Rec(144).data()})});
        EXPECT_EQ(ZUB_GetDiskData(&tree_, &o_), -100);
        ZUB_XDiscoverFree(&tree_);
    }
}

TEST_F(XDiscover, DeviceSlicesOfTheNewerArrays)
{
    EngineProbe e;
    Profile pr;
    pr.hypers = 1;
    array(e, pr);
    Rec h(24);
    h.u32(0, 0x01020304).u32(4, 0x05060708).u32(8, 0x090A0B0C);
    for (int i = 12; i < 24; ++i)
        h.u8(i, static_cast<uint8_t>(0xC0 + i));
    // The numbers at 12 (32-bit) and 20 (16-bit) are turned to host order by the query.
    h.u32(12, 0xCC).u16(20, 0xD4);
    on(e, 0x9204, 1, {ext({h.data(), h.data()})});
    ASSERT_EQ(ZUB_GetHyperData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
    // Two records for one slice: the table is made for two.
    ASSERT_EQ(tree_->number_of_hypers, 2u);
    const zub_xdiscover_hyper_data &s = tree_->hyper_data[1];
    EXPECT_EQ(s.w[0], 0x01020304u);
    EXPECT_EQ(s.w[1], 0x05060708u);
    EXPECT_EQ(s.w[2], 0x090A0B0Cu);
    const uint8_t want[8] = {0xD0, 0xCC, 0xD6, 0xD1, 0xD2, 0xD3, 0xD4, 0xD7};
    EXPECT_EQ(bytes(s.b, s.b + 8), bytes(want, want + 8));
}

TEST_F(XDiscover, DeviceSlicesOfTheOlderArraysFromTwoCommands)
{
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        EngineProbe e;
        Profile pr;
        pr.level = 0x5773;
        array(e, pr);
        Rec a(16);
        a.u8(0, 0xA0).u8(3, 0xA3).u16(4, 0xA4).u16(6, 0x0607).u32(8, 0x08090A0B).u32(12, 0x0C0D0E0F);
        on(e, 0x0111, 2, {ext({a.data(), a.data()})});
        Rec b(8);
        for (int i = 0; i < 8; ++i)
            b.u8(i, static_cast<uint8_t>(0xB0 + i));
        std::vector<bytes> second(2 + extra, b.data());
        on(e, 0x0111, 1, {ext(second)});
        o_.zelm_options = ZUB_DISC_DETAILED;
        ASSERT_EQ(ZUB_GetZelmData(&tree_, &o_), 0);
        // Below 0x5874 the array reports no slice count: none, nothing sent.
        ASSERT_EQ(ZUB_GetHyperData(&tree_, &o_), 0);
        EXPECT_EQ(tree_->hyper_data, nullptr);
        EXPECT_TRUE(sent(e, 0x0111).empty());
        tree_->zelm_data->detailed_data->number_of_hypers = 1;
        const int rc = ZUB_GetHyperData(&tree_, &o_);
        if (extra == 1) {
            EXPECT_EQ(rc, -6);
            ZUB_XDiscoverFree(&tree_);
            continue;
        }
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(tree_->number_of_hypers, 2u);
        const zub_xdiscover_hyper_data &s = tree_->hyper_data[1];
        EXPECT_EQ(s.w[0], 0x0607u);
        EXPECT_EQ(s.w[1], 0x08090A0Bu);
        EXPECT_EQ(s.w[2], 0x0C0D0E0Fu);
        const uint8_t want[8] = {0xA0, 0xA4, 0xA3, 0xB1, 0xB3, 0xB4, 0xB5, 0xB2};
        EXPECT_EQ(bytes(s.b, s.b + 8), bytes(want, want + 8));
        const auto calls = sent(e, 0x0111);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1]->p.sys_f6_sub_format, 1);
        ZUB_XDiscoverFree(&tree_);
    }
}

// ---- devices ------------------------------------------------------------------------------------

TEST_F(XDiscover, RemoteReplicationStatesAloneGatherTheArrayPartFirst)
{
    EngineProbe e;
    array(e, Profile{});
    Rec s(48);
    s.u32(0, 0x00010203).u32(4, 0x04050607);
    for (int i = 12; i < 18; ++i)
        s.u8(i, static_cast<uint8_t>(0x40 + i));
    s.u32(24, 24).u32(28, 28).u32(36, 36).u32(40, 40);
    for (int i = 32; i < 36; ++i)
        s.u8(i, static_cast<uint8_t>(0x80 + i));
    for (int i = 44; i < 48; ++i)
        s.u8(i, static_cast<uint8_t>(0x90 + i));
    Reply r = ext({s.data()});
    r.corrected_sf = 1;
    on(e, 0x9250, 1, {r});
    o_.zelm_options = 0;
    o_.device_options = ZUB_XDISC_DEV_VQL_STATES;
    ASSERT_EQ(ZUB_GetDeviceData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
    EXPECT_EQ(o_.zelm_options & ZUB_DISC_DETAILED, ZUB_DISC_DETAILED);
    ASSERT_NE(tree_->zelm_data->detailed_data, nullptr);
    for (uint16_t code : {0x9205, 0x9206, 0x0119})
        EXPECT_TRUE(sent(e, code).empty()) << code;
    const auto calls = sent(e, 0x9250);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->p.entry_count, 0xFFFFFFu);
    const zub_xdevice_data *x = tree_->device_data;
    ASSERT_EQ(x->number_of_vql_states, 1u);
    const unsigned char *b = x->vql_states[0].b;
    EXPECT_EQ(h32(b), 0x00010203u);
    EXPECT_EQ(h32(b + 4), 0x04050607u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[8 + i], 0x40 + 12 + i);
    EXPECT_EQ(h32(b + 16), 24u);
    EXPECT_EQ(h32(b + 20), 28u);
    EXPECT_EQ(b[24], 0x80 + 32);
    EXPECT_EQ(h32(b + 40), 36u);
    EXPECT_EQ(h32(b + 44), 40u);
    EXPECT_EQ(b[51], 0x90 + 47);
    EXPECT_EQ(x->number_of_device_info, 0u);
}

TEST_F(XDiscover, ADeviceQueryWithMoreRecordsDoublesItsBufferFourSendsAtMost)
{
    for (int overs : {3, 4}) {
        SCOPED_TRACE(overs);
        EngineProbe e;
        array(e, Profile{});
        // The buffer each send offered; the answer fits the fourth.
        std::vector<uint32_t> offered;
        int sends = 0;
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            if (p->syscall_id != 0x9205)
                return 0;
            offered.push_back(r->ext_data_buffer_size);
            if (++sends <= overs)
                return -8;
            return EngineProbe::apply(ext({Rec(32).u32(0, 77).u32(4, 88).u8(8, 1).u8(11, 4).data()}), p, r);
        };
        o_.device_options = ZUB_XDISC_DEV_META;
        o_.clean_up_on_failure = 0;
        const int rc = ZUB_GetDeviceData(&tree_, &o_);
        const auto calls = sent(e, 0x9205);
        ASSERT_EQ(calls.size(), 4u);
        const std::vector<uint32_t> sizes = {kExt, 2 * kExt, 4 * kExt, 8 * kExt};
        EXPECT_EQ(offered, sizes);
        if (overs == 4) {
            EXPECT_EQ(rc, -8);
            expect_bare();
        } else {
            ASSERT_EQ(rc, 0);
            const zub_xdevice_data *x = tree_->device_data;
            ASSERT_EQ(x->number_of_meta_info, 1u);
            EXPECT_EQ(h32(x->meta_info[0].b), 77u);
            EXPECT_EQ(h32(x->meta_info[0].b + 4), 88u);
            EXPECT_EQ(x->meta_info[0].b[8], 1);
            EXPECT_EQ(x->meta_info[0].b[11], 4);
        }
        ZUB_XDiscoverFree(&tree_);
    }
}

TEST_F(XDiscover, HostConfigurationByBand)
{
    struct Case {
        uint16_t level;
        uint16_t code;
        uint8_t sub;
        bytes rec;
    } cases[] = {
        {0x5773, 0x0119, 1, Rec(8).u8(0, 0xF0).u8(1, 0xF1).u16(2, 0x0203).u16(4, 0x0405).u8(6, 6).u8(7, 7).data()},
        {0x5876, 0x9206, 0x11,
         Rec(16).u16(0, 0xF0).u8(2, 0xF1).u32(4, 0x0203).u16(8, 0x0405).u8(10, 6).u8(11, 7).data()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EngineProbe e;
        Profile pr;
        pr.level = c.level;
        array(e, pr);
        on(e, c.code, c.sub, {ext({c.rec})});
        o_.device_options = ZUB_XDISC_DEV_HOST_CONFIG;
        ASSERT_EQ(ZUB_GetDeviceData(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
        const zub_xdevice_data *x = tree_->device_data;
        ASSERT_EQ(x->number_of_host_config, 1u);
        const unsigned char *b = x->host_config[0].b;
        EXPECT_EQ(h32(b), 0x0203u);
        EXPECT_EQ(h16(b + 4), 0xF0);
        EXPECT_EQ(b[6], 0xF1);
        EXPECT_EQ(h16(b + 8), 0x0405);
        EXPECT_EQ(b[10], 6);
        EXPECT_EQ(b[11], 7);
        ZUB_XDiscoverFree(&tree_);
    }
}

TEST_F(XDiscover, CountsPastWhatArrivedAreRefused)
{
    // Each answer announces more records than its bytes hold.
    auto past = [](Reply r, int64_t n) {
        r.records = n;
        return r;
    };
    struct Case {
        const char *name;
        uint16_t code;
        uint8_t sub;
        Reply reply;
        int (*getter)(T_ZUB_XDISCOVER_DATA **, T_ZUB_XDISCOVER_OPTIONS *);
    } cases[] = {
        {"masking records", 0x0155, 0, past(ext({mask128({0x21})}), 100), &ZUB_GetDirData},
        {"port names", 0x013F, 0, past(ok({Rec(136).data()}), 481), &ZUB_GetDirData},
        {"disks", 0x9203, 2, past(ext({Rec(144).data()}), 4), &ZUB_GetDiskData},
        {"device slices", 0x9204, 1, past(ext({Rec(24).data()}), 3), &ZUB_GetHyperData},
        {"device table", 0x9205, 4, past(ext({Rec(32).data()}), 70000), &ZUB_GetDeviceData},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineProbe e;
        Profile pr;
        pr.directors = 1;
        array(e, pr);
        on(e, 0x9202, 2, {ok({dir9202(1, 6)})});
        on(e, c.code, c.sub, {c.reply});
        o_.dir_options = ZUB_XDISC_DIR_MASKING;
        o_.device_options = ZUB_XDISC_DEV_META;
        o_.clean_up_on_failure = 1;
        EXPECT_EQ(c.getter(&tree_, &o_), -109);
        expect_bare();
        ZUB_XDiscoverFree(&tree_);
    }
}

TEST_F(XDiscover, AGetterCalledAgainReplacesItsPart)
{
    EngineProbe e;
    Profile pr;
    pr.disks = 1;
    array(e, pr);
    on(e, 0x9203, 2, {ext({Rec(144).u16(0, 1).data()}), ext({Rec(144).u16(0, 2).data()})});
    ASSERT_EQ(ZUB_GetDiskData(&tree_, &o_), 0);
    zub_xdiscover_zelm_data *first = tree_->zelm_data;
    ASSERT_EQ(ZUB_GetDiskData(&tree_, &o_), 0);
    // The array part stays; the disk table is the new one (the old one freed: LSan).
    EXPECT_EQ(tree_->zelm_data, first);
    EXPECT_EQ(tree_->disk_data[0].da_num, 2);
    EXPECT_EQ(sent(e, 0x0101).size(), 1u);
}

TEST_F(XDiscover, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    bool finished = false;
    for (long n = 1; n < 120 && !finished; ++n) {
        SCOPED_TRACE(n);
        EngineProbe e;
        Profile pr;
        pr.directors = 1;
        pr.disks = 1;
        pr.hypers = 1;
        array(e, pr);
        on(e, 0x0181, 1, {ext({Rec(32).data()})});
        on(e, 0x9202, 2, {ok({dir9202(1, 6)})});
        on(e, 0x0155, 0, {ext({mask128({0x21})})});
        on(e, 0x9203, 2, {ext({Rec(144).data()})});
        on(e, 0x9204, 1, {ext({Rec(24).data()})});
        on(e, 0x9205, 4, {ext({Rec(32).data()})});
        o_ = T_ZUB_XDISCOVER_OPTIONS{};
        o_.zelm.device = dev_.get();
        o_.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_QUICK_CONFIG | ZUB_XDISC_VQL_1;
        o_.dir_options = ZUB_XDISC_DIR_MASKING;
        o_.device_options = ZUB_XDISC_DEV_META;
        o_.clean_up_on_failure = static_cast<uint8_t>(n & 1);
        int rc;
        {
            AllocFailsAt fail(n);
            rc = ZUB_GetDirData(&tree_, &o_);
            if (rc == 0)
                rc = ZUB_GetDiskData(&tree_, &o_);
            if (rc == 0)
                rc = ZUB_GetHyperData(&tree_, &o_);
            if (rc == 0)
                rc = ZUB_GetDeviceData(&tree_, &o_);
        }
        if (rc == 0)
            finished = true;
        else
            EXPECT_TRUE(rc == -1 || rc == -101) << rc;
        ZUB_XDiscoverFree(&tree_);
    }
    EXPECT_TRUE(finished);
}

// ---- loop ids and print -------------------------------------------------------------------------

TEST(XDiscoverLoopId, EveryArbitratedLoopAddress)
{
    const std::vector<int> id_of = loop_ids_by_alpa();
    for (int alpa = 0; alpa < 256; ++alpa)
        EXPECT_EQ(ZUB_xdiscover_Convert_Alpa_to_Fibre_Loop_ID(alpa), id_of[alpa]) << alpa;
    EXPECT_EQ(ZUB_xdiscover_Convert_Alpa_to_Fibre_Loop_ID(-1), 0);
}

// What the print writes to standard output, captured the way the other print tests do.
std::string printed(T_ZUB_XDISCOVER_DATA *t, int *rc) { return disctest::printed(ZUB_XDiscoverPrint, t, rc); }

const char kHead[] = "\n"
                     "----------------------------------------------------------------------------\n"
                     "-------------------- Printing T_ZUB_XDISCOVER_DATA data struct --------------\n";

TEST(XDiscoverPrint, NullTree)
{
    int rc = 0;
    EXPECT_EQ(printed(nullptr, &rc), std::string(kHead) + "A Null pointer was provided\n");
    EXPECT_EQ(rc, 1);
}

TEST(XDiscoverPrint, WholeTreeByteForByte)
{
    zub_discover_model_data model{};
    std::memcpy(model.zelm_serial_number, "000190100123", 13);
    model.ucode_minor_level = 0x33;
    model.impl_crc = 0xCAFEF00D;
    model.ucode_date = 0x11202010;
    model.tarvik_version = 0x0102;
    zub_xdiscover_quick_config_data quick{};
    uint32_t words[28];
    for (uint32_t i = 0; i < 28; ++i)
        words[i] = 0x100 + i;
    std::memcpy(&quick, words, sizeof words);
    zub_xdiscover_detailed_data detail{};
    detail.number_of_directors = 2;
    detail.number_of_disks = 0;
    detail.number_of_hypers = 3;
    detail.number_of_devices = 4000;
    detail.maximum_number_of_directors = 128;
    zub_discover_fix fixes[2] = {{1234, 'A', {}}, {56, 'B', {}}};
    zub_discover_syren_data syren{};
    syren.num_of_fixes = 2;
    syren.fixes = fixes;
    zub_xdiscover_zelm_data z{};
    z.ucode_major_level = 0x5876;
    z.model_data = &model;
    z.quick_config_data = &quick;
    z.syren_data = &syren;
    z.detailed_data = &detail;
    static zub_xdiscover_dir_data dirs[2] = {};
    dirs[0].director_number = 0;
    dirs[0].director_type = 6;
    dirs[1].director_number = 33;
    dirs[1].director_type = 14;
    dirs[1].loop_ids[0] = 7;
    dirs[1].loop_ids[1] = 126;
    zub_xdiscover_hyper_data hypers[3] = {};
    T_ZUB_XDISCOVER_DATA t{};
    zub_discover_status status{};
    t.discover_status = &status;
    t.zelm_data = &z;
    t.number_of_dirs = 2;
    t.dir_data = dirs;
    t.number_of_hypers = 3;
    t.hyper_data = hypers;
    // 80 + 216 + 56 + 32 + 112 + (24 + 16) + 1272 + 2 * 18476 + 3 * 20
    std::string want = std::string(kHead) + "Estimated memory use.........: 38820 bytes\n" +
                       "\n### ZELM DATA ###\n"
                       "ucode_major_level............: 5876\n"
                       "zelm_serial_number...........: <000190100123>\n"
                       "ucode_minor_level............: 33\n"
                       "impl_crc.....................: cafef00d\n"
                       "ucode_date...................: 11202010\n"
                       "tarvik_version              : 0102\n";
    for (int i = 0; i < 28; ++i) {
        if (i == 17)
            continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, i == 2 ? "config_date..................: %08x\n" : "config_crc...................: %08x\n",
                      0x100 + i);
        want += buf;
    }
    want += "Ucode Fixes Count............: 2\n"
            "Ucode Fixes.......  1234    56"
            "Ucode Raw Fixes Count............: 0\n"
            "number_of_directors..........: 2\n"
            "number_of_disks..............: 0\n"
            "number_of_hypers.............: 3\n"
            "number_of_devices............: 4000\n"
            "maximum_number_of_directors..: 128\n"
            "\n### DIR DATA ###\n"
            "xdiscover_data->number_of_dirs=2\n"
            "   _###.__Dir___Raw__Type___LoopID-0/1__\n"
            "      0.   0@     0    6       0/  0\n"
            "      1.   1C    33   14       7/126\n"
            "\n### DISK DATA ###\n"
            "A Null pointer for disk_data was provided\n"
            "done\n";
    int rc = 1;
    EXPECT_EQ(printed(&t, &rc), want);
    EXPECT_EQ(rc, 0);
}

} // namespace
