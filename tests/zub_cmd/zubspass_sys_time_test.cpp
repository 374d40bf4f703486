// Director mode records and the array clock offset, against the scripted
// engine on the virtual clock. Epochs and BCD dates are worked by hand.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "plat/plat_clock.h"

namespace {

using namespace cmdtest;

// The base epochs in these tests all lie below this value, so the expected offsets are negative
// and fit the signed 32-bit field: 1167609600 + 10 - 1200000000 gives -32390390.
constexpr int64_t kHostNow = 1200000000; // host clock, seconds

// Pins the host time so that an offset can be checked to the second. PSCldirmode builds the offset
// from the model's base epoch plus the first record's timer in seconds, less the host time.
class DirMode : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        plat_vclock_install(kHostNow * 1000000000LL);
        // Zero marks the offset as not known yet; the loops below set it again so that a case does
        // not start with its predecessor's result.
        dev_->time_offset = 0;
        std::memset(&answer_, 0, sizeof answer_);
    }
    void TearDown() override
    {
        plat_vclock_remove();
        CmdTest::TearDown();
    }
    // A director mode record: BCD date at 9-14, base timer (half-seconds) at 16.
    static bytes record(uint32_t timer, std::vector<uint8_t> bcd = {0, 0, 0, 0, 0, 0}, size_t size = 32)
    {
        Rec r(size);
        for (size_t i = 0; i < bcd.size(); ++i)
            r.u8(9 + i, bcd[i]);
        r.u32(16, timer);
        return r.data();
    }
    T_ZUB_DIRMODE_ANSWER answer_;
};

// The buffer holds one of the three records, so the call answers -8 while the answer still reports
// the full 3 as the maximum. That one record is enough to derive the offset.
TEST_F(DirMode, ShortBufferTakesOneRecordAndDerivesTheOffsetFromIt)
{
    dev_->zelm_model = 0x500;
    Reply a;
    a.recs = {record(1001), record(5000), record(7000)};
    a.first = 1;
    a.max = 3;
    a.status = 0x44;
    EngineProbe e;
    e.script(kComplex, 0x0131, 0, {a});
    unsigned char buffer[32];
    T_ZUB_DIRMODE_BUF buf{32, buffer, 0, 0};
    EXPECT_EQ(PSCldirmode(dev_.get(), &buf, &answer_, nullptr), -8);
    ASSERT_EQ(e.calls.size(), 1u);
    // A count of 0 in the buffer description is sent as 0xFFFF, which leaves the limit to the
    // buffer size.
    EXPECT_EQ(e.calls[0].p.entry_count, 0xFFFFu);
    EXPECT_EQ(e.calls[0].p.use_ext_data_buff_f, 0);
    EXPECT_EQ(ZUB_dirmode_answer_u32(&answer_, ZUB_DIRMODE_ANS_COUNT), 1u);
    EXPECT_EQ(ZUB_dirmode_answer_u32(&answer_, ZUB_DIRMODE_ANS_STRIDE), 32u);
    EXPECT_EQ(ZUB_dirmode_answer_u32(&answer_, ZUB_DIRMODE_ANS_MAX), 3u);
    EXPECT_EQ(ZUB_dirmode_answer_u32(&answer_, ZUB_DIRMODE_ANS_STATUS), 0x44u);
    EXPECT_EQ(ZUB_dirmode_answer_last(&answer_), buffer);
    EXPECT_EQ(h32(buffer + 16), 1001u);
    // 915166800 + ceil(1001 / 2) - host.
    EXPECT_EQ(dev_->time_offset, static_cast<int32_t>(915166800 + 501 - kHostNow));

    // Known offset: a second call leaves it.
    const int32_t known = dev_->time_offset;
    e.script(kComplex, 0x0131, 0, {a});
    EXPECT_EQ(PSCldirmode(dev_.get(), &buf, &answer_, nullptr), -8);
    EXPECT_EQ(dev_->time_offset, known);
}

