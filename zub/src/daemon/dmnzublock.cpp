// dmnzublock.cpp - device locks, client states and log messages kept by the
// daemon on behalf of its clients.
#include <cstring>

#include "dmnzub_client_internal.h"
#include "qem/qem_file.h"
#include "zub/dmnzub_xml.h"
#include "zub_internal.h"

namespace {

constexpr int kFuncTransferLocks = 5;
constexpr int kFuncCleanup = 6;
constexpr int kFuncAcquire = 7;
constexpr int kFuncRelease = 8;
constexpr int kFuncEndState = 11;
constexpr int kFuncLockInfo = 25;
constexpr unsigned kXmlLockInfo = 18;
constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;

bool ordinary_client()
{
    T_DMNZUB_EXEC_ENV env;
    DMNZUB_getExecutionEnvironment(&env);
    return env.kind == DMNZUB_KIND_CLIENT;
}

int text_len(const char *t) { return static_cast<int>(std::strlen(t) + 1); }

// Another holder has the lock: a normal answer, not worth a status line.
void log_lock_status(uint64_t ctx, int rc)
{
    if (rc != QEM_FILE_RC_LOCK_CONFLICT)
        log_daemon_status(ctx, rc);
}

struct Owned {
    void *p = nullptr;
    ~Owned() { release_owned(&p); }
};

} // namespace

extern "C" {

int DMNZUB_AcquireDeviceLock(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *name, int word,
                             const char **out_name)
{
    ZUB_FRAME("DMNZUB_AcquireDeviceLock");
    if (name == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0) {
        if (rc == ZUB_DMN_NOT_RUNNING || (ordinary_client() && !DMNZUB_IsDmnEmulating(ctx, conn)))
            ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
        char text[160];
        std::snprintf(text, sizeof text, "Failed to acquire device lock - could not open a connection to the %s",
                      dmn_nick(conn));
        dmn_trace_status(text, rc);
        ZUB_LEAVE(rc);
    }
    const int state = DMNZUB_IsConnected2(ctx, conn);
    if (state == 0)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    if (state < 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to acquire device lock - lost connection to the %s",
                    dmn_nick(conn));
        ZUB_LEAVE(dmn_not_connected_status(conn));
    }
    QEM_IPC_MSG req;
    init_request(kFuncAcquire, &req, name, text_len(name));
    req.user1 = word;
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == 0) {
        rc = reply.msg.user1;
        if (out_name != nullptr)
            *out_name = rc == 0 ? name : nullptr;
    }
    log_lock_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_ReleaseDeviceLock(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *name)
{
    ZUB_FRAME("DMNZUB_ReleaseDeviceLock");
    if (conn == nullptr && ordinary_client())
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    if (name == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const int state = DMNZUB_IsConnected2(ctx, conn);
    if (state <= 0) {
        const int rc = state == 0 ? dmn_not_connected_status(conn) : dmn_comm_failure_status(conn);
        dmn_trace_status("Failed to release device lock", rc);
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncRelease, &req, name, text_len(name));
    DmnReply reply;
    int rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == 0)
        rc = reply.msg.user1;
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_TransferLocks(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int word1, int word2, int *delivered)
{
    ZUB_FRAME("DMNZUB_TransferLocks");
    if (delivered != nullptr)
        *delivered = 0;
    T_DMNZUB_CONN_INFO *use = conn;
    int rc = establish_connection(&use, ctx);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "Failed to transfer locks - could not establish a connection to the BaseDaemon");
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncTransferLocks, &req);
    req.user1 = word1;
    req.user2 = word2;
    {
        DmnReply reply;
        rc = dmn_exchange(ctx, use, &req, &reply, 0, delivered);
        if (rc == 0)
            rc = reply.msg.user1;
    }
    log_daemon_status(ctx, rc);
    if (use != conn)
        release_connection(use, ctx);
    ZUB_LEAVE(rc);
}

int DMNZUB_ClientCleanup(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int word)
{
    ZUB_FRAME("DMNZUB_ClientCleanup");
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // A given record is used as it is; only a missing one would be made here.
    T_DMNZUB_CONN_INFO *use = conn;
    if (int rc = establish_connection(&use, ctx)) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "Failed to cleanup client locks - could not establish a connection to the %s", dmn_nick(conn));
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncCleanup, &req);
    req.user1 = word;
    req.user2 = conn->unique_id;
    DmnReply reply;
    int rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == 0)
        rc = reply.msg.user1;
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_StartState(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int state, int len, const void *data)
{
    ZUB_FRAME("DMNZUB_StartState");
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to set start state - could not open a connection to the %s",
                    dmn_nick(conn));
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    Owned owned;
    const T_DMN_MARSHALLER_SET *set = conn->marshaller ? conn->marshaller : dmnzub_marshaller(DMNZUB_LEVEL_XML);
    // An unknown state is refused here: nothing goes out.
    rc = set->marshall_start_state(&req, ctx, state, len, data, &owned.p);
    if (rc != 0) {
        dmn_trace_status("Failed to set start state - could not marshall the start state arguments", rc);
        ZUB_LEAVE(rc);
    }
    req.user1 = state;
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_EndState(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int state)
{
    ZUB_FRAME("DMNZUB_EndState");
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to set end state - could not open a connection to the %s",
                    dmn_nick(conn));
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncEndState, &req);
    req.user1 = state;
    DmnReply reply;
    ZUB_LEAVE(dmn_exchange(ctx, conn, &req, &reply, 0));
}

int DMNZUB_LogMessage(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *text, const log_message_request *opts)
{
    ZUB_FRAME("DMNZUB_LogMessage");
    if (text == nullptr || opts == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to connect to BaseDaemon");
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "The following message could not be logged:");
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", text);
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    Owned owned;
    const T_DMN_MARSHALLER_SET *set = conn->marshaller ? conn->marshaller : dmnzub_marshaller(DMNZUB_LEVEL_XML);
    rc = set->marshall_log_msg(&req, ctx, text, opts, &owned.p);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the log_message request");
        ZUB_LEAVE(rc);
    }
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_ExtendedLockInfoGet(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *text, lock_info_request *info)
{
    ZUB_FRAME("DMNZUB_ExtendedLockInfoGet");
    if (conn == nullptr || text == nullptr || info == nullptr || (info->lock_list_count > 0 && info->lock_list == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    DmnXmlText xml;
    int len = 0;
    int rc = dmn_xml_text(kXmlLockInfo, info, &xml.p, &len);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the lock_info_request: %d", rc);
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncLockInfo, &req, xml.p, len, text, text_len(text));
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == 0) {
        void *rec = nullptr;
        rc = dmn_parse_seg(&reply.msg, 0, kXmlLockInfo, &rec);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response");
        } else {
            const auto *got = static_cast<const lock_info_request *>(rec);
            // Never more than the caller has room for, never more than arrived.
            uint32_t n = got->lock_list_count < info->lock_list_count ? got->lock_list_count : info->lock_list_count;
            if (got->lock_list == nullptr)
                n = 0;
            if (n > 0)
                std::memcpy(info->lock_list, got->lock_list, n * sizeof(lock_record));
            zub::tracef(kTraceLog, __FILE__, __LINE__, "%u lock records returned, %u copied", got->lock_list_count, n);
            DMNZUB_free(&rec);
        }
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

} // extern "C"
