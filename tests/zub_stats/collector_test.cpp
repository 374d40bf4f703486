// The statistics collector against a scripted array: the commands each
// microcode level sends, the entries it copies from the records, the one
// retry of the device query, and the release after a failed step.
#include "stats_fake_array.h"

namespace {

using namespace statstest;

// Identifies one command the way the plans compare it. Equality covers all three fields, so
// comparing two vectors of these also checks the order and the number of commands sent.
struct Sent {
    uint16_t code;
    uint8_t sub, sf;
    bool operator==(const Sent &o) const { return code == o.code && sub == o.sub && sf == o.sf; }
};
// Lets a failed plan comparison print readable commands instead of raw bytes. The casts to int are
// needed because a uint8_t would be streamed as a character.
std::ostream &operator<<(std::ostream &os, const Sent &s)
{
    return os << std::hex << "{0x" << s.code << ", 0x" << int(s.sub) << ", " << int(s.sf) << "}";
}
constexpr uint16_t C = 0x0187, T = 0x920B;

// What reached the array, without the daemon hand-offs.
std::vector<Sent> sent(const EngineProbe &e)
{
    // Order of arrival is kept, since the plans compare by position; only calls whose engine is
    // kDaemon are left out.
    std::vector<Sent> v;
    for (const auto &c : e.calls)
        if (c.engine != kDaemon)
            v.push_back({c.p.syscall_id, c.p.sys_f6_sub_command, c.p.sys_f6_sub_format});
    return v;
}

// The director type the entries keep for the array's type byte.
uint32_t kept_type(uint8_t t)
{
    // Several array types can share one kept type: 4 and 10 both give 5. A type missing here, such
    // as 6, is expected to be kept as 0.
    static const std::map<uint8_t, uint32_t> m = {{2, 3}, {3, 1}, {4, 5},  {5, 6},  {7, 7}, {8, 9},
                                                  {9, 8}, {10, 5}, {11, 4}, {14, 2}, {17, 10}};
    auto it = m.find(t);
    return it == m.end() ? 0 : it->second;
}

class Collector : public CmdTest {};

// Asks for every part and compares the whole list, so a missing, extra or reordered command fails.
// The order is array, directors, utilisation (0x22), disks, devices, mirrors, replication target.
// The first mask selects the parts: 0x01 array, 0x02 directors, 0x04 disks, 0x08 devices, 0x10
// target.
TEST_F(Collector, EachLevelSendsItsCommandPlan)
{
    // The plans of 0x5772 and 0x5873 differ in two sub-formats only: command 2 uses 1 instead of
    // 2, and command 8 uses 3 instead of 4. Both mix the two command codes, while 0x5874 and
    // 0x5876 send everything by 0x920B.
    struct Case {
        const char *label;
        Discovery d;
        std::vector<Sent> plan;
    } cases[] = {
        {"0x5873: classic records, 0x920B utilisation and replication target",
         Discovery(0x5873),
         {{C, 1, 2}, {C, 2, 2}, {C, 3, 1}, {C, 4, 1}, {C, 5, 2}, {C, 6, 5}, {C, 7, 2}, {C, 11, 1}, {T, 0x22, 0},
          {C, 9, 3}, {C, 8, 4}, {C, 10, 1}, {T, 0x10, 0}, {T, 0x11, 1}, {T, 0x12, 1}, {T, 0x13, 0}}},
        {"0x5876 minor 0x158",
         Discovery(0x5876, 0x158),
         {{T, 0x30, 1}, {T, 0x40, 6}, {T, 0x41, 4}, {T, 0x42, 1}, {T, 0x22, 4}, {T, 0x04, 0}, {T, 0x03, 1},
          {T, 0x50, 0}, {T, 0x10, 1}, {T, 0x11, 2}, {T, 0x12, 2}, {T, 0x13, 3}}},
        {"0x5874 minor 0x239",
         Discovery(0x5874, 0x239),
         {{T, 0x30, 1}, {T, 0x40, 0}, {T, 0x41, 2}, {T, 0x42, 0}, {T, 0x22, 2}, {T, 0x04, 0}, {T, 0x03, 1},
          {T, 0x50, 0}, {T, 0x10, 1}, {T, 0x11, 2}, {T, 0x12, 2}, {T, 0x13, 1}}},
        {"0x5772",
         Discovery(0x5772),
         {{C, 1, 2}, {C, 2, 1}, {C, 3, 1}, {C, 4, 1}, {C, 5, 2}, {C, 6, 5}, {C, 7, 2}, {C, 11, 1}, {T, 0x22, 0},
          {C, 9, 3}, {C, 8, 3}, {C, 10, 1}, {T, 0x10, 0}, {T, 0x11, 1}, {T, 0x12, 1}, {T, 0x13, 0}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A new probe for each case keeps the calls compared below to that one level. The array on
        // top of it is given no lists, yet the collector must return 0 and go through the whole
        // plan.
        EngineProbe e;
        FakeArray a(e);
        auto o = options(dev_.get(), 0x1F, 0xFF, 0x1F);
        Collected s;
        EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &c.d.d, &o), 0);
        EXPECT_EQ(sent(e), c.plan);
    }
}

// Checks the steps at which a sub-format rises. For 0x40, major 0x5875 sends 0 at minor 0x175 and
// 3 at 0x176; 0x5876 at minor 0x157 sends 4, or 5 with feature level 1; 0x5877 sends 6 even at
// minor 0, so a higher major outranks the minor.
TEST_F(Collector, DirectorSubFormatsFollowMajorMinorAndFeatureLevels)
{
    struct Case {
        uint16_t major, minor;
        uint8_t feature;
        std::vector<Sent> plan;
    } cases[] = {
        {0x5874, 0x000, 0, {{T, 0x40, 0}, {T, 0x41, 2}, {T, 0x42, 0}, {T, 0x22, 0}}},
        {0x5875, 0x175, 0, {{T, 0x40, 0}, {T, 0x41, 3}, {T, 0x42, 0}, {T, 0x22, 2}}},
        {0x5875, 0x176, 0, {{T, 0x40, 3}, {T, 0x41, 4}, {T, 0x42, 1}, {T, 0x22, 3}}},
        {0x5875, 0x266, 0, {{T, 0x40, 3}, {T, 0x41, 4}, {T, 0x42, 1}, {T, 0x22, 4}}},
        {0x5876, 0x157, 0, {{T, 0x40, 4}, {T, 0x41, 4}, {T, 0x42, 1}, {T, 0x22, 4}}},
        {0x5876, 0x157, 1, {{T, 0x40, 5}, {T, 0x41, 4}, {T, 0x42, 1}, {T, 0x22, 4}}},
        {0x5877, 0x000, 0, {{T, 0x40, 6}, {T, 0x41, 4}, {T, 0x42, 1}, {T, 0x22, 4}}},
        {0x5771, 0x000, 0, {{C, 2, 1}, {C, 5, 1}, {C, 6, 5}, {C, 7, 2}}},
        {0x5770, 0x000, 0, {{C, 7, 1}}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.major << " " << c.minor << " " << int(c.feature));
        Discovery d(c.major, c.minor, c.feature);
        EngineProbe e;
        FakeArray a(e);
        // The two lowest levels get narrower director masks: 0xD9 clears bits 0x02, 0x04 and 0x20,
        // and 0xC0 keeps only the top two. Five set bits lead to four commands and two set bits to
        // one, so a set bit need not produce a command, and the result is still 0.
        const uint8_t dirs = c.major == 0x5770 ? 0xC0 : c.major == 0x5771 ? 0xD9 : 0xFF;
        auto o = options(dev_.get(), 0x02, dirs, 0);
        Collected s;
        EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
        EXPECT_EQ(sent(e), c.plan);
    }
}

TEST_F(Collector, ReplicationTargetBeforeItsLevelEndsAfterTheEarlierParts)
{
    Discovery d(0x5771);
    EngineProbe e;
    FakeArray a(e);
    // A list entry gives the number of records and the length of each; an optional third value is
    // the result code of the query.
    a.lists[{C, 1}] = {1, 24};
    auto o = options(dev_.get(), 0x11, 0, 0x0F);
    Collected s;
    // The level is refused before any target command goes out, so the array query is the only
    // call. What was collected before the refusal stays readable, and the target part stays null.
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), -2);
    ASSERT_NE(s.s, nullptr);
    EXPECT_NE(s.s->zelm_data, nullptr);
    EXPECT_EQ(s.s->vqlr2_data, nullptr);
    EXPECT_EQ(sent(e).size(), 1u);
}

