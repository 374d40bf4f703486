// dmnzubdev.cpp - device operations of daemon-served devices: the daemon
// opens, inquires, drives and closes the device; its records come back in
// the device-list stream.
#include <cstring>
#include <string>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub/zub_devlist.h"
#include "zub/zub_scsi.h"
#include "zub_internal.h"

namespace {

constexpr unsigned kXmlZubdevInfo = 9;
constexpr unsigned kXmlOpenRaw = 10;
constexpr unsigned kXmlCreateList = 11;
constexpr int kFuncCreateList = 2;
// Bytes of the smallest device entry of a stream: a bound on what a count may claim.
constexpr size_t kMinDeviceEntry = 4 + DMNZUB_DEVICE_HEAD_SIZE + 5;
constexpr unsigned kXmlCloseGk = 19;
constexpr unsigned kXmlOpenOptions = 45;
constexpr int kFuncClose = 0;
constexpr int kFuncOpenRaw = 1;
constexpr int kFuncScsiData = 3;
constexpr int kFuncScsiNoData = 14;
constexpr int kFuncCloseGk = 20;
constexpr int kFuncInquire = 42;
constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
constexpr int kIoBlock = static_cast<int>(sizeof(T_ZUB_IO_DATA_IN));
constexpr int kCdbError = static_cast<int>(sizeof(T_CDB_ERROR));
static_assert(sizeof(T_CDB_ERROR) == 412 && sizeof(T_ZUB_IO_DATA_IN) == 44, "SCSI records as they travel");

const char *nick(const T_DMNZUB_CONN_INFO *c)
{
    return c != nullptr && c->conn_type == DMNZUB_CONN_EMULATOR ? "Emulator Daemon" : "Base Daemon";
}

struct ReplyGuard {
    QEM_IPC_MSG *m;
    ~ReplyGuard() { qemIpcFreeMsgMemory(m); }
};

int xml_text(unsigned key, const void *record, std::string *out)
{
    QEM_STRING s;
    qemStrInit(&s);
    const int rc = DMNZUB_generate_xml(key, record, &s);
    if (rc == 0)
        *out = qemStrText(&s);
    qemStrFree(&s);
    return rc;
}

// One device record from a reply segment.
int read_one(const QEM_IPC_SEG &seg, T_ZUB_DEVICE **out)
{
    *out = nullptr;
    const int rc = dmnzub_unmarshall_zub_devices_n(1, 1, out, seg.pData, seg.pData ? static_cast<size_t>(seg.nRecvLen) : 0,
                                                   nullptr);
    if (rc != 0 && *out != nullptr) {
        ZUB_free_device(*out);
        *out = nullptr;
    }
    return rc;
}

// Functions 3 and 14. The returned data is copied within the caller's transfer length.
int scsi_io(uint64_t ctx, T_ZUB_DEVICE *dev, T_DMNZUB_CONN_INFO *conn, T_ZUB_IO_DATA_IN *io, void *buffer,
            T_CDB_ERROR *err, bool with_data)
{
    if (dev == nullptr || io == nullptr || err == nullptr || conn == nullptr || (with_data && buffer == nullptr))
        return ZUB_NULL_PARMS;
    zubdev_info info;
    set_zub_dev_info(dev, &info);
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    const int xfer = static_cast<int>(io->xfer_len);
    if (with_data)
        init_request(kFuncScsiData, &req, &info, static_cast<int>(sizeof info), io, kIoBlock, buffer, xfer, err,
                     kCdbError);
    else
        init_request(kFuncScsiNoData, &req, &info, static_cast<int>(sizeof info), io, kIoBlock, err, kCdbError);
    int delivered = 0;
    int rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 1);
    if (rc != 0)
        return rc;
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    const int first = with_data ? 1 : 0;
    if (rc == 0 && !valid_reply_hdr(ctx, req.seqNum, with_data ? 3 : 2, &reply))
        rc = ZUB_DMN_INV_HEADER;
    if (rc == 0 && (reply.segs[first].nRecvLen != kIoBlock || reply.segs[first + 1].nRecvLen != kCdbError ||
                    (with_data && reply.segs[0].nRecvLen > xfer))) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Returned T_ZUB_IO_DATA_IN or T_CDB_ERROR of wrong size");
        rc = ZUB_DMN_UNMARSHAL_ARGS;
    }
    if (rc == 0) {
        if (with_data && reply.segs[0].nRecvLen > 0)
            std::memcpy(buffer, reply.segs[0].pData, static_cast<size_t>(reply.segs[0].nRecvLen));
        std::memcpy(io, reply.segs[first].pData, sizeof *io);
        std::memcpy(err, reply.segs[first + 1].pData, sizeof *err);
    }
    log_daemon_status(ctx, rc);
    return rc;
}

} // namespace

