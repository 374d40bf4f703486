// dmnzubconn.cpp - the base-daemon client's process state, the execution
// environment, the connection record, the open and the exchange.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "dmnzub_client_internal.h"
#include "qem/qem_auth.h"
#include "qem/qem_daemon.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "plat/plat_clock.h"
#include "zub/zub_device.h"
#include "zub_internal.h"

namespace {

constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;

struct DaemonRow {
    int conn_type;
    const char *name;
    const char *nick;
    const char *display;
    const char *program;
    const char *title;
    uint32_t guard;        // armed while 0x100
    uint32_t identity_set;
    QEM_PROC_INFO identity;
};

DaemonRow g_rows[2] = {
    {DMNZUB_CONN_EMULATOR, "quintemd", "Emulator Daemon", "QRV quintemd", "quintemd",
     "QRV Halvenkit Emulator Daemon", 0x100, 0, {}},
    {DMNZUB_CONN_BASE_DAEMON, "quintad", "Base Daemon", "QRV quintad", "quintad", "QRV Halvenkit Base Daemon",
     0x101, 0, {}},
};

const char *const kModeStrs[] = {"unset", "never", "if-running", "require", "optional"};
const char *const kModeUpper[] = {"UNKNOWN", "NEVER", "IFRUNNING", "REQUIRED", "OPTIONAL"};

// Every device open asks for the environment, first from many pool workers at
// once: they block on the flag rather than poll it, which would also move a
// virtual clock on.
std::once_flag g_env_once;
T_DMNZUB_EXEC_ENV g_exec_env;
int g_start_once = 0;
QEM_MUTEX g_start_mutex;
int g_proc_once = 0;
QEM_MUTEX g_proc_mutex;
std::atomic<int> g_dmn_mode{0};
std::atomic<int> g_unique_id{1};
std::atomic<int> g_appl_id{DMNZUB_APPL_BASE};
int g_pid = 0;
uint64_t g_start_time = 0;
char g_username[65];
QEM_UNAME g_emulated_host;
std::atomic<const QEM_UNAME *> g_emulated_host_p{nullptr};
unsigned char g_emulated_id[12];
thread_local int t_preference = 0;

DaemonRow *get_daemon_properties(int type)
{
    for (DaemonRow &r : g_rows)
        if (r.conn_type == type)
            return &r;
    return nullptr;
}

const char *nick_name(int type)
{
    const DaemonRow *r = get_daemon_properties(type);
    return r ? r->nick : "Unknown Daemon";
}

void log_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void log_msg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    zub::vtracef(kTraceLog, __FILE__, __LINE__, fmt, ap);
    va_end(ap);
}