// Expected values are read from rebuilt wire records at literal offsets, independently of how the
// collector reads them. Where a list has two records the second is mostly the one checked, because
// a wrong stride does not show in record 0.
TEST_F(Collector, EntriesOfThe920BPathComeFromTheirRecordOffsets)
{
    Discovery d(0x5876, 0x158);
    EngineProbe e;
    FakeArray a(e);
    a.lists[{T, 0x30}] = {1, 32};
    // The director lists of 2, 2 and 1 records add up to five, which the utilisation check further
    // down depends on. Commands 0x10 and 0x13 get no list, so the target's device table must come
    // out empty.
    a.lists[{T, 0x40}] = {2, 296};
    a.lists[{T, 0x41}] = {2, 432};
    a.lists[{T, 0x42}] = {1, 256};
    a.lists[{T, 0x22}] = {2, 576};
    a.lists[{T, 0x04}] = {2, 144};
    a.lists[{T, 0x03}] = {2, 304};
    a.lists[{T, 0x50}] = {2, 224};
    a.lists[{T, 0x11}] = {1, 464};
    a.lists[{T, 0x12}] = {1, 80};
    auto o = options(dev_.get(), 0x1F, 0xFF, 0x1F);
    Collected s;
    ASSERT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);

    // wire_record rebuilds one record from the command code, sub-command, record index and record
    // length, so the test needs no saved copy of the reply.
    const bytes z = wire_record(T, 0x30, 0, 32);
    EXPECT_EQ(s.s->zelm_data->reply_sub_header, 0x0A0B0C0Du);
    EXPECT_EQ(s.s->zelm_data->system_max_wp, get_be32(z.data()));
    EXPECT_EQ(s.s->zelm_data->dyn_max_wp_count, get_be32(z.data() + 0x1C));

    const T_ZUB_STATISTICS_DIR_DATA *dd = s.s->dir_data;
    ASSERT_EQ(dd->num_of_be_dirs, 2u);
    ASSERT_EQ(dd->num_of_fe_dirs, 2u);
    ASSERT_EQ(dd->num_of_vql_dirs, 1u);
    EXPECT_EQ(dd->num_of_dirs, 5u);
    const bytes be = wire_record(T, 0x40, 1, 296);
    EXPECT_EQ(dd->be_dir_data[1].dir_num, get_be16(be.data()));
    // The director number takes two bytes in this record, which puts the type at offset 2. In the
    // classic records the number is one byte and the type follows at offset 1.
    EXPECT_EQ(dd->be_dir_data[1].dir_type, kept_type(be[2]));
    EXPECT_EQ(dd->be_dir_data[1].long_miss, get_be64(be.data() + 0x48));
    EXPECT_EQ(dd->be_dir_data[1].kbytes, get_be32(be.data() + 0xB8));
    EXPECT_EQ(dd->be_dir_data[1].be_ext64[4], get_be64(be.data() + 0xA0));
    // This counter is not filled from the 0x40 record, so it must read as zero and not as leftover
    // memory.
    EXPECT_EQ(dd->be_dir_data[1].port_io_count, 0u);
    const bytes fe = wire_record(T, 0x41, 1, 432);
    EXPECT_EQ(dd->fe_dir_data[1].sys_wp, get_be64(fe.data() + 0x58));
    EXPECT_EQ(dd->fe_dir_data[1].task_totals[23], get_be64(fe.data() + 0x118));
    EXPECT_EQ(dd->fe_dir_data[1].avg_task_queue_time[9], get_be32(fe.data() + 0x16C));
    EXPECT_EQ(dd->fe_dir_data[1].fe_ext32[1], get_be32(fe.data() + 0x194));
    const bytes vq = wire_record(T, 0x42, 0, 256);
    EXPECT_EQ(dd->vql_dir_data[0].num_writes, get_be64(vq.data() + 0x40));
    EXPECT_EQ(dd->vql_dir_data[0].vql_dir_ext32, get_be32(vq.data() + 0x04));
    // Utilisation: two records, but never fewer entries than num_of_dirs.
    ASSERT_NE(dd->util_dir_data, nullptr);
    const bytes ut = wire_record(T, 0x22, 1, 576);
    // The entry keeps only the sum of this series: eight 64-bit words from 0x140 to 0x178. The
    // addition is unsigned, so an overflow would wrap and stay well defined.
    uint64_t sum = 0;
    for (int j = 0; j < 8; ++j)
        sum += get_be64(ut.data() + 0x140 + 8 * j);
    EXPECT_EQ(dd->util_dir_data[1].util_series_2_sum, sum);
    EXPECT_EQ(dd->util_dir_data[1].queue_depth_accum_range_over_640, get_be64(ut.data() + 0xE8));
    EXPECT_EQ(dd->util_dir_data[1].util_ext64[3], get_be64(ut.data() + 0x238));
    // Five directors were counted but only two utilisation records came, so entries 2 to 4 must
    // exist and be zero. A loop over this array up to num_of_dirs relies on that.
    EXPECT_EQ(dd->util_dir_data[4].interval_time, 0u);

    ASSERT_EQ(s.s->num_of_disks, 2u);
    const bytes dk = wire_record(T, 0x04, 1, 144);
    EXPECT_EQ(s.s->disk_data[1].phys_num, get_be16(dk.data()));
    EXPECT_EQ(s.s->disk_data[1].dir_num, get_be16(dk.data() + 2));
    EXPECT_EQ(s.s->disk_data[1].interface_id, dk[4]);
    EXPECT_EQ(s.s->disk_data[1].device_id, dk[5]);
    EXPECT_EQ(s.s->disk_data[1].xdwrites, get_be64(dk.data() + 0x60));
    EXPECT_EQ(s.s->disk_data[1].accum_queue_depth, get_be32(dk.data() + 0x80));

    const T_ZUB_STATISTICS_DEVICE_DATA *dv = s.s->device_data;
    ASSERT_EQ(dv->num_of_devices, 2u);
    const bytes de = wire_record(T, 0x03, 1, 304);
    EXPECT_EQ(dv->devices[1].dev_num, get_be32(de.data()));
    EXPECT_EQ(dv->devices[1].defer_writes, get_be32(de.data() + 0x20));
    EXPECT_EQ(dv->devices[1].seq_write_hits, get_be64(de.data() + 0x128));
    // One 224-byte record covers four mirrors of 56 bytes each. Mirror 3 begins at 3 * 56 = 168 =
    // 0xA8, and for device 1 it lands in entry 4 * 1 + 3 = 7.
    const bytes mi = wire_record(T, 0x50, 1, 224);
    EXPECT_EQ(dv->mirrors[4 + 3].dev_num, get_be32(mi.data() + 0xA8));
    EXPECT_EQ(dv->mirrors[4 + 3].mirror_num, mi[0xAC]);
    EXPECT_EQ(dv->mirrors[4 + 3].prefetched_tracks_used, get_be64(mi.data() + 0xA8 + 0x30));

    const T_ZUB_STATISTICS_VQLR2_DATA *v = s.s->vqlr2_data;
    EXPECT_EQ(v->num_of_devices, 0u);
    EXPECT_EQ(v->devices, nullptr);
    ASSERT_EQ(v->num_of_groups, 1u);
    const bytes gr = wire_record(T, 0x11, 0, 464);
    EXPECT_EQ(v->groups[0].cycle_number, gr[3]);
    EXPECT_EQ(v->groups[0].bytes_read, get_be64(gr.data() + 0x1A0));
    // The elements are four bytes wide, so element 19 lies 19 * 4 = 76 bytes after the start at
    // 0x148.
    EXPECT_EQ(v->groups[0].snow_cycle_time[19], get_be32(gr.data() + 0x148 + 76));
    const bytes ln = wire_record(T, 0x12, 0, 80);
    EXPECT_EQ(v->links[0].syscalls_count, get_be32(ln.data() + 0x14));
    EXPECT_EQ(v->links[0].accum_io_service_time, get_be64(ln.data() + 0x18));
}

