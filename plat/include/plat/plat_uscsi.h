/*
 * plat_uscsi.h - the SCSI pass-through request of the platform layer.
 *
 * One request record carries everything the host's pass-through takes and
 * gives back. The library fills the "in" fields, the backend (SG_IO for a
 * real node, the simulator protocol for a socket node, an attached model in
 * process) fills the "out" fields. The trace of CDBs and data sits above
 * this seam, in the library.
 */
#ifndef PLAT_USCSI_H
#define PLAT_USCSI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* flags (in) */
#define PLAT_USCSI_WRITE    0x0000 /* data goes to the device (when buflen > 0) */
#define PLAT_USCSI_READ     0x0001 /* data comes from the device */
#define PLAT_USCSI_RQENABLE 0x0010 /* fill rqbuf with sense data on CHECK CONDITION */

#define PLAT_USCSI_MAX_CDB   16
#define PLAT_USCSI_MAX_SENSE 252

/* SCSI status bytes the backends report */
#define PLAT_STATUS_GOOD                 0x00
#define PLAT_STATUS_CHECK_CONDITION      0x02
#define PLAT_STATUS_BUSY                 0x08
#define PLAT_STATUS_RESERVATION_CONFLICT 0x18

struct plat_uscsi_cmd {
    /* in */
    uint8_t cdb[PLAT_USCSI_MAX_CDB];
    uint8_t cdblen;
    int flags;
    void *bufaddr;    /* data buffer, caller-owned */
    size_t buflen;    /* bytes to transfer */
    int timeout;      /* seconds; 0 lets the backend choose */
    uint8_t *rqbuf;   /* sense buffer, caller-owned */
    uint8_t rqlen;    /* its size */
    /* out */
    uint8_t status;   /* SCSI status byte */
    size_t resid;     /* bytes not transferred */
    uint8_t rqstatus; /* status of the sense fetch: 0 when sense was delivered */
    uint8_t rqresid;  /* sense bytes not delivered */
    int err;          /* errno of a transport failure (EIO, ETIMEDOUT, ENXIO ...), else 0 */
};

/*
 * An in-process device model: answers one request, filling the out fields.
 * Returns 0 when the command was delivered (whatever its SCSI status), or -1
 * with cmd->err set when the transport failed.
 */
typedef int (*plat_device_fn)(void *ctx, struct plat_uscsi_cmd *cmd);

/*
 * Attach a model under a host path ("/dev/rdsk/c1t0d0s2"). An attached path
 * is opened before anything on the file system. Returns 0, or -1 with errno.
 */
int plat_attach_device(const char *path, plat_device_fn fn, void *ctx);
int plat_detach_device(const char *path);
void plat_detach_all_devices(void);

/*
 * Open a device node by its host path. Returns a handle >= 0, or -1 with
 * errno set. oflags are the open(2) access flags.
 */
int plat_node_open(const char *path, int oflags);
int plat_node_close(int handle);

/* Send one request. Returns 0 when delivered, -1 with errno (and cmd->err) when not. */
int plat_uscsi(int handle, struct plat_uscsi_cmd *cmd);

#ifdef __cplusplus
}
#endif
#endif
