// An iSCSI LUN of a real tgt target (tgtd on loopback, reached through an
// iscsi:// node file in an emulated root) opens and reads like a simulated
// disk. The LUN's texts and size are set with tgtadm, so they are the oracle.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "zubdev_test_util.h"

using namespace zubdev;

namespace {

bool on_path(const char *prog)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
        if (access((std::string(dir) + prog).c_str(), X_OK) == 0)
            return true;
    return false;
}

int run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int free_loopback_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// tgtd with one target; stopped (targets, then the system) and waited for by its pid.
class Tgt {
public:
    ~Tgt() { stop(); }
    bool start(const std::string &dir)
    {
        port_ = free_loopback_port();
        if (port_ <= 0)
            return false;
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
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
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
        if (target_) {
            adm({"--mode", "logicalunit", "--op", "delete", "--tid", "1", "--lun", "1"});
            adm({"--mode", "target", "--op", "delete", "--force", "--tid", "1"});
        }
        adm({"--mode", "system", "--op", "delete"});
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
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
    bool target_ = false;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int control_ = 0;
};

TEST(IscsiLun, OpensAndReadsLikeASimulatedDisk)
{
    if (!on_path("tgtd") || !on_path("tgtadm"))
        GTEST_SKIP() << "tgtd (Debian tgt) is not installed";
    if (geteuid() != 0)
        GTEST_SKIP() << "tgtd needs root for its control socket";
    init_library();
    char tmpl[] = "/tmp/zubdev-tgt-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    struct Cleanup {
        std::string d;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } cleanup{dir};

    Tgt tgt;
    ASSERT_TRUE(tgt.start(dir)) << "tgtd did not start";
    const std::string iqn = "iqn.2026-12.org.inquiry:zubdev-test";
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "new", "--tid", "1", "--targetname", iqn}), 0);
    tgt.target_ = true;
    const std::string img = dir + "/lun1.img";
    { std::ofstream(img) << ""; }
    ASSERT_EQ(truncate(img.c_str(), 64 << 20), 0);
    ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "new", "--tid", "1", "--lun", "1", "--backing-store", img}),
              0);
    ASSERT_EQ(tgt.adm({"--mode", "logicalunit", "--op", "update", "--tid", "1", "--lun", "1", "--params",
                       "vendor_id=ZUBDEV,product_id=TGTDISK,product_rev=0077,scsi_sn=ZSN0042"}),
              0);
    ASSERT_EQ(tgt.adm({"--mode", "target", "--op", "bind", "--tid", "1", "--initiator-address", "127.0.0.1"}), 0);

    const std::string root = dir + "/root";
    std::filesystem::create_directories(root + "/devices/iscsi");
    std::filesystem::create_directories(root + "/dev/rdsk");
    std::filesystem::create_directories(root + "/.plat");
    std::ofstream(root + "/devices/iscsi/disk@1:c,raw")
        << "iscsi://127.0.0.1:" << tgt.port() << "/" << iqn << "/1\n";
    std::filesystem::create_symlink("../../devices/iscsi/disk@1:c,raw", root + "/dev/rdsk/c7t1d0s2");
    setenv("PLAT_HOST_ROOT", root.c_str(), 1);
    plat_reinit();

    DevicePtr d = new_device("/dev/rdsk/c7t1d0s2");
    int rc = ZUB_open_device(d.get(), nullptr);
    unsetenv("PLAT_HOST_ROOT");
    plat_reinit();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(plat_node_kind(d->fid), PLAT_NODE_ISCSI);
    EXPECT_EQ(d->inquiry_status, 1);
    const unsigned char *inq = d->inquiry_data->data;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 8, 8), "ZUBDEV  ");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 16, 16), "TGTDISK         ");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(inq) + 32, 4), "0077");
    size_t got = std::min<size_t>(inq[4] + 5u, ZUB_INQUIRY_BUFFER_SIZE);
    for (size_t i = got; i < ZUB_INQUIRY_BUFFER_SIZE; ++i)
        ASSERT_EQ(inq[i], 0) << i;
    EXPECT_EQ(d->capacity_state, 1);
    EXPECT_EQ(d->num_blocks, uint64_t{64 << 20} / 512);
    EXPECT_EQ(d->block_size, 512);
    EXPECT_EQ(d->capacity_kb, 64 * 1024);
    EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP);

    unsigned char page[260];
    ASSERT_EQ(ZUB_get_inq_evpd_page(d.get(), 0x80, page, sizeof page), 0);
    std::string serial(reinterpret_cast<char *>(page) + 4, page[3]);
    EXPECT_NE(serial.find("ZSN0042"), std::string::npos) << serial;
    EXPECT_EQ(ZUB_scsi_test_unit_ready(d.get(), nullptr), 0);
    EXPECT_EQ(ZUB_close_device(d.get(), nullptr), 0);
    tgt.stop();
}

} // namespace
