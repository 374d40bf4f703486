// Configuration discovery against the scripted engine on the virtual clock:
// trees at three microcode bands member by member against the records they
// were built from, the route of every command, the level test, the fix
// exclusions, quick configuration, the tables, release through the daemon
// client, the dump and the hostile counts. Expected values are worked out by
// hand from the record descriptions.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc_test_util.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_discover.h"
#include "zubdiscover_internal.h"

namespace {

using namespace disctest;

// What an array of one band reports.
struct Profile {
    // The defaults describe an array of the newest band. A test changes the members it cares about
    // before it passes the profile to system_record() or array().
    uint16_t level = 0x5876;
    const char *serial = "000190100123";
    uint8_t directors = 3;
    uint16_t devices16 = 40;   // 16-bit count at 22
    uint32_t devices32 = 4000; // 32-bit count at 28
    uint32_t hypers = 7;
    uint16_t disks = 5;
    uint32_t clock = 0;        // array clock at 656
};

// Lays the profile out at the byte offsets discovery reads. Neighbouring members mostly get
// different values, so a read from a wrong offset shows up as a wrong number and not as a lucky
// match. Bytes that are not set stay zero, among them byte 682, which a test below sets to have
// the array refused.
bytes system_record(const Profile &pr)
{
    Rec r(1024);
    for (int i = 0; i < 12; ++i)
        r.u8(4 + i, static_cast<uint8_t>(pr.serial[i]));
    r.u8(17, 0x21).u8(18, pr.directors).u16(22, pr.devices16).u32(24, 0x10000).u32(28, pr.devices32);
    r.u32(76, 0x11223344).u16(96, 300).u8(98, 1).u8(115, 2).u8(116, 3).u8(117, 4).u8(119, 'E');
    // The word at 204 is the microcode date, written so that the rearrangement of its bytes can be
    // followed: 0x00AABBCC is expected back as 0xAABB20CC.
    r.u32(180, 0x0102).u32(204, 0x00AABBCC).u16(208, pr.level).u16(210, 0x33).u16(212, 0x44);
    r.u8(218, 0x01).u8(238, 6).u8(239, 7).u8(240, 0x0C);
    for (int i = 0; i < 8; ++i)
        r.u8(248 + i, static_cast<uint8_t>('M' + i));
    // Sixty-four subsystem ids of 16 bits, from 0x100 up. The separate query in array() answers
    // from 0x200 up, so the first id tells which source was used.
    for (int i = 0; i < 64; ++i)
        r.u16(520 + 2 * i, static_cast<uint16_t>(0x100 + i));
    r.u32(652, 0x55667788).u32(656, pr.clock).u32(660, 0x20100101).u32(664, 0xCAFEF00D);
    r.u32(676, pr.hypers).u16(680, pr.disks).u8(967, 'E').u8(1005, 'S');
    return r.data();
}

// A system-codes record of four entries: EMUL and IMPL tagged.
Reply system_codes()
{
    // An entry takes 24 bytes, with its tag at 4, its date at 12 and its CRC at 20; the second
    // entry therefore has them at 28, 36 and 44. The last two entries are left zero and match
    // neither tag.
    Rec r(96);
    r.u32(4, 0x454D554C).u32(12, 0x0E0E0E0E).u32(20, 0x1);
    r.u32(28, 0x494D504C).u32(36, 0x0D0D0D0D).u32(44, 0x0C0C0C0C);
    return ok({r.data()});
}

// The smallest useful director record: number 1 and zeros. The allocation test needs a table to be
// built but does not look at its contents.
bytes dir_0x9202_rec() { return Rec(64).u16(0, 1).data(); }

class Discover : public DiscFixture<zub_discover_options> {
protected:
    // Releases a tree that a failed ASSERT left behind, before the base class takes down its own
    // state. A test that has already released its tree leaves a null pointer, which is accepted.
    void TearDown() override
    {
        ZUB_DiscoverFree(&tree_);
        DiscFixture::TearDown();
    }
    // The commands an array of this profile answers.
    void array(EngineProbe &e, const Profile &pr)
    {
        // Replies are registered by command code and a second selector. A test that wants a
        // different answer calls on() for the same pair after array(), and the later registration
        // is the one its expectations rest on.
        on(e, 0x0101, 0, {ok({system_record(pr)})});
        std::vector<bytes> ids;
        for (int i = 0; i < 4; ++i)
            ids.push_back(Rec(4).u16(0, static_cast<uint16_t>(0x200 + i)).data());
        // These ids are the first two bytes of 4-byte records, while another test sends them in
        // 2-byte records; the step from one id to the next thus has to come from the reply.
        on(e, 0x9201, 0x10, {ok(ids)});
        on(e, 0x0191, 1, {quick_config(pr.serial, {qc(0x00, 0xC0FFEE, 0), qc(0x22, 9), qc(0x7C, 10)})});
        on(e, 0x0102, 0, {system_codes()});
    }
    // Gives the first call with this code, or null if none was sent, which is how tests prove that
    // a query was left out. The pointer leads into the probe's own list and must not be used after
    // the probe is gone.
    const SentCall *sent(const EngineProbe &e, uint16_t code) const
    {
        for (const auto &c : e.calls)
            if (c.p.syscall_id == code)
                return &c;
        return nullptr;
    }
    T_ZUB_DISCOVER_DATA *tree_ = nullptr;
};

// ---- the array part -----------------------------------------------------------------------------

TEST_F(Discover, TreesAtThreeBandsReadTheirMembersFromTheSystemRecord)
{
    // One row holds the level and the values expected from it. The array answers with the same
    // record in each row apart from level and clock, so a difference between rows comes from how
    // that level is read.
    struct Case {
        uint16_t level;
        uint32_t devices;   // 16-bit at 22 below 0x5875, else 32-bit at 28
        int16_t max_dirs;
        uint32_t birth, hypers, disks;
        uint8_t pav, bays_a, disk_lib, system_type;
        uint32_t ssid0;     // from the record below 0x5771, else the 0x9201 query
        uint32_t clock;     // from the record at 0x5874 and up, else host + offset
        uint32_t tarvik_dt;
    } cases[] = {
        {0x5671, 40, 64, 0, 0, 0, 2, 0, 0x21, 0, 0x100, kHostNow + 25, 0},
        {0x5773, 40, 64, 0, 0, 0, 2, 6, 0x21, 0, 0x200, kHostNow + 25, 0},
        {0x5874, 40, 128, 0x55667788, 7, 5, 2, 6, 0x21, 0, 0x200, 777, 0},
        {0x5876, 4000, 128, 0x55667788, 7, 5, 2, 6, 0x21, 0, 0x200, 777, 0x11223344},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.level));
        EngineProbe e;
        Profile pr;
        pr.level = c.level;
        // The record holds a clock only for the levels that are meant to use it. At the lower two
        // the expected time is the host clock plus 25, the device's offset.
        pr.clock = c.level >= 0x5874 ? 777 : 0;
        array(e, pr);
        o_.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_IMPL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0) << tree_->discover_status->discover_failed_str;
        ASSERT_NE(tree_->zelm_data, nullptr);
        const zub_discover_zelm_data *z = tree_->zelm_data;
        const zub_discover_detailed_data *d = z->detailed_data;
        EXPECT_EQ(static_cast<uint16_t>(z->ucode_major_level), c.level);
        EXPECT_STREQ(z->model_data->zelm_serial_number, "000190100123");
        EXPECT_EQ(z->model_data->zelm_major_model, 0x0C);
        EXPECT_EQ(z->model_data->tarvik_version, 0x0102);
        EXPECT_EQ(d->number_of_directors, 3u);
        EXPECT_EQ(d->number_of_devices, c.devices);
        EXPECT_EQ(d->maximum_number_of_directors, c.max_dirs);
        EXPECT_EQ(d->zelm_birth_time, c.birth);
        EXPECT_EQ(d->number_of_hypers, c.hypers);
        EXPECT_EQ(d->number_of_disks, c.disks);
        EXPECT_EQ(d->pav_mode, c.pav);
        EXPECT_EQ(d->num_bays_side_a, c.bays_a);
        EXPECT_EQ(d->zel_disk_lib, c.disk_lib);
        EXPECT_EQ(d->system_type, c.system_type);
        // 0x100 means the id came from the system record and 0x200 that it came from the 0x9201
        // reply.
        EXPECT_EQ(d->ssids[0], c.ssid0);
        EXPECT_EQ(z->zelm_current_time, c.clock);
        // The record holds 0x11223344 at all four levels, but the member is filled for 0x5876
        // alone; at 0x5874 it has to stay zero.
        EXPECT_EQ(d->tarvik_date_time, c.tarvik_dt);
        EXPECT_EQ(d->is_cache_part_enabled, 1);
        EXPECT_EQ(d->is_cache_part_stealth_enabled, 1);
        EXPECT_EQ(d->is_acofw_enabled, 1);
        EXPECT_EQ(d->is_tolmara_enabled, 1);
        EXPECT_EQ(d->bytes_of_memory, 0x10000u);
        // The model name fills its eight bytes with no terminator in the record, so it is compared
        // by length.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(d->zelm_model_name), 8), "MNOPQRST");
        // Quick configuration: CRC, the date of age 0, and the two flag words.
        const zub_discover_quick_config_data *q = z->quick_config_data;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->config_crc, 0xC0FFEEu);
        EXPECT_EQ(q->dynvql_value, 9u);
        EXPECT_EQ(q->fts_vendor_info, 10u);
        // The entry 0x00 accounts for 0x2 and 0x4, since it supplies both the CRC and the date.
        // The entries 0x22 and 0x7C add 0x8 here and 0x1 in the second word.
        EXPECT_EQ(q->flags, 0x2u | 0x4u | 0x8u);
        EXPECT_EQ(q->flags2, 0x1u);
        // System codes replace the record's dates up to 0x5773.
        if (c.level <= 0x5773) {
            EXPECT_EQ(z->impl_data->ucode_date, 0x0E0E0E0Eu);
            EXPECT_EQ(z->impl_data->impl_date, 0x0D0D0D0Du);
            EXPECT_EQ(z->impl_data->impl_crc, 0x0C0C0C0Cu);
            EXPECT_EQ(z->model_data->impl_crc, 0x0C0C0C0Cu);
        } else {
            EXPECT_EQ(z->impl_data->impl_date, 0x20100101u);
            EXPECT_EQ(z->impl_data->impl_crc, 0xCAFEF00Du);
            // The last byte of 0x00AABBCC is a two-digit year: the month and day bytes move up and
            // 0x20 is put before the year, which gives 0xAABB20CC.
            EXPECT_EQ(z->model_data->ucode_date, 0xAABB20CCu);
            EXPECT_EQ(sent(e, 0x0102), nullptr);
        }
        // The release also clears the caller's pointer, so the next round starts from a null tree.
        ZUB_DiscoverFree(&tree_);
        EXPECT_EQ(tree_, nullptr);
    }
}

