// cil_listing_gen.h - "getlun" and "getrg" outputs of any size, in the
// array CLI's line forms, for the parser tests and benchmarks. Values vary
// with the record's index so that records in the wrong order show.
#ifndef INQ_TEST_SUPPORT_CIL_LISTING_GEN_H
#define INQ_TEST_SUPPORT_CIL_LISTING_GEN_H

#include <cstdio>
#include <string>

namespace inqsupport {

// Sixteen colon-separated hex pairs, the last two from i.
inline std::string cil_uid(unsigned i)
{
    char b[64];
    std::snprintf(b, sizeof b, "60:06:01:60:12:34:56:78:9A:BC:DE:F0:00:00:%02X:%02X", (i >> 8) & 0xff, i & 0xff);
    return b;
}

// One LUN block of "getlun" with the default switches.
inline std::string cil_lun_block(unsigned i)
{
    char b[4096];
    std::snprintf(b, sizeof b,
                  "LOGICAL UNIT NUMBER %u\n"
                  "Prefetch size (blocks) =         0\n"
                  "Prefetch multiplier =            48\n"
                  "Segment size (blocks) =          0\n"
                  "Segment multiplier =             4\n"
                  "Maximum prefetch (blocks) =      4096\n"
                  "Prefetch Disable Size (blocks) = 4097\n"
                  "Prefetch idle count =            40\n"
                  "\n"
                  "Variable length prefetching      YES\n"
                  "Prefetched data retained         YES\n"
                  "\n"
                  "Read cache configured according to\n"
                  " specified parameters.\n"
                  "\n"
                  "Name                        LUN %u\n"
                  "Minimum latency reads N/A\n"
                  "\n"
                  "RAID Type:                  %s\n"
                  "RAIDGroup ID:               %u\n"
                  "State:                      Bound\n"
                  "Stripe Crossing:            0\n"
                  "Element Size:               128\n"
                  "Current owner:              SP %c\n"
                  "Offset:                     %u\n"
                  "Auto-trespass:              DISABLED\n"
                  "Auto-assign:                DISABLED\n"
                  "Write cache:                ENABLED\n"
                  "Read cache:                 ENABLED\n"
                  "Idle Threshold:             0\n"
                  "Idle Delay Time:            20\n"
                  "Write Aside Size:           2048\n"
                  "Default Owner:              SP %c\n"
                  "Rebuild Priority:           High\n"
                  "Verify Priority:            Medium\n"
                  "Prct Reads Forced Flushed:  0\n"
                  "Prct Writes Forced Flushed: 0\n"
                  "Prct Rebuilt:               100\n"
                  "Prct Bound:                 100\n"
                  "LUN Capacity(Megabytes):    %u\n"
                  "LUN Capacity(Blocks):       %u\n"
                  "UID:                        %s\n"
                  "Bus 0 Enclosure %u  Disk %u  Queue Length:               0\n"
                  "Bus 1 Enclosure %u  Disk %u  Queue Length:               0\n"
                  "Total Queue Length:         %u\n"
                  "Is Private:                 NO\n"
                  "Usage:                      PSM\n"
                  "Duplivex Name if any:       Not Mirrored\n"
                  "LUN Offline (Cache Dirty Condition): NO\n"
                  "Drive Type:                 SAS\n"
                  "Address Offset:             %u\n"
                  "\n",
                  i, i, i % 3 == 0 ? "RAID5" : i % 3 == 1 ? "RAID1/0" : "RAID6", i % 40, i % 2 == 0 ? 'A' : 'B',
                  i * 8, i % 2 == 0 ? 'B' : 'A', 1024 + i, (1024 + i) * 2048, cil_uid(i).c_str(), i % 8, i % 15,
                  (i + 1) % 8, (i + 3) % 15, i % 7, 1000 + i);
    return b;
}

// "getlun" output of n LUNs numbered from 0.
inline std::string cil_lun_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_lun_block(i);
    return out;
}

