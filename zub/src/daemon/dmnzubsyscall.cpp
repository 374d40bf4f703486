// dmnzubsyscall.cpp - array commands and socket exchanges of daemon-served
// devices: the whole request travels to the base daemon, which runs it and
// sends the filled reply block back.
#include <cstring>
#include <memory>
#include <string>

#include "dmnzub_client_internal.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_sock.h"
#include "zub/zub_syscall.h"
#include "zub_internal.h"

namespace {

constexpr unsigned kXmlOpenGk = 4;
constexpr unsigned kXmlParms = 55;
constexpr unsigned kXmlResults = 56;
constexpr int kFuncComplex = 12;
constexpr int kFuncSingle = 13;
constexpr int kFuncSocket = 15;
constexpr int kFuncWholeQuery = 24;
constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
// The check's answer for a request whose members contradict each other.
constexpr int kInconsistentRequest = -22;

// One XML text with its NUL, owned here.
struct XmlText {
    std::string text;
    int make(unsigned key, const void *record)
    {
        QEM_STRING s;
        qemStrInit(&s);
        const int rc = DMNZUB_generate_xml(key, record, &s);
        if (rc == 0)
            text = qemStrText(&s);
        qemStrFree(&s);
        return rc;
    }
    const void *data() const { return text.c_str(); }
    int len() const { return static_cast<int>(text.size() + 1); }
};

// Frees what a receive allocated when the reply goes out of scope.
struct ReplyGuard {
    QEM_IPC_MSG *m;
    ~ReplyGuard() { qemIpcFreeMsgMemory(m); }
};

std::string segment_text(const QEM_IPC_SEG &s)
{
    const char *p = static_cast<const char *>(s.pData);
    if (p == nullptr || s.nRecvLen <= 0)
        return std::string();
    return std::string(p, strnlen(p, static_cast<size_t>(s.nRecvLen)));
}

int sys_call(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results,
             int verbose, int func)
{
    if (parms == nullptr || results == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "NULL parameter syscall_parms_p || syscall_results_p");
        return ZUB_MISSING_PARM;
    }
    // A record without a connection is not served by a daemon: the caller runs it itself.
    if (device == nullptr || device->dmn_conn == nullptr)
        return ZUB_DMN_NOT_RUNNING;
    auto *conn = static_cast<T_DMNZUB_CONN_INFO *>(device->dmn_conn);
    QEM_IPC_MSG reply;
    init_reply(&reply);
    gatekeeper_use_open_gk_request gk;
    init_open_gk_rqst(device, &gk);
    XmlText gk_x, parms_x, results_x;
    int rc = gk_x.make(kXmlOpenGk, &gk);
    const char *what = "open_gk_rqst";
    if (rc == 0) {
        parms->verbose = static_cast<uint32_t>(verbose);
        rc = parms_x.make(kXmlParms, parms);
        what = "syscall_parms_p";
    }
    if (rc == 0) {
        rc = results_x.make(kXmlResults, results);
        what = "syscall_results_p";
    }
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the %s struct: %d", what, rc);
        return rc;
    }
    QEM_IPC_MSG req;
    init_request(func, &req, gk_x.data(), gk_x.len(), parms_x.data(), parms_x.len(), results_x.data(),
                 results_x.len(), parms->extra_parms_p, static_cast<int>(parms->extra_parms_length));
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 1);
    if (rc != 0)
        return rc;
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    if (!valid_reply_hdr(ctx, req.seqNum, 1, &reply)) {
        if (rc == 0)
            rc = ZUB_DMN_INV_HEADER;
        log_daemon_status(ctx, rc);
        return rc;
    }
    const bool ext = parms->use_ext_data_buff_f != 0;
    const int raw_len = reply.user1 != 0 && reply.numSegs >= 2 ? reply.segs[1].nRecvLen : 0;
    if (reply.user1 != 0) {
        const uint64_t limit = ext && reply.numSegs > 1 ? results->ext_data_buffer_size : ZUB_SYSCALL_DATA_LEN;
        // The record area is the real bound whatever the mode; an external
        // buffer must exist to take its data.
        if (static_cast<uint64_t>(raw_len) > limit || (ext && raw_len > 0 && results->ext_data_buffer == nullptr)) {
            rc = ZUB_DMN_INV_DATA;
            log_daemon_status(ctx, rc);
            return rc;
        }
    }
    device->cmd_success_bits |= ZUB_CMD_OK_ANY | ZUB_CMD_OK_BUFFER;
    const std::string text = segment_text(reply.segs[0]);
    void *parsed = nullptr;
    const int prc = DMNZUB_parse_xmlF(kXmlResults, &parsed, text.c_str(), __FILE__, __LINE__);
    if (prc == 0) {
        auto *block = static_cast<zub_syscall_results *>(parsed);
        // The buffer and its size are the caller's, never the daemon's.
        block->ext_data_buffer = results->ext_data_buffer;
        block->ext_data_buffer_size = results->ext_data_buffer_size;
        if (raw_len > 0) {
            unsigned char *to = ext ? results->ext_data_buffer : block->data;
            std::memcpy(to, reply.segs[1].pData, static_cast<size_t>(raw_len));
        }
        std::memcpy(results, block, sizeof *results);
        DMNZUB_free(&parsed);
    } else {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "XML parsing of returned results failed");
        if (parsed != nullptr)
            DMNZUB_free(&parsed);
    }
    parms->sys_f6_sub_format = static_cast<unsigned char>(reply.user2 & 0xff);
    if (rc == 0)
        rc = prc;
    log_daemon_status(ctx, rc);
    return rc;
}

} // namespace

