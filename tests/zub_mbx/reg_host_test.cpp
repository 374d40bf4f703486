// Registration host facts over the emulated host's uname and command
// table (the commands keyed by their exact text, PATH prefix included),
// and the shared rules of the registration operations.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "emu_root.h"
#include "zub/zub_reg.h"
#include "zub/zub_session.h"

namespace {

using namespace cmdtest;

const std::string kPrefix = "PATH=/usr/sbin:/sbin:/etc:/bin:/etc:/usr/bin; export PATH; LC_ALL=C; export LC_ALL; ";

struct Cmd {
    std::string command, out;
};

// An emulated root whose uname answers sysname and machine and whose
// command table holds these commands.
class FakeHost {
public:
    FakeHost(const std::string &sys, const std::string &machine, const std::vector<Cmd> &cmds)
        : dir_("mbxhost"), root_(init(sys, machine, cmds))
    {
    }
    std::string log() const { return inqsupport::read_file(dir_ / ".plat/commands.log"); }

private:
    const std::string &init(const std::string &sys, const std::string &machine, const std::vector<Cmd> &cmds)
    {
        ::mkdir((dir_ / ".plat").c_str(), 0700);
        std::ofstream(dir_ / ".plat/host.json") << "{ \"sysname\": \"" << sys << "\", \"machine\": \"" << machine
                                                << "\", \"nodename\": \"reghost\" }\n";
        std::ofstream t(dir_ / ".plat/commands.json");
        t << "{ \"commands\": [";
        for (size_t i = 0; i < cmds.size(); ++i)
            t << (i ? ", " : "") << "{ \"command\": \"" << kPrefix << cmds[i].command << "\", \"stdout\": \""
              << cmds[i].out << "\" }";
        t << "] }\n";
        return dir_.path();
    }
    inqsupport::TempDir dir_;
    inqsupport::HostRoot root_;
};

TEST(RegHostFacts, CodesFromUnameAndTheFirstLineOfTheCommands)
{
    struct Case {
        const char *sys, *machine;
        std::vector<Cmd> cmds;
        int arch, os, host;
    } cases[] = {
        {"SunOS", "i86pc", {}, 100, 111, 1},
        {"Linux", "x86_64", {}, 115, 117, 9},
        {"SunOS", "sun4v", {{"isainfo -kv", "64-bit sparcv9 kernel modules\\n"}}, 103, 111, 1},
        {"SunOS", "sun4u", {{"isainfo -kv", "32-bit sparc kernel modules\\n"}}, 102, 111, 1},
        {"SunOS", "sun4v", {}, 102, 111, 1}, // no line at all
        {"Linux", "i686", {}, 100, 117, 9},
        {"Linux", "i86", {}, 0, 117, 9},
        {"Linux", "i7860", {}, 0, 117, 9},
        {"Linux", "s390x", {}, 113, 117, 9},
        {"Linux390", "s390x", {}, 113, 117, 9},
        {"AIX", "00C4A9B84C00", {{"getconf LONG_BIT", "64\\n"}}, 107, 100, 3},
        {"AIX", "00C4A9B84C00", {{"getconf LONG_BIT", "32\\n"}}, 106, 100, 3},
        {"HP-UX", "ia64", {}, 101, 104, 2},
        {"OSF1", "alpha", {}, 104, 108, 4},
        {"IRIX64", "IP27", {}, 110, 106, 6},
        {"IRIX", "IP22", {}, 109, 106, 6},
        {"DYNIX/ptx", "i386", {}, 100, 102, 8},
        {"UNIX_SV", "x", {{"uname -p", "Pentium III\\n"}, {"grep NCR /etc/system_info 2>&1", "OS: NCR MP-RAS\\n"}},
         100, 107, 0},
        {"UNIX_SV", "x", {{"uname -p", "i386\\n"}, {"grep NCR /etc/system_info 2>&1", "grep: no file\\n"}}, 0, 112, 0},
        {"UNIX_SV", "x", {}, 0, 112, 0},
        {"Windows_NT", "x86_64", {}, 115, 114, 5},
        {"Windows_NT", "alpha", {}, 104, 113, 5},
        {"win32", "ppc", {}, 108, 0, 0},
        {"TPF", "x", {}, 0, 124, 0},
        {"Plan9", "mips", {}, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.sys) + " " + k.machine);
        IN_CHILD([&] {
            FakeHost h(k.sys, k.machine, k.cmds);
            init_library();
            EXPECT_EQ(ZUB_GetArchType(), k.arch);
            const int os = ZUB_GetOSType();
            EXPECT_EQ(os, k.os);
            EXPECT_EQ(ZUB_OsType2ChksumHostType(os), k.host);
            for (const Cmd &c : k.cmds) // each command ran as it is keyed, prefix and all
                EXPECT_TRUE(has(h.log(), "canned\t" + kPrefix + c.command)) << h.log();
        });
    }
}

TEST(RegHostFacts, LinuxWithThePlatformOptionBitIs126)
{
    IN_CHILD([] {
        FakeHost h("Linux", "x86_64", {});
        init_library();
        get_zub_session(0)->platform_options |= 1u;
        EXPECT_EQ(ZUB_GetOSType(), 126);
        EXPECT_EQ(ZUB_OsType2ChksumHostType(126), 0);
    });
}

TEST(RegRules, LegacyArraysAndStatusTranslation)
{
    DevicePtr dev = new_device("/dev/rdsk/c2t0d0s2", 0x5873);
    zub_syscall_parms p{};
    EXPECT_EQ(zub_LegacyArray(dev.get(), &p), 1);
    dev->ucode_level = 0x5874;
    EXPECT_EQ(zub_LegacyArray(dev.get(), &p), 0);
    dev->ucode_level = 0x10005874; // only the low 16 bits count
    EXPECT_EQ(zub_LegacyArray(dev.get(), nullptr), 0);
    // A remote target is judged by its own level, however it is addressed.
    p.remote_ucode_version = 0x5773;
    EXPECT_EQ(zub_LegacyArray(dev.get(), &p), 0);
    p.remote_syscall_f = 1;
    EXPECT_EQ(zub_LegacyArray(dev.get(), &p), 1);
    p.remote_syscall_f = 0;
    p.vql_hop_list_length = 8;
    EXPECT_EQ(zub_LegacyArray(dev.get(), &p), 1);
    p.remote_ucode_version = 0x5876;
    dev->ucode_level = 0x5266;
    EXPECT_EQ(zub_LegacyArray(dev.get(), &p), 0);

    EXPECT_EQ(zub_buildTarget(), 4);

    struct {
        int status, want;
    } statuses[] = {{0, -413}, {1, -1}, {7, -7}, {14, -14}, {15, -413}, {0xFF, -413}, {0x107, -7}};
    for (auto s : statuses)
        EXPECT_EQ(zub_translate_922b_errs(-413, s.status), s.want) << s.status;
}

} // namespace