// One RAID-group block of "getrg" with the default switches.
inline std::string cil_rg_block(unsigned i)
{
    char b[2048];
    std::snprintf(b, sizeof b,
                  "RaidGroup ID:                              %u\n"
                  "RaidGroup Type:                            r5\n"
                  "RaidGroup State:                           Explicit_Remove\n"
                  "                                           Valid_luns\n"
                  "List of disks:                             Bus 0 Enclosure %u  Disk %u\n"
                  "                                           Bus 0 Enclosure %u  Disk %u\n"
                  "                                           Bus 1 Enclosure %u  Disk %u\n"
                  "List of luns:                              %u %u\n"
                  "Max Number of disks:                       16\n"
                  "Max Number of luns:                        256\n"
                  "Raw Capacity (Blocks):                     %u\n"
                  "Logical Capacity (Blocks):                 %u\n"
                  "Free Capacity (Blocks,non-contiguous):     %u\n"
                  "Free contiguous group of unbound segments: %u\n"
                  "Defrag/Expand priority:                    Medium\n"
                  "Percent defragmented:                      100\n"
                  "Percent expanded:                          N/A\n"
                  "Disk expanding onto:                       N/A\n"
                  "Lun Expansion enabled:                     NO\n"
                  "Legal RAID types:                          r5\n"
                  "Drive Type:                                SAS\n"
                  "\n",
                  i, i % 8, i % 15, i % 8, (i + 1) % 15, (i + 2) % 8, (i + 2) % 15, 2 * i, 2 * i + 1,
                  5000000 + i, 4000000 + i, 100000 + i, 90000 + i);
    return b;
}

// "getrg" output of n RAID groups numbered from 0.
inline std::string cil_rg_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_rg_block(i);
    return out;
}

// One "metalun -list" block: metaLUN i of two components of two members.
inline std::string cil_metalun_block(unsigned i)
{
    std::string n = std::to_string(i);
    std::string out = "MetaLUN Number:  " + n + "\n" + "MetaLUN Name:  META_" + n + "\n" +
                      "MetaLUN WWN:  " + cil_uid(i) + "\n" + "Default Owner:  SP A\n" + "Current State:  ENABLED\n" +
                      "Total User Capacity (Blocks/Megabytes):  " + std::to_string(2048u * (i + 1)) + "/" +
                      std::to_string(i + 1) + "\n" + "Blocks Read:  " + n + "\n" + "Components:\n";
    for (unsigned c = 0; c < 2; ++c) {
        out += "Number of LUNs:  2\nLUNs:\n";
        for (unsigned m = 0; m < 2; ++m) {
            std::string lun = std::to_string(i * 4 + c * 2 + m);
            out += "LUN Number:  " + lun + "\nLUN Name:  LUN " + lun + "\nRAID Type:  RAID5\n";
        }
    }
    return out + "\n";
}

// n metaLUN blocks, numbered 0 to n-1.
inline std::string cil_metalun_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_metalun_block(i);
    return out;
}

// One "storagepool -list" block: pool i with one tier of two disks.
inline std::string cil_pool_block(unsigned i)
{
    std::string n = std::to_string(i);
    return "Pool Name:  Pool " + n + "\n" + "Pool ID:  " + n + "\n" + "Raid Type:  r_5\n" + "State:  Ready\n" +
           "User Capacity (Blocks):  " + std::to_string(4096u * (i + 1)) + "\n" + "Percent Subscribed:  40\n" +
           "Tier Name:  Performance\n" + "User Capacity (GBs):  1.5\n" + "Disks (Type):\n" +
           "Bus 0 Enclosure 1  Disk " + std::to_string(i % 15) + " (SAS)\n" + "Bus 0 Enclosure 2  Disk " +
           std::to_string(i % 15) + " (SAS)\n" + "Disks:\n" + "Bus 0 Enclosure 1  Disk " + std::to_string(i % 15) +
           "\n" + "LUNs:  " + std::to_string(2 * i) + ", " + std::to_string(2 * i + 1) + "\n\n";
}

// n pool blocks, numbered 0 to n-1.
inline std::string cil_pool_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_pool_block(i);
    return out;
}

