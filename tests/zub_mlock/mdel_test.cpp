// Multi-device locks against the scripted engine: the dispatch by syscall
// id, the function written into the header, the status byte mapped to the
// library's codes on both commands, and one lock printed as trace lines.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_devll.h"

namespace {

using namespace cmdtest;

Reply status_reply(int rc, uint8_t status)
{
    Reply a;
    a.rc = rc;
    a.status = status;
    return a;
}

// A trace line as the session writes it: line breaks of the text become
// blanks and one line end follows.
std::string line(std::string text)
{
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text + "\n";
}

class Mdel : public CmdTest {
protected:
    uint16_t pairs_[4] = {0x0010, 2, 0x0100, 1};
    T_ZUB_MDEL_REQUEST req_{0, 0x11, 0x2233, 0x44556677, pairs_, 2};
};

TEST_F(Mdel, AcquireAndReleaseWriteTheirFunctionIntoTheDeviceRunHeader)
{
    struct Case {
        bool acquire;
        uint8_t caller_function;
        uint8_t sent_function;
    } cases[] = {{true, 0, 1}, {true, 7, 1}, {false, 2, 2}, {false, 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent_function);
        EngineProbe e;
        e.script(kSysCall, 0x813E, 0, {status_reply(0, 0)});
        p_.syscall_id = 0x813E;
        p_.use_local_memory_f = 1;
        req_.lock_function = c.caller_function;
        const int rc = c.acquire ? ZUB_MultiDeviceAcquireLock(dev_.get(), &req_, &p_)
                                 : ZUB_MultiDeviceReleaseLock(dev_.get(), &req_, &p_);
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        EXPECT_EQ(s.p.syscall_id, 0x813E);
        EXPECT_EQ(s.p.use_local_memory_f, 0);
        EXPECT_EQ(s.p.entry_count, 2u);
        EXPECT_EQ(s.params, (bytes{c.sent_function, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x00, 0x10, 0x00, 0x02,
                                   0x01, 0x00, 0x00, 0x01}));
        EXPECT_EQ(req_.lock_function, c.sent_function);
    }
}

TEST_F(Mdel, RangeLockKeepsTheCallersHeaderAndSendsItsRanges)
{
    uint32_t ranges[4] = {0x100, 4, 0x2000, 1};
    p_.syscall_id = 0x9220;
    p_.extra_parms_p = reinterpret_cast<unsigned char *>(ranges);
    p_.extra_parms_length = sizeof ranges;
    p_.use_local_memory_f = 1;
    req_.lock_function = 2;
    EngineProbe e;
#if ZUB_EARLIER_LEVEL
    // The earlier level has no 0x9220 lock command: an id it does not know.
    EXPECT_EQ(ZUB_MultiDeviceAcquireLock(dev_.get(), &req_, &p_), -112);
    EXPECT_EQ(ZUB_MultiDeviceReleaseLock(dev_.get(), &req_, &p_), -112);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(req_.lock_function, 2);
#else
    EXPECT_EQ(ZUB_MultiDeviceAcquireLock(dev_.get(), &req_, &p_), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &s = e.calls[0];
    EXPECT_EQ(s.engine, kTm9200);
    EXPECT_EQ(s.p.syscall_id, 0x9220);
    EXPECT_EQ(s.p.sys_f6_sub_command, 0x90);
    EXPECT_EQ(s.p.use_local_memory_f, 1); // only the device-run form clears it
    EXPECT_EQ(s.params, (bytes{2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0x20, 0, 0,
                               0, 0, 1}));
    EXPECT_EQ(req_.lock_function, 2);
#endif
}

TEST_F(Mdel, RefusalsBeforeAnythingIsSent)
{
    EngineProbe e;
    struct Case {
        uint16_t syscall_id;
        bool acquire;
        uint8_t function;
        int rc;
    } cases[] = {
        {0x8120, true, 1, -112}, {0x8120, false, 2, -112}, {0x0000, true, 1, -112},
        {0x813E, false, 3, -9},  {0x813E, false, 1, -9},   {0x813E, false, 0, -9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.syscall_id * 10 + c.function);
        p_.syscall_id = c.syscall_id;
        req_.lock_function = c.function;
        EXPECT_EQ(c.acquire ? ZUB_MultiDeviceAcquireLock(dev_.get(), &req_, &p_)
                            : ZUB_MultiDeviceReleaseLock(dev_.get(), &req_, &p_),
                  c.rc);
    }
    req_.lock_function = 3;
    EXPECT_EQ(multideviceReleaseLock(dev_.get(), &req_, &p_), -9);
    EXPECT_TRUE(e.calls.empty());
}

// The status byte of the reply against the result, for an acquire, a
// release with function 2 and one with 5, on both commands.
TEST_F(Mdel, StatusByteMapsToTheLibraryCodes)
{
    struct Row {
        uint8_t status;
        int acquire, release2, release5;
    } rows[] = {
        {1, -6, -8, -6},     {2, -9, -9, -9},     {3, -10, -10, -10},  {4, -11, -11, -11},  {5, -7, -7, -7},
        {6, -21, -21, -21},  {15, -23, -23, -23}, {0x97, -32, -32, -32}, {7, -20, -20, -20}, {0x83, -20, -20, -20},
        {0xFF, -20, -20, -20},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.status);
        // The device-run forms.
        for (int form = 0; form < 3; ++form) {
            EngineProbe e;
            e.script(kSysCall, 0x813E, 0, {status_reply(-16, r.status)});
            p_.syscall_id = 0x813E;
            req_.lock_function = form == 1 ? 2 : 5;
            const int rc = form == 0 ? ZUB_MultiDeviceAcquireLock(dev_.get(), &req_, &p_)
                                     : ZUB_MultiDeviceReleaseLock(dev_.get(), &req_, &p_);
            EXPECT_EQ(rc, form == 0 ? r.acquire : form == 1 ? r.release2 : r.release5) << "form " << form;
        }
        // The range lock, directed by the caller's header.
        for (uint8_t fn : {1, 2}) {
            uint32_t ranges[2] = {1, 1};
            EngineProbe e;
            e.script(kTm9200, 0x9220, 0x90, {status_reply(-16, r.status)});
            p_.syscall_id = 0x9220;
            p_.extra_parms_p = reinterpret_cast<unsigned char *>(ranges);
            p_.extra_parms_length = sizeof ranges;
            req_.lock_function = fn;
            // The earlier level knows no 0x9220 command: refused, nothing sent.
            EXPECT_EQ(ZUB_MultiDeviceReleaseLock(dev_.get(), &req_, &p_),
                      ZUB_EARLIER_LEVEL ? -112 : fn == 2 ? r.release2 : r.acquire);
        }
    }
}

TEST_F(Mdel, StatusZeroPassesTheBuilderResultAndTracesOnlyRealFailures)
{
    struct Case {
        int builder_rc;
        uint8_t status;
        int rc;
        bool traced;
    } cases[] = {{0, 0, 0, false}, {-16, 0, -16, false}, {-5, 0, -5, true}, {5, 0, 5, false}, {-16, 3, -10, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.builder_rc * 100 + c.status);
        Capture cap(ZUB_DBG_SYS);
        EngineProbe e;
        e.script(kSysCall, 0x813E, 0, {status_reply(c.builder_rc, c.status)});
        EXPECT_EQ(multidevPerformLockFunction(dev_.get(), 1, &req_, &p_), c.rc);
        const std::string want =
            line("multidevPerformLockFunction failed active syscall with rc: " + std::to_string(c.status) + "\n");
        EXPECT_EQ(has(cap.text(), want), c.traced) << cap.text();
    }
}

TEST_F(Mdel, NoReplyBlockIsAnAllocationFailure)
{
    EngineProbe e;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(multidevPerformLockFunction(dev_.get(), 1, &req_, &p_), -101);
    }
    EXPECT_TRUE(e.calls.empty());
}