extern "C" {

int DMNZUB_zelmSysCall(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms, zub_syscall_results *results,
                       int verbose)
{
    ZUB_FRAME("DMNZUB_SysCall");
    zub::tracef(kTraceLog, __FILE__, __LINE__, "%s called on device %s", "DMNZUB_SysCall",
                device != nullptr ? device->dev_name : "(null)");
    ZUB_LEAVE(sys_call(ctx, device, parms, results, verbose, kFuncSingle));
}

int DMNZUB_zelmComplexSysCall(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms,
                              zub_syscall_results *results, int verbose)
{
    ZUB_FRAME("DMNZUB_zelmComplexSysCall");
    zub::tracef(kTraceLog, __FILE__, __LINE__, "%s called on device %s", "DMNZUB_zelmComplexSysCall",
                device != nullptr ? device->dev_name : "(null)");
    ZUB_LEAVE(sys_call(ctx, device, parms, results, verbose, kFuncComplex));
}

int DMNZUB_zelmComplexSysCallPSC(uint64_t ctx, T_ZUB_DEVICE *device, zub_syscall_parms *parms,
                                 zub_syscall_results *results, int verbose)
{
    ZUB_FRAME("DMNZUB_zelmComplexSysCallPSC");
    zub::tracef(kTraceLog, __FILE__, __LINE__, "%s called on device %s", "DMNZUB_zelmComplexSysCallPSC",
                device != nullptr ? device->dev_name : "(null)");
    ZUB_LEAVE(sys_call(ctx, device, parms, results, verbose, kFuncWholeQuery));
}

int DMNZUB_send_socket_IO(uint64_t ctx, T_ZUB_DEVICE *device, const void *data, int data_length, void *reply_buf,
                          int reply_length, int function_id)
{
    ZUB_FRAME("DMNZUB_send_socket_IO");
    zub::tracef(kTraceLog, __FILE__, __LINE__, "ZUB_send_socket_IO called on socket %d",
                device != nullptr ? device->socket_sd : -1);
    if (device == nullptr || device->dmn_conn == nullptr || (reply_length > 0 && reply_buf == nullptr) ||
        reply_length < 0 || data_length < 0)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    auto *conn = static_cast<T_DMNZUB_CONN_INFO *>(device->dmn_conn);
    gatekeeper_use_open_gk_request gk;
    init_open_gk_rqst(device, &gk);
    XmlText gk_x;
    int rc = gk_x.make(kXmlOpenGk, &gk);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the %s struct: %d", "open_gk_rqst", rc);
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    init_request(kFuncSocket, &req, gk_x.data(), gk_x.len(), data, data_length);
    req.user1 = reply_length;
    req.user2 = function_id & 0xff;
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 1);
    if (rc != 0)
        ZUB_LEAVE(rc);
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    if (rc == 0 && !valid_reply_hdr(ctx, req.seqNum, 1, &reply))
        rc = ZUB_DMN_INV_HEADER;
    if (rc == 0 && reply.segs[0].nRecvLen != reply_length)
        rc = ZUB_DMN_INV_DATA;
    if (rc == 0) {
        device->socket_sd = reply.user1;
        if (reply_length > 0)
            std::memcpy(reply_buf, reply.segs[0].pData, static_cast<size_t>(reply_length));
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_validateSyscallRequest(uint64_t unused, const T_ZUB_DEVICE *dev, zub_syscall_parms *parms,
                                  const zub_syscall_results *results)
{
    (void)unused;
    ZUB_FRAME("DMNZUB_validateSyscallRequest");
    if (parms != nullptr && (parms->quintad_flags & ZUB_SYSC_DMN_CHECKED))
        ZUB_LEAVE(0);
    const bool sp_device = dev != nullptr && std::strstr(dev->dev_name, "TARVIK") != nullptr;
    if (!sp_device && (dev == nullptr || dev->isOpen == 0 || dev->is_QRV_device == 0 || dev->inquiry_status != 1 ||
                       dev->inquiry_data == nullptr)) {
        const char *st = dmnGetErrorTxt(ZUB_GKMGT_UNSUPPORTED_GK_TYPE);
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "\n\n------> An unopened or previously closed device is being used as a Gatekeeper\n"
                    "------> isOpen = %d is_QRV_device = %d inquiry_status = %d inquiry_data = 0x%lx\n: %s",
                    dev != nullptr ? dev->isOpen : 0, dev != nullptr ? dev->is_QRV_device : 0,
                    dev != nullptr ? dev->inquiry_status : 0,
                    static_cast<unsigned long>(
                        reinterpret_cast<uintptr_t>(dev != nullptr ? dev->inquiry_data : nullptr)),
                    st != nullptr ? st : "unrecognized Base Daemon status");
        ZUB_LEAVE(ZUB_GKMGT_UNSUPPORTED_GK_TYPE);
    }
    auto hex = [](const void *p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); };
    char detail[256] = "";
    if (parms == nullptr) {
        std::snprintf(detail, sizeof detail, "syscall_parms is NULL");
    } else if (parms->extra_parms_length != 0 && parms->extra_parms_p == nullptr) {
        std::snprintf(detail, sizeof detail,
                      "syscall_parms_p->extra_parms_length = %d, syscall_parms_p->extra_parms_p = 0x%lx",
                      static_cast<int>(parms->extra_parms_length), hex(parms->extra_parms_p));
    } else if (parms->vql_hop_list_length != 0 && parms->vql_hop_list_p == nullptr) {
        std::snprintf(detail, sizeof detail,
                      "syscall_parms_p->vql_hop_list_length = %d, syscall_parms_p->vql_hop_list_p = 0x%lx",
                      static_cast<int>(parms->vql_hop_list_length), hex(parms->vql_hop_list_p));
    } else if (parms->use_multi_ranges_f != 0 && (parms->range_count == 0 || parms->range_parms_p == nullptr)) {
        std::snprintf(detail, sizeof detail,
                      "syscall_parms_p->use_multi_ranges_f = %d, syscall_parms_p->range_count = %d, "
                      "syscall_parms_p->range_parms_p = 0x%lx",
                      static_cast<int>(parms->use_multi_ranges_f), static_cast<int>(parms->range_count),
                      hex(parms->range_parms_p));
    } else if (results != nullptr && parms->use_ext_data_buff_f != 0 &&
               (results->ext_data_buffer_size == 0 || results->ext_data_buffer == nullptr)) {
        std::snprintf(detail, sizeof detail,
                      "syscall_parms_p->use_ext_data_buff_f = %d, syscall_results_p->ext_data_buffer_size = %d, "
                      "syscall_results_p->ext_data_buffer = 0x%lx",
                      static_cast<int>(parms->use_ext_data_buff_f), static_cast<int>(results->ext_data_buffer_size),
                      hex(results->ext_data_buffer));
    } else {
        parms->quintad_flags |= ZUB_SYSC_DMN_CHECKED;
        ZUB_LEAVE(0);
    }
    std::string text = "\n\n------> Invalid parameters in syscall_parms or syscall_results\n";
    if (parms != nullptr) {
        char id[128];
        char zelid[sizeof parms->zelid + 1];
        std::memcpy(zelid, parms->zelid, sizeof parms->zelid);
        zelid[sizeof parms->zelid] = '\0';
        std::snprintf(id, sizeof id, "------> Zelid: %s Syscall: %.4x_%.2x_%.2x\n", zelid[0] ? zelid : "Not provided",
                      static_cast<unsigned>(parms->syscall_id), static_cast<unsigned>(parms->sys_f6_sub_command),
                      static_cast<unsigned>(parms->sys_f6_sub_format));
        text += id;
    }
    text += "------> ";
    text += detail;
    text += "\n";
    zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", text.c_str());
    ZUB_LEAVE(kInconsistentRequest);
}

} // extern "C"
