// hostsim end to end: the program serves small.json, plat talks to its
// sockets, and the answers match the in-process models of the same host.
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host_desc.h"
#include "plat/plat.h"
#include "sim_test_util.h"

using simtest::hex;
using simtest::inquiry_cdb;

namespace {

/* One hostsim child, started on a host file in a fresh root and stopped by its pid. */
class Hostsim {
public:
    // dir stays empty until start has made its directory, and the destructor removes nothing while
    // it is empty. ready_line keeps whatever the child printed, so a failed start can show it in
    // the test message.
    std::string dir, root, log, ready_line;
    // Positive while there is a child still to be reaped. stop sets it back to -1 so that the
    // destructor does not signal a process number that may belong to something else by then.
    pid_t pid = -1;

    bool start(const std::string &host)
    {
        char tmpl[] = "/tmp/hostsim-e2e-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        root = dir + "/root";
        log = dir + "/cdb.log";
        int p[2];
        if (pipe(p) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            // The pipe becomes the child's standard output. Closing both original descriptors
            // leaves descriptor 1 as the child's sole hold on the pipe, so the parent sees end of
            // file once the child is gone.
            dup2(p[1], 1);
            close(p[0]);
            close(p[1]);
            execl(HOSTSIM_PATH, "hostsim", "--root", root.c_str(), "--cdb-log", log.c_str(), "--ready-file",
                  (dir + "/ready").c_str(), host.c_str(), static_cast<char *>(nullptr));
            // Reached when execl fails. _exit skips the exit handlers and the stdio buffers copied
            // from the test process, and the closing pipe gives the parent an empty ready line.
            _exit(127);
        }
        // The parent's own write end has to go before the read loop, or a child that exits early
        // would not produce end of file.
        close(p[1]);
        /* the ready line, or end of file when hostsim gave up */
        struct pollfd pf = {p[0], POLLIN, 0};
        char buf[512];
        size_t n = 0;
        // The 30 seconds bound one wait, not the whole loop. One byte of buf is held back for the
        // terminator written after the loop.
        while (n < sizeof buf - 1 && poll(&pf, 1, 30000) == 1) {
            ssize_t r = read(p[0], buf + n, sizeof buf - 1 - n);
            if (r <= 0)
                break;
            n += static_cast<size_t>(r);
            // The line may arrive in pieces, so the search covers everything read so far and not
            // just the last piece.
            if (memchr(buf, '\n', n))
                break;
        }
        close(p[0]);
        buf[n] = 0;
        ready_line = buf;
        // 16 is the length of the prefix "hostsim: ready p". An empty or partial line fails the
        // comparison, and the child, if there is one, is left for the destructor.
        return ready_line.compare(0, 16, "hostsim: ready p") == 0;
    }

