// zubtransport_hooks.cpp - the device layer's hooks towards transports that
// other components provide (declared in zub_dev_internal.h).
//
// These are the bodies of a library without those components: the base
// daemon does not serve this process (ZUB_DMN_NOT_RUNNING, so the device
// layer opens and drives devices itself), the service-processor client
// session and the user transport are not available (ZUB_NOT_SUPPORTED), and
// a socket device needs nothing at open because its transport connects at
// its first exchange. The components replace these bodies.

#include "zub_dev_internal.h"
#include "zub_internal.h"

extern "C" {

int zub_hook_dmn_uses_daemon(uint64_t ctx)
{
    (void)ctx;
    return 0;
}

int zub_hook_dmn_open_raw_device(uint64_t ctx, T_ZUB_DEVICE *dev, T_ZUB_OPEN_INFO *info, T_ZUB_DEVICE **out)
{
    (void)ctx;
    (void)dev;
    (void)info;
    if (out != nullptr)
        *out = nullptr;
    return ZUB_DMN_NOT_RUNNING;
}

int zub_hook_dmn_copy_device(T_ZUB_DEVICE *to, const T_ZUB_DEVICE *from)
{
    (void)to;
    (void)from;
    return ZUB_DMN_NOT_RUNNING;
}

int zub_hook_dmn_inquire_device(T_ZUB_DEVICE *dev, const t_zub_open_options *opts)
{
    (void)dev;
    (void)opts;
    return ZUB_DMN_NOT_RUNNING;
}

int zub_hook_dmn_close_raw_device(T_ZUB_DEVICE *dev, int mode)
{
    (void)dev;
    (void)mode;
    return ZUB_DMN_NOT_RUNNING;
}

void zub_hook_dmn_free_conn(void *conn) { (void)conn; }

int zub_hook_dmn_os_specific_io(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err)
{
    (void)dev;
    (void)io;
    (void)buffer;
    (void)err;
    return ZUB_DMN_NOT_RUNNING;
}

int zub_hook_dmn_sim_execute_ioctl(T_ZUB_DEVICE *dev, T_ZUB_IO_DATA_IN *io, void *buffer, T_CDB_ERROR *err,
                                   int *result)
{
    (void)dev;
    (void)io;
    (void)buffer;
    (void)err;
    if (result != nullptr)
        *result = 0;
    return 0;
}

int zub_hook_sp_create_client(T_ZUB_DEVICE *dev)
{
    (void)dev;
    return ZUB_NOT_SUPPORTED;
}

int zub_hook_sp_remove_client(T_ZUB_DEVICE *dev)
{
    (void)dev;
    return ZUB_NOT_SUPPORTED;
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
