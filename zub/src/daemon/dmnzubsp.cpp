// dmnzubsp.cpp - service-processor sessions and queries, discovery, and the
// array file-system services of daemon-served devices.
#include <cstring>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tvsess.h"
#include "zub_internal.h"

namespace {

constexpr int kFuncAppReg = 26;
constexpr int kFuncSfsService = 40;
constexpr int kFuncFileTransfer = 45;
constexpr int kFuncDiscover = 46;
constexpr int kFuncTarvikData = 47;
constexpr unsigned kXmlSfsService = 44;
constexpr unsigned kXmlSfsXfr = 47;
constexpr unsigned kXmlDiscoverData = 50;
constexpr unsigned kXmlTarvikData = 51;
constexpr unsigned kXmlConnData = 52;
constexpr unsigned kXmlDiscoverOpts = 53;
constexpr unsigned kXmlTarvikOpts = 54;
constexpr int kClientHead = 136; // client_name .. activity_id
constexpr int kMemClass = 56;
constexpr int kUnknownQuery = -9; // query data of a type without a known length
static_assert(sizeof(tarvik_client) == 152 && offsetof(tarvik_client, activity_id) + 16 <= kClientHead,
              "service-processor client record");

using Owned = DmnXmlText;
using Parsed = DmnParsed;

// Tarvik data and discovery: parse segment 0 when it has anything, and mark
// the result as the daemon's.
template <typename T>
int parse_sourced(const DmnReply &reply, unsigned key, T **out, const char *what)
{
    const QEM_IPC_SEG &g = reply.msg.segs[0];
    if (g.pData == nullptr || g.nRecvLen <= 0)
        return 0;
    void *rec = nullptr;
    const int rc = dmn_parse_seg(&reply.msg, 0, key, &rec);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", what);
        return rc;
    }
    static_cast<T *>(rec)->quintad_sourced = 1;
    *out = static_cast<T *>(rec);
    return 0;
}

} // namespace