// by_level takes the value for the newer build level first and the one for the earlier level
// second. A get_be read stands for a converted counter, an h32 or h64 read for bytes left in wire
// order.
TEST_F(Collector, EntriesOfTheClassicPathComeFromTheirRecordOffsets)
{
    Discovery d(0x5873);
    EngineProbe e;
    FakeArray a(e);
    a.lists[{C, 1}] = {1, 24};
    a.lists[{C, 2}] = {2, 256};
    a.lists[{C, 3}] = {1, 256};
    a.lists[{C, 9}] = {2, 128};
    a.lists[{C, 8}] = {2, 256};
    a.lists[{C, 10}] = {1, 128};
    auto o = options(dev_.get(), 0x0F, 0x03, 0x10);
    Collected s;
    ASSERT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);

    // The earlier records convert fewer counters: the entries of the others
    // hold the bytes as they came, and the sub-header arrives big-endian.
    const bytes z = wire_record(C, 1, 0, 24);
    EXPECT_EQ(s.s->zelm_data->num_vwp_slots, by_level(get_be32(z.data() + 0x14), h32(z.data() + 0x14)));
    // The classic array record is only 24 bytes long and ends with the word at 0x14. A counter it
    // does not supply stays zero.
    EXPECT_EQ(s.s->zelm_data->da_max_wp, 0u);
    EXPECT_EQ(s.s->zelm_data->reply_sub_header, by_level(0x0A0B0C0Du, 0x0D0C0B0Au)) << "kept as the query left it";

    const T_ZUB_STATISTICS_DIR_DATA *dd = s.s->dir_data;
    ASSERT_EQ(dd->num_of_fe_dirs, 3u) << "type 3 appended behind type 2";
    EXPECT_EQ(dd->num_of_dirs, 3u);
    const bytes t2 = wire_record(C, 2, 1, 256), t3 = wire_record(C, 3, 0, 256);
    EXPECT_EQ(dd->fe_dir_data[1].dir_num, t2[0]);
    EXPECT_EQ(dd->fe_dir_data[1].dir_type, kept_type(t2[1]));
    EXPECT_EQ(dd->fe_dir_data[1].dev_wp, get_be32(t2.data() + 0x1C));
    EXPECT_EQ(dd->fe_dir_data[1].thru_port1, by_level(get_be64(t2.data() + 0x30), h64(t2.data() + 0x30)));
    // Offsets depend on the director type: dev_wp lies at 0x1C in a type 2 record and at 0x2C in a
    // type 3 record. Entry 2 is the first of type 3, because two type 2 records precede it.
    EXPECT_EQ(dd->fe_dir_data[2].dev_wp, get_be32(t3.data() + 0x2C));
    EXPECT_EQ(dd->fe_dir_data[2].sys_wp, get_be32(t3.data() + 0x28));

    const bytes dk = wire_record(C, 9, 1, 128);
    // One byte here, whereas the 0x920B disk record holds a 16-bit director number at the same
    // offset.
    EXPECT_EQ(s.s->disk_data[1].dir_num, dk[2]);
    EXPECT_EQ(s.s->disk_data[1].total_commands, get_be32(dk.data() + 0x08));
    EXPECT_EQ(s.s->disk_data[1].accum_idle_time, by_level(get_be32(dk.data() + 0x54), h32(dk.data() + 0x54)));

    const bytes de = wire_record(C, 8, 1, 256);
    const T_ZUB_STATISTICS_DEVICE &x = s.s->device_data->devices[1];
    EXPECT_EQ(x.dev_num, get_be16(de.data()));
    EXPECT_EQ(x.num_rw_hits, get_be32(de.data() + 0x28));
    // The newer level takes the word at 0x44 as the high half, the earlier level the word at 0x40.
    // With 1 at 0x40 and 2 at 0x44, the newer result is 0x0000000200000001 and the earlier one
    // 0x0000000100000002.
    EXPECT_EQ(x.read_time, by_level((uint64_t(get_be32(de.data() + 0x44)) << 32) | get_be32(de.data() + 0x40),
                                    get_be64(de.data() + 0x40)));
    // Only 32 bits arrive in the classic record and are widened; the 0x920B record fills the same
    // field from 64 bits.
    EXPECT_EQ(x.seq_write_hits, by_level(get_be32(de.data() + 0xDC), h32(de.data() + 0xDC)));
    // One mirror record, but never fewer groups than devices.
    const bytes mi = wire_record(C, 10, 0, 128);
    ASSERT_NE(s.s->device_data->mirrors, nullptr);
    // A classic mirror record is 128 bytes for four mirrors, 32 each, so mirror 2 starts at byte
    // 64.
    EXPECT_EQ(s.s->device_data->mirrors[2].mirror_num, mi[64 + 2]);
    EXPECT_EQ(s.s->device_data->mirrors[2].read_requests, get_be32(mi.data() + 64 + 4));
    // Two devices need 2 * 4 = 8 mirror entries, and the single record fills the first four. Entry
    // 7 is the last one and must be zero.
    EXPECT_EQ(s.s->device_data->mirrors[7].dev_num, 0u);
}

