// zubsock_internal.h - what the client and the server of the socket
// transport share beyond the public header, and the seams of their tests.
#ifndef ZUBSOCK_INTERNAL_H
#define ZUBSOCK_INTERNAL_H

#include <sys/socket.h>

#include <cstdint>

#include "zub/zub_device.h"

namespace zub {

// The exchange of ZUB_send_socket_IO; *received (optional) gets the number
// of reply bytes placed in reply.
int sock_exchange(T_ZUB_DEVICE *device, const void *data, int data_length, void *reply, int reply_size,
                  int function_id, int *received) noexcept;

// The server loop on a listening socket set up by eXZUB_socket_server_init:
// serves connections until a shutdown request, then closes the listener.
// 0, -3 accepting failed, -4 no memory.
int sock_serve(int listen_sd, uint64_t ctx) noexcept;

// Default of the daemon option socket_server_timeout: the seconds the server
// waits for a request header, and again for the request's data.
constexpr int kSockReadSecondsDefault = 30;
// The longest request data any function of the server takes (the parameter
// image of an array command); a longer announcement closes the connection.
constexpr uint32_t kSockRequestDataMax = 35932;

// Default of the daemon option socket_server_allow.
constexpr const char *kSockAllowDefault = "127.0.0.1,::1";

// true when the peer address is one of the comma list's numeric addresses
// (an IPv4-mapped IPv6 peer counts as its IPv4 address). list null: the
// daemon option socket_server_allow, its default when it is absent or empty.
bool sock_peer_allowed(const struct sockaddr *peer, socklen_t length, const char *list) noexcept;

} // namespace zub

#endif
