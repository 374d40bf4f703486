// Helpers shared by the simulator tests: one request with guarded buffers,
// hex texts and the sg3-utils oracles.
#ifndef TESTS_SIM_TEST_UTIL_H
#define TESTS_SIM_TEST_UTIL_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plat/plat_uscsi.h"
#include "simcore/sim_device.h"

namespace simtest {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardLen = 32;

/* One request whose data and sense buffers are followed by guard bytes. */
struct Request {
    std::vector<uint8_t> cdb;
    size_t buflen = 0;
    uint8_t rqlen = 64;
    int flags = PLAT_USCSI_READ | PLAT_USCSI_RQENABLE;
    std::vector<uint8_t> out; /* data-out bytes for a write */

    std::vector<uint8_t> buf;
    std::vector<uint8_t> sense;
    plat_uscsi_cmd cmd{};
    simcore::Outcome outcome = simcore::Outcome::Delivered;

    Request(std::vector<uint8_t> c, size_t len) : cdb(std::move(c)), buflen(len) {}

    Request &run(simcore::SimDevice &dev)
    {
        buf.assign(buflen + kGuardLen, kGuard);
        if (!out.empty())
            memcpy(buf.data(), out.data(), std::min(out.size(), buflen));
        sense.assign(size_t{rqlen} + kGuardLen, kGuard);
        cmd = plat_uscsi_cmd{};
        if (!cdb.empty())
            memcpy(cmd.cdb, cdb.data(), std::min<size_t>(cdb.size(), sizeof cmd.cdb));
        cmd.cdblen = static_cast<uint8_t>(cdb.size());
        cmd.flags = flags;
        cmd.bufaddr = buflen ? buf.data() : nullptr;
        cmd.buflen = buflen;
        cmd.rqbuf = sense.data();
        cmd.rqlen = rqlen;
        cmd.timeout = 10;
        outcome = dev.execute(&cmd);
        return *this;
    }
    size_t got() const { return cmd.buflen - cmd.resid; }
    std::vector<uint8_t> data() const { return {buf.begin(), buf.begin() + static_cast<long>(got())}; }
    bool guards_intact() const
    {
        for (size_t i = buflen; i < buf.size(); ++i)
            if (buf[i] != kGuard)
                return false;
        for (size_t i = rqlen; i < sense.size(); ++i)
            if (sense[i] != kGuard)
                return false;
        return true;
    }
    uint8_t key() const { return sense[2] & 0x0F; }
    uint8_t asc() const { return sense[12]; }
    uint8_t ascq() const { return sense[13]; }
};

inline std::vector<uint8_t> inquiry_cdb(bool evpd, uint8_t page, uint16_t alloc)
{
    return {0x12, static_cast<uint8_t>(evpd ? 1 : 0), page, static_cast<uint8_t>(alloc >> 8),
            static_cast<uint8_t>(alloc), 0};
}

inline std::string hex(const std::vector<uint8_t> &v)
{
    std::string s;
    char b[4];
    for (uint8_t x : v) {
        snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

inline std::string spaced_hex(const std::vector<uint8_t> &v)
{
    std::string s;
    char b[4];
    for (uint8_t x : v) {
        snprintf(b, sizeof b, "%02x ", x);
        s += b;
    }
    return s;
}

inline std::vector<uint8_t> from_hex(const std::string &h)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2) {
        if (h[i] == ' ') {
            --i;
            continue;
        }
        v.push_back(static_cast<uint8_t>(strtoul(h.substr(i, 2).c_str(), nullptr, 16)));
    }
    return v;
}

/* Output of a command (run through /bin/sh), or "" when it fails to start. */
inline std::string run(const std::string &cmdline)
{
    std::string out;
    FILE *p = popen(cmdline.c_str(), "r");
    if (!p)
        return out;
    char b[512];
    size_t n;
    while ((n = fread(b, 1, sizeof b, p)) > 0)
        out.append(b, n);
    pclose(p);
    return out;
}

/* Writes bytes as spaced hex into a fresh temp file and returns its name. */
inline std::string hex_file(const std::vector<uint8_t> &v)
{
    char name[] = "/tmp/simtest-XXXXXX";
    int fd = mkstemp(name);
    std::string s;
    char b[4];
    for (uint8_t x : v) {
        snprintf(b, sizeof b, "%02x ", x);
        s += b;
    }
    s += "\n";
    if (fd >= 0) {
        ssize_t w = write(fd, s.data(), s.size());
        (void)w;
        close(fd);
    }
    return name;
}

/* sg_vpd's decoding of a VPD page given as bytes. */
inline std::string sg_vpd_decode(const std::vector<uint8_t> &page, const char *pg)
{
    std::string f = hex_file(page);
    std::string out = run(std::string("sg_vpd --inhex=") + f + " --page=" + pg + " 2>&1");
    unlink(f.c_str());
    return out;
}

} // namespace simtest
#endif
