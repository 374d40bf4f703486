// dmnzub_binary.cpp - the daemon messages of this level that carry binary
// images: array commands (functions 13, 12, 24), service-processor client
// create and remove (16, 17) and the configuration query (23). The
// open-gatekeeper request and the client record still travel as XML.
//
// Every segment the daemon sends back is measured before it is copied: a
// reply image shorter than its 60 bytes, a missing client record or data
// larger than the caller's buffer never reach a copy.
#include <cstring>

#include "daemon/dmnzub_client_internal.h"
#include "daemon/dmnzubsyscall_entry.h"
#include "dmnzub_images.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub/zelm_rc.h"
#include "zub/zub_device.h"
#include "zub/zub_rc.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tvsess.h"
#include "zub_internal.h"

using namespace dmnsyscall;

namespace {

constexpr int kFuncClientCreate = 16;
constexpr int kFuncClientRemove = 17;
constexpr int kFuncConfigQuery = 23;
constexpr unsigned kXmlClient = 20; // the tarvik_client message of the schema
constexpr int kUnknownQuery = -9;

// An image of DMNZUB_flatten_syscall_parms or DMNZUB_marshall_tvConfigQuery.
struct Image {
    unsigned char *p = nullptr;
    int len = 0;
    ~Image() { DMNZUB_memory_free(p); }
};

using Owned = DmnXmlText;
using Parsed = DmnParsed;

int open_gk_xml(const T_ZUB_DEVICE *dev, Owned *out)
{
    const int xrc = dmn_open_gk_xml(dev, out);
    if (xrc != 0)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the use_open_gk request structure");
    return xrc;
}

size_t seg_len(const QEM_IPC_MSG &m, int i)
{
    return i < m.numSegs && m.segs[i].pData != nullptr && m.segs[i].nRecvLen > 0
               ? static_cast<size_t>(m.segs[i].nRecvLen)
               : 0;
}

int sys_call(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results,
             int verbose, int func)
{
    T_DMNZUB_CONN_INFO *conn = nullptr;
    if (int rc = command_conn(__FILE__, __LINE__, device, parms, results, &conn))
        return rc;
    // A length without its buffer would be copied from a null pointer: refused.
    if (test_param_consistency(parms, results) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "************************ Invalid parameters in syscall params or syscall_results"
                    "****************");
        return DMNZUB_INCONSISTENT_PARMS;
    }
    parms->verbose = static_cast<uint32_t>(verbose);
    Image req_img;
    DMNZUB_flatten_syscall_parms(parms, &req_img.p, &req_img.len);
    if (req_img.p == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "calloc of syscall buffer failed");
        return ZUB_SYSCALL_NO_MEMORY;
    }
    unsigned char res_img[DMNZUB_RESULTS_IMAGE_LEN];
    DMNZUB_flatten_syscall_results(results, res_img);
    Owned gk;
    int rc = open_gk_xml(device, &gk);
    if (rc != 0)
        return rc;
    QEM_IPC_MSG req;
    init_request(func, &req, gk.p, gk.len, req_img.p, req_img.len, res_img, DMNZUB_RESULTS_IMAGE_LEN);
    DmnReply reply;
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply.msg, &delivered, 0, 1);
    if (rc != 0)
        return rc;
    const QEM_IPC_MSG &m = reply.msg;
    rc = m.replyCode;
    bool usable = valid_reply_hdr(ctx, req.seqNum, 1, &m) != 0;
    if (!usable && rc == 0)
        rc = ZUB_DMN_INV_HEADER;
    const bool ext = parms->use_ext_data_buff_f != 0;
    const size_t data_len = usable && m.user1 != 0 ? seg_len(m, 1) : 0;
    if (usable && data_len > 0) {
        const size_t limit = ext && m.numSegs > 1 ? results->ext_data_buffer_size : ZUB_SYSCALL_DATA_LEN;
        if (data_len > limit || (ext && results->ext_data_buffer == nullptr)) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Returned data length %lu larger than %lu",
                        static_cast<unsigned long>(data_len), static_cast<unsigned long>(limit));
            usable = false;
            rc = ZUB_DMN_INV_DATA;
        }
    }
    // The reply image must be whole before it is copied back.
    if (usable && seg_len(m, 0) < DMNZUB_RESULTS_IMAGE_LEN) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Reply image of %lu bytes, %d expected",
                    static_cast<unsigned long>(seg_len(m, 0)), DMNZUB_RESULTS_IMAGE_LEN);
        usable = false;
        if (rc == 0)
            rc = ZUB_DMN_INV_HEADER;
    }
    if (usable) {
        device->cmd_success_bits |= ZUB_CMD_OK_ANY | ZUB_CMD_OK_BUFFER;
        DMNZUB_unmarshall_syscall_results(static_cast<const unsigned char *>(m.segs[0].pData), &results);
        if (data_len > 0)
            std::memcpy(ext ? results->ext_data_buffer : results->data, m.segs[1].pData, data_len);
    }
    processTraceFromDaemon(&m, conn);
    log_daemon_status(ctx, rc);
    return rc;
}

