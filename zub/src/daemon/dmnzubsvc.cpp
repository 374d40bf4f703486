// dmnzubsvc.cpp - what the daemon's service requests share: the exchange
// with its reply checks, the temporary connection record, the status texts.
#include <cstring>
#include <string>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub_internal.h"

namespace {
constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
} // namespace

int dmn_exchange(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, QEM_IPC_MSG *req, DmnReply *reply, int min_segs,
                 int *delivered)
{
    int dlv = 0;
    int rc = transact_daemon(ctx, conn, req, &reply->msg, &dlv, 0, dmnzub_no_resend(req->funcId) ? 1 : 0);
    if (delivered != nullptr)
        *delivered = dlv;
    if (rc != 0)
        return rc;
    if (reply->msg.replyCode != 0) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "reply.nReplyCode is %d", reply->msg.replyCode);
        return reply->msg.replyCode;
    }
    if (!valid_reply_hdr(ctx, req->seqNum, min_segs, &reply->msg)) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "status = ZUB_DMN_INV_HEADER");
        return ZUB_DMN_INV_HEADER;
    }
    return 0;
}

const char *dmn_nick(const T_DMNZUB_CONN_INFO *conn)
{
    return conn != nullptr && conn->conn_type == DMNZUB_CONN_EMULATOR ? "Emulator Daemon" : "Base Daemon";
}

int dmn_not_connected_status(const T_DMNZUB_CONN_INFO *conn)
{
    return conn != nullptr && conn->conn_type == DMNZUB_CONN_EMULATOR ? ZUB_EMUD_NOT_CONNECTED : ZUB_DMN_NOT_CONNECTED;
}

int dmn_comm_failure_status(const T_DMNZUB_CONN_INFO *conn)
{
    return conn != nullptr && conn->conn_type == DMNZUB_CONN_EMULATOR ? ZUB_EMUD_COMM_FAILURE : ZUB_DMN_COMM_FAILURE;
}

void dmn_trace_status(const char *text, int status)
{
    const char *t = dmnGetErrorTxt(status);
    if (t != nullptr)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s: %s", text, t);
    else
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s: unknown status %d (0x%x)", text, status,
                    static_cast<unsigned>(status));
}

int establish_connection(T_DMNZUB_CONN_INFO **slot, uint64_t ctx)
{
    if (*slot != nullptr)
        return 0;
    T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(ctx);
    if (c == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate BaseDaemon Connection info");
        return ZUB_CALLOC_FAILURE;
    }
    const int rc = DMNZUB_OpenConnection(ctx, c);
    if (rc != 0) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "Failed to connect to the %s", dmn_nick(c));
        DMNZUB_FreeConnInfo(ctx, c);
        return rc;
    }
    *slot = c;
    return 0;
}

int release_connection(T_DMNZUB_CONN_INFO *conn, uint64_t ctx) { return conn ? DMNZUB_FreeConnInfo(ctx, conn) : 0; }

int dmn_xml_text(unsigned key, const void *record, char **owned, int *len)
{
    *owned = nullptr;
    *len = 0;
    QEM_STRING s;
    qemStrInit(&s);
    const int rc = DMNZUB_generate_xml(key, record, &s);
    if (rc == 0) {
        const char *t = qemStrText(&s);
        const size_t n = std::strlen(t) + 1;
        *owned = new char[n];
        std::memcpy(*owned, t, n);
        *len = static_cast<int>(n);
    }
    qemStrFree(&s);
    return rc;
}

int dmn_open_gk_xml(const T_ZUB_DEVICE *dev, DmnXmlText *out)
{
    constexpr unsigned kXmlOpenGk = 4;
    gatekeeper_use_open_gk_request gk;
    const int rc = init_open_gk_rqst(dev, &gk);
    return rc != 0 ? rc : dmn_xml_text(kXmlOpenGk, &gk, &out->p, &out->len);
}

int dmn_parse_seg(const QEM_IPC_MSG *reply, int seg, unsigned key, void **record)
{
    *record = nullptr;
    if (seg >= reply->numSegs || reply->segs[seg].pData == nullptr || reply->segs[seg].nRecvLen <= 0)
        return ZUB_NULL_PARMS;
    const char *p = static_cast<const char *>(reply->segs[seg].pData);
    // The text ends at its NUL or at the segment's end, whichever comes first.
    const std::string text(p, strnlen(p, static_cast<size_t>(reply->segs[seg].nRecvLen)));
    void *rec = nullptr;
    const int rc = DMNZUB_parse_xmlF(key, &rec, text.c_str(), __FILE__, __LINE__);
    if (rc != 0) {
        if (rec != nullptr)
            DMNZUB_free(&rec);
        return rc;
    }
    *record = rec;
    return 0;
}
