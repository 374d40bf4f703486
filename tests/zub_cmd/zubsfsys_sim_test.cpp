// The array file system through the real engine and the format-6
// transport against the simulated array's file system, on an in-process
// gatekeeper and the virtual clock.
#include <memory>
#include <string>
#include <vector>

#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array_sfs.h"
#include "zub/zub_rc.h"
#include "zub/zub_sfs.h"

namespace {

using namespace cmdtest;

std::shared_ptr<simcore::SimArray> fs_array()
{
    auto a = std::make_shared<simcore::SimArray>();
    simcore::ArraySfs fs;
    simcore::ArraySfs::File d;
    d.path = "/logs";
    d.dir = true;
    fs.files.push_back(d);
    simcore::ArraySfs::File old;
    old.path = "/logs/old";
    old.data = {1, 2, 3};
    fs.files.push_back(old);
    simcore::ArraySfs::File keep;
    keep.path = "/logs/keep.txt";
    keep.data = {'k', 'e', 'e', 'p'};
    keep.mtime = 1700000000;
    fs.files.push_back(keep);
    simcore::load_sfs(*a, fs);
    return a;
}

struct FsHost {
    explicit FsHost(uint16_t level = 0x5874)
        : array(fs_array()),
          gk("/dev/rdsk/c7t0d0s2", array, zelm_array("000187900555", level, 0x20110318), zelm_device(0xF0, 5760, 1))
    {
    }
    std::shared_ptr<simcore::SimArray> array;
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
};

std::vector<unsigned char> path_record(size_t size, size_t at, const std::string &path)
{
    std::vector<unsigned char> rec(size, 0);
    std::memcpy(rec.data() + at, path.data(), path.size());
    return rec;
}

uint32_t word0(const zub_syscall_results &r)
{
    uint32_t v;
    std::memcpy(&v, r.data, 4);
    return v;
}

// The names of the compacted entries, in order.
std::vector<std::string> names(const zub_syscall_results &r, size_t header)
{
    std::vector<std::string> out;
    size_t at = header;
    for (uint32_t i = 0; i < r.number_of_records; ++i) {
        uint16_t reclen;
        std::memcpy(&reclen, r.data + at + 8, 2);
        out.emplace_back(reinterpret_cast<const char *>(r.data + at + 10));
        at += reclen;
    }
    return out;
}

TEST(SfsSim, WriteListReadBackByUser)
{
    for (int user : {2, 3, 5}) {
        IN_CHILD([user] {
            FsHost h;
            zub_syscall_parms p{};
            auto r = new_results();
            // Create and write a file of 3000 bytes.
            auto rec = path_record(1040, 16, "/logs/new.bin");
            ASSERT_EQ(ZUB_SFS_Generic_create(h.dev(), rec.data(), user, &p, r.get(), nullptr), 0);
            const uint32_t fd = word0(*r);
            std::vector<unsigned char> w(28688, 0);
            std::memcpy(w.data(), &fd, 4);
            const uint32_t len = 3000;
            std::memcpy(w.data() + 4, &len, 4);
            for (uint32_t i = 0; i < len; ++i)
                w[16 + i] = static_cast<unsigned char>(i * 7 + user);
            p = zub_syscall_parms{};
            ASSERT_EQ(ZUB_SFS_Generic_write(h.dev(), w.data(), user, &p, r.get(), nullptr), 0);
            EXPECT_EQ(word0(*r), len);
            p = zub_syscall_parms{};
            ASSERT_EQ(ZUB_SFS_Generic_close(h.dev(), w.data(), user, &p, r.get(), nullptr), 0);

            // Remove one name and list: the removed entry is compacted away.
            p = zub_syscall_parms{};
            p.sys_f6_sub_command = 6;
            auto old = path_record(1040, 16, "/logs/old");
            ASSERT_EQ(ZUB_SFS_Generic_unlink(h.dev(), old.data(), user, &p, r.get(), nullptr), 0);
            p = zub_syscall_parms{};
            auto dir = path_record(1040, 16, "/logs");
            ASSERT_EQ(ZUB_SFS_Generic_open(h.dev(), dir.data(), user, &p, r.get(), nullptr), 0);
            unsigned char drec[16] = {};
            const uint32_t dfd = word0(*r);
            std::memcpy(drec, &dfd, 4);
            p = zub_syscall_parms{};
            ASSERT_EQ(ZUB_SFS_Generic_getdents(h.dev(), drec, user, &p, r.get(), nullptr), 0);
            EXPECT_EQ(names(*r, 8), (std::vector<std::string>{"keep.txt", "new.bin"})) << "user " << user;

            // Read it back whole, and in a read of the descriptor.
            std::vector<unsigned char> back(4096, 0);
            int32_t cap = 4096;
            p = zub_syscall_parms{};
            ASSERT_EQ(ZUB_SFS_Generic_read_file(h.dev(), rec.data(), user, &p, r.get(), &cap, back.data()), 0);
            ASSERT_EQ(cap, 3000);
            EXPECT_TRUE(std::equal(back.begin(), back.begin() + 3000, w.begin() + 16));
            cap = 2999;
            p = zub_syscall_parms{};
            EXPECT_EQ(ZUB_SFS_Generic_read_file(h.dev(), rec.data(), user, &p, r.get(), &cap, back.data()),
                      ZUB_SFS_TOO_BIG);
            EXPECT_EQ(cap, 3000);

            // Stat by name in format 3 at this level: folded, size and mtime.
            p = zub_syscall_parms{};
            auto keep = path_record(1040, 16, "/logs/keep.txt");
            ASSERT_EQ(ZUB_SFS_Generic_stat(h.dev(), keep.data(), user, &p, r.get(), nullptr), 0);
            EXPECT_EQ(p.sys_f6_sub_format, 3);
            T_ZUB_SFS_STAT st;
            std::memcpy(&st, r->data, sizeof st);
            EXPECT_EQ(st.v8, 4u);
            EXPECT_EQ(st.w24[0], 1700000000u);
            EXPECT_EQ(st.h16[0] & 0777, 0644);
        });
    }
}

TEST(SfsSim, WrongDirectorAndStatuses)
{
    IN_CHILD([] {
        FsHost h;
        zub_syscall_parms p{};
        auto r = new_results();
        auto rec = path_record(1040, 16, "/logs/keep.txt");
        ASSERT_EQ(ZUB_SFS_Generic_open(h.dev(), rec.data(), 2, &p, r.get(), nullptr), 0);
        uint32_t fd = word0(*r);
        // The same descriptor with another director index: that director does not hold it.
        unsigned char bad[16] = {};
        const uint32_t other = fd ^ 0x00010000u;
        std::memcpy(bad, &other, 4);
        p = zub_syscall_parms{};
        EXPECT_EQ(ZUB_SFS_Generic_fstat(h.dev(), bad, 2, &p, r.get(), nullptr), -2009);

        // Injected statuses on the generic path.
        struct Case {
            uint8_t status;
            int want;
        } cases[] = {{25, -2026}, {175, -2102}, {8, 8}};
        for (const Case &c : cases) {
            simcore::Injection i;
            i.kind = simcore::InjectKind::Status;
            i.value = c.status;
            h.array->inject(i);
            p = zub_syscall_parms{};
            EXPECT_EQ(ZUB_SFS_Generic_open(h.dev(), rec.data(), 2, &p, r.get(), nullptr), c.want) << int(c.status);
        }
        // Busy three times, then the answer: four sends, 2 s apart.
        simcore::Injection busy;
        busy.kind = simcore::InjectKind::Status;
        busy.value = 16;
        busy.count = 3;
        h.array->inject(busy);
        h.array->clear_log();
        plat_vclock_install(0);
        const int64_t t0 = plat_clock_monotonic_ns();
        p = zub_syscall_parms{};
        EXPECT_EQ(ZUB_SFS_Generic_open(h.dev(), rec.data(), 3, &p, r.get(), nullptr), 0);
        EXPECT_EQ(plat_clock_monotonic_ns() - t0, 6000000000LL);
        plat_vclock_remove();
        EXPECT_EQ(h.array->write_count(), 4u);
    });
}

TEST(SfsSim, ClassicChunkedRoundTrip)
{
    IN_CHILD([] {
        FsHost h;
        zub_syscall_parms p{};
        auto r = new_results();
        auto rec = path_record(1032, 0, "/logs/big");
        ASSERT_EQ(ZUB_SFS_create(h.dev(), rec.data(), &p, r.get()), 0);
        const uint32_t fd = word0(*r);
        std::vector<unsigned char> data(70001);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 31 + (i >> 8));
        T_ZUB_SFS_XFER x{fd, 70001, data.data()};
        p = zub_syscall_parms{};
        ASSERT_EQ(ZUB_SFS_write(h.dev(), &x, &p, r.get(), nullptr), 0);
        EXPECT_EQ(word0(*r), 70001u);
        unsigned char crec[8] = {};
        std::memcpy(crec, &fd, 4);
        p = zub_syscall_parms{};
        ASSERT_EQ(ZUB_SFS_close(h.dev(), crec, &p, r.get()), 0);

        auto orec = path_record(1040, 0, "/logs/big");
        p = zub_syscall_parms{};
        ASSERT_EQ(ZUB_SFS_open(h.dev(), orec.data(), &p, r.get()), 0);
        std::vector<unsigned char> back(70001, 0);
        T_ZUB_SFS_XFER y{word0(*r), 70001, back.data()};
        p = zub_syscall_parms{};
        ASSERT_EQ(ZUB_SFS_read(h.dev(), &y, &p, r.get(), nullptr), 0);
        EXPECT_EQ(word0(*r), 70001u);
        EXPECT_EQ(back, data);
    });
}

} // namespace
