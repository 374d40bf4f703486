// The device-load mutex guard and the device load's own storage-pool
// listing: its command per revision and options, and its run through the
// fake CLI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cil_ops_fixture.h"
#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjova_devinfo_internal.h"

namespace {

// Proves that the guard holds dev_info_load_mutex for exactly its scope, then follows the
// storage-pool listing from text to records. The builder is compared character by character for
// several revisions; the run through the fake CLI then goes from exe_storage_pool_list to the
// parser and the close. kHeldByCaller is the code qemMutexTryLock gives while a guard of the same
// thread is alive. kOld is the part common to the expected commands, to which newer revisions and
// option bits add words.
constexpr int kHeldByCaller = 700002001;

using Block = inqsupport::CilBlock<7, 33, CIL_REV(7, 30, 0)>;

TEST(DevLoadGuard, HoldsTheMutexForItsScope)
{
    {
        zub::cil::DevLoadGuard guard("locked in a test", "unlocked in a test");
        // The guard sets up the mutex on first use, so callers need no separate initialisation.
        EXPECT_EQ(QEM_ONCE_DONE, did_dev_info_load_mutex_init);
        EXPECT_EQ(kHeldByCaller, qemMutexTryLock(&dev_info_load_mutex));
    }
    // An answer of 0 means this thread now owns the mutex, so it has to be unlocked before the
    // loop below builds its guards.
    ASSERT_EQ(0, qemMutexTryLock(&dev_info_load_mutex));
    EXPECT_EQ(0, qemMutexUnlock(&dev_info_load_mutex));
    // Guards nest in sequence, never in one thread at once: each lets go.
    for (int i = 0; i < 3; ++i) {
        // Null texts are accepted, and the mutex is still taken.
        zub::cil::DevLoadGuard guard(nullptr, nullptr);
        EXPECT_EQ(kHeldByCaller, qemMutexTryLock(&dev_info_load_mutex));
    }
}

std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    // Extraction skips runs of blanks, so the doubled spaces in the command texts produce no empty
    // words.
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The five blanks before "-prcntOp" belong to the text, because the builder test compares the
// string exactly.
const char kOld[] = "storagepool -list -availableCap -consumedCap -currentOp -description -disks -diskType -luns "
                    "-opState -opStatus     -prcntOp -rawCap -rtype -prcntFullThreshold -state -status "
                    "-subscribedCap -userCap";

TEST(DevLoadPoolList, CommandPerRevisionAndOptions)
{
    const std::string old = kOld;
    const std::string snap = " -capacities -snapPoolFullThresholdEnabled  -snapPoolFullHWM  -snapPoolFullLWM "
                             "-snapPoolFullState     -snapSpaceUsedThresholdEnabled  -snapSpaceUsedHWM  "
                             "-snapSpaceUsedLWM -snapSpaceUsedState";
    struct Case {
        const char *what;
        uint32_t rev;
        const char *core;
        uint32_t options;
        std::string want;
    } cases[] = {
        {"6.28.10", CIL_REV(6, 28, 10), "", 0, old},
        {"6.28.10 with both options", CIL_REV(6, 28, 10), "7.33.1.0", 3, old + " -autoTiering -kirncache"},
        {"7.30.0 auto-tiering", CIL_REV(7, 30, 0), "7.33.1.0", 2, old + " -prcntFull -tiers -autoTiering"},
        {"7.32.0 at core 7.33.1.0", CIL_REV(7, 32, 0), "7.33.1.0", 3,
         old + " -prcntFull" + snap + " -tiers -autoTiering -loadBalance -kirncache -rebalance -showFileSystemLUNs"},
        {"7.32.0 at level 0x52004", CIL_REV(7, 32, 0), "5.320.0.4", 2,
         old + " -prcntFull" + snap + " -tiers -autoTiering -rebalance -showFileSystemLUNs"},
        {"7.32.0 at level 0x52005", CIL_REV(7, 32, 0), "5.320.0.5", 2,
         old + " -prcntFull" + snap + " -tiers -autoTiering -loadBalance -rebalance -showFileSystemLUNs"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A new block per row keeps one row's revision out of the next.
        Block b;
        b.c.array_revision = k.rev;
        std::snprintf(b.c.array_revision_text, sizeof b.c.array_revision_text, "%s", k.core);
        std::string cmd;
        zub::cil::build_dev_load_pool_list(&b.c, k.options, &cmd);
        EXPECT_EQ(k.want, cmd);
        EXPECT_LE(cmd.size(), 511u);
    }
}

#ifdef FAKECLI_PATH

TEST(DevLoadPoolList, StartsUnderGroupFiveAndHandsTheStreamOut)
{
    inqsupport::FakeCli fake{FAKECLI_PATH};
    Block b;
    uint32_t polled[2] = {0, 0};
    fake.set_paths(&b.c);
    b.c.sp_address = "10.0.0.1";
    b.c.polled = polled;
    ::unsetenv("TAMB_TIMEOUT");
    inqsupport::init_library();
    // Two pools separated by an empty line; the second opens with "Thin Pool Name:", which is what
    // sets thin_pool in r[1].
    fake.set_rules(nlohmann::json::array(
        {{{"program", "tambcli"}, {"stdout", "Pool Name:  P1\nPool ID:  3\n\nThin Pool Name:  T1\n"}}}));
    b.c.array_revision = CIL_REV(7, 32, 0);
    std::snprintf(b.c.array_revision_text, sizeof b.c.array_revision_text, "7.33.1.0");
    FILE *stream = nullptr;
    char *text = nullptr;
    // Starts at 3 so that the 0 checked below must have been written by the call.
    int kind = 3;
    ASSERT_EQ(0, zub::cil::exe_storage_pool_list(&b.c, 0x3, &stream, &text, &kind));
    ASSERT_EQ(0, kind);
    T_ZUB_CIL_POOL *r = nullptr;
    int32_t n = 0;
    // The stream and the kind both come from the start, and the parser needs the two together.
    EXPECT_EQ(0, StoragePoolListOutputParser(&b.c, nullptr, stream, nullptr, 0, &r, &n, kind));
    int status = 0;
    // The parser leaves the stream open; the caller closes it once parsing is done and gets the
    // exit status there.
    EXPECT_EQ(0, ZUB_CilPclose(&b.c, stream, 0, &status));
    ASSERT_EQ(2, n);
    EXPECT_EQ(3u, r[0].pool_id);
    EXPECT_EQ(1, r[1].thin_pool);
    ZUB_CilFreeStoragePoolList(nullptr, r, n);
    // A successful start records the poll under the pool bit and sets no other bit in this word.
    EXPECT_EQ(static_cast<uint32_t>(ZUB_CIL_POLLED_POOL), polled[0]);

    auto argv = fake.log().back()["argv"].get<std::vector<std::string>>();
    auto h = std::find(argv.begin(), argv.end(), "-h");
    std::vector<std::string> got(h + std::min<ptrdiff_t>(2, argv.end() - h), argv.end());
    if (!got.empty() && got.back() == "-nocvprompt")
        got.pop_back();
    std::string want = std::string(kOld) +
                       " -prcntFull -capacities -snapPoolFullThresholdEnabled -snapPoolFullHWM -snapPoolFullLWM "
                       "-snapPoolFullState -snapSpaceUsedThresholdEnabled -snapSpaceUsedHWM -snapSpaceUsedLWM "
                       "-snapSpaceUsedState -tiers -autoTiering -loadBalance -kirncache -rebalance -showFileSystemLUNs";
    // Compared word by word, since the shell has already dropped the doubled blanks that the
    // builder emits.
    EXPECT_EQ(words(want), got);
}

#endif

} // namespace