TEST_F(Collector, DeviceQueryRetriesOnceWithTwiceTheBuffer)
{
    Discovery d(0x5874, 0, 0, 10);
    // The buffer is sized for the ten discovered devices plus 100 spare records of 256 bytes: 110
    // * 256 = 28160. The retry must therefore ask for 56320.
    const uint32_t len = (10 + 100) * 256;
    {
        EngineProbe e;
        FakeArray a(e);
        // Codes listed here answer the first calls in turn, so the first query gets -8 and the
        // second is served from the list.
        a.first_rcs[{T, 0x03}] = {-8};
        a.lists[{T, 0x03}] = {3, 304};
        auto o = options(dev_.get(), 0x08, 0, 0);
        Collected s;
        EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
        EXPECT_EQ(a.buffer_sizes, (std::vector<uint32_t>{len, 2 * len}));
        EXPECT_EQ(s.s->device_data->num_of_devices, 3u);
        // The count sent is the largest 24-bit value, so it is the buffer and not the count that
        // limits the reply.
        EXPECT_EQ(e.calls[0].p.entry_count, 0xFFFFFFu);
    }
    {
        EngineProbe e;
        FakeArray a(e);
        a.first_rcs[{T, 0x03}] = {-8, -8};
        // Mirrors are requested as well, so that a call count of two proves the step ended before
        // their query.
        auto o = options(dev_.get(), 0x08, 0, 0x10);
        Collected s;
        EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), -8);
        EXPECT_EQ(e.calls.size(), 2u) << "no third try, no mirror query";
        // The device part itself was allocated before the query failed, so it can be read, with a
        // count of zero.
        EXPECT_EQ(s.s->device_data->num_of_devices, 0u);
    }
}

