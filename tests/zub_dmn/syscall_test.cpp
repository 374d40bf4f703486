// syscall_test.cpp - array commands and socket exchanges of a daemon-served
// device forwarded to testdmn: size limits of returned data, the reply block
// the caller gets back, the no-resend rule and the engine's dispatch.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_sock.h"
#include "zub/zub_syscall.h"

namespace {

using dmntest::count;

// The bytes testdmn sends as raw data.
unsigned char pattern_at(size_t i) { return static_cast<unsigned char>((i * 7 + 1) & 0xff); }

class DmnSysCall : public dmntest::DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon();
        connect();
        dev_.reset(new T_ZUB_DEVICE());
        dev_->daemon_kind = 103;
        dev_->dmn_conn = conn_;
        std::snprintf(dev_->dev_name, sizeof dev_->dev_name, "/dev/rdsk/c3t0d0s2");
        parms_.reset(new zub_syscall_parms());
        results_.reset(new zub_syscall_results());
        parms_->syscall_id = 0x1234;
    }
    void TearDown() override
    {
        dev_.reset();
        DmnConnection::TearDown();
    }
    std::unique_ptr<T_ZUB_DEVICE> dev_;
    std::unique_ptr<zub_syscall_parms> parms_;
    std::unique_ptr<zub_syscall_results> results_;
};

TEST_F(DmnSysCall, RawDataLimitOfTheRecordArea)
{
    struct Case {
        int raw;
        int want;
    } cases[] = {{65024, 0}, {65025, ZUB_DMN_INV_DATA}, {0, 0}};
    for (const Case &c : cases) {
        script("42 13 raw=" + std::to_string(c.raw) + " u2=0x1a7\n");
        std::memset(results_.get(), 0xEE, sizeof *results_);
        results_->ext_data_buffer = nullptr;
        results_->ext_data_buffer_size = 0;
        parms_->sys_f6_sub_format = 0;
        dev_->cmd_success_bits = 0;
        EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 3), c.want) << c.raw;
        if (c.want != 0) {
            // The block keeps what it held.
            EXPECT_EQ(results_->data[0], 0xEE);
            EXPECT_EQ(results_->format, 0xEEEE);
            continue;
        }
        EXPECT_EQ(results_->format, 6);
        EXPECT_EQ(parms_->sys_f6_sub_format, 0xa7);
        EXPECT_EQ(dev_->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_BUFFER);
        size_t bad = 0;
        for (size_t i = 0; i < ZUB_SYSCALL_DATA_LEN; ++i)
            bad += results_->data[i] != (i < static_cast<size_t>(c.raw) ? pattern_at(i) : 0);
        EXPECT_EQ(bad, 0u) << c.raw;
    }
    EXPECT_NE(log().find("syscall func=13 gk_type=3 dev=/dev/rdsk/c3t0d0s2 id=0x1234 verbose=3 "), std::string::npos)
        << log();
}

TEST_F(DmnSysCall, ExternalBufferTakesItsSizeAndKeepsIt)
{
    std::vector<unsigned char> ext(1000, 0xEE);
    parms_->use_ext_data_buff_f = 1;
    struct Case {
        int raw;
        int want;
    } cases[] = {{1000, 0}, {1001, ZUB_DMN_INV_DATA}};
    for (const Case &c : cases) {
        // The daemon reports another buffer size: the caller's stays.
        script("42 13 raw=" + std::to_string(c.raw) + " extsize=70000\n");
        std::fill(ext.begin(), ext.end(), 0xEE);
        results_->ext_data_buffer = ext.data();
        results_->ext_data_buffer_size = 1000;
        EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), c.want) << c.raw;
        EXPECT_EQ(results_->ext_data_buffer, ext.data());
        EXPECT_EQ(results_->ext_data_buffer_size, 1000u);
        if (c.want == 0) {
            size_t bad = 0;
            for (size_t i = 0; i < ext.size(); ++i)
                bad += ext[i] != pattern_at(i);
            EXPECT_EQ(bad, 0u);
            EXPECT_EQ(results_->data[0], 0);
            EXPECT_EQ(results_->data[ZUB_SYSCALL_DATA_LEN - 1], 0);
        } else {
            EXPECT_EQ(ext[0], 0xEE);
        }
    }
    EXPECT_NE(log().find("ext_size=1000 "), std::string::npos);
}