// kind 0: runtime status, 1: daemon status.
void log_error(int status, int kind, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void log_error(int status, int kind, const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    char st[560];
    if (kind == 0) {
        std::snprintf(st, sizeof st, "runtime status %d", status);
    } else if (kind == 1) {
        const char *t = dmnGetErrorTxt(status);
        if (t != nullptr)
            std::snprintf(st, sizeof st, "%s", t);
        else
            std::snprintf(st, sizeof st, "unrecognized Base Daemon status (%d)", status);
    } else {
        std::snprintf(st, sizeof st, "unrecognized status_type: %d, status: %d", kind, status);
    }
    zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s: %s", text, st);
}

bool registry_has(const char *name, std::string *value = nullptr)
{
    QEM_STRING s;
    qemStrInit(&s);
    const bool has = qemMemRegistryGet(name, 0, &s) == 0;
    if (has && value != nullptr)
        *value = qemStrText(&s);
    qemStrFree(&s);
    return has;
}

std::string daemon_option(const char *daemon, const char *option, const char *dflt)
{
    QEM_STRING s;
    qemStrInit(&s);
    qemDaemonGetOption(daemon, option, QEM_DMNOPT_NO_LOG | QEM_DMNOPT_CHECK_NOW, nullptr, &s, dflt);
    std::string v = qemStrText(&s);
    qemStrFree(&s);
    return v;
}

// A daemon name from the environment is taken only in a process whose real
// and effective ids agree: a set-id program must not be redirected.
bool port_name(const char *var, std::string *out)
{
    if (::getuid() != ::geteuid() || ::getgid() != ::getegid())
        return false;
    QEM_STRING s;
    qemStrInit(&s);
    const char *v = qemGetenv2(var, &s, QEM_GETENV_NOT_RESTRICTED);
    bool ok = v != nullptr && *v != '\0';
    if (ok)
        *out = v;
    qemStrFree(&s);
    return ok;
}

bool privileged() { return qemIsCallerPrivileged(0) == 0; }

void compute_exec_env()
{
    T_DMNZUB_EXEC_ENV e = {};
    if (registry_has("BASE_DAEMON_NAME_ENV_VAR")) {
        e.kind = DMNZUB_KIND_DAEMON;
        e.flags = DMNZUB_ENV_DAEMON_REACHABLE;
        if (registry_has("EMULATION_MODE_REG_VAR")) {
            e.emulation = 1;
            e.flags |= DMNZUB_ENV_EMULATION_ACTIVE;
        }
    } else if (registry_has("EMULATOR_NAME_ENV_VAR")) {
        e.kind = DMNZUB_KIND_EMULATOR;
        e.flags = DMNZUB_ENV_EMULATION_ACTIVE;
    } else {
        e.kind = DMNZUB_KIND_CLIENT;
        if (qemGetenv2("ZUB_INTERNAL_CONNECT_TO_QUINTAD", nullptr, QEM_GETENV_NOT_PRIVILEGED) != nullptr) {
            std::string name = "quintad";
            port_name("QUINTAD_PORT_NAME", &name);
            if (qemDaemonIsRunning(name.c_str(), nullptr, nullptr, 0) == 0) {
                e.flags = DMNZUB_ENV_DAEMON_REACHABLE;
                e.use_daemon = daemon_option(name.c_str(), "client_use", "require") == "never" ? 0 : 1;
                if (registry_has("QUINTAD_NEVER_USE"))
                    e.use_daemon = 0;
                if (daemon_option(name.c_str(), "emulation_mode", "require") == "enable") {
                    e.emulation = 1;
                    std::string emu = "quintemd";
                    port_name("QUINTEMD_PORT_NAME", &emu);
                    if (qemDaemonIsRunning(emu.c_str(), nullptr, nullptr, 0) == 0)
                        e.flags |= DMNZUB_ENV_EMULATION_ACTIVE;
                }
            }
        }
    }
    g_exec_env = e;
}

void init_start_mutex()
{
    QEM_MUTEX_INIT(&g_start_mutex);
    qemRandInit(nullptr, static_cast<uint64_t>(qemGetPid()));
}

void init_proc_mutex() { QEM_MUTEX_INIT(&g_proc_mutex); }

void take_process_identity()
{
    qemThrdCallOnce(&g_proc_once, init_proc_mutex);
    qemMutexLock(&g_proc_mutex);
    const int pid = qemGetPid();
    if (pid != g_pid) {
        g_pid = pid;
        QEM_PROC_INFO pi;
        std::memset(&pi, 0, sizeof pi);
        g_start_time = qemGetProcInfo(pid, &pi) == 0 ? pi.nStartTime : 0;
        std::memset(g_username, 0, sizeof g_username);
        qemGetUserName(g_username, sizeof g_username, QEM_USER_EFFECTIVE);
    }
    qemMutexUnlock(&g_proc_mutex);
}

} // namespace

void dmnzub_process_identity(int *pid, uint64_t *start_time, char *username, size_t size)
{
    take_process_identity();
    qemMutexLock(&g_proc_mutex);
    *pid = g_pid;
    *start_time = g_start_time;
    if (size > 0) {
        const size_t n = strnlen(g_username, sizeof g_username);
        const size_t keep = n < size - 1 ? n : size - 1;
        std::memcpy(username, g_username, keep);
        username[keep] = '\0';
    }
    qemMutexUnlock(&g_proc_mutex);
}

