// zubtransport_hooks.cpp - the device layer's hooks towards transports that
// other components provide (declared in zub_dev_internal.h).
//
// The base daemon serves a device when the execution environment says so;
// an answer of ZUB_DMN_NOT_RUNNING makes the device layer open and drive the
// device itself. The service-processor client session and the user
// transport are not available here (ZUB_NOT_SUPPORTED), and a socket device
// needs nothing at open because its transport connects at its first
// exchange.

#include <cstring>

#include "daemon/dmnzub_client_internal.h"
#include "zub/zub_scsi.h"
#include "zub_dev_internal.h"
#include "zub_internal.h"

extern "C" {

int zub_hook_dmn_uses_daemon(uint64_t ctx)
{
    (void)ctx;
    T_DMNZUB_EXEC_ENV env;
    DMNZUB_getExecutionEnvironment(&env);
    if (env.kind == DMNZUB_KIND_CLIENT)
        return (env.flags & DMNZUB_ENV_DAEMON_REACHABLE) && env.use_daemon ? 1 : 0;
    if (env.kind == DMNZUB_KIND_DAEMON)
        return (env.flags & DMNZUB_ENV_EMULATION_ACTIVE) ? 1 : 0;
    return 0;
}

int zub_hook_dmn_open_raw_device(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_OPEN_INFO *info, T_ZUB_DEVICE **out)
{
    if (out != nullptr)
        *out = nullptr;
    if (dev == nullptr || out == nullptr)
        return ZUB_NULL_PARMS;
    T_DMNZUB_CONN_INFO *conn = DMNZUB_AllocateConnInfo(ctx);
    if (conn == nullptr)
        return ZUB_CALLOC_FAILURE;
    char name[ZUB_DEV_NAME_LEN];
    std::memcpy(name, dev->dev_name, sizeof name);
    name[sizeof name - 1] = '\0';
    int locked = 0;
    const int rc = dmnzub_open_raw_device(ctx, name, 0, info, conn, &locked, out);
    if (rc == ZUB_DMN_NOT_RUNNING) {
        // Not served: the device layer opens the device itself.
        DMNZUB_FreeConnInfo(ctx, conn);
        return rc;
    }
    if (*out == nullptr) {
        dev->dmn_conn = conn; // the device layer releases it
        return rc != 0 ? rc : ZUB_DMN_DEV_NOT_FOUND;
    }
    return 0;
}

int zub_hook_dmn_copy_device(T_ZUB_DEVICE *to, const T_ZUB_DEVICE *from) { return DMNZUB_zubdevcpy(to, from); }

int zub_hook_dmn_inquire_device(T_ZUB_DEVICE *dev, const t_zub_open_options *opts)
{
    if (dev == nullptr || dev->dmn_conn == nullptr)
        return ZUB_DMN_NOT_RUNNING;
    return DMNZUB_InquireDevice(dev->broker_context, static_cast<T_DMNZUB_CONN_INFO *>(dev->dmn_conn), dev, opts);
}

int zub_hook_dmn_close_raw_device(T_ZUB_DEVICE *dev, int mode)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    return DMNZUB_CloseRawDevice2(dev->broker_context, dev, dev->dev_name,
                                  static_cast<T_DMNZUB_CONN_INFO *>(dev->dmn_conn), mode);
}

void zub_hook_dmn_free_conn(void *conn)
{
    if (conn != nullptr)
        DMNZUB_FreeConnInfo(0, static_cast<T_DMNZUB_CONN_INFO *>(conn));
}

int zub_hook_dmn_os_specific_io(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err)
{
    if (dev == nullptr || dev->dmn_conn == nullptr)
        return ZUB_DMN_NOT_RUNNING;
    if (io != nullptr && io->xfer_len > 0)
        return DMNZUB_os_specific_io(dev->broker_context, dev, io, buffer, err);
    return DMNZUB_os_specific_io_no_buff(dev->broker_context, dev, io, err);
}

int zub_hook_dmn_sim_execute_ioctl(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err,
                                   int *result)
{
    if (result != nullptr)
        *result = 0;
    return DMNZUB_simExecuteIoctl(dev, io, buffer, err, result);
}

int zub_hook_socket_device_open(T_ZUB_DEVICE *dev)
{
    (void)dev;
    return 0;
}

int zub_hook_user_txcdb(T_ZUB_DEVICE *dev, const unsigned char *cdb, int direction, void *buffer, T_CDB_ERROR *err)
{
    (void)dev;
    (void)cdb;
    (void)direction;
    (void)buffer;
    (void)err;
    return ZUB_NOT_SUPPORTED;
}

void zub_hook_release_device_extras(T_ZUB_DEVICE *dev) { (void)dev; }

} // extern "C"
