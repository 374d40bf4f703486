// zubdev_test_util.h - fixtures of the device-layer tests: the library
// session, session-stream capture, device records in runtime memory, models
// attached in process and a scripted model for answers no real device gives.
#ifndef ZUBDEV_TEST_UTIL_H
#define ZUBDEV_TEST_UTIL_H

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plat/plat.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_scsi.h"
#include "zub_capture.h"
#include "zub_device.h"

namespace zubdev {

using bytes = std::vector<uint8_t>;

// p_ZUB_init in this process, and the session stream (with a given trace
// mask) in a temporary file while a Capture lives.
using inqsupport::Capture;
using inqsupport::init_library;

// A zero-filled device record in runtime memory (as the tool allocates it), freed with ZUB_free_device.
using inqsupport::DevFree;
using inqsupport::DevicePtr;
using inqsupport::new_device;

// A model attached under a host path while it lives.
class Attached {
public:
    Attached(const std::string &path, plat_device_fn fn, void *ctx) : path_(path)
    {
        if (plat_attach_device(path.c_str(), fn, ctx) != 0)
            std::abort();
    }
    ~Attached() { plat_detach_device(path_.c_str()); }

private:
    std::string path_;
};

// A simulated unit attached under a path.
struct SimAttached {
    std::shared_ptr<simcore::SimDevice> dev;
    Attached at;
    SimAttached(const std::string &path, simcore::DeviceData data)
        : dev(std::make_shared<simcore::SimDevice>(std::move(data))), at(path, simcore::SimDevice::plat_fn, dev.get())
    {
    }
};

// One answer of the scripted model.
struct Answer {
    uint8_t status = 0;
    bytes data;       // data in (at most what the CDB asked for is written)
    bytes sense;      // with CHECK CONDITION
    int err = 0;      // non-zero: transport failure with this errno
};

// What a scripted model saw of one command.
struct Seen {
    bytes cdb;
    size_t buflen = 0;
    int flags = 0;
    int timeout = 0;
    bytes out; // data out
};

// A model answering by opcode (and by VPD page for INQUIRY EVPD: key 0x1200 | page).
struct Script {
    std::map<int, Answer> answers;
    std::vector<Seen> seen;

    static int key_of(const uint8_t *cdb)
    {
        if (cdb[0] == 0x12 && (cdb[1] & 1))
            return 0x1200 | cdb[2];
        return cdb[0];
    }
    static int fn(void *ctx, plat_uscsi_cmd *c)
    {
        auto *s = static_cast<Script *>(ctx);
        Seen v;
        v.cdb.assign(c->cdb, c->cdb + c->cdblen);
        v.buflen = c->buflen;
        v.flags = c->flags;
        v.timeout = c->timeout;
        if (!(c->flags & PLAT_USCSI_READ) && c->buflen > 0)
            v.out.assign(static_cast<uint8_t *>(c->bufaddr), static_cast<uint8_t *>(c->bufaddr) + c->buflen);
        s->seen.push_back(v);
        auto it = s->answers.find(key_of(c->cdb));
        if (it == s->answers.end()) {
            const uint8_t sense[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00};
            plat_uscsi_set_status(c, 0x02, sense, sizeof sense);
            return 0;
        }
        const Answer &a = it->second;
        if (a.err != 0) {
            c->err = a.err;
            return -1;
        }
        if (c->flags & PLAT_USCSI_READ) {
            size_t n = std::min(a.data.size(), c->buflen);
            if (n > 0)
                std::memcpy(c->bufaddr, a.data.data(), n);
            c->resid = c->buflen - n;
        } else {
            c->resid = 0;
        }
        plat_uscsi_set_status(c, a.status, a.sense.empty() ? nullptr : a.sense.data(), a.sense.size());
        return 0;
    }
    size_t count(int opcode) const
    {
        size_t n = 0;
        for (const auto &v : seen)
            n += (!v.cdb.empty() && v.cdb[0] == opcode) ? 1 : 0;
        return n;
    }
};

inline bytes fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    bytes s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

inline bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Standard INQUIRY data of n bytes (n >= 36) with the given texts.
inline bytes std_inquiry(size_t n, const std::string &vendor, const std::string &product, const std::string &rev)
{
    bytes b(n, 0);
    b[2] = 0x05;
    b[3] = 0x02;
    b[4] = static_cast<uint8_t>(n - 5);
    auto put = [&](size_t off, size_t len, const std::string &t) {
        for (size_t i = 0; i < len; ++i)
            b[off + i] = i < t.size() ? static_cast<uint8_t>(t[i]) : ' ';
    };
    put(8, 8, vendor);
    put(16, 16, product);
    put(32, 4, rev);
    return b;
}

// Run one test of this program in a fresh process (ZUBDEV_FRESH=1 in its environment); its exit status.
inline int run_fresh(const std::string &test)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        std::string filter = "--gtest_filter=" + test;
        setenv("ZUBDEV_FRESH", "1", 1);
        execl("/proc/self/exe", "zub_dev_tests", filter.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid)
        return -1;
    return WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : WEXITSTATUS(st);
}

} // namespace zubdev
#endif
