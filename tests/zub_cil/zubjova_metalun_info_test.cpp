// The metaLUN listings' lock discipline (the write lock on every start,
// the poll flag still from the group's bit) and the capability query
// "metalun -info", through the fake CLI and a spy lock array.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "cil_listing_gen.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_metalun_internal.h"
#include "zubjovan_frame_internal.h"

#ifdef FAKECLI_PATH

namespace {

enum Kind { rd, wr, un, kinds };

// One row per operation and one column per lock. The table is global because the spies are plain
// functions with no object to write to, so SetUp clears it before each test.
std::array<std::array<int, ZUB_CIL_LOCKS>, kinds> g_calls{};

// The operation is a template argument because the lock signature has no room for it, so each
// instantiation counts in its own row.
template <Kind K>
int spy(T_ZUB_CCB *ccb, int lock_class)
{
    // Class 3 at SP index 0 maps to slot 3, and the same class at SP index 1 maps to slot 13.
    const int i = lock_class + 10 * ccb->sp_index;
    // An index outside the table returns an error and counts nothing, so a wrong class shows up as
    // a failed call instead of a write past the array.
    if (i < 0 || i >= ZUB_CIL_LOCKS)
        return -9999;
    ++g_calls[K][static_cast<size_t>(i)];
    return 0;
}

// The initializers are positional: read, write, unlock must stay in the order of the members of
// LockOps.
const zub::cil::LockOps kSpyOps = {spy<rd>, spy<wr>, spy<un>};

class MetalunLocks : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_CCB c;
    char version[16] = "7.31";
    // Backs c.polled, so a test can read the group's poll bit here or clear it to make the group
    // look unpolled.
    uint32_t polled[2] = {0, 0};

    void SetUp() override
    {
        // Must come before the paths and fields are set, since it wipes the whole block.
        std::memset(&c, 0, sizeof c);
        fake.set_paths(&c);
        c.cli_version = version;
        c.sp_address = "10.0.0.1";
        c.array_revision = CIL_REV(6, 25, 0);
        c.model = 20;
        c.polled = polled;
        ::unsetenv("TAMB_TIMEOUT");
        inqsupport::init_library();
        zub::cil::install_metalun_job();
        // Cleared after the library and job set-up, so the counts hold only what the test itself
        // does.
        g_calls = {};
        zub::cil::set_lock_ops(&kSpyOps);
    }
    // The spy table is a process-wide setting, so it is taken out again for the tests that follow.
    void TearDown() override { zub::cil::set_lock_ops(nullptr); }
    void serve(const std::string &out)
    {
        fake.set_rules(nlohmann::json::array({{{"program", "tambcli"}, {"stdout", out}}}));
    }
    // Tells from the last logged command whether it polled: "-np" in its arguments means it did
    // not. An empty log counts as not polled.
    bool last_polled()
    {
        auto log = fake.log();
        if (log.empty())
            return false;
        auto argv = log.back()["argv"].get<std::vector<std::string>>();
        return std::find(argv.begin(), argv.end(), "-np") == argv.end();
    }
    int list()
    {
        void *records = nullptr;
        int32_t count = 0;
        const int rc = ZUB_CilMetalunList_na(&c, nullptr, 0, 0, 0, &records, &count);
        ZUB_CilMetalunListFree(nullptr, static_cast<T_ZUB_CIL_METALUN *>(records), count);
        return rc;
    }
    int info(T_ZUB_CIL_METALUN_INFO **out)
    {
        // Starts as a non-null dummy, so a failing query must store null itself for the record
        // checks to pass.
        void *record = reinterpret_cast<void *>(1);
        const int rc = ZUB_CilMetalunGetInfo_na(&c, &record);
        *out = static_cast<T_ZUB_CIL_METALUN_INFO *>(record);
        return rc;
    }
};