TEST_F(Discover, EveryCommandCarriesTheRouteOfTheOptions)
{
    // A hop count of 1 to 7 sends the command remotely with a hop list. Zero hops stay local.
    // Eight is past the list's limit, so no list goes along, and the command is remote only if the
    // remote member is set, which then also brings in the group number.
    struct Case {
        uint8_t hops;
        char remote;
        uint8_t remote_f;
        uint16_t list_len;
    } cases[] = {{0, 0, 0, 0}, {3, 0, 1, 3}, {7, 0, 1, 7}, {8, 0, 0, 0}, {8, 1, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.hops) + "/" + std::to_string(c.remote));
        EngineProbe e;
        array(e, Profile{});
        o_.zelm.hop_count = c.hops;
        o_.zelm.remote = c.remote;
        o_.zelm.vql_group_number = 0x42;
        // The eight hops get the distinct values 0x10 to 0x17, so a copy that is shifted or cut
        // short differs from the original.
        for (int i = 0; i < 8; ++i)
            o_.zelm.hop_list[i] = static_cast<unsigned char>(0x10 + i);
        std::memcpy(o_.zelm.access_id, "ACCESS-ID-12", 12);
        o_.zelm.access_tag = 0xA5A5;
        o_.zelm.use_syscall_device_locking = 0;
        o_.zelm_options = ZUB_DISC_DETAILED;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        // Without this, a discovery that sent nothing would pass, because the loop below would
        // have nothing to check.
        ASSERT_FALSE(e.calls.empty());
        for (const auto &s : e.calls) {
            EXPECT_EQ(s.p.remote_syscall_f, c.remote_f);
            EXPECT_EQ(s.p.vql_hop_list_length, c.list_len);
            EXPECT_EQ(s.p.vql_group_number, c.remote ? 0x42 : 0);
            // The two members have opposite senses: zero in the option that asks for device
            // locking becomes one in the request's disable flag.
            EXPECT_EQ(s.p.disable_host_dev_lock_f, 1);
            EXPECT_EQ(std::memcmp(s.p.access_id, "ACCESS-ID-12", 12), 0);
            EXPECT_EQ(s.p.access_tag, 0xA5A5u);
            if (c.list_len != 0) {
#if ZUB_EARLIER_LEVEL // no buffer of its own in the earlier request: the route's list itself
                EXPECT_EQ(s.p.vql_hop_list_p, reinterpret_cast<const unsigned char *>(o_.zelm.hop_list));
#else
                EXPECT_EQ(std::memcmp(s.p.vql_buff, o_.zelm.hop_list, c.list_len), 0);
#endif
            }
        }
        ZUB_DiscoverFree(&tree_);
    }
}