// Zero records is a normal result: the counts are 0, the arrays are null and the call succeeds. An
// empty device list does not cancel the mirror query, which is still the last command sent.
TEST_F(Collector, NoRecordsLeaveNoArraysAndMirrorsAreStillAskedFor)
{
    Discovery d(0x5874);
    EngineProbe e;
    FakeArray a(e);
    auto o = options(dev_.get(), 0x0C, 0, 0x10);
    Collected s;
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    EXPECT_EQ(s.s->num_of_disks, 0u);
    EXPECT_EQ(s.s->disk_data, nullptr);
    EXPECT_EQ(s.s->device_data->devices, nullptr);
    EXPECT_EQ(sent(e).back(), (Sent{T, 0x50, 0}));
}

TEST_F(Collector, RecordCountsPastTheBytesDeliveredAreCutToWholeRecords)
{
    Discovery d(0x5874);
    EngineProbe e;
    // The answer is scripted by hand because the count and the delivered length must contradict
    // each other.
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->number_of_records = 1000000; // far more than arrived
        r->bytes_per_record = 144;
        // 3 * 144 + 100 = 532 bytes hold three whole records; the last 100 bytes are dropped.
        // Trusting the count instead would make the copy read far past the reply.
        r->ext_data_length = 144 * 3 + 100;
        return 0;
    };
    auto o = options(dev_.get(), 0x04, 0, 0);
    Collected s;
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    EXPECT_EQ(s.s->num_of_disks, 3u);
}

