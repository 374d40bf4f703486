// ipc_msg_test.cpp - IPC messages against an independent raw peer (python:
// socket, struct, hmac): header layout and byte order, signing and its
// sequence check, and what a receive does with a hostile or broken sender.
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ipc_test_util.h"
#include "opbipc_int.h"
#include "qem/qem_ipc.h"
#include "qem/qem_mem.h"
#include "qem_int.h"

namespace {

using ipctest::Kind;
using ipctest::Pair;
using ipctest::run_peer;

// Plain fixture; what the tests below use from it directly is root(), the directory in which the
// trace tests put their log files.
class IpcMessages : public ipctest::RootedTest {};

// Nothing arrived at fd (within a short look).
bool nothing_pending(int fd)
{
    // The 50 is in milliseconds. Only a result of 0, the time running out, counts as nothing
    // pending: data, a closed peer or a failing poll all give false.
    struct pollfd pf = {fd, POLLIN, 0};
    return ::poll(&pf, 1, 50) == 0;
}

TEST_F(IpcMessages, HeaderLayoutAndByteOrderPerConnectionKind)
{
    // Each row ties a connection kind to the byte order the peer is told to use and to the first
    // four bytes it must see. The word 0x69706361 stored low byte first is 61 63 70 69, and high
    // byte first 69 70 63 61, so the "host" rows hold on a little-endian machine.
    struct Case {
        Kind kind;
        const char *order;
        const char *magic_bytes;
    } cases[] = {
        {Kind::kUds, "host", "61637069"},     // host order on a little-endian host
        {Kind::kTcpPort, "net", "69706361"},  // TCP by named port: network order
        {Kind::kAnon, "host", "61637069"},    // port taken from a port-number file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order + std::string(" ") + c.magic_bytes);
        Pair p;
        ipctest::make_pair(c.kind, &p);
        if (HasFatalFailure())
            return;
        char seg0[] = "hello";
        unsigned char seg1[3] = {0x00, 0xff, 0x10};
        // Zeroing the whole structure matters here and below, since a send reads every described
        // slot and a receive takes a null pData with nLen 0 as a request to allocate.
        QEM_IPC_MSG m;
        std::memset(&m, 0, sizeof m);
        // Caller bits 0, 2..11, 24..31 travel; 0x2 and 12..23 are the layer's.
        m.flags = 0x80000001u | 0x2u | 0x1000u | 0x4000u | 0x00800000u | 0x4u;
        m.applId = 10000;
        m.funcId = 7;
        m.seqNum = 99;
        m.replyCode = 700001807;
        m.user1 = 1;
        m.user2 = -2;
        m.user3 = 3;
        m.user4 = 4;
        m.senderPid = 12345; // ignored: the sender's own pid goes out
        m.numSegs = 2;
        // The length 6 takes in the terminating zero, which is why the peer must report
        // 68656c6c6f00. The second segment holds 0x00 and 0xff to show that segments are counted
        // bytes and not strings.
        m.segs[0] = {seg0, 6, 0};
        m.segs[1] = {seg1, 3, 0};
        // The send finishes before the peer starts reading, so the whole message has to fit in the
        // socket buffer. The messages in these tests are kept small enough for that.
        ASSERT_EQ(qemIpcSendMsg(p.client, nullptr, &m), 0);
        auto recs = run_peer(p.server_fd, {std::string("recv:order=") + c.order});
        ASSERT_EQ(recs.size(), 1u);
        ipctest::Fields &f = recs[0];
        // Bit 0x2 on the wire follows the sender's effective user and not the caller's flag. Of
        // the flags set above, 0x80000001 and 0x4 survive, giving 0x80000005; running as root adds
        // 0x2 and gives 0x80000007, while 0x1000, 0x4000 and 0x00800000 are dropped in both cases.
        const bool root = ::geteuid() == 0;
        EXPECT_EQ(f["magic_bytes"], c.magic_bytes);
        EXPECT_EQ(f["magic"], "0x69706361");
        EXPECT_EQ(f["flags"], root ? "0x80000007" : "0x80000005");
        EXPECT_EQ(f["appl"], "10000");
        EXPECT_EQ(f["func"], "7");
        EXPECT_EQ(f["seq"], "99");
        EXPECT_EQ(f["reply"], "700001807");
        EXPECT_EQ(f["u1"], "1");
        // The peer reads the field as unsigned, so -2 arrives as 2^32 - 2 = 4294967294.
        EXPECT_EQ(f["u2"], "4294967294");
        EXPECT_EQ(f["u3"], "3");
        EXPECT_EQ(f["u4"], "4");
        EXPECT_EQ(f["pid"], std::to_string(::getpid()));
        EXPECT_EQ(f["zeros_ok"], "1");
        EXPECT_EQ(f["nsegs"], "2");
        EXPECT_EQ(f["segs"], "68656c6c6f00/00ff10");
        EXPECT_EQ(f["signed"], "0");
        EXPECT_EQ(f["pending"], "0");

        // And back: the peer's message in the same order decodes field by field.
        ASSERT_TRUE(run_peer(p.server_fd, {std::string("send:order=") + c.order +
                                           ",flags=0x01000001,appl=10001,func=3,seq=0x7fffffff,reply=700001803,"
                                           "u1=11,u2=0xffffffff,u3=13,u4=14,segs=616263"})
                        .empty());
        QEM_IPC_MSG r;
        std::memset(&r, 0, sizeof r);
        // On the way in, numSegs is the number of slots offered to the receive. The slot is left
        // empty, so the layer has to allocate the buffer itself.
        r.numSegs = 1;
        ASSERT_EQ(qemIpcRecvMsg(p.client, 5, &r), 0);
        EXPECT_EQ(r.flags, 0x01000001u);
        EXPECT_EQ(r.applId, 10001);
        EXPECT_EQ(r.funcId, 3);
        EXPECT_EQ(r.seqNum, 0x7fffffff);
        EXPECT_EQ(r.replyCode, 700001803);
        EXPECT_EQ(r.user1, 11);
        // The reverse of the unsigned reading above: 0xffffffff from the peer comes back as -1 in
        // the signed field.
        EXPECT_EQ(r.user2, -1);
        EXPECT_EQ(r.user3, 13);
        EXPECT_EQ(r.user4, 14);
        // The send request names no pid, so 4242 is the peer's own default. It differs from the
        // real process ids, which shows the value is taken from the header.
        EXPECT_EQ(r.senderPid, 4242);
        ASSERT_EQ(r.numSegs, 1);
        EXPECT_EQ(r.segs[0].nRecvLen, 3);
        // Bit i of allocMask says that slot i was allocated by the receive and must be given back
        // through qemIpcFreeMsgMemory, which also nulls the pointer, as checked below.
        EXPECT_EQ(r.allocMask, 1u);
        EXPECT_EQ(std::memcmp(r.segs[0].pData, "abc", 3), 0);
        EXPECT_EQ(qemIpcFreeMsgMemory(&r), 0);
        EXPECT_EQ(r.segs[0].pData, nullptr);
    }
}

TEST_F(IpcMessages, BareHeadersAndSendRefusals)
{
    Pair p;
    ipctest::make_pair(Kind::kUds, &p);
    if (HasFatalFailure())
        return;
    QEM_IPC_MSG m;
    std::memset(&m, 0, sizeof m);
    ASSERT_EQ(qemIpcSendMsg(p.client, nullptr, &m), 0);
    auto recs = run_peer(p.server_fd, {"recv:order=host"});
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["nsegs"], "0"); // exactly 112 bytes: nothing after the header
    EXPECT_EQ(recs[0]["pending"], "0");