TEST_F(MetalunLocks, ListingsTakeTheWriteLockEveryTime)
{
    serve(inqsupport::cil_metalun_listing(1));
    ASSERT_EQ(0, list());
    EXPECT_TRUE(last_polled());
    ASSERT_EQ(0, list());
    EXPECT_FALSE(last_polled()); // the bit is set: no poll, but still the write lock
    FILE *stream = nullptr;
    char *text = nullptr;
    int kind = 3;
    ASSERT_EQ(0, exe_MetalunList(&c, &stream, &text, &kind));
    // The lock counts below are compared only after this stream is closed, when the third start is
    // complete.
    int status = 0;
    (void)ZUB_CilPclose(&c, stream, 0, &status);
    EXPECT_FALSE(last_polled());
    // Three starts, two through list() and one direct, each take one read and one write lock in
    // slot 3, which makes 3 + 3 = 6 releases.
    EXPECT_EQ(3, g_calls[rd][3]);
    EXPECT_EQ(3, g_calls[wr][3]);
    EXPECT_EQ(6, g_calls[un][3]);

    // The capability query of the same group takes it only while the group has not polled.
    serve("Can a LUN or a metaLUN be expanded on this system:  Yes\n");
    // With the poll bit still set, this query adds one release (6 to 7) and no write lock.
    T_ZUB_CIL_METALUN_INFO *r = nullptr;
    ASSERT_EQ(0, info(&r));
    ZUB_CilMetalunInfoFree(nullptr, r);
    EXPECT_EQ(3, g_calls[wr][3]);
    EXPECT_EQ(7, g_calls[un][3]);
    // Clearing the word makes the group unpolled again: the next query takes the write lock (3 to
    // 4) and sets the bit once more.
    polled[0] = 0;
    ASSERT_EQ(0, info(&r));
    ZUB_CilMetalunInfoFree(nullptr, r);
    EXPECT_EQ(4, g_calls[wr][3]);
    EXPECT_EQ(static_cast<uint32_t>(ZUB_CIL_POLLED_METALUN), polled[0]);
}

TEST_F(MetalunLocks, CapabilityQuery)
{
    serve("Can a LUN or a metaLUN be expanded on this system:  Yes\n"
          "Number of metaLUNs in the system:  3\n"
          "Maximum Number of metaLUNs per system:  1024\n"
          "Luns that are participated in metaLUNs:  1, 2, 5\n"
          "Luns that are available for expansion:  Not Available\n"
          "Maximum Number of Components per metaLUN:  8\n"
          "Maximum Number of LUNs per Component:  32\n");
    T_ZUB_CIL_METALUN_INFO *r = nullptr;
    ASSERT_EQ(0, info(&r));
    // Cuts the logged arguments down to the command: everything through "-h" and its value goes,
    // then "-nocvprompt". It relies on "-h" with a value being in the log.
    EXPECT_EQ((std::vector<std::string>{"metalun", "-info"}),
              [&] {
                  auto argv = fake.log().back()["argv"].get<std::vector<std::string>>();
                  auto h = std::find(argv.begin(), argv.end(), "-h");
                  std::vector<std::string> out(h + 2, argv.end());
                  out.erase(std::remove(out.begin(), out.end(), "-nocvprompt"), out.end());
                  return out;
              }());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(1, r->can_expand);
    EXPECT_EQ(3u, r->metalun_count);
    EXPECT_EQ(1024u, r->max_metaluns);
    ASSERT_EQ(3u, r->member_lun_count);
    EXPECT_EQ(1u, r->member_luns[0]);
    EXPECT_EQ(2u, r->member_luns[1]);
    EXPECT_EQ(5u, r->member_luns[2]);
    // "Not Available" gives an empty list, where "1, 2, 5" above gives three numbers.
    EXPECT_EQ(0u, r->expandable_lun_count);
    EXPECT_EQ(8u, r->max_components);
    EXPECT_EQ(32u, r->max_luns_per_component);
    ZUB_CilMetalunInfoFree(nullptr, r);

    struct Case {
        const char *what;
        nlohmann::json rule;
        int rc;
        bool record;
    } cases[] = {
        {"lines before the record are ignored",
         {{"stdout", "Number of metaLUNs in the system:  3\nCan a LUN or a metaLUN be expanded on this system:  no\n"}},
         0, true},
        {"no access", {{"stdout", "Can a LUN or a metaLUN be expanded on this system:  Yes\nCannot access device\n"}},
         -16071, false},
        {"unsupported subsystem", {{"stdout", "Unsupported subsystem\n"}}, -16000, false},
        {"killed", {{"stdout", "Can a LUN or a metaLUN be expanded on this system:  Yes\n"}, {"signal", "SEGV"}}, -16052,
         false},
        {"error line", {{"stdout", "Error: nothing\n"}}, -16027, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Copied because the cases are const and the program name still has to be added.
        nlohmann::json rule = k.rule;
        rule["program"] = "tambcli";
        fake.set_rules(nlohmann::json::array({rule}));
        r = nullptr;
        EXPECT_EQ(k.rc, info(&r));
        EXPECT_EQ(k.record, r != nullptr);
        // Only the first case yields a record. Its count line stands before the "Can a LUN" line
        // that opens the record, so the printed 3 is dropped and the count stays 0.
        if (r != nullptr) {
            EXPECT_EQ(0, r->can_expand);
            EXPECT_EQ(0u, r->metalun_count);
        }
        ZUB_CilMetalunInfoFree(nullptr, r);
    }
}

} // namespace

#endif
