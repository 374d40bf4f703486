// Disk statistics (the "getdisk" pass and, on older arrays, the queue-length
// pass) and SP port statistics with their parser: command texts, parser
// tables in memory and through a stream, hostile output, and whole runs
// through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "cil_test_common.h"
#include "fake_cli.h"
#include "oracle.h"
#include "zub_capture.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjovan_stat_disk_internal.h"

namespace {

// The value of a counter that the CLI prints as "N/A", which keeps it apart from a true 0.
constexpr uint64_t kOnes = ~0ull;

using Block = inqsupport::CilBlock<7, 31, 0x72000>;

using ciltest::Zone;

// Builds the expected id with one byte each for enclosure and disk and the bus above them: bus 2,
// enclosure 1, disk 4 gives 0x020104. Enclosure and disk must stay below 256, or they would run
// into the next part.
int32_t disk_id(uint32_t bus, uint32_t enclosure, uint32_t disk)
{
    return static_cast<int32_t>(bus << 16 | enclosure << 8 | disk);
}
// The id of a disk named by bank letter and slot. Each bank takes 12 numbers, so B3 is 12 + 3 =
// 15, and with bus 1 and enclosure 2 the id is 0x0101020F. The bit at 0x01000000 keeps it apart
// from a plain disk 15 in the same place. The bank must be a capital letter.
int32_t bank_slot_id(uint32_t bus, uint32_t enclosure, char bank, uint32_t slot)
{
    return static_cast<int32_t>(0x01000000u | bus << 16 | enclosure << 8 |
                                (static_cast<uint32_t>(bank - 'A') * 12 + slot));
}

// Runs the disk parser on text in memory (mode 1) or through a stream (mode 0). The text is passed
// by value, so the parser gets a writable copy that is gone after the call. The caller releases
// the records. The return code and status are separate: reading can end early with a status while
// the call returns 0.
int parse(std::string text, bool stream, T_ZUB_CIL_DISK_STAT **recs, int32_t *count, int *status)
{
    Block b;
    if (!stream)
        return zub::cil::parse_disk_stat(&b.c, &text[0], nullptr, 1, recs, count, status);
    // The size leaves out the terminating NUL, so the stream ends right after the last line.
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = zub::cil::parse_disk_stat(&b.c, nullptr, f, 0, recs, count, status);
    std::fclose(f);
    return rc;
}

// The part every disk command starts with; the tests append the switches that depend on CLI and
// array.
const char kBaseCmd[] = "getdisk -state -rds -wrts -read -write -rr -wr -bytrd -bytwrt -ti -bndcrs";

TEST(DiskStatCommand, SwitchesAtEachThreshold)
{
    // Fixes the zone for the test, so that the offset in the last case is 0 on any machine.
    Zone utc("UTC0");
    const std::string ticks = " -busyticks -idleticks";
    const std::string spin = " -spinstats";
    const std::string queue = " -arrivalswithnonzeroqueue -highsumofseeks -que";
    // Each group of switches has its own limit. The ticks depend on the CLI (6.16), the spin
    // statistics on the array (0x61D00), and the queue switches on the array at 0x72000. The
    // fourth case shows that they are independent: CLI 6.15 on 0x61D00 gets -spinstats without the
    // ticks.
    struct Case {
        const char *cli;
        uint32_t rev;
        int iface; // 2 lets the GMT switch through
        std::string want;
    } cases[] = {
        {"6.15", 0x61CFF, 0, kBaseCmd},
        {"6.16", 0x61CFF, 0, kBaseCmd + ticks},
        {"6.16", 0x61D00, 0, kBaseCmd + ticks + spin},
        {"6.15", 0x61D00, 0, kBaseCmd + spin},
        {"7.31", 0x71FFF, 0, kBaseCmd + ticks + spin},
        {"7.31", 0x72000, 0, kBaseCmd + ticks + spin + queue},
        {"7.31", 0x72000, 2, kBaseCmd + ticks + spin + queue + " -GMTOFF 0"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.want);
        // Revision first, then CLI version.
        Block b(k.rev, k.cli);
        b.c.interface_mask = k.iface;
        EXPECT_EQ(k.want, zub::cil::disk_stat_command(&b.c));
    }
}

// The counters of the first disk run from 11 to 28 in the order of the lines, so each field is
// known by its number. The second disk is named by bank and slot and holds the "N/A" forms. The
// two disks spell the stripe crossing label differently, and both spellings must be read.
const char kTwoDisks[] = "Bus 0 Enclosure 0 Disk 3\n"
                         "State: Enabled\n"
                         "Read Requests: 11\n"
                         "Write Requests: 12\n"
                         "Number of Reads: 13\n"
                         "Number of Writes: 14\n"
                         "Read Retries: 15\n"
                         "Write Retries: 16\n"
                         "Kbytes Read: 17\n"
                         "Kbytes Written: 18\n"
                         "Request Service Time: 19\n"
                         "Stripe Boundry Crossing: 20\n"
                         "Busy Ticks: 21\n"
                         "Idle Ticks: 22\n"
                         "Arrivals with Nonzero Queue: 23\n"
                         "High Sum of Seeks: 24\n"
                         "Queue Length: 25\n"
                         "Current Power Savings Log Timestamp: N/A\n"
                         "Spinning Ticks: 26\n"
                         "Standby Ticks: 27\n"
                         "Number of Spin Ups: 28\n"
                         "Bus 1 Enclosure 2 Disk B3\n"
                         "State: Hot Spare Ready\n"
                         "Read Requests: N/A\n"
                         "Stripe Boundary Crossing: 5\n"
                         "Spinning Ticks: N/A\n"
                         "Queue Length: N/A\n";

TEST(DiskStatParser, FieldsInOrderAndBothForms)
{
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "memory");
        T_ZUB_CIL_DISK_STAT *r = nullptr;
        // Count and status start at values the test doesn't expect, so a parser that left them
        // alone would be noticed.
        int32_t n = -1;
        int status = 1;
        ASSERT_EQ(0, parse(kTwoDisks, stream, &r, &n, &status));
        EXPECT_EQ(0, status);
        ASSERT_EQ(2, n);
        EXPECT_EQ(disk_id(0, 0, 3), r[0].disk_id);
        // The fields are listed in the order of the lines in kTwoDisks, so entry i must be 11 + i:
        // read_requests is 11 at index 0 and spin_ups is 28 at index 17. A new counter has to be
        // added at the same place in both.
        const uint64_t want[] = {r[0].read_requests,  r[0].write_requests, r[0].reads,
                                 r[0].writes,         r[0].read_retries,   r[0].write_retries,
                                 r[0].kbytes_read,    r[0].kbytes_written, r[0].service_time,
                                 r[0].stripe_crossings, r[0].busy_ticks,   r[0].idle_ticks,
                                 r[0].nonzero_queue_arrivals, r[0].high_sum_of_seeks, r[0].queue_length,
                                 r[0].spinning_ticks, r[0].standby_ticks,  r[0].spin_ups};
        for (uint64_t i = 0; i < 18; ++i)
            EXPECT_EQ(11 + i, want[i]) << "counter " << i;
        // A time stamp of "N/A" is no error; the time is simply 0.
        EXPECT_EQ(0, r[0].power_log_time);
        // A disk named by bank and slot; "N/A" is all ones in a counter, 0 in ticks.
        EXPECT_EQ(bank_slot_id(1, 2, 'B', 3), r[1].disk_id);
        EXPECT_EQ(kOnes, r[1].read_requests);
        // This 5 comes from the line spelled "Boundary"; the 20 of the first disk came from
        // "Boundry".
        EXPECT_EQ(5u, r[1].stripe_crossings);
        EXPECT_EQ(0u, r[1].spinning_ticks);
        // The queue length goes with the ticks: "N/A" gives 0 here, not all ones.
        EXPECT_EQ(0u, r[1].queue_length);
        ZUB_CilFreeMemory(r);
    }
}

