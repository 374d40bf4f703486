// dmnzubmsg.cpp - request and reply framing, the marshaller sets of levels
// 1000 (binary) and 1002 (XML), the handshake, and the raw records that name
// a daemon-opened device.
#include <cstring>
#include <string>

#include "dmnzub_client_internal.h"
#include "qem/qem_auth.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub_internal.h"

static_assert(sizeof(based_hdr_request) == 348, "handshake header");
static_assert(offsetof(based_hdr_request, info) == 84, "host block of the handshake header");
static_assert(offsetof(dmn_info, ip_number) == 240 && offsetof(dmn_info, ip_string) == 244 &&
                  offsetof(dmn_info, host_info_valid) == 260,
              "handshake host block");
static_assert(sizeof(zubdev_info) == 112, "device information record");
static_assert(sizeof(gatekeeper_use_open_gk_request) == 48, "open-gatekeeper request");
static_assert(offsetof(gatekeeper_use_open_gk_request, client_sd) == 24 &&
                  offsetof(gatekeeper_use_open_gk_request, gkmgt_id) == 44,
              "open-gatekeeper request");
static_assert(sizeof(log_message_request) == 20, "log-message record");
static_assert(sizeof(dmn_host) == sizeof(QEM_UNAME), "host description");

namespace {

constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
constexpr unsigned kXmlHandshakeRequest = 24;
constexpr unsigned kXmlHandshakeReply = 25;
constexpr unsigned kXmlZubdevInfo = 9;
constexpr uint32_t kReplyFlag = 0x1;
constexpr uint32_t kExtraSegFlag = 0x10000000u;

// An XML text as a segment of its own, NUL included: the string hands its buffer over to *owned
// (released with release_owned). The generator's code, or -101 after extract_failed went to the
// trace when the string could not hand its buffer over; *extracting tells which step failed.
int xml_segment(unsigned key, const void *record, void **owned, int *len, const char *extract_failed,
                bool *extracting)
{
    *extracting = false;
    QEM_STRING s;
    qemStrInit(&s);
    int rc = DMNZUB_generate_xml(key, record, &s);
    if (rc == 0) {
        *extracting = true;
        int n = 0;
        char *buf = qemStrExtractMemBuf(&s, &n);
        if (buf == nullptr) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", extract_failed);
            rc = ZUB_CALLOC_FAILURE;
        } else {
            *owned = buf;
            *len = n + 1;
        }
    }
    qemStrFree(&s);
    return rc;
}

int marshall_handshake(QEM_IPC_MSG *req, uint64_t, const based_hdr_request *hdr, void **owned)
{
    *owned = nullptr;
    init_request(DMNZUB_LEVEL_BINARY, req, hdr, static_cast<int>(sizeof *hdr));
    return 0;
}

int marshall_handshake_xml(QEM_IPC_MSG *req, uint64_t, const based_hdr_request *hdr, void **owned)
{
    quintad_handshake_request r;
    std::memset(&r, 0, sizeof r);
    r.p_based_handshake = const_cast<based_hdr_request *>(hdr);
    int len = 0;
    bool extracting = false;
    int rc = xml_segment(kXmlHandshakeRequest, &r, owned, &len,
                         "Failed to extract pointer for the marshalled handshake buffer", &extracting);
    if (rc != 0) {
        if (!extracting)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall handshake, could not generate XML");
        return ZUB_DMN_UNMARSHAL_ARGS;
    }
    init_request(DMNZUB_LEVEL_XML, req, *owned, len);
    return 0;
}

int unmarshall_handshake(const QEM_IPC_MSG *reply, uint64_t, QEM_UNAME *out)
{
    const uint32_t got = static_cast<uint32_t>(reply->segs[0].nRecvLen);
    if (reply->segs[0].pData == nullptr || got != sizeof(QEM_UNAME)) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "Failed to unmarshall handshake, invalid data segment size: received %u bytes, expected %u", got,
                    static_cast<unsigned>(sizeof(QEM_UNAME)));
        return ZUB_DMN_UNMARSHAL_ARGS;
    }
    std::memcpy(out, reply->segs[0].pData, sizeof *out);
    return 0;
}