TEST_F(Discover, LevelTestAcceptsTheListedLevelsAndEverythingAbove0x5783)
{
    // 0x5774 is refused with -2 when details are wanted, and gets through by the option, by the
    // environment variable, or when the clock alone is asked for. The pair 0x5783 and 0x5784 marks
    // the edge above which levels need no listing.
    struct Case {
        uint16_t level;
        uint32_t options;
        bool env;
        int rc;
    } cases[] = {
        {0x5773, ZUB_DISC_DETAILED, false, 0},  {0x5774, ZUB_DISC_DETAILED, false, -2},
        {0x5774, ZUB_DISC_DETAILED | ZUB_DISC_ANY_LEVEL, false, 0},
        {0x5774, ZUB_DISC_DETAILED, true, 0},   {0x5783, ZUB_DISC_MODEL, false, -2},
        {0x5784, ZUB_DISC_DETAILED, false, 0},  {0x5774, ZUB_DISC_CLOCK, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.options));
        // The variable is set or cleared for each row, because the environment outlives a single
        // discovery. The rows after the one that sets it clear it again.
        if (c.env)
            setenv("ZUBDISCTEST1", "1", 1);
        else
            unsetenv("ZUBDISCTEST1");
        EngineProbe e;
        Profile pr;
        pr.level = c.level;
        array(e, pr);
        o_.zelm_options = c.options;
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), c.rc);
        // The variable works by adding the option to the caller's own structure, so o_ has changed
        // after the call. The next row assigns the options anew, which keeps the bit from
        // spreading.
        if (c.env) {
            EXPECT_NE(o_.zelm_options & ZUB_DISC_ANY_LEVEL, 0u);
        }
        ZUB_DiscoverFree(&tree_);
    }
}

TEST_F(Discover, Byte682RefusesTheNewerArrays)
{
    EngineProbe e;
    bytes sys = system_record(Profile{});
    // The profile has no member for this byte, so it is patched in the finished record. The level
    // itself is an accepted one, and the refusal can therefore come from this byte alone.
    sys[682] = 1;
    on(e, 0x0101, 0, {ok({sys})});
    o_.zelm_options = ZUB_DISC_DETAILED;
    o_.clean_up_on_failure = 1;
    EXPECT_EQ(ZUB_Discover(&tree_, &o_), -6);
    ASSERT_NE(tree_, nullptr);
    // Clean-up drops the array part but keeps the tree and its status, because the caller still
    // needs them to learn why the call failed.
    EXPECT_EQ(tree_->zelm_data, nullptr);
    EXPECT_NE(tree_->discover_status, nullptr);
}

TEST_F(Discover, ExcludedFixesAreLeftOutAndTheirRawRecordsZeroed)
{
    // The list is read as decimal fix numbers. The first record below has number 34 and is
    // excluded; the second has bytes 1 and 2, making 0x0102 or 258, and stays.
    setenv("EXCLUDE_PATCH", "12,34", 1);
    EngineProbe e;
    Profile pr;
    pr.level = 0x4F00;
    on(e, 0x0101, 0, {ok({system_record(pr)})});
    Reply fixes;
    fixes.to_ext = true;
    fixes.recs = {Rec(8).u8(2, 34).u8(3, 'A').data(), Rec(8).u8(1, 1).u8(2, 2).u8(3, 'B').data()};
    // The sub-header is a 4-byte word with the level in its bytes 2 and 3. It is copied in host
    // byte order and not shifted, so the position in memory is the same on either kind of host.
    uint32_t sh = 0;
    const uint16_t level = 0x4F00;
    std::memcpy(reinterpret_cast<unsigned char *>(&sh) + 2, &level, 2);
    fixes.sub_headers[0] = sh;
    on(e, 0x0151, 0, {fixes});
    o_.zelm_options = ZUB_DISC_RAW_FIXES | ZUB_DISC_FIXES | ZUB_DISC_ANY_LEVEL;
    ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
    const zub_discover_syren_data *sy = tree_->zelm_data->syren_data;
    ASSERT_NE(sy, nullptr);
    ASSERT_EQ(sy->num_of_fixes, 1u);
    EXPECT_EQ(sy->fixes[0].fix, 0x0102u);
    EXPECT_EQ(sy->fixes[0].revision, 'B');
    EXPECT_EQ(sy->num_of_raw_fixes, 2u);
    const unsigned char zero[8] = {};
    // An excluded fix is dropped from the decoded list, which closes up to one entry, while the
    // raw list keeps its length of two and has the record blanked in place.
    EXPECT_EQ(std::memcmp(&sy->raw_fixes[0], zero, 8), 0);
    EXPECT_EQ(sy->raw_fixes[1].revision, 'B');
    const SentCall *s = sent(e, 0x0151);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->p.entry_count, 0xFFFFu);
    EXPECT_EQ(s->p.use_ext_data_buff_f, 1);
}

TEST_F(Discover, FixCountPastTheBufferIsRefused)
{
    EngineProbe e;
    Profile pr;
    pr.level = 0x4F00;
    on(e, 0x0101, 0, {ok({system_record(pr)})});
    Reply fixes;
    fixes.to_ext = true;
    fixes.recs = {Rec(8).data()};
    // A single 8-byte record arrives with this count. The count has to be tested against the bytes
    // before the records are walked, or the walk would run beyond the buffer.
    fixes.records = 30000; // 240000 bytes: more than arrived, more than the buffer holds
    on(e, 0x0151, 0, {fixes});
    o_.zelm_options = ZUB_DISC_FIXES | ZUB_DISC_RAW_FIXES | ZUB_DISC_ANY_LEVEL;
    EXPECT_EQ(ZUB_Discover(&tree_, &o_), -109);
}

