// zubopen.cpp - opening, closing and freeing device records.
//
// ZUB_open_device opens the node named by the record's path (or, for a
// name of the form host[:port]==device, readies a socket device) and then
// reads the standard INQUIRY data and the capacity as the options ask. A
// device that answers badly still leaves a defined record: inquiry_status 0
// with the bytes that arrived followed by zeros, or capacity_state 2 with a
// zero capacity.

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "plat/plat_uscsi.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub/zub_accss.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"
#include "zub_dev_internal.h"
#include "zub_internal.h"

namespace {

// The base daemon answered without a device record.
constexpr int kDmnNoDeviceRecord = -561;

// The path of the local service processor's socket device.
bool is_local_sp_path(const std::string &name)
{
    return name == "localhost:4220==TARVIK" || name == "127.0.0.1:4220==TARVIK";
}

// The record's path, or false when it is not terminated within its field.
bool record_path(const T_ZUB_DEVICE *dev, std::string &out)
{
    size_t n = strnlen(dev->dev_name, sizeof dev->dev_name);
    if (n == sizeof dev->dev_name)
        return false;
    out.assign(dev->dev_name, n);
    return true;
}

unsigned char *inquiry_buffer(T_ZUB_DEVICE *dev)
{
    if (dev->inquiry_data == nullptr)
        dev->inquiry_data = static_cast<ZEL_INQ_PAGE0 *>(
            qemMallocF(sizeof(ZEL_INQ_PAGE0), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    return dev->inquiry_data != nullptr ? dev->inquiry_data->data : nullptr;
}

// Inquiry bytes 36-43 as text: printable characters, trailing blanks dropped.
void fill_short_serial(T_ZUB_DEVICE *dev, const unsigned char *inq)
{
    char text[sizeof dev->short_serial] = {};
    size_t n = 0;
    for (size_t i = 0; i < ZUB_INQ_SERIAL_LEN && n < sizeof text - 1; ++i) {
        unsigned char c = inq[ZUB_INQ_SERIAL_OFF + i];
        if (c == 0)
            break;
        text[n++] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    std::memcpy(dev->short_serial, text, sizeof text);
}

int read_inquiry(T_ZUB_DEVICE *dev)
{
    dev->inquiry_status = 0;
    std::memset(dev->short_serial, 0, sizeof dev->short_serial);
    unsigned char *buf = inquiry_buffer(dev);
    if (buf == nullptr)
        return ZUB_CALLOC_FAILURE;
    std::memset(buf, 0, ZUB_INQUIRY_BUFFER_SIZE);
    uint32_t got = 0;
    T_CDB_ERROR e;
    int rc = ZUB_scsi_inquiry(dev, 0, 0, buf, ZUB_INQUIRY_BUFFER_SIZE, &got, &e);
    if (rc < 0) {
        std::memset(buf, 0, ZUB_INQUIRY_BUFFER_SIZE);
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "standard inquiry of %s failed: %d", dev->dev_name, rc);
        return rc;
    }
    if (got > ZUB_INQUIRY_BUFFER_SIZE)
        got = ZUB_INQUIRY_BUFFER_SIZE;
    std::memset(buf + got, 0, ZUB_INQUIRY_BUFFER_SIZE - got);
    if (got < ZUB_INQ_STD_MIN_LEN) {
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "standard inquiry of %s: only %u bytes", dev->dev_name,
                    got);
        return ZUB_NO_INQUIRY_DATA;
    }
    dev->inquiry_status = 1;
    fill_short_serial(dev, buf);
    return 0;
}

int read_capacity(T_ZUB_DEVICE *dev)
{
    uint64_t blocks = 0;
    uint32_t block_size = 0;
    T_CDB_ERROR e;
    int rc = ZUB_scsi_read_capacity(dev, &blocks, &block_size, &e);
    if (rc < 0) {
        dev->capacity_state = 2;
        dev->num_blocks = 0;
        dev->block_size = 0;
        dev->capacity_kb = 0;
        return rc;
    }
    dev->capacity_state = 1;
    dev->num_blocks = blocks;
    dev->block_size = static_cast<int32_t>(block_size);
    unsigned __int128 kb = static_cast<unsigned __int128>(blocks) * block_size / 1024;
    dev->capacity_kb = kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
    return 0;
}

} // namespace

extern "C" {

int ZUB_eXopenRawDevice(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_OPEN_INFO *info)
{
    ZUB_FRAME("ZUB_eXopenRawDevice");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    auto answer = [&](int rc, int err) {
        if (info != nullptr) {
            info->ZUB_return_code = rc;
            info->open_return_code = rc;
            info->ZUB_errno = err;
        }
        return rc;
    };
    std::string name;
    if (!record_path(dev, name))
        ZUB_LEAVE(answer(ZUB_BAD_PARMS, ENAMETOOLONG));

    if (zub_hook_dmn_uses_daemon(ctx)) {
        T_ZUB_DEVICE *served = nullptr;
        int rc = zub_hook_dmn_open_raw_device(ctx, dev, info, &served);
        if (rc != ZUB_DMN_NOT_RUNNING) {
            if (served == nullptr) {
                zub_hook_dmn_free_conn(dev->dmn_conn);
                dev->dmn_conn = nullptr;
                ZUB_LEAVE(answer(kDmnNoDeviceRecord, 0));
            }
            rc = zub_hook_dmn_copy_device(dev, served);
            ZUB_free_device(served);
            ZUB_LEAVE(answer(rc, 0));
        }
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s is not served by the base daemon, opening it directly",
                    name.c_str());
    }

    int h = plat_node_open(name.c_str(), O_RDWR | O_NDELAY);
    if (h < 0) {
        int err = errno;
        dev->fid = -1;
        dev->isOpen = 0;
        dev->open_errno = err;
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "open of %s failed, errno %d", name.c_str(), err);
        ZUB_LEAVE(answer(ZUB_GENERIC_FAILURE, err));
    }
    dev->fid = h;
    dev->isOpen = 1;
    dev->open_errno = 0;
    ZUB_LEAVE(answer(0, 0));
}