int dmnzub_open_raw_device(uint64_t ctx, const char *name, int mode_flags, T_ZUB_OPEN_INFO *info,
                           T_DMNZUB_CONN_INFO *conn, int *locked, T_ZUB_DEVICE **out)
{
    *out = nullptr;
    if (locked != nullptr)
        *locked = 0;
    if (name == nullptr || conn == nullptr)
        return ZUB_NULL_PARMS;
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Opening device %s", name);
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0)
        return rc;
    open_raw_dev_request r;
    std::memset(&r, 0, sizeof r);
    r.dev_name = const_cast<char *>(name);
    r.mode_flags = mode_flags;
    r.open_info = info;
    std::string text;
    rc = xml_text(kXmlOpenRaw, &r, &text);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the open raw device request: %d", rc);
        return rc;
    }
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    init_request(kFuncOpenRaw, &req, text.c_str(), static_cast<int>(text.size() + 1));
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 0);
    if (rc != 0)
        return rc;
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    if (rc == 0 && !valid_reply_hdr(ctx, req.seqNum, 0, &reply))
        rc = ZUB_DMN_INV_HEADER;
    if (rc == 0) {
        if (reply.user1 == 1) {
            if (locked != nullptr)
                *locked = 1;
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "The %s has a lock on device %s (open raw device)",
                        nick(conn), name);
            rc = ZUB_DMN_DEV_NOT_FOUND;
        } else if (reply.user1 == 2) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "The %s could not open device %s (open raw device)",
                        nick(conn), name);
            rc = ZUB_DMN_DEV_NOT_FOUND;
        } else if (reply.numSegs < 1) {
            rc = ZUB_DMN_TOO_FEW_SEGS;
        } else {
            T_ZUB_DEVICE *dev = nullptr;
            rc = read_one(reply.segs[0], &dev);
            if (rc == 0) {
                dev->broker_context = ctx;
                dev->dmn_conn = conn;
                dev->daemon_kind = 103;
                dev->gkmgt_flags = 1;
                *out = dev;
            }
        }
    }
    log_daemon_status(ctx, rc);
    return rc;
}

