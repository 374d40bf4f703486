// A device described by array commands: the base-access check decides
// whether and with which access tag the five reads of the device's record
// go; the record takes the array's values only when every read answered
// for this device; the device open takes this road only when asked.
#include <string>
#include <vector>

#include "accss_test_util.h"
#include "sim_gatekeeper.h"
#include "zub/zub_accss.h"
#include "zub/zub_host.h"
#include "zub/zub_spass.h"

namespace {

using namespace accsstest;

constexpr uint16_t kCheck = 0x0182;
constexpr uint16_t kReads[] = {0x9205, 0x0105, 0x0106, 0x0119, 0x011B};

std::vector<SentCall> sent_of(const EngineProbe &probe, uint16_t code)
{
    std::vector<SentCall> out;
    for (const auto &c : probe.calls)
        if (c.p.syscall_id == code)
            out.push_back(c);
    return out;
}

bytes host_access_id()
{
    unsigned char id[12];
    EXPECT_EQ(ZUB_sys_unique_host_id(id, 0, 0), 0);
    EXPECT_EQ(ZUB_mash1(id, id, 12), 0);
    EXPECT_EQ(ZUB_mash3(id, id, 12), 0);
    return bytes(id, id + 12);
}

// The array's side: the check's status and answer, and each read's record
// of `number` (a read listed in `failing` answers rc -16 with status 0x81,
// one listed in `other` answers the record of another device).
struct Array {
    uint8_t check_status = 0;
    uint32_t auth_value = 0xA1B2C3D4u;
    uint32_t number = 0x2A;
    uint32_t blocks = 0x00123456u;
    uint16_t director = 7, port = 1;
    uint16_t failing = 0, other = 0;

    int answer(zub_syscall_parms *p, zub_syscall_results *r) const
    {
        Reply a;
        const uint16_t code = p->syscall_id;
        if (code == kCheck) {
            if (check_status != 0) {
                a.rc = -16;
                a.status = check_status;
            } else {
                a.recs = {Rec(8).u8(0, 1).u32(4, auth_value)};
            }
            return EngineProbe::apply(a, p, r);
        }
        if (code == failing) {
            a.rc = -16;
            a.status = 0x81;
            return EngineProbe::apply(a, p, r);
        }
        const uint32_t n = code == other ? number + 1 : number;
        switch (code) {
        case 0x9205:
            a.recs = {Rec(34).u32(0, n).u32(4, blocks).u16(8, director).u16(10, port)};
            break;
        case 0x0105:
            a.recs = {Rec(62).u16(0, static_cast<uint16_t>(n)).u32(8, blocks)};
            break;
        case 0x0106:
            a.recs = {Rec(60).u16(0, static_cast<uint16_t>(n)).u32(16, blocks)};
            break;
        case 0x0119:
            a.recs = {Rec(512).u16(0, static_cast<uint16_t>(n)).u16(2, director)};
            break;
        case 0x011B:
            a.recs = {Rec(10).u16(0, static_cast<uint16_t>(n)).u16(8, director)};
            break;
        default:
            return 0;
        }
        return EngineProbe::apply(a, p, r);
    }
};

class InquiryByArrayCommand : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        env_ = std::make_unique<Enable9223>(false);
        dev_->ucode_level = 0x5874;
        dev_->zelm_dev_num = 0x2A;
        dev_->num_blocks = 99;
        dev_->block_size = 4096;
        dev_->capacity_kb = 396;
        dev_->capacity_state = 2;
    }
    std::unique_ptr<Enable9223> env_;
};

