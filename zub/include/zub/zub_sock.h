/*
 * zub_sock.h - the socket transport of array commands: a device named
 * "host[:port]==device" sends its array commands over TCP to a library
 * instance on that host, which runs them on its own gatekeeper.
 *
 * Every message in both directions starts with a 140-byte big-endian
 * header; function id 0 carries an array command (parameter image out,
 * result image back), ids 1 and 2 service-processor messages, 3 a no-op
 * and 4 a shutdown request of the server.
 *
 * The parameter image carries the classic request fields and, in bytes
 * 28-75 that older peers leave zero, the format-6 sub-command, sub-format,
 * sys_parm1..6, timeout, access id and tag. The server runs every command
 * with bit 0x10000000 of syscall_flags (never a large transfer), so no
 * reply outgrows the image's 35840 data bytes; once a command ran, its
 * result image goes back whatever its result (-8 keeps its records, a
 * status-byte result its order17_return_code). Byte 15 of the result
 * image, which older peers leave zero, carries the request's sub-format as
 * the command left it (an array may answer in another than was asked).
 *
 * Results: 0, a result the server sent, or the codes below. Every public
 * entry traces "Enter: "/"Leave: " and answers -114 when the test hook
 * disables it.
 */
#ifndef ZUB_SOCK_H
#define ZUB_SOCK_H

#include <stdint.h>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes of the socket transport -------------------------------------------------- */
#define ZUB_SOCK_ERROR              (-350) /* any other socket error */
#define ZUB_SOCK_TIMEOUT            (-351) /* no data within the time-out */
#define ZUB_SOCK_CREATE_FAILED      (-353) /* no socket could be created */
#define ZUB_SOCK_ENETDOWN           (-361)
#define ZUB_SOCK_EAFNOSUPPORT       (-362)
#define ZUB_SOCK_EINPROGRESS        (-363)
#define ZUB_SOCK_EMFILE             (-364)
#define ZUB_SOCK_ENOBUFS            (-365)
#define ZUB_SOCK_EPROTONOSUPPORT    (-366)
#define ZUB_SOCK_EPROTOTYPE         (-367)
#define ZUB_SOCK_ESOCKTNOSUPPORT    (-368)
#define ZUB_SOCK_REFUSED            (-369) /* ECONNREFUSED: connection refused */
#define ZUB_SOCK_ENOTSOCK           (-370)
#define ZUB_SOCK_ENETUNREACH        (-371)
#define ZUB_SOCK_ECONNABORTED       (-372)
#define ZUB_SOCK_CLOSED             (-373) /* ECONNRESET, or the peer closed the connection */
#define ZUB_SOCK_FLAGS_FAILED       (-108) /* descriptor flags could not be read or set */
#define ZUB_SOCK_LOOKUP_FAILED      (-503) /* host name lookup failed */
#define ZUB_SOCK_CONNECT_FAILED     (-504) /* any other connect failure */
#define ZUB_SOCK_NO_SEPARATOR       (-104) /* device name without "==" */
#define ZUB_SOCK_BAD_REPLY          (-4)   /* reply without the eye catcher, or result 0 without data */
/* ZUB_SYSCALL_SOCKET_FAILED (-106, zelm_rc.h): the exchange of an array command failed. */

/* Time-out of a client waiting for a reply, seconds (ZUB_SOCK_TIMEOUT_SECS overrides it). */
#define ZUB_SOCK_DEFAULT_TIMEOUT    604800

/* ---- client -------------------------------------------------------------------------------- */

/*
 * One exchange with the server named by device->dev_name ("host[:port]==name";
 * without the port device->socket_port). Sends the header (function id,
 * data_length, name) and the data; receives the reply header and at most
 * reply_size bytes of its data into reply (bytes beyond are read and
 * dropped, so a kept connection stays in step).
 * 0; the server's nonzero result when it sent no data (the connection is
 * kept); -105 null device; -104 no "=="; -4 a reply without the eye catcher
 * or with length 0 and result 0; the socket codes. The connection lives in
 * device->socket_sd: function ids 0 and 2 and every failure close it.
 * A device served by the base daemon hands the exchange to
 * DMNZUB_send_socket_IO.
 */
int ZUB_send_socket_IO(T_ZUB_DEVICE *device, const void *data, int data_length, void *reply, int reply_size,
                       int function_id);

/* Connects a TCP stream socket to host:port, trying the host's addresses in
 * order; *sd the connected descriptor. 0, -503, -353, -369, -504 (the result
 * of the last address tried). */
int ZUB_socket_client_init(const char *host, int port, int *sd);

