// Device data through hostsim: a unit whose host description gives it a
// file image, read and written with the 10-byte commands through the
// emulated root; the image file itself shows what arrived. The array of the
// same description serves differential-bitmap sessions.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "hostsim_run.h"
#include "zub/zub_cache.h"
#include "zub/zub_scsi.h"
#include "zub/zub_sdbf.h"

namespace {

using namespace cmdtest;

constexpr uint64_t kBlocks = 256;
const char *kPath = "/dev/rdsk/c2t5006048452A5B8CDd3s2";

std::string host_text(const std::string &image)
{
    return R"({
  "host": { "sysname": "SunOS", "nodename": "datahost", "release": "5.10", "machine": "i86pc", "hostid": "1a2b3c4d" },
  "arrays": [ { "name": "A", "serial": "000187900812", "ucode_level": "5868", "sdbf": {},
                "extent_sessions": true } ],
  "devices": [
    { "name": "unit", "type": "zelm", "array": "A", "devnum": "30", "blocks": )" +
           std::to_string(kBlocks) + R"(, "gatekeeper": true,
      "data": { "image": ")" + image + R"(" }, "paths": [")" + kPath + R"("] } ] })";
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(DataThroughHostsim, TenByteReadAndWriteReachTheImage)
{
#ifndef HOSTSIM_PATH
    GTEST_FAIL() << "hostsim is not part of this build";
#else
    init_library();
    support::HostsimRun hs("datahs-");
    const std::string image = hs.dir() + "/unit.img";
    ASSERT_TRUE(hs.serve(HOSTSIM_PATH, {hs.write("host.json", host_text(image))})) << "hostsim did not start";
    {
        DevicePtr d = new_device(kPath, 0x5868);
        ASSERT_EQ(ZUB_open_device(d.get(), nullptr), 0);
        d->ucode_level = 0x5868; // the 10-byte forms

        // The image is created at its full size, zero-filled.
        std::vector<uint8_t> img = file_bytes(image);
        ASSERT_EQ(img.size(), kBlocks * 512);

        std::vector<uint8_t> out(3 * 512);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(i * 13 + 5);
        T_ZUB_CACHE_IO_ERROR err{};
        ASSERT_GE(zubcWrite(d.get(), nullptr, 100, 3, out.data(), &err), 0);
        img = file_bytes(image);
        ASSERT_EQ(img.size(), kBlocks * 512);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), img.begin() + 100 * 512));
        EXPECT_EQ(img[100 * 512 - 1], 0);
        EXPECT_EQ(img[103 * 512], 0);

        // Bytes put into the file are what a read gets back.
        {
            std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(7 * 512);
            const char mark[] = "block seven";
            f.write(mark, sizeof mark);
        }
        std::vector<uint8_t> in(2 * 512, 0xEE);
        ASSERT_GE(zubcRead(d.get(), nullptr, 7, 2, in.data(), &err), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(in.data())), "block seven");
        EXPECT_EQ(in[600], 0);

        // Past the image the unit refuses the command.
        EXPECT_LT(zubcRead(d.get(), nullptr, kBlocks - 1, 2, in.data(), &err), 0);

        // The array behind the unit keeps bitmap sessions: one opened can be
        // cancelled once; a second cancel finds no session.
        zub_syscall_parms p{};
        T_ZUB_SDBF_OPEN_REQ open{0x0030, 0};
        T_ZUB_SDBF_OPEN_RESULT opened{};
        ASSERT_EQ(zelmOpenSdbfSession(d.get(), nullptr, &p, &open, &opened, 0), 0);
        EXPECT_NE(opened.session, 0);
        T_ZUB_SDBF_CANCEL_REQ cancel{};
        cancel.session = opened.session;
        unsigned char status = 0xFF;
        zub_syscall_parms q{};
        EXPECT_EQ(zelmCancelSdbfSession(d.get(), nullptr, &q, &cancel, &status, 0), 0);
        zub_syscall_parms again{};
        EXPECT_NE(zelmCancelSdbfSession(d.get(), nullptr, &again, &cancel, &status, 0), 0);
        ZUB_close_device(d.get(), nullptr);
    }
    hs.stop();
#endif
}

} // namespace
