// The array file system through hostsim on the demo host: a local file
// written to the array, listed and read back, compared with cmp.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat.h"
#include "ready_child.h"
#include "zub/zub_device.h"
#include "zub/zub_sfs.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

constexpr const char *kGatekeeper = "/dev/rdsk/c2t5006048452A5B8CDd0s2"; // zelmA, device 0F0

class DemoSfs : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
#if !defined(HOSTSIM_PATH) || !defined(ARRAYCMD_HOST)
        GTEST_FAIL() << "hostsim is not part of this build";
#else
        std::string host = ARRAYCMD_HOST;
        host = host.substr(0, host.rfind('/') + 1) + "demo.json";
        char tmpl[] = "/tmp/zubsfs-hs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string root = dir_ + "/root";
        pid_ = support::start_until_ready(HOSTSIM_PATH, {"--root", root, host}, "hostsim: ready p");
        ASSERT_GT(pid_, 0) << "hostsim did not start";
        setenv("PLAT_HOST_ROOT", root.c_str(), 1);
        plat_reinit();
        gk_ = new_device(kGatekeeper, 0);
        ASSERT_EQ(ZUB_open_device(gk_.get(), nullptr), 0);
        ASSERT_EQ(ZUB_decode_vendor_data(gk_.get(), nullptr), 0);
#endif
    }
    void TearDown() override
    {
        if (gk_)
            ZUB_close_device(gk_.get(), nullptr);
        unsetenv("PLAT_HOST_ROOT");
        plat_reinit();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            const std::string rm = "rm -rf '" + dir_ + "'";
            (void)!system(rm.c_str());
        }
        CmdTest::TearDown();
    }
    uint32_t word0() const
    {
        uint32_t v;
        std::memcpy(&v, r_->data, 4);
        return v;
    }
    std::string dir_;
    pid_t pid_ = -1;
    DevicePtr gk_;
};

TEST_F(DemoSfs, FileWrittenListedAndReadBack)
{
    const std::string src = dir_ + "/src.bin", back_path = dir_ + "/back.bin";
    std::vector<unsigned char> data(70001);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), data.size());

    std::vector<unsigned char> rec(1040, 0);
    std::memcpy(rec.data(), "/logs/copy.bin", 14);
    ASSERT_EQ(ZUB_SFS_create(gk_.get(), rec.data(), &p_, r_.get()), 0);
    const uint32_t fd = word0();
    T_ZUB_SFS_XFER x{fd, static_cast<int32_t>(data.size()), data.data()};
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_write(gk_.get(), &x, &p_, r_.get(), nullptr), 0);
    unsigned char fdrec[8] = {};
    std::memcpy(fdrec, &fd, 4);
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_close(gk_.get(), fdrec, &p_, r_.get()), 0);

    // Listed on the generic path (user 3) next to the described file.
    std::vector<unsigned char> grec(1040, 0);
    std::memcpy(grec.data() + 16, "/logs", 5);
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_Generic_open(gk_.get(), grec.data(), 3, &p_, r_.get(), nullptr), 0);
    unsigned char drec[16] = {};
    const uint32_t dfd = word0();
    std::memcpy(drec, &dfd, 4);
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_Generic_getdents(gk_.get(), drec, 3, &p_, r_.get(), nullptr), 0);
    ASSERT_EQ(r_->number_of_records, 2u);
    std::vector<std::string> names;
    size_t at = 8;
    for (int i = 0; i < 2; ++i) {
        names.emplace_back(reinterpret_cast<const char *>(r_->data + at + 10));
        at += h16(r_->data + at + 8);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"boot.txt", "copy.bin"}));

    // The described file's text, whole.
    std::vector<unsigned char> frec(1040, 0);
    std::memcpy(frec.data() + 16, "/logs/boot.txt", 14);
    unsigned char text[64] = {};
    int32_t cap = sizeof text;
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_Generic_read_file(gk_.get(), frec.data(), 2, &p_, r_.get(), &cap, text), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), static_cast<size_t>(cap)), "array up\n");

    // Read back in chunks and compare the files.
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_open(gk_.get(), rec.data(), &p_, r_.get()), 0);
    std::vector<unsigned char> back(data.size() + 100, 0);
    T_ZUB_SFS_XFER y{word0(), static_cast<int32_t>(back.size()), back.data()};
    std::memset(&p_, 0, sizeof p_);
    ASSERT_EQ(ZUB_SFS_read(gk_.get(), &y, &p_, r_.get(), nullptr), 0);
    ASSERT_EQ(word0(), data.size());
    std::ofstream(back_path, std::ios::binary).write(reinterpret_cast<const char *>(back.data()), word0());
    const std::string cmp = "cmp -s '" + src + "' '" + back_path + "'";
    EXPECT_EQ(system(cmp.c_str()), 0);
}

} // namespace
