// The CDB-exchange frames between the platform layer and hostsim, both ways: request bodies (what
// hostsim reads) and reply bodies (what the platform layer reads), and the frame reader over a pipe
// holding the input as a stream. A body that decodes must encode again, and the encoding must
// decode to the same fields and bytes.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "plat/plat_wire.h"

namespace {

bool same_request(const plat_wire_request &a, const plat_wire_request &b)
{
    return a.direction == b.direction && a.cdblen == b.cdblen && std::memcmp(a.cdb, b.cdb, a.cdblen) == 0 &&
           a.timeout == b.timeout && a.dout_len == b.dout_len && a.din_len == b.din_len &&
           (a.dout_len == 0 || std::memcmp(a.dout, b.dout, a.dout_len) == 0);
}

bool same_reply(const plat_wire_reply &a, const plat_wire_reply &b)
{
    return a.status == b.status && a.sense_len == b.sense_len && a.err == b.err && a.din_len == b.din_len &&
           (a.sense_len == 0 || std::memcmp(a.sense, b.sense, a.sense_len) == 0) &&
           (a.din_len == 0 || std::memcmp(a.din, b.din, a.din_len) == 0);
}

void request(const uint8_t *body, size_t len)
{
    plat_wire_request rq;
    std::memset(&rq, 0, sizeof rq);
    if (plat_wire_decode_request(body, len, &rq) != 0)
        return;
    FUZZ_CHECK(rq.cdblen >= 1 && rq.cdblen <= 16);
    FUZZ_CHECK(PLAT_WIRE_REQ_HDR + (size_t)rq.dout_len <= len);
    if (rq.dout_len > 0)
        FUZZ_CHECK(rq.dout >= body + PLAT_WIRE_REQ_HDR && rq.dout + rq.dout_len <= body + len);
    std::vector<uint8_t> again(PLAT_WIRE_REQ_HDR + rq.dout_len);
    long n = plat_wire_encode_request(&rq, again.data(), again.size());
    FUZZ_CHECK(n == (long)again.size());
    plat_wire_request back;
    FUZZ_CHECK(plat_wire_decode_request(again.data(), (size_t)n, &back) == 0);
    FUZZ_CHECK(same_request(rq, back));
}

void reply(const uint8_t *body, size_t len, uint32_t din_max)
{
    plat_wire_reply rp;
    std::memset(&rp, 0, sizeof rp);
    if (plat_wire_decode_reply(body, len, din_max, &rp) != 0)
        return;
    FUZZ_CHECK(rp.sense_len <= 252 && rp.din_len <= din_max);
    FUZZ_CHECK(PLAT_WIRE_REP_HDR + (size_t)rp.sense_len + rp.din_len <= len);
    if (rp.sense_len > 0)
        FUZZ_CHECK(rp.sense >= body && rp.sense + rp.sense_len <= body + len);
    if (rp.din_len > 0)
        FUZZ_CHECK(rp.din >= body && rp.din + rp.din_len <= body + len);
    std::vector<uint8_t> again(PLAT_WIRE_REP_HDR + rp.sense_len + rp.din_len);
    long n = plat_wire_encode_reply(&rp, again.data(), again.size());
    FUZZ_CHECK(n == (long)again.size());
    plat_wire_reply back;
    FUZZ_CHECK(plat_wire_decode_reply(again.data(), (size_t)n, rp.din_len, &back) == 0);
    FUZZ_CHECK(same_reply(rp, back));
}

// The bytes as a stream of frames from a peer that then closes.
void frames(const uint8_t *data, size_t size, uint32_t din_max)
{
    if (size > 60000)
        return;   // stays inside one pipe buffer, so writing never waits for the reader
    int fds[2];
    FUZZ_CHECK(pipe2(fds, O_CLOEXEC) == 0);
    FUZZ_CHECK(write(fds[1], data, size) == (ssize_t)size);
    close(fds[1]);
    for (int i = 0; i < 1000; i++) {
        uint8_t *body = nullptr;
        size_t len = 0;
        int rc = plat_wire_read_frame(fds[0], &body, &len, 1000);
        if (rc != 0) {
            FUZZ_CHECK(body == nullptr || rc == 0);
            break;
        }
        FUZZ_CHECK(body != nullptr && len > 0 && len <= PLAT_WIRE_MAX_BODY);
        request(body, len);
        reply(body, len, din_max);
        plat_wire_free(body);
    }
    close(fds[0]);
}

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const uint32_t din_max = in.u32();
    const std::vector<uint8_t> body = in.rest();
    // an exact copy, so that a read past the body is seen
    std::unique_ptr<uint8_t[]> exact(new uint8_t[body.empty() ? 1 : body.size()]);
    if (!body.empty())
        std::memcpy(exact.get(), body.data(), body.size());
    switch (mode % 3) {
    case 0: request(exact.get(), body.size()); break;
    case 1: reply(exact.get(), body.size(), din_max); break;
    default: frames(body.data(), body.size(), din_max); break;
    }
    return 0;
}
