// The built inquiry binary against the emulated demo host as scripts/demo
// runs it: hostsim serves sim/hosts/demo.json and puts the fake HBA and
// multipath libraries into the root's /usr/lib; nothing else is added to the
// root by hand. Expected lines are written from the reports' display formats
// and the values in sim/hosts/demo.json.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// printf into a std::string, for expected lines written from the formats.
__attribute__((format(printf, 1, 2))) std::string fmt(const char *f, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string dashes(size_t n) { return std::string(n, '-') + "\n"; }

// The report from its first line of dashes on (the banner before it is left out).
std::string report_part(const std::string &out)
{
    size_t p = out.find("\n---");
    return p == std::string::npos ? "" : out.substr(p + 1);
}

// The rows of a table by their device path (the text before the first blank or ':').
std::map<std::string, std::string> rows_by_path(const std::string &text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l.rfind("/dev/", 0) == 0)
            out[l.substr(0, l.find_first_of(" :"))] = l + "\n";
    return out;
}

// hostsim serving the demo host in a scratch root, with the fake libraries.
class DemoHost {
public:
    DemoHost()
    {
        char tmpl[] = "/tmp/inqe2edemoXXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        dir_ = tmpl;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                ::_exit(120);
            ::execl(HOSTSIM_PATH, HOSTSIM_PATH, "--root", root().c_str(), "--ready-file", (dir_ + "/ready").c_str(),
                    "--lib", FAKEHBA_PATH, "--lib", FAKEGLIM_PATH, DEMO_HOST, static_cast<char *>(nullptr));
            ::_exit(121);
        }
        struct stat st;
        for (int i = 0; i < 3000 && ::stat((dir_ + "/ready").c_str(), &st) != 0; ++i)
            ::usleep(10000);
        ready_ = ::stat((dir_ + "/ready").c_str(), &st) == 0;
    }
    ~DemoHost()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        if (!dir_.empty())
            ::nftw(dir_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); },
                   16, FTW_DEPTH | FTW_PHYS);
    }
    bool ready() const { return ready_; }
    std::string root() const { return dir_ + "/root"; }

    // inquiry with args: its standard output; status gets the exit status (-1: did not exit).
    std::string inquiry(const std::vector<std::string> &args, int &status) const
    {
        std::vector<std::string> strings{"inquiry"};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &s : strings)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        const std::string out = dir_ + "/out";
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || std::freopen("/dev/null", "w", stderr) == nullptr)
                ::_exit(120);
            ::unsetenv("FAKEHBA_DESC");
            ::unsetenv("ZUB_SNIA_USE_HBA_API_LIBRARY");
            ::setenv("PLAT_HOST_ROOT", root().c_str(), 1);
            ::execv(INQUIRY_PATH, argv.data());
            ::_exit(121);
        }
        int ws = 0;
        status = -1;
        if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws))
            status = WEXITSTATUS(ws);
        return read_file(out);
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

class DemoHostE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host_ = new DemoHost(); }
    static void TearDownTestSuite()
    {
        delete host_;
        host_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(host_->ready()) << "hostsim did not serve the demo host"; }
    std::string run(const std::vector<std::string> &args)
    {
        int status = 0;
        std::string out = host_->inquiry(args, status);
        EXPECT_EQ(status, 0) << "inquiry exit status";
        return out;
    }
    static DemoHost *host_;
};

DemoHost *DemoHostE2E::host_ = nullptr;

std::string port_text(const char *label, const char *text) { return fmt("    %-30s%-40s\n", label, text); }

std::string fc4(const char *label, const std::vector<unsigned> &lead)
{
    std::string s = fmt("    %-30s0x", label);
    for (size_t i = 0; i < 32; ++i)
        s += fmt("%2.2x", i < lead.size() ? lead[i] : 0u);
    return s + "\n";
}