TEST(DiskStatParser, EdgesAndMessages)
{
    // A disk line that doesn't scan is reported in status, not in rc: the first record and the one
    // begun by the bad line stay, and Disk 2 after it isn't read. A record without a State line is
    // expected with id 0, even for Disk 1 in the case of the later conversion. There a good number
    // after a bad one also clears the error, so -112 comes back only when no good conversion
    // follows. Message lines drop the records read before them.
    struct Case {
        const char *what;
        std::string text;
        int rc;
        int status;
        std::vector<int32_t> ids; // when rc is 0
    } cases[] = {
        {"an empty slot is dropped",
         "Bus 0 Enclosure 0 Disk 0\nState: Empty\nRead Requests: 9\nBus 0 Enclosure 0 Disk 1\nState: Enabled\n", 0, 0,
         {disk_id(0, 0, 1)}},
        {"lines before the first disk go nowhere", "Read Requests: 9\nState: Enabled\nBus 2 Enclosure 1 Disk 4\n"
                                                   "State: Enabled\n",
         0, 0, {disk_id(2, 1, 4)}},
        {"a disk line that does not scan ends the reading, records kept",
         "Bus 0 Enclosure 0 Disk 1\nState: Enabled\nBus zero\nBus 0 Enclosure 0 Disk 2\n", 0, -16118, {disk_id(0, 0, 1), 0}},
        {"a time stamp that is no date", "Bus 0 Enclosure 0 Disk 1\nCurrent Power Savings Log Timestamp: soon\n", -16027,
         0, {}},
        {"a counter that is no number", "Bus 0 Enclosure 0 Disk 1\nRead Retries: many\n", -112, 0, {}},
        {"a later conversion clears it", "Bus 0 Enclosure 0 Disk 1\nRead Retries: many\nWrite Retries: 1\n", 0, 0, {0}},
        {"disk names", "For valid disk names, please refer to Tambrel CLI\n", -16070, 0, {}},
        {"naming", "Invalid disk naming convention\n", -16070, 0, {}},
        {"enclosure", "An enclosure containing one or more of the disks is not present\n", -16080, 0, {}},
        {"RAID group", "This disk does not belong to a RAIDGroup\n", -16118, 0, {}},
        {"no access", "Cannot access device\n", -16071, 0, {}},
        {"SP not found", "Bus 0 Enclosure 0 Disk 1\nSP not found\n", -16077, 0, {}},
        {"a common error line", "Bus 0 Enclosure 0 Disk 1\nError: something broke\n", -16027, 0, {}},
        {"no output: no disks", "", 0, 0, {}},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_DISK_STAT *r = nullptr;
            // On failure the parser must leave the count alone, so -1 is expected back. On success
            // it is overwritten, with 0 for empty output.
            int32_t n = -1;
            int status = 0;
            EXPECT_EQ(k.rc, parse(k.text, stream, &r, &n, &status));
            EXPECT_EQ(k.status, status);
            if (k.rc != 0) {
                EXPECT_EQ(nullptr, r);
                EXPECT_EQ(-1, n);
                continue;
            }
            // An ASSERT, since the loop below reads one record for each expected id.
            ASSERT_EQ(static_cast<int32_t>(k.ids.size()), n);
            for (size_t i = 0; i < k.ids.size(); ++i)
                EXPECT_EQ(k.ids[i], r[i].disk_id);
            ZUB_CilFreeMemory(r);
        }
    }
}