TEST_F(Discover, QuickConfiguration)
{
    // 0x0D without the record wanted sets the options' status and ends the walk.
    {
        EngineProbe e;
        array(e, Profile{});
        // 0x0D comes first on purpose: the walk ends there, so the entry 0x00 behind it is never
        // reached and no quick configuration is built.
        on(e, 0x0191, 1, {quick_config("000190100123", {qc(0x0D, 0x77), qc(0x00, 5)})});
        o_.zelm_options = ZUB_DISC_DETAILED;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(tree_->zelm_data->quick_config_data, nullptr);
        EXPECT_EQ(o_.zelm.sysc_qc_status_bits, 0x2000u);
        EXPECT_EQ(o_.zelm.sysc_qc_status_value, 0x77u);
        ZUB_DiscoverFree(&tree_);
        // The status now set, the next discovery without the record sends no 0x0191 and carries it.
        EngineProbe e2;
        array(e2, Profile{});
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(sent(e2, 0x0191), nullptr);
        EXPECT_EQ(e2.calls.front().p.sysc_qc_status_value, 0x77u);
        ZUB_DiscoverFree(&tree_);
        // A status left in the options would carry over into the following blocks, where the
        // commands are meant to start without one.
        o_.zelm.sysc_qc_status_bits = o_.zelm.sysc_qc_status_value = 0;
    }
    // Wanted: 0x0D is the serial id and the walk goes on; an age under the clock dates the configuration.
    {
        EngineProbe e;
        array(e, Profile{});
        // The date is the host's local date of (now - age), written month, day, year and read as hex.
        const uint32_t age = 86400 * 3;
        // The age is three days, 259200 seconds. The expected date goes through the local time
        // zone in the same way, so the test does not depend on where it runs.
        const time_t then = kHostNow - age;
        struct tm tmv;
        localtime_r(&then, &tmv);
        char text[40];
        std::snprintf(text, sizeof text, "%02d%02d%04d", tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900);
        on(e, 0x0191, 1, {quick_config("000190100123", {qc(0x0D, 0x77), qc(0x00, 5, age), qc(0x58, 3)})});
        o_.zelm_options = ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        const zub_discover_quick_config_data *q = tree_->zelm_data->quick_config_data;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->quick_cfg_serial_id, 0x77u);
        // The digits of the date are read as hex and not converted: 16 January 2008 would be the
        // text 01162008 and the value 0x01162008.
        EXPECT_EQ(q->config_date, static_cast<uint32_t>(std::strtoul(text, nullptr, 16)));
        EXPECT_EQ(q->tier_data, 3u);
        // 0x2 and 0x4 belong to the entry 0x00, as in the band test. The entries 0x0D and 0x58 add
        // 0x1 and 0x800 between them.
        EXPECT_EQ(q->flags, 0x1u | 0x2u | 0x4u | 0x800u);
        ZUB_DiscoverFree(&tree_);
        o_.zelm.sysc_qc_status_bits = o_.zelm.sysc_qc_status_value = 0;
    }
    // An age not below the host clock gives the fixed date.
    {
        EngineProbe e;
        array(e, Profile{});
        // The age equals the clock, which is the first value that no longer counts as under it.
        // Subtracting it would give time zero, so a fixed date is used in its place.
        on(e, 0x0191, 1, {quick_config("000190100123", {qc(0x00, 5, static_cast<uint32_t>(kHostNow))})});
        o_.zelm_options = ZUB_DISC_QUICK_CONFIG;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(tree_->zelm_data->quick_config_data->config_date, 0x12042003u);
        ZUB_DiscoverFree(&tree_);
    }
    // -16 with status 0xAB asks again with sub-format 0.
    {
        EngineProbe e;
        array(e, Profile{});
        Reply refused;
        refused.rc = -16;
        refused.status = 0xAB;
        // The replies are handed out in order, the refusal first. Both requests are answered from
        // this one registration although their sub-formats differ, so the selector 1 is not the
        // sub-format.
        on(e, 0x0191, 1, {refused, quick_config("000190100123", {qc(0x00, 5)})});
        o_.zelm_options = ZUB_DISC_QUICK_CONFIG;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        std::vector<int> formats;
        for (const auto &c : e.calls)
            if (c.p.syscall_id == 0x0191)
                formats.push_back(c.p.sys_f6_sub_format);
        EXPECT_EQ(formats, (std::vector<int>{1, 0}));
        ZUB_DiscoverFree(&tree_);
    }
}

TEST_F(Discover, ANamedArrayMustBeTheOneThatAnswers)
{
    EngineProbe e;
    array(e, Profile{});
    // The name differs from the profile's serial number in its last three digits. The queries
    // themselves succeed, so the error comes from the comparison, and its text has to carry both
    // numbers.
    std::snprintf(o_.zelm.target_zelm_serial_number, sizeof o_.zelm.target_zelm_serial_number, "%s",
                  "000190100999");
    o_.zelm_options = ZUB_DISC_QUICK_CONFIG;
    EXPECT_EQ(ZUB_Discover(&tree_, &o_), -202);
    const zub_discover_status *s = tree_->discover_status;
    EXPECT_EQ(s->discover_rc, -202);
    EXPECT_EQ(s->failed_syscall_transport_rc, 0xAE);
    EXPECT_STREQ(s->discover_failed_str,
                 "ZUB_Discover failed: incorrect zelm detected, target zelm 000190100999, actual zelm 000190100123");
}

TEST_F(Discover, AFailingQueryIsRecordedAndCleanUpIsOptional)
{
    // The first query has succeeded by the time 0x0191 fails, so an array part exists. Both
    // settings must report the same codes and text; they differ in whether that part is still
    // there.
    for (uint8_t clean : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(clean));
        EngineProbe e;
        array(e, Profile{});
        Reply bad;
        bad.rc = -20;
        bad.status = 0x81;
        bad.status2 = 0x07;
        on(e, 0x0191, 1, {bad});
        o_.zelm_options = ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        o_.clean_up_on_failure = clean;
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), -20);
        const zub_discover_status *s = tree_->discover_status;
        EXPECT_EQ(s->failed_syscall_id, 0x0191);
        EXPECT_EQ(s->failed_syscall_subformat, 1);
        EXPECT_EQ(s->failed_syscall_zub_rc, -20);
        // The text gives the command code with its two selectors, then the return code, then the
        // two status bytes 0x81 and 0x07 of the reply in hex.
        EXPECT_STREQ(s->discover_failed_str, "ZUB_Discover failed: Syscall 0191_01_01  ZUB_RC=-20   Order17=81-07");
        EXPECT_EQ(tree_->zelm_data == nullptr, clean == 1);
        ZUB_DiscoverFree(&tree_);
    }
}

