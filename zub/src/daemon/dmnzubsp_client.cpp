// dmnzubsp_client.cpp - service-processor client create and remove and the
// configuration query of daemon-served devices, every record as XML but the
// client-info block of the query.
#include <cstring>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tvsess.h"
#include "zub_internal.h"

namespace {

constexpr int kFuncClientCreate = 16;
constexpr int kFuncClientRemove = 17;
constexpr int kFuncConfigQuery = 23;
constexpr unsigned kXmlClient = 20;
constexpr unsigned kXmlParms = 55;
constexpr int kClientHead = 136; // client_name .. activity_id
constexpr int kInfoBlock = 180;
constexpr int kMemClass = 56;

using Owned = DmnXmlText;
using Parsed = DmnParsed;

void *extra_of(const zub_syscall_parms *p, int *len)
{
    *len = p->extra_parms_p != nullptr ? static_cast<int>(p->extra_parms_length) : 0;
    return *len > 0 ? p->extra_parms_p : nullptr;
}

} // namespace

extern "C" {

int DMNZUB_handleTarvikClient(uint64_t ctx, T_ZUB_DEVICE *dev, zub_syscall_parms *parms, tarvik_client *client,
                              int remove)
{
    ZUB_FRAME("DMNZUB_handleTarvikClient");
    T_DMNZUB_CONN_INFO *conn = dmn_conn_of(dev);
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING); // not a device the daemon serves
    if (parms == nullptr || client == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    Owned gk, cl, pm;
    int rc = dmn_open_gk_xml(dev, &gk);
    const char *what = "open_gk_rqst";
    if (rc == 0) {
        what = "client_info";
        rc = dmn_xml_text(kXmlClient, client, &cl.p, &cl.len);
    }
    if (rc == 0) {
        what = "syscall_parms_p";
        rc = dmn_xml_text(kXmlParms, parms, &pm.p, &pm.len);
    }
    if (rc != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "Failed to marshall the %s struct", what);
        dmn_trace_status(text, rc);
        ZUB_LEAVE(rc);
    }
    int extra_len = 0;
    void *extra = extra_of(parms, &extra_len);
    QEM_IPC_MSG req;
    init_request(remove ? kFuncClientRemove : kFuncClientCreate, &req, gk.p, gk.len, cl.p, cl.len, pm.p, pm.len,
                 extra, extra_len);
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == 0) {
        Parsed p;
        rc = dmn_parse_seg(&reply.msg, 0, kXmlClient, &p.rec);
        if (rc != 0)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response");
        else
            std::memcpy(client, p.rec, sizeof *client);
    }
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
    if (hdr == nullptr || parms == nullptr || client == nullptr ||
        (answer_size > 0 && answer == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const int n = dmnzub_query_data_length(hdr[1], data);
    if (n < 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Unknown query service requested");
        ZUB_LEAVE(n);
    }
    Owned gk, pm;
    int rc = dmn_open_gk_xml(dev, &gk);
    const char *what = "open_gk_rqst";
    if (rc == 0) {
        what = "syscall_parms_p";
        rc = dmn_xml_text(kXmlParms, parms, &pm.p, &pm.len);
    }
    const int block_len = kInfoBlock + n;
    auto *block = rc == 0 ? static_cast<unsigned char *>(
                                qemMallocF(static_cast<size_t>(block_len), kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__))
                          : nullptr;
    if (rc == 0 && block == nullptr) {
        what = "client_info";
        rc = ZUB_CALLOC_FAILURE;
    }
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s XML generation for IPC transfer failed", what);
        ZUB_LEAVE(rc);
    }
    std::memcpy(block, hdr, 16);
    std::memcpy(block + 16, client, kClientHead);
    const int64_t sd = static_cast<int32_t>(client->client_sd);
    std::memcpy(block + 152, &sd, sizeof sd);
    if (n > 0) {
        const int32_t len32 = n;
        std::memcpy(block + 160, &len32, sizeof len32);
        std::memcpy(block + 164, data, static_cast<size_t>(n));
    }
    int extra_len = 0;
    void *extra = extra_of(parms, &extra_len);
    QEM_IPC_MSG req;
    init_request(kFuncConfigQuery, &req, gk.p, gk.len, pm.p, pm.len, block, block_len, extra, extra_len);
    req.user1 = answer_size;
    {
        DmnReply reply;
        rc = dmn_exchange(ctx, conn, &req, &reply, 1);
        if (rc == 0) {
            if (status != nullptr)
                *status = reply.msg.user2;
            const QEM_IPC_SEG &g = reply.msg.segs[0];
            const int got = g.pData != nullptr ? g.nRecvLen : 0;
            if (got > answer_size)
                rc = ZUB_DMN_INV_DATA;
            else if (got > 0)
                std::memcpy(answer, g.pData, static_cast<size_t>(got));
        }
    }
    log_daemon_status(ctx, rc);
    qemFreeF(block, __FILE__, __LINE__);
    ZUB_LEAVE(rc);
}

} // extern "C"