TEST(DiskStatParser, HostileDiskNamesStayInTheirArea)
{
    // A name of more than four characters is cut at four, never written past.
    const std::string text = "Bus 0 Enclosure 0 Disk ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\nState: Enabled\n"
                             "Bus 0 Enclosure 0 Disk A1\nState: Enabled\n";
    T_ZUB_CIL_DISK_STAT *r = nullptr;
    int32_t n = 0;
    int status = 0;
    ASSERT_EQ(0, parse(text, false, &r, &n, &status));
    ASSERT_EQ(2, n);
    // The long name gives a record with the bad id and doesn't end the reading. The next disk, A1,
    // is still decoded, as 0x01000001.
    EXPECT_EQ(static_cast<int32_t>(ZUB_CIL_DISK_BAD_ID), r[0].disk_id);
    EXPECT_EQ(bank_slot_id(0, 0, 'A', 1), r[1].disk_id);
    ZUB_CilFreeMemory(r);
}

// Works out the expected time with Python, apart from the code under test. The summer time flag is
// that of the present moment, not of the given date. In the CET zone a run in winter therefore
// takes 10:20:30 in July as standard time, which is 09:20:30 UTC; a run in summer gives 08:20:30
// UTC. The parser has to agree in both seasons.
int64_t python_mktime(const char *tz, int y, int mo, int d, int h, int mi, int s)
{
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "TZ='%s' python3 -c 'import time; t=time.localtime(); "
                  "print(int(time.mktime((%d,%d,%d,%d,%d,%d,0,0,t.tm_isdst))))'",
                  tz, y, mo, d, h, mi, s);
    // Reading stops at the line end after the number; empty output would give 0.
    return std::strtoll(inqsupport::oracle_output(cmd).c_str(), nullptr, 10);
}