// The query data length D of a configuration query by its service number:
// 0 without data, -9 for a service without a known length, -112 when the
// entries that service 5 counts would not fit one message.
int64_t query_data_length(uint32_t service, const void *data)
{
    if (data == nullptr)
        return 0;
    switch (service) {
    case 2:
        return 4;
    case 4:
        return 68;
    case 5: {
        uint32_t n;
        std::memcpy(&n, data, sizeof n);
        const int64_t d = 8 + 68 * static_cast<int64_t>(n);
        return d > static_cast<int64_t>(QEM_MEM_MAX_SIZE) - DMNZUB_TVQUERY_IMAGE_HEAD - 16 ? ZUB_BAD_PARMS : d;
    }
    case 7:
    case 10:
        return 16;
    default:
        return kUnknownQuery;
    }
}

} // namespace

extern "C" {

int64_t dmnzub_tvquery_data_length(uint32_t service, const void *data)
{
    return query_data_length(service, data);
}

DMNZUB_SYSCALL_ENTRY_POINTS(sys_call)

int DMNZUB_handleTarvikClient(uint64_t ctx, T_ZUB_DEVICE *dev, zub_syscall_parms *parms, tarvik_client *client,
                              int remove)
{
    ZUB_FRAME("DMNZUB_handleTarvikClient");
    T_DMNZUB_CONN_INFO *conn = dmn_conn_of(dev);
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING); // not a device the daemon serves
    if (parms == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Owned gk, cl;
    int rc = open_gk_xml(dev, &gk);
    if (rc != 0)
        ZUB_LEAVE(rc);
    if ((rc = dmn_xml_text(kXmlClient, client, &cl.p, &cl.len)) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the tv client");
        ZUB_LEAVE(rc);
    }
    Image img;
    if (test_param_consistency(parms, nullptr) == 0)
        DMNZUB_flatten_syscall_parms(parms, &img.p, &img.len);
    if (img.p == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "calloc of syscall buffer failed");
        ZUB_LEAVE(DMNZUB_INCONSISTENT_PARMS);
    }
    QEM_IPC_MSG req;
    init_request(remove ? kFuncClientRemove : kFuncClientCreate, &req, gk.p, gk.len, cl.p, cl.len, img.p, img.len);
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0) {
        Parsed p;
        rc = dmn_parse_seg(&reply.msg, 0, kXmlClient, &p.rec);
        if (rc != 0)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response");
        else
            std::memcpy(client, p.rec, DMNZUB_TVCLIENT_REPLY_LEN);
    }
    processTraceFromDaemon(&reply.msg, conn);
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_zubtv_ConfigQuery(uint64_t ctx, T_ZUB_DEVICE *dev, const uint32_t *hdr, const void *data, int answer_size,
                             void *answer, zub_syscall_parms *parms, tarvik_client *client, int *status)
{
    ZUB_FRAME("DMNZUB_zubtv_ConfigQuery");
    T_DMNZUB_CONN_INFO *conn = dmn_conn_of(dev);
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    if (hdr == nullptr || parms == nullptr || client == nullptr || answer_size < 0 ||
        (answer_size > 0 && answer == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const int64_t d = query_data_length(hdr[1], data);
    if (d == kUnknownQuery)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Unknown query service requested");
    if (d < 0)
        ZUB_LEAVE(static_cast<int>(d));
    Owned gk;
    int rc = open_gk_xml(dev, &gk);
    if (rc != 0)
        ZUB_LEAVE(rc);
    Image req_img;
    if (test_param_consistency(parms, nullptr) == 0)
        DMNZUB_flatten_syscall_parms(parms, &req_img.p, &req_img.len);
    if (req_img.p == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "calloc of syscall buffer failed");
        ZUB_LEAVE(DMNZUB_INCONSISTENT_PARMS);
    }
    Image q_img;
    rc = DMNZUB_marshall_tvConfigQuery(hdr, client, data, static_cast<uint32_t>(d), &q_img.p, &q_img.len);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the tv client");
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncConfigQuery, &req, gk.p, gk.len, req_img.p, req_img.len, q_img.p, q_img.len);
    req.user1 = answer_size;
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0) {
        if (status != nullptr)
            *status = reply.msg.user2;
        const size_t got = seg_len(reply.msg, 0);
        if (got > static_cast<size_t>(answer_size))
            rc = ZUB_DMN_INV_DATA;
        else if (got > 0)
            std::memcpy(answer, reply.msg.segs[0].pData, got);
    }
    processTraceFromDaemon(&reply.msg, conn);
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

} // extern "C"
