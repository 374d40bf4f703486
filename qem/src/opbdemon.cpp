// opbdemon.cpp - daemon control: advertisement in a locked file of the
// daemons directory, the is-running test, start as a detached grandchild,
// stop by control message or kill, one-shot requests and the watchdog.
//
// The lock, not the file, marks a running daemon: the file stays behind
// when the daemon ends. A kill is sent only to the process the file speaks
// for: the file must belong to root or the caller, and the process must not
// have started after the advertisement (a reused pid).

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opbdemon_int.h"
#include "opbdmnopt_internal.h"
#include "qem/qem_daemon.h"
#include "qem/qem_file.h"
#include "qem/qem_ipc.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_thrd.h"
#include "qem_int.h"

namespace {

constexpr size_t kMaxDaemonName = 63;
constexpr size_t kMaxExecPath = 1026;
constexpr int kMaxArgs = 49;
constexpr int kWaitRounds = 20;
constexpr int kStopReplySecs = 60; // a hung daemon must not hang its stopper
std::atomic<int> g_stopReplySecs{kStopReplySecs};
constexpr int kWatchdogSecs = 60;

struct ModuleState {
    int nInitOnce = 0;
    int nInitRc = QEM_DAEMON_RC_NOT_STARTED;
    char achThisDaemonName[kMaxDaemonName + 1] = {};
    QEM_IPC_CONN *hWatchdog = nullptr;
    unsigned int nTraceMask = 0;
};

ModuleState &state()
{
    static ModuleState s;
    return s;
}

int fail(int code, const char *what) { return iqemFail(QEM_MOD_DAEMON, __FILE__, __LINE__, "daemon", code, what); }

void module_start()
{
    std::string dir;
    state().nInitRc = qemdaemon::daemons_dir(&dir);
}

int start_check()
{
    ModuleState &s = state();
    qemThrdCallOnce(&s.nInitOnce, module_start);
    return s.nInitRc;
}

int validate_name(const char *name)
{
    if (name == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    if (std::strlen(name) > kMaxDaemonName || std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr)
        return fail(QEM_DAEMON_RC_BAD_NAME, name);
    return 0;
}

int advert_path(const char *name, std::string *path)
{
    std::string dir;
    int rc = qemdaemon::daemons_dir(&dir);
    if (rc == 0)
        *path = dir + "/" + name;
    return rc;
}

// Privileged in the sense of what it may run: root, or set-id.
bool privileged_start()
{
    return ::geteuid() == 0 || ::getuid() != ::geteuid() || ::getgid() != ::getegid();
}

// The is-running test; *owner (may be null) gets the file's owner.
int is_running(const char *name, uint64_t *ptStart, uint32_t *pnPid, uid_t *owner)
{
    uint64_t t = 0;
    uint32_t pid = 0;
    if (ptStart)
        *ptStart = 0;
    if (pnPid)
        *pnPid = 0;
    ModuleState &s = state();
    if (s.achThisDaemonName[0] != '\0' && std::strcmp(s.achThisDaemonName, name) == 0)
        return 0;
    std::string path;
    int rc = advert_path(name, &path);
    if (rc != 0)
        return rc;
    int fd = -1;
    rc = qemFileOpen(path.c_str(), 0, &fd);
    if (rc == QEM_FILE_RC_NOT_FOUND)
        return QEM_DAEMON_RC_NOT_RUNNING;
    if (rc != 0) {
        QEM_TRACE_E(QEM_MOD_DAEMON, "Error opening daemon file: %s", path.c_str());
        return rc;
    }
    rc = qemFileTestLock(fd, 0);
    if (rc == 0) {
        rc = QEM_DAEMON_RC_NOT_RUNNING;
    } else if (rc == QEM_FILE_RC_LOCK_CONFLICT) {
        char buf[64];
        size_t n = 0;
        rc = qemFileReadNul(fd, buf, sizeof buf, &n);
        if (rc != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Error reading from daemon file: %s", path.c_str());
        } else {
            unsigned long long st = 0;
            unsigned int p = 0;
            if (std::sscanf(buf, "%llu %u", &st, &p) == 2) {
                t = st;
                pid = p;
            }
            struct stat sb;
            if (owner != nullptr)
                *owner = ::fstat(fd, &sb) == 0 ? sb.st_uid : static_cast<uid_t>(-1);
        }
    }
    qemFileClose(&fd);
    if (rc == 0) {
        if (ptStart)
            *ptStart = t;
        if (pnPid)
            *pnPid = pid;
    }
    return rc;
}

int wait_for_daemon(const char *name, bool for_stop)
{
    for (int round = 0; round < kWaitRounds; ++round) {
        int rc = is_running(name, nullptr, nullptr, nullptr);
        if (for_stop && rc == QEM_DAEMON_RC_NOT_RUNNING)
            return 0;
        if (!for_stop && rc == 0) {
            qemSleepMS(500);
            return 0;
        }
        if (rc != 0 && rc != QEM_DAEMON_RC_NOT_RUNNING && rc != QEM_DAEMON_RC_INDETERMINATE)
            return rc;
        qemSleep(1);
    }
    return for_stop ? QEM_DAEMON_RC_STOP_FAILED : QEM_DAEMON_RC_NOT_RUNNING;
}

// Locates the daemon's executable. A privileged caller never takes one from
// PATH: an absolute path, or the install's bin directory.
int locate(const char *exe, int flags, std::string *out)
{
    QEM_STRING s;
    qemStrInit(&s);
    int rc;
    if (privileged_start()) {
        if (std::strchr(exe, '/') != nullptr && exe[0] != '/')
            rc = QEM_FILE_RC_NOT_FOUND;
        else
            rc = qemFileGetLocation(exe, nullptr, QEM_FILE_LOC_INSTALL, &s);
    } else {
        rc = qemFileGetLocation(exe, nullptr, QEM_FILE_LOC_PATH | ((flags & 0x2) ? QEM_FILE_LOC_INSTALL : 0), &s);
    }
    if (rc == 0)
        *out = qemStrText(&s);
    qemStrFree(&s);
    if (rc == QEM_FILE_RC_NOT_FOUND || (rc == 0 && out->empty())) {
        QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to find (using $PATH) daemon executable: '%s' (%d)", exe, rc);
        return fail(QEM_DAEMON_RC_NO_EXECUTABLE, exe);
    }
    if (rc != 0)
        return rc;
    if (out->size() > kMaxExecPath) {
        QEM_TRACE_E(QEM_MOD_DAEMON, "Resultant command pathname is too long: '%s'", out->c_str());
        return fail(QEM_DAEMON_RC_PATH_TOO_LONG, exe);
    }
    return 0;
}

// In the grandchild: everything here was prepared before the fork.
[[noreturn]] void become_daemon(const std::string &path, const std::string &dir, std::vector<char *> &args,
                                std::vector<char *> &env)
{
    qemPostForkHandler();
    long table = ::sysconf(_SC_OPEN_MAX);
    if (table < 10)
        table = 64;
    int idle = 0;
    for (long fd = 0; fd < table && idle < 1024; ++fd) {
        int r;
        do {
            r = ::close(static_cast<int>(fd));
        } while (r != 0 && errno == EINTR);
        idle = (r != 0 && errno == EBADF) ? idle + 1 : 0;
    }
    int nul = ::open("/dev/null", O_RDWR);
    if (nul == 0) {
        (void)!::dup(0);
        (void)!::dup(0);
    }
    ::setsid();
    int tty = ::open("/dev/tty", O_RDWR);
    if (tty >= 0) {
        ::ioctl(tty, TIOCNOTTY, 0);
        ::close(tty);
    }
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
        // The daemon runs where it is; a missing directory is no reason to fail.
    }
    ::umask(022);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL); // numbers without a signal answer EINVAL
    for (char *e : env)
        ::putenv(e);
    ::execvp(path.c_str(), args.data());
    int e = errno;
    QEM_TRACE_E(QEM_MOD_DAEMON, "Error performing execvp(%s): errno is %d", path.c_str(), e);
    ::_exit(e);
}

