// Device-masking database writes against the scripted engine: the image
// copies and their fields, blocks sized by sub-order, the busy retry on the
// virtual clock, the resumable write, the record writes and the refresh.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plat/plat_clock.h"
#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Image = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const unsigned char *, zub_syscall_results *);
using Bare = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);

class Vcm : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        plat_vclock_install(0);
    }
    void TearDown() override
    {
        plat_vclock_remove();
        CmdTest::TearDown();
    }
    int64_t seconds_since(int64_t t0) { return (plat_clock_monotonic_ns() - t0) / 1000000000; }
};

TEST_F(Vcm, ImagesAreCopiedWithTheirFieldsBigEndian)
{
    const int caller = 0x77; // the sub-order the caller set
    const Fields f3334 = {{1792, 2}, {1794, 2}}, runs = run(48, 4, 4) + run(64, 4, 4), f36 = {{1280, 2}, {1282, 2}};
    struct Case {
        const char *name;
        Image fn;
        int sub;
        size_t size;
        Fields f;
    } cases[] = {
        {"1", ASCvcmwrite_1, 1, 2048, f3334},
        {"fmt_3334", ASCvcmwrite_fmt_3334, caller, 2048, f3334},
        {"2", ASCvcmwrite_2, 2, 512, runs},
        {"15", ASCvcmwrite_15, 15, 512, runs},
        {"19", ASCvcmwrite_19, 19, 320, {{256, 2}, {258, 2}, {304, 8}}},
        {"20", ASCvcmwrite_20, 20, 2120, run(280, 4, 2) + run(824, 4, 2) + run(1368, 4, 2)},
        {"fmt_35", ASCvcmwrite_fmt_35, caller, 4096, {{2816, 2}, {2818, 2}}},
        {"fmt_36", ASCvcmwrite_fmt_36, caller, 12288, f36},
        {"fmt_vda", ASCvcmwrite_fmt_vda, caller, 12288, f36},
        {"9", ASCvcmwrite_9, caller, 832, {{768, 2}, {770, 2}}},
        {"9_5771", ASCvcmwrite_9_5771, caller, 2048, f36},
        {"8", ASCvcmwrite_8, caller, 512, {}},
        {"8_5771", ASCvcmwrite_8_5771, caller, 1024, {}},
        {"mask_fmt_3334", ASCvcmwrite_mask_fmt_3334, caller, 1536, {}},
        {"mask_fmt_35", ASCvcmwrite_mask_fmt_35, caller, 2560, {}},
        {"mask_fmt_36", ASCvcmwrite_mask_fmt_36, caller, 9216, {}},
        {"dev_fmt_vda", ASCvcmwrite_dev_fmt_vda, caller, 9216, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const bytes image = pattern(k.size + 8); // bytes past the size are not sent
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = caller;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, image.data(), r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kSysCall);
        EXPECT_EQ(c.p.syscall_id, 0x8195);
        EXPECT_EQ(c.p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(c.p.extra_parms_length, k.size);
        EXPECT_NE(c.p.extra_parms_p, image.data());
        EXPECT_EQ(c.params, converted(bytes(image.begin(), image.begin() + k.size), k.f));
        EXPECT_EQ(p_.extra_parms_length, k.size);
        EXPECT_EQ(p_.sys_f6_sub_command, k.sub);
    }
}

TEST_F(Vcm, BlocksSizedBySubOrder)
{
    struct Case {
        Image fn;
        int sub;
        int rc;
        size_t size;
    } cases[] = {
        {ASCvcmwrite_16, 16, 0, 8}, {ASCvcmwrite_16, 17, 0, 256}, {ASCvcmwrite_16, 18, -12, 0},
        {ASCvcmremove, 3, 0, 8},    {ASCvcmremove, 4, 0, 256},    {ASCvcmremove, 16, -12, 0},
    };
    const bytes block = pattern(300);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sub);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = static_cast<uint8_t>(k.sub);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, block.data(), r_.get()), k.rc);
        ASSERT_EQ(e.calls.size(), k.rc == 0 ? 1u : 0u);
        if (k.rc != 0)
            continue;
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x8195);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(e.calls[0].params, bytes(block.begin(), block.begin() + k.size));
    }
}