    /* SIGTERM and wait; the exit status, or -1. */
    int stop()
    {
        if (pid <= 0)
            return -1;
        kill(pid, SIGTERM);
        int st = 0;
        pid_t w = waitpid(pid, &st, 0);
        pid = -1;
        // A child killed by the signal itself counts as -1, so a result of 0 means that hostsim
        // handled SIGTERM and exited by its own choice.
        return w > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    ~Hostsim()
    {
        // Covers a failed start and a test that ended before calling stop. The child is reaped
        // before its directory is removed, so it can no longer write there.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) {
            std::string rm = "rm -rf '" + dir + "'";
            int rc = system(rm.c_str());
            (void)rc;
        }
    }
};

// The outcome of one send. rc is -2 when the node did not open, otherwise the result of
// plat_uscsi, with errno in err on failure. data is filled for a successful read alone. Callers
// look at data and not at cmd.bufaddr, because that buffer is local to send.
struct Answer {
    int rc = 0;
    int err = 0;
    plat_uscsi_cmd cmd{};
    std::vector<uint8_t> data;
    std::vector<uint8_t> sense;
};

// Opens the node, issues one command and closes it again, so consecutive calls share no
// connection. out matters when read is false; it is cut to buflen, or padded with zeros up to it.
Answer send(const std::string &path, const std::vector<uint8_t> &cdb, size_t buflen, bool read = true,
            std::vector<uint8_t> out = {})
{
    Answer a;
    int h = plat_node_open(path.c_str(), O_RDWR);
    if (h < 0) {
        a.rc = -2;
        a.err = errno;
        return a;
    }
    std::vector<uint8_t> buf(buflen, 0);
    if (!read)
        memcpy(buf.data(), out.data(), std::min(out.size(), buflen));
    a.sense.assign(64, 0);
    memcpy(a.cmd.cdb, cdb.data(), cdb.size());
    a.cmd.cdblen = static_cast<uint8_t>(cdb.size());
    a.cmd.flags = (read ? PLAT_USCSI_READ : PLAT_USCSI_WRITE) | PLAT_USCSI_RQENABLE;
    a.cmd.bufaddr = buflen ? buf.data() : nullptr;
    a.cmd.buflen = buflen;
    a.cmd.timeout = 5;
    a.cmd.rqbuf = a.sense.data();
    a.cmd.rqlen = 64;
    a.rc = plat_uscsi(h, &a.cmd);
    // errno is saved here because closing the node could overwrite it.
    a.err = a.rc == 0 ? 0 : errno;
    // The residual is the part of the buffer that was not transferred: with buflen 96 and resid
    // 10, data holds 86 bytes.
    if (a.rc == 0 && read)
        a.data.assign(buf.begin(), buf.begin() + static_cast<long>(buflen - a.cmd.resid));
    // Trims the sense the same way, so an 18-byte sense leaves rqresid at 46 and sense.size() at
    // 18. Tests can then check the size before they index.
    a.sense.resize(64 - a.cmd.rqresid);
    plat_node_close(h);
    return a;
}

// The tests of this fixture share one hostsim, so what one test does to a device is seen by the
// next. A fault that fires once is used up for the rest of the suite.
class HostsimE2E : public ::testing::Test {
protected:
    static Hostsim *hs;
    static void SetUpTestSuite()
    {
        hs = new Hostsim;
        ASSERT_TRUE(hs->start(SIM_HOSTS_DIR "/small.json")) << hs->ready_line;
        // The root is set before plat_reinit so that plain names such as /dev/rdsk/c1t0d0s0 lead
        // to hostsim's sockets. Teardown undoes this in the same order, variable first and then
        // plat_reinit.
        setenv("PLAT_HOST_ROOT", hs->root.c_str(), 1);
        plat_reinit();
    }
    static void TearDownTestSuite()
    {
        plat_detach_all_devices();
        unsetenv("PLAT_HOST_ROOT");
        plat_reinit();
        // Deleting the object kills the child and removes its root, so it comes after plat has
        // been turned away from that root.
        delete hs;
        hs = nullptr;
    }
};
Hostsim *HostsimE2E::hs = nullptr;

// READ CAPACITY (16): opcode 0x9E with service action 0x10. The allocation length is big-endian in
// bytes 10 to 13, so 32 becomes 00 00 00 20.
std::vector<uint8_t> rc16(uint32_t alloc)
{
    return {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(alloc >> 24), static_cast<uint8_t>(alloc >> 16),
            static_cast<uint8_t>(alloc >> 8), static_cast<uint8_t>(alloc), 0, 0};
}

TEST_F(HostsimE2E, SocketAnswersMatchTheInProcessModel)
{
    // dev points into desc, and the attached device uses a raw pointer to its model, so desc has
    // to live until the detach at the end of the loop body.
    hostsim::HostDesc desc = hostsim::load_host_file(SIM_HOSTS_DIR "/small.json");
    for (const char *name : {"disk", "big", "raw"}) {
        const hostsim::HostDevice *dev = nullptr;
        for (const hostsim::HostDevice &d : desc.devices)
            if (d.name == name)
                dev = &d;
        ASSERT_NE(dev, nullptr);
        const std::string local = std::string("/dev/rdsk/c99t0d0s2");
        ASSERT_EQ(plat_attach_device(local.c_str(), simcore::SimDevice::plat_fn, dev->model.get()), 0);
        struct Kind {
            const char *what;
            std::vector<uint8_t> cdb;
            // Buffer size, which may differ from the allocation length in the CDB. "inquiry 36"
            // offers 64 bytes for a 36-byte answer, so at least 28 must come back as residual on
            // both sides.
            size_t len;
        } kinds[] = {
            {"inquiry", inquiry_cdb(false, 0, 255), 255},
            {"inquiry 36", inquiry_cdb(false, 0, 36), 64},
            {"page 0", inquiry_cdb(true, 0x00, 255), 255},
            {"page 80", inquiry_cdb(true, 0x80, 255), 255},
            {"page 83", inquiry_cdb(true, 0x83, 255), 255},
            {"page c7", inquiry_cdb(true, 0xC7, 255), 255},
            {"read capacity 10", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
            {"read capacity 16", rc16(32), 32},
            {"mode sense geometry", {0x1A, 0, 0x04, 0, 255, 0}, 255},
            {"test unit ready", {0, 0, 0, 0, 0, 0}, 0},
            {"unknown opcode", {0xE7, 0, 0, 0, 0, 0}, 0},
            {"request sense", {0x03, 0, 0, 0, 18, 0}, 18},
        };
        // Both sides get the same commands in the same order. If a command leaves state behind,
        // such as the refused opcode just before request sense, the two still have to agree.
        for (const Kind &k : kinds) {
            Answer s = send(dev->paths[0].path, k.cdb, k.len);
            Answer m = send(local, k.cdb, k.len);
            // rc covers delivery of the command. A SCSI error such as the one for the unknown
            // opcode still has rc 0 and shows in the status compared below.
            ASSERT_EQ(s.rc, 0) << name << " " << k.what << ": " << strerror(s.err);
            ASSERT_EQ(m.rc, 0) << name << " " << k.what;
            EXPECT_EQ(s.cmd.status, m.cmd.status) << name << " " << k.what;
            EXPECT_EQ(s.cmd.resid, m.cmd.resid) << name << " " << k.what;
            EXPECT_EQ(hex(s.data), hex(m.data)) << name << " " << k.what;
            EXPECT_EQ(hex(s.sense), hex(m.sense)) << name << " " << k.what;
            EXPECT_EQ(s.cmd.rqstatus, m.cmd.rqstatus) << name << " " << k.what;
        }
        // The local name is reused for the next device, so it has to be free again before the next
        // pass.
        plat_detach_device(local.c_str());
    }
    // A few answers against the layouts themselves.
    Answer inq = send("/dev/rdsk/c1t0d0s0", inquiry_cdb(false, 0, 36), 36);
    ASSERT_EQ(inq.rc, 0);
    // Bytes 8 to 35 of standard INQUIRY data are vendor (8), product (16) and revision (4), padded
    // with spaces: 28 characters in total.
    EXPECT_EQ(std::string(inq.data.begin() + 8, inq.data.end()), "SEAGATE ST373307LSUN72G 0507");
    Answer big10 = send("/dev/rdsk/qrvglimm0c", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    // READ CAPACITY (10) has 32 bits for the last block address. All ones means that the disk is
    // too large for it and that the 16-byte form must be used. The second word is the block size,
    // 0x200 or 512.
    EXPECT_EQ(hex(big10.data), "ffffffff00000200");
    Answer big16 = send("/dev/rdsk/c2t5006048452A5B8CDd1s2", rc16(32), 32);
    // 24 hex digits are the first 12 bytes: an 8-byte last block address and a 4-byte block size.
    // A last address of 0x1ffffffff means 0x200000000 blocks, 4 TiB at 512 bytes.
    EXPECT_EQ(hex(big16.data).substr(0, 24), "00000001ffffffff00000200");
    Answer p83 = send("/dev/rdsk/qrvglimm0c", inquiry_cdb(true, 0x83, 255), 255);
    // The page length 0x14 is 20: a 4-byte descriptor header plus a 16-byte identifier. The
    // identifier is made of the 10 bytes given in hex and the six ASCII characters.
    EXPECT_EQ(hex(p83.data), "0083001401030010" "65a7c310000187900123" + hex({'Z', '2', 'A', 'B', 'C', 'D'}));
    Answer raw = send("/dev/global/rdsk/d4s2", inquiry_cdb(true, 0xC7, 255), 255);
    EXPECT_EQ(hex(raw.data), "00c70003010203");
}

TEST_F(HostsimE2E, FaultsComeBackThroughTheSocket)
{
    Answer chk = send("/dev/rdsk/c3t1d0s2", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(chk.rc, 0);
    // The device was reached and refused the command, so rc is 0 and the failure is in the status.
    // rqstatus 0 says that the sense data was fetched as well.
    EXPECT_EQ(chk.cmd.status, PLAT_STATUS_CHECK_CONDITION);
    EXPECT_EQ(chk.cmd.rqstatus, 0);
    ASSERT_EQ(chk.sense.size(), 18u);
    // The sense key is the low half of byte 2. Key 3 with additional code 0x11 is a medium error
    // on an unrecovered read, and resid 8 shows that no capacity data came along.
    EXPECT_EQ(chk.sense[2] & 0x0F, 0x03);
    EXPECT_EQ(chk.sense[12], 0x11);
    EXPECT_EQ(chk.cmd.resid, 8u);
    // the same unit answers INQUIRY normally
    EXPECT_EQ(send("/dev/rdsk/c3t1d0s2", inquiry_cdb(false, 0, 36), 36).cmd.status, 0);

    // The order of these two sends matters: the first takes the busy fault and the second finds it
    // gone. Another test that sends to this path earlier in the suite would break the pair.
    EXPECT_EQ(send("/dev/rdsk/c3t2d0s2", {0, 0, 0, 0, 0, 0}, 0).cmd.status, PLAT_STATUS_BUSY);
    EXPECT_EQ(send("/dev/rdsk/c3t2d0s2", {0, 0, 0, 0, 0, 0}, 0).cmd.status, PLAT_STATUS_GOOD); // one hit only
    EXPECT_EQ(send("/dev/rdsk/c3t3d0s2", {0, 0, 0, 0, 0, 0}, 0).cmd.status, PLAT_STATUS_RESERVATION_CONFLICT);

    Answer slow = send("/dev/rdsk/c3t4d0s2", inquiry_cdb(false, 0, 36), 36);
    // A timeout is a failure of the call and not a SCSI status, so it shows as rc -1, with
    // ETIMEDOUT in both errno and the command's own err field.
    EXPECT_EQ(slow.rc, -1);
    EXPECT_EQ(slow.err, ETIMEDOUT);
    EXPECT_EQ(slow.cmd.err, ETIMEDOUT);

    Answer shrt = send("/dev/rdsk/c3t5d0s2", inquiry_cdb(false, 0, 96), 96);
    ASSERT_EQ(shrt.rc, 0);
    EXPECT_EQ(shrt.cmd.status, 0);
    // A short transfer is still a good status; the residual is the one sign of it, 96 - 86 = 10.
    EXPECT_EQ(shrt.cmd.resid, 10u);
    EXPECT_EQ(shrt.data.size(), 86u);

    Answer mute = send("/dev/vx/rdmp/mute0", inquiry_cdb(false, 0, 36), 36);
    EXPECT_EQ(mute.rc, -1);
    EXPECT_NE(mute.err, 0);
    EXPECT_EQ(send("/dev/vx/rdmp/mute0", inquiry_cdb(false, 0, 36), 36).cmd.status, 0); // the fault was for one command

    // A gatekeeper with the default array model refuses buffer commands.
    Answer wb = send("/dev/rdsk/c2t5006048452A5B8CDd0s2", {0x3B, 0x01, 0x5D, 0, 0, 0, 0, 0, 8, 0}, 8, false,
                     {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(wb.rc, 0);
    EXPECT_EQ(wb.cmd.status, PLAT_STATUS_CHECK_CONDITION);
    ASSERT_GE(wb.sense.size(), 14u);
    // Key 5 with additional code 0x24 is an illegal request for an invalid field in the CDB. An
    // unsupported opcode would carry 0x20 instead.
    EXPECT_EQ(wb.sense[2] & 0x0F, 0x05);
    EXPECT_EQ(wb.sense[12], 0x24);
}

/* A raw connection to a node socket. */
int connect_node(const std::string &root, const std::string &node)
{
    std::string p = root + node;
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The >= keeps room for the terminating zero, which the copy
    // below includes.
    if (p.size() >= sizeof sa.sun_path)
        return -1;
    memcpy(sa.sun_path, p.c_str(), p.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

/*
 * True when the peer closes the connection within a few seconds: read gives
 * end of file, or ECONNRESET when the peer closed with our bytes unread.
 */
bool closed_by_peer(int fd)
{
    struct pollfd pf = {fd, POLLIN, 0};
    if (poll(&pf, 1, 10000) != 1)
        return false;
    // A byte that arrives here means the peer answered instead of closing; read then gives 1 and
    // the result is false.
    char b;
    ssize_t n = read(fd, &b, 1);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST_F(HostsimE2E, MalformedFramesCloseOnlyThatConnection)
{
    const std::string node = "/devices/pci@0,0/pci1000,30@1/sd@0,0:c,raw";
    // A good request body, then broken variants of it.
    uint8_t body[64];
    struct plat_wire_request rq;
    memset(&rq, 0, sizeof rq);
    rq.direction = PLAT_WIRE_DIR_IN;
    rq.cdblen = 6;
    rq.cdb[0] = 0x12;
    rq.cdb[4] = 36;
    rq.timeout = 5;
    rq.din_len = 36;
    // The encoded body is 36 bytes long, which happens to equal the INQUIRY length asked for. The
    // 36 passed to frame below is the body length.
    long n = plat_wire_encode_request(&rq, body, sizeof body);
    ASSERT_EQ(n, 36);
    // Puts a 4-byte big-endian length before the body. The length is a separate argument so that a
    // case can announce something other than what it sends.
    auto frame = [](const std::vector<uint8_t> &b, uint32_t len) {
        std::vector<uint8_t> f(4 + b.size());
        f[0] = static_cast<uint8_t>(len >> 24);
        f[1] = static_cast<uint8_t>(len >> 16);
        f[2] = static_cast<uint8_t>(len >> 8);
        f[3] = static_cast<uint8_t>(len);
        std::copy(b.begin(), b.end(), f.begin() + 4);
        return f;
    };
    std::vector<uint8_t> good(body, body + n);
    // Each copy breaks one thing, so a close can be traced to one check: byte 0 belongs to the
    // magic, byte 7 is the CDB length and byte 6 the direction. The extra byte is counted in its
    // frame length, 37, so it is the lengths inside the body that disagree.
    std::vector<uint8_t> bad_magic = good, bad_cdblen = good, bad_dir = good, extra = good;
    bad_magic[0] = 'X';
    bad_cdblen[7] = 0;
    bad_dir[6] = 7;
    extra.push_back(0); // body longer than its lengths say
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"length 0", frame({}, 0)},
        {"length over the limit", frame({1, 2, 3}, 0xFFFFFFFFu)},
        {"bad magic", frame(bad_magic, 36)},
        {"CDB length 0", frame(bad_cdblen, 36)},
        {"bad direction", frame(bad_dir, 36)},
        {"extra byte", frame(extra, 37)},
        {"short header", frame({'P', 'S', 'R', 'Q'}, 4)},
    };
    // A fresh connection for each case, since hostsim is expected to close the previous one.
    for (const Case &c : cases) {
        int fd = connect_node(hs->root, node);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size())) << c.what;
        EXPECT_TRUE(closed_by_peer(fd)) << c.what;
        close(fd);
    }
    // hostsim still serves, on a raw connection too.
    int fd = connect_node(hs->root, node);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(plat_wire_send_request(fd, &rq, 5000), 0);
    uint8_t *reply = nullptr;
    size_t len = 0;
    ASSERT_EQ(plat_wire_read_frame(fd, &reply, &len, 5000), 0);
    struct plat_wire_reply rp;
    ASSERT_EQ(plat_wire_decode_reply(reply, len, 36, &rp), 0);
    EXPECT_EQ(rp.status, 0);
    EXPECT_EQ(rp.din_len, 36u);
    // The text is copied out of the reply before plat_wire_free releases the frame.
    EXPECT_EQ(std::string(rp.din + 8, rp.din + 36), "SEAGATE ST373307LSUN72G 0507");
    plat_wire_free(reply);
    close(fd);
}

TEST_F(HostsimE2E, CdbLogAndCommandTable)
{
    ASSERT_EQ(send("/dev/rdsk/c1t0d0s2", inquiry_cdb(true, 0x80, 64), 64).rc, 0);
    // The log is read as soon as the answer is back, so hostsim must have its line in the file by
    // the time a command completes.
    std::ifstream in(hs->log);
    std::stringstream ss;
    ss << in.rdbuf();
    // The CDB bytes are INQUIRY with the page bit, page 0x80 and length 0x0040, or 64. resid 52
    // means 12 bytes came back: a 4-byte page header and 8 characters of serial. The log names the
    // device node, although the command went through a /dev/rdsk name.
    EXPECT_NE(ss.str().find("disk /devices/pci@0,0/pci1000,30@1/sd@0,0:c,raw cdb=120180004000 dir=in len=64 "
                            "status=0x00 resid=52\n"),
              std::string::npos)
        << ss.str();

    pid_t pid = 0;
    FILE *p = plat_popen("grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1", 0, &pid);
    ASSERT_NE(p, nullptr);
    char line[256] = {0};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    int signo = 0;
    EXPECT_EQ(plat_pclose(p, pid, &signo), 0);
    EXPECT_STREQ(line, "mpxio-disable=\"no\";\n");
}

int count_sockets(const std::string &dir)
{
    // nftw passes no user pointer to its callback, and a lambda with captures would not convert to
    // a function pointer, so the count lives in a static. It is reset on each call. A directory
    // that cannot be walked counts as 0.
    static int found;
    found = 0;
    nftw(
        dir.c_str(),
        [](const char *, const struct stat *st, int, struct FTW *) {
            if (S_ISSOCK(st->st_mode))
                ++found;
            return 0;
        },
        16, FTW_PHYS);
    // FTW_PHYS keeps nftw from following symbolic links, so a link to a socket is not counted as a
    // second socket.
    return found;
}

TEST(HostsimProcess, SigtermRemovesItsSockets)
{
    // A hostsim of its own, because this test stops it and the fixture's instance has to keep
    // serving.
    Hostsim hs;
    ASSERT_TRUE(hs.start(SIM_HOSTS_DIR "/small.json")) << hs.ready_line;
    // The spaces around the number keep 12 from matching a longer figure such as 120. The same
    // number of sockets must exist on disk.
    EXPECT_NE(hs.ready_line.find(" nodes=12 "), std::string::npos) << hs.ready_line;
    EXPECT_EQ(count_sockets(hs.root + "/devices"), 12);
    struct stat st;
    EXPECT_EQ(stat((hs.dir + "/ready").c_str(), &st), 0);
    // an open connection does not hold the stop up
    int fd = connect_node(hs.root, "/devices/pci@0,0/pci1000,30@1/sd@0,0:c,raw");
    EXPECT_GE(fd, 0);
    EXPECT_EQ(hs.stop(), 0);
    if (fd >= 0)
        close(fd);
    EXPECT_EQ(count_sockets(hs.root + "/devices"), 0);
    // lstat looks at the link itself. stat would follow it to the socket, which is gone by now.
    EXPECT_EQ(lstat((hs.root + "/dev/rdsk/c1t0d0s2").c_str(), &st), 0); // the links stay
    EXPECT_NE(stat((hs.dir + "/ready").c_str(), &st), 0);
}

TEST(HostsimProcess, DescriptionErrorsStopTheStart)
{
    char tmpl[] = "/tmp/hostsim-bad-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl, host = dir + "/bad.json";
    {
        std::ofstream out(host);
        out << "{\n  \"devices\": [\n    { \"name\": \"x\", \"type\": \"disk\", \"paths\": [\"/dev/rdsk/c0t0d0s2\"],\n"
               "      \"blocks\": \"many\" }\n  ]\n}\n";
    }
    // Standard error is merged into the output and the shell appends the exit status, so one
    // comparison covers the message, the code 2 and the absence of a ready line.
    std::string out = simtest::run(std::string(HOSTSIM_PATH) + " --root " + dir + "/root " + host + " 2>&1; echo rc=$?");
    EXPECT_EQ(out, "hostsim: " + host + ":4: devices[0].blocks: expected a number\nrc=2\n");
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

} // namespace

namespace {

/* A request for unit serial number page 0x80, written on fd without waiting for its answer. */
bool send_serial_request(int fd)
{
    struct plat_wire_request rq;
    memset(&rq, 0, sizeof rq);
    rq.direction = PLAT_WIRE_DIR_IN;
    rq.cdblen = 6;
    // The allocation length in the CDB and din_len below are both 64, the same length that
    // read_serial_answer passes to the decoder.
    const std::vector<uint8_t> cdb = inquiry_cdb(true, 0x80, 64);
    memcpy(rq.cdb, cdb.data(), cdb.size());
    rq.timeout = 5;
    rq.din_len = 64;
    return plat_wire_send_request(fd, &rq, 5000) == 0;
}

/* The page 0x80 answer on fd as text, or why there is none. */
std::string read_serial_answer(int fd)
{
    uint8_t *body = nullptr;
    size_t len = 0;
    if (plat_wire_read_frame(fd, &body, &len, 10000) != 0)
        return "<no answer>";
    struct plat_wire_reply rp;
    // The texts in angle brackets cannot equal a serial, so a failed comparison also prints the
    // reason.
    std::string text = "<bad answer>";
    // The page starts with a 4-byte header and the serial follows. The length check keeps the
    // start of the range from passing its end on a shorter answer.
    if (plat_wire_decode_reply(body, len, 64, &rp) == 0 && rp.status == 0 && rp.din_len >= 4)
        text.assign(rp.din + 4, rp.din + rp.din_len);
    plat_wire_free(body);
    return text;
}

} // namespace

/*
 * Hundreds of connections over hundreds of nodes, all ready at once: every
 * request is written before any answer is read, some connections go away
 * with their answer unread, and new ones come in their place. Each answer
 * must still be its own node's device.
 */
TEST(HostsimProcess, ManyConnectionsOverManyNodesKeepTheirOwnDevices)
{
    constexpr int kDisks = 150;
    char tmpl[] = "/tmp/hostsim-many-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string hdir = tmpl, host = hdir + "/many.json";
    auto serial = [](int i) {
        char s[16];
        // Five digits keep the serials distinct and of equal length: disk 7 is MANY00007, 9
        // characters plus the terminator in 16 bytes.
        snprintf(s, sizeof s, "MANY%05d", i);
        return std::string(s);
    };
    auto rdsk = [](int i) { return "/dev/rdsk/c4t" + std::to_string(i) + "d0s2"; };
    {
        std::ofstream out(host);
        out << "{ \"devices\": [\n";
        for (int i = 0; i < kDisks; ++i)
            out << (i ? ",\n" : "") << "{ \"name\": \"d" << i << "\", \"type\": \"disk\", \"serial\": \"" << serial(i)
                << "\", \"blocks\": 1000, \"paths\": [\"" << rdsk(i) << "\"] }";
        out << "\n] }\n";
    }
    Hostsim hs;
    ASSERT_TRUE(hs.start(host)) << hs.ready_line;
    EXPECT_NE(hs.ready_line.find(" nodes=" + std::to_string(kDisks) + " "), std::string::npos) << hs.ready_line;

    // A connection and the index of the disk that must answer on it. The descriptor is a plain
    // number, so the test closes it itself.
    struct Link {
        int fd;
        int disk;
    };
    auto open_link = [&](int disk) {
        char real[PATH_MAX];
        // The /dev/rdsk name is resolved to the socket it leads to, and the connection is made
        // directly, without PLAT_HOST_ROOT. A name that does not resolve gives fd -1, which the
        // checks on fd catch.
        if (realpath((hs.root + rdsk(disk)).c_str(), real) == nullptr)
            return Link{-1, disk};
        return Link{plat_wire_connect(real), disk};
    };
    // Two connections per node, the second set in reverse order: 300 ready at once.
    std::vector<Link> links;
    for (int i = 0; i < kDisks; ++i)
        links.push_back(open_link(i));
    // Entry k is disk k in the first half and disk 299 - k in the second, so disk 0 has entries 0
    // and 299.
    for (int i = kDisks - 1; i >= 0; --i)
        links.push_back(open_link(i));
    for (const Link &l : links)
        ASSERT_GE(l.fd, 0) << rdsk(l.disk);

    // Nothing is read until the last request is written, so hostsim has many connections waiting
    // at once.
    for (const Link &l : links)
        ASSERT_TRUE(send_serial_request(l.fd)) << rdsk(l.disk);
    // Every third connection leaves without reading its answer.
    std::vector<Link> kept;
    for (size_t k = 0; k < links.size(); ++k) {
        // Closes 100 of the 300. The two entries of a disk add up to 299, which is not a multiple
        // of 3, so they are not both closed: disk 0 loses entry 0 and keeps entry 299.
        if (k % 3 == 0)
            close(links[k].fd);
        else
            kept.push_back(links[k]);
    }
    for (const Link &l : kept)
        EXPECT_EQ(read_serial_answer(l.fd), serial(l.disk)) << rdsk(l.disk);

    // Newcomers take the descriptors of the ones that left; the old ones still answer.
    for (int i = 0; i < kDisks; i += 2)
        kept.push_back(open_link((i * 7) % kDisks));
    // kept now holds 275 connections: 200 that already had one answer and 75 newcomers. 7 shares
    // no factor with 150, so the newcomers go to 75 different even-numbered disks in a scattered
    // order: 0, 14, 28 and so on.
    for (const Link &l : kept) {
        ASSERT_GE(l.fd, 0);
        ASSERT_TRUE(send_serial_request(l.fd)) << rdsk(l.disk);
    }
    for (const Link &l : kept)
        EXPECT_EQ(read_serial_answer(l.fd), serial(l.disk)) << rdsk(l.disk);

    for (const Link &l : kept)
        close(l.fd);
    EXPECT_EQ(hs.stop(), 0);
    EXPECT_EQ(count_sockets(hs.root + "/devices"), 0);
    // hdir holds just the description file and is separate from the directory that the Hostsim
    // destructor removes.
    std::string rm = "rm -rf '" + hdir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}