extern "C" {

int dmnzub_query_data_length(uint32_t type, const void *data)
{
    if (data == nullptr)
        return 0;
    switch (type) {
    case 2: return 4;   // PortFlagsConf
    case 4: return 68;  // ImplFieldVal
    case 5: {           // ImplFieldValues: its own 16-bit count of 68-byte entries
        uint16_t n;
        std::memcpy(&n, data, sizeof n);
        return 8 + 68 * static_cast<int>(n);
    }
    case 7: return 16;  // DisksInfoDetail
    case 10: return 16; // VolsInfo
    default: return kUnknownQuery;
    }
}

int DMNZUB_unmarshall_tvConfigQuery(uint64_t, uint32_t **hdr, tarvik_client **client, void **data, int *data_len,
                                    const void *block, int block_len)
{
    if (hdr == nullptr || client == nullptr || data == nullptr || data_len == nullptr || block == nullptr)
        return ZUB_NULL_PARMS;
    *hdr = nullptr;
    *client = nullptr;
    *data = nullptr;
    *data_len = 0;
    const auto *b = static_cast<const unsigned char *>(block);
    if (block_len < 164)
        return ZUB_DMN_UNMARSHAL_ARGS;
    int32_t n;
    std::memcpy(&n, b + 160, sizeof n);
    if (n < 0 || n > block_len - 164)
        return ZUB_DMN_UNMARSHAL_ARGS;
    *hdr = static_cast<uint32_t *>(qemMallocF(16, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (*hdr == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(*hdr, b, 16);
    *client = static_cast<tarvik_client *>(qemMallocF(sizeof(tarvik_client), kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (*client == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memcpy(*client, b + 16, kClientHead);
    int64_t sd;
    std::memcpy(&sd, b + 152, sizeof sd);
    (*client)->client_sd = static_cast<uint32_t>(sd);
    if (n > 0) {
        *data = qemMallocF(static_cast<size_t>(n), kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__);
        if (*data == nullptr)
            return ZUB_CALLOC_FAILURE;
        std::memcpy(*data, b + 164, static_cast<size_t>(n));
        *data_len = n;
    }
    return 0;
}

int DMNZUB_Tarvik_Data(uint64_t ctx, zelm_connection_data *cd, zub_discover_data *discover, zub_tarvik_data **out,
                       zub_tarvik_options *opts)
{
    ZUB_FRAME("DMNZUB_Tarvik_Data");
    if (cd == nullptr || discover == nullptr || out == nullptr || opts == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *out = nullptr;
    T_DMNZUB_CONN_INFO *conn = dmn_conn_of(cd->device);
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING); // the caller gathers the data itself
    Owned gk, c, d, o;
    int rc = dmn_open_gk_xml(cd->device, &gk);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the use_open_gk request structure");
        ZUB_LEAVE(rc);
    }
    if ((rc = dmn_xml_text(kXmlConnData, cd, &c.p, &c.len)) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the zelm data for the Tarvik Data request");
        ZUB_LEAVE(rc);
    }
    if ((rc = dmn_xml_text(kXmlDiscoverData, discover, &d.p, &d.len)) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "Failed to marshall the discovery data for the Tarvik Data request");
        ZUB_LEAVE(rc);
    }
    if ((rc = dmn_xml_text(kXmlTarvikOpts, opts, &o.p, &o.len)) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the options request structure");
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncTarvikData, &req, gk.p, gk.len, c.p, c.len, d.p, d.len, o.p, o.len);
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0)
        rc = parse_sourced(reply, kXmlTarvikData, out, "Failed to parse XML response");
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_Discover(uint64_t ctx, T_ZUB_DEVICE *dev, zub_discover_data **out, zub_discover_options *opts)
{
    ZUB_FRAME("DMNZUB_Discover");
    T_DMNZUB_CONN_INFO *conn = dmn_conn_of(dev);
    if (out == nullptr || opts == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *out = nullptr;
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING); // the caller discovers by its own commands
    char serial[sizeof opts->zelm.target_zelm_serial_number + 1];
    std::memcpy(serial, opts->zelm.target_zelm_serial_number, sizeof opts->zelm.target_zelm_serial_number);
    serial[sizeof serial - 1] = '\0';
    Owned gk, o;
    int rc = dmn_open_gk_xml(dev, &gk);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the use_open_gk request structure");
        ZUB_LEAVE(rc);
    }
    if ((rc = dmn_xml_text(kXmlDiscoverOpts, opts, &o.p, &o.len)) != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the options request structure");
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncDiscover, &req, serial, static_cast<int>(std::strlen(serial) + 1), gk.p, gk.len, o.p, o.len);
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0)
        rc = parse_sourced(reply, kXmlDiscoverData, out, "Failed to parse xml results for Zub_Discover");
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_ZelFileTransfer(uint64_t, sfs_xfr_parms *parms, T_DMNZUB_CONN_INFO *conn, uint64_t ctx)
{
    ZUB_FRAME("DMNZUB_ZelFileTransfer");
    if (parms == nullptr || parms->zelid == nullptr || parms->src_filepath == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (!DMNZUB_IsConnected(ctx, conn) && DMNZUB_OpenConnection(ctx, conn) != 0)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    Owned x;
    int rc = dmn_xml_text(kXmlSfsXfr, parms, &x.p, &x.len);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to generate the filexfr_parms request structure");
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncFileTransfer, &req, x.p, x.len);
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == ZUB_DMN_INV_FUNC_ID) // the daemon does not offer it
        rc = ZUB_DMN_NOT_RUNNING;
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_SFSService(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *zelid, int service_id, const char *path,
                      int *len, void **data, dmn_utimes *utimes, uint32_t flags, dmn_daemon_info *info)
{
    ZUB_FRAME("DMNZUB_SFSService");
    if (conn == nullptr || len == nullptr || data == nullptr || (service_id == 2 && *len > 0 && *data == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (!DMNZUB_IsConnected(ctx, conn) && DMNZUB_OpenConnection(ctx, conn) != 0)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    if (conn->daemon_flags & 0x100)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    sfs_service_request rq;
    std::memset(&rq, 0, sizeof rq);
    rq.zelid = const_cast<char *>(zelid);
    rq.service_id = service_id;
    rq.path = const_cast<char *>(path);
    rq.flags = flags;
    if (utimes != nullptr)
        rq.utimes = *utimes;
    if (info != nullptr)
        rq.daemon_info = *info;
    Owned x;
    int rc = dmn_xml_text(kXmlSfsService, &rq, &x.p, &x.len);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to XML marshall the SFS Service request");
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    if (service_id == 2)
        init_request(kFuncSfsService, &req, x.p, x.len, *data, *len);
    else
        init_request(kFuncSfsService, &req, x.p, x.len);
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == ZUB_DMN_INV_FUNC_ID)
        rc = ZUB_DMN_NOT_RUNNING;
    if (rc == 0 && service_id == 1) {
        Parsed p;
        rc = dmn_parse_seg(&reply.msg, 0, kXmlSfsService, &p.rec);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response for SFS service request");
        } else {
            const auto *r = static_cast<const sfs_service_request *>(p.rec);
            if (info != nullptr)
                *info = r->daemon_info;
            if (utimes != nullptr)
                *utimes = r->utimes;
            const QEM_IPC_SEG *g = reply.msg.numSegs > 1 ? &reply.msg.segs[1] : nullptr;
            const int n = g != nullptr && g->pData != nullptr && g->nRecvLen > 0 ? g->nRecvLen : 0;
            *len = n;
            *data = nullptr;
            if (n > 0) {
                void *buf = qemMallocF(static_cast<size_t>(n), kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__);
                if (buf == nullptr) {
                    *len = 0;
                    rc = ZUB_CALLOC_FAILURE;
                } else {
                    std::memcpy(buf, g->pData, static_cast<size_t>(n));
                    *data = buf;
                }
            }
        }
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_AppRegistration(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *name, const void *record,
                           uint32_t word)
{
    ZUB_FRAME("DMNZUB_AppRegistration");
    if (conn == nullptr || name == nullptr || record == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    QEM_IPC_MSG req;
    init_request(kFuncAppReg, &req, name, static_cast<int>(std::strlen(name) + 1), record, DMNZUB_APP_REG_SIZE, &word,
                 static_cast<int>(sizeof word));
    // As the daemon defines it, only the reply code counts: neither the
    // reply flag nor the sequence number is examined.
    DmnReply reply;
    int dlv = 0;
    int rc = transact_daemon(ctx, conn, &req, &reply.msg, &dlv, 0, dmnzub_no_resend(kFuncAppReg) ? 1 : 0);
    if (rc == 0)
        rc = reply.msg.replyCode;
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

} // extern "C"