TEST_F(Collector, ArgumentsAndTheEmptyRecord)
{
    Discovery d(0x5874);
    auto o = options(dev_.get(), 0, 0, 0);
    Collected s;
    // Missing options have their own code, -105, while a missing discovery result or output
    // address gives -100. In the first case the output pointer stays null.
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, nullptr), -105);
    EXPECT_EQ(s.s, nullptr);
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, nullptr, &o), -100);
    EXPECT_EQ(ZUB_StatisticsCollector(nullptr, &d.d, &o), -100);
    EngineProbe e;
    // With no part selected the call still creates the record and its status block, and sends
    // nothing.
    EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
    ASSERT_NE(s.s, nullptr);
    EXPECT_NE(s.s->status_block, nullptr);
    EXPECT_EQ(s.s->zelm_data, nullptr);
    EXPECT_TRUE(e.calls.empty());
    // A discovery result without its array data fails the steps that need it.
    zub_discover_data bare{};
    Collected t;
    auto arr = options(dev_.get(), 0x01, 0, 0);
    EXPECT_EQ(ZUB_StatisticsCollector(&t.s, &bare, &arr), -100);
    Discovery no_detail(0x5874);
    no_detail.zelm.detailed_data = nullptr;
    Collected u;
    auto devs = options(dev_.get(), 0x08, 0, 0);
    // The device part is created before the discovery detail is looked up, so it is present even
    // though the step fails with -100.
    EXPECT_EQ(ZUB_StatisticsCollector(&u.s, &no_detail.d, &devs), -100);
    EXPECT_NE(u.s->device_data, nullptr);
}

