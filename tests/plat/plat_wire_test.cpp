// The CDB-exchange frames: codec, bounded frame reads, and the socket
// backend of plat_uscsi against a small server built on the same codec.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

using bytes = std::vector<uint8_t>;

// Writes big-endian, as the frames need; four bytes from off must already exist in b.
void put32(bytes &b, size_t off, uint32_t v)
{
    b[off] = static_cast<uint8_t>(v >> 24);
    b[off + 1] = static_cast<uint8_t>(v >> 16);
    b[off + 2] = static_cast<uint8_t>(v >> 8);
    b[off + 3] = static_cast<uint8_t>(v);
}

// A request body written byte by byte from the layout in plat_wire.h.
bytes request_body(uint8_t dir, uint8_t cdblen, uint32_t dout, uint32_t din, size_t extra)
{
    // The header is 36 bytes and extra adds zeroed data after it. As extra is independent of dout,
    // a test can build a body whose declared length is wrong.
    bytes b(36 + extra, 0);
    memcpy(b.data(), "PSRQ", 4);
    b[5] = 1;
    b[6] = dir;
    b[7] = cdblen;
    // The CDB field starts at offset 8 and always takes 16 bytes, so the time-out follows at 24
    // for any cdblen.
    b[8] = 0x12;
    put32(b, 24, 30);
    put32(b, 28, dout);
    put32(b, 32, din);
    return b;
}

TEST(PlatWire, RequestLayoutAndRoundTrip)
{
    uint8_t dout[3] = {7, 8, 9};
    plat_wire_request rq{};
    rq.direction = PLAT_WIRE_DIR_OUT;
    rq.cdblen = 10;
    rq.cdb[0] = 0x3B;
    rq.cdb[9] = 0x55;
    // Four different bytes, so that a wrong byte order would show in the encoded body.
    rq.timeout = 0x01020304;
    rq.dout_len = 3;
    rq.dout = dout;
    uint8_t body[64];
    // 36 header bytes plus 3 data bytes.
    ASSERT_EQ(plat_wire_encode_request(&rq, body, sizeof body), 39);
    const uint8_t expect[39] = {'P', 'S', 'R', 'Q', 0, 1, 2, 10, 0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0, 0,
                                0,   0,   0,   0,   1, 2, 3, 4,  0,    0, 0, 3, 0, 0, 0, 0, 7, 8,    9};
    EXPECT_EQ(memcmp(body, expect, sizeof expect), 0);
    plat_wire_request back{};
    ASSERT_EQ(plat_wire_decode_request(body, 39, &back), 0);
    EXPECT_EQ(back.direction, PLAT_WIRE_DIR_OUT);
    EXPECT_EQ(back.cdblen, 10);
    EXPECT_EQ(back.cdb[9], 0x55);
    EXPECT_EQ(back.timeout, 0x01020304u);
    EXPECT_EQ(back.dout_len, 3u);
    // Decoding copies no data: dout points into the body, which must stay alive as long as the
    // request is used.
    EXPECT_EQ(back.dout, body + 36);

    errno = 0;
    // One byte less than the 39 needed must fail rather than give a cut frame.
    EXPECT_EQ(plat_wire_encode_request(&rq, body, 38), -1);
    EXPECT_EQ(errno, EMSGSIZE);
}

TEST(PlatWire, ReplyLayoutAndRoundTrip)
{
    uint8_t sense[2] = {0x70, 0x05}, din[3] = {1, 2, 3};
    plat_wire_reply rp{};
    rp.status = 2;
    rp.sense_len = 2;
    rp.sense = sense;
    rp.err = 0;
    rp.din_len = 3;
    rp.din = din;
    uint8_t body[32];
    // 16 header bytes, then 2 of sense, then 3 of data.
    ASSERT_EQ(plat_wire_encode_reply(&rp, body, sizeof body), 21);
    const uint8_t expect[21] = {'P', 'S', 'R', 'P', 0, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0x70, 0x05, 1, 2, 3};
    EXPECT_EQ(memcmp(body, expect, sizeof expect), 0);
    plat_wire_reply back{};
    ASSERT_EQ(plat_wire_decode_reply(body, 21, 3, &back), 0);
    EXPECT_EQ(back.sense, body + 16);
    // Data starts right after the sense, at 16 + 2. Both pointers lead into body.
    EXPECT_EQ(back.din, body + 18);
    errno = 0;
    // The third argument is the most data the caller will take. The body is well formed, so the
    // limit of 2 alone refuses its 3 bytes.
    EXPECT_EQ(plat_wire_decode_reply(body, 21, 2, &back), -1) << "more data than asked for";
    EXPECT_EQ(errno, EPROTO);
}