// One "lun -list" block of a pool LUN with the full switch set: LUN i, two
// tiers, snapshot properties with two mount points.
inline std::string cil_poollun_block(unsigned i)
{
    std::string n = std::to_string(i);
    return "LOGICAL UNIT NUMBER " + n + "\n" + "Name:  pool lun " + n + "\n" + "UID:  " + cil_uid(i) + "\n" +
           "Allocation Owner:  SP " + (i % 2 == 0 ? "A" : "B") + "\n" + "Default Owner:  SP A\n" +
           "Auto-Assign Enabled:  DISABLED\n" + "User Capacity (Blocks):  " + std::to_string(2097152u * (i + 1)) +
           "\n" + "Consumed Capacity (Blocks):  " + std::to_string(1024u + i) + "\n" + "Pool Name:  Pool " +
           std::to_string(i % 4) + "\n" + "Raid Type:  r_5\n" + "Offset:  " + std::to_string(i * 8) + "\n" +
           "Current State:  Ready\n" + "Status:  OK(0x0)\n" + "Is Faulted:  false\n" +
           "Is Transitioning:  false\n" + "Current Operation:  None\n" + "Current Operation State:  N/A\n" +
           "Current Operation Status:  N/A\n" + "Current Operation Percent Completed:  " + std::to_string(i % 100) +
           "\n" + "Is Pool LUN:  Yes\n" + "Is Thin LUN:  " + (i % 3 == 0 ? "No" : "Yes") + "\n" +
           "Is Private:  No\n" + "Tier Distribution:\n" + "Flash:  " + std::to_string(i % 100) + ".50%\n" +
           "Capacity:  " + std::to_string(99 - i % 100) + ".50%\n" + "Is File System LUN:  No\n" +
           "Allow Snapshot Auto-Delete:  Yes\n" + "Snapshot Mount Points:  mp" + n + ",mq" + n + "\n" +
           "Consistency Group:  N/A\n" + "Primary LUN:  N/A\n" + "Attached Snapshot:  N/A\n" +
           "Allow Inband Snap Attach:  No\n" + "\n";
}

// n pool-LUN blocks, numbered 0 to n-1.
inline std::string cil_poollun_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_poollun_block(i);
    return out;
}

// One "thinlun -list" block: thin LUN i.
inline std::string cil_thinlun_block(unsigned i)
{
    std::string n = std::to_string(i);
    return "LOGICAL UNIT NUMBER " + n + "\n" + "Name:  thin " + n + "\n" + "Thin Pool Name:  TP" +
           std::to_string(i % 4) + "\n" + "UID:  " + cil_uid(i) + "\n" + "Allocation Owner:  SP B\n" +
           "Default Owner:  SP B\n" + "Auto-Assign Enabled:  DISABLED\n" + "User Capacity (Blocks):  " +
           std::to_string(2097152u * (i + 1)) + "\n" + "Consumed Capacity (Blocks):  " + std::to_string(1024u + i) +
           "\n" + "Raid Type:  r_5\n" + "Offset:  0\n" + "Current State:  Ready\n" +
           "Recovery State:  Required now\n" + "Recovery Data State:  N/A\n" + "Is Faulted:  false\n" +
           "Is Transitioning:  false\n" + "Current Operation:  None\n" + "Current Operation State:  N/A\n" +
           "Current Operation Percent Completed:  0\n" + "\n";
}

// n thin-LUN blocks, numbered 0 to n-1.
inline std::string cil_thinlun_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_thinlun_block(i);
    return out;
}

// One "storagegroup -list" group: two initiator paths, two LUN mappings.
inline std::string cil_sg_block(unsigned i)
{
    std::string n = std::to_string(i);
    return "Storage Group Name:    group " + n + "\n" + "Storage Group UID:     " + cil_uid(i) + "\n" +
           "HBA/SP Pairs:\n" + "  HBA UID                                          SP Name     SPPort\n" +
           "  -------                                          -------     ------\n" + "  " + cil_uid(i) +
           "   SP A         " + std::to_string(i % 4) + "\n" + "  iqn.1991-05.com.example:host" + n +
           "   SP B         0\n" + "\n" + "HLU/ALU Pairs:\n" + "  HLU Number     ALU Number\n" +
           "  ----------     ----------\n" + "    0               " + std::to_string(2 * i) + "\n" +
           "    1               " + std::to_string(2 * i + 1) + "\n" + "Shareable:             YES\n\n";
}

// n storage groups, numbered 0 to n-1.
inline std::string cil_sg_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_sg_block(i);
    return out;
}

// One "port -list -hba" initiator: a WWN initiator of server i seen on two SP ports.
inline std::string cil_hba_block(unsigned i)
{
    std::string n = std::to_string(i);
    std::string out = "Information about each HBA:\n\nHBA UID:                 " + cil_uid(i) + "\n" +
                      "Server Name:             host" + n + "\n" + "Server IP Address:       10.0." +
                      std::to_string(i / 250 % 250) + "." + std::to_string(i % 250) + "\n" +
                      "HBA Model Description:   FC HBA\n" + "HBA Vendor Description:  Example\n" +
                      "HBA Device Driver Name:  fcdrv\n\n" + "Information about each port of this HBA:\n\n";
    for (unsigned p = 0; p < 2; ++p)
        out += std::string("    SP Name:               SP ") + (p == 0 ? "A" : "B") + "\n" +
               "    SP Port ID:            " + std::to_string(i % 4) + "\n" + "    HBA Devicename:        /dev/rdsk/c" +
               n + "t0d0s2\n" + "    Trusted:               NO\n" + "    Logged In:             YES\n" +
               "    Source ID:             " + std::to_string(66048 + i) + "\n" + "    Defined:               YES\n" +
               "    Initiator Type:        3\n" + "    StorageGroup Name:     group " + n + "\n" +
               "    ArrayCommPath:         1\n" + "    Failover mode:         1\n" +
               "    Unit serial number:    Array\n\n";
    return out;
}

