// ipc_test_util.h - what the IPC and daemon-control tests share: files, an
// emulated host root of each test's own (hence its own /var/zelapi), and
// paths under it.
#ifndef QEM_IPC_TEST_UTIL_H
#define QEM_IPC_TEST_UTIL_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install_dir.h"
#include "emu_root.h"
#include "oracle.h"
#include "qem/qem_file.h"
#include "qem/qem_ipc.h"
#include "qem/qem_str.h"

namespace ipctest {

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

using inqsupport::install_dir;

inline std::string read_file_text(const std::string &path) { return inqsupport::read_file(path); }

// The variable-data root of the current emulated host (/var/zelapi under it).
inline std::string var_root() { return install_dir(QEM_INSTALL_VAR); }

// A test with an emulated host root of its own.
class RootedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<inqsupport::TempDir>("qemipc");
        ::chmod(dir_->path().c_str(), 0755);
        root_ = std::make_unique<inqsupport::HostRoot>(dir_->path());
    }
    void TearDown() override
    {
        root_.reset();
        dir_.reset();
    }
    const std::string &root() const { return dir_->path(); }

    std::unique_ptr<inqsupport::TempDir> dir_;
    std::unique_ptr<inqsupport::HostRoot> root_;
};

// The fields that the raw peer printed for each message it read.
using Fields = std::map<std::string, std::string>;

// Runs the python raw peer on a copy of fd with the given operations;
// answers one record per message it read.
inline std::vector<Fields> run_peer(int fd, const std::vector<std::string> &ops)
{
    int copy = ::dup(fd); // without close-on-exec: the peer inherits it
    std::string cmd = std::string(INQ_PYTHON3) + " " + IPC_PEER_PY + " " + std::to_string(copy);
    for (const std::string &op : ops)
        cmd += " '" + op + "'";
    std::string out = inqsupport::oracle_output(cmd);
    ::close(copy);
    std::vector<Fields> recs;
    Fields cur;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "end") {
            recs.push_back(cur);
            cur.clear();
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            cur[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return recs;
}

// A client connection and the raw descriptor of the server's end.
struct Pair {
    QEM_IPC_CONN *client = nullptr;
    QEM_IPC_CONN *listener = nullptr;
    QEM_IPC_CONN *server = nullptr; // the accepted end, when made through the runtime
    int raw_listener = -1;
    int server_fd = -1;
    Pair() = default;
    Pair(const Pair &) = delete;
    Pair &operator=(const Pair &) = delete;
    ~Pair()
    {
        if (client)
            qemIpcConnRelease(&client);
        if (server)
            qemIpcConnRelease(&server);
        if (listener)
            qemIpcConnRelease(&listener);
        if (server == nullptr && server_fd >= 0)
            ::close(server_fd);
        if (raw_listener >= 0)
            ::close(raw_listener);
    }
};

enum class Kind { kUds, kTcpPort, kAnon };

// A loopback TCP listener on a free port; answers its descriptor.
inline int loopback_listener(int *port)
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<struct sockaddr *>(&a), &len) != 0) {
        ::close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

// A forked child that writes text into path and holds an exclusive lock on
// the whole file while this lives (a process never sees its own locks).
class LockHolder {
public:
    LockHolder(const std::string &path, const std::string &text, bool lock = true)
    {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            ::unlink(path.c_str());
            int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                      (!lock || ::fcntl(fd, F_SETLKW, &fl) == 0);
            char c = ok ? 'r' : 'x';
            (void)!::write(ready[1], &c, 1);
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char c = 0;
        ok_ = ::read(ready[0], &c, 1) == 1 && c == 'r';
        ::close(ready[0]);
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder()
    {
        if (hold_ >= 0)
            ::close(hold_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool ok_ = false;
};

inline std::string ipc_path(const std::string &name) { return install_dir(QEM_INSTALL_IPC) + "/" + name; }

// Connects a client of the given kind to a server of this process.
inline void make_pair(Kind kind, Pair *p, const char *name = "ipcpair")
{
    if (kind == Kind::kTcpPort) {
        int port = 0;
        p->raw_listener = loopback_listener(&port);
        ASSERT_GE(p->raw_listener, 0);
        ASSERT_EQ(qemIpcClientConnInit(nullptr, std::to_string(port).c_str(), 0, nullptr, &p->client), 0);
        p->server_fd = ::accept(p->raw_listener, nullptr, nullptr);
        ASSERT_GE(p->server_fd, 0);
        return;
    }
    if (kind == Kind::kAnon) {
        // The port published in a port-number file that another process holds.
        int port = 0;
        p->raw_listener = loopback_listener(&port);
        ASSERT_GE(p->raw_listener, 0);
        std::string dir = install_dir(QEM_INSTALL_IPC);
        ::mkdir(dir.c_str(), 0755);
        LockHolder holder(ipc_path(name), std::to_string(port));
        ASSERT_TRUE(holder.ok());
        ASSERT_EQ(qemIpcClientConnInit(nullptr, name, QEM_IPC_CLIENT_PORTFILE, nullptr, &p->client), 0);
        p->server_fd = ::accept(p->raw_listener, nullptr, nullptr);
        ASSERT_GE(p->server_fd, 0);
        return;
    }
    ASSERT_EQ(qemIpcServerConnInit(name, 0, 4, &p->listener), 0);
    ASSERT_EQ(qemIpcClientConnInit(nullptr, name, 0, nullptr, &p->client), 0);
    ASSERT_EQ(qemIpcServerConnAccept2(p->listener, 5, &p->server), 0);
    p->server_fd = p->server->fd;
}

} // namespace ipctest

#endif