TEST(PlatWire, MalformedBodiesAreRefused)
{
    struct {
        const char *what;
        // The near-4G row guards against wrapping: 0xFFFFFFF0 + 36 is 20 in 32 bits, which would
        // seem to fit the 40-byte body. The shorter row shows that leftover bytes are refused too,
        // so the declared length must match exactly.
        bytes body;
    } reqs[] = {
        {"short", bytes(35, 0)},
        {"dir 3", request_body(3, 6, 0, 0, 0)},
        {"cdb 0", request_body(1, 0, 0, 36, 0)},
        {"cdb 17", request_body(1, 17, 0, 36, 0)},
        {"out data with dir in", request_body(1, 6, 4, 36, 4)},
        {"in length with dir out", request_body(2, 6, 4, 36, 4)},
        {"data with dir none", request_body(0, 6, 0, 8, 0)},
        {"dout longer than body", request_body(2, 6, 8, 0, 4)},
        {"dout shorter than body", request_body(2, 6, 2, 0, 4)},
        {"dout near 4G", request_body(2, 6, 0xFFFFFFF0u, 0, 4)},
        {"din over max", request_body(1, 6, 0, PLAT_WIRE_MAX_DATA + 1, 0)},
        {"byte past a 6-byte CDB", request_body(1, 6, 0, 36, 0)},
        {"last byte past a 12-byte CDB", request_body(1, 12, 0, 36, 0)},
    };
    // These indexes name the last two rows of the table, so a row added before them shifts the
    // numbers. Offset 8 + 6 is the first unused byte of a 6-byte CDB, and 8 + 15 is the last byte
    // of the field.
    reqs[11].body[8 + 6] = 0x01;
    reqs[12].body[8 + 15] = 0x80;
    // The unchanged body must decode, or the refusals below would prove nothing about the field
    // each row changes.
    bytes good = request_body(1, 6, 0, 36, 0);
    plat_wire_request rq{};
    ASSERT_EQ(plat_wire_decode_request(good.data(), good.size(), &rq), 0);
    bytes full = request_body(1, 16, 0, 36, 0);
    full[8 + 15] = 0xFF; // inside a 16-byte CDB
    ASSERT_EQ(plat_wire_decode_request(full.data(), full.size(), &rq), 0);
    EXPECT_EQ(rq.cdb[15], 0xFF);
    bytes magic = good, version = good;
    // Turns the magic into PSRP, the one replies carry, so a reply must not pass as a request.
    magic[3] = 'P';
    version[5] = 2;
    for (auto &c : reqs) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(plat_wire_decode_request(c.body.data(), c.body.size(), &rq), -1);
        EXPECT_EQ(errno, EPROTO);
    }
    EXPECT_EQ(plat_wire_decode_request(magic.data(), magic.size(), &rq), -1);
    EXPECT_EQ(plat_wire_decode_request(version.data(), version.size(), &rq), -1);

    // The smallest valid reply is a bare 16-byte header with no sense and no data.
    bytes rep(16, 0);
    memcpy(rep.data(), "PSRP", 4);
    rep[5] = 1;
    plat_wire_reply rp{};
    ASSERT_EQ(plat_wire_decode_reply(rep.data(), rep.size(), 0, &rp), 0);
    bytes bad_sense = rep;
    bad_sense[7] = 253;
    // The body really holds the 253 bytes, so only the limit on sense length can refuse it.
    bad_sense.resize(16 + 253);
    EXPECT_EQ(plat_wire_decode_reply(bad_sense.data(), bad_sense.size(), 0, &rp), -1);
    bytes sense_past = rep;
    sense_past[7] = 4; // claims 4 sense bytes, body holds none
    EXPECT_EQ(plat_wire_decode_reply(sense_past.data(), sense_past.size(), 0, &rp), -1);
    bytes din_past = rep;
    put32(din_past, 12, 8);
    // The allowance of 100 is generous, so the refusal comes from the 8 declared bytes that the
    // body does not hold.
    EXPECT_EQ(plat_wire_decode_reply(din_past.data(), din_past.size(), 100, &rp), -1);
    EXPECT_EQ(plat_wire_decode_reply(rep.data(), 15, 0, &rp), -1);
}

