// Interface choice and dispatch of the appliance operations, the fixed
// answers of the CIM and third variants, and the argument checks of the
// CLI variants this build cannot run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubapp_internal.h"

using zub::fil::Cim;
using zub::fil::Na;

namespace {

struct EnvGuard {
    std::string saved;
    bool had;
    explicit EnvGuard(const char *value)
    {
        const char *old = std::getenv("FIL_IF");
        had = old != nullptr;
        if (had)
            saved = old;
        if (value != nullptr)
            setenv("FIL_IF", value, 1);
        else
            unsetenv("FIL_IF");
    }
    ~EnvGuard()
    {
        if (had)
            setenv("FIL_IF", saved.c_str(), 1);
        else
            unsetenv("FIL_IF");
    }
};

} // namespace

TEST(FilRegistry, CountsOfDispatchersAndStubs)
{
    int mode2 = 0, mode0 = 0, run = 0, check = 0, none = 0, self = 0;
    for (int i = 0; i < zub::fil::kOpCount; ++i) {
        const auto &op = zub::fil::kOps[i];
        (op.mode == 2 ? mode2 : mode0)++;
        run += op.na == Na::RUN;
        check += op.na == Na::CHECK;
        none += op.na == Na::NONE;
        self += op.cim == Cim::SELF;
    }
    EXPECT_EQ(mode2, 44);
    EXPECT_EQ(mode0, 25);
    // The two version queries run on the appliance as well, outside the registry.
    EXPECT_EQ(run + 2, 6);
    EXPECT_EQ(check, 35);
    EXPECT_EQ(none, 30);
    EXPECT_EQ(self, 6);

    int cm16 = 0, cm135 = 0;
    for (int i = 0; i < zub::fil::kCmStubCount; ++i) {
        const auto &s = zub::fil::kCmStubs[i];
        (s.rc == -18016 ? cm16 : cm135)++;
        EXPECT_EQ(s.fn(nullptr), s.rc) << s.name;
    }
    EXPECT_EQ(cm16, 65);
    EXPECT_EQ(cm135, 19);
    int ot135 = 0, ot16 = 0;
    for (int i = 0; i < zub::fil::kOtStubCount; ++i) {
        const auto &s = zub::fil::kOtStubs[i];
        (s.rc == -135 ? ot135 : ot16)++;
        EXPECT_EQ(s.fn(nullptr), s.rc) << s.name;
    }
    EXPECT_EQ(ot135, 104);
    EXPECT_EQ(ot16, 1);
    EXPECT_EQ(ZUB_FilSEInfo_ot(nullptr), -18016);
}

TEST(FilDispatch, ChoiceOncePerBlock)
{
    struct {
        const char *env;
        bool first_mode2;
        int choice, mask_after_first;
    } cases[] = {
        {nullptr, true, ZUB_FIL_IF_DEFAULT, 1}, {"CIM", true, ZUB_FIL_IF_CIM, 2},
        {"CIMX", true, ZUB_FIL_IF_CIM, 2},      {"CIM", false, ZUB_FIL_IF_DEFAULT, 1},
        {"TAMB", true, ZUB_FIL_IF_CLI, 1},      {"TAMBREL", false, ZUB_FIL_IF_CLI, 1},
        {"other", true, ZUB_FIL_IF_DEFAULT, 1},
    };
    for (const auto &c : cases) {
        EnvGuard env(c.env);
        T_ZUB_FCB fcb;
        std::memset(&fcb, 0, sizeof fcb);
        EXPECT_EQ(lomxUseInterface(&fcb, c.first_mode2 ? 2 : 0), c.choice == ZUB_FIL_IF_CIM ? 3 : 1);
        EXPECT_EQ(fcb.interface_choice, c.choice) << (c.env ? c.env : "unset");
        EXPECT_EQ(fcb.interface_mask, c.mask_after_first);
        // Never read from the environment again for this block.
        setenv("FIL_IF", c.choice == ZUB_FIL_IF_CIM ? "TAMB" : "CIM", 1);
        EXPECT_EQ(lomxUseInterface(&fcb, 2), c.choice == ZUB_FIL_IF_CIM ? 3 : 1);
        EXPECT_EQ(fcb.interface_choice, c.choice);
    }
}