TEST_F(Discover, SubsystemIdsStopAtTheTable)
{
    EngineProbe e;
    Profile pr;
    array(e, pr);
    // 300 ids are offered to a table of 256. They count from 1, so the last slot must hold 256,
    // and the 44 left over must not be written behind it.
    std::vector<bytes> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(Rec(2).u16(0, static_cast<uint16_t>(i + 1)).data());
    on(e, 0x9201, 0x10, {ok(ids)});
    o_.zelm_options = ZUB_DISC_DETAILED;
    ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
    const zub_discover_detailed_data *d = tree_->zelm_data->detailed_data;
    EXPECT_EQ(d->ssids[0], 1u);
    EXPECT_EQ(d->ssids[255], 256u);
    // This member lies directly behind the ids, so an id written one place too far would make it
    // nonzero.
    EXPECT_EQ(d->ms_flags, 0); // the member after the table is untouched
}

TEST_F(Discover, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    // Fail the first, second, ... allocation of one discovery until one succeeds.
    bool finished = false;
    // The limit of 80 only keeps the loop finite. If a discovery came to need that many
    // allocations, the check after the loop would fail and the limit would have to be raised.
    for (long n = 1; n < 80 && !finished; ++n) {
        SCOPED_TRACE(n);
        EngineProbe e;
        Profile pr;
        // This level asks for the system codes and the separate subsystem ids, and uses the older
        // disk records, so the walk passes through many allocations. Hypers and devices are
        // requested too, so that their tables are part of it.
        pr.level = 0x5773;
        array(e, pr);
        on(e, 0x9202, 0x02, {ok({dir_0x9202_rec()})});
        Reply disks;
        disks.to_ext = true;
        disks.recs = {Rec(96).data()};
        on(e, 0x0158, 1, {disks});
        o_.zelm_options = ZUB_DISC_MODEL | ZUB_DISC_IMPL | ZUB_DISC_DETAILED | ZUB_DISC_QUICK_CONFIG;
        o_.data_wanted = ZUB_DISC_WANT_DIRS | ZUB_DISC_WANT_DISKS | ZUB_DISC_WANT_HYPERS | ZUB_DISC_WANT_DEVICES;
        // Odd rounds clean up on failure and even ones keep the partial tree, so releasing is
        // tried on both kinds of remains.
        o_.clean_up_on_failure = static_cast<uint8_t>(n & 1);
        o_.zelm.sysc_qc_status_bits = o_.zelm.sysc_qc_status_value = 0;
        int rc;
        {
            // The failure is armed in a scope of its own, so the allocations made by the checks
            // and the release below are not hit.
            AllocFailsAt fail(n);
            rc = ZUB_Discover(&tree_, &o_);
        }
        // The very first allocation is the tree itself. Without it there is nowhere to record a
        // status, so the call gives -1 and leaves the pointer null.
        if (n == 1) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(tree_, nullptr);
        }
        // Success means that n has passed the number of allocations a whole discovery makes, so
        // each of them has failed once. Until then the result has to be one of the two
        // out-of-memory codes.
        if (rc == 0)
            finished = true;
        else
            EXPECT_TRUE(rc == -1 || rc == -101) << rc;
        ZUB_DiscoverFree(&tree_);
    }
    EXPECT_TRUE(finished);
}

TEST_F(Discover, AFailingArrayClockQueryIsRecordedWithItsOwnCodes)
{
    EngineProbe e;
    Profile pr;
    pr.level = 0x5773;
    array(e, pr);
    Reply bad;
    bad.rc = -20;
    on(e, 0x0131, 0, {bad});
    dev_->time_offset = 0; // unknown: the clock is asked for
    o_.zelm_options = ZUB_DISC_CLOCK;
    EXPECT_EQ(ZUB_Discover(&tree_, &o_), -20);
    const zub_discover_status *s = tree_->discover_status;
    EXPECT_EQ(s->failed_syscall_id, 0x0131);
    // The reply has no status of its own, so the return code shows through: -20 is 0xFFEC in 16
    // bits, printed as ffec in the text below, and its low byte is 0xEC.
    EXPECT_EQ(s->failed_syscall_application_rc, 0xEC);
    EXPECT_STREQ(s->discover_failed_str, "ZUB_Discover failed: Syscall 0131_00_00  ZUB_RC=-20   Order17=00-ffec");
}

// ---- the daemon road ----------------------------------------------------------------------------

int g_daemon_calls = 0;
// The tree that daemon_answers() hands out. The test sets it before installing that function and
// does not release it separately, since ZUB_Discover passes the same pointer on to its caller.
T_ZUB_DISCOVER_DATA *g_daemon_tree = nullptr;

// Answers -576, which discovery takes as a daemon that is not running and so as a reason to do the
// work locally. The counter shows that the daemon was asked first.
int daemon_not_running(uint64_t, T_ZUB_DEVICE *, T_ZUB_DISCOVER_DATA **, zub_discover_options *)
{
    ++g_daemon_calls;
    return -576;
}
int daemon_answers(uint64_t, T_ZUB_DEVICE *, T_ZUB_DISCOVER_DATA **out, zub_discover_options *)
{
    ++g_daemon_calls;
    *out = g_daemon_tree;
    return 0;
}