int ZUB_open_device(T_ZUB_DEVICE *dev, t_zub_open_options *opts)
{
    ZUB_FRAME("ZUB_open_device");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    t_zub_open_options none{};
    const t_zub_open_options &o = opts != nullptr ? *opts : none;
    std::string name;
    if (!record_path(dev, name))
        ZUB_LEAVE(ZUB_BAD_PARMS);

    // A socket device (host[:port]==device) or the local service processor.
    if (name.find("==") != std::string::npos) {
        dev->connection_type = is_local_sp_path(name) ? ZUB_CONN_SP_SOCKET : ZUB_CONN_SOCKET;
        int rc = zub_hook_socket_device_open(dev);
        if (rc >= 0 && dev->connection_type == ZUB_CONN_SP_SOCKET)
            rc = zub_hook_sp_create_client(dev);
        if (rc < 0)
            ZUB_LEAVE(rc);
        dev->isOpen = 1;
        ZUB_LEAVE(0);
    }

    if (dev->isOpen != 1 || (dev->connection_type == ZUB_CONN_HOST && !zub::is_dmn_device(dev) && dev->fid < 0)) {
        T_ZUB_OPEN_INFO info{};
        info.perform_inquiry = o.skip_inquiry ? 0 : 1;
        info.perform_read_capacity = o.skip_readcap ? 0 : 1;
        info.skip_inquiry = static_cast<char>(o.skip_inquiry);
        info.skip_readcap = static_cast<char>(o.skip_readcap);
        info.create_client = static_cast<char>(o.create_client);
        info.use_backend_inquiry_data = static_cast<char>(o.use_backend_inquiry_data);
        info.get_spoofed_inquiry_data = static_cast<char>(o.get_spoofed_inquiry_data);
        int rc = ZUB_eXopenRawDevice(dev->broker_context, dev, &info);
        if (rc < 0)
            ZUB_LEAVE(rc);
        if (zub::is_dmn_device(dev))
            ZUB_LEAVE(0); // the daemon's record carries its inquiry data and capacity
    } else if (zub::is_dmn_device(dev)) {
        // Already open through the daemon: it inquires the device; without it the record stays as it is.
        int rc = (o.skip_inquiry && o.skip_readcap) ? 0 : zub_hook_dmn_inquire_device(dev, &o);
        ZUB_LEAVE(rc == ZUB_DMN_NOT_RUNNING || rc > 0 ? 0 : rc);
    }

    if (o.create_client != 0) {
        dev->create_client_mode = o.create_client;
        int rc = zub_hook_sp_create_client(dev);
        if (rc < 0)
            zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "no service-processor client for %s: %d",
                        name.c_str(), rc);
    }
    if (!o.skip_inquiry)
        (void)read_inquiry(dev);
    if (!o.skip_readcap)
        (void)read_capacity(dev);
    // The family decoders send their own VPD pages, so they run while the device is open,
    // after a fresh inquiry (a reopen that skips the inquiry keeps what was decoded).
    if (o.get_extdata && !o.skip_inquiry && dev->inquiry_status == 1)
        (void)ZUB_decode_vendor_data(dev, &o);
    // The array's own view of its device, when asked for; what INQUIRY and READ CAPACITY gave stays on failure.
    if (o.use_backend_inquiry_data && dev->is_QRV_device)
        (void)ZUB_Inquiry_and_ReadCap_from_syscall(dev);
    ZUB_LEAVE(0);
}

namespace {

// The daemon's gatekeeper records (kinds 101 and 102) are released by their
// close itself: 101 always, 102 once the daemon let the gatekeeper go.
bool close_released(int kind, int rc)
{
    return kind == 101 || (kind == 102 && rc == 0);
}

} // namespace

