// The access-control command layer: the family and layout choice over level
// bytes, the remote level, the variable and the fix table; both status
// tables; and the four sending calls through the scripted engine.
#include <cstdlib>
#include <string>

#include "accss_test_util.h"
#include "zub/zub_accss.h"
#include "zub/zub_sactv.h"

namespace {

using namespace accsstest;

class AccessLayer : public CmdTest {};

TEST_F(AccessLayer, FamilyAndLayoutFollowLevelVariableAndFix)
{
    const struct {
        int32_t device_level;
        uint8_t remote_f;
        uint16_t hops;
        uint16_t remote_level;
        bool variable;
        int fix;
        int wide, use9223;
        bool fix_asked;
    } rows[] = {
        {0x5871, 0, 0, 0, true, 2, 0, 0, false},          // narrow, older family
        {0x5872, 0, 0, 0, true, 2, 1, 0, false},          // wide, below the 0x9223 level
        {0x5875, 0, 0, 0, true, 2, 1, 0, false},
        {0x5876, 0, 0, 0, false, 2, 1, 0, false},         // variable unset
        {0x5876, 0, 0, 0, true, 1, 1, 0, true},           // fix state 1
        {0x5876, 0, 0, 0, true, 2, 1, 1, true},           // fix state 2
        {0x5876, 0, 0, 0, true, kFixAbsent, 1, 0, true},  // fix absent
        {0x5876, 0, 0, 0, true, kFixFails, 1, 0, true},   // lookup fails
        {0x5876, 1, 0, 0x5971, true, 2, 0, 0, false},     // remote level wins
        {0x5871, 1, 0, 0x5976, true, 2, 1, 1, true},
        {0x5871, 0, 2, 0x5976, true, 2, 1, 1, true},      // a hop list is remote too
        {0x5876, 0, 0, 0x5971, true, 2, 1, 1, true},      // local: remote level ignored
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.device_level << " remote " << int(row.remote_f) << "/"
                                          << row.hops << " " << row.remote_level << " var " << row.variable
                                          << " fix " << std::dec << row.fix);
        Enable9223 env(row.variable);
        EngineProbe probe;
        answer_fix_table(probe, row.fix);
        dev_->ucode_level = row.device_level;
        p_.remote_syscall_f = row.remote_f;
        p_.vql_hop_list_length = row.hops;
        p_.remote_ucode_version = row.remote_level;
        int wide = -1, use9223 = -1;
        EXPECT_EQ(get_access_syscall_info(dev_.get(), &p_, &wide, &use9223), 0);
        EXPECT_EQ(wide, row.wide);
        EXPECT_EQ(use9223, row.use9223);
        EXPECT_EQ(probe.count(kComplex) > 0, row.fix_asked);
    }
}

TEST_F(AccessLayer, FixLookupRunsOnEveryCall)
{
    Enable9223 env(true);
    EngineProbe probe;
    answer_fix_table(probe, 2);
    dev_->ucode_level = 0x5876;
    get_access_syscall_info(dev_.get(), &p_, nullptr, nullptr);
    const size_t once = probe.calls.size();
    ASSERT_GT(once, 0u);
    get_access_syscall_info(dev_.get(), &p_, nullptr, nullptr);
    EXPECT_EQ(probe.calls.size(), 2 * once);
}