    char buf[8] = "x";
    // Each row breaks one thing: a count of six, a zero length in slot 1, or a negative count. The
    // loop below gives every slot a good buffer and a length of 1 first, so that nothing else can
    // cause the refusal.
    struct Bad {
        int numSegs;
        int32_t len1;
    } bad[] = {{6, 1}, {2, 0}, {-1, 1}};
    for (const Bad &b : bad) {
        QEM_IPC_MSG x;
        std::memset(&x, 0, sizeof x);
        x.numSegs = b.numSegs;
        for (auto &s : x.segs)
            s = {buf, 1, 0};
        x.segs[1].nLen = b.len1;
        EXPECT_EQ(qemIpcSendMsg(p.client, nullptr, &x), QEM_IPC_E_INVALID_ARG) << b.numSegs << "/" << b.len1;
    }
    // The check has to come before any write. A header sent ahead of a refused segment would leave
    // the peer waiting for bytes that never come, and the connection out of step for the next
    // message.
    EXPECT_TRUE(nothing_pending(p.server_fd)); // nothing was written

    // An all-zero structure is not a connection, although the pointer to it is valid. The message
    // m is a good one, so the handle alone causes the error, and the receive must report that
    // rather than a time-out.
    QEM_IPC_CONN bogus;
    std::memset(&bogus, 0, sizeof bogus);
    EXPECT_EQ(qemIpcSendMsg(&bogus, nullptr, &m), QEM_IPC_E_BAD_HANDLE);
    EXPECT_EQ(qemIpcRecvMsg(&bogus, 0, &m), QEM_IPC_E_BAD_HANDLE);
    EXPECT_EQ(qemIpcSendMsg(nullptr, nullptr, &m), QEM_IPC_E_BAD_HANDLE);
}