TEST(DiskStatParser, PowerSavingsTimeAsLocalTime)
{
    // A missing tool fails the test, so the comparison can't be left out unnoticed.
    if (!inqsupport::have_tool("python3"))
        FAIL() << "python3 is missing (scripts/setup installs it)";
    // The second zone lies an hour east of UTC and has summer time from the last Sunday in March
    // to the last Sunday in October. UTC alone wouldn't show a mistake in the summer time flag.
    for (const char *tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(tz);
        Zone z(tz);
        T_ZUB_CIL_DISK_STAT *r = nullptr;
        int32_t n = 0;
        int status = 0;
        // One date in summer and one in winter, so that one of them differs from the present
        // season. The two-digit years 09 and 10 stand for 2009 and 2010.
        ASSERT_EQ(0, parse("Bus 0 Enclosure 0 Disk 1\nCurrent Power Savings Log Timestamp: 07/14/09 10:20:30\n"
                           "Bus 0 Enclosure 0 Disk 2\nCurrent Power Savings Log Timestamp: 01/02/10 03:04:05\n",
                           false, &r, &n, &status));
        ASSERT_EQ(2, n);
        EXPECT_EQ(python_mktime(tz, 2009, 7, 14, 10, 20, 30), r[0].power_log_time);
        EXPECT_EQ(python_mktime(tz, 2010, 1, 2, 3, 4, 5), r[1].power_log_time);
        ZUB_CilFreeMemory(r);
    }
}

