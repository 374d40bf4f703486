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

/* --- additions: node kinds and the SG_IO test seam --- */

/*
 * plat_node_open resolves a path in this order: an attached model; else the
 * mapped path (plat_root.h), following links: a UNIX-domain socket is
 * connected (hostsim, plat_wire.h); a regular file whose first line is an
 * "iscsi://host[:port]/target-iqn/lun" URL is logged in to through libiscsi;
 * a character or block device is opened O_RDWR|O_NONBLOCK (O_RDONLY|O_NONBLOCK
 * when that is refused) and driven by SG_IO. Anything else: -1 with ENXIO.
 *
 * plat_uscsi: cdblen must be 1..16, bufaddr non-null when buflen > 0; the
 * direction is PLAT_USCSI_READ (from the device) or write, "none" when
 * buflen is 0. timeout 0 means 120 seconds. On return status and resid are
 * set; sense bytes are copied to rqbuf (up to rqlen) when the status is
 * CHECK CONDITION, rqbuf is set and PLAT_USCSI_RQENABLE is given, with
 * rqstatus 0 and rqresid = rqlen - bytes copied; otherwise rqstatus is 0xFF
 * and rqresid is rqlen. A command that gets no answer in time fails with
 * ETIMEDOUT; a broken socket connection is made again at the next command.
 */
#define PLAT_NODE_MODEL  1 /* in-process model */
#define PLAT_NODE_SG     2 /* Linux SG_IO */
#define PLAT_NODE_SOCKET 3 /* hostsim socket */
#define PLAT_NODE_ISCSI  4 /* libiscsi */

#define PLAT_USCSI_DEFAULT_TIMEOUT 120

/* The kind of an open node, or -1 with EBADF. */
int plat_node_kind(int handle);

/*
 * Replace the ioctl(2) that SG nodes use (tests check the field map with it);
 * NULL restores the real one. The request is SG_IO, arg a struct sg_io_hdr.
 */
typedef int (*plat_ioctl_fn)(int fd, unsigned long request, void *arg);
void plat_set_sg_ioctl(plat_ioctl_fn fn);

/*
 * For models and backends: set status, and on CHECK CONDITION copy the
 * sense bytes as plat_uscsi describes (rqbuf, rqlen, RQENABLE, rqstatus,
 * rqresid). Before a model runs, plat_uscsi sets status 0, resid = buflen,
 * rqstatus 0xFF, rqresid = rqlen and err 0; the model sets resid to what it
 * did not transfer.
 */
void plat_uscsi_set_status(struct plat_uscsi_cmd *cmd, uint8_t status, const uint8_t *sense, size_t sense_len);

#ifdef __cplusplus
}
#endif
#endif