TEST_F(Vcm, MissingBuffersAndMemory)
{
    const bytes image = pattern(2048);
    EngineProbe e;
    EXPECT_EQ(ASCvcmwrite_1(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(ASCvcmwrite_1(dev_.get(), nullptr, image.data(), r_.get()), -12);
    EXPECT_EQ(ASCvcmwrite_1(dev_.get(), &p_, image.data(), nullptr), -12);
    EXPECT_EQ(ASCvcmwrrec_0(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(ASCvcminit(dev_.get(), &p_, nullptr), -12);
    EXPECT_EQ(ASCvcmwrite_18(dev_.get(), nullptr, r_.get()), -12);
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCvcmwrite_1(dev_.get(), &p_, image.data(), r_.get()), -101);
    }
    EXPECT_TRUE(e.calls.empty());
}

TEST_F(Vcm, BusyAnswersAreSentAgainOneSecondApart)
{
    struct Case {
        const char *name;
        std::vector<Reply> replies;
        int rc;
        size_t sends;
        bool failure_trace;
    } cases[] = {
        {"busy once", {rep(-16, 0x0B), rep(0)}, 0, 2, false},
        {"six busy answers", {rep(-16, 0x0B)}, -16, 6, true},
        {"busy in the second status byte", {rep(-16, 0, 0x0B), rep(-16, 0, 0x0B), rep(0)}, 0, 3, false},
        {"busy with a positive result", {rep(3, 0x0B), rep(0)}, 0, 2, false},
        {"another refusal", {rep(-16, 0x0C)}, -16, 1, true},
        {"busy status on success", {rep(0, 0x0B)}, 0, 1, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const bytes image = pattern(2048);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        e.script(kSysCall, 0x8195, 1, k.replies);
        const int64_t t0 = plat_clock_monotonic_ns();
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCvcmwrite_1(dev_.get(), &p_, image.data(), r_.get()), k.rc);
        const std::string text = cap.text();
        ASSERT_EQ(e.calls.size(), k.sends);
        EXPECT_EQ(seconds_since(t0), static_cast<int64_t>(k.sends - 1));
        for (size_t i = 0; i + 1 < k.sends; ++i)
            EXPECT_TRUE(has(text, "syscall 8195 retry #: 0x" + std::to_string(i) + "\n")) << text;
        EXPECT_FALSE(has(text, "syscall 8195 retry #: 0x" + std::to_string(k.sends - 1))) << text;
        EXPECT_EQ(has(text, "ASCvcmwrite_1 call to zelmSysCall failed with rc = -16"), k.failure_trace) << text;
    }
}

TEST_F(Vcm, BareWritesAndTheLock)
{
    struct Case {
        const char *name;
        Bare fn;
        size_t sends;
    } cases[] = {{"init", ASCvcminit, 6}, {"21", ASCvcmwrite_21, 6}, {"lock", ASCvcmlock, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = 0x42;
        p_.extra_parms_length = 3;
        EngineProbe e;
        e.answer = [](int, zub_syscall_parms *, zub_syscall_results *r) {
            r->order17_return_code = 0x0B;
            return -16;
        };
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get()), -16);
        ASSERT_EQ(e.calls.size(), k.sends);
        EXPECT_EQ(e.calls[0].where, &p_);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x8195);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x42);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 3u);
        EXPECT_TRUE(has(cap.text(), "call to zelmSysCall failed with rc = -16")) << cap.text();
    }
}

// The record the array answers a resumable write with.
Reply resume(uint16_t v1, uint16_t v2, uint16_t v3, bool complete, int rc = 0, uint8_t status = 0)
{
    Reply a = rep(rc, status);
    a.recs = {Rec(8).u16(0, v1).u16(2, v2).u16(4, v3).u8(6, complete ? 1 : 0)};
    return a;
}