int unmarshall_handshake_xml(const QEM_IPC_MSG *reply, uint64_t, QEM_UNAME *out)
{
    const char *p = static_cast<const char *>(reply->segs[0].pData);
    const int n = reply->segs[0].nRecvLen;
    std::string text = p != nullptr && n > 0 ? std::string(p, strnlen(p, static_cast<size_t>(n))) : std::string();
    void *rec = nullptr;
    int rc = DMNZUB_parse_xmlF(kXmlHandshakeReply, &rec, text.c_str(), __FILE__, __LINE__);
    if (rc != 0) {
        const char *t = dmnGetErrorTxt(rc);
        if (t != nullptr)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to unmarshall handshake, could not parse XML: %s",
                        t);
        else
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                        "Failed to unmarshall handshake, could not parse XML: unknown status %d (0x%x)", rc,
                        static_cast<unsigned>(rc));
        if (rec != nullptr)
            DMNZUB_free(&rec);
        return ZUB_DMN_UNMARSHAL_ARGS;
    }
    std::memcpy(out, rec, sizeof *out);
    DMNZUB_free(&rec);
    return 0;
}

int marshall_close_device(QEM_IPC_MSG *req, uint64_t, const zubdev_info *info, void **owned)
{
    *owned = nullptr;
    init_request(0, req, info, static_cast<int>(sizeof *info));
    return 0;
}

int marshall_close_device_xml(QEM_IPC_MSG *req, uint64_t, const zubdev_info *info, void **owned)
{
    zub::Frame frame("marshall_close_raw_device_xml", __FILE__, __LINE__);
    int len = 0;
    bool extracting = false;
    int rc = xml_segment(kXmlZubdevInfo, info, owned, &len,
                         "Failed to extract pointer for the marshalled close device buffer", &extracting);
    if (rc != 0) {
        if (!extracting)
            dmn_trace_status("Failed to marshall close device request, could not generate XML", rc);
        return frame.leave(rc);
    }
    init_request(0, req, *owned, len);
    return frame.leave(0);
}

constexpr unsigned kXmlStartState = 21;
constexpr unsigned kXmlLogMessage = 22;
constexpr int kFuncLogMsg = 4;
constexpr int kFuncStartState = 10;

int text_len(const char *text) { return text != nullptr ? static_cast<int>(std::strlen(text) + 1) : 0; }

int marshall_log_msg(QEM_IPC_MSG *req, uint64_t, const char *text, const log_message_request *rec, void **owned)
{
    *owned = nullptr;
    init_request(kFuncLogMsg, req, text, text_len(text), rec, static_cast<int>(sizeof *rec));
    return 0;
}

int marshall_log_msg_xml(QEM_IPC_MSG *req, uint64_t, const char *text, const log_message_request *rec, void **owned)
{
    int len = 0;
    bool extracting = false;
    if (xml_segment(kXmlLogMessage, rec, owned, &len,
                    "Failed to extract pointer for the marshalled log message request buffer", &extracting) != 0) {
        if (!extracting)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the log message request");
        return ZUB_DMN_UNMARSHAL_ARGS;
    }
    init_request(kFuncLogMsg, req, text, text_len(text), *owned, len);
    return 0;
}

// Every state has its form; any other is refused before anything is sent.
bool raw_state(int state) { return state == 2 || state == 16 || state == 64 || state == 256; }
bool xml_state(int state) { return state == 4 || state == 8; }

int marshall_start_state(QEM_IPC_MSG *req, uint64_t, int state, int len, const void *data, void **owned)
{
    *owned = nullptr;
    init_request(0, req);
    if (!raw_state(state) && !xml_state(state)) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall START_STATE arguments - state (0x%x) is unknown",
                    static_cast<unsigned>(state));
        return ZUB_BAD_PARMS;
    }
    init_request(kFuncStartState, req, data, len);
    return 0;
}

int marshall_start_state_xml(QEM_IPC_MSG *req, uint64_t ctx, int state, int len, const void *data, void **owned)
{
    *owned = nullptr;
    if (raw_state(state))
        return marshall_start_state(req, ctx, state, len, data, owned);
    init_request(0, req);
    if (!xml_state(state)) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall START_STATE arguments - state (0x%x) is unknown",
                    static_cast<unsigned>(state));
        return ZUB_BAD_PARMS;
    }
    if (data == nullptr || len < static_cast<int>(sizeof(start_state_request)))
        return ZUB_BAD_PARMS;
    int n = 0;
    bool extracting = false;
    if (xml_segment(kXmlStartState, data, owned, &n,
                    "Failed to extract pointer for the marshalled start state request buffer", &extracting) != 0) {
        if (!extracting)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the start state request");
        return ZUB_DMN_UNMARSHAL_ARGS;
    }
    init_request(kFuncStartState, req, *owned, n);
    return 0;
}