TEST(AccessStatusTables, OlderAndNewerFamilyCodes)
{
    const struct {
        uint8_t status, detail;
        int32_t older, newer;
    } rows[] = {
        {0x00, 0x00, 0, 0},          {0x10, 0, -1010, -1010},     {0x11, 0, -1011, -1011},
        {0x12, 0, -1012, 0x12},      {0x16, 0, -1016, -1016},     {0x17, 0, -1017, 0x17},
        {0x18, 0, -1018, -1018},     {0x1B, 0, -1021, -1021},     {0x1C, 0, -1022, 0x1C},
        {0x1E, 0, -1024, 0x1E},      {0x1F, 0, 0x1F, 0x1F},       {0x20, 0, -1030, 0x20},
        {0x21, 0, -1031, -1031},     {0x28, 0, -1038, -1038},     {0x29, 0, -1039, 0x29},
        {0x2C, 0, -1042, 0x2C},      {0x30, 0, -1050, 0x30},      {0x33, 0, -1053, -1053},
        {0x35, 0, -1055, -1055},     {0x36, 0, -1056, 0x36},      {0x38, 0, -1058, -1058},
        {0x39, 0, -1059, -1059},     {0x3A, 0, -1060, 0x3A},      {0x3D, 0, -1063, -1063},
        {0x3E, 0, -1064, -1064},     {0x42, 0, -1068, -1068},     {0x43, 0, -1069, -1069},
        {0x44, 0, 0x44, 0x44},       {0x50, 0, -1080, -1080},     {0x51, 0, -1081, -1081},
        {0x52, 0, -1082, -1057},     {0x53, 0, -1083, -1083},     {0x55, 0, -1085, -1085},
        {0x56, 0, -1087, -1087},     {0x5B, 0, -1092, -1092},     {0x5C, 0, 0x5C, 0x5C},
        {0x82, 0x31, -1102, 130},    {0x82, 0x30, 130, 130},      {0x83, 0, 131, 131},
        {0x87, 1, -35, -35},         {0x87, 2, 135, 135},         {0x97, 0, -32, -32},
        {0x97, 5, -32, -32},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(row.status) << "/" << int(row.detail));
        EXPECT_EQ(adbe_ord17_rc(row.status, row.detail), row.older);
        EXPECT_EQ(adbe9223_ord17_rc(row.status, row.detail), row.newer);
    }
}

// An engine answer with this status and detail on every call.
void answer_status(EngineProbe &probe, int rc, uint8_t status, uint8_t detail)
{
    probe.answer = [=](int, zub_syscall_parms *, zub_syscall_results *r) {
        r->order17_return_code = status;
        r->syscall_return_code = detail;
        return rc;
    };
}

TEST_F(AccessLayer, OlderReadAndWriteTakeTheOlderTable)
{
    const struct {
        int rc;
        uint8_t status, detail;
        int expected;
    } rows[] = {
        {0, 0, 0, 0}, {0, 0x11, 0, -1011}, {0, 0x52, 0, -1082}, {0, 0x82, 0x31, -1102},
        {0, 0x83, 0, 131}, {-16, 0, 0, -16}, {-16, 0x87, 1, -35}, {5, 0, 0, 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.rc << " status " << std::hex << int(row.status));
        {
            EngineProbe probe;
            answer_status(probe, row.rc, row.status, row.detail);
            p_.sys_f6_sub_command = 0x51;
            EXPECT_EQ(ZUB_PerformAccessRead(dev_.get(), &p_, r_.get()), row.expected);
            ASSERT_EQ(probe.calls.size(), 1u);
            EXPECT_EQ(probe.calls[0].p.syscall_id, 0x0175);
            EXPECT_EQ(probe.calls[0].p.sys_f6_sub_command, 0x51);
            EXPECT_EQ(r_->order17_return_code, row.status); // the caller's block got the answer
        }
        {
            EngineProbe probe;
            answer_status(probe, row.rc, row.status, row.detail);
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_command = 0x06;
            EXPECT_EQ(ZUB_PerformAccessWrite(dev_.get(), &p_), row.expected);
            ASSERT_EQ(probe.calls.size(), 1u);
            EXPECT_EQ(probe.calls[0].p.syscall_id, 0x8144);
            EXPECT_EQ(probe.calls[0].p.sys_f6_sub_command, 0x06);
        }
    }
}

TEST_F(AccessLayer, NewerReadAndWriteTakeTheNewerTable)
{
    const struct {
        uint8_t status, detail;
        int expected;
    } rows[] = {{0, 0, 0}, {0x11, 0, -1011}, {0x52, 0, -1057}, {0x82, 0x31, 130}, {0x87, 1, -35}, {0x83, 0, 131}};
    unsigned char key[33] = {0}; // all-zero name: every entry
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(row.status));
        {
            EngineProbe probe;
            answer_status(probe, 0, row.status, row.detail);
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_command = 0x51;
            p_.sys_f6_sub_format = 1;
            EXPECT_EQ(ZUB_PerformAccessRead9223(dev_.get(), &p_, r_.get(), key), row.expected);
            ASSERT_EQ(probe.calls.size(), 1u);
            EXPECT_EQ(probe.calls[0].p.syscall_id, 0x9223);
        }
        {
            EngineProbe probe;
            answer_status(probe, 0, row.status, row.detail);
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_command = 0x02; // a session operation
            EXPECT_EQ(ZUB_PerformAccessWrite9223(dev_.get(), &p_), row.expected);
            ASSERT_EQ(probe.calls.size(), 1u);
            EXPECT_EQ(probe.calls[0].p.syscall_id, 0x9223);
        }
    }
}

