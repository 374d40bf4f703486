// Busy retries of the array-copy command and query on the scripted engine:
// which answers are sent again, how often, and the pauses between them.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "plat/plat_clock.h"
#include "zub/zub_f4.h"
#include "zub_capture.h"

namespace {

using fakeengine::EngineProbe;
using fakeengine::kComplex;
using fakeengine::kSysCall;
using fakeengine::Reply;

// Builds a failed answer with rc -16. An other of 0xFF means "same as code", so busy(3) sets both
// status bytes to 3, while busy(0x5A, 0x00) makes them differ.
Reply busy(uint8_t code, uint8_t other = 0xFF)
{
    Reply r;
    r.rc = -16;
    r.status = code;
    r.status2 = other == 0xFF ? code : other;
    return r;
}

struct Case {
    const char *what;
    bool query;               // issueFerlinPSC, else issueFerlinSyscall
    uint8_t sub_command;
    std::vector<Reply> answers; // the last repeats
    // Includes the first send: two busy answers and then a success make 3.
    size_t sends;
    // Each retryable busy answer costs 3 s for the array-copy command and 1 s for the query, even
    // the last one before giving up: 16 sends take 48 s or 16 s, and busy twice then through takes
    // 6 s.
    long pause_seconds;
    int rc;
};

class FerlinRetry : public ::testing::Test {
protected:
    void SetUp() override
    {
        inqsupport::init_library();
        // The pauses are counted on this virtual clock; TearDown must remove it again, or later
        // tests in the same process would run on it.
        plat_vclock_install(1800000000LL * 1000000000LL);
    }
    void TearDown() override { plat_vclock_remove(); }
};

TEST_F(FerlinRetry, SendsAndPausesByTheAnswers)
{
    Reply ok;
    // The first busy answer fixes the limit: 0x29 or 13 at the start allows 32 sends, but after
    // another busy code the limit stays at 16.
    const Case cases[] = {
        {"success at once", false, 0, {ok}, 1, 0, 0},
        {"sixteen busy answers", false, 0, {busy(0x5A)}, 16, 48, -16},
        {"0x5A then 0x29 keeps 16", false, 0, {busy(0x5A), busy(0x29)}, 16, 48, -16},
        {"0x29 first allows 32", false, 0, {busy(0x29)}, 32, 96, -16},
        {"busy twice then through", false, 0, {busy(0x60), busy(0x5F), ok}, 3, 6, 0},
        {"0x14 to sub-command 8 is busy", false, 8, {busy(0x14)}, 16, 48, -16},
        {"0x14 to sub-command 7 is not", false, 7, {busy(0x14)}, 1, 0, -16},
        {"status bytes that differ", false, 0, {busy(0x5A, 0x00)}, 1, 0, -16},
        {"another failure", false, 0, {busy(0x81)}, 1, 0, -16},
        {"query busy 3", true, 0, {busy(3)}, 16, 16, -16},
        {"query 13 allows 32", true, 0, {busy(13)}, 32, 32, -16},
        {"query 12 then 13 keeps 16", true, 0, {busy(12), busy(13)}, 16, 16, -16},
        {"query 0x5A is not retried", true, 0, {busy(0x5A)}, 1, 0, -16},
        {"query busy once", true, 0, {busy(10), ok}, 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EngineProbe probe;
        const uint16_t code = c.query ? 0x019C : 0x819C;
        probe.script(c.query ? kComplex : kSysCall, code, c.sub_command, c.answers);
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.syscall_id = code;
        p.sys_f6_sub_command = c.sub_command;
        std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
        std::memset(r.get(), 0, sizeof *r);
        // The clock runs on from case to case, so only the difference from here is compared.
        const time_t start = plat_time();
        const int rc = c.query ? issueFerlinPSC(nullptr, nullptr, &p, r.get(), 0)
                               : issueFerlinSyscall(nullptr, nullptr, &p, r.get(), 0);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(probe.count(c.query ? kComplex : kSysCall), c.sends);
        // A retry must not switch to the other kind of request.
        EXPECT_EQ(probe.count(c.query ? kSysCall : kComplex), 0u);
        EXPECT_EQ(static_cast<long>(plat_time() - start), c.pause_seconds);
    }
}

} // namespace