TEST_F(IpcMessages, SignedSendsCarryTheConnectionsSequenceAndAVerifiableDigest)
{
    Pair p;
    ipctest::make_pair(Kind::kTcpPort, &p);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(qemIpcConnConfig(QEM_IPC_CONFIG_SIGN, "s3cret", nullptr, p.client), 0);
    char seg[] = "payload";
    // The caller asks for sequence number 77 each time, but a signing connection puts in its own
    // count, so the peer must see 0, 1 and 2. Varying the segments from none to two covers the
    // digest over a bare header as well as over data.
    for (int i = 0; i < 3; ++i) {
        QEM_IPC_MSG m;
        std::memset(&m, 0, sizeof m);
        m.seqNum = 77;
        m.applId = 5;
        m.numSegs = i; // 0, 1, 2 segments
        for (int s = 0; s < i; ++s)
            m.segs[s] = {seg, 7, 0};
        ASSERT_EQ(qemIpcSendMsg(p.client, nullptr, &m), 0);
    }
    auto recs = run_peer(p.server_fd, {"recv:order=net,password=s3cret", "recv:order=net,password=s3cret",
                                       "recv:order=net,password=s3cret"});
    ASSERT_EQ(recs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recs[i]["seq"], std::to_string(i));
        EXPECT_EQ(recs[i]["signed"], "1");
        EXPECT_EQ(recs[i]["sig_ok"], "1");
        // Bit 0x1000 is the layer's mark for a signed message, the same bit that is stripped when
        // a caller sets it on an unsigned send.
        EXPECT_EQ(std::stoul(recs[i]["flags"], nullptr, 16) & 0x1000u, 0x1000u);
    }
    EXPECT_EQ(recs[2]["pending"], "0"); // the bare one was 164 bytes

    // Without signing configured: no flag, no block.
    EXPECT_EQ(qemIpcConnConfig(0, nullptr, nullptr, p.client), 0);
    // Signing without a password is an argument error, whereas turning it off, as in the call
    // above, needs none.
    EXPECT_EQ(qemIpcConnConfig(QEM_IPC_CONFIG_SIGN, nullptr, nullptr, p.client), QEM_IPC_E_INVALID_ARG);
}