TEST_F(Discover, DaemonServedGatekeeper)
{
    // This kind marks the gatekeeper as served by the daemon, which makes ZUB_Discover try the
    // forwarder before it sends commands itself.
    dev_->daemon_kind = 101;
    // The forwarder as built answers not running: discovery goes local.
    {
        EngineProbe e;
        array(e, Profile{});
        o_.zelm_options = ZUB_DISC_DETAILED;
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(tree_->quintad_sourced, 0);
        EXPECT_FALSE(e.calls.empty());
        ZUB_DiscoverFree(&tree_);
    }
    // The hook is shared by the whole process. The previous function is kept so that the end of
    // the test can put it back for the tests that follow.
    const auto old = zub::disc::set_daemon_discover(&daemon_not_running);
    {
        EngineProbe e;
        array(e, Profile{});
        g_daemon_calls = 0;
        // The options still ask for the details set in the block above, so the local fallback has
        // an array part to build.
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(g_daemon_calls, 1);
        EXPECT_NE(tree_->zelm_data, nullptr);
        ZUB_DiscoverFree(&tree_);
    }
    // A daemon tree (a parsed message, as the daemon client holds it) is final and goes back whole.
    {
        // The local tree is written out as XML and parsed again, because ZUB_DiscoverFree must
        // find the memory layout of a parsed message in a tree marked as coming from the daemon. A
        // tree on the stack could not be released that way.
        T_ZUB_DISCOVER_DATA local{};
        local.quintad_sourced = 1;
        local.number_of_dirs = 0;
        QEM_STRING xml;
        qemStrInit(&xml);
        ASSERT_EQ(DMNZUB_generate_xml(50, &local, &xml), 0);
        void *parsed = nullptr;
        const int parse_rc = DMNZUB_parse_xmlF(50, &parsed, qemStrText(&xml), __FILE__, __LINE__);
        // The text is freed before the parse result is checked, since a failing ASSERT would leave
        // the function and skip it.
        qemStrFree(&xml);
        ASSERT_EQ(parse_rc, 0);
        g_daemon_tree = static_cast<T_ZUB_DISCOVER_DATA *>(parsed);
        zub::disc::set_daemon_discover(&daemon_answers);
        EngineProbe e;
        g_daemon_calls = 0;
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(g_daemon_calls, 1);
        // An answer from the daemon ends the discovery: no command reaches the engine, and the
        // caller gets the very tree the daemon client supplied.
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(tree_, g_daemon_tree);
        EXPECT_EQ(tree_->quintad_sourced, 1);
        EXPECT_EQ(ZUB_DiscoverFree(&tree_), 0);
        EXPECT_EQ(tree_, nullptr);
    }
    zub::disc::set_daemon_discover(old);
}

TEST_F(Discover, NullArgumentsAndNullTrees)
{
    // Missing arguments give -100 before anything is built. Releasing is more lenient and returns
    // 0 both for a null argument and for a pointer to a null tree, so callers can release without
    // testing first.
    EXPECT_EQ(ZUB_Discover(nullptr, &o_), -100);
    EXPECT_EQ(ZUB_Discover(&tree_, nullptr), -100);
    EXPECT_EQ(ZUB_DiscoverFree(nullptr), 0);
    EXPECT_EQ(ZUB_DiscoverFree(&tree_), 0);
}

// ---- tables -------------------------------------------------------------------------------------

bytes dir_0x010f(uint8_t number, uint8_t type)
{
    return Rec(16).u8(14, type).u8(15, number).data();
}
bytes dir_0x9202(uint16_t number, uint8_t type, uint8_t alpa0, uint8_t alpa1)
{
    // The first loop address is at byte 41 and the second at byte 40, the reverse of what one
    // would expect; the parameters are in the order of the resulting loop_ids.
    return Rec(64).u16(0, number).u8(3, type).u8(41, alpa0).u8(40, alpa1).data();
}

TEST_F(Discover, DirectorTables)
{
    // Up to 0x5772 from 0x010F, bytes 15 and 14.
    {
        EngineProbe e;
        Profile pr;
        pr.level = 0x5671;
        array(e, pr);
        // Three records match the profile's three directors. The table is sized from the system
        // record, so a longer reply would be refused.
        on(e, 0x010F, 0, {ok({dir_0x010f(1, 7), dir_0x010f(17, 8), dir_0x010f(32, 9)})});
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.data_wanted = ZUB_DISC_WANT_DIRS;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        ASSERT_EQ(tree_->number_of_dirs, 3u);
        EXPECT_EQ(tree_->dir_data[1].director_number, 17);
        EXPECT_EQ(tree_->dir_data[1].director_type, 8);
        EXPECT_EQ(sent(e, 0x010F)->p.entry_count, 0xFFFu);
        ZUB_DiscoverFree(&tree_);
    }
    // From 0x5773 from 0x9202/02: the low byte of the number, loop ids from bytes 41 and 40.
    {
        EngineProbe e;
        Profile pr;
        pr.level = 0x5773;
        array(e, pr);
        // Number 0x0105 has to come out as 5. Addresses 0xE8 and 0x00 become ids 1 and 126, and
        // 0x01 and 0xEF become 125 and 0. Two records for three directors are accepted.
        on(e, 0x9202, 0x02, {ok({dir_0x9202(0x0105, 3, 0xE8, 0x00), dir_0x9202(2, 4, 0x01, 0xEF)})});
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.data_wanted = ZUB_DISC_WANT_DIRS;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        EXPECT_EQ(tree_->dir_data[0].director_number, 5);
        EXPECT_EQ(tree_->dir_data[0].director_type, 3);
        EXPECT_EQ(tree_->dir_data[0].loop_ids[0], 1u);
        EXPECT_EQ(tree_->dir_data[0].loop_ids[1], 126u);
        EXPECT_EQ(tree_->dir_data[1].loop_ids[0], 125u);
        EXPECT_EQ(tree_->dir_data[1].loop_ids[1], 0u);
        ZUB_DiscoverFree(&tree_);
    }
}

TEST_F(Discover, DirectorCountsPastTheTable)
{
    struct Case {
        uint16_t level;
        int rc;
    } cases[] = {{0x5671, -109}, {0x5773, -100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EngineProbe e;
        Profile pr;
        pr.level = c.level;
        pr.directors = 1;
        array(e, pr);
        // Two records are offered for a table of one. Both commands are registered and the level
        // decides which is sent; the overrun is refused either way, with -109 from the older road
        // and -100 from the newer.
        on(e, 0x010F, 0, {ok({dir_0x010f(1, 1), dir_0x010f(2, 1)})});
        on(e, 0x9202, 0x02, {ok({dir_0x9202(1, 1, 0, 0), dir_0x9202(2, 1, 0, 0)})});
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.data_wanted = ZUB_DISC_WANT_DIRS;
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), c.rc);
        ZUB_DiscoverFree(&tree_);
    }
    // A count the bytes that arrived cannot hold.
    EngineProbe e;
    Profile pr;
    pr.level = 0x5773;
    array(e, pr);
    Reply lying = ok({dir_0x9202(1, 1, 0, 0)});
    // Three records of 64 bytes would be 192 bytes, but 64 arrived. The profile has three
    // directors, so the count fits the table and only the check against the received length can
    // refuse it.
    lying.records = 3;
    on(e, 0x9202, 0x02, {lying});
    o_.zelm_options = ZUB_DISC_DETAILED;
    o_.data_wanted = ZUB_DISC_WANT_DIRS;
    EXPECT_EQ(ZUB_Discover(&tree_, &o_), -109);
}

