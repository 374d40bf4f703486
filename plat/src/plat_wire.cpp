// plat_wire.cpp - the CDB-exchange frames between plat and hostsim: body
// codec and bounded frame reads and writes on a socket (or pipe) fd.
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "plat/plat_uscsi.h"
#include "plat/plat_wire.h"
#include "plat_be.h"

// Packs requests and replies into flat bodies, unpacks them again, and moves each body over a
// descriptor as a four-byte length followed by that many bytes. The send functions size a buffer,
// encode into it and write one frame; a receiver reads a frame, hands its bytes to the matching
// decoder and frees the buffer afterwards. Decoded structs point into that buffer, so it has to
// outlive them. One absolute deadline covers a whole frame, and nothing is kept between calls.
static_assert(PLAT_WIRE_REQ_HDR == 36, "request header is 36 bytes");
static_assert(PLAT_WIRE_REP_HDR == 16, "reply header is 16 bytes");
static_assert(PLAT_USCSI_MAX_SENSE == 252, "sense length fits the reply's byte");

namespace plat {
namespace {

// request offsets
constexpr size_t rq_magic = 0, rq_version = 4, rq_dir = 6, rq_cdblen = 7, rq_cdb = 8, rq_timeout = 24,
                 rq_dout = 28, rq_din = 32;
// reply offsets
constexpr size_t rp_magic = 0, rp_version = 4, rp_status = 6, rp_senselen = 7, rp_err = 8, rp_din = 12;
// The last field of each header is a 32-bit word, so its offset plus 4 must land on the header
// size: 32 + 4 = 36, and 12 + 4 = 16 for the reply.
static_assert(rq_din + 4 == PLAT_WIRE_REQ_HDR, "request layout");
static_assert(rp_din + 4 == PLAT_WIRE_REP_HDR, "reply layout");

// Shared by the encoder and the decoder, so both ends refuse the same requests. Data may flow one
// way only: direction IN with dout 512 fails, while IN with din 0 passes.
bool request_fields_ok(uint8_t dir, uint8_t cdblen, uint32_t dout, uint32_t din)
{
    if (cdblen < 1 || cdblen > 16 || dout > PLAT_WIRE_MAX_DATA || din > PLAT_WIRE_MAX_DATA)
        return false;
    switch (dir) {
    case PLAT_WIRE_DIR_NONE: return dout == 0 && din == 0;
    case PLAT_WIRE_DIR_IN: return dout == 0;
    case PLAT_WIRE_DIR_OUT: return din == 0;
    default: return false;
    }
}

// The monotonic clock keeps deadlines steady when the wall clock is set.
int64_t now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is ready for events; 0, or -1 with errno (ETIMEDOUT).
int wait_fd(int fd, short events, int64_t deadline)
{
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            int64_t left = deadline - now_ms();
            // Tested before polling, so a timeout of 0 ends here even if the descriptor is ready.
            if (left <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            // The cap keeps the value within int. A longer wait is made up by the loop: 2500000 ms
            // left takes up to three polls.
            wait = left > 1000000 ? 1000000 : static_cast<int>(left);
        }
        struct pollfd p = {fd, events, 0};
        int rc = poll(&p, 1, wait);
        // Error and hang-up conditions also count as ready; the read or write that follows then
        // reports them.
        if (rc > 0)
            return 0;
        if (rc < 0 && errno != EINTR)
            return -1;
    }
}

// Reads exactly n bytes. 0; 1 at end of data before the first byte; -1 with errno.
int read_all(int fd, uint8_t *buf, size_t n, int64_t deadline, bool eof_ok)
{
    size_t got = 0;
    while (got < n) {
        if (wait_fd(fd, POLLIN, deadline) != 0)
            return -1;
        // MSG_DONTWAIT turns a readiness that has vanished into EAGAIN, so the call cannot block
        // past the deadline. A pipe answers ENOTSOCK and is read with read instead.
        ssize_t r = recv(fd, buf + got, n - got, MSG_DONTWAIT);
        if (r < 0 && errno == ENOTSOCK)
            r = read(fd, buf + got, n - got);
        if (r < 0) {
            // Going round again passes through wait_fd, which applies the same deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return -1;
        }
        if (r == 0) {
            // An end before the first byte is a normal close between frames. After, say, 2 of 4
            // bytes it is a broken frame and becomes ECONNRESET.
            if (got == 0 && eof_ok)
                return 1;
            errno = ECONNRESET;
            return -1;
        }
        got += static_cast<size_t>(r);
    }
    return 0;
}

// Reads at least one byte and at most n; 0 with *got set, or -1 with errno
// (ECONNRESET at end of data).
int read_some(int fd, uint8_t *buf, size_t n, int64_t deadline, size_t *got)
{
    for (;;) {
        if (wait_fd(fd, POLLIN, deadline) != 0)
            return -1;
        ssize_t r = recv(fd, buf, n, MSG_DONTWAIT);
        if (r < 0 && errno == ENOTSOCK)
            r = read(fd, buf, n);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return -1;
        }
        if (r == 0) {
            errno = ECONNRESET;
            return -1;
        }
        *got = static_cast<size_t>(r);
        return 0;
    }
}

