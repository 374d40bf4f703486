// The lock summary through hostsim: two arrays, one above and one at the
// level that lists device locks, locks taken through the first array's
// gatekeeper, and no descriptor left open afterwards.
#include <dirent.h>

#include <set>
#include <string>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "zub/zub_devll.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

std::string line(std::string text)
{
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text + "\n";
}

std::set<std::string> open_descriptors()
{
    std::set<std::string> fds;
    DIR *d = ::opendir("/proc/self/fd");
    if (d == nullptr)
        return fds;
    const std::string self = std::to_string(::dirfd(d));
    while (dirent *e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n != self)
            fds.insert(n);
    }
    ::closedir(d);
    return fds;
}

const char *kHost = R"({ "host": { "sysname": "SunOS", "nodename": "lockhost", "release": "5.10", "machine": "i86pc",
  "hostid": "2b3c4d62" },
"arrays": [
 { "name": "A", "serial": "000187900531", "ucode_level": "5874", "ucode_date": "20010318", "model": "700", "tables": {}, "system": {} },
 { "name": "B", "serial": "000187900532", "ucode_level": "5265", "ucode_date": "20010318", "model": "700", "tables": {}, "system": {} } ],
"devices": [
 { "name": "a0", "type": "zelm", "array": "A", "devnum": "010", "blocks": 5760, "gatekeeper": true,
   "paths": ["/dev/rdsk/c20t0d0s2"] },
 { "name": "b0", "type": "zelm", "array": "B", "devnum": "020", "blocks": 5760, "gatekeeper": true,
   "paths": ["/dev/rdsk/c21t0d0s2"] } ] }
)";

TEST(MdelSummary, TwoArraysAboveAndAtTheListingLevel)
{
#if !defined(HOSTSIM_PATH)
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    IN_CHILD([] {
        support::HostsimRun hs("mdel-hs-");
        ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {hs.write("locks.json", kHost)})) << "hostsim did not start";
        init_library();
        {
            // Take locks on devices 0x10, 0x11 and 0x100 of array A.
            DevicePtr gk = open_gatekeeper("/dev/rdsk/c20t0d0s2");
            uint16_t pairs[4] = {0x10, 2, 0x100, 1};
            T_ZUB_MDEL_REQUEST req{0, 0, 0x2233, 0x44556677, pairs, 2};
            zub_syscall_parms p{};
            p.syscall_id = 0x813E;
            ASSERT_EQ(ZUB_MultiDeviceAcquireLock(gk.get(), &req, &p), 0);
            // Another holder is refused: status 1 on an acquire.
            T_ZUB_MDEL_REQUEST other{0, 0, 0x2233, 0x99, pairs, 1};
            EXPECT_EQ(ZUB_MultiDeviceAcquireLock(gk.get(), &other, &p), -6);
            // Releasing another holder's devices: status 5; devices nobody
            // holds: status 1 on release 2, but not on release 5.
            other.lock_function = 2;
            EXPECT_EQ(ZUB_MultiDeviceReleaseLock(gk.get(), &other, &p), -7);
            uint16_t free_run[2] = {0x500, 1};
            other.pairs = free_run;
            EXPECT_EQ(ZUB_MultiDeviceReleaseLock(gk.get(), &other, &p), -8);
            other.lock_function = 5;
            EXPECT_EQ(ZUB_MultiDeviceReleaseLock(gk.get(), &other, &p), -6);
            ZUB_close_device(gk.get(), nullptr);
        }
        const std::set<std::string> before = open_descriptors();
        std::string out;
        {
            Capture cap(ZUB_DBG_SYS);
            zub_syscall_parms p{};
            EXPECT_EQ(ZUB_MDEL_show_locks(&p), 0);
            out = cap.text();
        }
        EXPECT_EQ(open_descriptors(), before);

        const std::string head = line("\n") +
                                 line("Zelmorant Interface Layer(ZUB) Multiple Device External Locking (MDEL) Summary\n") +
                                 std::string(78, '-') + " \n";
        ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
        const size_t a = out.find("  Zelmorant ID#000187900531 ");
        ASSERT_NE(a, std::string::npos) << out;
        // The older array's serial comes back from the search as it reads it.
        const size_t b = out.find("  Zelmorant ID#", a + 1);
        ASSERT_NE(b, std::string::npos) << out;
        EXPECT_LT(a, b);
        const std::string a_line = out.substr(a, out.find('\n', a) - a);
        EXPECT_NE(a_line.find("  GK=/dev/rdsk/c20t0d0s2  "), std::string::npos) << a_line;
        const std::string b_line = out.substr(b, out.find('\n', b) - b);
        EXPECT_NE(b_line.find("  GK=/dev/rdsk/c21t0d0s2  "), std::string::npos) << b_line;
        // Array A lists its three device locks in device order, B none.
        const std::string a_part = out.substr(a, b - a), b_part = out.substr(b);
        size_t at = 0;
        for (const char *dev : {"16", "17", "256"}) {
            const std::string want = line(std::string("   Lock Device Number                 :") + dev + "\n");
            const size_t found = a_part.find(want, at);
            ASSERT_NE(found, std::string::npos) << dev << "\n" << a_part;
            at = found + want.size();
        }
        EXPECT_NE(a_part.find(line("   Lock Holder                        :0x44556677\n")), std::string::npos);
        EXPECT_NE(a_part.find(line("   Lock number                        :0x2233\n")), std::string::npos);
        EXPECT_EQ(b_part.find("Device Lock status"), std::string::npos) << b_part;
        EXPECT_EQ(b_part.substr(b_part.size() - 4), "   \n") << b_part;
    });
#endif
}

} // namespace
