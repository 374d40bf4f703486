// zubtv_sess_internal.h - what the session, service and array-command
// sources share: the socket lending of a session and a zeroed buffer.
#ifndef ZUBTV_SESS_INTERNAL_H
#define ZUBTV_SESS_INTERNAL_H

#include <cstddef>

#include "zub/zub_tvsess.h"

namespace zub {
namespace tv {

// True when a request goes over the device's own socket: a
// service-processor device and no hop list.
bool direct_socket(const T_ZUB_DEVICE *device, const unsigned char *hop_list);

// The session's socket lent to a device that has none, for one call. An
// exchange that closes the connection clears client_sd, so a closed
// descriptor is never lent again. keep(): the device keeps the socket.
class SocketLend {
public:
    SocketLend(T_ZUB_DEVICE *device, tarvik_client *client);
    ~SocketLend();
    SocketLend(const SocketLend &) = delete;
    SocketLend &operator=(const SocketLend &) = delete;
    int exchange(const void *data, int length, void *reply, int reply_size, int fn, int *received);
    void keep();

private:
    T_ZUB_DEVICE *device_;
    tarvik_client *client_;
    bool lent_ = false;
};

// Zero-filled memory of the session's class; p null when not allocated.
struct Buf {
    unsigned char *p;
    size_t size;
    explicit Buf(size_t n);
    ~Buf();
    Buf(const Buf &) = delete;
    Buf &operator=(const Buf &) = delete;
};

} // namespace tv
} // namespace zub

#endif