TEST_F(Discover, TablesNeedDetailedData)
{
    // Quick configuration alone builds an array part without the detailed data, which holds the
    // counts that size the tables. Each table is asked for by itself, so that each has to make the
    // check on its own.
    for (uint32_t want : {ZUB_DISC_WANT_DIRS, ZUB_DISC_WANT_DISKS, ZUB_DISC_WANT_HYPERS, ZUB_DISC_WANT_DEVICES}) {
        EngineProbe e;
        array(e, Profile{});
        o_.zelm_options = ZUB_DISC_QUICK_CONFIG;
        o_.data_wanted = want;
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), -105);
        EXPECT_EQ(tree_->discover_status->discover_rc, -105);
        EXPECT_NE(std::string(tree_->discover_status->discover_failed_str)
                      .find(": discover_data->zelm_data->detailed_data is NULL\n"),
                  std::string::npos);
        ZUB_DiscoverFree(&tree_);
    }
}

bytes disk96(uint8_t da, uint16_t block, uint8_t b80, uint8_t b95)
{
    // The older disk record. The last two parameters are the bytes from which the flags are put
    // together, and the other offsets hold distinct values so that a mixed-up member is noticed.
    Rec r(96);
    r.u8(0, da).u8(1, 1).u16(2, block).u8(15, 2).u32(16, 1000).u32(20, 10).u16(24, 3).u16(26, 15000).u32(32, 999);
    const char *vendor = "VENDOR-X";
    for (int i = 0; i < 8; ++i)
        r.u8(40 + i, static_cast<uint8_t>(vendor[i]));
    r.u8(80, b80).u8(95, b95);
    return r.data();
}

TEST_F(Discover, DiskTables)
{
    // Below 0x5874: 200 entries, grown to the returned count; flags built from bytes 80 and 95.
    {
        EngineProbe e;
        Profile pr;
        pr.level = 0x5773;
        array(e, pr);
        Reply disks;
        disks.to_ext = true;
        for (int i = 0; i < 210; ++i)
            disks.recs.push_back(disk96(static_cast<uint8_t>(i), 512, 0, 0));
        // Block size 520 gives 0x400 and the one in byte 80 gives 0x10, while 0x2, 0x1 and 0x80 of
        // byte 95 are carried over. In the next record 0x10 and 0x20 of byte 95 lead to 0x10,
        // 0x100 and 0x20.
        disks.recs[0] = disk96(1, 520, 1, 0x2 | 0x1 | 0x80);
        disks.recs[1] = disk96(2, 512, 0, 0x10 | 0x20);
        on(e, 0x0158, 1, {disks});
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.data_wanted = ZUB_DISC_WANT_DISKS;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        ASSERT_EQ(tree_->number_of_disks, 210u);
        // The level reports no disk count, so the detailed data is brought up to date with the
        // number that was found.
        EXPECT_EQ(tree_->zelm_data->detailed_data->number_of_disks, 210u);
        const zub_discover_disk_data &d0 = tree_->disk_data[0];
        EXPECT_EQ(d0.flags, 0x400 | 0x10 | 0x2 | 0x1 | 0x80);
        EXPECT_EQ(tree_->disk_data[1].flags, 0x10 | 0x100 | 0x20);
        EXPECT_EQ(d0.disk_rpm, 15000);
        EXPECT_EQ(d0.da_lun, 3);
        EXPECT_EQ(d0.no_of_logic, 2);
        // The record has eight characters and no terminator. The last one is given up so that the
        // member can end in a zero byte.
        EXPECT_STREQ(reinterpret_cast<const char *>(d0.vendor_id), "VENDOR-");
        const SentCall *s = sent(e, 0x0158);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->p.sys_f6_sub_format, 2);
        ZUB_DiscoverFree(&tree_);
    }
    // From 0x5874: 0x9203/02 format 3, 144-byte records, and no more than the detailed count.
    {
        EngineProbe e;
        Profile pr;
        pr.disks = 2;
        array(e, pr);
        Reply disks;
        disks.to_ext = true;
        disks.recs = {Rec(144).u16(0, 0x21).u8(2, 1).u64(8, 1ull << 40).u16(120, 0x33).u16(122, 9).data(),
                      Rec(144).u16(0, 0x22).data()};
        on(e, 0x9203, 0x02, {disks});
        o_.zelm_options = ZUB_DISC_DETAILED;
        o_.data_wanted = ZUB_DISC_WANT_DISKS;
        ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
        ASSERT_EQ(tree_->number_of_disks, 2u);
        EXPECT_EQ(tree_->disk_data[0].da_num, 0x21);
        // Two to the power of 40 does not fit in 32 bits, so this fails if the capacity is cut
        // anywhere on the way.
        EXPECT_EQ(tree_->disk_data[0].config_capacity, 1ull << 40);
        EXPECT_EQ(tree_->disk_data[0].flags, 0x33);
        EXPECT_EQ(tree_->disk_data[0].no_of_logic, 9);
        ZUB_DiscoverFree(&tree_);
        // The same two records now meet an array that reports one disk. The newer road does not
        // grow its table as the older one does, but refuses the reply with -100.
        pr.disks = 1;
        EngineProbe e2;
        array(e2, pr);
        on(e2, 0x9203, 0x02, {disks});
        EXPECT_EQ(ZUB_Discover(&tree_, &o_), -100);
    }
}

TEST_F(Discover, SliceAndDeviceTablesAreZeroFilledAtTheArraysSize)
{
    EngineProbe e;
    array(e, Profile{});
    o_.zelm_options = ZUB_DISC_DETAILED;
    o_.data_wanted = ZUB_DISC_WANT_HYPERS | ZUB_DISC_WANT_DEVICES;
    ASSERT_EQ(ZUB_Discover(&tree_, &o_), 0);
    ASSERT_EQ(tree_->number_of_hypers, 7u);
    ASSERT_EQ(tree_->number_of_devices, 4000u);
    // No reply is registered for slices or devices. The counts come from the system record and the
    // last entry of either table must read as zero, which also shows that the tables reach their
    // full length.
    EXPECT_EQ(tree_->hyper_data[6].device_number, 0);
    EXPECT_EQ(tree_->device_data[3999].device_number, 0u);
}

TEST(DiscoverLoopId, EveryArbitratedLoopAddress)
{
    // The expected ids come from a table made by the test helpers and not from the function under
    // test. All 256 byte values are tried, so addresses that are not valid on a loop are covered
    // too.
    const std::vector<int> id_of = loop_ids_by_alpa();
    for (int alpa = 0; alpa < 256; ++alpa)
        EXPECT_EQ(ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(alpa), id_of[alpa]) << alpa;
    // Values outside one byte give 0, which is also the id of address 0xEF, so a caller cannot
    // tell the two apart from the result.
    EXPECT_EQ(ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(-1), 0);
    EXPECT_EQ(ZUB_discover_Convert_Alpa_to_Fibre_Loop_ID(0x100), 0);
}