TEST_F(InquiryByArrayCommand, TheCheckDecidesTheReadsAndTheirTag)
{
    struct Row {
        uint8_t status;
        int want_rc;
        bool reads;
        uint32_t tag;
    };
    const Row rows[] = {
        {0x00, 0, true, 0xA1B2C3D4u}, // allowed: the answer's value goes with every read
        {0x17, 0, true, 0},           // no database on the array: the reads go without a value
        {0x11, -1011, false, 0},      // refused
        {0x52, -1082, false, 0},
        {0x83, 131, false, 0},        // an unnamed status is no permission either
    };
    const bytes id = host_access_id();
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.status));
        dev_->num_blocks = 99;
        dev_->capacity_state = 2;
        Array array;
        array.check_status = row.status;
        EngineProbe probe;
        probe.answer = [&array](int, zub_syscall_parms *p, zub_syscall_results *r) { return array.answer(p, r); };
        EXPECT_EQ(ZUB_Inquiry_and_ReadCap_from_syscall(dev_.get()), row.want_rc);

        const auto checks = sent_of(probe, kCheck);
        ASSERT_EQ(checks.size(), 1u);
        bytes want = id;
        for (uint8_t b : bytes{0, 0, 0, 1, 'B', 'A', 'S', 'E', 0, 0, 0, 0})
            want.push_back(b);
        EXPECT_EQ(checks[0].params, want); // "BASE" alone: one 24-byte block
        EXPECT_EQ(checks[0].p.sys_f6_sub_command, 1);

        for (uint16_t code : kReads) {
            SCOPED_TRACE(code);
            const auto sent = sent_of(probe, code);
            ASSERT_EQ(sent.size(), row.reads ? 1u : 0u);
            if (!row.reads)
                continue;
            EXPECT_EQ(sent[0].p.start_entry, 0x2Au);
            EXPECT_EQ(sent[0].p.entry_count, 1u);
            EXPECT_EQ(sent[0].p.access_tag, row.tag);
            EXPECT_EQ(bytes(sent[0].p.access_id, sent[0].p.access_id + 12), id);
        }
        if (row.reads) {
            EXPECT_EQ(dev_->num_blocks, 0x00123456u);
            EXPECT_EQ(dev_->block_size, 512);
            EXPECT_EQ(dev_->capacity_kb, 0x00123456 / 2);
            EXPECT_EQ(dev_->capacity_state, 1);
            EXPECT_EQ(dev_->director, 7);
            EXPECT_EQ(dev_->port, 1);
        } else {
            EXPECT_EQ(dev_->num_blocks, 99u);
            EXPECT_EQ(dev_->capacity_state, 2);
        }
    }
}

TEST_F(InquiryByArrayCommand, AReadThatFailsOrAnswersAnotherDeviceLeavesTheRecord)
{
    struct Row {
        uint16_t failing, other;
        int want_rc;
        size_t reads_sent; // of the five, in order
    };
    const Row rows[] = {
        {0x9205, 0, -16, 1}, {0x0106, 0, -16, 3}, {0x011B, 0, -16, 5},
        {0, 0x9205, -109, 1}, {0, 0x0105, -109, 2}, {0, 0x0119, -109, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.failing << "/" << row.other);
        Array array;
        array.failing = row.failing;
        array.other = row.other;
        EngineProbe probe;
        probe.answer = [&array](int, zub_syscall_parms *p, zub_syscall_results *r) { return array.answer(p, r); };
        EXPECT_EQ(ZUB_Inquiry_and_ReadCap_from_syscall(dev_.get()), row.want_rc);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(sent_of(probe, kReads[i]).size(), i < row.reads_sent ? 1u : 0u) << kReads[i];
        EXPECT_EQ(dev_->num_blocks, 99u);
        EXPECT_EQ(dev_->block_size, 4096);
        EXPECT_EQ(dev_->capacity_kb, 396);
        EXPECT_EQ(dev_->capacity_state, 2);
        EXPECT_EQ(dev_->director, 0);
    }
    EXPECT_EQ(ZUB_Inquiry_and_ReadCap_from_syscall(nullptr), -105);
}

// The open of a gatekeeper of the high-end array: with the option the
// record takes the array's capacity, without it nothing is sent.
TEST(InquiryByArrayCommandOpen, OnlyTheOptionTakesTheArrayRoad)
{
    IN_CHILD([] {
        Enable9223 env(false);
        SimArrayGatekeeper h;
        T_ZUB_DEVICE *dev = h.dev.get();
        ASSERT_EQ(dev->is_QRV_device, 1);
        ASSERT_EQ(dev->num_blocks, 5760u); // READ CAPACITY's answer
        for (int option : {0, 1}) {
            SCOPED_TRACE(option);
            Array array;
            array.number = static_cast<uint32_t>(dev->zelm_dev_num);
            EngineProbe probe;
            probe.answer = [&array](int, zub_syscall_parms *p, zub_syscall_results *r) { return array.answer(p, r); };
            t_zub_open_options o{};
            o.get_extdata = 1;
            o.use_backend_inquiry_data = static_cast<uint8_t>(option);
            ASSERT_EQ(ZUB_open_device(dev, &o), 0);
            EXPECT_EQ(sent_of(probe, kCheck).size(), option ? 1u : 0u);
            EXPECT_EQ(sent_of(probe, 0x9205).size(), option ? 1u : 0u);
            EXPECT_EQ(dev->num_blocks, option ? 0x00123456u : 5760u);
        }
    });
}

} // namespace