TEST_F(IpcMessages, ReceivedSequenceGapsAreMarkedAndUnsignedOnesRefusedOnceSigningStarted)
{
    Pair p;
    ipctest::make_pair(Kind::kUds, &p);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(qemIpcConnConfig(QEM_IPC_CONFIG_SIGN, "pw", nullptr, p.client), 0);
    // All six messages are queued in the socket before the first receive, so the loop below reads
    // them back in this order on one connection and the sequence state carries over from one to
    // the next.
    run_peer(p.server_fd, {"send:order=host,appl=1", // unsigned before any signed: accepted
                           "send:order=host,password=pw,seq=0,appl=2,segs=0102",
                           "send:order=host,password=pw,seq=1,appl=3", "send:order=host,password=pw,seq=3,appl=4",
                           "send:order=host,password=pw,seq=4,appl=5", "send:order=host,appl=6"});
    // After 0 and 1 the receiver expects 2, so 3 is delivered but marked. It then expects 4, so
    // the next message is clean again: one gap marks one message and not all that follow. The last
    // one is unsigned after signed ones and is refused.
    struct Want {
        int rc;
        int appl;
        bool out_of_seq;
    } want[] = {{0, 1, false}, {0, 2, false}, {0, 3, false}, {0, 4, true}, {0, 5, false},
                {QEM_IPC_E_DIGEST, 6, false}};
    for (const Want &w : want) {
        QEM_IPC_MSG r;
        std::memset(&r, 0, sizeof r);
        r.numSegs = 1;
        EXPECT_EQ(qemIpcRecvMsg(p.client, 5, &r), w.rc) << w.appl;
        // This holds for the refused message too: its header fields are filled in although the
        // call returns QEM_IPC_E_DIGEST, so a caller must go by the return code and not by the
        // contents.
        EXPECT_EQ(r.applId, w.appl);
        if (w.rc == 0) {
            EXPECT_EQ((r.flags & QEM_IPC_MSG_OUT_OF_SEQ) != 0, w.out_of_seq) << w.appl;
        }
        // Only the message with appl=2 carries a segment, so it alone may leave an allocated slot.
        EXPECT_EQ(r.allocMask, w.appl == 2 ? 1u : 0u) << w.appl;
        qemIpcFreeMsgMemory(&r);
    }
}

TEST_F(IpcMessages, TamperedOrWronglyKeyedMessagesAreRefused)
{
    // The first row alters a correctly keyed message, the second signs with another password, and
    // the third is the control that shows the same message passes when neither is wrong.
    struct Case {
        const char *op;
        int rc;
    } cases[] = {
        {"send:order=host,password=pw,segs=41424344,tamper=1", QEM_IPC_E_DIGEST},
        {"send:order=host,password=other,segs=41424344", QEM_IPC_E_DIGEST},
        {"send:order=host,password=pw,segs=41424344", 0},
    };
    for (const Case &c : cases) {
        // A new pair for each row, so that sequence state or leftover bytes from a refused message
        // cannot decide the next result.
        Pair p;
        ipctest::make_pair(Kind::kUds, &p);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(qemIpcConnConfig(QEM_IPC_CONFIG_SIGN, "pw", nullptr, p.client), 0);
        run_peer(p.server_fd, {c.op});
        QEM_IPC_MSG r;
        std::memset(&r, 0, sizeof r);
        r.numSegs = 1;
        EXPECT_EQ(qemIpcRecvMsg(p.client, 5, &r), c.rc) << c.op;
        qemIpcFreeMsgMemory(&r);
    }
    // A connection that does not sign reads a signed message and drops the block.
    Pair p;
    ipctest::make_pair(Kind::kUds, &p);
    if (HasFatalFailure())
        return;
    run_peer(p.server_fd, {"send:order=host,password=pw,segs=41424344"});
    QEM_IPC_MSG r;
    std::memset(&r, 0, sizeof r);
    r.numSegs = 1;
    ASSERT_EQ(qemIpcRecvMsg(p.client, 5, &r), 0);
    // The length covers the four data bytes alone; the signature block is not counted as part of
    // the segment.
    EXPECT_EQ(r.segs[0].nRecvLen, 4);
    EXPECT_EQ(std::memcmp(r.segs[0].pData, "ABCD", 4), 0);
    qemIpcFreeMsgMemory(&r);
}