namespace {

// The daemon's UNIX-domain peer must be root or this process's own user.
bool peer_trusted(const QEM_IPC_CONN *c)
{
    if (c == nullptr || !(c->flags & QEM_IPC_CONN_UDS))
        return true;
    if (c->flags & QEM_IPC_CONN_PEER_CHECKED)
        return true; // the runtime found it so on connecting
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (::getsockopt(c->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == 0 || cred.uid == ::geteuid();
}

bool is_emulator_code(int rc) { return rc >= ZUB_EMUD_COMM_FAILURE - 3 && rc <= ZUB_EMUD_COMM_FAILURE; }

int open_connection(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int handshake_flag)
{
    zub::Frame frame("open_connection", __FILE__, __LINE__);
    bool reconnect = false;
    if (conn->connected < 0) {
        DaemonRow *row = get_daemon_properties(conn->conn_type);
        if (row != nullptr && row->guard == 0x100 && row->identity_set) {
            log_msg("The connection to the %s was lost. Because the base daemon was connected to the emulator, "
                    "reconnects to the daemon are not allowed.",
                    row->title);
            return frame.leave(conn->conn_type == DMNZUB_CONN_EMULATOR ? ZUB_EMUD_RECON_NOT_ALLOWED
                                                                      : ZUB_DMN_RECON_NOT_ALLOWED);
        }
        conn->connected = 0;
        reconnect = true;
    } else {
        if (qemMutexLock(&conn->mutex) != 0) {
            log_msg("Failed to lock connection mutex");
            return frame.leave(ZUB_DMN_MUTEX_LOCK_FAILURE);
        }
        if (conn->connected > 0) {
            qemMutexUnlock(&conn->mutex);
            return frame.leave(0);
        }
    }
    const int saved_mode = g_dmn_mode.load();
    int mode = reconnect ? 3 : saved_mode;
    std::string name;
    if (registry_has("EMULATION_MODE_REG_VAR")) {
        mode = 3;
        g_appl_id = DMNZUB_APPL_EMULATED;
        name = "quintemd";
        conn->conn_type = DMNZUB_CONN_EMULATOR;
    } else {
        name = "quintad";
        conn->conn_type = DMNZUB_CONN_BASE_DAEMON;
    }
    port_name(conn->conn_type == DMNZUB_CONN_EMULATOR ? "QUINTEMD_PORT_NAME" : "QUINTAD_PORT_NAME", &name);
    std::memset(&conn->host_info, 0, sizeof conn->host_info);
    QEM_UNAME un;
    std::memset(&un, 0, sizeof un);
    if (qemUname(&un) == 0) {
        static_assert(sizeof un == sizeof conn->host_info.host, "host description");
        std::memcpy(&conn->host_info.host, &un, sizeof un);
        conn->host_info.host_info_valid = 1;
    }
    bool never_use = false;
    std::string nv;
    if (registry_has("QUINTAD_NEVER_USE", &nv) && strcasecmp(nv.c_str(), "yes") == 0) {
        mode = 1;
        never_use = true;
        if ((t_preference & DMNZUB_PREF_OPTIONAL) && daemon_option(name.c_str(), "client_use", "optional") != "never")
            mode = 4;
    }
    const bool mode_was_set = mode != 0;
    if (mode == 0) {
        const std::string cu = daemon_option(name.c_str(), "client_use", "require");
        mode = cu == "never" ? 1 : cu == "if-running" ? 2 : cu == "optional" ? 4 : 3;
    }
    if (!reconnect && !(t_preference & DMNZUB_PREF_OPTIONAL))
        g_dmn_mode = mode;
    uint32_t dpid = 0;
    const bool running = qemDaemonIsRunning(name.c_str(), nullptr, &dpid, 0) == 0;
    std::string nsm;
    const bool chk = !(registry_has("QUINTAD_NO_SYSCALLS_MADE", &nsm) && strcasecmp(nsm.c_str(), "yes") == 0 &&
                       mode_was_set);
    log_msg("Skipping call to zelmGetGkLockStatus(), conn_type = %s, chk_lmf: %s",
            conn->conn_type == DMNZUB_CONN_BASE_DAEMON ? "quintad" : "other", chk ? "Yes" : "No");
    log_msg("Daemon %s is running: %s, GK lock mode FREE: %s, never use: %s, dmn_mode: %s", name.c_str(),
            running ? "Yes" : "No", "No", never_use ? "Yes" : "No", kModeStrs[mode]);

    qemMutexLock(&g_start_mutex);
    int rc = 0;
    DaemonRow *row = get_daemon_properties(conn->conn_type);
    bool failed_before_connect = false;
    if (mode == 1 || !running) {
        if (row == nullptr) {
            log_msg("Internal error - could not find daemon_properties for conn_type 0x%x", conn->conn_type);
            rc = -1;
        } else if (name != row->name) {
            log_msg("Non standard daemon name requested (%s), but it isn't running", name.c_str());
            rc = -1;
        } else if (mode == 1 || mode == 2) {
            rc = -1;
        } else if (row->guard == 0x100 && row->identity_set) {
            log_msg("The connection to the %s was lost. Because the base daemon was connected to the emulator, "
                    "reconnects to the daemon are not allowed.",
                    row->title);
            rc = conn->conn_type == DMNZUB_CONN_EMULATOR ? ZUB_EMUD_RECON_NOT_ALLOWED : ZUB_DMN_RECON_NOT_ALLOWED;
        } else {
            const char *argv[] = {row->program, "start", "-name", name.c_str(), nullptr};
            int st = qemDaemonStart(name.c_str(), row->program, nullptr, argv, nullptr, row->display, row->title, 7,
                                    nullptr);
            if (st != 0) {
                log_error(st, 0, "Failed to start %s", row->title);
                rc = conn->conn_type == DMNZUB_CONN_EMULATOR ? ZUB_EMUD_UNABLE_TO_START : ZUB_DMN_UNABLE_TO_START;
            }
        }
        failed_before_connect = rc != 0;
    } else if (row != nullptr && row->guard == 0x100) {
        QEM_PROC_INFO pi;
        std::memset(&pi, 0, sizeof pi);
        int st = qemGetProcInfo(static_cast<int>(dpid), &pi);
        if (st != 0) {
            log_msg("Internal error - could not get process info for pid %d: %d", static_cast<int>(dpid), st);
            rc = ZUB_INTERNAL_ERROR;
        } else if (!row->identity_set) {
            row->identity = pi;
            row->identity_set = 1;
        } else if (row->identity.nPid != pi.nPid || row->identity.nStartTime != pi.nStartTime) {
            log_msg("The connection to the original %s has been lost - reconnects are not allowed", row->nick);
            rc = conn->conn_type == DMNZUB_CONN_EMULATOR ? ZUB_EMUD_COMM_FAILURE : ZUB_DMN_COMM_FAILURE;
        }
        failed_before_connect = rc != 0;
    }
    if (failed_before_connect) {
        if (mode == 3)
            rc = is_emulator_code(rc) ? rc : ZUB_DMN_UNABLE_TO_START;
        else
            rc = (never_use || privileged()) ? ZUB_DMN_NOT_RUNNING : ZUB_DMN_NO_PRIVILEGES;
        log_msg("dmn_mode (client_use) is set to %s", kModeUpper[mode]);
    } else {
        QEM_IPC_CONN *ipc = nullptr;
        int st = qemIpcClientConnInit(nullptr, name.c_str(), QEM_IPC_CLIENT_RETRY, nullptr, &ipc);
        if (st == 0 && !peer_trusted(ipc)) {
            log_msg("The peer serving %s is neither root nor this user", name.c_str());
            qemIpcConnRelease(&ipc);
            st = QEM_IPC_E_UNAUTHORIZED;
        }
        if (st != 0) {
            log_error(st, 0, "Failed to connect to %s", name.c_str());
            rc = ZUB_DMN_COMM_FAILURE;
            if (mode != 3 && privileged()) {
                log_msg("Will continue without %s daemon services", name.c_str());
                rc = ZUB_DMN_NOT_RUNNING;
            }
        } else {
            conn->ipc = ipc;
            conn->owner_pid = qemGetPid();
            if (!reconnect) {
                int id;
                do
                    id = g_unique_id.fetch_add(1);
                while (id == 0);
                conn->unique_id = id;
            }
            rc = dmnzub_perform_handshake(ctx, conn, handshake_flag);
            if (rc == 0) {
                conn->connected += 1;
                if (conn->conn_type == DMNZUB_CONN_BASE_DAEMON && (conn->daemon_flags & 0x1) && row != nullptr)
                    row->guard = 0x100;
            } else {
                qemIpcConnRelease(&conn->ipc);
                if (rc == ZUB_DMN_WORD_SIZE_MISMATCH && mode != 3 && privileged())
                    rc = ZUB_DMN_NOT_RUNNING;
                else if (rc == QEM_IPC_R_SHUTTING_DOWN)
                    rc = ZUB_GKMGT_DMN_SHUTDOWN;
            }
        }
    }
    if (t_preference & DMNZUB_PREF_OPTIONAL)
        g_dmn_mode = saved_mode;
    qemMutexUnlock(&g_start_mutex);
    if (!reconnect)
        qemMutexUnlock(&conn->mutex);
    return frame.leave(rc);
}

// The function ids that are never sent a second time once the daemon has
// received them: SCSI commands, array commands, the socket exchange, device
// locks, service-processor clients and queries, application registration.
constexpr int kNoResend[] = {3, 7, 8, 12, 13, 14, 15, 16, 17, 23, 24, 26};

} // namespace

bool dmnzub_no_resend(int func)
{
    for (int f : kNoResend)
        if (f == func)
            return true;
    return false;
}

int dmnzub_appl_id() { return g_appl_id.load(); }

void dmnzub_set_emulated_host(const QEM_UNAME *host, const unsigned char *id12)
{
    if (host != nullptr && g_emulated_host_p.load() == nullptr) {
        g_emulated_host = *host;
        g_emulated_host_p = &g_emulated_host;
    }
    if (id12 != nullptr)
        std::memcpy(g_emulated_id, id12, sizeof g_emulated_id);
}

void dmnzub_test_recompute_exec_env()
{
    std::call_once(g_env_once, compute_exec_env);
    compute_exec_env();
}

void dmnzub_test_set_next_seq(T_DMNZUB_CONN_INFO *conn, int32_t seq) { conn->next_seq = seq; }

void dmnzub_test_reset_process_state()
{
    g_dmn_mode = 0;
    g_emulated_host_p = nullptr;
    std::memset(g_emulated_id, 0, sizeof g_emulated_id);
    g_rows[0].guard = 0x100;
    g_rows[1].guard = 0x101;
    g_rows[0].identity_set = g_rows[1].identity_set = 0;
    g_appl_id = DMNZUB_APPL_BASE;
}

void log_daemon_status(uint64_t, int status)
{
    if (status != 0)
        log_error(status, 1, "Base Daemon return status");
}

int dmnzub_send_recv_msg(T_DMNZUB_CONN_INFO *conn, QEM_IPC_MSG *req, QEM_IPC_MSG *reply, int *delivered, uint64_t)
{
    *delivered = 0;
    req->user4 = static_cast<int32_t>(conn->last_rtt);
    conn->last_rtt = 0;
    const int64_t start = plat_clock_monotonic_ns();
    for (int round = 0;; ++round) {
        int rc = qemIpcSendMsg(conn->ipc, nullptr, req);
        if (rc != 0) {
            log_error(rc, 0, "Failed to send message to %s", nick_name(conn->conn_type));
            return rc;
        }
        init_reply(reply);
        rc = qemIpcRecvMsg(conn->ipc, kDmnReplyLimitSecs, reply);
        if (rc != 0) {
            log_error(rc, 0, "Failed to receive message from %s", nick_name(conn->conn_type));
            *delivered = 1;
            return rc;
        }
        if (reply->replyCode == ZUB_DMN_STARTUP_IN_PROG) {
            qemIpcFreeMsgMemory(reply);
            init_reply(reply);
            if (round + 1 >= kDmnStartupRounds) {
                log_msg("The %s is still starting after %d rounds - giving up", nick_name(conn->conn_type),
                        kDmnStartupRounds);
                *delivered = 1;
                return ZUB_TIME_LIMIT;
            }
            log_msg("The %s is still starting... request will be resent in 3 seconds", nick_name(conn->conn_type));
            plat_sleep(3);
            continue;
        }
        if (reply->replyCode == QEM_IPC_R_CORRUPT) {
            qemIpcFreeMsgMemory(reply);
            init_reply(reply);
            log_msg("The %s received a corrupt message", nick_name(conn->conn_type));
            return QEM_IPC_R_CORRUPT;
        }
        conn->last_rtt = static_cast<uint32_t>((plat_clock_monotonic_ns() - start + 5000) / 10000);
        *delivered = 1;
        return 0;
    }
}

int transact_daemon(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, QEM_IPC_MSG *req, QEM_IPC_MSG *reply, int *delivered,
                    int, int no_resend_if_delivered)
{
    int dlv = 0;
    if (qemMutexLock(&conn->mutex) != 0) {
        log_msg("Failed to lock connection mutex");
        return ZUB_DMN_MUTEX_LOCK_FAILURE;
    }
    if (conn->owner_pid != qemGetPid()) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "A connection to the BaseDaemon was open when the");
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "parent of this process forked. All connections to");
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "the BaseDaemon must be closed before fork can be called.");
        qemMutexUnlock(&conn->mutex);
        if (delivered != nullptr)
            *delivered = 0;
        return ZUB_DMN_FORK_WITH_CONN_OPEN;
    }
    req->seqNum = conn->next_seq;
    conn->next_seq = conn->next_seq == INT32_MAX ? 0 : conn->next_seq + 1;
    req->user3 = qemThrdGetNumID();
    int rc = 0;
    bool reopen_failed = false;
    for (int attempt = 0;; ++attempt) {
        rc = conn->ipc != nullptr ? dmnzub_send_recv_msg(conn, req, reply, &dlv, ctx) : ZUB_DMN_NOT_CONNECTED;
        if (rc == 0) {
            qemMutexUnlock(&conn->mutex);
            if (delivered != nullptr)
                *delivered = dlv;
            return 0;
        }
        if ((no_resend_if_delivered && dlv) || attempt >= 1 || rc == ZUB_TIME_LIMIT)
            break;
        plat_sleep(2);
        qemIpcConnRelease(&conn->ipc);
        log_msg("Attempting to re-establish a connection with the %s", nick_name(conn->conn_type));
        conn->connected = -1;
        int orc = open_connection(ctx, conn, 0);
        if (orc != 0) {
            rc = orc;
            reopen_failed = true;
            break;
        }
    }
    qemMutexUnlock(&conn->mutex);
    if (reopen_failed)
        log_error(rc, 1, "Failed to communicate with the %s", nick_name(conn->conn_type));
    else
        log_error(rc, 0, "Failed to communicate with the %s", nick_name(conn->conn_type));
    if (delivered != nullptr)
        *delivered = dlv;
    if (rc == ZUB_TIME_LIMIT || is_emulator_code(rc))
        return rc;
    return ZUB_DMN_COMM_FAILURE;
}

