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
#endif