TEST_F(IpcMessages, ReceiveFailuresOfTheSendersMaking)
{
    // A header whose magic word is wrong.
    std::string bad_magic(224, '0');
    // In the op strings, segs gives the bytes really sent and lens the lengths the header claims,
    // so segs=01,lens=5 promises five bytes and delivers one. The 600 hex digits make 300 bytes
    // against a capacity of 200, and the bad magic row is 224 digits, a full 112-byte header, so
    // the receive is not left waiting for more of it.
    struct Case {
        const char *what;
        std::string op;
        int slots;
        int32_t cap0; // 0: allocated by the receive
        int rc;
    } cases[] = {
        {"two segments into one slot", "send:order=host,segs=01/02", 1, 0, QEM_IPC_E_TOO_MANY_SEGS},
        {"300 bytes into 200", "send:order=host,segs=" + std::string(600, 'a'), 1, 200, QEM_IPC_E_SEG_OVERFLOW},
        {"bad magic", "raw:hex=" + bad_magic, 1, 0, QEM_IPC_E_CORRUPT},
        // Lengths are unsigned: 4 GB, or one byte past the allocator's limit,
        // is refused before anything is read into it.
        {"4 GB segment", "send:order=host,lens=0xffffffff", 1, 0, QEM_IPC_E_NO_MEMORY},
        {"256 MB + 1", "send:order=host,lens=268435457", 1, 0, QEM_IPC_E_NO_MEMORY},
        {"second of 2 GB", "send:order=host,segs=01,lens=1/0x80000000", 2, 0, QEM_IPC_E_NO_MEMORY},
        {"peer closes in a segment", "send:order=host,segs=01,lens=5", 1, 0, QEM_IPC_E_DROPPED},
    };
    for (const Case &c : cases) {
        Pair p;
        ipctest::make_pair(Kind::kUds, &p);
        if (HasFatalFailure())
            return;
        run_peer(p.server_fd, {c.op});
        // Closing the sending end turns the missing four bytes into a dropped connection; with the
        // end left open the receive would wait until the stall limit instead. The descriptor is
        // set to -1 because its number is no longer valid.
        if (c.rc == QEM_IPC_E_DROPPED) {
            qemIpcConnRelease(&p.server);
            p.server_fd = -1;
        }
        char buf[200];
        QEM_IPC_MSG r;
        std::memset(&r, 0, sizeof r);
        r.numSegs = c.slots;
        if (c.cap0 != 0)
            r.segs[0] = {buf, c.cap0, 0};
        EXPECT_EQ(qemIpcRecvMsg(p.client, 5, &r), c.rc) << c.what;
        EXPECT_EQ(r.allocMask, 0u) << c.what; // whatever was allocated is released
        // In the row with a caller's buffer the pointer is the caller's own, so a null is expected
        // only where the receive was to allocate.
        if (c.cap0 == 0) {
            EXPECT_EQ(r.segs[0].pData, nullptr) << c.what;
        }
    }
}