TEST(DiskStatQueues, AppliedOnlyToPlainLunsOfKnownDisks)
{
    // Disk lines are held back until the LUN's meta state is known: "NO" writes their lengths to
    // the records and "YES" drops them. If "NO" comes first, it is used up by the next disk line,
    // so disk 1 gets 4 and disk 2 keeps its old value. A new LUN line forgets what was held, which
    // is why the 4 of the metaLUN never reaches disk 1 while disk 2 gets its 8.
    struct Case {
        const char *what;
        std::string text;
        uint64_t want[3];
    } cases[] = {
        {"meta state after the disks", "LOGICAL UNIT NUMBER 0\nBus 0 Enclosure 0  Disk 1 Queue Length: 4\n"
                                       "Bus 0 Enclosure 0  Disk 2 Queue Length: 5\nIs Meta LUN: NO\n",
         {4, 5, 77}},
        {"a bank-and-slot disk", "LOGICAL UNIT NUMBER 0\nBus 1 Enclosure 0  Disk B3 Queue Length: 6\n"
                                 "Is Meta LUN: NO\n",
         {77, 77, 6}},
        {"a meta state before the disks serves the next disk only", "LOGICAL UNIT NUMBER 0\nIs Meta LUN: NO\n"
                                                                   "Bus 0 Enclosure 0  Disk 1 Queue Length: 4\n"
                                                                   "Bus 0 Enclosure 0  Disk 2 Queue Length: 5\n",
         {4, 77, 77}},
        {"a metaLUN changes nothing", "LOGICAL UNIT NUMBER 0\nBus 0 Enclosure 0  Disk 1 Queue Length: 4\n"
                                      "Is Meta LUN: YES\nBus 0 Enclosure 0  Disk 2 Queue Length: 5\n",
         {77, 77, 77}},
        {"a new LUN forgets the disks of a metaLUN",
         "LOGICAL UNIT NUMBER 0\nBus 0 Enclosure 0  Disk 1 Queue Length: 4\nIs Meta LUN: YES\n"
         "LOGICAL UNIT NUMBER 1\nIs Meta LUN: NO\nBus 0 Enclosure 0  Disk 2 Queue Length: 8\n",
         {77, 8, 77}},
        {"an unknown disk and a line that does not scan", "LOGICAL UNIT NUMBER 0\n"
                                                          "Bus 9 Enclosure 9  Disk 9 Queue Length: 1\n"
                                                          "Bus 0 Enclosure 0  Disk 1 Queue Length: many\n"
                                                          "Is Meta LUN: NO\n",
         {77, 77, 77}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The records are in the order of the want column: Disk 1, Disk 2, then B3 on bus 1. Lines
        // are matched to them by id.
        T_ZUB_CIL_DISK_STAT recs[3] = {};
        recs[0].disk_id = disk_id(0, 0, 1);
        recs[1].disk_id = disk_id(0, 0, 2);
        recs[2].disk_id = bank_slot_id(1, 0, 'B', 3);
        // 77 appears in none of the texts, so a record that still has it wasn't touched.
        for (auto &r : recs)
            r.queue_length = 77;
        Block b;
        std::string text = k.text;
        // The result is 0 in each case, also for an unknown disk and for a length that is no
        // number; such lines are passed over.
        EXPECT_EQ(0, zub::cil::apply_disk_queues(&b.c, &text[0], nullptr, 1, recs, 3));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(k.want[i], recs[i].queue_length) << "disk " << i;
    }
}

TEST(DiskStatQueues, ThreeHundredDisksInOneLun)
{
    // 300 disks: the first 256 are kept, the rest are traced and dropped.
    std::vector<T_ZUB_CIL_DISK_STAT> recs(300);
    std::string text = "LOGICAL UNIT NUMBER 0\n";
    for (uint32_t i = 0; i < 300; ++i) {
        // A hundred disks to a bus keeps the disk number within its byte: record 299 is bus 2,
        // disk 99. The queue length is i + 1 and so never 0, which leaves 0 as the sign of a
        // record that was not written.
        recs[i].disk_id = disk_id(i / 100, 0, i % 100);
        text += "Bus " + std::to_string(i / 100) + " Enclosure 0  Disk " + std::to_string(i % 100) +
                " Queue Length: " + std::to_string(i + 1) + "\n";
    }
    text += "Is Meta LUN: NO\n";
    Block b;
    ASSERT_EQ(0, zub::cil::apply_disk_queues(&b.c, &text[0], nullptr, 1, recs.data(), 300));
    // Disk 255 is the last one kept and gets 256. Disk 256 and those after it keep the 0 they were
    // made with.
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(i < 256 ? i + 1 : 0u, recs[i].queue_length) << "disk " << i;
}

// The same two ways in as for the disk parser, without a separate status. The caller releases the
// records.
int ports(std::string text, bool stream, T_ZUB_CIL_PORT_STAT **recs, int32_t *count)
{
    Block b;
    if (!stream)
        return PortStatsOutputParser(&b.c, &text[0], nullptr, 1, recs, count);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = PortStatsOutputParser(&b.c, nullptr, f, 0, recs, count);
    std::fclose(f);
    return rc;
}

// The first port has every counter. The second has a single "N/A", so the test can tell a counter
// that isn't available from one that wasn't printed.
const char kPorts[] = "Information about each SPPORT:\n"
                      "\n"
                      "SP Name: SP A\n"
                      "SP Port ID: 0\n"
                      "Reads: 100\n"
                      "Writes: 200\n"
                      "Blocks Read: 3000\n"
                      "Blocks Written: 4000\n"
                      "Queue Full/Busy: 5\n"
                      "\n"
                      "SP Name: SP B\n"
                      "SP Port ID: 1\n"
                      "Reads: N/A\n";

TEST(PortStatParser, RecordsAndFailures)
{
    // Output without any port is a failure here, whereas the disk parser takes empty output as no
    // disks. The failures placed after kPorts show that two complete records are given up when a
    // later line reports an error. An empty SP name makes no record, so the count in that case is
    // 1.
    struct Case {
        const char *what;
        std::string text;
        int rc;
        int count;
    } cases[] = {
        {"two ports", kPorts, 0, 2},
        {"counters before the first port go nowhere", std::string("Reads: 9\n") + kPorts, 0, 2},
        {"an empty SP name starts nothing", "SP Name: \nSP Name: SP A\nReads: 1\n", 0, 1},
        {"no port at all", "Reads: 9\nWrites: 1\n", -16027, 0},
        {"empty output", "", -16027, 0},
        {"feature missing",
         std::string(kPorts) +
             "Management Server - Feature software is not installed or the command may have been typed incorrectly\n",
         -16016, 0},
        {"too few parameters", "Too few parameters\n", -16070, 0},
        {"too many parameters", std::string(kPorts) + "Too many parameters\n", -16070, 0},
        {"a counter that is no number", std::string(kPorts) + "Writes: lots\n", -112, 0},
        {"a common error line", std::string(kPorts) + "Error: the port is broken\n", -16027, 0},
    };
    for (const Case &k : cases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (stream ? " (stream)" : ""));
            T_ZUB_CIL_PORT_STAT *r = nullptr;
            // The count must still be -1 after a failure, as with the disk parser.
            int32_t n = -1;
            EXPECT_EQ(k.rc, ports(k.text, stream, &r, &n));
            if (k.rc != 0) {
                EXPECT_EQ(nullptr, r);
                EXPECT_EQ(-1, n);
                continue;
            }
            ASSERT_EQ(k.count, n);
            if (k.count == 2) {
                // SP A is stored as 2 and SP B as 3.
                EXPECT_EQ(2, r[0].sp);
                EXPECT_EQ(0u, r[0].port_id);
                // Still 100 when a "Reads: 9" comes before the first port, since a counter without
                // a record is dropped.
                EXPECT_EQ(100u, r[0].reads);
                EXPECT_EQ(200u, r[0].writes);
                EXPECT_EQ(3000u, r[0].blocks_read);
                EXPECT_EQ(4000u, r[0].blocks_written);
                EXPECT_EQ(5u, r[0].queue_full);
                EXPECT_EQ(3, r[1].sp);
                EXPECT_EQ(1u, r[1].port_id);
                EXPECT_EQ(kOnes, r[1].reads);
                // The second port prints no writes, so the field keeps its 0; only "N/A" gives all
                // ones.
                EXPECT_EQ(0u, r[1].writes);
            }
            ZUB_CilFreeMemory(r);
        }
    }
}

