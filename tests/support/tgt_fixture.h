// tgt_fixture.h - a real iSCSI target for the tests: tgtd on loopback,
// driven with tgtadm, plus the small process and text helpers those tests
// share (running a tool without a shell, a free port, "Key:value" output of
// the libiscsi tools, iscsi:// node files under an emulated root).
#ifndef INQ_TEST_SUPPORT_TGT_FIXTURE_H
#define INQ_TEST_SUPPORT_TGT_FIXTURE_H

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace inqsupport {

// True when prog is an executable in one of the system directories.
inline bool on_path(const char *prog)
{
    for (const char *dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
        if (access((std::string(dir) + prog).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs argv without a shell, standard error to /dev/null; answers the exit
// status (-1 when it did not exit normally) and, when out is given, stdout.
inline int run(const std::vector<std::string> &args, std::string *out = nullptr)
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
    if (pid < 0 || waitpid(pid, &st, 0) != pid)
        return -1;
    if (out != nullptr)
        *out = text;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A TCP port on 127.0.0.1 that nobody listens on right now; -1 when none.
inline int free_loopback_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return -1;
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

// "Key:value" lines of the libiscsi tools; the value is kept byte for byte.
inline std::multimap<std::string, std::string> key_values(const std::string &text)
{
    std::multimap<std::string, std::string> kv;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            kv.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
    return kv;
}

// The value of the first line with this key, or "<missing>".
inline std::string first(const std::multimap<std::string, std::string> &kv, const std::string &key)
{
    auto it = kv.lower_bound(key);
    return it == kv.end() || it->first != key ? std::string("<missing>") : it->second;
}

inline std::string value_of(const std::string &text, const std::string &key) { return first(key_values(text), key); }

// An iscsi:// node file for disk n under <root>/devices/iscsi and its
// /dev/rdsk/c7t<n>d0s2 link, with the directories an emulated root needs.
inline void add_iscsi_rdsk(const std::string &root, int n, const std::string &url)
{
    std::filesystem::create_directories(root + "/.plat");
    std::filesystem::create_directories(root + "/devices/iscsi");
    std::filesystem::create_directories(root + "/dev/rdsk");
    const std::string node = "disk@" + std::to_string(n) + ":c,raw";
    std::ofstream(root + "/devices/iscsi/" + node) << url << "\n";
    std::filesystem::create_symlink("../../devices/iscsi/" + node,
                                    root + "/dev/rdsk/c7t" + std::to_string(n) + "d0s2");
}

// tgtd in the foreground on a free loopback portal, with a control port of
// its own. Targets and LUNs made through new_target/new_lun are deleted
// again by stop(), since tgtd ignores SIGTERM while targets exist; then the
// system is deleted and tgtd is waited for by its pid (killed by that pid if
// it stays).
class TgtDaemon {
public:
    TgtDaemon() = default;
    TgtDaemon(const TgtDaemon &) = delete;
    TgtDaemon &operator=(const TgtDaemon &) = delete;
    ~TgtDaemon() { stop(); }

    // Empty when tgtd answers; otherwise why not (with its log when it ended).
    std::string start(const std::string &dir)
    {
        port_ = free_loopback_port();
        if (port_ <= 0)
            return "no free port";
        control_ = 1000 + (port_ + static_cast<int>(getpid())) % 30000; // tgtd takes at most 32767
        const std::string log = dir + "/tgtd.log";
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::string portal = "portal=127.0.0.1:" + std::to_string(port_);
            std::string cp = std::to_string(control_);
            execlp("tgtd", "tgtd", "-f", "-C", cp.c_str(), "--iscsi", portal.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return "fork failed";
        for (int i = 0; i < 100; ++i) {
            if (adm({"--mode", "system", "--op", "show"}) == 0)
                return "";
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                std::ifstream in(log);
                return "tgtd ended at start: " +
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "tgtd did not answer";
    }

    // tgtadm on this daemon's control port; its exit status.
    int adm(std::vector<std::string> args)
    {
        std::vector<std::string> argv = {"tgtadm", "-C", std::to_string(control_), "--lld", "iscsi"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    int new_target(int tid, const std::string &iqn)
    {
        int rc = adm({"--mode", "target", "--op", "new", "--tid", std::to_string(tid), "--targetname", iqn});
        if (rc == 0)
            made_.emplace_back(tid, -1);
        return rc;
    }

    int new_lun(int tid, int lun, const std::string &backing_store)
    {
        int rc = adm({"--mode", "logicalunit", "--op", "new", "--tid", std::to_string(tid), "--lun",
                      std::to_string(lun), "--backing-store", backing_store});
        if (rc == 0)
            made_.emplace_back(tid, lun);
        return rc;
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        // LUNs first, then their targets: the reverse of creation.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            const std::string tid = std::to_string(it->first);
            if (it->second >= 0)
                adm({"--mode", "logicalunit", "--op", "delete", "--tid", tid, "--lun", std::to_string(it->second)});
            else
                adm({"--mode", "target", "--op", "delete", "--force", "--tid", tid});
        }
        made_.clear();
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
    int port_ = 0;
    int control_ = 0;
    std::vector<std::pair<int, int>> made_; // (tid, lun); lun -1 for the target itself
};

} // namespace inqsupport

#endif