TEST_F(Collector, FreeReleasesWhatAFailedCallLeftAndNullsThePointer)
{
    Discovery d(0x5876, 0x158);
    EngineProbe e;
    FakeArray a(e);
    a.lists[{T, 0x30}] = {1, 32};
    a.lists[{T, 0x40}] = {2, 296};
    a.lists[{T, 0x22}] = {3, 576};
    a.lists[{T, 0x04}] = {2, 144};
    // The device query fails with -5 although its list names two records. Array, directors and
    // disks come before it and the target after it, which gives the half-filled record examined
    // below.
    a.lists[{T, 0x03}] = {2, 304, -5};
    auto o = options(dev_.get(), 0x1F, 0x90, 0x1F);
    // A plain pointer, because this test calls the release itself and checks what it does to the
    // pointer.
    T_ZUB_STATISTICS_DATA *s = nullptr;
    EXPECT_EQ(ZUB_StatisticsCollector(&s, &d.d, &o), -5);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->dir_data->util_dir_data, nullptr);
    EXPECT_NE(s->disk_data, nullptr);
    EXPECT_NE(s->device_data, nullptr);
    // The part exists but its array does not, so the release has to cope with null members at each
    // depth.
    EXPECT_EQ(s->device_data->devices, nullptr);
    EXPECT_EQ(s->vqlr2_data, nullptr);
    EXPECT_EQ(ZUB_StatisticsFree(&s), 0); // the leak check sees anything left
    EXPECT_EQ(s, nullptr);
    // Releasing twice is allowed, since the first call set the pointer to null; a null address is
    // accepted too.
    EXPECT_EQ(ZUB_StatisticsFree(&s), 0);
    EXPECT_EQ(ZUB_StatisticsFree(nullptr), 0);
}