#ifdef FAKECLI_PATH

// Adds nothing to the shared fixture; it gives the whole-run tests of disks and ports a common
// name.
class DiskPortOps : public inqsupport::CilOpsTest<Block> {
};

// The meta state comes before the single disk line, so the 9 goes straight to Disk 3, the first
// disk of kTwoDisks.
const char kQueues[] = "LOGICAL UNIT NUMBER 0\n"
                       "Is Meta LUN: NO\n"
                       "Bus 0 Enclosure 0  Disk 3 Queue Length: 9\n";

TEST_F(DiskPortOps, QueuePassRunsOnlyOnOlderArrays)
{
    // The two revisions lie on either side of the limit. Up to 0x71FFF the queue lengths need a
    // getlun run of their own; from 0x72000 getdisk reports them itself.
    for (uint32_t rev : {0x71FFFu, 0x72000u}) {
        SCOPED_TRACE(rev);
        fake.clear_log();
        b.c.array_revision = rev;
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"has", {"getdisk"}}, {"stdout", kTwoDisks}},
                                              {{"program", "tambcli"}, {"has", {"getlun"}}, {"stdout", kQueues}}}));
        void *recs = nullptr;
        int32_t n = 0;
        ASSERT_EQ(0, ZUB_CilDiskStat_na(&b.c, &recs, &n));
        ASSERT_EQ(2, n);
        auto *r = static_cast<T_ZUB_CIL_DISK_STAT *>(recs);
        // kTwoDisks gives this disk a queue length of 25. On the older array the second pass must
        // replace it with 9; on the newer one the 25 stays.
        EXPECT_EQ(rev <= 0x71FFF ? 9u : 25u, r[0].queue_length);
        EXPECT_EQ(0x80000u, b.c.line_trace_category);
        const std::string first = std::string(kBaseCmd) + " -busyticks -idleticks -spinstats" +
                                  (rev > 0x71FFF ? " -arrivalswithnonzeroqueue -highsumofseeks -que" : "");
        std::vector<std::string> want{first};
        if (rev <= 0x71FFF)
            want.push_back("getlun -ismetalun -que");
        // Compares the whole list, so an extra run, a missing one or a changed order fails.
        EXPECT_EQ(want, commands());
        ZUB_CilFreeMemory(recs);
    }
}