int send_msg(const char *pszDaemon, const char *pszUser, QEM_IPC_CONN *hConn, int nApplId, int nFuncId, int nFlags,
             int nTimeoutSecs, const char *pszRequest, void **ppReply)
{
    if (pszDaemon == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    if (ppReply != nullptr)
        *ppReply = nullptr;
    QEM_IPC_CONN *own = nullptr;
    bool auth = (nFlags & QEM_DAEMON_MSG_AUTH) != 0;
    int rc = 0;
    if (hConn == nullptr) {
        rc = qemIpcClientConnInit(nullptr, pszDaemon, 0, nullptr, &own);
        if (rc != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to connect to daemon %s (qemIpcClientConnInit() failed - %u)",
                        pszDaemon, static_cast<unsigned>(rc));
            return rc == QEM_SOCK_E_UNREACHABLE ? QEM_DAEMON_RC_NOT_RUNNING : rc;
        }
        hConn = own;
        auth = true;
    }
    if (auth) {
        rc = qemIpcSendAuthMsg2(hConn, pszDaemon, pszUser, (nFlags & QEM_DAEMON_MSG_AUTH_BIT1) ? 3 : 1);
        if (rc == QEM_IPC_E_UNAUTHORIZED) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Not authorized to send message to daemon %s (qemIpcSendAuthMsg2())",
                        pszDaemon);
            rc = QEM_DAEMON_RC_NOT_AUTHORIZED;
        } else if (rc != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to authenticate with daemon %s (qemIpcSendAuthMsg2() failed - %u)",
                        pszDaemon, static_cast<unsigned>(rc));
        }
    }
    QEM_IPC_MSG msg;
    std::memset(&msg, 0, sizeof msg);
    if (rc == 0) {
        msg.applId = nApplId;
        msg.funcId = nFuncId;
        if (pszRequest != nullptr) {
            msg.numSegs = 1;
            msg.segs[0].pData = const_cast<char *>(pszRequest);
            msg.segs[0].nLen = static_cast<int32_t>(std::strlen(pszRequest) + 1);
        }
        rc = qemIpcSendMsg(hConn, nullptr, &msg);
        if (rc != 0)
            QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to send rqst to daemon %s (qemIpcSendMsg failed - %u)", pszDaemon,
                        static_cast<unsigned>(rc));
    }
    if (rc == 0) {
        std::memset(&msg, 0, sizeof msg);
        msg.numSegs = 1;
        rc = qemIpcRecvMsg(hConn, nTimeoutSecs, &msg);
        if (rc != 0)
            QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to receive reply from daemon %s (qemIpcRecvMsg() failed - %u)",
                        pszDaemon, static_cast<unsigned>(rc));
    }
    if (rc == 0) {
        if (msg.replyCode != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Operation to daemon %s (%u/%u) failed with a reply code of %u", pszDaemon,
                        static_cast<unsigned>(nApplId), static_cast<unsigned>(nFuncId),
                        static_cast<unsigned>(msg.replyCode));
            rc = msg.replyCode == QEM_IPC_R_NOT_PERMITTED ? QEM_DAEMON_RC_NOT_AUTHORIZED
                                                           : QEM_DAEMON_RC_REQUEST_FAILED;
            qemIpcFreeMsgMemory(&msg);
        } else if (msg.numSegs > 0 && ppReply != nullptr && (msg.allocMask & 1u)) {
            *ppReply = msg.segs[0].pData;
            msg.segs[0].pData = nullptr;
            msg.allocMask &= ~1u;
            qemIpcFreeMsgMemory(&msg);
        } else {
            qemIpcFreeMsgMemory(&msg);
        }
    }
    if (own != nullptr)
        qemIpcConnRelease(&own);
    return rc;
}

