// The format-4 gatekeeper transport against the simulated array in process,
// on the virtual clock: request bytes, length rules, reservation-conflict
// and busy retries, reply checks and every failure code; then the choice of
// transport by connection type, format4, inlines and code family.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "plat/plat.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_fmt4.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_engine.h"
#include "zub/zub_f4.h"
#include "zub/zub_scsi.h"
#include "zub_capture.h"
#include "zub_device.h"

namespace {

using bytes = std::vector<uint8_t>;
using simcore::F4Inject;
using simcore::F4Injection;
using simcore::F4Reply;
using simcore::F4Request;

constexpr const char *kPath = "/dev/rdsk/c9t0d0s2";

F4Injection inj(F4Inject k, int count = 1, uint32_t value = 0)
{
    F4Injection i;
    i.kind = k;
    i.count = count;
    i.value = value;
    return i;
}

class Fmt4 : public ::testing::Test {
public:
    void SetUp() override { attach(0x66); }
    void attach(uint8_t family)
    {
        inqsupport::init_library();
        f6_ = std::make_shared<simcore::SimArray>();
        array_ = std::make_shared<simcore::Fmt4Array>(family, f6_);
        simcore::ZelmArray za;
        simcore::ZelmDevice zd;
        zd.devnum = 0x1F0;
        zd.gatekeeper = true;
        zd.blocks = 5760;
        simcore::DeviceData data = simcore::make_zelm_device(za, zd);
        data.gatekeeper = true;
        unit_ = std::make_shared<simcore::SimDevice>(std::move(data), array_);
        ASSERT_EQ(plat_attach_device(kPath, simcore::SimDevice::plat_fn, unit_.get()), 0);
        dev_ = inqsupport::new_device(kPath);
        ASSERT_EQ(ZUB_open_device(dev_.get(), nullptr), 0);
        dev_->ucode_level = 0x5200 | family;
        plat_vclock_install(1800000000LL * 1000000000LL);
        t0_ = plat_time();
        std::memset(&p_, 0, sizeof p_);
        r_.reset(new zub_syscall_results);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.disable_host_dev_lock_f = 1;
        p_.syscall_id = 0x0101;
        array_->on(0x0101, [](const F4Request &) {
            F4Reply rp;
            rp.data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
            return rp;
        });
    }
    void TearDown() override
    {
        dev_.reset();
        plat_detach_device(kPath);
        plat_vclock_remove();
    }
    int run() { return zelmOsSysCall(dev_.get(), kPath, &p_, r_.get(), 0); }
    long elapsed() const { return static_cast<long>(plat_time() - t0_); }
    F4Request last() const
    {
        auto rq = array_->requests();
        return rq.empty() ? F4Request{} : rq.back();
    }