extern "C" {

int DMNZUB_getExecutionEnvironment(T_DMNZUB_EXEC_ENV *env)
{
    std::call_once(g_env_once, compute_exec_env);
    if (env != nullptr)
        *env = g_exec_env;
    return 0;
}

T_DMNZUB_CONN_INFO *DMNZUB_AllocateConnInfo(uint64_t ctx)
{
    zub::Frame frame("DMNZUB_AllocateConnInfo", __FILE__, __LINE__);
    take_process_identity();
    auto *c = static_cast<T_DMNZUB_CONN_INFO *>(dmn_memory_calloc(1, sizeof(T_DMNZUB_CONN_INFO)));
    if (c == nullptr)
        return frame.leave_ptr(c);
    QEM_MUTEX_INIT(&c->mutex);
    T_DMNZUB_EXEC_ENV env;
    DMNZUB_getExecutionEnvironment(&env);
    if (env.emulation && g_emulated_host_p.load() == nullptr)
        DMNZUB_OpenConnection(ctx, c);
    return frame.leave_ptr(c);
}

int DMNZUB_FreeConnInfo(uint64_t, T_DMNZUB_CONN_INFO *conn)
{
    ZUB_FRAME("DMNZUB_FreeConnInfo");
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (conn->ipc != nullptr)
        qemIpcConnRelease(&conn->ipc);
    qemMutexDestroy(&conn->mutex);
    dmn_memory_free(conn);
    ZUB_LEAVE(0);
}

int DMNZUB_OpenConnection(uint64_t ctx, T_DMNZUB_CONN_INFO *conn)
{
    ZUB_FRAME("DMNZUB_OpenConnection");
    const int flag = conn != nullptr && conn->connected == 0 && (t_preference & DMNZUB_PREF_HANDSHAKE) ? 1 : 0;
    ZUB_LEAVE(DMNZUB_OpenConnection2(ctx, conn, flag));
}

int DMNZUB_OpenConnection2(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int handshake_flag)
{
    ZUB_FRAME("DMNZUB_OpenConnection2");
    qemThrdCallOnce(&g_start_once, init_start_mutex);
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    take_process_identity();
    ZUB_LEAVE(open_connection(ctx, conn, handshake_flag));
}

int DMNZUB_CloseConnection(uint64_t, T_DMNZUB_CONN_INFO *) { return 0; }

int DMNZUB_IsConnected2(uint64_t, T_DMNZUB_CONN_INFO *conn)
{
    if (conn == nullptr)
        return 0;
    if (qemMutexLock(&conn->mutex) != 0) {
        log_msg("Failed to lock connection mutex");
        return 0;
    }
    const int n = conn->connected;
    qemMutexUnlock(&conn->mutex);
    return n;
}

int DMNZUB_IsConnected(uint64_t ctx, T_DMNZUB_CONN_INFO *conn) { return DMNZUB_IsConnected2(ctx, conn) > 0 ? 1 : 0; }

int DMNZUB_IsDmnEmulating(uint64_t ctx, T_DMNZUB_CONN_INFO *conn)
{
    ZUB_FRAME("DMNZUB_IsEmulating");
    ZUB_LEAVE(DMNZUB_IsConnected(ctx, conn) && (conn->daemon_flags & 0x1) ? 1 : 0);
}

const QEM_UNAME *DMNZUB_GetEmulatedHost(void) { return g_emulated_host_p.load(); }

const unsigned char *DMNZUB_GetEmulatedUnqHostID(void) { return g_emulated_id; }

int DMNZUB_QemUname(QEM_UNAME *out)
{
    if (out == nullptr)
        return ZUB_NULL_PARMS;
    const QEM_UNAME *h = g_emulated_host_p.load();
    if (h != nullptr) {
        *out = *h;
        return 0;
    }
    return qemUname(out);
}

int DMNZUB_SetPreference(int bits)
{
    t_preference |= bits;
    return 0;
}

int DMNZUB_ClrPreference(int bits)
{
    t_preference &= ~bits;
    return 0;
}

int DMNZUB_GetPreference(int bits) { return (t_preference & bits) == bits ? 1 : 0; }

} // extern "C"