// ---- one lock printed ----

TEST_F(Mdel, DumpPrintsEveryLineFromItsFormat)
{
    struct Case {
        T_ZUB_MDEL_STATUS s;
        const char *kind, *number, *holder, *device, *elapsed, *director;
    } cases[] = {
        {{0x07, 300, 0, 15, 0, 0, 0xBEEF, 7322},
         "   This is a Host Device Lock\n", "   Lock number                        :0x07\n",
         "   Lock Holder                        :0xbeef\n", "   Lock Device Number                 :300\n",
         "   Time elapsed since locked          :01:01:01\n", "   Director number                    :16A\n"},
        {{0x123, 0, 0, 17, 1, 0, 0x12, 0},
         "   This is a Host Zelm Lock\n", "   Lock number                        :0x123\n",
         "   Lock Holder                        :0x0012\n", "   Lock Device Number                 :0\n",
         "   Time elapsed since locked          :00:00:00\n", "   Director number                    :2B\n"},
        {{1, 65535, 0, 0, 2, 0, 0xA1B2C3D4, 14400 + 1800 + 119},
         "   This is a Host Device Lock\n", "   Lock number                        :0x01\n",
         "   Lock Holder                        :0xa1b2c3d4\n", "   Lock Device Number                 :65535\n",
         "   Time elapsed since locked          :02:15:59\n", "   Director number                    :1A\n"},
        {{2, 1, 0, 16, 0, 0, 0, 7200 * 25},
         "   This is a Host Device Lock\n", "   Lock number                        :0x02\n",
         "   Lock Holder                        :0x0000\n", "   Lock Device Number                 :1\n",
         "   Time elapsed since locked          :25:00:00\n", "   Director number                    :1B\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.director);
        Capture cap(ZUB_DBG_SYS);
        EXPECT_EQ(multidevDumpLockStatus(&c.s), 0);
        const std::string want = line("\n   Device Lock status: \n") + line(c.kind) + line(c.number) + line(c.holder) +
                                 line(c.device) + line(c.elapsed) + line(c.director);
        EXPECT_EQ(cap.text(), want);
    }
    // Outside the array-command category nothing is printed.
    Capture quiet(ZUB_DBG1 | ZUB_DBG_FT);
    EXPECT_EQ(multidevDumpLockStatus(&cases[0].s), 0);
    EXPECT_EQ(quiet.text().find("Lock status"), std::string::npos) << quiet.text();
}

} // namespace