    std::shared_ptr<simcore::SimArray> f6_;
    std::shared_ptr<simcore::Fmt4Array> array_;
    std::shared_ptr<simcore::SimDevice> unit_;
    inqsupport::DevicePtr dev_;
    zub_syscall_parms p_;
    std::unique_ptr<zub_syscall_results> r_;
    time_t t0_ = 0;
};

// The request header byte for byte, as the wire layout gives it; the chain
// code is the host counter's, so it is taken from the request itself.
TEST_F(Fmt4, RequestBytesOfTheWireLayout)
{
    struct Case {
        const char *what;
        uint16_t id;
        uint16_t specific;
        uint16_t extra_len;
        unsigned char remote, socket, local;
        bytes tail; // bytes 12..23 expected
    };
    const Case cases[] = {
        {"neither extra parameters nor specific", 0x0101, 0, 0, 0, 0, 0,
         {0x01, 0x01, 0xA6, 0xA7, 0x01, 0x5C, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00}},
        {"specific in the length slot", 0x0101, 0x1234, 0, 0, 0, 0,
         {0x01, 0x01, 0xA6, 0xA7, 0x01, 0x5C, 0x00, 0x03, 0x00, 0x04, 0x12, 0x34}},
        {"12 extra bytes for 0x8001", 0x8001, 0x1234, 12, 0, 0, 0,
         {0x80, 0x01, 0xA6, 0xA7, 0x09, 0x5C, 0x00, 0x03, 0x00, 0x04, 0x00, 0x0C}},
        {"socket and local flags", 0x0101, 0, 20, 0, 1, 1,
         {0x01, 0x01, 0xA6, 0xA7, 0x69, 0x5C, 0x00, 0x03, 0x00, 0x04, 0x00, 0x14}},
    };
    unsigned char extra[20];
    for (int i = 0; i < 20; ++i)
        extra[i] = static_cast<unsigned char>(0xE0 + i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&p_, 0, sizeof p_);
        p_.disable_host_dev_lock_f = 1;
        p_.syscall_id = c.id;
        p_.syscall_specific = c.specific;
        p_.sys_parm_byte6 = 0xA6;
        p_.sys_parm_byte7 = 0xA7;
        p_.syscall_specific_parm1 = 0x5C;
        p_.vql_group_number = 0x07;
        p_.start_entry = 0x10003;
        p_.entry_count = 0x20004;
        p_.remote_syscall_f = c.remote;
        p_.socket_syscall_f = c.socket;
        p_.use_local_memory_f = c.local;
        p_.extra_parms_length = c.extra_len;
        p_.extra_parms_p = c.extra_len ? extra : nullptr;
        array_->on(c.id, [](const F4Request &) { return F4Reply{}; });
        (void)run();
        const F4Request rq = last();
        ASSERT_EQ(rq.raw.size(), 24u + c.extra_len);
        const bytes &w = rq.raw;
        EXPECT_EQ(bytes(w.begin(), w.begin() + 4), (bytes{'Q', 'R', 'V', 0x04}));
        EXPECT_EQ((w[6] << 8) | w[7], static_cast<int>(w.size() - 8));
        EXPECT_EQ(bytes(w.begin() + 8, w.begin() + 12), (bytes{0x17, 0xCE, 0x03, 0x04}));
        EXPECT_EQ(bytes(w.begin() + 12, w.begin() + 24), c.tail);
        EXPECT_EQ(bytes(w.begin() + 24, w.end()), bytes(extra, extra + c.extra_len));
    }
}

// The length rules: multiples of 8 below 0x8000, at most 20 and even with
// local memory; a refused length sends nothing.
TEST_F(Fmt4, ExtraParameterLengthRules)
{
    struct Case {
        uint16_t id;
        unsigned char local;
        uint16_t len;
        int rc;
    };
    const Case cases[] = {
        {0x8001, 0, 12, 0}, {0x0181, 0, 12, -10}, {0x0181, 0, 16, 0},
        {0x0101, 1, 20, 0}, {0x0101, 1, 21, -17}, {0x0101, 1, 22, -17},
    };
    unsigned char extra[24] = {};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " len " << std::dec << c.len);
        array_->on(c.id, [](const F4Request &) { return F4Reply{}; });
        p_.syscall_id = c.id;
        p_.use_local_memory_f = c.local;
        p_.extra_parms_length = c.len;
        p_.extra_parms_p = extra;
        const size_t before = array_->writes();
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(array_->writes() - before, c.rc == 0 ? 1u : 0u);
    }
}

TEST_F(Fmt4, ReservationConflictBacksOffUntilTheTimeout)
{
    struct Case {
        uint16_t timeout;
        uint32_t conflict_seconds;
        int rc;
        long waited;
    };
    const Case cases[] = {
        {0, 100, -27, 15},  // 1 + 2 + 4 + 8 > 10
        {0, 3, 0, 3},       // 1 + 2, then through
        {20, 100, -27, 23}, // 1 + 2 + 4 + 8 + 8 > 20
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "timeout " << c.timeout << " conflict " << c.conflict_seconds);
        const time_t start = plat_time();
        array_->inject(inj(F4Inject::ReservationConflict, 1, c.conflict_seconds));
        p_.reservation_timeout = c.timeout;
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(static_cast<long>(plat_time() - start), c.waited);
        plat_vclock_advance(200LL * 1000000000LL); // the conflict is over before the next case
    }
}

