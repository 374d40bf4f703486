// The pool and thin feature queries: their reader over answers in memory,
// and the commands, polling and close rules through the fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjovan_pool_internal.h"

namespace {

using zub::cil::RunOut;

using ciltest::text_answer;

// Feeds text to the two readers as if a command had printed it, without starting a process. The
// status is returned and the record comes back through the pointer; the caller releases it with
// the function for its type.
class FeatureReaders : public ciltest::ReaderTest {
protected:
    int pool(const std::string &text, T_ZUB_CIL_POOL_INFO **info)
    {
        RunOut run = text_answer(text);
        return zub::cil::read_pool_feature(&c, &run, info);
    }
    int thin(const std::string &text, T_ZUB_CIL_THIN_INFO **info)
    {
        // The answer lives only as long as this call. ThinCases reads a disk name from the record
        // afterwards, so the record has to keep its own copy of such text.
        RunOut run = text_answer(text);
        return zub::cil::read_thin_feature(&c, &run, info);
    }
};

// The disk lines count only below the "Available Disks:" heading. The supported line comes first
// because it opens the record that the other values go into.
const char kPoolFeature[] = "Is Plenavo Supported:  TRUE\n"
                            "Max. Pools:  40\n"
                            "Max. Disks Per Pool:  116\n"
                            "Max. Disks for all Pools:  116\n"
                            "Max. Pool LUNs:  512\n"
                            "Min. Pool LUN Size(Blocks):  1\n"
                            "Max. Pool LUN Size(Blocks):  549755813888\n"
                            "Total Number of Pools:  1\n"
                            "Total Number of Pool LUNs:  2\n"
                            "Total Number of all Pool LUNs that are thin:  1\n"
                            "Total Number of all Pool LUNs that are non-thin:  1\n"
                            "Number of Disks used in Pools:  5\n"
                            "Available Disks:\n"
                            "Bus 0 Enclosure 0  Disk 10\n"
                            "Bus 0 Enclosure 0  Disk 11\n";

// The thin query's supported label lacks the product word of the pool one, and the readers do not
// accept each other's label; PoolErrors checks one direction.
const char kThinFeature[] = "Is Supported:  true\n"
                            "Max. Thin Pools:  10\n"
                            "Max. Thin LUNs:  512\n"
                            "Number of Thin Pools:  1\n"
                            "Number of Thin LUNs:  2\n"
                            "Min. Thin LUN Size(Blocks):  1\n"
                            "Max. Thin LUN Size(Blocks):  549755813888\n"
                            "Available Disks:\n"
                            "Bus 0 Enclosure 0  Disk 12\n";

// The numbers in the text differ where it matters, so a value stored in the wrong field is likely
// to show: 40 pools, 512 LUNs, 5 disks in use.
TEST_F(FeatureReaders, PoolFeatureRecord)
{
    T_ZUB_CIL_POOL_INFO *r = nullptr;
    ASSERT_EQ(0, pool(kPoolFeature, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->supported);
    EXPECT_EQ(40u, r->max_pools);
    EXPECT_EQ(116u, r->max_disks_per_pool);
    EXPECT_EQ(116u, r->max_disks_all_pools);
    EXPECT_EQ(512u, r->max_pool_luns);
    EXPECT_EQ(1u, r->pool_count);
    EXPECT_EQ(2u, r->pool_lun_count);
    EXPECT_EQ(1u, r->min_pool_lun_size);
    // This is 2 to the power of 39, which does not fit in 32 bits, so a size that was narrowed on
    // the way would fail here.
    EXPECT_EQ(549755813888ull, r->max_pool_lun_size);
    EXPECT_EQ(1u, r->thin_pool_luns);
    EXPECT_EQ(1u, r->thick_pool_luns);
    EXPECT_EQ(5u, r->disks_in_pools);
    ASSERT_EQ(2u, r->available_disk_count);
    EXPECT_EQ(0u, r->available_disks[0].bus);
    EXPECT_EQ(0u, r->available_disks[0].enclosure);
    EXPECT_EQ(10u, r->available_disks[0].disk);
    EXPECT_EQ(11u, r->available_disks[1].disk);
    // A disk with a number has no name; the name is set for the non-numeric form, as the VLT row
    // of ThinCases shows.
    EXPECT_EQ(nullptr, r->available_disks[1].name);
    ZUB_CilPoolInfoFree(&c, r);
}

TEST_F(FeatureReaders, ThinFeatureRecord)
{
    T_ZUB_CIL_THIN_INFO *r = nullptr;
    ASSERT_EQ(0, thin(kThinFeature, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->supported);
    EXPECT_EQ(10u, r->max_thin_pools);
    EXPECT_EQ(512u, r->max_thin_luns);
    EXPECT_EQ(1u, r->thin_pool_count);
    EXPECT_EQ(2u, r->thin_lun_count);
    EXPECT_EQ(1u, r->min_thin_lun_size);
    EXPECT_EQ(549755813888ull, r->max_thin_lun_size);
    // The count is asserted first because the next check indexes the array.
    ASSERT_EQ(1u, r->available_disk_count);
    EXPECT_EQ(12u, r->available_disks[0].disk);
    ZUB_CilThinInfoFree(&c, r);
}

// The supported line opens the record, and values ahead of it are dropped without an error. Known
// error texts win over a record that is already complete. For conversions the last one decides: an
// overflow followed by a good number ends with status 0.
TEST_F(FeatureReaders, ThinCases)
{
    struct Case {
        const char *what;
        std::string text;
        int rc;
        // Kept apart from the status because the two can differ: text without a supported line
        // returns 0 and still gives no record.
        bool record;
        int supported;
        // The value 0xFFFFFFFF means that the field is not compared. It is used for the
        // overflowing number, where the row pins down the status and not what was stored.
        uint32_t max_thin_pools;
        uint32_t disks;
    } cases[] = {
        {"false is upper-cased first", "Is Supported:  false\n", 0, true, 0, 0, 0},
        {"FALSE", "Is Supported:  FALSE\nMax. Thin Pools:  3\n", 0, true, 0, 3, 0},
        {"Yes", "Is Supported:  Yes\n", 0, true, 1, 0, 0},
        {"values before the supported line have no record", "Max. Thin Pools:  9\nIs Supported:  TRUE\n", 0, true,
         1, 0, 0},
        {"no supported line, no record", "Max. Thin Pools:  9\n", 0, false, 0, 0, 0},
        {"a disk line before the disk section", "Is Supported:  TRUE\nBus 0 Enclosure 0  Disk 3\n", 0, true, 1, 0,
         0},
        {"disk lines of both forms", "Is Supported:  TRUE\nAvailable Disks:\nBus 1 Enclosure 2  Disk 7\n"
                                     "Bus 0 Enclosure 0  Disk VLT\nBus 0 Enclosure 0  Disk NOTADISK\n",
         0, true, 1, 0, 2},
        {"cannot access the device", "Cannot access device\n", -16071, false, 0, 0, 0},
        {"an error after a full record", std::string(kThinFeature) + "Cannot access device\n", -16071,
         false, 0, 0, 0},
        {"no feature software", "Is Supported:  TRUE\nFeature software is not installed\n", -16895, false, 0, 0, 0},
        {"no system information", "Unable to obtain storage system information\n", -16000, false, 0, 0, 0},
        {"unsupported subsystem", "Unsupported subsystem\n", -16000, false, 0, 0, 0},
        {"a failed conversion", "Is Supported:  TRUE\nMax. Thin Pools:  99999999999999999999999\n", -16000, false,
         0, 0, 0},
        {"a later conversion clears a failed one",
         "Is Supported:  TRUE\nMax. Thin Pools:  99999999999999999999999\nMax. Thin LUNs:  4\n", 0, true, 1,
         0xFFFFFFFFu, 0},
        {"unknown lines change nothing", "Is Supported:  TRUE\nSome banner\nMax. Thin Pools:  2\n", 0, true, 1, 2, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Starts as a non-null value that points nowhere, so a null afterwards must have been
        // written by the reader. It is never followed: the test goes on only when a record is due.
        T_ZUB_CIL_THIN_INFO *r = reinterpret_cast<T_ZUB_CIL_THIN_INFO *>(1);
        EXPECT_EQ(k.rc, thin(k.text, &r));
        if (!k.record) {
            EXPECT_EQ(nullptr, r);
            continue;
        }
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(k.supported, r->supported);
        if (k.max_thin_pools != 0xFFFFFFFFu) {
            EXPECT_EQ(k.max_thin_pools, r->max_thin_pools);
        }
        EXPECT_EQ(k.disks, r->available_disk_count);
        // Three disk lines give two disks. "Disk 7" fills the numbers, "Disk VLT" fills the name
        // and leaves the number at 0, and NOTADISK is not taken at all.
        if (k.disks == 2) {
            EXPECT_EQ(1u, r->available_disks[0].bus);
            EXPECT_EQ(2u, r->available_disks[0].enclosure);
            EXPECT_EQ(7u, r->available_disks[0].disk);
            ASSERT_NE(nullptr, r->available_disks[1].name);
            EXPECT_STREQ("VLT", r->available_disks[1].name);
            EXPECT_EQ(0u, r->available_disks[1].disk);
        }
        ZUB_CilThinInfoFree(&c, r);
    }
}

// Two different texts lead to -16895, and a size that is not a number gives -16000. Where the
// supported line had already opened a record, it must be gone as well.
TEST_F(FeatureReaders, PoolErrors)
{
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"Could not retrieve: (Plenavo Feature)\n", -16895},
        {"Is Plenavo Supported:  TRUE\nFeature software is not installed\n", -16895},
        {"Cannot access device\n", -16071},
        {"Is Plenavo Supported:  TRUE\nMin. Pool LUN Size(Blocks):  many\n", -16000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        T_ZUB_CIL_POOL_INFO *r = reinterpret_cast<T_ZUB_CIL_POOL_INFO *>(1);
        EXPECT_EQ(k.rc, pool(k.text, &r));
        EXPECT_EQ(nullptr, r);
    }
    // The thin supported label is not the pool one.
    T_ZUB_CIL_POOL_INFO *r = nullptr;
    // To the pool reader "Is Supported:" is an unknown line, so no record is opened and the
    // maximum after it has no place to go. Neither counts as an error, hence status 0 with null.
    EXPECT_EQ(0, pool("Is Supported:  TRUE\nMax. Pools:  4\n", &r));
    EXPECT_EQ(nullptr, r);
}

#ifdef FAKECLI_PATH

using nlohmann::json;
using Words = std::vector<std::string>;

// Runs the real commands through the fake CLI at revision 0x072000.
class FeatureRuns : public ciltest::FakeCliOps {
protected:
    FeatureRuns() : FakeCliOps(0x072000) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        // The record of which groups have polled is kept in the fixture's array, so it lasts from
        // one call to the next within a test and can be inspected.
        c.polled = polled;
    }
};

// The order of the two queries matters: the first one polls and notes its group, and the second
// relies on that note to skip the poll.
TEST_F(FeatureRuns, QueriesPollOncePerGroup)
{
    fake.set_rules(json::array({{{"has", {"storagepool", "-feature", "-info"}}, {"stdout", kPoolFeature}},
                                {{"has", {"thin", "-info"}}, {"stdout", kThinFeature}}}));
    // Starts as the opposite of what the first run should report. That run leaves it false, which
    // again is the opposite of what the second expects, so a value that was not updated cannot
    // pass.
    bool no_poll = true;
    void *record = reinterpret_cast<void *>(1);
    ASSERT_EQ(0, ZUB_CilPoolInfo_na(&c, &record));
    EXPECT_EQ((Words{"storagepool", "-feature", "-info"}), last(&no_poll));
    EXPECT_FALSE(no_poll);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2u, static_cast<T_ZUB_CIL_POOL_INFO *>(record)->available_disk_count);
    ZUB_CilPoolInfoFree(&c, static_cast<T_ZUB_CIL_POOL_INFO *>(record));
    // Compared for equality and not as a bit test, so noting some further group here would fail
    // too.
    EXPECT_EQ(static_cast<uint32_t>(ZUB_CIL_POLLED_POOL), polled[0]);

    // The same group has polled: the thin query does not.
    ASSERT_EQ(0, ZUB_CilThinInfo_na(&c, &record));
    EXPECT_EQ((Words{"thin", "-info"}), last(&no_poll));
    EXPECT_TRUE(no_poll);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, static_cast<T_ZUB_CIL_THIN_INFO *>(record)->supported);
    ZUB_CilThinInfoFree(&c, static_cast<T_ZUB_CIL_THIN_INFO *>(record));
}

// How the command ended is weighed after its text was read. A signal discards even a complete
// answer, while exit code 3 with the same answer still gives status 0 and a record.
TEST_F(FeatureRuns, CloseRules)
{
    struct Case {
        const char *what;
        json rule;
        int rc;
        bool record;
    } cases[] = {
        {"killed after a clean answer", {{"stdout", kThinFeature}, {"signal", "SEGV"}}, -16052, false},
        {"a plain exit code changes nothing", {{"stdout", kThinFeature}, {"exit", 3}}, 0, true},
        {"cannot access the device", {{"stdout", "Cannot access device\n"}}, -16071, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The rule names no words to match, since each row makes a single call and installs its
        // own answer.
        fake.set_rules(json::array({k.rule}));
        void *record = reinterpret_cast<void *>(1);
        EXPECT_EQ(k.rc, ZUB_CilThinInfo_na(&c, &record));
        EXPECT_EQ(k.record, record != nullptr);
        // Two of the three rows arrive here with null, so the release has to accept it.
        ZUB_CilThinInfoFree(&c, static_cast<T_ZUB_CIL_THIN_INFO *>(record));
    }
}

#endif

} // namespace