TEST_F(DmnSysCall, DaemonResultWithValidReplyFillsTheBlock)
{
    script("42 13 reply=-8 raw=16\n");
    std::memset(results_.get(), 0xEE, sizeof *results_);
    results_->ext_data_buffer = nullptr;
    results_->ext_data_buffer_size = 0;
    EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), -8);
    EXPECT_EQ(results_->format, 6);
    EXPECT_EQ(results_->data[1], pattern_at(1));
    EXPECT_EQ(results_->data[16], 0);
}

TEST_F(DmnSysCall, EntriesUseTheirFunctionIds)
{
    script("42 12 raw=4\n42 13 raw=4\n42 24 raw=4\n");
    parms_->extra_parms_length = 6;
    unsigned char extra[6] = {1, 2, 3, 4, 5, 6};
    parms_->extra_parms_p = extra;
    EXPECT_EQ(DMNZUB_zelmComplexSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), 0);
    EXPECT_EQ(DMNZUB_zelmComplexSysCallPSC(0, dev_.get(), parms_.get(), results_.get(), 0), 0);
    // Through the engine's dispatch: a daemon-served device goes whole to the daemon.
    EXPECT_EQ(zelmSysCall(dev_.get(), nullptr, parms_.get(), results_.get(), 0), 0);
    const std::string l = log();
    for (int f : {12, 24, 13})
        EXPECT_EQ(count(l, "syscall func=" + std::to_string(f) + " gk_type=3 "), 1u) << f << "\n" << l;
    EXPECT_EQ(count(l, "extra=6"), 3u) << l;
}

TEST_F(DmnSysCall, InvalidReplyHeaders)
{
    struct Case {
        const char *script;
        int want;
    } cases[] = {
        {"42 13 seq=1\n", ZUB_DMN_INV_HEADER},
        {"42 13 flags=0\n", ZUB_DMN_INV_HEADER},
        // The extra-segment flag asks for one segment more than the one sent.
        {"42 13 flags=0x10000001\n", ZUB_DMN_INV_HEADER},
        // A daemon result stands even when the header is wrong.
        {"42 13 seq=1 reply=-8\n", -8},
        {"42 13 flags=0x10000001 raw=8\n", 0},
    };
    for (const Case &c : cases) {
        script(c.script);
        std::memset(results_.get(), 0xEE, sizeof *results_);
        results_->ext_data_buffer = nullptr;
        results_->ext_data_buffer_size = 0;
        EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), c.want) << c.script;
        if (c.want != 0) {
            EXPECT_EQ(results_->format, 0xEEEE) << c.script;
        }
    }
}

TEST_F(DmnSysCall, DeliveredCommandIsNeverRunTwice)
{
    script("42 13 drop=after\n");
    EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), ZUB_DMN_COMM_FAILURE);
    EXPECT_EQ(count(log(), "msg appl=42 func=13 "), 1u);
}

TEST_F(DmnSysCall, MissingBlocks)
{
    EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), nullptr, results_.get(), 0), ZUB_MISSING_PARM);
    EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), nullptr, 0), ZUB_MISSING_PARM);
    dev_->dmn_conn = nullptr;
    EXPECT_EQ(DMNZUB_zelmSysCall(0, dev_.get(), parms_.get(), results_.get(), 0), ZUB_DMN_NOT_RUNNING);
    EXPECT_EQ(count(log(), "func=13"), 0u);
}

TEST_F(DmnSysCall, SocketReplyMustHaveTheExpectedLength)
{
    unsigned char req[140] = {};
    unsigned char reply[64];
    dev_->socket_sd = 5;
    struct Case {
        int raw;
        int want;
        int sd;
    } cases[] = {{63, ZUB_DMN_INV_DATA, 5}, {65, ZUB_DMN_INV_DATA, 5}, {64, 0, 42}};
    for (const Case &c : cases) {
        script("42 15 raw=" + std::to_string(c.raw) + "\n");
        std::memset(reply, 0xEE, sizeof reply);
        EXPECT_EQ(DMNZUB_send_socket_IO(0, dev_.get(), req, sizeof req, reply, sizeof reply, 0x1c1), c.want) << c.raw;
        EXPECT_EQ(dev_->socket_sd, c.sd) << c.raw;
    }
    EXPECT_EQ(reply[63], pattern_at(63));
    EXPECT_EQ(count(log(), "socket func=193 expect=64 sent=140"), 3u) << log();
    dev_->dmn_conn = nullptr;
    EXPECT_EQ(DMNZUB_send_socket_IO(0, dev_.get(), req, sizeof req, reply, sizeof reply, 1), ZUB_NULL_PARMS);
}

} // namespace