TEST_F(Fmt4, BusyAnswersRepeatTheExchangeUpToTheLimit)
{
    array_->inject(inj(F4Inject::Busy, 3));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(array_->writes(), 4u);
    EXPECT_EQ(elapsed(), 3);
    EXPECT_EQ(r_->data_length, 8);

    // 181 busy answers with the defaults: 180 retries, then the busy status stands.
    array_->inject(inj(F4Inject::Busy, 181));
    const time_t start = plat_time();
    EXPECT_EQ(run(), -16);
    EXPECT_EQ(r_->order17_return_code, 0x95);
    EXPECT_EQ(static_cast<long>(plat_time() - start), 181);

    // Every busy cycle takes a fresh chain code.
    auto rq = array_->requests();
    ASSERT_GE(rq.size(), 2u);
    EXPECT_NE(rq[rq.size() - 1].chain, rq[rq.size() - 2].chain);

    // An own pause and limit.
    p_.system_busy_sleep_seconds = 5;
    p_.system_busy_max_retries = 2;
    array_->inject(inj(F4Inject::Busy, 3));
    const time_t start2 = plat_time();
    EXPECT_EQ(run(), -16);
    EXPECT_EQ(static_cast<long>(plat_time() - start2), 15);
}

// The reply checks and the failure codes, one fault each.
TEST_F(Fmt4, ReplyFaultsGiveTheirCodes)
{
    struct Case {
        const char *what;
        std::vector<F4Injection> faults;
        int rc;
        uint16_t data_length;
    };
    const Case cases[] = {
        {"clean", {}, 0, 8},
        {"bad chain echo", {inj(F4Inject::BadChain)}, -4, 0},
        {"bad sum", {inj(F4Inject::BadSum)}, -7, 0},
        {"overrun with a good sum", {inj(F4Inject::Overrun)}, -8, 8},
        {"longer than the host could move", {inj(F4Inject::TooLongForOs, 1, 0x1000)}, -23, 8},
        {"format nibble 6", {inj(F4Inject::BadFormat, 1, 0x06)}, -19, 0},
        {"format 0x35", {inj(F4Inject::BadFormat, 1, 0x35)}, 0, 8},
        {"one failed write", {inj(F4Inject::WriteFail, 1)}, 0, 8},
        {"two failed writes", {inj(F4Inject::WriteFail, 2)}, -2, 0},
        {"one failed read", {inj(F4Inject::ReadFail, 1)}, 0, 8},
        {"two failed reads", {inj(F4Inject::ReadFail, 2)}, -3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &f : c.faults)
            array_->inject(f);
        EXPECT_EQ(run(), c.rc);
        EXPECT_EQ(r_->data_length, c.data_length);
        if (c.data_length == 8) {
            EXPECT_EQ(bytes(r_->data, r_->data + 8), (bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}));
        }
    }

    // A status the array does not know the command by, and its checksum rule.
    p_.syscall_id = 0x0102;
    EXPECT_EQ(run(), -16);
    EXPECT_EQ(r_->order17_return_code, 0x81);
}

// A node that vanishes under the READ BUFFER ends the call at once: one
// failed read that a second attempt would get past still gives -30.
TEST_F(Fmt4, VanishedNodeEndsTheCall)
{
    simcore::Fault gone;
    gone.kind = simcore::FaultKind::Vanished;
    gone.opcode = 0x3C;
    gone.count = 1;
    unit_->add_fault(gone);
    EXPECT_EQ(run(), -30);
    EXPECT_EQ(r_->data_length, 0);
    // The fault was used once; the next exchange goes through.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(r_->data_length, 8);
}

