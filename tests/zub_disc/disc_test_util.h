// disc_test_util.h - what the two discovery suites set up alike: the host
// clock, the engines every command is scripted on, replies and quick-
// configuration entries, the fixture's options and environment, the
// arbitrated-loop address table and the capture of a dump.
#ifndef DISC_TEST_UTIL_H
#define DISC_TEST_UTIL_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"

namespace disctest {

using namespace cmdtest;

constexpr int64_t kHostNow = 1200000000; // host clock, seconds
constexpr int kEngines[] = {kTm9200, kSysCall, kComplex};

inline Reply ok(std::vector<bytes> recs)
{
    Reply a;
    a.recs = std::move(recs);
    return a;
}

// A quick-configuration entry: type, value, age.
inline bytes qc(uint8_t type, uint32_t value, uint32_t age = 0)
{
    Rec r(16);
    r.u8(0, type).u32(8, value).u32(12, age);
    return r.data();
}

// A quick-configuration answer whose sub-headers carry the array's serial.
inline Reply quick_config(const char *serial, std::vector<bytes> entries)
{
    Reply a = ok(std::move(entries));
    for (int w = 0; w < 3; ++w) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v = v << 8 | static_cast<uint8_t>(serial[4 * w + b]);
        a.sub_headers[w] = v;
    }
    return a;
}

// FC-AL loop ids 0..126 and their AL_PA, in loop-id order.
constexpr int kAlpa[127] = {
    0xEF, 0xE8, 0xE4, 0xE2, 0xE1, 0xE0, 0xDC, 0xDA, 0xD9, 0xD6, 0xD5, 0xD4, 0xD3, 0xD2, 0xD1, 0xCE, // 0-15
    0xCD, 0xCC, 0xCB, 0xCA, 0xC9, 0xC7, 0xC6, 0xC5, 0xC3, 0xBC, 0xBA, 0xB9, 0xB6, 0xB5, 0xB4, 0xB3, // 16-31
    0xB2, 0xB1, 0xAE, 0xAD, 0xAC, 0xAB, 0xAA, 0xA9, 0xA7, 0xA6, 0xA5, 0xA3, 0x9F, 0x9E, 0x9D, 0x9B, // 32-47
    0x98, 0x97, 0x90, 0x8F, 0x88, 0x84, 0x82, 0x81, 0x80, 0x7C, 0x7A, 0x79, 0x76, 0x75, 0x74, 0x73, // 48-63
    0x72, 0x71, 0x6E, 0x6D, 0x6C, 0x6B, 0x6A, 0x69, 0x67, 0x66, 0x65, 0x63, 0x5C, 0x5A, 0x59, 0x56, // 64-79
    0x55, 0x54, 0x53, 0x52, 0x51, 0x4E, 0x4D, 0x4C, 0x4B, 0x4A, 0x49, 0x47, 0x46, 0x45, 0x43, 0x3C, // 80-95
    0x3A, 0x39, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29, 0x27, 0x26, // 96-111
    0x25, 0x23, 0x1F, 0x1E, 0x1D, 0x1B, 0x18, 0x17, 0x10, 0x0F, 0x08, 0x04, 0x02, 0x01, 0x00};      // 112-126

// The loop id of every byte value: its place in kAlpa, 0 where it is none.
inline std::vector<int> loop_ids_by_alpa()
{
    std::vector<int> id_of(256, 0);
    for (int id = 0; id < 127; ++id)
        id_of[kAlpa[id]] = id;
    return id_of;
}

// What a dump writes to standard output, captured the way the other print tests do.
template <typename Tree> std::string printed(int (*print)(Tree *), Tree *t, int *rc)
{
    ::testing::internal::CaptureStdout();
    *rc = print(t);
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// The options every discovery test starts from (the fixture's device, host
// locking on), the host clock, the device's clock offset of 25 seconds and
// none of the test switches in the environment.
template <typename Options> class DiscFixture : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        plat_vclock_install(kHostNow * 1000000000LL);
        dev_->time_offset = 25;
        std::memset(&o_, 0, sizeof o_);
        o_.zelm.device = dev_.get();
        o_.zelm.use_syscall_device_locking = 1;
        clear_switches();
    }
    void TearDown() override
    {
        clear_switches();
        plat_vclock_remove();
        CmdTest::TearDown();
    }
    static void clear_switches()
    {
        unsetenv("EXCLUDE_PATCH");
        unsetenv("ZUBDISCTEST1");
        unsetenv("ZUBDISCTEST2");
    }
    void on(EngineProbe &e, uint16_t code, uint8_t sub, std::vector<Reply> replies)
    {
        for (int eng : kEngines)
            e.script(eng, code, sub, replies);
    }
    Options o_;
};

} // namespace disctest

#endif