constexpr const char *kTexts[] = {
    "No error",
    "Unable to start server process: fork()",
    "Server (daemon) not running",
    "Problem interacting with Service Control Manager (SCM)",
    "Server in indeterminate state: starting, stopping or paused",
    "Service Control Manager is unable to start server",
    "Unable to stop daemon (kill() failed)",
    "Only 1 call to qemDaemonRun() can be in progress at a time",
    "Unable to create daemon directory: /var/zelapi/daemons",
    "Resultant daemon pathname is too long",
    "Operation only valid if run from under the Win32 SCM",
    "Another instance of this Daemon is already running",
    "Not authorized to perform operation on daemon",
    "Daemon option value is not a valid number",
    "Caller is not permitted to perform the requested operation",
    "qemDaemonEnbWatchdog() has already been called to enable the watchdog",
    "Unable to enable Watchdog mechanism",
    "The daemon cannot be started - it has been disabled via the Win32 SCM",
    "Unable to locate daemon executable",
    "Option not found",
    "The daemon cannot be started - it has been disabled",
    "The request failed at the daemon",
    "The daemon name is not valid",
};

} // namespace

namespace qemdaemon {

int start() { return start_check(); }

int daemons_dir(std::string *out)
{
    QEM_STRING s;
    qemStrInit(&s);
    int rc = qemFileGetInstallDir(&s, QEM_INSTALL_VAR_DAEMONS);
    if (rc == 0)
        *out = qemStrText(&s);
    qemStrFree(&s);
    if (rc != 0)
        return fail(QEM_DAEMON_RC_MKDIR, "daemons directory");
    QEM_FILE_INFO info;
    if (qemFileGetInfoP(out->c_str(), QEM_FILE_INFO_NOFOLLOW, &info) == 0)
        return info.nKind == QEM_FILE_KIND_DIR ? 0 : fail(QEM_DAEMON_RC_MKDIR, out->c_str());
    // Not writable by others: nobody else can plant or hold an advertisement.
    if (qemFileMkdirAll(out->c_str(), 0755) != 0 || ::chmod(out->c_str(), 0755) != 0)
        return fail(QEM_DAEMON_RC_MKDIR, out->c_str());
    return 0;
}

} // namespace qemdaemon