// Loops over partial writes until all n bytes are out. On -1 some bytes may already have been
// sent, and the caller is not told how many.
int write_all(int fd, const uint8_t *buf, size_t n, int64_t deadline)
{
    size_t put = 0;
    while (put < n) {
        if (wait_fd(fd, POLLOUT, deadline) != 0)
            return -1;
        // MSG_NOSIGNAL makes a socket closed by its peer fail with EPIPE instead of raising
        // SIGPIPE.
        ssize_t w = send(fd, buf + put, n - put, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK)
            w = write(fd, buf + put, n - put);
        if (w < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return -1;
        }
        put += static_cast<size_t>(w);
    }
    return 0;
}

// Fixes the end time once, so retries do not extend it. A negative timeout becomes -1, which
// wait_fd takes as no limit.
int64_t deadline_of(int timeout_ms)
{
    return timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
}

} // namespace
} // namespace plat

extern "C" {

// Returns the body length, or -1 with body untouched, since every check comes before the first
// write.
long plat_wire_encode_request(const struct plat_wire_request *rq, uint8_t *body, size_t cap)
{
    if (rq == nullptr || body == nullptr ||
        !plat::request_fields_ok(rq->direction, rq->cdblen, rq->dout_len, rq->din_len) ||
        (rq->dout_len > 0 && rq->dout == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    // For example, 512 bytes of outgoing data need 36 + 512 = 548 bytes.
    size_t len = PLAT_WIRE_REQ_HDR + rq->dout_len;
    if (cap < len) {
        errno = EMSGSIZE;
        return -1;
    }
    // Clears the unused tail of the CDB slot, which the decoder insists is zero: a 6-byte CDB
    // leaves bytes 14 to 23 unused.
    memset(body, 0, PLAT_WIRE_REQ_HDR);
    memcpy(body + plat::rq_magic, PLAT_WIRE_REQ_MAGIC, 4);
    plat::put_be16(body + plat::rq_version, PLAT_WIRE_VERSION);
    body[plat::rq_dir] = rq->direction;
    body[plat::rq_cdblen] = rq->cdblen;
    memcpy(body + plat::rq_cdb, rq->cdb, rq->cdblen);
    plat::put_be32(body + plat::rq_timeout, rq->timeout);
    plat::put_be32(body + plat::rq_dout, rq->dout_len);
    plat::put_be32(body + plat::rq_din, rq->din_len);
    if (rq->dout_len > 0)
        memcpy(body + PLAT_WIRE_REQ_HDR, rq->dout, rq->dout_len);
    return static_cast<long>(len);
}

long plat_wire_encode_reply(const struct plat_wire_reply *rp, uint8_t *body, size_t cap)
{
    if (rp == nullptr || body == nullptr || rp->sense_len > PLAT_USCSI_MAX_SENSE ||
        rp->din_len > PLAT_WIRE_MAX_DATA || (rp->sense_len > 0 && rp->sense == nullptr) ||
        (rp->din_len > 0 && rp->din == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    size_t len = PLAT_WIRE_REP_HDR + rp->sense_len + rp->din_len;
    if (cap < len) {
        errno = EMSGSIZE;
        return -1;
    }
    // No clearing is needed here, because the fields below fill all 16 header bytes.
    memcpy(body + plat::rp_magic, PLAT_WIRE_REP_MAGIC, 4);
    plat::put_be16(body + plat::rp_version, PLAT_WIRE_VERSION);
    body[plat::rp_status] = rp->status;
    body[plat::rp_senselen] = rp->sense_len;
    plat::put_be32(body + plat::rp_err, rp->err);
    plat::put_be32(body + plat::rp_din, rp->din_len);
    if (rp->sense_len > 0)
        memcpy(body + PLAT_WIRE_REP_HDR, rp->sense, rp->sense_len);
    // Data follows the sense bytes without padding: with 18 sense bytes it starts at 16 + 18 = 34.
    if (rp->din_len > 0)
        memcpy(body + PLAT_WIRE_REP_HDR + rp->sense_len, rp->din, rp->din_len);
    return static_cast<long>(len);
}

int plat_wire_decode_request(const uint8_t *body, size_t len, struct plat_wire_request *rq)
{
    // The length test comes first, so the header reads after it stay inside the body.
    if (body == nullptr || rq == nullptr || len < PLAT_WIRE_REQ_HDR ||
        memcmp(body + plat::rq_magic, PLAT_WIRE_REQ_MAGIC, 4) != 0 ||
        plat::get_be16(body + plat::rq_version) != PLAT_WIRE_VERSION) {
        errno = EPROTO;
        return -1;
    }
    uint8_t dir = body[plat::rq_dir], cdblen = body[plat::rq_cdblen];
    uint32_t dout = plat::get_be32(body + plat::rq_dout), din = plat::get_be32(body + plat::rq_din);
    // The length must match exactly, so both missing and trailing bytes are refused. The
    // subtraction cannot wrap, as len is at least the header size here.
    if (!plat::request_fields_ok(dir, cdblen, dout, din) || len - PLAT_WIRE_REQ_HDR != dout) {
        errno = EPROTO;
        return -1;
    }
    for (size_t i = cdblen; i < sizeof rq->cdb; ++i) {
        if (body[plat::rq_cdb + i] != 0) {
            errno = EPROTO;
            return -1;
        }
    }
    // Filled only after all checks, so a refused body leaves the caller's struct unchanged.
    memset(rq, 0, sizeof *rq);
    rq->direction = dir;
    rq->cdblen = cdblen;
    memcpy(rq->cdb, body + plat::rq_cdb, cdblen);
    rq->timeout = plat::get_be32(body + plat::rq_timeout);
    rq->dout_len = dout;
    rq->din_len = din;
    // Points into body, not to a copy; null when there is no data.
    rq->dout = dout > 0 ? body + PLAT_WIRE_REQ_HDR : nullptr;
    return 0;
}

// din_max is the caller's own limit on returned data, applied on top of the protocol maximum. As
// with requests, sense and din point into body.
int plat_wire_decode_reply(const uint8_t *body, size_t len, uint32_t din_max, struct plat_wire_reply *rp)
{
    if (body == nullptr || rp == nullptr || len < PLAT_WIRE_REP_HDR ||
        memcmp(body + plat::rp_magic, PLAT_WIRE_REP_MAGIC, 4) != 0 ||
        plat::get_be16(body + plat::rp_version) != PLAT_WIRE_VERSION) {
        errno = EPROTO;
        return -1;
    }
    uint8_t sl = body[plat::rp_senselen];
    uint32_t din = plat::get_be32(body + plat::rp_din);
    // The sum is formed as size_t, and both parts are bounded by the tests before it.
    if (sl > PLAT_USCSI_MAX_SENSE || din > din_max || din > PLAT_WIRE_MAX_DATA ||
        len - PLAT_WIRE_REP_HDR != static_cast<size_t>(sl) + din) {
        errno = EPROTO;
        return -1;
    }
    memset(rp, 0, sizeof *rp);
    rp->status = body[plat::rp_status];
    rp->sense_len = sl;
    rp->err = plat::get_be32(body + plat::rp_err);
    rp->din_len = din;
    rp->sense = sl > 0 ? body + PLAT_WIRE_REP_HDR : nullptr;
    rp->din = din > 0 ? body + PLAT_WIRE_REP_HDR + sl : nullptr;
    return 0;
}

int plat_wire_write_frame(int fd, const void *body, size_t len, int timeout_ms)
{
    // An empty body is refused because plat_wire_read_frame treats a zero length as a protocol
    // error.
    if (body == nullptr || len == 0) {
        errno = EINVAL;
        return -1;
    }
    if (len > PLAT_WIRE_MAX_BODY) {
        errno = EMSGSIZE;
        return -1;
    }
    int64_t deadline = plat::deadline_of(timeout_ms);
    uint8_t prefix[4];
    plat::put_be32(prefix, static_cast<uint32_t>(len));
    // If this or the body write fails midway, the peer may hold part of a frame, so the stream is
    // no longer at a frame boundary.
    if (plat::write_all(fd, prefix, sizeof prefix, deadline) != 0)
        return -1;
    return plat::write_all(fd, static_cast<const uint8_t *>(body), len, deadline);
}

// Returns 0 with a buffer the caller releases through plat_wire_free, 1 when the peer closed
// before a new frame, or -1 with errno. In the last two cases no buffer is handed over.
int plat_wire_read_frame(int fd, uint8_t **body, size_t *len, int timeout_ms)
{
    if (body == nullptr || len == nullptr) {
        errno = EINVAL;
        return -1;
    }
    *body = nullptr;
    *len = 0;
    int64_t deadline = plat::deadline_of(timeout_ms);
    uint8_t prefix[4];
    int rc = plat::read_all(fd, prefix, sizeof prefix, deadline, true);
    if (rc != 0)
        return rc;
    uint32_t n = plat::get_be32(prefix);
    // Checked before any allocation, so a wild length costs no memory.
    if (n == 0 || n > PLAT_WIRE_MAX_BODY) {
        errno = EPROTO;
        return -1;
    }
    // The buffer grows with what has arrived, so a peer that only declares
    // a large body never makes us hold it.
    constexpr size_t kFirst = 64 * 1024;
    size_t cap = n < kFirst ? n : kFirst, got = 0;
    uint8_t *buf = static_cast<uint8_t *>(malloc(cap));
    if (buf == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    while (got < n) {
        if (got == cap) {
            // Doubles up to the declared size: a 200000-byte body grows from 65536 to 131072 to
            // 200000.
            size_t grown = cap * 2 < n ? cap * 2 : n;
            uint8_t *more = static_cast<uint8_t *>(realloc(buf, grown));
            if (more == nullptr) {
                free(buf);
                errno = ENOMEM;
                return -1;
            }
            buf = more;
            cap = grown;
        }
        size_t part = 0;
        // cap never exceeds n, so this cannot take bytes belonging to the next frame.
        if (plat::read_some(fd, buf + got, cap - got, deadline, &part) != 0) {
            // free may change errno, so the read's error is kept across it.
            int e = errno;
            free(buf);
            errno = e;
            return -1;
        }
        got += part;
    }
    *body = buf;
    *len = n;
    return 0;
}

void plat_wire_free(uint8_t *body)
{
    free(body);
}

int plat_wire_send_request(int fd, const struct plat_wire_request *rq, int timeout_ms)
{
    if (rq == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The encoder tests this too, but here it bounds the buffer allocated next.
    if (rq->dout_len > PLAT_WIRE_MAX_DATA) {
        errno = EINVAL;
        return -1;
    }
    std::vector<uint8_t> body(PLAT_WIRE_REQ_HDR + static_cast<size_t>(rq->dout_len));
    long n = plat_wire_encode_request(rq, body.data(), body.size());
    if (n < 0)
        return -1;
    return plat_wire_write_frame(fd, body.data(), static_cast<size_t>(n), timeout_ms);
}

int plat_wire_send_reply(int fd, const struct plat_wire_reply *rp, int timeout_ms)
{
    if (rp == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Limits the allocation below; the encoder still checks the sense length and the pointers.
    if (rp->din_len > PLAT_WIRE_MAX_DATA) {
        errno = EINVAL;
        return -1;
    }
    std::vector<uint8_t> body(PLAT_WIRE_REP_HDR + static_cast<size_t>(rp->sense_len) + rp->din_len);
    long n = plat_wire_encode_reply(rp, body.data(), body.size());
    if (n < 0)
        return -1;
    return plat_wire_write_frame(fd, body.data(), static_cast<size_t>(n), timeout_ms);
}

} // extern "C"