extern "C" {

T_ZUB_DEVICE *DMNZUB_OpenRawDevice(uint64_t ctx, const char *name, int mode_flags, T_ZUB_OPEN_INFO *info,
                                   T_DMNZUB_CONN_INFO *conn, int *locked)
{
    zub::Frame frame("DMNZUB_OpenRawDevice", __FILE__, __LINE__);
    if (frame.disabled())
        return frame.leave_ptr<T_ZUB_DEVICE>(nullptr);
    T_ZUB_DEVICE *dev = nullptr;
    dmnzub_open_raw_device(ctx, name, mode_flags, info, conn, locked, &dev);
    return frame.leave_ptr(dev);
}

int DMNZUB_CreateDeviceList(uint64_t ctx, T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *opts,
                             T_DMNZUB_CONN_INFO *conn, int *out_word)
{
    ZUB_FRAME("DMNZUB_CreateDeviceList");
    if (list == nullptr || opts == nullptr || conn == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0)
        ZUB_LEAVE(rc);
    // The options carry the volume manager's credentials: the text is
    // never traced and is wiped once sent.
    std::string text;
    rc = xml_text(kXmlCreateList, opts, &text);
    auto wipe = [&text]() {
        if (!text.empty())
            qemMemClear(&text[0], text.size());
    };
    if (rc != 0) {
        wipe();
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the create device list request (sops): %d",
                    rc);
        ZUB_LEAVE(rc);
    }
    void *stream = nullptr;
    int stream_len = 0;
    int sent = 0;
    if (opts->query_only == 0 && list->count > 0 && list->records != nullptr) {
        rc = DMNZUB_marshall_zub_devices(list->count, 0, reinterpret_cast<T_ZUB_DEVICE **>(list->records), &stream,
                                         &stream_len);
        if (rc != 0) {
            wipe();
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                        "Failed to marshall the create device list request (devices): %d", rc);
            ZUB_LEAVE(rc);
        }
        sent = list->count;
    }
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    init_request(kFuncCreateList, &req, text.c_str(), static_cast<int>(text.size() + 1), stream, stream_len);
    req.user1 = sent;
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 0);
    wipe();
    if (stream != nullptr)
        dmn_runtime_free(stream);
    if (rc != 0)
        ZUB_LEAVE(rc);
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    if (rc == 0 && !valid_reply_hdr(ctx, req.seqNum, 0, &reply))
        rc = ZUB_DMN_INV_HEADER;
    if (rc == 0) {
        if (out_word != nullptr)
            *out_word = reply.user2;
        const int n = reply.user1;
        eXZUB_DestroyDeviceList(list, opts, ctx);
        list->records = nullptr;
        list->count = 0;
        if (n > 0 && reply.numSegs >= 1 && reply.segs[0].pData != nullptr) {
            const size_t have = static_cast<size_t>(reply.segs[0].nRecvLen);
            if (static_cast<size_t>(n) > have / kMinDeviceEntry) {
                rc = ZUB_DMN_UNMARSHAL_ARGS;
            } else {
                list->records =
                    static_cast<void **>(dmn_memory_calloc(static_cast<size_t>(n), sizeof(void *)));
                if (list->records == nullptr) {
                    rc = ZUB_CALLOC_FAILURE;
                } else {
                    list->count = n;
                    rc = dmnzub_unmarshall_zub_devices_n(1, n, reinterpret_cast<T_ZUB_DEVICE **>(list->records),
                                                         reply.segs[0].pData, have, nullptr);
                    if (rc != 0)
                        eXZUB_DestroyDeviceList(list, opts, ctx);
                }
            }
            if (rc == 0 && reply.user3 != 0)
                for (int i = 0; i < list->count; ++i)
                    static_cast<T_ZUB_DEVICE *>(list->records[i])->daemon_list_mark = 1;
        }
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_InquireDevice(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, T_ZUB_DEVICE *dev, const t_zub_open_options *opts)
{
    ZUB_FRAME("DMNZUB_InquireDevice");
    if (dev == nullptr || opts == nullptr || conn == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Getting inquiry data for device %s", dev->dev_name);
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0)
        ZUB_LEAVE(rc);
    std::string text;
    rc = xml_text(kXmlOpenOptions, opts, &text);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the open device request: %d", rc);
        ZUB_LEAVE(rc);
    }
    char name[ZUB_DEV_NAME_LEN];
    std::memcpy(name, dev->dev_name, sizeof name);
    name[sizeof name - 1] = '\0';
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    init_request(kFuncInquire, &req, name, static_cast<int>(std::strlen(name) + 1), text.c_str(),
                 static_cast<int>(text.size() + 1));
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 0);
    if (rc != 0)
        ZUB_LEAVE(rc);
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    if (rc == 0 && !valid_reply_hdr(ctx, req.seqNum, 1, &reply))
        rc = ZUB_DMN_INV_HEADER;
    if (rc == 0) {
        T_ZUB_DEVICE *got = nullptr;
        rc = read_one(reply.segs[0], &got);
        if (rc == 0) {
            // The caller's record takes the daemon's; its own process members stay.
            void *own_conn = dev->dmn_conn;
            const uint64_t own_ctx = dev->broker_context;
            const int32_t kind = dev->daemon_kind;
            free_zubdevcpy(dev);
            rc = DMNZUB_zubdevcpy(dev, got);
            dev->dmn_conn = own_conn;
            dev->broker_context = own_ctx;
            dev->daemon_kind = kind;
            if (rc != 0)
                zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Could not copy zub_device, calloc failure");
            else
                rc = reply.user1;
            ZUB_free_device(got);
        }
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_CloseRawDevice2(uint64_t ctx, T_ZUB_DEVICE *dev, const char *name, T_DMNZUB_CONN_INFO *conn, int mode)
{
    ZUB_FRAME("DMNZUB_CloseRawDevice2");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (mode < 0 || mode > 3)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Closing device %s", name != nullptr ? name : dev->dev_name);
    if (dev->daemon_kind == 101) {
        // A record of the library's own: nothing is held at the daemon.
        delete_zub_device(dev);
        ZUB_LEAVE(0);
    }
    if (dev->daemon_kind != 102 && dev->daemon_kind != 103)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    if (conn == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    QEM_IPC_MSG req, reply;
    init_reply(&reply);
    std::string text;
    void *owned = nullptr;
    zubdev_info *info = nullptr;
    int rc = 0;
    if (dev->daemon_kind == 102) {
        gatekeeper_use_open_gk_request gk;
        init_open_gk_rqst(dev, &gk);
        close_gk_request c;
        std::memset(&c, 0, sizeof c);
        c.open_gk = &gk;
        c.flags = static_cast<uint32_t>(mode);
        rc = xml_text(kXmlCloseGk, &c, &text);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the close gatekeeper request: %d",
                        rc);
            ZUB_LEAVE(rc);
        }
        init_request(kFuncCloseGk, &req, text.c_str(), static_cast<int>(text.size() + 1));
    } else {
        const T_DMN_MARSHALLER_SET *set = conn->marshaller != nullptr ? conn->marshaller
                                                                      : dmnzub_marshaller(DMNZUB_LEVEL_XML);
        // The device information travels from a block of the daemon client's; a binary close
        // sends the block itself, so it lives until the exchange is done.
        info = static_cast<zubdev_info *>(dmn_memory_calloc(1, sizeof(zubdev_info)));
        if (info == nullptr)
            ZUB_LEAVE(ZUB_CALLOC_FAILURE);
        set_zub_dev_info(dev, info);
        rc = set->marshall_close_device(&req, ctx, info, &owned);
        if (rc != 0) {
            dmn_memory_free(info);
            ZUB_LEAVE(rc);
        }
    }
    int delivered = 0;
    rc = transact_daemon(ctx, conn, &req, &reply, &delivered, 0, 0);
    release_owned(&owned);
    dmn_memory_free(info);
    if (rc != 0)
        ZUB_LEAVE(rc);
    ReplyGuard guard{&reply};
    rc = reply.replyCode;
    if (rc == 0 && !valid_reply_hdr(ctx, req.seqNum, 0, &reply))
        rc = ZUB_DMN_INV_HEADER;
    log_daemon_status(ctx, rc);
    if (rc == 0 && dev->daemon_kind == 102) {
        // The daemon let the gatekeeper go: its record goes with it.
        delete_zub_device(dev);
    } else if (rc == 0 && dev->daemon_kind == 103 && !(mode & 2)) {
        // The caller gives the record up.
        ZUB_free_device(dev);
    }
    ZUB_LEAVE(rc);
}