TEST_F(Vcm, ResumableWriteCarriesTheResumeValuesUntilComplete)
{
    EngineProbe e;
    e.script(kSysCall, 0x8195, 18,
             {resume(0x0102, 0x0304, 0x0506, false), resume(0x1112, 0x1314, 0x1516, false),
              resume(0x2122, 0x2324, 0x2526, true)});
    EXPECT_EQ(ASCvcmwrite_18(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    EXPECT_EQ(e.calls[0].p.sys_parm1, 0u);
    EXPECT_EQ(e.calls[1].p.sys_parm1, 0x0102u);
    EXPECT_EQ(e.calls[1].p.sys_parm2, 0x0304u);
    EXPECT_EQ(e.calls[1].p.sys_parm3, 0x0506u);
    EXPECT_EQ(e.calls[2].p.sys_parm1, 0x1112u);
    EXPECT_EQ(p_.sys_parm1, 0x1112u);
    EXPECT_EQ(p_.sys_parm2, 0x1314u);
    EXPECT_EQ(p_.sys_parm3, 0x1516u);
    EXPECT_EQ(p_.sys_f6_sub_command, 18);
    // A second call on the same request finds the values set.
    EXPECT_EQ(ASCvcmwrite_18(dev_.get(), &p_, r_.get()), -112);
    EXPECT_EQ(e.calls.size(), 3u);
}

TEST_F(Vcm, ResumableWriteEdges)
{
    std::vector<unsigned char> ext(16, 0);
    struct Case {
        const char *name;
        std::vector<Reply> replies;
        uint32_t preset3;
        bool use_ext;
        int rc;
        size_t sends;
    } cases[] = {
        {"preset sys_parm3", {resume(1, 2, 3, true)}, 1, false, -112, 0},
        {"busy counted across the call",
         {resume(1, 1, 1, false, -16, 0x0B), resume(1, 1, 1, false), resume(2, 2, 2, false, -16, 0x0B),
          resume(2, 2, 2, false, -16, 0x0B), resume(3, 3, 3, false), resume(4, 4, 4, false, -16, 0x0B),
          resume(4, 4, 4, false, -16, 0x0B), resume(4, 4, 4, false, -16, 0x0B)},
         0, false, -16, 8},
        {"failure ends it", {resume(1, 1, 1, false), resume(1, 1, 1, false, -16)}, 0, false, -16, 2},
        {"never complete", {resume(1, 1, 1, false)}, 0, false, -111, 4096},
        {"record in the external buffer", {resume(1, 1, 1, false), resume(1, 1, 1, true)}, 0, true, 0, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_parm3 = k.preset3;
        p_.use_ext_data_buff_f = k.use_ext ? 1 : 0;
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        std::vector<Reply> replies = k.replies;
        for (Reply &a : replies)
            a.to_ext = k.use_ext;
        EngineProbe e;
        e.script(kSysCall, 0x8195, 18, replies);
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCvcmwrite_18(dev_.get(), &p_, r_.get()), k.rc);
        EXPECT_EQ(e.calls.size(), k.sends);
        EXPECT_FALSE(has(cap.text(), "failed with rc")) << cap.text();
    }
}

TEST_F(Vcm, RecordWritesSendTheCallersRecordWhereItLies)
{
    for (auto [fn, size] : {std::pair{ASCvcmwrrec_0, 152u}, std::pair{ASCvcmwrrec_2, 392u}}) {
        SCOPED_TRACE(size);
        bytes rec = pattern(size);
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        EXPECT_EQ(fn(dev_.get(), &p_, rec.data(), r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kSysCall);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x811E);
        EXPECT_EQ(e.calls[0].p.extra_parms_p, rec.data());
        EXPECT_EQ(e.calls[0].params, pattern(size));
    }
}

TEST_F(Vcm, RefreshAimsAtOneDirectorWhenGiven)
{
    for (uint16_t director : {0, 5}) {
        SCOPED_TRACE(director);
        std::memset(&p_, 0, sizeof p_);
        p_.director = 9;
        p_.use_inlines_method_f = 1;
        EngineProbe e;
        e.script(kComplex, 0x811F, 0, {rep(-16, 0x0B)});
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCvcmrfrsh(dev_.get(), nullptr, &p_, r_.get(), director, 0), -16);
        ASSERT_EQ(e.calls.size(), 1u); // no busy retry
        EXPECT_EQ(e.calls[0].engine, kComplex);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x811F);
        EXPECT_EQ(e.calls[0].p.director, director != 0 ? 5 : 9);
        EXPECT_EQ(e.calls[0].p.use_inlines_method_f, director != 0 ? 1 : 0);
        EXPECT_FALSE(has(cap.text(), "failed with rc")) << cap.text();
    }
}

} // namespace