TEST_F(Fmt4, DataLengthsAndTheExternalBuffer)
{
    // Two bytes arrive right-aligned at offsets 18 and 19.
    array_->on(0x0103, [](const F4Request &) {
        F4Reply rp;
        rp.data = {0xAB, 0xCD};
        return rp;
    });
    p_.syscall_id = 0x0103;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(r_->data_length, 2);
    EXPECT_EQ(r_->data[0], 0xAB);
    EXPECT_EQ(r_->data[1], 0xCD);
    EXPECT_EQ(last().read_alloc, 32804u);

    // A stated length beyond 32804 is cut to 32800.
    array_->on(0x0104, [](const F4Request &) {
        F4Reply rp;
        rp.data.assign(32804, 0x5A);
        return rp;
    });
    p_.syscall_id = 0x0104;
    p_.disable_checksum_validation_f = 1;
    array_->inject(inj(F4Inject::StatedLength, 1, 40000));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(r_->data_length, 32800);
    // Only L bytes of the reply travel: data beyond them stay zero.
    EXPECT_EQ(r_->data[32787], 0x5A);
    EXPECT_EQ(r_->data[32788], 0);
    p_.disable_checksum_validation_f = 0;

    // 0x014B with an external buffer of 20000 bytes reads 32804 and copies 20000.
    array_->on(0x014B, [](const F4Request &) {
        F4Reply rp;
        rp.data.assign(30000, 0x11);
        return rp;
    });
    std::vector<unsigned char> ext(20000 + 16, 0xEE);
    p_.syscall_id = 0x014B;
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 20000;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(last().read_alloc, 32804u);
    EXPECT_EQ(r_->ext_data_length, 30000u);
    EXPECT_EQ(r_->data_length, 0);
    EXPECT_EQ(ext[19999], 0x11);
    EXPECT_EQ(ext[20000], 0xEE);

    // An external buffer inside 32804..36863 is the allocation length itself.
    std::vector<unsigned char> big(36000, 0);
    r_->ext_data_buffer = big.data();
    r_->ext_data_buffer_size = 36000;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(last().read_alloc, 36000u);
}

// Which transport a request takes.
TEST(Fmt4Dispatch, ChoiceByConnectionFormat4InlinesAndFamily)
{
    struct Case {
        uint8_t family;
        int conn;
        int8_t format4;
        bool f4; // through format 4, else format 6
    };
    const Case cases[] = {
        {0x66, ZUB_CONN_HOST, 0, true},
        {0x66, ZUB_CONN_HOST, 1, true},
        {0x67, ZUB_CONN_HOST, 0, false},
        {0x67, ZUB_CONN_HOST, 1, true},
        {0x74, ZUB_CONN_HOST, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << std::hex << int(c.family) << " format4 " << int(c.format4));
        struct Run : Fmt4 {
            void TestBody() override {}
        } t;
        t.attach(c.family);
        t.dev_->connection_type = c.conn;
        t.p_.format4 = c.format4;
        t.p_.syscall_id = 0x0101;
        (void)ZUB_zelmSysCall(t.dev_.get(), &t.p_, t.r_.get(), 0);
        EXPECT_EQ(t.array_->writes(), c.f4 ? 1u : 0u);
        EXPECT_EQ(t.array_->f6_writes() + t.array_->refused() > 0, !c.f4);
        t.TearDown();
    }
}

// An array of family 0x66 refuses what is not format 4; inline commands go
// by the inline transport, never by format 4.
TEST_F(Fmt4, OlderArrayAnswersFormat4Only)
{
    p_.syscall_id = 0x0101;
    EXPECT_NE(zelmOsSysCall_format6(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_GT(array_->refused(), 0u);
    EXPECT_EQ(array_->writes(), 0u);

    p_.use_inlines_method_f = 1;
    (void)ZUB_zelmSysCall(dev_.get(), &p_, r_.get(), 0);
    EXPECT_EQ(array_->writes(), 0u);
}

} // namespace
