// dmnzubsyscall.cpp - socket exchanges of daemon-served devices and the
// check of an array-command request before it is handed to the daemon.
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
constexpr int kFuncSocket = 15;
constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
// The check's answer for a request whose members contradict each other.
constexpr int kInconsistentRequest = -22;

// Frees what a receive allocated when the reply goes out of scope.
struct ReplyGuard {
    QEM_IPC_MSG *m;
    ~ReplyGuard() { qemIpcFreeMsgMemory(m); }
};

} // namespace

extern "C" {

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
    DmnXmlText gk_x;
    int rc = dmn_xml_text(kXmlOpenGk, &gk, &gk_x.p, &gk_x.len);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the %s struct: %d", "open_gk_rqst", rc);
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    init_request(kFuncSocket, &req, gk_x.p, gk_x.len, data, data_length);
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