const T_DMN_MARSHALLER_SET kSets[] = {
    {DMNZUB_LEVEL_BINARY, marshall_handshake, unmarshall_handshake, marshall_close_device, marshall_log_msg,
     marshall_start_state},
    {DMNZUB_LEVEL_XML, marshall_handshake_xml, unmarshall_handshake_xml, marshall_close_device_xml,
     marshall_log_msg_xml, marshall_start_state_xml},
};

} // namespace

void release_owned(void **owned)
{
    if (*owned != nullptr)
        qemFreeF(*owned, __FILE__, __LINE__);
    *owned = nullptr;
}

const T_DMN_MARSHALLER_SET *dmnzub_marshaller(int level)
{
    if (level == 0)
        level = DMNZUB_LEVEL_BINARY;
    for (const T_DMN_MARSHALLER_SET &s : kSets)
        if (s.level == level)
            return &s;
    return nullptr;
}

void init_request(int func, QEM_IPC_MSG *msg, const void *p0, int l0, const void *p1, int l1, const void *p2, int l2,
                  const void *p3, int l3, const void *p4, int l4)
{
    std::memset(msg, 0, sizeof *msg);
    msg->funcId = func;
    msg->applId = dmnzub_appl_id();
    const void *p[QEM_IPC_MAX_SEGS] = {p0, p1, p2, p3, p4};
    const int l[QEM_IPC_MAX_SEGS] = {l0, l1, l2, l3, l4};
    int n = 0;
    for (int i = 0; i < QEM_IPC_MAX_SEGS; ++i) {
        msg->segs[i].pData = const_cast<void *>(p[i]);
        msg->segs[i].nLen = l[i];
        if (p[i] != nullptr && n == i)
            n = i + 1;
    }
    msg->numSegs = n;
}

void init_reply(QEM_IPC_MSG *msg)
{
    std::memset(msg, 0, sizeof *msg);
    msg->numSegs = QEM_IPC_MAX_SEGS;
}

int valid_reply_hdr(uint64_t, int32_t seq, int min_segs, const QEM_IPC_MSG *reply)
{
    if (reply == nullptr || !(reply->flags & kReplyFlag) || reply->seqNum != seq)
        return 0;
    const int need = min_segs + ((reply->flags & kExtraSegFlag) ? 1 : 0);
    return reply->numSegs >= need ? 1 : 0;
}