TEST_F(IpcMessages, AStallAfterTheFirstByteEndsAfterTheInactivityLimit)
{
    // One second keeps the test short. The returned value is kept because the setting outlives
    // this test and has to be put back.
    int was = iqemIpcSetStallLimit(1);
    struct Case {
        const char *what;
        std::string op;
    } cases[] = {
        {"one byte of the header", "raw:hex=61"},
        {"header, then half a segment", "send:order=host,segs=0102,lens=4"},
    };
    for (const Case &c : cases) {
        Pair p;
        ipctest::make_pair(Kind::kUds, &p);
        // This leaves the loop rather than the test, so that the stall limit is still restored
        // below.
        if (HasFatalFailure())
            break;
        run_peer(p.server_fd, {c.op});
        QEM_IPC_MSG r;
        std::memset(&r, 0, sizeof r);
        r.numSegs = 1;
        // No limit on the wait for the first byte; the stall is cut all the same.
        EXPECT_EQ(qemIpcRecvMsg(p.client, -1, &r), QEM_IPC_E_TIMEOUT) << c.what;
        EXPECT_EQ(r.allocMask, 0u);
    }
    iqemIpcSetStallLimit(was);
    // Reads the setting back: the one-second limit must not leak into later tests.
    EXPECT_EQ(iqemIpcSetStallLimit(0), qemipc::kDefaultStallLimitSecs);

    // Nothing at all within the caller's time-out.
    Pair p;
    ipctest::make_pair(Kind::kUds, &p);
    if (HasFatalFailure())
        return;
    QEM_IPC_MSG r;
    std::memset(&r, 0, sizeof r);
    // With a time-out of 0 and an idle connection the receive gives up at the first byte, a
    // different path from the stall above but with the same error code.
    EXPECT_EQ(qemIpcRecvMsg(p.client, 0, &r), QEM_IPC_E_TIMEOUT);
}

TEST_F(IpcMessages, RawTransfersCountWhatArrived)
{
    Pair p;
    ipctest::make_pair(Kind::kUds, &p);
    if (HasFatalFailure())
        return;
    // Raw sends add no header: the peer's end reads exactly the eight bytes with a plain recv.
    ASSERT_EQ(qemIpcSendRaw(p.client, "rawbytes", 8), 0);
    char got[16] = {};
    ASSERT_EQ(::recv(p.server_fd, got, 8, MSG_WAITALL), 8);
    EXPECT_STREQ(got, "rawbytes");
    ASSERT_EQ(::send(p.server_fd, "xyz", 3, 0), 3);
    qemIpcConnRelease(&p.server);
    p.server_fd = -1;
    char buf[8] = {};
    // Starting from -1 shows that the count is written even when the call fails. Five bytes are
    // asked for and three arrive before the close, so the result is QEM_IPC_E_DROPPED with n = 3,
    // and the three bytes are in the buffer.
    int n = -1;
    EXPECT_EQ(qemIpcRecvRaw(p.client, buf, 5, 5, &n), QEM_IPC_E_DROPPED);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(buf, "xyz");
    QEM_SOCKET_CB *sock = nullptr;
    EXPECT_EQ(qemIpcExtractSock(p.client, &sock), 0);
    // The call hands out the connection's own socket pointer and leaves it in place in pSock, even
    // after the peer has gone.
    EXPECT_EQ(sock, p.client->pSock);
}