// n initiators, numbered 0 to n-1.
inline std::string cil_hba_listing(unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_hba_block(i);
    return out;
}

// One session of "pictavo -listsessions" with its counters and luns target
// LUNs, each with its snapshot's unique id and name (ids on the label line,
// names one a line after it).
inline std::string cil_snap_session_block(unsigned i, unsigned luns)
{
    std::string n = std::to_string(i);
    std::string out = "Name of the session: session " + n + "\n" + "Reads from pictavo cache pool: " + n + "\n" +
                      "Reads from pictavo logical unit: 1\n" + "Reads from TLU: 2\n" +
                      "Writes in the session: 3\n" + "Writes that needed a COW: 4\n" +
                      "Writes to target logical unit: 5\n" + "Writes larger than chunk size: 6\n" +
                      "Capacity in GB: 7\n" + "List of Target LUN Number:";
    for (unsigned l = 0; l < luns; ++l)
        out += " " + std::to_string(l);
    out += "\nsnap Logical Units UID:";
    for (unsigned l = 0; l < luns; ++l)
        out += (l == 0 ? " " : ", ") + cil_uid(i * 100 + l);
    out += "\nsnap Logical Units Name:";
    for (unsigned l = 0; l < luns; ++l)
        out += (l == 0 ? " snap " : "snap ") + n + "_" + std::to_string(l) + "\n";
    if (luns == 0)
        out += "\n";
    return out + "Session in simulation: NO\nSession in persistence: YES\nSession Usage: 12.5\n"
                 "Session creation time: 01/31/08 14:05:09\n";
}

// n sessions of luns LUNs each.
inline std::string cil_snap_session_listing(unsigned n, unsigned luns)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i)
        out += cil_snap_session_block(i, luns);
    return out;
}

// One LUN block of the "getlun" statistics output, with both histograms,
// the per-SP counters and the logging times.
inline std::string cil_lun_stat_block(unsigned i)
{
    std::string s = "LOGICAL UNIT NUMBER " + std::to_string(i) + "\n";
    char b[256];
    const char *words[] = {"Read Requests: ", "Write Requests: ", "Blocks read: ", "Blocks written: ",
                           "Read cache hits: ", "Read cache misses: ", "Write cache hits: ", "Forced flushes: ",
                           "Stripe Crossing: ", "Total Queue Length: ", "LUN Busy Ticks: ", "LUN Idle Ticks: "};
    unsigned k = 0;
    for (const char *w : words) {
        std::snprintf(b, sizeof b, "%s%u\n", w, i * 13 + k++);
        s += b;
    }
    for (int h = 0; h < 10; ++h) {
        std::snprintf(b, sizeof b, "Read Histogram[%d] %u\nWrite Histogram[%d] %u\n", h, i + h, h, i + 2 * h);
        s += b;
    }
    std::snprintf(b, sizeof b,
                  "Read Requests SPA: %u (1)\nRead Requests SPB: %u (2)\nBlocks Read SPA: %u\nBlocks Read SPB: %u\n"
                  "Statistics logging start time: 07/14/09 10:20:30\n"
                  "Statistics logging current time: 07/15/09 10:20:30\n",
                  i, i + 1, i * 8, i * 8 + 1);
    return s + b;
}

inline std::string cil_lun_stat_output(unsigned n)
{
    std::string s;
    for (unsigned i = 0; i < n; ++i)
        s += cil_lun_stat_block(i) + "\n";
    return s;
}