/* The base daemon's road of ZUB_send_socket_IO; ctx is the device's broker
 * context. -576 while no daemon serves the process. */
int DMNZUB_send_socket_IO(uint64_t ctx, T_ZUB_DEVICE *device, const void *data, int data_length, void *reply,
                          int reply_size, int function_id);

/* zelmSysCallViaIpSockets (one array command over the socket) is declared in zub_engine.h. */

/* ---- server -------------------------------------------------------------------------------- */

/*
 * Serves connections on port (all addresses) until a shutdown request: one
 * connection at a time. Only the peers listed in the daemon option
 * socket_server_allow (section global, comma list of numeric addresses,
 * default "127.0.0.1,::1") are served; any other is closed unanswered.
 * 0 after a shutdown request, -1 the listener cannot be set up, -3 accepting
 * failed, -4 no memory.
 */
int ZUB_socket_server_main_loop(int port);
int eXZUB_socket_server_main_loop(int port, int unused, uint64_t ctx);

/* Listening socket on the wildcard address (IPv4, else IPv6), backlog 1024;
 * clears the exit flag. 0, -3 socket or bind failed, -4 listen failed. */
int ZUB_socket_server_init(int port, int *sd);
int eXZUB_socket_server_init(int port, int *sd, uint64_t ctx);

/* The record handleSocketRequest serves and frees (qemMallocF, class 55). */
typedef struct T_ZUB_SOCK_REQUEST {
    int32_t  sd;
    int32_t  rsv_4;
    uint64_t ctx;
} T_ZUB_SOCK_REQUEST;

/* Serves the connection of record (a T_ZUB_SOCK_REQUEST), frees the record
 * and answers the handler's result. */
int handleSocketRequest(void *record);

/*
 * Serves requests on connection sd until the peer closes it, a read or
 * write fails, or a function 2, no-op or shutdown request. 0 after function
 * 2; -999999 no-op; -999991 shutdown (the exit flag is set); -1 a header
 * that cannot be read or is not this protocol's; -2 request data that cannot
 * be read; -4/-5 the reply header/data cannot be sent; -101 no memory. The
 * connection is closed in every case.
 */
int eXhandleSocketRequest(int sd, uint64_t ctx);

/*
 * The server's side of one array command: opens device_name, runs the
 * command of the parameter image (image_length bytes received) and fills
 * the result image (result_size bytes, at least 35924); *result_length gets
 * 35924 once the command ran, else 0. Answers the command's result, -3 when
 * the device cannot be opened, -101 no memory, -105 null argument, -112 an
 * image shorter than its fixed fields or whose extra parameters lie beyond
 * the bytes received.
 */
int zelmSyscallViaIpSockets_ServerSide(const char *device_name, const unsigned char *image, uint32_t image_length,
                                       unsigned char *result, uint32_t result_size, uint32_t *result_length);
int eXzelmSyscallViaIpSockets_ServerSide(const char *device_name, const unsigned char *image, uint32_t image_length,
                                         unsigned char *result, uint32_t result_size, uint32_t *result_length,
                                         uint64_t ctx);

/* The server's exit flag: 1 after a shutdown request. */
int ZUB_sock_server_should_exit(void);

/* ---- shared helpers ------------------------------------------------------------------------ */

/* One send of the whole buffer: 0 or the mapped error. */
int eXZUB_socket_send_mesg(int sd, const void *data, int length, uint64_t ctx);
int ZUB_socket_send_mesg(int sd, const void *data, int length);

/* Receives exactly length bytes (0 or less: 0 at once) waiting at most
 * timeout_secs for each part: 0, -351, -373 or the mapped error. */
int eXZUB_socket_receive_mesg(int sd, void *buffer, int length, int timeout_secs, uint64_t ctx);
int ZUB_socket_receive_mesg(int sd, void *buffer, int length, int timeout_secs);

/* Waits in rounds of 10 s (timeout_secs / 10 rounds, at least 1) until sd is
 * readable, then peeks at most size bytes: their number, -373 when the peer
 * closed, -351 when no data came, or the mapped error. */
int next_data_length_to_read(int sd, void *buffer, int size, uint64_t ctx, int timeout_secs);

/* Close the descriptor: 0. */
int zub_socket_close(int sd);
int ZUB_socket_close(int sd);

/* TCP_NODELAY on: 0, or the mapped error. */
int setSockNoDelay(int sd);

/* The library code of an operating-system error number (table in the
 * header's codes, -350 for any other); traces it. */
int eval_sock_error(int error_number, uint64_t ctx);

/* Per-connection threads are not used on this platform: -1. */
int zub_thread_spawn(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_SOCK_H */
