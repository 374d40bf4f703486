// One device model answers the same attached in process and served over a
// socket with plat_wire_answer: data, residual, status, sense and failures.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plat_test_util.h"

namespace {

using bytes = std::vector<uint8_t>;

// Answers by opcode with the kinds of answers a disk gives.
int model(void *, struct plat_uscsi_cmd *c)
{
    static const uint8_t ill[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
    auto fill = [c](const bytes &b) {
        size_t n = std::min(b.size(), c->buflen);
        if (n > 0)
            memcpy(c->bufaddr, b.data(), n);
        c->resid = c->buflen - n;
    };
    switch (c->cdb[0]) {
    case 0x12:
        if (c->cdb[1] & 1) {
            if (c->cdb[2] != 0x80) {
                plat_uscsi_set_status(c, PLAT_STATUS_CHECK_CONDITION, ill, sizeof ill);
                return 0;
            }
            fill({0, 0x80, 0, 4, 'S', 'N', '0', '1'});
        } else {
            bytes inq(36, ' ');
            inq[0] = 0;
            inq[2] = 5;
            inq[4] = 31;
            fill(inq);
        }
        break;
    case 0x25: fill({0, 0, 0xFF, 0xFF, 0, 0, 2, 0}); break;
    case 0x9E: fill({0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}); break;
    case 0x00: break;
    case 0x01: plat_uscsi_set_status(c, PLAT_STATUS_BUSY, nullptr, 0); return 0;
    case 0x02: plat_uscsi_set_status(c, PLAT_STATUS_RESERVATION_CONFLICT, nullptr, 0); return 0;
    case 0x3B: c->resid = 0; break;
    case 0x03: c->err = ETIMEDOUT; return -1;
    case 0x04: return -1; // failure without a reason
    default: plat_uscsi_set_status(c, PLAT_STATUS_CHECK_CONDITION, ill, sizeof ill); return 0;
    }
    plat_uscsi_set_status(c, PLAT_STATUS_GOOD, nullptr, 0);
    return 0;
}

// Serves every connection with the model until stopped.
class model_server {
public:
    explicit model_server(const std::string &path)
    {
        listen_ = plat_wire_listen(path.c_str(), 4);
        if (listen_ >= 0)
            thread_ = std::thread([this] { loop(); });
    }
    ~model_server()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            close(listen_);
    }
    bool ok() const { return listen_ >= 0; }

private:
    void loop()
    {
        std::vector<int> conns;
        while (!stop_) {
            std::vector<pollfd> p{{listen_, POLLIN, 0}};
            for (int c : conns)
                p.push_back({c, POLLIN, 0});
            if (poll(p.data(), p.size(), 20) <= 0)
                continue;
            if (p[0].revents & POLLIN) {
                int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    conns.push_back(c);
            }
            for (size_t i = 1; i < p.size(); ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP)))
                    continue;
                uint8_t *body = nullptr;
                size_t len = 0;
                plat_wire_request rq;
                bool keep = plat_wire_read_frame(p[i].fd, &body, &len, 1000) == 0 &&
                            plat_wire_decode_request(body, len, &rq) == 0 &&
                            plat_wire_answer(p[i].fd, &rq, model, nullptr, 1000) == 0;
                plat_wire_free(body);
                if (!keep) {
                    close(p[i].fd);
                    conns.erase(std::find(conns.begin(), conns.end(), p[i].fd));
                }
            }
        }
        for (int c : conns)
            close(c);
    }
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct outcome {
    int rc, err;
    uint8_t status, rqstatus, rqresid;
    size_t resid;
    bytes data, sense;
    bool operator==(const outcome &o) const
    {
        return rc == o.rc && err == o.err && status == o.status && rqstatus == o.rqstatus && rqresid == o.rqresid &&
               resid == o.resid && data == o.data && sense == o.sense;
    }
};

std::ostream &operator<<(std::ostream &os, const outcome &o)
{
    return os << "rc=" << o.rc << " err=" << o.err << " status=" << int(o.status) << " resid=" << o.resid
              << " rqstatus=" << int(o.rqstatus) << " rqresid=" << int(o.rqresid) << " data=" << o.data.size()
              << "B sense=" << o.sense.size() << "B";
}

outcome issue(int h, const bytes &cdb, size_t len, int flags)
{
    bytes data(len, 0xEE);
    if (!(flags & PLAT_USCSI_READ))
        for (size_t i = 0; i < len; ++i)
            data[i] = static_cast<uint8_t>(i);
    uint8_t sense[40];
    memset(sense, 0, sizeof sense);
    plat_uscsi_cmd c{};
    memcpy(c.cdb, cdb.data(), cdb.size());
    c.cdblen = static_cast<uint8_t>(cdb.size());
    c.flags = flags;
    c.bufaddr = len > 0 ? data.data() : nullptr;
    c.buflen = len;
    c.rqbuf = sense;
    c.rqlen = sizeof sense;
    c.timeout = 5;
    outcome o{};
    o.rc = plat_uscsi(h, &c);
    o.err = c.err;
    o.status = c.status;
    o.resid = c.resid;
    o.rqstatus = c.rqstatus;
    o.rqresid = c.rqresid;
    o.data = data;
    o.sense.assign(sense, sense + sizeof sense);
    return o;
}