TEST_F(DirMode, RemoteRouteEstimatesTheModelFromTheRecordDate)
{
    // 2005-06-01 00:00:00 with 360 days of base timer: e = 1120535424,
    // past 1072915199 and below 1167609600, so model 0x700.
    struct Case {
        std::vector<uint8_t> bcd;
        // In half-seconds. The estimate takes this time off the record's date: in the first case
        // 12964 - 360 = 12604 days, and 12604 * 86400 + 31549824 = 1120535424.
        uint32_t timer;
        int64_t epoch;
    } cases[] = {
        {{0x05, 0x06, 0x01, 0x00, 0x00, 0x00}, 360u * 86400u * 2u, 1072915200},
        // 1993-01-01: m = 277, d = 8429 + 1, e = 8430 * 86400 + 31549824 = 759901824: model 0x300.
        {{0x93, 0x01, 0x01, 0x00, 0x00, 0x00}, 0, 725864400},
        // 1995-01-01: m = 301, d = 9159 + 1, e = 822973824, past 820472399: model 0x400.
        {{0x95, 0x01, 0x01, 0x00, 0x00, 0x00}, 0, 820472400},
        // 2010-01-01 12:30:15: m = 481, d = 14636 + 1, e = 1296231639: model 0x800 (at the
        // earlier level, which knows no model past 0x700, 0x700).
        {{0x10, 0x01, 0x01, 0x12, 0x30, 0x15}, 0, by_level<int64_t>(1167609600, 1072915200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.epoch);
        dev_->time_offset = 0;
        // Taking this model would give the base 725864400, which fits only the 1993 case, so the
        // other three would fail.
        dev_->zelm_model = 0x300; // not used for a remote array
        Reply a;
        a.recs = {record(c.timer, c.bcd)};
        EngineProbe e;
        e.script(kComplex, 0x0131, 0, {a});
        T_ZUB_ROUTE_INFO route{};
        route.b[ZUB_ROUTE_GROUP] = 3;
        route.b[ZUB_ROUTE_NO_LOCK] = 1;
        ZUB_route_set_access_tag(&route, 0x0A0B0C0D);
        // Fifteen bytes go into the route, but the request carries only the first twelve as its
        // zelid.
        std::memcpy(route.b + ZUB_ROUTE_ZELID, "000192600123XYZ", 15);
        std::vector<unsigned char> buffer(64);
        T_ZUB_DIRMODE_BUF buf{64, buffer.data(), 2, 5};
        EXPECT_EQ(PSCldirmode(dev_.get(), &buf, &answer_, &route), 0);
        const zub_syscall_parms &sent = e.calls.at(0).p;
        EXPECT_EQ(sent.vql_group_number, 3);
        EXPECT_EQ(sent.disable_host_dev_lock_f, 1);
        EXPECT_EQ(sent.access_tag, 0x0A0B0C0Du);
        EXPECT_EQ(std::string(sent.zelid), "000192600123");
        EXPECT_EQ(sent.start_entry, 2u);
        EXPECT_EQ(sent.entry_count, 5u);
        // The timers here are even, so plain halving equals rounding up. The first case gives
        // 1072915200 + 31104000 - 1200000000 = -95980800.
        const int64_t half = c.timer / 2;
        EXPECT_EQ(dev_->time_offset, static_cast<int32_t>(c.epoch + half - kHostNow));
    }
}

// With 65025 bytes the request names the caller's buffer as the external one, unlike the 32-byte
// buffer of the first test. The records must still be converted there, in place.
TEST_F(DirMode, LargeBufferReceivesTheRecordsDirectly)
{
    std::vector<unsigned char> buffer(65025);
    Reply a;
    a.recs = {record(20), record(40)};
    a.to_ext = true;
    EngineProbe e;
    e.script(kComplex, 0x0131, 0, {a});
    T_ZUB_DIRMODE_BUF buf{65025, buffer.data(), 0, 0};
    dev_->zelm_model = 0x800;
    EXPECT_EQ(PSCldirmode(dev_.get(), &buf, &answer_, nullptr), 0);
    EXPECT_EQ(e.calls.at(0).p.use_ext_data_buff_f, 1);
    EXPECT_EQ(h32(buffer.data() + 16), 20u);
    EXPECT_EQ(h32(buffer.data() + 48), 40u);
    EXPECT_EQ(ZUB_dirmode_answer_last(&answer_), buffer.data() + 32);
    // The 10 seconds come from the first record's timer of 20; the second record would give 20
    // seconds.
    EXPECT_EQ(dev_->time_offset, static_cast<int32_t>(1167609600 + 10 - kHostNow));
}

TEST_F(DirMode, HostileRepliesGiveTheirCodesAndNoOffset)
{
    struct Case {
        const char *what;
        int64_t records, stride;
        int rc;
    } cases[] = {
        {"stride 0 with records", 2, 0, -109},
        {"no record", 0, 32, 0},
        {"more records than arrived", 50, 32, -109},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dev_->time_offset = 0;
        Reply a;
        a.recs = {record(1001)};
        a.records = c.records;
        a.stride = c.stride;
        EngineProbe e;
        e.script(kComplex, 0x0131, 0, {a});
        // Fifty records of 32 bytes need 1600 bytes and would fit, so the last case is refused for
        // what arrived and not for lack of room.
        std::vector<unsigned char> buffer(4096, 0);
        T_ZUB_DIRMODE_BUF buf{4096, buffer.data(), 0, 0};
        EXPECT_EQ(PSCldirmode(dev_.get(), &buf, &answer_, nullptr), c.rc);
        if (c.records == 50) {
            // The one record that arrived is converted and gives the offset.
            EXPECT_EQ(ZUB_dirmode_answer_u32(&answer_, ZUB_DIRMODE_ANS_COUNT), 1u);
            EXPECT_NE(dev_->time_offset, 0);
        } else {
            EXPECT_EQ(dev_->time_offset, 0);
        }
    }
    T_ZUB_DIRMODE_BUF none{32, nullptr, 0, 0};
    EXPECT_EQ(PSCldirmode(dev_.get(), &none, &answer_, nullptr), -12);
    EXPECT_EQ(PSCldirmode(nullptr, &none, &answer_, nullptr), -12);
}

// The failed reply still carries a record, so converting before looking at the return code would
// show up in the answer or the offset.
TEST_F(DirMode, EngineFailureLeavesAnswerAndOffset)
{
    Reply a;
    a.rc = -16;
    a.recs = {record(1001)};
    EngineProbe e;
    e.script(kComplex, 0x0131, 0, {a});
    std::memset(&answer_, 0x5C, sizeof answer_);
    unsigned char buffer[64];
    T_ZUB_DIRMODE_BUF buf{64, buffer, 0, 0};
    EXPECT_EQ(PSCldirmode(dev_.get(), &buf, &answer_, nullptr), -16);
    EXPECT_EQ(answer_.b[0], 0x5C);
    EXPECT_EQ(dev_->time_offset, 0);
}

} // namespace