int dmnzub_perform_handshake(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int handshake_flag)
{
    zub::Frame frame("perform_handshake", __FILE__, __LINE__);
    if (frame.disabled())
        return frame.leave(ZUB_FUNCTION_DISABLED);
    based_hdr_request hdr;
    std::memset(&hdr, 0, sizeof hdr);
    int pid = 0;
    uint64_t start_time = 0;
    dmnzub_process_identity(&pid, &start_time, hdr.header.username, sizeof hdr.header.username);
    hdr.header.pid = static_cast<uint32_t>(pid);
    hdr.header.thrd_id = qemThrdGetNumID();
    hdr.header.time = static_cast<uint32_t>(start_time); // its low 32 bits
    hdr.header.unique_id = -1;
    conn->hs_header = hdr.header;
    hdr.info = conn->host_info;
    hdr.header.unique_id = conn->unique_id;
    conn->hs_header.unique_id = conn->unique_id;

    uint32_t version = DMNZUB_CLIENT_VERSION;
    int level = DMNZUB_LEVEL_XML;
    int rc = 0;
    for (int round = 0;; ++round) {
        const T_DMN_MARSHALLER_SET *set = dmnzub_marshaller(level);
        if (set == nullptr) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "No marshaller set for level %d", level);
            return frame.leave(ZUB_DMN_UNEXP_FUNC_ID);
        }
        QEM_IPC_MSG req, reply;
        init_reply(&reply);
        void *owned = nullptr;
        rc = set->marshall_handshake(&req, ctx, &hdr, &owned);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the PERFORM_HANDSHAKE request: %d",
                        rc);
            return frame.leave(rc);
        }
        req.user1 = static_cast<int32_t>(version);
        req.user2 = DMNZUB_DEVICE_HEAD_SIZE;
        req.user3 = handshake_flag;
        int delivered = 0;
        rc = dmnzub_send_recv_msg(conn, &req, &reply, &delivered, ctx);
        release_owned(&owned);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "IPC failure during handshake with the %s",
                        conn->conn_type == DMNZUB_CONN_EMULATOR ? "Emulator Daemon" : "Base Daemon");
            qemIpcFreeMsgMemory(&reply);
            return frame.leave(rc == QEM_IPC_R_SHUTTING_DOWN ? rc : ZUB_DMN_COMM_FAILURE);
        }
        if (reply.replyCode == ZUB_DMN_UNEXP_FUNC_ID) {
            // The lowest level has none below it (and no marshaller): it is refused below.
            int next = reply.user1 == 0           ? DMNZUB_LEVEL_BINARY
                       : reply.user1 == INT32_MIN ? INT32_MIN
                                                  : reply.user1 - 1;
            if (reply.user1 == 0)
                version = 0;
            qemIpcFreeMsgMemory(&reply);
            // A step-down must lower the level, and there are only two levels.
            if (next >= level || round + 1 >= kDmnMaxStepDowns + 1 || dmnzub_marshaller(next) == nullptr) {
                zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                            "Cannot renegotiate marshall version with the daemon to %d", next);
                return frame.leave(ZUB_DMN_UNEXP_FUNC_ID);
            }
            zub::tracef(kTraceLog, __FILE__, __LINE__, "Renegotiating marshall version with the %s to %u",
                        conn->conn_type == DMNZUB_CONN_EMULATOR ? "Emulator Daemon" : "Base Daemon",
                        static_cast<unsigned>(next));
            level = next;
            continue;
        }
        if (reply.replyCode != 0) {
            rc = reply.replyCode;
            log_daemon_status(ctx, rc);
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s Handshake return status: %d",
                        conn->conn_type == DMNZUB_CONN_EMULATOR ? "Emulator Daemon" : "Base Daemon", rc);
            qemIpcFreeMsgMemory(&reply);
            return frame.leave(rc);
        }
        conn->daemon_flags = static_cast<uint32_t>(reply.user1);
        conn->marshaller = set;
        if ((conn->daemon_flags & 0x1) && reply.numSegs >= 1 && DMNZUB_GetEmulatedHost() == nullptr) {
            QEM_UNAME host;
            rc = set->unmarshall_handshake(&reply, ctx, &host);
            // The emulated host id needs its 12 bytes whole.
            if (rc == 0 && reply.numSegs >= 2 && reply.segs[1].nRecvLen < 12)
                rc = ZUB_DMN_UNMARSHAL_ARGS;
            if (rc != 0) {
                zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to unmarshall the handshake reply: %d", rc);
            } else {
                dmnzub_set_emulated_host(&host, reply.numSegs >= 2
                                                    ? static_cast<const unsigned char *>(reply.segs[1].pData)
                                                    : nullptr);
            }
        }
        qemIpcFreeMsgMemory(&reply);
        return frame.leave(rc);
    }
}

extern "C" {

int set_zub_dev_info(const T_ZUB_DEVICE *device, zubdev_info *out)
{
    if (device == nullptr || out == nullptr)
        return ZUB_NULL_PARMS;
    std::memset(out, 0, sizeof *out);
    out->client_sd = static_cast<uint64_t>(static_cast<int64_t>(device->client_sd));
    std::memcpy(out->device_name, device->dev_name, strnlen(device->dev_name, 80));
    unsigned char *raw = reinterpret_cast<unsigned char *>(out);
    std::memcpy(raw + 92, &device->gkmgt_id, 4);
    const unsigned char *head = reinterpret_cast<const unsigned char *>(device);
    for (int i = 0; i < 4; ++i) {
        raw[96 + i] = head[263 - i];
        raw[100 + i] = head[267 - i];
    }
    return 0;
}

int init_open_gk_rqst(const T_ZUB_DEVICE *device, gatekeeper_use_open_gk_request *out)
{
    if (device == nullptr || out == nullptr)
        return ZUB_NULL_PARMS;
    std::memset(out, 0, sizeof *out);
    switch (device->daemon_kind) {
    case 101: out->gk_type = 1; break;
    case 102: out->gk_type = 2; break;
    case 103: out->gk_type = 3; break;
    default: out->gk_type = 0; break;
    }
    out->array_id = const_cast<char *>(device->zelm_serial_);
    out->dev_name = const_cast<char *>(device->dev_name);
    out->client_sd = static_cast<uint32_t>(device->client_sd);
    out->gkmgt_flags = device->gkmgt_flags;
    out->gkmgt_id = device->gkmgt_id;
    return 0;
}

} // extern "C"
