// opbipc_conn.cpp - IPC connections: UNIX-domain sockets in the IPC
// directory, TCP by port or service name, and the anonymous loopback port
// published in a locked port-number file; accept, signing and release.
//
// The IPC directory is not writable by others (0755), and a privileged
// client accepts an endpoint only when it belongs to root or to itself, so
// that an unprivileged user cannot plant a server for it.

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "opbipc_int.h"
#include "qem/qem_crypt.h"
#include "qem/qem_file.h"
#include "qem/qem_ipc.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_sock.h"
#include "qem_int.h"

using namespace qemipc;

namespace {

constexpr int kConnMemClass = 156;
// Used when a client passes flag 0x4: eight tries per address with a pause before all but the
// first, so seven pauses of 500 ms add up to 3.5 seconds of waiting on top of the connects
// themselves.
constexpr int kConnectAttempts = 8;
constexpr unsigned kRetryPauseMs = 500;
// sun_path holds 108 bytes on Linux, so 107 characters leave room for the terminator that
// _ipcSetAddressUDS copies along with the path.
constexpr size_t kMaxUdsPath = 107;

int fail(int code, const char *what)
{
    return iqemFail(QEM_MOD_IPC, __FILE__, __LINE__, "ipc", code, what);
}

// The path and the detail number go to the trace only; iqemFail gets just the code and the fixed
// text. Its result is handed back, so callers can return the call directly.
int fail3(int code, const char *what, const std::string &path, int detail)
{
    QEM_TRACE_E(QEM_MOD_IPC, "%s (%s) (%d)", what, path.c_str(), detail);
    return iqemFail(QEM_MOD_IPC, __FILE__, __LINE__, "ipc", code, what);
}

// Real and effective ids differ, or the effective user is root.
bool privileged()
{
    return ::geteuid() == 0 || ::getuid() != ::geteuid() || ::getgid() != ::getegid();
}

// Compares with the effective id, the identity whose rights the process acts with. The callers ask
// privileged() first, so an ordinary user's endpoints are not held to this rule.
bool trusted_owner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Starts a handle that owns nothing yet, so destroy can be called on it after any later step has
// failed. The open count rises here and falls in destroy; a handle freed by another route would
// leave the count too high.
QEM_IPC_CONN *new_conn(uint32_t flags)
{
    auto *c = static_cast<QEM_IPC_CONN *>(QEM_MALLOC_INT(sizeof(QEM_IPC_CONN), kConnMemClass));
    if (c == nullptr)
        return nullptr;
    std::memset(c, 0, sizeof *c);
    c->eyeCatcher = QEM_IPC_CONN_EYECATCHER;
    c->flags = flags;
    // Zero is a usable descriptor number, so the cleared memory does not mark these two as unset.
    // destroy tests portFd against 0 before it touches the port file.
    c->fd = -1;
    c->portFd = -1;
    count_open(1);
    return c;
}

void free_sign(QEM_IPC_SIGN *s)
{
    if (s == nullptr)
        return;
    // The block holds the signing key, so it is wiped before the memory goes back to the
    // allocator.
    qemMemClear(s, sizeof *s);
    QEM_FREE_INT(s);
}

// Closes and frees what the handle holds; answers the socket close's result.
int destroy(QEM_IPC_CONN *c)
{
    // The flags say what this handle owns, which lets a half-built handle be released too. fd is a
    // copy of the number inside pSock and is not closed by itself, since that would close the same
    // descriptor twice.
    int rc = 0;
    if ((c->flags & QEM_IPC_CONN_SOCKET) && c->pSock != nullptr)
        rc = qemSockCloseSocket(c->pSock);
    if ((c->flags & QEM_IPC_CONN_PORTLOCK) && c->portFd >= 0)
        qemFileUnlock(c->portFd);
    // Closing gives up the lock the server held, but the file stays on disk. read_port_file then
    // finds it unlocked and reports that no server is running; the next server of that name
    // replaces it.
    if ((c->flags & QEM_IPC_CONN_PORTFILE) && c->portFd >= 0)
        qemFileClose(&c->portFd);
    free_sign(c->pSign);
    c->eyeCatcher = 0;
    QEM_FREE_INT(c);
    count_open(-1);
    return rc;
}

int map_port_code(int rc) { return rc == QEM_SOCK_E_BAD_PORT ? QEM_IPC_E_BAD_PORT : rc; }

// The path of a file of name in the IPC directory (an absolute name as it is).
int endpoint_path(const char *name, std::string *path)
{
    // With an IPC directory of /d, the name "svc" becomes "/d/svc", while "/tmp/svc" stays as it
    // is and does not need the directory at all. The output is written only on success.
    if (name[0] == '/') {
        *path = name;
        return 0;
    }
    std::string dir;
    int rc = ipc_dir(&dir);
    if (rc != 0)
        return rc;
    *path = dir + "/" + name;
    return 0;
}

// The port published in a locked port-number file, as text.
int read_port_file(const char *name, std::string *port)
{
    std::string path;
    // A relative name must be a single path component, so it cannot lead into another directory.
    // Slashes are accepted only in a name that starts with one.
    if (std::strchr(name, '\\') != nullptr || std::strlen(name) >= 1024 ||
        (name[0] != '/' && std::strchr(name, '/') != nullptr))
        return fail3(QEM_IPC_E_PORT_FILE, "Server/Service name too long", name, 0);
    int rc = endpoint_path(name, &path);
    if (rc != 0)
        return rc;
    int fd = -1;
    rc = qemFileOpen(path.c_str(), 0, &fd);
    if (rc != 0)
        return fail3(rc, "Unable to open Server/Service port# file", path, rc);
    struct stat st;
    // The owner is read from the open descriptor, not from the path, so the file that is checked
    // is the same one that is read below, even if the name is replaced in between.
    if (privileged() && (::fstat(fd, &st) != 0 || !trusted_owner(st.st_uid))) {
        qemFileClose(&fd);
        return fail3(QEM_IPC_E_PORT_FILE, "Server/Service port# file not owned by root or caller", path, 0);
    }
    // The test is meant to fail: a conflict shows that a server still holds its lock. A lock that
    // could be had means the number is left over, and its port may by now belong to another
    // program.
    rc = qemFileTestLock(fd, 0);
    if (rc == 0) {
        qemFileClose(&fd);
        return fail3(QEM_IPC_E_PORT_FILE, "Server/Service port# file not locked by Server: not runnng?", path, 0);
    }
    if (rc != QEM_FILE_RC_LOCK_CONFLICT) {
        qemFileClose(&fd);
        return fail3(rc, "Unable to lock Server/Service port# file", path, rc);
    }
    char buf[16];
    size_t n = 0;
    rc = qemFileReadNul(fd, buf, sizeof buf, &n);
    // Closed before the result is looked at, so the returns below have nothing left to clean up.
    qemFileClose(&fd);
    if (rc != 0)
        return fail3(rc, "Unable to read Server/Service port# file", path, rc);
    char *end = nullptr;
    errno = 0;
    // The whole text has to be one number: "8080" passes, while "80a" stops at the 'a', and "0"
    // and "70000" fall outside 1..65535. errno is cleared beforehand because strtoul reports
    // overflow through it.
    unsigned long v = std::strtoul(buf, &end, 0);
    if (n == 0 || end == buf || *end != '\0' || errno != 0 || v < 1 || v > 65535)
        return fail3(QEM_IPC_E_PORT_FILE, "Server/Service port# file appears to be invalid", path, 0);
    *port = buf;
    return 0;
}

// Chooses TCP over a UNIX-domain socket: "5000" goes to TCP by its first digit, "svc" goes there
// only with flag 0x1. A name that starts with a digit therefore cannot name a UNIX-domain endpoint
// here.
bool is_ip_name(const char *name, int flags) { return (flags & 0x1) || (name[0] >= '0' && name[0] <= '9'); }

// Tries one address, using the same socket for every attempt. On success the socket passes to the
// caller; otherwise it is closed here, *out stays untouched and the code of the last attempt is
// returned.
int connect_one(const unsigned char *addr, socklen_t len, int attempts, QEM_SOCKET_T *out)
{
    const auto *sa = reinterpret_cast<const struct sockaddr *>(addr);
    QEM_SOCKET_T s = nullptr;
    int rc = qemSockSocket(&s, sa->sa_family, SOCK_STREAM, 0);
    if (rc != 0)
        return rc;
    for (int i = 0; i < attempts; ++i) {
        if (i > 0)
            qemSleepMS(kRetryPauseMs);
        rc = qemSockConnect(s, sa, len);
        if (rc == 0) {
            *out = s;
            return 0;
        }
        // These three codes can mean that the server is not up yet, so they are worth another try.
        // Other errors end the loop at once, without using up the remaining pauses.
        if (rc != QEM_SOCK_E_REFUSED && rc != QEM_SOCK_E_UNREACHABLE && rc != QEM_SOCK_E_CONNECT)
            break;
    }
    qemSockCloseSocket(s);
    return rc;
}

// A privileged client talks only to a UNIX-domain server of root or itself.
int check_uds_peer(QEM_IPC_CONN *c, const char *path)
{
    if (!privileged())
        return 0;
    // The kernel supplies these credentials, so the server cannot claim another user id. They
    // exist only on a connected socket, which is why the check runs after the connect and reads
    // c->fd.
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (::getsockopt(c->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !trusted_owner(cred.uid))
        return fail3(QEM_IPC_E_UDS, "UDS server not owned by root or caller", path, 0);
    c->flags |= QEM_IPC_CONN_PEER_CHECKED;
    return 0;
}

} // namespace

extern "C" {

int iqemIpcInit(int phase)
{
    (void)phase;
    return 0;
}

int _ipcSetAddressUDS(const char *pszName, QEM_SOCK_ADDR_LIST *pList, int bRemoveStale)
{
    if (pszName == nullptr || pList == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    // The name must be one path component, which keeps the socket inside the IPC directory. Unlike
    // a port-number file, an absolute path is refused as well.
    if (std::strchr(pszName, '/') != nullptr || std::strchr(pszName, '\\') != nullptr)
        return fail(QEM_IPC_E_BAD_PORT, pszName);
    std::string dir;
    int rc = ipc_dir(&dir);
    if (rc != 0)
        return rc;
    std::string path = dir + "/" + pszName;
    if (path.size() > kMaxUdsPath) {
        QEM_TRACE_E(QEM_MOD_IPC, "UDS file pathname is too long for a sockaddr: %s", path.c_str());
        return fail(QEM_IPC_E_UDS, path.c_str());
    }
    // Servers ask for this because bind fails when the name already exists, for example after an
    // earlier run. Clients pass 0, since removing the name would cut off the very server they want
    // to reach.
    if (bRemoveStale) {
        struct stat st;
        // lstat: a link planted in the name is never followed.
        if (::lstat(path.c_str(), &st) == 0) {
            // Only a socket or a FIFO is removed. A regular file, directory or link under this
            // name is left alone and reported as an error.
            if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) {
                if (::unlink(path.c_str()) != 0) {
                    QEM_TRACE_E(QEM_MOD_IPC, "UDS file exists - unable to delete it: %s (%d)", path.c_str(), errno);
                    return fail(QEM_IPC_E_UDS, path.c_str());
                }
            } else {
                QEM_TRACE_E(QEM_MOD_IPC, "UDS file exists - but not a socket: %s", path.c_str());
                return fail(QEM_IPC_E_UDS, path.c_str());
            }
        } else if (errno != ENOENT) {
            QEM_TRACE_E(QEM_MOD_IPC, "UDS file exists - can't stat it: %s (%d)", path.c_str(), errno);
            return fail(QEM_IPC_E_UDS, path.c_str());
        }
    }
    std::memset(pList, 0, sizeof *pList);
    struct sockaddr_un ua;
    static_assert(sizeof ua <= sizeof pList->addrs, "a UNIX-domain address runs over the slots");
    std::memset(&ua, 0, sizeof ua);
    ua.sun_family = AF_UNIX;
    std::memcpy(ua.sun_path, path.c_str(), path.size() + 1);
    std::memcpy(pList->addrs, &ua, sizeof ua);
    pList->numAddrs = 1;
    // Two bytes of address family, the path and its terminator: "/run/ipc/a" has 10 characters and
    // gives 13.
    pList->addrLen[0] = static_cast<int32_t>(path.size() + 3);
    return 0;
}

int qemIpcClientConnInit(const char *pszHost, const char *pszName, int nFlags, void *pReserved,
                         QEM_IPC_CONN **phConn)
{
    (void)pReserved;
    int rc = start();
    if (rc != 0)
        return rc;
    if (pszName == nullptr || phConn == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    *phConn = nullptr;
    // Without flag 0x4 each address gets a single try and no pause.
    const int attempts = (nFlags & 0x4) ? kConnectAttempts : 1;
    QEM_IPC_CONN *c = new_conn(0);
    if (c == nullptr)
        return QEM_IPC_E_NO_MEMORY;
    // "localhost" counts as no host, so the name decides the transport: "svc" then reaches a
    // UNIX-domain socket, while any other host leads to TCP.
    if (pszHost != nullptr && std::strcmp(pszHost, "localhost") == 0)
        pszHost = nullptr;

    QEM_SOCK_ADDR_LIST list;
    std::memset(&list, 0, sizeof list);
    std::string port = pszName;
    int flags = nFlags;
    if (pszHost != nullptr) {
        rc = qemSockGetAddrs(pszHost, pszName, (nFlags & 0x8) ? QEM_SOCK_ADDR_V6 : 0, &list);
        c->flags |= QEM_IPC_CONN_TCP;
    } else {
        // Flag 0x2 looks the port up in the file a server published. Flag 0x1 is then forced, so
        // the text found there is taken as a port and does not fall through to the UNIX-domain
        // branch.
        if (nFlags & 0x2) {
            rc = read_port_file(pszName, &port);
            flags |= 0x1;
            c->flags |= QEM_IPC_CONN_ANON;
        }
        if (rc == 0 && is_ip_name(port.c_str(), flags)) {
            rc = qemSockGetAddrs(nullptr, port.c_str(), (nFlags & 0x8) ? QEM_SOCK_ADDR_V6 : QEM_SOCK_ADDR_V4, &list);
            c->flags |= QEM_IPC_CONN_TCP;
        } else if (rc == 0) {
            rc = _ipcSetAddressUDS(pszName, &list, 0);
            c->flags |= QEM_IPC_CONN_UDS;
        }
    }
    if (rc == 0 && list.numAddrs <= 0)
        rc = QEM_SOCK_E_HOST_NOT_FOUND;
    if (rc == 0) {
        rc = QEM_SOCK_E_HOST_NOT_FOUND;
        // Addresses are tried in list order until one accepts. If all of them fail, the caller
        // gets the code of the last one, not of the first.
        for (int i = 0; i < list.numAddrs && i < QEM_SOCK_MAX_ADDRS; ++i) {
            QEM_SOCKET_T s = nullptr;
            rc = connect_one(list.addrs[i], static_cast<socklen_t>(list.addrLen[i]), attempts, &s);
            if (rc == 0) {
                c->pSock = s;
                c->fd = s->sock;
                c->flags |= QEM_IPC_CONN_SOCKET;
                break;
            }
        }
    }
    // Runs before the handle is given out: a server with the wrong owner ends in the same cleanup
    // as a failed connect, so no data has been sent to it.
    if (rc == 0 && (c->flags & QEM_IPC_CONN_UDS))
        rc = check_uds_peer(c, pszName);
    if (rc != 0) {
        rc = map_port_code(rc);
        QEM_TRACE_E(QEM_MOD_IPC, "Unable to establish client connection %s, nRc= %d %s", pszName, rc,
                    "[qemSockSocket()/qemSockConnect() failed]");
        destroy(c);
        return rc;
    }
    QEM_TRACE_D(QEM_MOD_IPC, "%s", (c->flags & QEM_IPC_CONN_TCP) ? "Using IP" : "Using UDS");
    *phConn = c;
    return 0;
}

int qemIpcServerConnInit(const char *pszName, int nFlags, int nBacklog, QEM_IPC_CONN **phConn)
{
    int rc = start();
    if (rc != 0)
        return rc;
    if (pszName == nullptr || phConn == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    *phConn = nullptr;
    QEM_IPC_CONN *c = new_conn(0);
    if (c == nullptr)
        return QEM_IPC_E_NO_MEMORY;
    QEM_SOCK_ADDR_LIST list;
    std::memset(&list, 0, sizeof list);
    const bool anon = (nFlags & 0x2) != 0;
    if (anon) {
        c->flags |= QEM_IPC_CONN_ANON | QEM_IPC_CONN_TCP;
        nFlags &= ~(0x8 | 0x10);
        // Port 0 lets the kernel pick a free port, which is read back after the bind. The loopback
        // address keeps the socket out of reach of other hosts.
        rc = qemSockGetAddrs("127.0.0.1", "0", QEM_SOCK_ADDR_V4 | QEM_SOCK_ADDR_PASSIVE, &list);
    } else if (is_ip_name(pszName, nFlags)) {
        // Flag 0x8 wins over 0x10: 0x8 asks for IPv6, 0x10 alone for no particular family, and
        // neither for IPv4.
        int af = (nFlags & 0x8) ? QEM_SOCK_ADDR_V6 : (nFlags & 0x10) ? 0 : QEM_SOCK_ADDR_V4;
        if (nFlags & 0x20)
            af |= QEM_SOCK_ADDR_QUIET;
        rc = qemSockGetAddrs(nullptr, pszName, af | QEM_SOCK_ADDR_PASSIVE, &list);
        c->flags |= QEM_IPC_CONN_TCP;
        // With flag 0x20 a failed address lookup is returned without the error trace that the
        // common failure path below writes.
        if (rc != 0 && (nFlags & 0x20)) {
            destroy(c);
            return map_port_code(rc);
        }
    } else {
        rc = _ipcSetAddressUDS(pszName, &list, 1);
        c->flags |= QEM_IPC_CONN_UDS;
    }
    if (rc == 0 && list.numAddrs <= 0)
        rc = QEM_SOCK_E_HOST_NOT_FOUND;
    // Follows the progress of the setup, so that the shared failure trace can name the call that
    // went wrong.
    const char *step = "qemSockSocket() failed";
    // A handle holds one socket, so a server binds the first address of the list and leaves the
    // others unused.
    const auto *sa = reinterpret_cast<const struct sockaddr *>(list.addrs[0]);
    QEM_SOCKET_T s = nullptr;
    if (rc == 0)
        rc = qemSockSocket(&s, sa->sa_family, SOCK_STREAM, 0);
    if (rc == 0) {
        c->pSock = s;
        c->fd = s->sock;
        c->flags |= QEM_IPC_CONN_SOCKET;
        // This has to come before the bind to take effect. It lets a restarted server take its
        // port again while connections of the earlier run are still in TIME_WAIT.
        if (c->flags & QEM_IPC_CONN_TCP)
            qemSockSetReuseAddr(s, 1);
        step = "qemSockBind() failed";
        rc = qemSockBind(s, sa, static_cast<socklen_t>(list.addrLen[0]));
    }
    if (rc == 0 && (c->flags & QEM_IPC_CONN_UDS)) {
        // Any user may connect; the server tells its peers apart by SO_PEERCRED.
        const auto *ua = reinterpret_cast<const struct sockaddr_un *>(list.addrs[0]);
        ::chmod(ua->sun_path, 0777);
    }
    if (rc == 0) {
        step = "qemSockListen() failed";
        rc = qemSockListen(s, nBacklog);
    }
    if (rc != 0) {
        rc = map_port_code(rc);
        QEM_TRACE_E(QEM_MOD_IPC, "Unable to establish server connection [%s], nRc= %d %s", pszName, rc, step);
        destroy(c);
        return rc;
    }
    if (anon) {
        int nPort = 0;
        std::string path;
        if (qemSockGetPort(s, 0, &nPort) != 0) {
            destroy(c);
            return fail(QEM_IPC_E_GETSOCKNAME, "getsockname");
        }
        // The same name rules as in read_port_file, so that server and client arrive at the same
        // path.
        if (std::strchr(pszName, '\\') != nullptr || (pszName[0] != '/' && std::strchr(pszName, '/') != nullptr) ||
            endpoint_path(pszName, &path) != 0) {
            destroy(c);
            return fail3(QEM_IPC_E_PORT_FILE, "Server/Service name invalid", pszName, 0);
        }
        // Unlinked, then made anew exclusively without links: an old file or a
        // planted link is never written through.
        ::unlink(path.c_str());
        rc = qemFileOpen(path.c_str(), QEM_FILE_WRITE | QEM_FILE_EXCL | QEM_FILE_NOLINKS | QEM_FILE_PERM_0644,
                         &c->portFd);
        if (rc != 0) {
            destroy(c);
            return fail3(rc, "Unable to open Server/Service port# file", path, rc);
        }
        c->flags |= QEM_IPC_CONN_PORTFILE;
        ::fchmod(c->portFd, 0644);
        char text[16];
        std::snprintf(text, sizeof text, "%d", nPort);
        // The number is written before the lock is taken. A client treats the lock as the sign of
        // a live server, so by the time it sees one the port is already there to be read.
        rc = qemFileWrite(c->portFd, text, std::strlen(text), nullptr);
        if (rc != 0) {
            destroy(c);
            return fail3(rc, "Unable to write to Server/Service port# file", path, rc);
        }
        rc = qemFileLock(c->portFd, QEM_FILE_LOCK_EXCL);
        if (rc != 0) {
            destroy(c);
            return fail3(rc, "Unable to lock (exclusive) to Server/Service port# file", path, rc);
        }
        QEM_TRACE_D(QEM_MOD_IPC, "Anonymous IPC file created: %s, port=%s", path.c_str(), text);
    }
    QEM_TRACE_D(QEM_MOD_IPC, "%s", anon ? "Using anonymous IP" : (c->flags & QEM_IPC_CONN_TCP) ? "Using IP" : "Using UDS");
    *phConn = c;
    return 0;
}

int qemIpcServerConnAccept2(QEM_IPC_CONN *hListen, int nTimeoutSecs, QEM_IPC_CONN **phConn)
{
    if (hListen == nullptr || phConn == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    *phConn = nullptr;
    if (!valid(hListen))
        return QEM_IPC_E_BAD_HANDLE;
    // The new handle takes over the listener's transport flags, which decide on header byte order
    // and on the peer name. The port file stays with the listener, so releasing an accepted
    // connection does not withdraw the published port.
    QEM_IPC_CONN *c = new_conn(hListen->flags & ~(QEM_IPC_CONN_PORTFILE | QEM_IPC_CONN_PORTLOCK));
    if (c == nullptr)
        return QEM_IPC_E_NO_MEMORY;
    // Ownership of a socket is claimed again only after the accept has delivered one; until then
    // destroy must not try to close any.
    c->flags &= ~QEM_IPC_CONN_SOCKET;
    int rc = 0;
    // A negative timeout skips the select, and the accept itself waits without a limit.
    if (nTimeoutSecs >= 0) {
        QEM_SOCKET_T socks[1] = {hListen->pSock};
        int idx = -1;
        rc = qemSockSelect(socks, 1, nTimeoutSecs, 0, &idx);
        if (rc == 0 && idx < 0) {
            QEM_TRACE_W(QEM_MOD_IPC, "Timeout waiting for connection, handle=%p", static_cast<void *>(hListen));
            destroy(c);
            return QEM_IPC_E_TIMEOUT;
        }
    }
    if (rc == 0) {
        unsigned char peer[QEM_SOCK_ADDR_SLOT_SIZE];
        socklen_t len = sizeof peer;
        QEM_SOCKET_T s = nullptr;
        rc = qemSockAccept(hListen->pSock, reinterpret_cast<struct sockaddr *>(peer), &len, &s);
        if (rc == 0) {
            c->pSock = s;
            c->fd = s->sock;
            c->flags |= QEM_IPC_CONN_SOCKET;
        }
    }
    // Each connection gets its own copy of the key, because destroy wipes and frees it with the
    // handle. Signing therefore has to be configured on the listener before the accept; later
    // changes do not reach connections already accepted.
    if (rc == 0 && hListen->pSign != nullptr) {
        auto *sign = static_cast<QEM_IPC_SIGN *>(QEM_MALLOC_INT(sizeof(QEM_IPC_SIGN), kConnMemClass));
        if (sign == nullptr) {
            rc = QEM_IPC_E_NO_MEMORY;
        } else {
            std::memset(sign, 0, sizeof *sign);
            sign->flags = hListen->pSign->flags;
            std::memcpy(sign->key, hListen->pSign->key, sizeof sign->key);
            c->pSign = sign;
        }
    }
    if (rc != 0) {
        QEM_TRACE_E(QEM_MOD_IPC, "Unable to accept connection  - (%d), handle=%p", rc, static_cast<void *>(hListen));
        destroy(c);
        return rc;
    }
    *phConn = c;
    return 0;
}

int qemIpcServerConnAccept(QEM_IPC_CONN *hListen, QEM_IPC_CONN **phConn)
{
    return qemIpcServerConnAccept2(hListen, -1, phConn);
}

int qemIpcConnConfig(int nFlags, const char *pszPassword, void *pReserved, QEM_IPC_CONN *hConn)
{
    (void)pReserved;
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (!(nFlags & QEM_IPC_CONFIG_SIGN))
        return 0;
    if (pszPassword == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    if (hConn->pSign == nullptr) {
        hConn->pSign = static_cast<QEM_IPC_SIGN *>(QEM_MALLOC_INT(sizeof(QEM_IPC_SIGN), kConnMemClass));
        if (hConn->pSign == nullptr)
            return QEM_IPC_E_NO_MEMORY;
    }
    QEM_IPC_SIGN *sign = hConn->pSign;
    // Clears a fresh block as well as an earlier key. The flag below is set only once the new key
    // has been derived, so a failed derivation does not leave signing marked as on with an old
    // key.
    qemMemClear(sign, sizeof *sign);
    int rc = qemCryptGenKeyFromPassword2(nullptr, pszPassword, nullptr, 0, sign->key);
    if (rc != 0)
        return rc;
    sign->flags |= 0x2;
    return 0;
}

int qemIpcConnRelease(QEM_IPC_CONN **phConn)
{
    if (phConn == nullptr)
        return QEM_IPC_E_INVALID_ARG;
    if (!valid(*phConn))
        return QEM_IPC_E_BAD_HANDLE;
    // The handle is freed even when closing the socket reports an error. The caller's pointer is
    // cleared in both cases, and the result must not be taken as a reason to release again.
    int rc = destroy(*phConn);
    *phConn = nullptr;
    return rc;
}

int qemIpcGetPeerName(QEM_IPC_CONN *hConn, char *pszBuffer, int nSize)
{
    if (!valid(hConn))
        return QEM_IPC_E_BAD_HANDLE;
    if (pszBuffer == nullptr || nSize <= 0)
        return QEM_IPC_E_INVALID_ARG;
    if (hConn->flags & (QEM_IPC_CONN_UDS | QEM_IPC_CONN_ANON)) {
        // The text takes 8 bytes with its terminator, so a size of 7 is refused rather than cut
        // short.
        if (nSize < static_cast<int>(sizeof "!Local!"))
            return QEM_IPC_E_BUFFER_TOO_SMALL;
        std::memcpy(pszBuffer, "!Local!", sizeof "!Local!");
        return 0;
    }
    int rc = qemSockGetPeerName(hConn->pSock, pszBuffer, nSize, 0);
    return rc == QEM_SOCK_E_BUFFER_TOO_SMALL ? QEM_IPC_E_BUFFER_TOO_SMALL : rc;
}

} // extern "C"
