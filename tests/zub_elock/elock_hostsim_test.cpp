// Through hostsim: external locks are the array's, seen alike by every
// host process, and the host-wide summary of the held locks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cmd_test_util.h"
#include "emu_root.h"
#include "hostsim_run.h"
#include "zub/zub_elock.h"
#include "zub/zub_trace.h"

namespace {

using namespace cmdtest;

// The same path is written into the host description, passed to each open and expected in the
// summary's GK= text, so these uses must stay in step.
constexpr const char *kGk = "/dev/rdsk/c4t0d0s2";
constexpr const char *kSerial = "000187900951";

// Builds a host description with one array and one gatekeeper device. The serial and the path come
// from the constants above, which lets the summary test compare the printed header with them.
std::string lock_host()
{
    return std::string("{ \"host\": { \"sysname\": \"SunOS\", \"nodename\": \"locks\", \"release\": \"5.10\", "
                       "\"machine\": \"i86pc\", \"hostid\": \"2b3c4d62\" },\n"
                       "\"arrays\": [ { \"name\": \"Z\", \"serial\": \"") +
           kSerial +
           "\", \"ucode_level\": \"5874\", \"model\": \"700\", \"system\": {} } ],\n"
           "\"devices\": [ { \"name\": \"g\", \"type\": \"zelm\", \"array\": \"Z\", \"devnum\": \"010\", "
           "\"blocks\": 5760, \"gatekeeper\": true, \"paths\": [\"" +
           kGk + "\"] } ] }\n";
}

// The standard output of body, run with it sent to a file.
std::string stdout_of(const std::function<void()> &body)
{
    inqsupport::TempDir dir("elockout");
    const std::string file = dir / "out";
    // Text still buffered from before the call must go out first. Otherwise it would be written to
    // the file and counted as output of body.
    std::fflush(stdout);
    // The duplicate keeps the original standard output reachable, so that descriptor 1 can be
    // pointed back at it after body has run.
    const int saved = ::dup(1);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
    body();
    // Output of body may still sit in the stdio buffer. It has to be flushed while descriptor 1 is
    // the file, or it would appear on the restored output and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return inqsupport::read_file(file);
}

TEST(ElockThroughHostsim, ASecondProcessIsRefusedAndSeesTheHolder)
{
#if !defined(HOSTSIM_PATH)
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    IN_CHILD([] {
        support::HostsimRun hs("elock-hs-");
        ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {hs.write("locks.json", lock_host())})) << "hostsim did not start";
        // The first process takes lock 17 and ends holding it.
        EXPECT_EQ(in_child([] {
                      init_library();
                      DevicePtr d = open_gatekeeper(kGk);
                      EXPECT_EQ(zelmAquireLock(d.get(), kGk, 17, 0xA1, 0), 0);
                      ZUB_close_device(d.get(), nullptr);
                  }),
                  0);
        // This process shares no memory with the first one, so the 0xA1 it sees can only come from
        // the array that hostsim serves. Each process has to run init_library and open the
        // gatekeeper for itself.
        EXPECT_EQ(in_child([] {
                      init_library();
                      DevicePtr d = open_gatekeeper(kGk);
                      EXPECT_EQ(zelmAquireLock(d.get(), kGk, 17, 0xB2, 0), -6);
                      T_ZUB_LOCK_STATUS s;
                      EXPECT_EQ(zelmGetLockStatus(d.get(), kGk, 17, &s, 0), 0);
                      EXPECT_EQ(s.locked, 1);
                      EXPECT_EQ(s.lock_holder, 0xA1u);
                      EXPECT_EQ(zelmReleaseLock(d.get(), kGk, 17, 0xB2, 0), -7);
                      // The release succeeds although this process never took the lock: the holder
                      // is known by the value passed, not by the process. Only after it can 0xB2
                      // take lock 17, which was refused with -6 above.
                      EXPECT_EQ(zelmReleaseLock(d.get(), kGk, 17, 0xA1, 0), 0);
                      EXPECT_EQ(zelmAquireLock(d.get(), kGk, 17, 0xB2, 0), 0);
                      ZUB_close_device(d.get(), nullptr);
                  }),
                  0);
    });
#endif
}

TEST(ElockThroughHostsim, SummaryOfHeldLocks)
{
#if !defined(HOSTSIM_PATH)
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    IN_CHILD([] {
        support::HostsimRun hs("elock-hs-");
        ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {hs.write("locks.json", lock_host())})) << "hostsim did not start";
        init_library();
        // The fixed start of the summary, up to the blank after the serial. What stands between it
        // and the GK= text is not compared word for word, only checked to hold no line break.
        const std::string head = "\nZelmorant Interface Layer(ZUB) Zelmorant External Locking (ZIX) Summary\n" +
                                 std::string(71, '-') + "\n\nZelmorant ID#" + kSerial + " ";
        const std::string gk_tail = std::string(" GK=") + kGk + "\n";

        // No held lock: the array line and nothing more.
        int rc = -9;
        // stdout_of takes a body without a result, so the return code comes out through the
        // captured rc. It starts at -9 so that a call that never ran cannot pass for 0.
        std::string out = stdout_of([&rc] { rc = ZUB_ZIX_show_locks(); });
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
        const size_t gk_at = out.find(gk_tail);
        ASSERT_NE(gk_at, std::string::npos) << out;
        // With no lock held, exactly three newlines follow the array line; a lock record printed
        // here would break the match.
        EXPECT_EQ(out.substr(gk_at + gk_tail.size()), "\n\n\n");
        EXPECT_EQ(out.substr(head.size(), gk_at - head.size()).find('\n'), std::string::npos); // one line

        // Two held locks, printed in lock order through the trace.
        DevicePtr d = open_gatekeeper(kGk);
        // The higher lock is taken first, so printing in order of acquisition would give 0x31
        // before 0x0c and fail the order check below.
        ASSERT_EQ(zelmAquireLock(d.get(), kGk, 0x31, 0x77, 0), 0);
        ASSERT_EQ(zelmAquireLock(d.get(), kGk, 0x0C, 0x66, 0), 0);
        ZUB_close_device(d.get(), nullptr);
        // The lock records go through the trace and need this category switched on. It is raised
        // just around the call and put back to 0 afterwards.
        get_zub_session(0)->verbosity = ZUB_DBG_SYS;
        out = stdout_of([&rc] { rc = ZUB_ZIX_show_locks(); });
        get_zub_session(0)->verbosity = 0;
        EXPECT_EQ(rc, 0);
        // Both texts are looked up in the same output, so comparing their offsets gives the print
        // order. Each must be found before the comparison means anything.
        const size_t first = out.find("   lock_status_p->lock_number         :0x0c \n");
        const size_t second = out.find("   lock_status_p->lock_number         :0x31 \n");
        ASSERT_NE(first, std::string::npos) << out;
        ASSERT_NE(second, std::string::npos) << out;
        EXPECT_LT(first, second);
        // Holders are printed with at least four hex digits, so 0x66 appears as 0x0066.
        EXPECT_NE(out.find("   Lock Holder                        :0x0066 \n"), std::string::npos) << out;
        EXPECT_NE(out.find("   Lock Holder                        :0x0077 \n"), std::string::npos) << out;
    });
#endif
}

} // namespace