int DMNZUB_CloseRawDevice(uint64_t ctx, T_ZUB_DEVICE *dev, const char *name, T_DMNZUB_CONN_INFO *conn)
{
    return DMNZUB_CloseRawDevice2(ctx, dev, name, conn, 0);
}

int DMNZUB_os_specific_io(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err)
{
    ZUB_FRAME("DMNZUB_os_specific_io");
    zub::tracef(kTraceLog, __FILE__, __LINE__, "os_specific_io called on device %s",
                dev != nullptr ? dev->dev_name : "(null)");
    ZUB_LEAVE(scsi_io(ctx, dev, dev ? static_cast<T_DMNZUB_CONN_INFO *>(dev->dmn_conn) : nullptr, io, buffer, err,
                      true));
}

int DMNZUB_os_specific_io_no_buff(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, T_CDB_ERROR *err)
{
    ZUB_FRAME("DMNZUB_os_specific_io_no_buff");
    zub::tracef(kTraceLog, __FILE__, __LINE__, "os_specific_io_no_buff called on device %s",
                dev != nullptr ? dev->dev_name : "(null)");
    ZUB_LEAVE(scsi_io(ctx, dev, dev ? static_cast<T_DMNZUB_CONN_INFO *>(dev->dmn_conn) : nullptr, io, nullptr, err,
                      false));
}

int DMNZUB_simExecuteIoctl(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err, int *result)
{
    ZUB_FRAME("DMNZUB_simExecuteIoctl");
    if (dev == nullptr || dev->emulation_link == nullptr || result == nullptr)
        ZUB_LEAVE(0);
    T_DMNZUB_CONN_INFO *conn = nullptr;
    std::memcpy(&conn, static_cast<const unsigned char *>(dev->emulation_link) + 24, sizeof conn);
    T_DMNZUB_EXEC_ENV env;
    DMNZUB_getExecutionEnvironment(&env);
    if (conn == nullptr || (env.kind == DMNZUB_KIND_DAEMON && !(env.flags & DMNZUB_ENV_EMULATION_ACTIVE)))
        ZUB_LEAVE(0);
    *result = 0;
    int rc = DMNZUB_OpenConnection(0, conn);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to open a connection to the %s", nick(conn));
        if (rc == ZUB_DMN_NOT_RUNNING)
            ZUB_LEAVE(0);
        *result = rc;
        ZUB_LEAVE(1);
    }
    *result = scsi_io(0, dev, conn, io, buffer, err, io != nullptr && io->xfer_len > 0);
    ZUB_LEAVE(1);
}

} // extern "C"