// ---- print --------------------------------------------------------------------------------------

// What the print writes to standard output, captured the way the other print tests do.
std::string printed(T_ZUB_DISCOVER_DATA *t, int *rc) { return disctest::printed(ZUB_DiscoverPrint, t, rc); }

// The lines that start the output in all three print tests, including the one for a null tree.
const char kHead[] = "\n"
                     "----------------------------------------------------------------------------\n"
                     "-------------------- Printing T_ZUB_DISCOVER_DATA data struct --------------\n";

TEST(DiscoverPrint, NullTree)
{
    int rc = 0;
    EXPECT_EQ(printed(nullptr, &rc), std::string(kHead) + "A Null pointer was provided\n");
    EXPECT_EQ(rc, 1);
}

TEST(DiscoverPrint, DirectorsAndDisksByteForByte)
{
    zub_discover_dir_data dirs[2] = {};
    // The director column shows a number and a letter for each sixteen: 1 is 1A and 17, the first
    // of the second sixteen, is 1B. Zero lies before the first group and prints as 0@, the
    // character ahead of A.
    dirs[0].director_number = 0;
    dirs[0].director_type = 2;
    dirs[1].director_number = 17;
    dirs[1].director_type = 10;
    dirs[1].loop_ids[0] = 5;
    dirs[1].loop_ids[1] = 126;
    zub_discover_disk_data disk{};
    disk.da_num = 1;
    disk.da_port = 0xC;
    disk.da_lun = 3;
    disk.config_capacity = 100;
    disk.actual_capacity = 90;
    disk.used_blocks = 8;
    disk.block_size = 512;
    disk.disk_rpm = 15000;
    // The flags print in decimal, so 0x10 appears as 16, while the port 0xC prints as the hex
    // digit c.
    disk.flags = 0x10;
    disk.no_of_logic = 4;
    std::memcpy(disk.scsi_code, "S1", 3);
    std::memcpy(disk.vendor_id, "VEND", 5);
    std::memcpy(disk.product_id, "PROD", 5);
    std::memcpy(disk.serial_no, "SER", 4);
    std::memcpy(disk.part_no, "PN", 3);
    std::memcpy(disk.disk_type, "FC", 3);
    std::memcpy(disk.primary_defects, "1", 2);
    std::memcpy(disk.grown_defects, "2", 2);
    T_ZUB_DISCOVER_DATA t{};
    t.number_of_dirs = 2;
    t.dir_data = dirs;
    t.number_of_disks = 1;
    t.disk_data = &disk;
    // Starts at 1 so that the 0 expected at the end must have been set by the print.
    int rc = 1;
    const std::string want =
        std::string(kHead) + "Estimated memory use.........: 240 bytes\n" +
        "\n### ZELM DATA ###\nA Null pointer for zelm_data was provided\n"
        "\n### DIR DATA ###\n"
        "discover_data->number_of_dirs=2\n"
        "   _###.__Dir___Raw__Type___LoopID-0/1__\n"
        "      0.   0@     0    2       0/  0\n"
        "      1.   1B    17   10       5/126\n"
        "\n### DISK DATA ###\n"
        "discover_data->number_of_disks=1\n"
        " __###._______Dir____Port_Lun____ConfigCap____ActualCap_______UsedBlks___BlkSize__DiskRPM__DiskBESpeed__"
        "PhyGrp____________SCSICode___________________"
        "VendorId________________ProductId_______________Serial#____________Part#________DiskType___PrimDefects___"
        "GrownDefects__Flgs__#Logicals\n"
        "     0.    1A     1   c    3  100 90   8       512     15000         0          0           S1"
        "   VEND       PROD      SER   PN   FC           1      2           16         4\n"
        "\n    PROD   \n"
        "done\n";
    EXPECT_EQ(printed(&t, &rc), want);
    EXPECT_EQ(rc, 0);
}

TEST(DiscoverPrint, ArrayPartByteForByte)
{
    zub_discover_model_data m{};
    std::memcpy(m.zelm_serial_number, "000190100123", 13);
    m.ucode_minor_level = 0x3;
    m.impl_crc = 0xAB;
    m.ucode_date = 0x12;
    m.tarvik_version = 0x0102;
    // Nineteen is one more than fits on a line of output, so the line break falls inside the list
    // and a single fix is left for the second line.
    zub_discover_fix fixes[19] = {};
    for (int i = 0; i < 19; ++i)
        fixes[i].fix = static_cast<uint32_t>(100 + i);
    zub_discover_syren_data sy{};
    sy.num_of_fixes = 19;
    sy.fixes = fixes;
    zub_discover_zelm_data z{};
    z.ucode_major_level = 0x5773;
    z.model_data = &m;
    z.syren_data = &sy;
    zub_discover_status st{};
    T_ZUB_DISCOVER_DATA t{};
    t.zelm_data = &z;
    t.discover_status = &st;
    std::string fixes_text = "Ucode Fixes.......";
    for (int i = 0; i < 19; ++i) {
        char b[16];
        std::snprintf(b, sizeof b, "%6d", 100 + i);
        fixes_text += b;
        // The break comes after the eighteenth fix, index 17. No break follows the nineteenth, so
        // the raw fix count continues on the same line in the expected text.
        if (i == 17)
            fixes_text += "\n";
    }
    // The estimate adds up the sizes of the parts that are present; its last term is 19 fixes of 8
    // bytes, and the total is 560. A structure that changes size changes this sum.
    const std::string want = std::string(kHead) + "Estimated memory use.........: " +
                             std::to_string(88 + 216 + 48 + 32 + 24 + 8 * 19) + " bytes\n" +
                             "\n### ZELM DATA ###\n"
                             "ucode_major_level............: 5773\n"
                             "zelm_serial_number...........: <000190100123>\n"
                             "ucode_minor_level............: 03\n"
                             "impl_crc.....................: 000000ab\n"
                             "ucode_date...................: 00000012\n"
                             "tarvik_version              : 0102\n"
                             "Ucode Fixes Count............: 19\n" +
                             fixes_text +
                             "Ucode Raw Fixes Count............: 0\n"
                             "\n### DIR DATA ###\nA Null pointer for dir_data was provided\n"
                             "\n### DISK DATA ###\nA Null pointer for disk_data was provided\n"
                             "done\n";
    int rc = 1;
    EXPECT_EQ(printed(&t, &rc), want);
}

} // namespace
