/*
 * plat_wire.h - the CDB-exchange protocol between the platform layer and
 * hostsim over a device node that is a UNIX-domain socket.
 *
 * Every message is a frame: a 4-byte big-endian length of the body, then the
 * body. One connection carries any number of request/reply pairs in turn.
 *
 * Request body:
 *   0  magic "PSRQ"
 *   4  version (be16, 1)
 *   6  direction (0 none, 1 from the device, 2 to the device)
 *   7  CDB length (1..16)
 *   8  CDB (16 bytes, unused bytes zero)
 *  24  time-out in seconds (be32)
 *  28  data-out length (be32): bytes following the header
 *  32  data-in length (be32): bytes the initiator can take
 *  36  data-out bytes
 *
 * Reply body:
 *   0  magic "PSRP"
 *   4  version (be16, 1)
 *   6  SCSI status
 *   7  sense length (0..252)
 *   8  transport errno (be32; 0, or ETIMEDOUT for a command that never completes ...)
 *  12  data-in length (be32): bytes following the sense bytes, <= requested
 *  16  sense bytes, then data-in bytes
 *
 * A peer that receives a frame whose lengths do not add up, whose magic or
 * version is wrong, or whose body is over PLAT_WIRE_MAX_BODY closes the
 * connection; it never reads or writes past what it holds.
 */
#ifndef PLAT_WIRE_H
#define PLAT_WIRE_H

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_WIRE_VERSION 1
#define PLAT_WIRE_REQ_MAGIC "PSRQ"
#define PLAT_WIRE_REP_MAGIC "PSRP"
#define PLAT_WIRE_REQ_HDR 36
#define PLAT_WIRE_REP_HDR 16
#define PLAT_WIRE_MAX_DATA (16u * 1024u * 1024u)
#define PLAT_WIRE_MAX_BODY (PLAT_WIRE_MAX_DATA + 512u)

#define PLAT_WIRE_DIR_NONE 0
#define PLAT_WIRE_DIR_IN   1
#define PLAT_WIRE_DIR_OUT  2

#ifdef __cplusplus
}
#endif
/* --- the codec, shared by plat and hostsim --- */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A request body in fields. dout points at dout_len bytes (into the body after decoding). */
struct plat_wire_request {
    uint8_t direction;     /* PLAT_WIRE_DIR_* */
    uint8_t cdblen;        /* 1..16 */
    uint8_t cdb[16];
    uint32_t timeout;      /* seconds */
    uint32_t dout_len;
    uint32_t din_len;
    const uint8_t *dout;
};

/* A reply body in fields. sense and din point into the body after decoding. */
struct plat_wire_reply {
    uint8_t status;
    uint8_t sense_len;     /* 0..252 */
    uint32_t err;          /* transport errno, 0 when the command completed */
    uint32_t din_len;
    const uint8_t *sense;
    const uint8_t *din;
};

/*
 * Encode into body (cap bytes, the 4-byte frame length not included).
 * Returns the body length, or -1 with EINVAL (fields out of range: direction,
 * CDB length, data lengths that disagree with the direction or exceed
 * PLAT_WIRE_MAX_DATA, sense over 252) or EMSGSIZE (cap too small).
 */
long plat_wire_encode_request(const struct plat_wire_request *rq, uint8_t *body, size_t cap);
long plat_wire_encode_reply(const struct plat_wire_reply *rp, uint8_t *body, size_t cap);

/*
 * Check and decode a body of len bytes. Returns 0, or -1 with EPROTO when
 * magic, version, direction, CDB length or lengths are wrong, or a CDB byte
 * past the CDB length is not zero. A request
 * carries data-out only with direction "to the device" and asks for data-in
 * only with "from the device". A reply's data-in may not exceed din_max
 * (the length asked for).
 */
int plat_wire_decode_request(const uint8_t *body, size_t len, struct plat_wire_request *rq);
int plat_wire_decode_reply(const uint8_t *body, size_t len, uint32_t din_max, struct plat_wire_reply *rp);

/*
 * Write one frame (length prefix and body) to a socket or pipe fd, waiting
 * at most timeout_ms in all (-1: no limit). Returns 0, or -1 with errno
 * (ETIMEDOUT, EPIPE, EMSGSIZE for a body over PLAT_WIRE_MAX_BODY ...).
 */
int plat_wire_write_frame(int fd, const void *body, size_t len, int timeout_ms);

/*
 * Read one frame. On 0, *body is a malloc'd buffer of *len bytes that the
 * caller releases with plat_wire_free. Returns 1 when the peer closed the
 * connection before the first byte of a frame; -1 with errno: EPROTO for a
 * length of 0 or over PLAT_WIRE_MAX_BODY (nothing more is read), ECONNRESET
 * for a close inside a frame, ETIMEDOUT when timeout_ms (-1: no limit) ran
 * out, ENOMEM. The buffer grows with the bytes that arrive (64 KB at first,
 * then at most twice what has arrived), never to the declared length ahead
 * of them.
 */
int plat_wire_read_frame(int fd, uint8_t **body, size_t *len, int timeout_ms);
void plat_wire_free(uint8_t *body);

/* Encode and write in one step; 0 or -1 with errno as above. */
int plat_wire_send_request(int fd, const struct plat_wire_request *rq, int timeout_ms);
int plat_wire_send_reply(int fd, const struct plat_wire_reply *rp, int timeout_ms);

/* --- additions: sockets and the server side of a model --- */

#ifdef __cplusplus
}
#endif
#include "plat/plat_uscsi.h"
#ifdef __cplusplus
extern "C" {
#endif

/*
 * A listening UNIX-domain stream socket bound at path (an existing socket
 * file there is replaced; any other file makes it fail with EEXIST). A path
 * too long for sun_path is bound through its directory
 * ("/proc/self/fd/<dirfd>/<name>"). Returns the fd (close-on-exec), or -1
 * with errno.
 */
int plat_wire_listen(const char *path, int backlog);

/* Connect to the socket at path, long paths as above. fd or -1 with errno. */
int plat_wire_connect(const char *path);

/*
 * Serve one decoded request with a device model and write the reply to fd:
 * the model gets a plat_uscsi_cmd with the CDB, a buffer of din_len bytes
 * (PLAT_USCSI_READ) or the data-out bytes, the time-out, and a 252-byte
 * sense buffer with PLAT_USCSI_RQENABLE. The reply carries its status, the
 * sense it delivered, and buflen - resid data-in bytes; a model that returns
 * -1 gives a reply with its err (EIO when it set none). So a model answers the
 * same through a socket as attached in process. Returns 0, or -1 with errno
 * when the reply could not be written.
 */
int plat_wire_answer(int fd, const struct plat_wire_request *rq, plat_device_fn fn, void *ctx, int timeout_ms);

#ifdef __cplusplus
}
#endif
#endif