TEST_F(Collector, AllocationFailuresAnswerTheStepsCodes)
{
    Discovery d(0x5874);
    EngineProbe e;
    {
        auto o = options(dev_.get(), 0, 0, 0);
        // Nothing could be created, so the caller gets -101 and a null pointer and has nothing to
        // release.
        AllocFailsAt fail(1);
        T_ZUB_STATISTICS_DATA *s = nullptr;
        EXPECT_EQ(ZUB_StatisticsCollector(&s, &d.d, &o), -101);
        EXPECT_EQ(s, nullptr);
    }
    {
        auto o = options(dev_.get(), 0x01, 0, 0);
        // A later allocation failure returns the code of its step, here -1, and leaves the record
        // in place without the array part.
        AllocFailsAt fail(3); // record, status block, then the array part
        Collected s;
        EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), -1);
        EXPECT_EQ(s.s->zelm_data, nullptr);
    }
}

} // namespace

namespace {

TEST_F(Collector, RequestsCarryTheRoute)
{
    // The hop list is passed on for 2 and 7 hops. With 8 hops, or with none, the request goes out
    // with length 0 and a null list, and the call still succeeds.
    struct Case {
        uint8_t hops, locking;
        bool hop_list;
    } cases[] = {{2, 0, true}, {7, 1, true}, {8, 1, false}, {0, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.hops));
        Discovery d(0x5874);
        EngineProbe e;
        auto o = options(dev_.get(), 0x01, 0, 0);
        o.route.remote = 1;
        o.route.vql_group_number = 5;
        o.route.hop_count = c.hops;
        // Each hop gets a value of its own, 0x70 plus its index, so the last hop reads 0x71 for
        // two hops and 0x76 for seven.
        for (int i = 0; i < 8; ++i)
            o.route.hop_list[i] = static_cast<unsigned char>(0x70 + i);
        std::memcpy(o.route.access_id, "ACCESS-ID-12", 12);
        o.route.access_tag = 0x1234;
        o.route.use_syscall_device_locking = c.locking;
        o.route.sysc_qc_status_bits = 0x11;
        o.route.sysc_qc_status_value = 0x22;
        o.route.broker_context = 0x99;
        Collected s;
        EXPECT_EQ(ZUB_StatisticsCollector(&s.s, &d.d, &o), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &sc = e.calls[0];
        // The request field has the opposite sense of the option: locking 0 sets the disable flag,
        // and 1 clears it.
        EXPECT_EQ(sc.p.disable_host_dev_lock_f, c.locking == 0 ? 1 : 0);
        EXPECT_EQ(sc.p.remote_syscall_f, 1);
        EXPECT_EQ(sc.p.vql_group_number, 5);
        EXPECT_EQ(std::memcmp(sc.p.access_id, "ACCESS-ID-12", 12), 0);
        EXPECT_EQ(sc.p.access_tag, 0x1234u);
        EXPECT_EQ(sc.p.sysc_qc_status_bits, 0x11u);
        EXPECT_EQ(sc.p.sysc_qc_status_value, 0x22u);
        if (c.hop_list) {
            EXPECT_EQ(sc.p.vql_hop_list_length, c.hops);
#if ZUB_EARLIER_LEVEL // the earlier request block has no buffer of its own: the route's list goes
            // Here the request points straight into the caller's options, so these must outlive
            // the call.
            EXPECT_EQ(sc.p.vql_hop_list_p, o.route.hop_list);
            EXPECT_EQ(sc.p.vql_hop_list_p[c.hops - 1], 0x70 + c.hops - 1);
#else
            // The list must be the buffer inside the very block that was sent. A request that is
            // copied needs this pointer set again, or it would refer to the old block.
            EXPECT_EQ(sc.p.vql_hop_list_p, sc.where->vql_buff);
            EXPECT_EQ(sc.p.vql_buff[c.hops - 1], 0x70 + c.hops - 1);
#endif
        } else {
            EXPECT_EQ(sc.p.vql_hop_list_length, 0);
            EXPECT_EQ(sc.p.vql_hop_list_p, nullptr);
        }
    }
}

} // namespace