TEST(FilDispatch, CimRoadAndCliRoad)
{
    {
        EnvGuard env("CIM");
        T_ZUB_FCB fcb;
        std::memset(&fcb, 0, sizeof fcb);
        T_ZUB_FIL_SP_INFO *sps = nullptr;
        int32_t n = 0;
        EXPECT_EQ(ZUB_FilSpList(&fcb, &sps, &n), -135);
        EXPECT_EQ(ZUB_FilVolChange(&fcb, 120, "x"), -135);   // mode 0, but the block chose CIM
        EXPECT_EQ(ZUB_FilSEInfo(&fcb, nullptr, nullptr), -18016);
        EXPECT_EQ(ZUB_FilCloneSync(&fcb, nullptr, 0, 0, nullptr), -135); // answers itself
        EXPECT_EQ(ZUB_FilLogGet(&fcb, nullptr), -135);
    }
    {
        EnvGuard env("CIM");
        T_ZUB_FCB fcb;
        std::memset(&fcb, 0, sizeof fcb);
        // A mode-0 operation first: the CLI for good, also for mode 2.
        EXPECT_EQ(ZUB_FilLogGet(&fcb, nullptr), -18016);
        EXPECT_EQ(ZUB_FilSEInfo(&fcb, nullptr, nullptr), -18015); // the CLI variant checks its outputs
        EXPECT_EQ(fcb.interface_mask, 1);
    }
    {
        EnvGuard env(nullptr);
        T_ZUB_FCB fcb;
        std::memset(&fcb, 0, sizeof fcb);
        fcb.interface_mask = 6;
        T_ZUB_FIL_AGENT *agents = nullptr;
        int32_t n = 0;
        // No block paths: the runner refuses, and the mask still says CLI only.
        EXPECT_NE(ZUB_FilGetAgent(&fcb, &agents, &n), 0);
        EXPECT_EQ(fcb.interface_mask, 1);
        EXPECT_EQ(ZUB_FilGetAgent(&fcb, nullptr, &n), -18015);
        EXPECT_EQ(fcb.interface_mask, 1);
    }
}

TEST(FilDispatch, PrepareBlock)
{
    T_ZUB_FCB fcb;
    std::memset(&fcb, 0, sizeof fcb);
    char a1[] = "10.0.0.1", dev[] = "dev0", over[] = "10.9.9.9";
    ASSERT_EQ(ZUB_FilPrepareFCB(&fcb, a1, dev, 1), 0);
    EXPECT_EQ(fcb.sp_address, a1);
    EXPECT_EQ(fcb.device, dev);
    EXPECT_EQ(fcb.sp_index, 1);
    fcb.cli_choice = 2;
    fcb.address_override = over;
    fcb.run_flags = 1;
    fcb.interface_choice = 2;
    ASSERT_EQ(ZUB_FilPrepareFCB(&fcb, "", nullptr, 0), 0);
    EXPECT_EQ(fcb.sp_address, a1);
    EXPECT_EQ(fcb.device, dev);
    EXPECT_EQ(fcb.sp_index, 0);
    EXPECT_EQ(fcb.cli_choice, 0);
    EXPECT_EQ(fcb.address_override, nullptr);
    EXPECT_EQ(fcb.run_flags, 0);
    EXPECT_EQ(fcb.interface_choice, 2); // never reset
    EXPECT_EQ(ZUB_FilFreeFCB(&fcb), 0);
}