TEST_F(AccessLayer, SubOrdersWithoutANewerFormSendNothing)
{
    EngineProbe probe;
    for (uint8_t sub : {0x04, 0x06, 0x07, 0x95}) {
        p_.sys_f6_sub_command = sub;
        EXPECT_EQ(ZUB_PerformAccessWrite9223(dev_.get(), &p_), -99) << int(sub);
    }
    unsigned char key[33] = {0};
    for (uint8_t sub : {0x06, 0x12, 0x82}) {
        p_.sys_f6_sub_command = sub;
        EXPECT_EQ(ZUB_PerformAccessRead9223(dev_.get(), &p_, r_.get(), key), -99) << int(sub);
    }
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(AccessLayer, NullDeviceAndAllocationFailures)
{
    EngineProbe probe;
    unsigned char key[33] = {0};
    EXPECT_EQ(ZUB_PerformAccessRead(nullptr, &p_, r_.get()), -105);
    EXPECT_EQ(ZUB_PerformAccessWrite(nullptr, &p_), -105);
    EXPECT_EQ(ZUB_PerformAccessRead9223(nullptr, &p_, r_.get(), key), -105);
    EXPECT_EQ(ZUB_PerformAccessWrite9223(nullptr, &p_), -105);
    p_.sys_f6_sub_command = 0x02;
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ZUB_PerformAccessWrite(dev_.get(), &p_), -101);
    }
    {
        AllocFailsAt fail(1);
        EXPECT_EQ(ZUB_PerformAccessWrite9223(dev_.get(), &p_), -101);
    }
    p_.sys_f6_sub_command = 0x51;
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer_size = 4096;
    {
        AllocFailsAt fail(2); // the scratch block's own external buffer
        EXPECT_EQ(ZUB_PerformAccessRead9223(dev_.get(), &p_, r_.get(), key), -101);
    }
    EXPECT_TRUE(probe.calls.empty());
}

TEST_F(AccessLayer, NewerReadUsesAnExternalBufferOfItsOwn)
{
    EngineProbe probe;
    unsigned char caller_ext[512];
    const unsigned char *seen = nullptr;
    uint32_t seen_size = 0;
    probe.answer = [&](int, zub_syscall_parms *, zub_syscall_results *r) {
        seen = r->ext_data_buffer;
        seen_size = r->ext_data_buffer_size;
        return 0;
    };
    p_.sys_f6_sub_command = 0x61;
    p_.use_ext_data_buff_f = 1;
    r_->ext_data_buffer = caller_ext;
    r_->ext_data_buffer_size = sizeof caller_ext;
    unsigned char key = 0;
    EXPECT_EQ(ZUB_PerformAccessRead9223(dev_.get(), &p_, r_.get(), &key), 0);
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_NE(seen, nullptr);
    EXPECT_NE(seen, caller_ext);
    EXPECT_EQ(seen_size, sizeof caller_ext);
}

TEST_F(AccessLayer, HookDisablesThePublicCalls)
{
    EngineProbe probe;
    const char *allowed[] = {nullptr};
    HookArmed hook(allowed);
    unsigned char key = 0;
    p_.sys_f6_sub_command = 0x61;
    EXPECT_EQ(ZUB_PerformAccessRead(dev_.get(), &p_, r_.get()), -114);
    EXPECT_EQ(ZUB_PerformAccessWrite(dev_.get(), &p_), -114);
    EXPECT_EQ(ZUB_PerformAccessRead9223(dev_.get(), &p_, r_.get(), &key), -114);
    EXPECT_EQ(ZUB_PerformAccessWrite9223(dev_.get(), &p_), -114);
    EXPECT_TRUE(probe.calls.empty());
}

} // namespace