TEST(PlatWire, FrameReadsAreBounded)
{
    struct {
        const char *what;
        bytes stream;
        // 0 is a whole frame, 1 is an end of stream between frames, and -1 is an error with errno
        // set. An end of stream after part of a frame is an error, not a clean end.
        int rc;
        int err;
    } cases[] = {
        {"clean end", {}, 1, 0},
        {"zero length", {0, 0, 0, 0}, -1, EPROTO},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF}, -1, EPROTO},
        {"end inside prefix", {0, 0}, -1, ECONNRESET},
        {"end inside body", {0, 0, 0, 8, 1, 2, 3}, -1, ECONNRESET},
        {"whole frame", {0, 0, 0, 2, 0xAB, 0xCD}, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        if (!c.stream.empty()) {
            ASSERT_EQ(write(sv[1], c.stream.data(), c.stream.size()), static_cast<ssize_t>(c.stream.size()));
        }
        // Bytes already sent stay readable after the close and are followed by end of stream, so
        // the cut-off cases finish at once instead of waiting out the 1000 ms.
        close(sv[1]);
        uint8_t *body = nullptr;
        size_t len = 0;
        errno = 0;
        EXPECT_EQ(plat_wire_read_frame(sv[0], &body, &len, 1000), c.rc);
        if (c.rc == -1) {
            EXPECT_EQ(errno, c.err);
        }
        if (c.rc == 0) {
            EXPECT_EQ(len, 2u);
            EXPECT_EQ(body[0], 0xAB);
        }
        // Runs for failed reads as well, when body may still be the null it started as.
        plat_wire_free(body);
        close(sv[0]);
    }
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    uint8_t *body = nullptr;
    size_t len = 0;
    errno = 0;
    // The other end stays open and silent here, so only the 50 ms limit can end the read.
    EXPECT_EQ(plat_wire_read_frame(sv[0], &body, &len, 50), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    close(sv[0]);
    close(sv[1]);
}

// Bytes the allocator holds for the program now: the sanitizer's count when
// one is linked in, else the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));

size_t allocated_now()
{
    // The symbol is weak, so its address is null unless a sanitizer runtime provides it.
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    struct mallinfo2 mi = mallinfo2();
    // Large blocks are mapped separately and counted in hblkhd. With uordblks alone, a 16 MB
    // buffer could go unnoticed.
    return mi.uordblks + mi.hblkhd;
}

