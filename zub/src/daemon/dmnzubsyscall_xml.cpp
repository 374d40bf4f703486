// dmnzubsyscall_xml.cpp - array commands of daemon-served devices with
// every record of the request and reply as an XML text: the whole request
// travels to the base daemon, which runs it and sends the filled reply
// block back.
#include <cstring>
#include <memory>
#include <string>

#include "dmnzub_client_internal.h"
#include "dmnzubsyscall_entry.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_sock.h"
#include "zub/zub_syscall.h"
#include "zub_internal.h"

using namespace dmnsyscall;

namespace {

constexpr unsigned kXmlParms = 55;
constexpr unsigned kXmlResults = 56;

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
    T_DMNZUB_CONN_INFO *conn = nullptr;
    if (int rc = command_conn(__FILE__, __LINE__, device, parms, results, &conn))
        return rc;
    QEM_IPC_MSG reply;
    init_reply(&reply);
    gatekeeper_use_open_gk_request gk;
    init_open_gk_rqst(device, &gk);
    DmnXmlText gk_x, parms_x, results_x;
    int rc = dmn_xml_text(kXmlOpenGk, &gk, &gk_x.p, &gk_x.len);
    const char *what = "open_gk_rqst";
    if (rc == 0) {
        parms->verbose = static_cast<uint32_t>(verbose);
        rc = dmn_xml_text(kXmlParms, parms, &parms_x.p, &parms_x.len);
        what = "syscall_parms_p";
    }
    if (rc == 0) {
        rc = dmn_xml_text(kXmlResults, results, &results_x.p, &results_x.len);
        what = "syscall_results_p";
    }
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the %s struct: %d", what, rc);
        return rc;
    }
    QEM_IPC_MSG req;
    init_request(func, &req, gk_x.p, gk_x.len, parms_x.p, parms_x.len, results_x.p,
                 results_x.len, parms->extra_parms_p, static_cast<int>(parms->extra_parms_length));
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

DMNZUB_SYSCALL_ENTRY_POINTS(sys_call)

} // extern "C"
