// The array-copy session builders and copy queries send through the busy
// retries at this level: the scripted engine answers busy and the builder
// sends the same request again after the wrapper's pause.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "plat/plat_clock.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"
#include "zub_capture.h"
#include "zub_device.h"

namespace {

using fakeengine::EngineProbe;
using fakeengine::kComplex;
using fakeengine::kSysCall;
using fakeengine::Reply;

// Builds a busy answer: -16 is the return code the builder must see before it looks to retry, and
// the same code fills both status fields, so a row needs to give only one value.
Reply busy(uint8_t code)
{
    Reply r;
    r.rc = -16;
    r.status = code;
    r.status2 = code;
    return r;
}

using Plain = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);

struct Row {
    const char *what;
    Plain fn;
    int engine;
    uint16_t code;
    uint8_t sub;
    uint8_t busy_code;
    long pause_seconds; // per busy answer
};

TEST(FerlinBuilders, BusyAnswersAreSentAgain)
{
    inqsupport::init_library();
    // On the virtual clock the pauses take no real waiting and the elapsed seconds can be compared
    // exactly.
    plat_vclock_install(1800000000LL * 1000000000LL);
    auto dev = inqsupport::new_device("/dev/rdsk/c9t0d0s2");
    const Row rows[] = {
        {"ASCferlin_2", ASCferlin_2, kSysCall, 0x819C, 0x02, 0x5A, 3},
        {"ASCferlin_8", ASCferlin_8, kSysCall, 0x819C, 0x08, 0x14, 3},
        {"ASCferlin_C", ASCferlin_C, kSysCall, 0x819C, 0x0C, 0x29, 3},
        {"PSCferlin_2", PSCferlin_2, kComplex, 0x019C, 0x02, 10, 1},
        {"PSCferlin_6", PSCferlin_6, kComplex, 0x019C, 0x06, 13, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new probe for each row starts its script and its recorded calls afresh, so the count
        // of 3 below belongs to one builder.
        EngineProbe probe;
        probe.script(row.engine, row.code, row.sub, {busy(row.busy_code), busy(row.busy_code), Reply{}});
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        std::unique_ptr<zub_syscall_results> r(new zub_syscall_results);
        std::memset(r.get(), 0, sizeof *r);
        const time_t start = plat_time();
        EXPECT_EQ(row.fn(dev.get(), &p, r.get()), 0);
        EXPECT_EQ(probe.count(row.engine), 3u);
        // Two busy answers cost two pauses, 2 * 3 = 6 seconds for an ASC row and 2 * 1 = 2 for a
        // PSC row; the third answer succeeds and adds none.
        EXPECT_EQ(static_cast<long>(plat_time() - start), 2 * row.pause_seconds);
        for (const auto &c : probe.calls) {
            EXPECT_EQ(c.p.syscall_id, row.code);
            EXPECT_EQ(c.p.sys_f6_sub_command, row.sub);
        }
    }
    // The checks in the loop are EXPECTs, which carry on after a failure, so a failed row does not
    // skip this removal.
    plat_vclock_remove();
}

} // namespace