// Used on trace text so that the searches do not depend on the case of its hex digits. The cast to
// unsigned char is needed because tolower is undefined for negative values, which a plain char can
// hold.
std::string lower(std::string s)
{
    for (char &ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string hex_of(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that b >> 4 stays within 0 to 15. With a signed char, a
    // byte such as 0xf8 would give a negative index.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// At debug2 the layer dumps each header as it is on the wire and the first
// 128 bytes of each segment, both ways; the peer's own reading of the bytes
// is the reference.
TEST_F(IpcMessages, Debug2DumpsHeadersAndTheStartOfEachSegment)
{
    Pair p;
    ipctest::make_pair(Kind::kTcpPort, &p);
    ASSERT_FALSE(HasFatalFailure());
    const std::string trace = root() + "/trace.log";
    iqemTraceSetup("error all; debug2 ipc", trace.c_str());

    std::string small = "hello";
    std::string big;
    // Steps of 7 modulo 256 do not repeat within 200 bytes, so every byte differs (01, 08, 0f and
    // so on). A match on a long run can therefore come only from the right place in the segment.
    for (int i = 0; i < 200; ++i)
        big += static_cast<char>(i * 7 + 1);
    QEM_IPC_MSG m;
    std::memset(&m, 0, sizeof m);
    m.applId = 10000;
    m.funcId = 5;
    m.numSegs = 2;
    m.segs[0] = {&small[0], static_cast<int32_t>(small.size()), 0};
    m.segs[1] = {&big[0], static_cast<int32_t>(big.size()), 0};
    ASSERT_EQ(qemIpcSendMsg(p.client, nullptr, &m), 0);
    auto recs = run_peer(p.server_fd, {"recv:order=net"});
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0]["segs"], hex_of(small) + "/" + hex_of(big));

    // Back from the peer: a segment of 130 bytes.
    const std::string back = big.substr(50, 130);
    ASSERT_TRUE(run_peer(p.server_fd, {"send:order=net,appl=10001,func=6,segs=" + hex_of(back)}).empty());
    QEM_IPC_MSG r;
    std::memset(&r, 0, sizeof r);
    r.numSegs = 1;
    ASSERT_EQ(qemIpcRecvMsg(p.client, 5, &r), 0);
    EXPECT_EQ(qemIpcFreeMsgMemory(&r), 0);
    iqemTraceSetup(nullptr, nullptr);

    const std::string text = lower(ipctest::read_file_text(trace));
    EXPECT_NE(text.find(recs[0]["header"]), std::string::npos) << "the sent header as the peer read it";
    EXPECT_NE(text.find(hex_of(small)), std::string::npos);
    EXPECT_NE(text.find(hex_of(big.substr(0, 128))), std::string::npos);
    // Byte 129 is the first that must be missing. Together with the search above, this fixes the
    // limit at exactly 128.
    EXPECT_EQ(text.find(hex_of(big.substr(0, 129))), std::string::npos) << "never more than 128 bytes";
    EXPECT_NE(text.find(hex_of(back.substr(0, 128))), std::string::npos);
    EXPECT_EQ(text.find(hex_of(back.substr(0, 129))), std::string::npos);
    // The received header as it came: network order, the magic's bytes first.
    const size_t in = text.find("header received");
    ASSERT_NE(in, std::string::npos) << text;
    // Takes the eight hex digits after the first ": " that follows the label, the first four bytes
    // of the dump. The label is searched in lower case because the whole text was lowered.
    EXPECT_EQ(text.substr(text.find(": ", in) + 2, 8), "69706361");

    // Below debug2 nothing of the kind is written.
    const std::string quiet = root() + "/quiet.log";
    // A second file is used because the first already holds the dump of this same message, which
    // would make the search below fail.
    iqemTraceSetup("debug ipc", quiet.c_str());
    ASSERT_EQ(qemIpcSendMsg(p.client, nullptr, &m), 0);
    ASSERT_EQ(run_peer(p.server_fd, {"recv:order=net"}).size(), 1u);
    iqemTraceSetup(nullptr, nullptr);
    EXPECT_EQ(lower(ipctest::read_file_text(quiet)).find(hex_of(small)), std::string::npos);
}

TEST(IpcTexts, CodesAndTexts)
{
    struct {
        int n;
        const char *text;
    } cases[] = {
        {0, "No error"},
        {5, "Read or accept call timed out"},
        {15, "Unable to create IPC data directory: /var/zelapi/ipc"},
        {21, "Security digest on received message (qemIpcRecvMsg) is incorrect"},
        {800, "Application Id not recognized"},
        {808, "Last reply"},
    };
    // The argument is the short number, not the full return code; the full code is 700001000 more.
    for (const auto &c : cases)
        EXPECT_STREQ(qemIpcErrorToStr(c.n), c.text) << c.n;
    // These values sit just outside the two ranges sampled above, 0 to 21 and 800 to 808, plus one
    // further off. An unknown number gives a null pointer, so callers must check before printing.
    for (int n : {-1, 22, 799, 809, 900})
        EXPECT_EQ(qemIpcErrorToStr(n), nullptr) << n;
}

TEST(IpcFree, MasksAboveBitSevenAreRefused)
{
    QEM_IPC_MSG m;
    std::memset(&m, 0, sizeof m);
    // Bit 8 is the first one refused. All the pointers are null, so the error comes from the mask
    // itself and not from a segment.
    m.allocMask = 0x100;
    EXPECT_EQ(qemIpcFreeMsgMemory(&m), QEM_IPC_E_INVALID_ARG);
    EXPECT_EQ(qemIpcFreeMsgMemory(nullptr), QEM_IPC_E_INVALID_ARG);
    // Bits 0 and 1 are set but slot 1 has no buffer. A null pointer under a set bit is passed over
    // and does not count as corrupt.
    m.allocMask = 0x3;
    m.segs[0].pData = QEM_MALLOC(10, 155, 0);
    EXPECT_EQ(qemIpcFreeMsgMemory(&m), 0); // slot 1 null: skipped
    EXPECT_EQ(m.segs[0].pData, nullptr);
}

// A segment the allocator does not know (a caller's own buffer, or one freed
// already) is refused with its trace line, and no segment of the message is
// freed, where the allocator's free would end the process.
TEST_F(IpcMessages, FreeRefusesASegmentTheAllocatorDoesNotKnow)
{
    const std::string trace = root() + "/trace.log";
    iqemTraceSetup("error ipc", trace.c_str());
    char own[16];
    // The kept segments are made first, so that none can take the freed block's address.
    void *kept_blocks[2] = {QEM_MALLOC(10, 155, 0), QEM_MALLOC(10, 155, 0)};
    void *freed = QEM_MALLOC(8, 155, 0);
    QEM_FREE(freed);
    // One address the allocator never gave out and one it has taken back. The freed pointer is
    // used from here on only as an address and is never read through.
    void *foreign_blocks[2] = {own, freed};
    for (int k = 0; k < 2; ++k) {
        void *kept = kept_blocks[k];
        void *foreign = foreign_blocks[k];
        QEM_IPC_MSG m;
        std::memset(&m, 0, sizeof m);
        m.segs[0].pData = kept;
        m.segs[2].pData = foreign;
        // Slots 0 and 2, with the good segment first. An implementation that freed while it
        // checked would already have released slot 0 on reaching slot 2, so all the segments must
        // be checked before the first is freed.
        m.allocMask = 0x5;
        EXPECT_EQ(qemIpcFreeMsgMemory(&m), QEM_IPC_E_FREE_CORRUPT);
        EXPECT_EQ(m.segs[0].pData, kept);
        // The refused call leaves the message as it was, mask included, so the caller still owns
        // the good segment and can free it.
        EXPECT_EQ(m.allocMask, 0x5u);
        EXPECT_EQ(iqemMemIsTracked(kept), 1);
        // Clearing bit 2 takes the foreign pointer out of the message's charge. It is still in
        // slot 2, but a slot whose bit is clear is not looked at, so the call now succeeds and
        // frees slot 0.
        m.allocMask = 0x1;
        EXPECT_EQ(qemIpcFreeMsgMemory(&m), 0);
        EXPECT_EQ(iqemMemIsTracked(kept), 0);
    }
    iqemTraceSetup(nullptr, nullptr);
    const std::string text = ipctest::read_file_text(trace);
    char own_line[64], freed_line[64];
    // Formatting the addresses with %p here lets the test look for the exact address in each line,
    // so one trace line cannot stand for both cases.
    std::snprintf(own_line, sizeof own_line, "IPC segment being freed is corrupt [%p]", static_cast<void *>(own));
    std::snprintf(freed_line, sizeof freed_line, "IPC segment being freed is corrupt [%p]", freed);
    EXPECT_NE(text.find(own_line), std::string::npos) << text;
    EXPECT_NE(text.find(freed_line), std::string::npos) << text;
    EXPECT_STREQ(qemIpcErrorToStr(QEM_IPC_E_FREE_CORRUPT - 700001000),
                 "Segment being freed by qemIpcFreeMsgMemory() is corrupt (or already freed)");
}

} // namespace