extern "C" {

int iqemDaemonSetStopReplyLimit(int nSeconds)
{
    return g_stopReplySecs.exchange(nSeconds > 0 ? nSeconds : kStopReplySecs);
}

// The module works its directory out at each call and keeps none; at
// unload only the option cache has storage to give back.
int iqemDaemonInit(int phase)
{
    if (phase == QEM_HOOK_UNLOAD && state().nInitOnce == QEM_ONCE_DONE)
        qem::dmnopt_unload();
    return 0;
}

void qemDaemonTrcInit(unsigned int mask) { state().nTraceMask = mask; }

const char *qemDaemonErrorToStr(int n)
{
    if (n >= 0 && n < static_cast<int>(sizeof kTexts / sizeof kTexts[0]))
        return kTexts[n];
    return nullptr;
}

int qemDaemonAdvertise(const char *pszName, uint64_t *phAdvert)
{
    int rc = start_check();
    if (rc != 0)
        return rc;
    if (phAdvert == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    *phAdvert = 0;
    if ((rc = validate_name(pszName)) != 0)
        return rc;
    std::string path;
    if ((rc = advert_path(pszName, &path)) != 0)
        return rc;
    int fd = -1;
    // 0644 whatever the umask, and never through a planted link.
    rc = qemFileOpen(path.c_str(), QEM_FILE_RDWR | QEM_FILE_NOLINKS | QEM_FILE_PERM_0644, &fd);
    if (rc == QEM_FILE_RC_IN_USE)
        return QEM_DAEMON_RC_ALREADY_RUNNING;
    if (rc != 0) {
        QEM_TRACE_E(QEM_MOD_DAEMON, "Error opening daemon file: %s", path.c_str());
        return rc;
    }
    rc = qemFileLock(fd, QEM_FILE_LOCK_EXCL | QEM_FILE_LOCK_NOWAIT);
    if (rc != 0) {
        qemFileClose(&fd);
        if (rc == QEM_FILE_RC_LOCK_CONFLICT) {
            QEM_TRACE_W(QEM_MOD_DAEMON, "Another instance of %s Daemon already running", pszName);
            return QEM_DAEMON_RC_ALREADY_RUNNING;
        }
        QEM_TRACE_E(QEM_MOD_DAEMON, "Error locking daemon file: %s", path.c_str());
        return rc;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0644);
    char text[48];
    std::snprintf(text, sizeof text, "%lu %u", static_cast<unsigned long>(qemGetTime(nullptr)),
                  static_cast<unsigned>(::getpid()));
    if (qemFileSeek(fd, QEM_FILE_SEEK_SET, 0) != 0 || qemFileWrite(fd, text, std::strlen(text), nullptr) != 0 ||
        qemFileSetEOF(fd) != 0)
        QEM_TRACE_E(QEM_MOD_DAEMON, "Error (%d) writing to  daemon file: %s", errno, path.c_str());
    *phAdvert = static_cast<uint64_t>(fd) + 1;
    std::snprintf(state().achThisDaemonName, sizeof state().achThisDaemonName, "%s", pszName);
    iqemIpcSetDaemonState(1);
    return 0;
}

int qemDaemonUnAdvertise(const char *pszName, uint64_t *phAdvert)
{
    if (phAdvert == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    int rc = validate_name(pszName);
    if (rc != 0)
        return rc;
    uint64_t h = *phAdvert;
    *phAdvert = 0;
    if (h == 0)
        return 0;
    int fd = static_cast<int>(h - 1);
    state().achThisDaemonName[0] = '\0';
    if (qemFileUnlock(fd) != 0)
        QEM_TRACE_E(QEM_MOD_DAEMON, "Error unlocking daemon file: %s", pszName);
    if (qemFileClose(&fd) != 0)
        QEM_TRACE_E(QEM_MOD_DAEMON, "Error closing daemon file: %s", pszName);
    return 0;
}

int qemDaemonIsRunning(const char *pszName, uint64_t *ptStart, uint32_t *pnPid, int nFlags)
{
    (void)nFlags;
    int rc = validate_name(pszName);
    if (rc != 0)
        return rc;
    if ((rc = start_check()) != 0)
        return rc;
    QEM_TRACE_D(QEM_MOD_DAEMON, "Testing for daemon '%s'", pszName);
    return is_running(pszName, ptStart, pnPid, nullptr);
}

int qemDaemonStart(const char *pszDaemon, const char *pszExecutable, void *pReserved, const char *const *ppszArgv,
                   const char *pszInitialDir, const char *pszDisplayName, const char *pszDescription, int nFlags,
                   int *pnReservedOut)
{
    (void)pReserved;
    (void)pszDisplayName;
    (void)pszDescription;
    const uint32_t now = static_cast<uint32_t>(qemGetTime(nullptr));
    int rc = validate_name(pszDaemon);
    if (rc != 0)
        return rc;
    if ((rc = start_check()) != 0)
        return rc;
    if (pnReservedOut != nullptr)
        *pnReservedOut = 0;
    if (pszInitialDir != nullptr) {
        QEM_FILE_INFO info;
        rc = qemFileGetInfoP(pszInitialDir, 0, &info);
        if (rc == 0 && info.nKind != QEM_FILE_KIND_DIR)
            rc = QEM_FILE_RC_NOT_FOUND;
        if (rc != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Problem verifying initial directory for daemon: %s [%u]", pszInitialDir,
                        static_cast<unsigned>(rc));
            return rc;
        }
    }
    {
        QEM_STRING v;
        qemStrInit(&v);
        uint32_t until = 0;
        int orc = qemDaemonGetOption(pszDaemon, "daemon_disable_until", QEM_DMNOPT_NUMBER | QEM_DMNOPT_NO_LOG, &until,
                                     &v, nullptr);
        qemStrFree(&v);
        if (orc == 0 && now < until) {
            QEM_TRACE_E(QEM_MOD_DAEMON,
                        "Daemon %s cannot be started - it has been disabled for the next %u seconds (via 'quintdaemon "
                        "disable')",
                        pszDaemon, until - now);
            return fail(QEM_DAEMON_RC_DISABLED, pszDaemon);
        }
    }
    if (pszExecutable == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    std::string path;
    if ((rc = locate(pszExecutable, nFlags, &path)) != 0)
        return rc;
    std::string dir;
    if (pszInitialDir != nullptr) {
        dir = pszInitialDir;
    } else {
        QEM_STRING s;
        qemStrInit(&s);
        if (qemFileGetInstallDir(&s, QEM_INSTALL_VAR) == 0)
            dir = qemStrText(&s);
        qemStrFree(&s);
    }

    // The argument list and environment entries, made before the fork.
    std::vector<std::string> words;
    if (ppszArgv == nullptr || ppszArgv[0] == nullptr)
        words.push_back(pszExecutable);
    else
        for (const char *const *p = ppszArgv; *p != nullptr; ++p)
            words.push_back(*p);
    std::vector<std::string> envs;
    std::vector<std::string> argWords;
    for (const std::string &w : words) {
        if (w.compare(0, 4, "EV::") == 0 && w.find('=', 4) != std::string::npos)
            envs.push_back(w.substr(4));
        else if (static_cast<int>(argWords.size()) < kMaxArgs)
            argWords.push_back(w);
    }
    std::vector<char *> args, env;
    for (std::string &w : argWords)
        args.push_back(&w[0]);
    args.push_back(nullptr);
    for (std::string &e : envs)
        env.push_back(&e[0]);

    QEM_TRACE_D(QEM_MOD_DAEMON, "Starting daemon '%s' at '%s' - about to fork", pszDaemon, path.c_str());
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        QEM_RECORD_ERROR(QEM_MOD_DAEMON, QEM_DAEMON_RC_FORK, errno, "fork() call failed", nullptr, QEM_REI_RECORD);
        return QEM_DAEMON_RC_FORK;
    }
    if (child == 0) {
        pid_t grandchild = ::fork();
        if (grandchild < 0)
            ::_exit(errno);
        if (grandchild > 0)
            ::_exit(0);
        become_daemon(path, dir, args, env);
    }
    QEM_TRACE_D(QEM_MOD_DAEMON, "In parent after fork, child PID=%d", static_cast<int>(child));
    int status = 0;
    pid_t w;
    do {
        w = ::waitpid(child, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w != child || WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        char detail[32];
        std::snprintf(detail, sizeof detail, "status %d", status);
        QEM_RECORD_ERROR(QEM_MOD_DAEMON, QEM_DAEMON_RC_FORK, 0, "fork() call failed(2)", detail, QEM_REI_RECORD);
        return QEM_DAEMON_RC_FORK;
    }
    QEM_TRACE_D(QEM_MOD_DAEMON, "In parent, child PID=%d exited successfully", static_cast<int>(child));
    if (nFlags & QEM_DAEMON_START_WAIT)
        return wait_for_daemon(pszDaemon, false);
    return 0;
}

int qemDaemonStop(const char *pszDaemon, int nFlags)
{
    int rc = validate_name(pszDaemon);
    if (rc != 0)
        return rc;
    if ((rc = start_check()) != 0)
        return rc;
    QEM_TRACE_D(QEM_MOD_DAEMON, "Attempting to stop daemon %s (flags=%d)", pszDaemon, nFlags);
    uint64_t started = 0;
    uint32_t pid = 0;
    uid_t owner = static_cast<uid_t>(-1);
    rc = is_running(pszDaemon, &started, &pid, &owner);
    if (rc != 0)
        return rc;
    if (!(nFlags & (QEM_DAEMON_STOP_NOTHING | QEM_DAEMON_STOP_MSG | QEM_DAEMON_STOP_KILL | QEM_DAEMON_STOP_MSG2)))
        nFlags = QEM_DAEMON_STOP_MSG;
    bool acted = false;
    if (nFlags & (QEM_DAEMON_STOP_MSG | QEM_DAEMON_STOP_MSG2)) {
        int fn = (nFlags & QEM_DAEMON_STOP_MSG2) ? QEM_DAEMON_FN_STOP2 : QEM_DAEMON_FN_STOP;
        rc = send_msg(pszDaemon, nullptr, nullptr, QEM_DAEMON_APPL_CONTROL, fn, 0, g_stopReplySecs.load(), nullptr,
                      nullptr);
        if (rc != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to stop daemon %s - %d", pszDaemon, rc);
            return rc;
        }
        acted = true;
    } else if (nFlags & QEM_DAEMON_STOP_KILL) {
        // Only the process the file speaks for: a file of root or the caller,
        // and a process that was there when the file was written (the
        // advertisement comes after the start, never before it).
        QEM_PROC_INFO info;
        std::memset(&info, 0, sizeof info);
        bool ours = owner == 0 || owner == ::geteuid();
        bool same = pid > 0 && qemGetProcInfo(static_cast<int>(pid), &info) == 0 && info.nStartTime <= started + 1;
        if (!ours || !same || ::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
            QEM_RECORD_ERROR(QEM_MOD_DAEMON, QEM_DAEMON_RC_STOP_FAILED, errno, "kill()", pszDaemon, QEM_REI_RECORD);
            return QEM_DAEMON_RC_STOP_FAILED;
        }
        acted = true;
    }
    if ((nFlags & QEM_DAEMON_STOP_WAIT) && (acted || (nFlags & QEM_DAEMON_STOP_NOTHING)))
        return wait_for_daemon(pszDaemon, true);
    return 0;
}

int qemDaemonSendMsg(const char *pszDaemon, const char *pszUser, QEM_IPC_CONN *hConn, int nApplId, int nFuncId,
                     int nFlags, int nTimeoutSecs, const char *pszRequest, void **ppReply)
{
    return send_msg(pszDaemon, pszUser, hConn, nApplId, nFuncId, nFlags, nTimeoutSecs, pszRequest, ppReply);
}

int qemDaemonEnbWatchdog(const char *pszCommand, int nFlags)
{
    if (pszCommand == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    int rc = start_check();
    if (rc != 0)
        return rc;
    ModuleState &s = state();
    if (nFlags & (QEM_WATCHDOG_TERMINATE | QEM_WATCHDOG_STACK)) {
        if (s.hWatchdog == nullptr)
            return 0;
        const bool term = (nFlags & QEM_WATCHDOG_TERMINATE) != 0;
        rc = send_msg("quintwatchd", nullptr, s.hWatchdog, QEM_DAEMON_APPL_WATCHDOG,
                      term ? QEM_WATCHDOG_FN_TERMINATE : QEM_WATCHDOG_FN_STACK, 0, kWatchdogSecs, nullptr, nullptr);
        if (rc != 0) {
            if (term)
                QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to terminate Watchdog mechanism - %d [qemDaemonSendMsg()]", rc);
            else
                QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to generate Stack Trace via Watchdog Daemon - %d [qemDaemonSendMsg()]",
                            rc);
        }
        return rc;
    }
    if (!(nFlags & QEM_WATCHDOG_ARM))
        return 0;
    if (s.hWatchdog != nullptr)
        return QEM_DAEMON_RC_WATCHDOG_ARMED;
    if (is_running("quintwatchd", nullptr, nullptr, nullptr) != 0) {
        QEM_TRACE_I(QEM_MOD_DAEMON, "Starting WatchDog Daemon");
        const char *const argv[] = {"quintwatchd", "start", "-name", "quintwatchd", nullptr};
        rc = qemDaemonStart("quintwatchd", "quintwatchd", nullptr, argv, nullptr, "QRV quintwatchd",
                            "QRV Halvenkit Watchdog Daemon", 0x6, nullptr);
        if (rc != 0) {
            QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to start Watchdog Daemon - %d [qemDaemonSendMsg()]", rc);
            return rc;
        }
    }
    rc = qemIpcClientConnInit(nullptr, "quintwatchd", 0, nullptr, &s.hWatchdog);
    if (rc != 0) {
        QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to connect to Watchdog Daemon - %d [qemDaemonSendMsg()]", rc);
        return rc;
    }
    rc = send_msg("quintwatchd", nullptr, s.hWatchdog, QEM_DAEMON_APPL_WATCHDOG, QEM_WATCHDOG_FN_ENABLE,
                  QEM_DAEMON_MSG_AUTH, kWatchdogSecs, pszCommand, nullptr);
    if (rc != 0) {
        qemIpcConnRelease(&s.hWatchdog);
        s.hWatchdog = nullptr;
        QEM_TRACE_E(QEM_MOD_DAEMON, "Unable to enable Watchdog mechanism - %d [qemDaemonSendMsg()]", rc);
        return rc == QEM_DAEMON_RC_REQUEST_FAILED ? QEM_DAEMON_RC_WATCHDOG_REFUSED : rc;
    }
    return 0;
}

int qemDaemonDelete(const char *pszDaemon)
{
    (void)pszDaemon;
    return QEM_DAEMON_RC_NOT_SUPPORTED;
}
int qemDaemonInstall(const char *, const char *, const char *, const char *) { return QEM_DAEMON_RC_NOT_SUPPORTED; }
int qemDaemonInstall2(const char *, const char *, const char *, const char *, const char *const *)
{
    return QEM_DAEMON_RC_NOT_SUPPORTED;
}
int qemDaemonInstall3(const char *, const char *, const char *, const char *, const char *const *, int)
{
    return QEM_DAEMON_RC_NOT_SUPPORTED;
}
int qemDaemonRun(const char *, int (*)(int, char **), int, char **) { return QEM_DAEMON_RC_NOT_SUPPORTED; }
int qemDaemonSetState(int nState)
{
    (void)nState;
    int rc = start_check();
    return rc != 0 ? rc : QEM_DAEMON_RC_NOT_SUPPORTED;
}

} // extern "C"