// One pool-LUN block of "lun -list -all" with the statistics labels.
inline std::string cil_pool_lun_stat_block(unsigned i)
{
    char b[1024];
    std::snprintf(b, sizeof b,
                  "LOGICAL UNIT NUMBER %u\n"
                  "Read Requests: %u\nRead Requests SP A: %u\nRead Requests SP B: %u\n"
                  "Write Requests: %u\nBlocks Read: %u\nBlocks Written: %u\n"
                  "Busy Ticks: %u\nIdle Ticks: %u\n"
                  "Implicit Trespasses: 0\nExplicit Trespasses: 1\n"
                  "Statistics Logging Current Time: 07/15/09 10:20:30\n\n",
                  i, i * 3, i, i * 2, i * 5, i * 7, i * 11, i + 1, i + 2);
    return b;
}

inline std::string cil_pool_lun_stat_output(unsigned n)
{
    std::string s;
    for (unsigned i = 0; i < n; ++i)
        s += cil_pool_lun_stat_block(i);
    return s;
}

// One disk of the "getdisk" statistics output (bus and enclosure from i).
inline std::string cil_disk_stat_block(unsigned i)
{
    char b[1024];
    std::snprintf(b, sizeof b,
                  "Bus %u Enclosure %u Disk %u\n"
                  "State: Enabled\n"
                  "Read Requests: %u\nWrite Requests: %u\nNumber of Reads: %u\nNumber of Writes: %u\n"
                  "Read Retries: 0\nWrite Retries: 0\nKbytes Read: %u\nKbytes Written: %u\n"
                  "Request Service Time: 5\nStripe Boundary Crossing: 1\nBusy Ticks: %u\nIdle Ticks: %u\n"
                  "Current Power Savings Log Timestamp: 07/14/09 10:20:30\n"
                  "Spinning Ticks: 10\nStandby Ticks: N/A\nNumber of Spin Ups: 2\n"
                  "Arrivals with Nonzero Queue: 3\nHigh Sum of Seeks: 4\nQueue Length: 1\n\n",
                  i / 240, (i / 15) % 16, i % 15, i * 3, i * 5, i * 7, i * 11, i * 13, i * 17, i + 1, i + 2);
    return b;
}

inline std::string cil_disk_stat_output(unsigned n)
{
    std::string s;
    for (unsigned i = 0; i < n; ++i)
        s += cil_disk_stat_block(i);
    return s;
}

// One "getlog" entry (with a continuation line every fourth entry).
inline std::string cil_log_entry(unsigned i)
{
    char b[256];
    std::snprintf(b, sizeof b, "%02u/%02u/2009 %02u:%02u:%02u Bus 0 Enclosure 0 Disk %u (%x) Soft media error [0x00] %x %x\n%s",
                  i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i / 60) % 60, i % 15, 0x600 + i % 64, i, i * 2,
                  i % 4 == 0 ? "   recovered by retry\n" : "");
    return b;
}

inline std::string cil_event_log(unsigned n)
{
    std::string s;
    for (unsigned i = 0; i < n; ++i)
        s += cil_log_entry(i);
    return s;
}

// One "pictavo -listclonegroup" group: group g with `clones` clones, each
// of one clone LUN; the block of clones ends with an empty line.
inline std::string cil_clone_group_block(unsigned g, unsigned clones)
{
    char b[512];
    std::snprintf(b, sizeof b,
                  "Name: cg%u\nCloneGroupUid: %s\nInSync: Yes\nDescription: group %u\nQuiesceThreshold: %u\n"
                  "SourceMediaFailure: No\nIsControllingSP: Yes\nSourceLUNSize: %u\nCloneCount: %u\nSources: %u\n"
                  "Clones:\n",
                  g, cil_uid(g).c_str(), g, 60 + g % 10, 2097152 + g, clones, g);
    std::string s = b;
    for (unsigned c = 0; c < clones; ++c) {
        std::snprintf(b, sizeof b,
                      "CloneID: %016X\nCloneState: Synchronized\nCloneCondition: Normal\nAvailableForIO: No\n"
                      "CloneMediaFailure: No\nIsDirty: No\nPercentSynced: %u\nRecoveryPolicy: Auto\nSyncRate: %s\n"
                      "CloneLUNs: %u\nUseProtectedRestore: No\nIsFractured: No\n",
                      0x100u + c, c % 101, c % 2 == 0 ? "High" : "75", 1000 + c);
        s += b;
    }
    return s + "\n";
}

// n clone groups of `clones` clones each, numbered 0 to n-1.
inline std::string cil_clone_group_listing(unsigned n, unsigned clones)
{
    std::string s;
    for (unsigned g = 0; g < n; ++g)
        s += cil_clone_group_block(g, clones);
    return s;
}

} // namespace inqsupport

#endif