// A peer that declares the largest body and sends a few bytes of it: while
// the reader waits for the rest it holds about what arrived, not 16 MB.
TEST(PlatWire, FrameBufferGrowsWithTheBytesThatArrive)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Taken before the thread starts, so the thread's own allocations count as held too. The 1 MB
    // limit below leaves room for them.
    const size_t before = allocated_now();
    int rc = 0, err = 0;
    std::thread reader([&] {
        uint8_t *body = nullptr;
        size_t len = 0;
        rc = plat_wire_read_frame(sv[0], &body, &len, -1);
        // errno belongs to the reader's thread, so it is saved there, before the free can change
        // it. The main thread reads rc and err only after the join.
        err = errno;
        plat_wire_free(body);
    });
    bytes start(4 + 1000, 0x5A);
    // The prefix promises the largest body, but only 1000 bytes of it follow.
    put32(start, 0, PLAT_WIRE_MAX_BODY);
    ASSERT_EQ(write(sv[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // Wait until the reader has taken every byte sent (it then waits for more).
    for (int queued = 1; queued > 0; std::this_thread::yield())
        ASSERT_EQ(ioctl(sv[0], FIONREAD, &queued), 0);
    // The sizes are unsigned, so a drop in memory in use is taken as 0 instead of wrapping to a
    // huge number.
    const size_t now = allocated_now(), held = now > before ? now - before : 0;
    // The reader has no time limit, so this close is what ends it. It is in the middle of a body,
    // hence ECONNRESET.
    close(sv[1]);
    reader.join();
    EXPECT_LT(held, size_t(1) << 20);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ECONNRESET);
    close(sv[0]);

    // A body larger than the first buffer arrives whole, in order.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    bytes frame(4 + 300000);
    put32(frame, 0, 300000);
    // i * 7 alone repeats every 256 bytes; the i / 251 term breaks that. Offset 4 gives 28 and
    // offset 260 gives 29, so a block stored in the wrong place is noticed.
    for (size_t i = 4; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // The frame may be larger than the socket's buffer, and a write from the reading thread could
    // then block for ever.
    std::thread writer([&] {
        for (size_t off = 0; off < frame.size();) {
            ssize_t w = write(sv[1], frame.data() + off, frame.size() - off);
            if (w <= 0)
                break;
            off += static_cast<size_t>(w);
        }
    });
    uint8_t *body = nullptr;
    size_t len = 0;
    EXPECT_EQ(plat_wire_read_frame(sv[0], &body, &len, -1), 0);
    writer.join();
    ASSERT_EQ(len, 300000u);
    EXPECT_EQ(memcmp(body, frame.data() + 4, len), 0);
    plat_wire_free(body);
    close(sv[0]);
    close(sv[1]);
}

// ---- the socket backend against an in-test server ----

// What the server does with one decoded request: fill a reply, or return
// raw bytes to write instead (a misbehaving peer), or stay silent.
struct action {
    // one() looks at silent first, then raw, and uses reply only if neither is set. The sense and
    // din pointers and lengths in reply are filled in there from the vectors, so a handler sets
    // just the vectors.
    plat_wire_reply reply{};
    bytes sense, din;
    bytes raw;
    bool silent = false;
};
using handler_fn = std::function<action(const plat_wire_request &, const bytes &dout)>;

class test_server {
public:
    test_server(const std::string &path, handler_fn h) : handler_(std::move(h))
    {
        // The socket is listening before the thread starts, so a client may connect as soon as the
        // constructor returns.
        listen_ = plat_test::listen_unix(path);
        if (listen_ >= 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~test_server()
    {
        // The thread sees the flag after at most one 20 ms poll plus the work in hand. The join
        // must come before the listening socket is closed, since the thread still polls it.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            close(listen_);
    }
    bool ok() const { return listen_ >= 0; }
    std::atomic<int> connections{0};
    std::atomic<int> refused{0};
    // Written by the server thread without a lock, before the reply goes out. A test may read it
    // once its command has returned and before it sends another.
    plat_wire_request last{};
    bytes last_dout;

private:
    void serve()
    {
        std::vector<int> conns;
        while (!stop_) {
            // Rebuilt every round with the listener at index 0. A connection accepted in this
            // round is not in p and is first served in the next.
            std::vector<pollfd> p{{listen_, POLLIN, 0}};
            for (int c : conns)
                p.push_back({c, POLLIN, 0});
            // Covers the 20 ms time-out as well as errors; either way the loop goes back to check
            // stop_.
            if (poll(p.data(), p.size(), 20) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    conns.push_back(c);
                    ++connections;
                }
            }
            for (size_t i = 1; i < p.size(); ++i) {
                // A hang-up counts as readable, so that one() meets the end of stream and the
                // connection is dropped.
                if (!(p[i].revents & (POLLIN | POLLHUP)))
                    continue;
                int c = p[i].fd;
                if (!one(c)) {
                    close(c);
                    // The loop walks p, not conns, so erasing here skips nothing.
                    conns.erase(std::find(conns.begin(), conns.end(), c));
                }
            }
        }
        for (int c : conns)
            close(c);
    }
    // Handles one frame; returning false makes serve() close the connection.
    bool one(int c)
    {
        uint8_t *body = nullptr;
        size_t len = 0;
        if (plat_wire_read_frame(c, &body, &len, 1000) != 0)
            return false;
        plat_wire_request rq;
        if (plat_wire_decode_request(body, len, &rq) != 0) {
            plat_wire_free(body);
            ++refused;
            return false;
        }
        // rq.dout points into body, which is freed below, so the data is copied first. Handlers
        // must use their dout argument and never rq.dout.
        bytes dout(rq.dout, rq.dout + rq.dout_len);
        last = rq;
        last.dout = nullptr;
        last_dout = dout;
        plat_wire_free(body);
        action a = handler_(rq, dout);
        // Keeps the connection open without an answer, so the client meets its own time-out and
        // not an end of stream.
        if (a.silent)
            return true;
        // Raw bytes go out as they are, so they must include their own length prefix.
        if (!a.raw.empty())
            return write(c, a.raw.data(), a.raw.size()) == static_cast<ssize_t>(a.raw.size());
        // Set only now, when the action has reached its final place and its vectors will not move
        // before the send.
        a.reply.sense = a.sense.data();
        a.reply.sense_len = static_cast<uint8_t>(a.sense.size());
        a.reply.din = a.din.data();
        a.reply.din_len = static_cast<uint32_t>(a.din.size());
        return plat_wire_send_reply(c, &a.reply, 1000) == 0;
    }

    handler_fn handler_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const bytes k_sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0};

// A device that answers by opcode, including its faults.
action device(const plat_wire_request &rq, const bytes &)
{
    action a;
    switch (rq.cdb[0]) {
    case 0x12: // INQUIRY: 36 bytes whatever was asked
        a.din.assign(36, 0x20);
        a.din[0] = 0;
        // Never more than was asked for: a request for 16 bytes gets 16, one for 96 gets 36.
        if (a.din.size() > rq.din_len)
            a.din.resize(rq.din_len);
        break;
    case 0x3B: break; // WRITE BUFFER
    case 0x00: a.reply.status = PLAT_STATUS_CHECK_CONDITION; a.sense = k_sense; break;
    case 0x01: a.reply.status = PLAT_STATUS_BUSY; break;
    case 0x02: a.reply.err = ETIMEDOUT; break;
    // The frame itself is valid, with a length of 4, but its body is shorter than a reply header.
    case 0x03: a.raw = {0, 0, 0, 4, 'J', 'U', 'N', 'K'}; break;
    // Only a length prefix is sent, so the client must refuse it without waiting for a body.
    case 0x04: a.raw = {0x7F, 0xFF, 0xFF, 0xFF}; break;
    case 0x05: // more data than asked for
        a.din.assign(rq.din_len + 4, 1);
        break;
    case 0x06: a.silent = true; break;
    }
    return a;
}

struct cmd_buf {
    plat_uscsi_cmd cmd{};
    bytes data;
    uint8_t sense[64]{};
    cmd_buf(uint8_t op, size_t len, int flags, int timeout = 5) : data(len, 0xEE)
    {
        cmd.cdb[0] = op;
        // The server's device looks at the opcode alone. The data length it works with comes from
        // the frame, so this byte need not be where each opcode expects its length.
        cmd.cdb[4] = static_cast<uint8_t>(len);
        cmd.cdblen = op == 0x3B ? 10 : 6;
        cmd.flags = flags | PLAT_USCSI_RQENABLE;
        cmd.bufaddr = len > 0 ? data.data() : nullptr;
        cmd.buflen = len;
        cmd.rqbuf = sense;
        cmd.rqlen = sizeof sense;
        cmd.timeout = timeout;
    }
};

class PlatSocket : public ::testing::Test {
protected:
    // The order matters: the root must exist before the server binds its socket in it, and the
    // server must listen before the open, which already connects.
    void start(const std::string &base = "/tmp")
    {
        r_.reset(new plat_test::temp_root(base.c_str()));
        node_ = r_->at("/devices/sim/disk@0:c,raw");
        srv_.reset(new test_server(node_, device));
        ASSERT_TRUE(srv_->ok());
        // The target is relative: two levels up from /dev/rdsk is the top of the temporary root,
        // so the link stays inside it.
        r_->link("/dev/rdsk/c1t0d0s2", "../../devices/sim/disk@0:c,raw");
        r_->on();
        h_ = plat_node_open("/dev/rdsk/c1t0d0s2", O_RDONLY);
        ASSERT_GE(h_, 0) << strerror(errno);
        ASSERT_EQ(plat_node_kind(h_), PLAT_NODE_SOCKET);
    }
    void TearDown() override
    {
        if (h_ >= 0)
            plat_node_close(h_);
        // The server goes before the root because its socket file lives in the root's tree.
        srv_.reset();
        r_.reset();
    }
    int run(cmd_buf &c) { return plat_uscsi(h_, &c.cmd); }

    std::unique_ptr<plat_test::temp_root> r_;
    std::unique_ptr<test_server> srv_;
    std::string node_;
    int h_ = -1;
};

TEST_F(PlatSocket, CommandsRoundTrip)
{
    start();
    cmd_buf inq(0x12, 96, PLAT_USCSI_READ, 9);
    ASSERT_EQ(run(inq), 0);
    EXPECT_EQ(srv_->last.direction, PLAT_WIRE_DIR_IN);
    EXPECT_EQ(srv_->last.din_len, 96u);
    EXPECT_EQ(srv_->last.timeout, 9u);
    EXPECT_EQ(srv_->last.cdblen, 6);
    EXPECT_EQ(inq.cmd.status, PLAT_STATUS_GOOD);
    EXPECT_EQ(inq.cmd.resid, 60u);
    EXPECT_EQ(inq.data[1], 0x20);
    // The 36 bytes received fill indexes 0 to 35, so index 36 must still hold the 0xEE from the
    // constructor.
    EXPECT_EQ(inq.data[36], 0xEE) << "nothing written past the data that came";

    cmd_buf wb(0x3B, 5, 0);
    for (int i = 0; i < 5; ++i)
        wb.data[i] = static_cast<uint8_t>(0x10 + i);
    ASSERT_EQ(run(wb), 0);
    EXPECT_EQ(srv_->last.direction, PLAT_WIRE_DIR_OUT);
    EXPECT_EQ(srv_->last.cdblen, 10);
    EXPECT_EQ(srv_->last_dout, bytes({0x10, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(wb.cmd.resid, 0u);

    cmd_buf tur(0x00, 0, 0, 0);
    ASSERT_EQ(run(tur), 0);
    EXPECT_EQ(srv_->last.direction, PLAT_WIRE_DIR_NONE);
    // A time-out of 0 is replaced before sending, so the server sees the default in seconds.
    EXPECT_EQ(srv_->last.timeout, 120u);
    EXPECT_EQ(tur.cmd.status, PLAT_STATUS_CHECK_CONDITION);
    EXPECT_EQ(tur.cmd.rqstatus, 0);
    // The buffer here is 64 bytes and the sense 18, which leaves 46.
    EXPECT_EQ(tur.cmd.rqresid, 64 - 18);
    EXPECT_EQ(bytes(tur.sense, tur.sense + 18), k_sense);

    cmd_buf busy(0x01, 0, 0);
    ASSERT_EQ(run(busy), 0);
    EXPECT_EQ(busy.cmd.status, PLAT_STATUS_BUSY);
    // Four commands, two of them with a bad SCSI status, shared the connection made by the open.
    EXPECT_EQ(srv_->connections.load(), 1);
}

TEST_F(PlatSocket, FaultsAndMalformedRepliesFailWithoutCrashing)
{
    start();
    struct {
        uint8_t op;
        int err;
    } cases[] = {
        {0x02, ETIMEDOUT}, // the device reports a time-out
        {0x03, EPROTO},    // junk body
        {0x04, EPROTO},    // length over the limit
        {0x05, EPROTO},    // more data than asked for
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.op));
        cmd_buf bad(c.op, 16, PLAT_USCSI_READ);
        errno = 0;
        EXPECT_EQ(run(bad), -1);
        EXPECT_EQ(bad.cmd.err, c.err);
        EXPECT_EQ(errno, c.err);
        // The node is still usable (connected again after a protocol error).
        cmd_buf inq(0x12, 36, PLAT_USCSI_READ);
        // A normal command after every fault shows that no leftover bytes of the bad reply are
        // taken for the next one.
        ASSERT_EQ(run(inq), 0);
        EXPECT_EQ(inq.cmd.resid, 0u);
    }
    // Three of the four rows are protocol errors, so 1 + 3. The time-out reported by the device
    // came in a valid reply and keeps its connection.
    EXPECT_EQ(srv_->connections.load(), 4) << "one first connection and one after each protocol error";

    // The time-out is 1 second, to keep the wait for an answer that never comes short.
    cmd_buf silent(0x06, 0, 0, 1);
    errno = 0;
    EXPECT_EQ(run(silent), -1);
    EXPECT_EQ(silent.cmd.err, ETIMEDOUT);
}

TEST_F(PlatSocket, LongSocketPathsConnectThroughTheirDirectory)
{
    // The base alone is 15 + 100 = 115 characters, more than the 108 bytes of sun_path, so the
    // full path cannot be put in a socket address.
    std::string base = "/tmp/plat-long-" + std::string(100, 'd');
    std::filesystem::create_directories(base);
    start(base);
    ASSERT_GT(node_.size(), 108u);
    cmd_buf inq(0x12, 36, PLAT_USCSI_READ);
    EXPECT_EQ(run(inq), 0);
    // Called by hand so that the server and root are gone before their base directory is removed.
    TearDown();
    // The framework calls TearDown again after the test. With -1 here the handle is not closed
    // twice, and the emptied pointers make the other steps do nothing.
    h_ = -1;
    std::filesystem::remove_all(base);
}

TEST_F(PlatSocket, MalformedRequestsAreRefusedByTheServer)
{
    start();
    // A plain socket is used to get a CDB length of 0 onto the wire just as request_body builds
    // it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    // Strictly less, which leaves room for the terminating zero copied below.
    ASSERT_LT(node_.size(), sizeof sa.sun_path);
    memcpy(sa.sun_path, node_.c_str(), node_.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    bytes body = request_body(1, 0, 0, 36, 0); // CDB length 0
    ASSERT_EQ(plat_wire_write_frame(fd, body.data(), body.size(), 1000), 0);
    uint8_t *rb = nullptr;
    size_t rl = 0;
    EXPECT_EQ(plat_wire_read_frame(fd, &rb, &rl, 2000), 1) << "the server closes the connection";
    close(fd);
    // The server counts the refusal before it closes the connection, so once the end of stream has
    // been seen the count is final.
    EXPECT_EQ(srv_->refused.load(), 1);
    cmd_buf inq(0x12, 36, PLAT_USCSI_READ);
    EXPECT_EQ(run(inq), 0) << "other connections are unaffected";
}

TEST(PlatSocketOpen, NobodyListening)
{
    plat_test::temp_root r;
    int s = plat_test::listen_unix(r.at("/devices/dead:c,raw"));
    ASSERT_GE(s, 0);
    close(s); // the socket file stays, nobody accepts
    r.on();
    errno = 0;
    EXPECT_EQ(plat_node_open("/devices/dead:c,raw", O_RDONLY), -1);
    // The refused connection is reported by the open itself, and as ENXIO, the same error as for a
    // path that is no device.
    EXPECT_EQ(errno, ENXIO);
}

} // namespace