TEST(FilChecks, ArgumentsThenNotSupported)
{
    EnvGuard env(nullptr);
    inqsupport::Capture cap(ZUB_TRACE_ERROR);
    T_ZUB_FCB fcb;
    std::memset(&fcb, 0, sizeof fcb);
    char n[] = "frame", u[] = "uid";
    T_ZUB_FIL_PATH none_path{nullptr, nullptr}, path{u, nullptr};
    T_ZUB_FIL_HLU_PAIR pair{1, 2};
    void *list = &fcb;
    int32_t count = 5;
    struct {
        const char *what;
        int got, want;
    } cases[] = {
        {"disconnect null", ZUB_FilDisconnectHost(&fcb, nullptr), -18015},
        {"disconnect", ZUB_FilDisconnectHost(&fcb, "h"), -18016},
        {"remove hba", ZUB_FilRemoveHBA(&fcb, nullptr), -18016},
        {"create vf null", ZUB_FilCreateVF(&fcb, nullptr), -18015},
        {"vf list null count", ZUB_FilVFList(&fcb, &list, nullptr), -18015},
        {"hba list", ZUB_FilHBAList(&fcb, &list, &count), -18016},
        {"metavol destroy null", ZUB_FilMetaVolDestroy(&fcb, nullptr), -18015},
        {"clone list null", ZUB_FilCloneList(&fcb, nullptr, nullptr, nullptr), -18015},
        {"remove hlu neither", ZUB_FilVFRemoveHlu(&fcb, nullptr, nullptr, 3), -18015},
        {"remove hlu uid", ZUB_FilVFRemoveHlu(&fcb, nullptr, u, 3), -18016},
        {"add hlu no pair", ZUB_FilVFAddHlu(&fcb, n, nullptr, nullptr), -18015},
        {"add hlu", ZUB_FilVFAddHlu(&fcb, n, nullptr, &pair), -18016},
        {"delete path empty", ZUB_FilVFDeletePath(&fcb, &none_path), -18015},
        {"delete path", ZUB_FilVFDeletePath(&fcb, &path), -18016},
        {"set path no frame", ZUB_FilSetPath(&fcb, &path, "h", "a", nullptr, nullptr, 0), -18015},
        {"rename both", ZUB_FilRenameVF(&fcb, n, u, "new"), -18070},
        {"rename no new", ZUB_FilRenameVF(&fcb, n, nullptr, nullptr), -18015},
        {"rename", ZUB_FilRenameVF(&fcb, nullptr, u, "new"), -18016},
        {"delete vf both", ZUB_FilDeleteVF(&fcb, n, u), -18015},
        {"delete vf neither", ZUB_FilDeleteVF(&fcb, nullptr, nullptr), -18015},
        {"delete vf", ZUB_FilDeleteVF(&fcb, n, nullptr), -18016},
        {"clone group null", ZUB_FilCloneListGroup(&fcb, nullptr, 0, nullptr, nullptr), -18015},
        {"security add", ZUB_FilSecurityAddPassword(&fcb, 1), -18016},
        {"software", ZUB_FilListSoftware(&fcb, nullptr), -18016},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(ZUB_FilSEList(&fcb, &list, &count), -18016);
    EXPECT_EQ(list, nullptr); // outputs cleared first
    EXPECT_EQ(count, 0);
    std::string t = cap.text();
    EXPECT_NE(t.find("ZUB_FilHBARemoveHBA_na() failed with status -18016"), std::string::npos);
    EXPECT_NE(t.find("ZUB_FilDeletePath_na() failed with status -18016"), std::string::npos);
    EXPECT_EQ(t.find("ZUB_FilCreateVF_na() failed"), std::string::npos); // a failed check is not traced
}

TEST(FilChecks, CloneStatusArrays)
{
    EnvGuard env(nullptr);
    T_ZUB_FCB fcb;
    std::memset(&fcb, 0, sizeof fcb);
    int clones[3] = {};
    struct {
        int count, cont;
        int32_t want[3];
    } cases[] = {{3, 0, {-18016, 0, 0}}, {3, 1, {-18016, -18016, -18016}}};
    for (const auto &c : cases) {
        int32_t *st = nullptr;
        EXPECT_EQ(ZUB_FilCloneSync_na(&fcb, clones, c.count, c.cont, &st), -18016);
        ASSERT_NE(st, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(st[i], c.want[i]) << i;
        std::free(st);
    }
    int32_t *st = nullptr;
    EXPECT_EQ(ZUB_FilCloneFracture_na(&fcb, clones, 0, 1, &st), 0);
    EXPECT_EQ(st, nullptr);
    EXPECT_EQ(ZUB_FilCloneFracture_na(&fcb, nullptr, 2, 1, &st), -18015);
}
