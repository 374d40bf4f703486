// The simulated legacy array, the emulated root and the registration infos
// the mailbox registration tests share.
#ifndef REG_SIM_FIXTURE_H
#define REG_SIM_FIXTURE_H

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "emu_root.h"
#include "oracle.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_locks.h"
#include "simcore/sim_array_mbx.h"
#include "simcore/sim_array_system.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_reg.h"


namespace regsim {


using namespace cmdtest;

constexpr int64_t kStart = 1700000000;   // virtual clock, seconds
constexpr int64_t kSkew = 1000;          // the array's clock runs ahead of the host's
constexpr uint32_t kArrayNow = kStart + kSkew;

// The emulated root: a SunOS host with a fixed release, machine and host id.
struct Root {
    Root() : root(init()) {}
    const std::string &init()
    {
        ::mkdir((dir / ".plat").c_str(), 0700);
        std::ofstream(dir / ".plat/host.json")
            << "{ \"sysname\": \"SunOS\", \"nodename\": \"reghost\", \"release\": \"5.10\", "
               "\"machine\": \"i86pc\", \"hw_serial\": \"305419896\" }\n";
        std::ofstream(dir / ".plat/commands.json") << "{ \"commands\": [] }\n";
        return dir.path();
    }
    inqsupport::TempDir dir{"appreg"};
    inqsupport::HostRoot root;
};

struct LegacyArray {
    LegacyArray()
        : gk("/dev/rdsk/c6t0d0s2", array, zelm_array("000187900811", 0x5266, 0x20050101), zelm_device(0, 5760, 3))
    {
        mbx->older = true;
        array->take_format4(true); // the earlier level's road to this family
        simcore::ArraySystem s;
        s.serial = "000187900811";
        simcore::ArraySystem::Director d;
        d.number = 1;
        d.code_level = 0x5266;
        s.directors = {d};
        s.clock_skew = kSkew;
        simcore::load_system(*array, s);
        // The director-mode records of this older array in the older layout
        // (16-byte header of BE16 count, stride, first, max before them).
        const int64_t epoch = simcore::model_epoch(gk.dev->zelm_model);
        array->on(0x0131, -1, [epoch](const simcore::F6Request &) {
            const time_t now = static_cast<time_t>(plat_clock_realtime_ns() / 1000000000LL + kSkew);
            struct tm t;
            gmtime_r(&now, &t);
            auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
            simcore::F6Reply rp;
            rp.payload.assign(16 + 32, 0);
            rp.payload[1] = 1;
            rp.payload[3] = 32;
            rp.payload[7] = 1;
            uint8_t *r = &rp.payload[16];
            r[0] = 1;
            const uint8_t date[6] = {bcd(t.tm_year % 100), bcd(t.tm_mon + 1), bcd(t.tm_mday),
                                     bcd(t.tm_hour),       bcd(t.tm_min),     bcd(t.tm_sec)};
            std::memcpy(r + 9, date, 6);
            const uint32_t timer = static_cast<uint32_t>((now - epoch) * 2);
            for (int k = 0; k < 4; ++k)
                r[16 + k] = static_cast<uint8_t>(timer >> (24 - 8 * k));
            return rp;
        });
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::ArrayLocks> locks = simcore::load_lock_model(*array, 16);
    std::shared_ptr<simcore::ArrayMailbox> mbx = simcore::load_mailbox_model(*array, locks);
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
    std::vector<uint8_t> record(unsigned n) const { return locks->mailbox(72, n * 200, 200); }
    // Bytes the 0x8114 commands since the last clear() carried, and where the first began.
    size_t written(uint32_t *first = nullptr) const
    {
        size_t n = 0;
        bool any = false;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == 0x8114) {
                if (!any && first != nullptr)
                    *first = (rq.start_entry & 0xFFFF) << 16 | (rq.entry_count & 0xFFFF);
                any = true;
                n += rq.body.size();
            }
        return n;
    }
    void clear() { array->clear_log(); }
};

inline T_ZUB_APP_REG_INFO app(const char *host, const char *vendor = "VENDORX", const char *id = "STORAGE_TOOL_1")
{
    T_ZUB_APP_REG_INFO i{};
    std::snprintf(i.vendor_id, sizeof i.vendor_id, "%s", vendor);
    std::snprintf(i.app_id, sizeof i.app_id, "%s", id);
    i.rev_major = 7;
    i.rev_minor = 4;
    i.rev_edit = 2;
    i.rev_patch = 1;
    i.app_word1 = 0x11111111;
    i.app_word2 = 0x22222222;
    i.app_flags = 0x00000100;
    for (int k = 0; k < 32; ++k)
        i.app_block[k] = static_cast<unsigned char>(0xA0 + k);
    std::memcpy(i.app_data1, "DATA-ONE", 8);
    std::memcpy(i.app_data2, "DATA-TWO", 8);
    i.feature_words[0] = 0x1;
    i.feature_words[5] = 0x80000000;
    i.app_word3 = 0x30;
    i.app_short = 0x12345;
    i.app_word4 = 0x40;
    // IPv4-mapped host address 10.1.2.3; the client's is plain IPv6.
    const unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 2, 3};
    std::memcpy(i.host_addr, mapped, 16);
    i.client_addr[0] = 0xFE;
    i.client_addr[1] = 0x80;
    i.client_addr[15] = 9;
    std::snprintf(i.host_name, sizeof i.host_name, "%s", host);
    std::snprintf(i.client_name, sizeof i.client_name, "client-of-%s", host);
    return i;
}

inline T_ZUB_APP_PARAMS params(T_ZUB_APP_REG_INFO *info, int32_t days = -1)
{
    T_ZUB_APP_PARAMS p{};
    p.info = info;
    p.retention_days = days;
    return p;
}

inline uint32_t be32(const std::vector<uint8_t> &r, size_t at)
{
    return static_cast<uint32_t>(r[at]) << 24 | r[at + 1] << 16 | r[at + 2] << 8 | r[at + 3];
}

inline std::string hex(const std::vector<uint8_t> &b)
{
    std::string s;
    char x[3];
    for (uint8_t c : b) {
        std::snprintf(x, sizeof x, "%02x", c);
        s += x;
    }
    return s;
}


inline T_ZUB_CLIENT_REG_INFO client(const char *host, const char *client_name, const char *third)
{
    T_ZUB_CLIENT_REG_INFO c{};
    std::snprintf(c.vendor_id, sizeof c.vendor_id, "VENDORX");
    std::snprintf(c.app_id, sizeof c.app_id, "AGENT");
    c.rev_major = 3;
    c.app_flags = 0x10;
    std::snprintf(c.host_name, sizeof c.host_name, "%s", host);
    std::snprintf(c.client_name, sizeof c.client_name, "%s", client_name);
    std::snprintf(c.third_name, sizeof c.third_name, "%s", third);
    const unsigned char v4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 7, 9};
    std::memcpy(c.host_addr, v4, 16);
    c.client_addr[0] = 0x20; // full IPv6: stored as 0
    c.client_addr[1] = 0x01;
    c.client_addr[15] = 5;
    std::memcpy(c.third_addr, v4, 16);
    c.third_addr[15] = 10;
    return c;
}

inline std::vector<uint8_t> client_record(const LegacyArray &a, unsigned n)
{
    return a.locks->mailbox(72, 0x10000 + n * 256, 256);
}

} // namespace regsim

#endif