TEST_F(DiskPortOps, DiskFailures)
{
    // A bad disk line counts two records, Disk 1 and the one the bad line began. Without a second
    // run its -16118 is returned; on an older array the queue pass ends with 0 and that is the
    // final result. A crash of getdisk gives up the records even if the output was complete, while
    // a crash of the queue pass returns an error and keeps them. A caller must therefore release
    // the records after an error too.
    struct Case {
        const char *what;
        uint32_t rev;
        nlohmann::json first, second;
        int rc;
        int count;
        size_t runs;
    } cases[] = {
        {"SP not found: no records, no second run", 0x71FFF, {{"stdout", "SP not found\n"}}, {{"stdout", kQueues}},
         -16077, 0, 1},
        {"a bad disk line without the queue pass: its record stays counted", 0x72000,
         {{"stdout", "Bus 0 Enclosure 0 Disk 1\nBus x\n"}}, {{"stdout", kQueues}}, -16118, 2, 1},
        {"the queue pass's status replaces a bad disk line", 0x71FFF,
         {{"stdout", "Bus 0 Enclosure 0 Disk 1\nBus x\n"}}, {{"stdout", kQueues}}, 0, 2, 2},
        {"an exit code alone changes nothing", 0x72000, {{"stdout", kTwoDisks}, {"exit", 3}}, {{"stdout", kQueues}}, 0,
         2, 1},
        {"a crash after clean output", 0x72000, {{"stdout", kTwoDisks}, {"signal", "SEGV"}}, {{"stdout", kQueues}},
         -16052, 0, 1},
        {"a crash of the queue pass keeps the records", 0x71FFF, {{"stdout", kTwoDisks}},
         {{"stdout", kQueues}, {"signal", "ABRT"}}, -17118, 2, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        b.c.array_revision = k.rev;
        // Copies, because the cases are const and the program name still has to be added.
        nlohmann::json first = k.first, second = k.second;
        first["program"] = "tambcli";
        first["has"] = {"getdisk"};
        // Only the first rule is tied to a word. The second answers any other command of this
        // program, which here is the queue pass.
        second["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({first, second}));
        void *recs = reinterpret_cast<void *>(&b); // overwritten on every path
        // Like the pointer, the count starts with a value that no case expects.
        int32_t n = 42;
        EXPECT_EQ(k.rc, ZUB_CilDiskStat_na(&b.c, &recs, &n));
        EXPECT_EQ(k.count, n);
        // The pointer is null exactly when the count is 0, also where an error comes with records.
        EXPECT_EQ(k.count == 0, recs == nullptr);
        EXPECT_EQ(k.runs, commands().size());
        ZUB_CilFreeMemory(recs);
    }
}

TEST_F(DiskPortOps, PortRunAndItsClose)
{
    // An exit code alone doesn't spoil clean output, but death by a signal does. The port run
    // reports that as -16027 and drops both records, where the getdisk run gives -16052.
    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        int count;
    } cases[] = {
        {"clean", {{"stdout", kPorts}}, 0, 2},
        {"an exit code alone after clean output", {{"stdout", kPorts}, {"exit", 2}}, 0, 2},
        {"a failing close after clean output", {{"stdout", kPorts}, {"signal", "SEGV"}}, -16027, 0},
        {"no port records", {{"stdout", "Reads: 1\n"}}, -16027, 0},
        {"feature missing",
         {{"stdout", "Management Server - Feature software is not installed or the command may have been typed "
                     "incorrectly\n"}},
         -16016, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        // Clears the poll marks of both SPs, so that each case starts as if nothing had been
        // polled.
        polled[0] = polled[1] = 0;
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        void *recs = nullptr;
        int32_t n = 0;
        EXPECT_EQ(k.rc, ZUB_CilPortStat_na(&b.c, &recs, &n));
        EXPECT_EQ(k.count, n);
        EXPECT_EQ(k.count == 0, recs == nullptr);
        std::vector<bool> np;
        // The command is the same in each case and runs once; np receives the no-poll mark of each
        // run.
        EXPECT_EQ(std::vector<std::string>{"port -list -reads -writes -bread -bwrite -qfull"}, commands(&np));
        ASSERT_EQ(1u, np.size());
        EXPECT_FALSE(np[0]); // forced poll
        ZUB_CilFreeMemory(recs);
    }
}

#endif

} // namespace