int dmn_close_device(T_ZUB_DEVICE *dev, int keep, int *result)
{
    ZUB_FRAME("dmn_close_device");
    if (result != nullptr)
        *result = 0;
    if (dev == nullptr || !zub::is_dmn_device(dev) || dev->dmn_conn == nullptr)
        ZUB_LEAVE(0);
    void *conn = dev->dmn_conn; // with mode 0 the close releases the record itself
    const int kind = dev->daemon_kind;
    int rc = zub_hook_dmn_close_raw_device(dev, keep ? 2 : 0);
    if (result != nullptr)
        *result = rc;
    if (keep && !close_released(kind, rc))
        dev->dmn_conn = nullptr;
    zub_hook_dmn_free_conn(conn);
    ZUB_LEAVE(rc);
}

int ZUB_close_device(T_ZUB_DEVICE *dev, t_zub_open_options *opts)
{
    ZUB_FRAME("ZUB_close_device");
    (void)opts;
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (zub::is_dmn_device(dev)) {
        int result = 0;
        const int kind = dev->daemon_kind;
        int rc = dmn_close_device(dev, 1, &result);
        if (!close_released(kind, result))
            dev->isOpen = 0;
        ZUB_LEAVE(rc);
    }
    if (dev->connection_type == ZUB_CONN_SP_SOCKET) {
        // The service processor's session ends with the device.
        int rc = zub_hook_sp_remove_client(dev);
        ZUB_LEAVE(rc < 0 ? rc : 0);
    }
    if (dev->connection_type == ZUB_CONN_SOCKET || dev->connection_type == ZUB_CONN_USER)
        ZUB_LEAVE(0);
    if (dev->create_client_mode != 0)
        (void)zub_hook_sp_remove_client(dev);
    int rc = 0;
    if (dev->isOpen == 1 && dev->fid >= 0 && plat_node_close(dev->fid) != 0) {
        dev->open_errno = errno;
        rc = ZUB_GENERIC_FAILURE;
    }
    dev->fid = -1;
    dev->isOpen = 0;
    ZUB_LEAVE(rc);
}

int ZUB_free_device(T_ZUB_DEVICE *dev)
{
    ZUB_FRAME("ZUB_free_device");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_GENERIC_FAILURE);
    auto release = [](void *p) {
        if (p != nullptr)
            qemFreeF(p, __FILE__, __LINE__);
    };
    auto release_jova = [&](T_Jovantis_DEVICE *j) {
        if (j == nullptr)
            return;
        if (j->peers != nullptr) {
            for (uint32_t i = 0; i < j->peer_count; ++i)
                release(j->peers[i]);
            release(j->peers);
        }
        release(j);
    };
    zub_hook_release_device_extras(dev);
    release(dev->inquiry_data);
    release(dev->identifier);
    release_jova(dev->jova);
    release_jova(dev->loomvex);
    release(dev->storwrks);
    release(dev->hds);
    release(dev->s80);
    release(dev->shark);
    if (dev->dovanti != nullptr) {
        release(dev->dovanti->ip_addrs);
        release(dev->dovanti->lun_name);
        release(dev->dovanti);
    }
    release(dev->netapp);
    release(dev->compaq);
    release(dev->tp_storage);
    release(dev->aix_vdisk);
    release(dev->vmap);
    release(dev->path_info);
    release(dev->cmd_pair_lock);   // zubReadLock's runtime rwlock: zero-filled, no destroy needed
    release(dev);
    ZUB_LEAVE(0);
}

T_ZUB_DEVICE *eXopenRawDevice(const char *path, int flags, T_ZUB_OPEN_INFO *info, uint64_t ctx)
{
    zub::Frame f("eXopenRawDevice", __FILE__, __LINE__);
    (void)flags;
    if (f.disabled() || path == nullptr)
        return f.leave_ptr<T_ZUB_DEVICE>(nullptr);
    size_t n = std::strlen(path);
    if (n == 0 || n >= ZUB_DEV_NAME_LEN)
        return f.leave_ptr<T_ZUB_DEVICE>(nullptr); // a cut path would name another device
    auto *dev = static_cast<T_ZUB_DEVICE *>(
        qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (dev == nullptr)
        return f.leave_ptr<T_ZUB_DEVICE>(nullptr);
    std::memcpy(dev->dev_name, path, n);
    dev->fid = -1;
    dev->broker_context = ctx;
    if (ZUB_eXopenRawDevice(ctx, dev, info) < 0) {
        ZUB_free_device(dev);
        return f.leave_ptr<T_ZUB_DEVICE>(nullptr);
    }
    return f.leave_ptr(dev);
}

int closeRawDevice(T_ZUB_DEVICE *dev, const char *path, int flags)
{
    ZUB_FRAME("closeRawDevice");
    (void)path;
    (void)flags;
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    int rc = ZUB_close_device(dev, nullptr);
    ZUB_free_device(dev);
    ZUB_LEAVE(rc);
}

} // extern "C"