TEST_F(DemoHostE2E, HbaListing)
{
    const std::string out = report_part(run({"-hba"}));
    // The first adapter and its fabric port, as the HBA description gives them.
    std::string a0 = dashes(51);
    for (const auto &t : std::vector<std::pair<const char *, const char *>>{{"HBA name: ", "com.fakehba-0"},
                                                                            {"host WWN: ", "200000E08B000001"},
                                                                            {"vendor name: ", "Fake HBA Vendor"},
                                                                            {"model: ", "FH-2400"},
                                                                            {"firmware version: ", "4.03.02"},
                                                                            {"driver version: ", "2.1.5"},
                                                                            {"serial number: ", "FH1000123"}})
        a0 += fmt("%-20s%-40s\n", t.first, t.second);
    a0 += fmt("%-20s0x%-40x\n", "vendor code: ", 4215u);
    a0 += fmt("%-20s%-20s\n", "HBA type: ", "Fibre Channel");
    a0 += fmt("%-20s%d\n", "port count: ", 2);
    a0 += fmt("    %-30s%d\n", "\nport number:  ", 1);
    a0 += port_text("node WWN: ", "200000E08B000001");
    a0 += port_text("port WWN: ", "210000E08B000001");
    a0 += port_text("Port OS name: ", "/devices/pci@0,0/pci1077,138@1/fp@0,0:devctl");
    a0 += port_text("port type: ", "NPORT");
    a0 += port_text("port speed: ", "4GBIT");
    a0 += port_text("supported speed: ", "4GBIT");
    a0 += fmt("    %-30s%s\n", "port state: ", "ONLINE");
    a0 += fmt("    %-30s0x%x\n", "port FCID: ", 0x010200u);
    a0 += fmt("    %-30s0x%8.8x\n", "port supported COS: ", 8u);
    a0 += fc4("port supported FC4 types: ", {0, 0, 1, 0, 0, 0, 0, 1});
    a0 += fc4("port active FC4 types: ", {0, 0, 1, 0});
    a0 += fmt("    %-30s%u\n", "max frame size: ", 2048u);
    a0 += fmt("    %-30s%d\n", "\nport number:  ", 2);
    EXPECT_EQ(out.compare(0, a0.size(), a0), 0) << out;

    // The port without a link and the second adapter.
    for (const std::string &line :
         {port_text("port WWN: ", "210100E08B000001"), port_text("port speed: ", "NOT NEGOTIATED"),
          fmt("    %-30s%s\n", "port state: ", "LINKDOWN"), fmt("    %-30s%u\n", "max frame size: ", 2112u),
          dashes(51) + fmt("%-20s%-40s\n", "HBA name: ", "com.fakehba-1"),
          fmt("%-20s%-40s\n", "vendor name: ", "Unknown"), fmt("%-20s%d\n", "port count: ", 1),
          port_text("port speed: ", "8GBIT"), fmt("    %-30s0x%x\n", "port FCID: ", 0x010500u),
          fmt("    %-30s0x%8.8x\n", "port supported COS: ", 12u)})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    const std::string tail = fmt("    %-30s%u\n", "max frame size: ", 2048u) + "\n\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(DemoHostE2E, IscsiListing)
{
    std::string want;
    for (const char *address : {"192.168.10.20:3260", "192.168.10.21:3260"}) {
        want += dashes(51);
        want += fmt("%-20s%-255s\n", "Initiator name: ", "iqn.1986-03.com.sun:01:demohost.4c3b1a2d");
        want += fmt("%-20s%-20s\n", "vendor name: ", "SUNW");
        want += fmt("%-20s%-20s\n", "iscsi version: ", "0");
        want += fmt("%-20s%-64s\n", "Target address: ", address);
    }
    want += "\n\n";
    EXPECT_EQ(report_part(run({"-iscsi"})), want);
}

TEST_F(DemoHostE2E, RelationTable)
{
    const std::string out = report_part(run({"-no_dots", "-parent"}));
    const std::string header =
        dashes(168) +
        "DEVICE                    :     GM State      :   Glimmark Relation       :   Native State    :    Native "
        "Relation    :   Veritas State   :     Veritas Relation       \n" +
        dashes(168);
    EXPECT_EQ(out.compare(0, header.size(), header), 0) << out;

    auto row = [](const char *path, const char *mp, const char *mpp, const char *os, const char *osp, const char *vm,
                  const char *vmp) {
        return fmt("%-25s :  %-16s : %-25s  :  %-16s : %-25s : %-16s : %-25s\n", path, mp, mpp, os, osp, vm, vmp);
    };
    const char *const c2 = "/dev/rdsk/c2t5006048452A5B8CDd26s2";
    const char *const c3 = "/dev/rdsk/c3t5006048452A5B8D2d26s2";
    const char *const c4660 = "/dev/rdsk/c2t5006048452A5B8CDd4660s2";
    const char *const p0 = "/dev/rdsk/qrvglimm0c";
    const char *const p1 = "/dev/rdsk/qrvglimm1c";
    const char *const vx = "/dev/vx/rdmp/zelm0_1a";
    std::map<std::string, std::string> rows = rows_by_path(out);
    // The multipath driver's pseudo devices (the fake multipath library in
    // the root), the OS's two paths of one LUN and the volume manager's node.
    EXPECT_EQ(rows[p0], row(p0, "ZUB_DEV_PARENT", c2, "------", "", "------", ""));
    EXPECT_EQ(rows[p1], row(p1, "ZUB_DEV_PARENT", c4660, "------", "", "------", ""));
    EXPECT_EQ(rows[c2], row(c2, "ZUB_DEV_CHILD", p0, "ZUB_DEV_SIBLING", c3, "ZUB_DEV_CHILD", vx));
    EXPECT_EQ(rows[c3], row(c3, "ZUB_DEV_CHILD", p0, "ZUB_DEV_SIBLING", c2, "ZUB_DEV_CHILD", vx));
    EXPECT_EQ(rows[vx], row(vx, "------", "", "------", "", "ZUB_DEV_PARENT", c2));
    EXPECT_EQ(rows["/dev/rdsk/c0t0d0s2"],
              row("/dev/rdsk/c0t0d0s2", "------", "", "ZUB_DEV_SIBLING", "/dev/global/rdsk/d1s2", "------", ""));
    EXPECT_EQ(rows.size(), 19u);
}

// The target mappings of the demo host's adapters reach the mapping table.
TEST_F(DemoHostE2E, MappingTableRows)
{
    const std::string out = run({"-no_dots", "-mapinfo"});
    auto row = [](const char *path, const char *vend, const char *prod, const char *rev, const char *serial,
                  long kb, int bus, int tgt, int lun, const char *hba, const char *target, const char *parent) {
        return fmt("%-20s:%-8s:%-10s:%-5s:%-16s:%-10s:%-5d:%-5d:%-5d:%-16s  :%-16s :%-20s\n", path, vend, prod, rev,
                   serial, fmt("%8ld", kb).c_str(), bus, tgt, lun, hba, target, parent);
    };
    std::map<std::string, std::string> rows = rows_by_path(out.substr(out.find("HBA PORT WWN")));
    const char *const c2 = "/dev/rdsk/c2t5006048452A5B8CDd26s2";
    const char *const c3 = "/dev/rdsk/c3t5006048452A5B8D2d26s2";
    const char *const b6 = "/dev/rdsk/c6t5006048ACB2E4F10d26s2";
    // by host path on the first adapter, by LUN identifier on the second
    EXPECT_EQ(rows[c2], row(c2, "QRV", "ZELMORANT", "5874", "000187900123", 8839200, 2, 0, 26, "210000E08B000001",
                            "5006048452A5B8CD", "/dev/rdsk/qrvglimm0c"));
    EXPECT_EQ(rows[c3], row(c3, "QRV", "ZELMORANT", "5874", "000187900123", 8839200, 3, 0, 26, "210000E08B0000AA",
                            "5006048452A5B8D2", "/dev/rdsk/qrvglimm0c"));
    EXPECT_EQ(rows[b6], row(b6, "QRV", "ZELMORANT", "5773", "000190102345", 8839200, 6, 0, 26, "210000E08B0000AA",
                            "5006048ACB2E4F10", "N/A"));
    // a LUN no adapter maps
    const char *const nt = "/dev/rdsk/c4t500A098187A3B1C2d1s2";
    EXPECT_EQ(rows[nt], row(nt, "NETAPP", "LUN", "8020", "P3OoG4WVLCH2", 5242880, 4, 0, 1, "N/A", "N/A", "N/A"));
}

} // namespace
