// The device list over real iSCSI LUNs: tgtd on loopback with two
// file-backed LUNs reached through iscsi:// node files under /dev/rdsk of an
// emulated root. Vendor, product, revision and serial of each record are
// checked against what libiscsi's iscsi-inq prints for the same LUN.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "devlist_test_util.h"

namespace {

bool on_path(const char *prog)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
        if (access((std::string(dir) + prog).c_str(), X_OK) == 0)
            return true;
    return false;
}

int run(const std::vector<std::string> &args, std::string *out = nullptr)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return -1;
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(p[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (out != nullptr)
        *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int free_loopback_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(s);
        return -1;
    }
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

// "Key:value" lines of iscsi-inq, the value byte for byte.
std::string value_of(const std::string &text, const std::string &key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon != std::string::npos && line.substr(0, colon) == key)
            return line.substr(colon + 1);
    }
    return "<missing>";
}

struct Lun {
    int lun;
    const char *vendor, *product, *rev, *serial;
};
const Lun kLuns[] = {
    {1, "DLISTV", "LUNONE", "0042", "SN1A2B3C"},
    {2, "DLISTW", "LUNTWO", "0108", "SN9Z8Y"},
};

class Tgt {
public:
    ~Tgt() { stop(); }
    std::string start(const std::string &dir)
    {
        port_ = free_loopback_port();
        if (port_ <= 0)
            return "no free port";
        control_ = 1000 + (port_ + static_cast<int>(getpid()) + 7) % 30000;
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open((dir + "/tgtd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::string portal = "portal=127.0.0.1:" + std::to_string(port_);
            std::string cp = std::to_string(control_);
            execlp("tgtd", "tgtd", "-f", "-C", cp.c_str(), "--iscsi", portal.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (adm({"--mode", "system", "--op", "show"}) == 0)
                return "";
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return "tgtd ended at start";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "tgtd did not answer";
    }
    int adm(std::vector<std::string> args)
    {
        std::vector<std::string> argv = {"tgtadm", "-C", std::to_string(control_), "--lld", "iscsi"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }
    void stop()
    {
        if (pid_ <= 0)
            return;
        for (const Lun &l : kLuns)
            adm({"--mode", "logicalunit", "--op", "delete", "--tid", "1", "--lun", std::to_string(l.lun)});
        adm({"--mode", "target", "--op", "delete", "--force", "--tid", "1"});
        adm({"--mode", "system", "--op", "delete"});
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_)
                gone = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!gone) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        std::string sock = "/var/run/tgtd/socket." + std::to_string(control_);
        unlink(sock.c_str());
        unlink((sock + ".lock").c_str());
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0, control_ = 0;
};

TEST(DeviceListTgt, RecordsAgreeWithIscsiInq)
{
    if (!on_path("tgtd") || !on_path("tgtadm") || !on_path("iscsi-inq"))
        GTEST_SKIP() << "tgt or libiscsi-bin is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "tgtd needs root for its control socket";
    devtest::init_library();
    const char *was = getenv(PLAT_HOST_ROOT_ENV);
    const std::string saved = was != nullptr ? was : "";

    char tmpl[] = "/tmp/devlist-tgt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    Tgt tgt;
    ASSERT_EQ(tgt.start(dir), "");
    const std::string iqn = "iqn.2026-12.org.inquiry:devlist-test";
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "new", "--tid", "1", "--targetname", iqn}), 0);
    for (const Lun &l : kLuns) {
        std::string img = dir + "/lun" + std::to_string(l.lun) + ".img";
        std::ofstream(img).close();
        ASSERT_EQ(truncate(img.c_str(), 16 << 20), 0);
        std::string ln = std::to_string(l.lun);
        ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "new", "--tid", "1", "--lun", ln, "--backing-store", img}),
                  0);
        std::string params = std::string("vendor_id=") + l.vendor + ",product_id=" + l.product +
                             ",product_rev=" + l.rev + ",scsi_sn=" + l.serial;
        ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "update", "--tid", "1", "--lun", ln, "--params", params}),
                  0);
    }
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "bind", "--tid", "1", "--initiator-address", "127.0.0.1"}), 0);

    const std::string root = dir + "/root";
    const std::string base = "iscsi://127.0.0.1:" + std::to_string(tgt.port()) + "/" + iqn + "/";
    std::filesystem::create_directories(root + "/.plat");
    std::filesystem::create_directories(root + "/devices/iscsi");
    std::filesystem::create_directories(root + "/dev/rdsk");
    for (const Lun &l : kLuns) {
        std::string n = std::to_string(l.lun);
        std::ofstream(root + "/devices/iscsi/disk@" + n + ":c,raw") << base << n << "\n";
        std::filesystem::create_symlink("../../devices/iscsi/disk@" + n + ":c,raw",
                                        root + "/dev/rdsk/c7t" + n + "d0s2");
    }
    setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
    plat_reinit();
    {
        devtest::List list;
        t_zub_devicelist_options o{};
        o.query_scan_dir = 1;
        ASSERT_EQ(ZUB_CreateDeviceList(&list.hdr, &o), 0);
        ASSERT_EQ(list.hdr.count, 2);
        for (const Lun &l : kLuns) {
            SCOPED_TRACE(l.lun);
            const T_ZUB_DEVICE *d = list.find("/dev/rdsk/c7t" + std::to_string(l.lun) + "d0s2");
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->inquiry_status, 1);
            std::string inq, p80;
            const std::string url = base + std::to_string(l.lun);
            ASSERT_EQ(run({"iscsi-inq", url}, &inq), 0);
            ASSERT_EQ(run({"iscsi-inq", "-e", "1", "-c", "128", url}, &p80), 0);
            const char *data = reinterpret_cast<const char *>(d->inquiry_data->data);
            EXPECT_EQ(std::string(data + 8, 8), value_of(inq, "Vendor"));
            EXPECT_EQ(std::string(data + 16, 16), value_of(inq, "Product"));
            EXPECT_EQ(std::string(data + 32, 4), value_of(inq, "Revision"));
            // page 0x80 holds the serial right-aligned; the leading blanks are padding
            std::string serial = value_of(p80, "Unit Serial Number");
            ASSERT_GE(serial.size(), 2u);
            serial = serial.substr(1, serial.size() - 2);
            serial.erase(0, serial.find_first_not_of(' '));
            EXPECT_EQ(std::string(d->short_serial), serial);
            EXPECT_EQ(serial, l.serial);
            EXPECT_EQ(d->capacity_state, 1);
            EXPECT_EQ(d->num_blocks, (16u << 20) / 512);
            EXPECT_EQ(d->btl_valid, ZUB_BTL_BUS | ZUB_BTL_TARGET | ZUB_BTL_LUN);
            EXPECT_EQ(d->target, l.lun);
        }
    }
    if (saved.empty())
        unsetenv(PLAT_HOST_ROOT_ENV);
    else
        setenv(PLAT_HOST_ROOT_ENV, saved.c_str(), 1);
    plat_reinit();
    tgt.stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