TEST(PlatParity, SameAnswersInProcessAndOverTheSocket)
{
    plat_test::temp_root r;
    std::filesystem::create_directories(r.at("/devices/sim"));
    model_server srv(r.at("/devices/sim/disk@0:c,raw"));
    ASSERT_TRUE(srv.ok()) << strerror(errno);
    r.link("/dev/rdsk/c1t0d0s2", "../../devices/sim/disk@0:c,raw");
    r.on();
    ASSERT_EQ(plat_attach_device("/dev/rdsk/c2t0d0s2", model, nullptr), 0);
    int hs = plat_node_open("/dev/rdsk/c1t0d0s2", O_RDONLY);
    int hm = plat_node_open("/dev/rdsk/c2t0d0s2", O_RDONLY);
    ASSERT_GE(hs, 0);
    ASSERT_GE(hm, 0);
    ASSERT_EQ(plat_node_kind(hs), PLAT_NODE_SOCKET);
    ASSERT_EQ(plat_node_kind(hm), PLAT_NODE_MODEL);

    const int rd = PLAT_USCSI_READ | PLAT_USCSI_RQENABLE;
    struct {
        const char *what;
        bytes cdb;
        size_t len;
        int flags;
    } cases[] = {
        {"inquiry", {0x12, 0, 0, 0, 96, 0}, 96, rd},
        {"inquiry short buffer", {0x12, 0, 0, 0, 20, 0}, 20, rd},
        {"vpd 80", {0x12, 1, 0x80, 0, 255, 0}, 255, rd},
        {"vpd missing", {0x12, 1, 0xC7, 0, 255, 0}, 255, rd},
        {"vpd missing without rqenable", {0x12, 1, 0xC7, 0, 255, 0}, 255, PLAT_USCSI_READ},
        {"read capacity 10", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, rd},
        {"read capacity 16", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32, rd},
        {"test unit ready", {0, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE},
        {"busy", {1, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE},
        {"reservation conflict", {2, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE},
        {"write buffer", {0x3B, 2, 0, 0, 0, 0, 0, 0, 16, 0}, 16, PLAT_USCSI_RQENABLE},
        {"time-out", {3, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE},
        {"failure", {4, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE},
        {"unknown opcode", {0xC0, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        outcome viaSocket = issue(hs, c.cdb, c.len, c.flags);
        outcome inProcess = issue(hm, c.cdb, c.len, c.flags);
        EXPECT_EQ(viaSocket, inProcess);
    }
    // Spot checks that the outcomes are the model's.
    EXPECT_EQ(issue(hs, {0x12, 0, 0, 0, 96, 0}, 96, rd).resid, 60u);
    EXPECT_EQ(issue(hs, {3, 0, 0, 0, 0, 0}, 0, 0).err, ETIMEDOUT);
    EXPECT_EQ(issue(hs, {4, 0, 0, 0, 0, 0}, 0, 0).err, EIO);
    outcome ill = issue(hs, {0xC0, 0, 0, 0, 0, 0}, 0, PLAT_USCSI_RQENABLE);
    EXPECT_EQ(ill.status, PLAT_STATUS_CHECK_CONDITION);
    EXPECT_EQ(ill.rqresid, 40 - 18);
    EXPECT_EQ(ill.sense[12], 0x24);

    plat_node_close(hs);
    plat_node_close(hm);
    plat_detach_all_devices();
}

TEST(PlatParity, ListenAndConnectOnLongPaths)
{
    std::string dir = "/tmp/plat-listen-" + std::string(120, 'x');
    std::filesystem::create_directories(dir);
    std::string path = dir + "/node:c,raw";
    int l = plat_wire_listen(path.c_str(), 1);
    ASSERT_GE(l, 0) << strerror(errno);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    int c = plat_wire_connect(path.c_str());
    ASSERT_GE(c, 0) << strerror(errno);
    close(c);
    close(l);
    // A socket left behind is replaced; another kind of file is not.
    l = plat_wire_listen(path.c_str(), 1);
    EXPECT_GE(l, 0);
    close(l);
    std::string file = dir + "/plain";
    std::ofstream(file) << "x";
    errno = 0;
    EXPECT_EQ(plat_wire_listen(file.c_str(), 1), -1);
    EXPECT_EQ(errno, EEXIST);
    std::filesystem::remove_all(dir);
}

} // namespace
