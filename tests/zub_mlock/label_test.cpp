// Device labels against the scripted engine: the inline device name, the
// relabel, label-read and block commands as sent, and the parse of the
// printed answer with its "NOT DONE" checks and field bounds.
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_label.h"

namespace {

using namespace cmdtest;

Reply text_reply(const std::string &text, int rc = 0, uint8_t status = 0)
{
    Reply a;
    a.rc = rc;
    a.status = status;
    a.recs = {bytes(text.begin(), text.end())};
    a.records = 1;
    return a;
}

// An answer with "01B0" after the 16-character echo and the label digits
// 23 characters after it.
std::string answer_01b0(const std::string &echo, const std::string &hex8, const std::string &between = "")
{
    return echo + between + "01B0" + std::string(19, '.') + hex8 + " END";
}

class Label : public CmdTest {
protected:
    void SetUp() override
    {
        CmdTest::SetUp();
        l_.device_number = 0x1a;
        l_.director = 5;
        l_.name_digit = 1;
        l_.label_id = 0x33;
        l_.remote_flag = 0x101;  // low byte used
        l_.remote_group = 0x207;
    }
    T_ZUB_LABEL l_{};
};

TEST_F(Label, InlineDeviceNameHasThreeOrFourDigitsByLevel)
{
    struct Case {
        int32_t level;
        uint16_t digit;
        uint32_t devnum;
        const char *name;
    } cases[] = {
        {0x5567, 0, 26, "001a"}, {0x5568, 0, 26, "0001a"}, {0x5265, 2, 0xabc, "2abc"},
        {0x5874, 1, 0x1234, "11234"}, {0x5567, 0, 0x1234, "01234"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev_->ucode_level = c.level;
        T_ZUB_LABEL l{};
        l.name_digit = c.digit;
        l.device_number = c.devnum;
        char name[ZUB_LABEL_DEV_NAME_LEN] = "x";
        EXPECT_EQ(build_dev_name(dev_.get(), &l, name), 0);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(Label, ExactlyOneRecordIsTaken)
{
    EngineProbe e;
    T_ZUB_LABEL_BLOCK b{};
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), nullptr, nullptr), -12);
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), &l_, &b), -22);
    EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), nullptr, nullptr), -12);
    EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), &l_, &b), -22);
    p_.sys_f6_sub_command = 7;
    EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), &l_, nullptr), -12);
    EXPECT_TRUE(e.calls.empty());
}

// Level byte 0x69: the relabel command reads, and its printed answer is parsed.
TEST_F(Label, RelabelReadParsesTheAnswer)
{
    const std::string echo = "r5,d0,69b,1001a,";   // 16 characters
    ASSERT_EQ(echo.size(), 16u);
    struct Case {
        const char *what;
        std::string text;
        int rc;
        bytes label;
    } cases[] = {
        {"plain", answer_01b0(echo, "4142C3d4"), 0, {0x41, 0x42, 0xC3, 0xD4}},
        {"line breaks and escapes are cleaned first", "\x1b[1m" + answer_01b0(echo, "0a0B0c0D", "\r\n"), 0,
         {0x0A, 0x0B, 0x0C, 0x0D}},
        {"NOT DONE in the echo", answer_01b0("NOT DONE d0,69b,", "01020304"), 0, {1, 2, 3, 4}},
        {"NOT DONE after the echo on a newer family", answer_01b0(echo, "01020304", "NOT DONE "), 0, {1, 2, 3, 4}},
        {"NOT DONE.E1C", answer_01b0(echo, "01020304", "NOT DONE.E1C "), -512, {0, 0, 0, 0}},
        {"E1C before NOT DONE", answer_01b0(echo + "NOT DONE.E1C", "01020304").substr(0, 16) + "NOT DONE.E1X" +
                                     answer_01b0("", "01020304"), 0, {1, 2, 3, 4}},
        {"no 01B0", echo + "nothing here at all, not a marker", -511, {0, 0, 0, 0}},
        {"01B0 only in the echo", "r5,01B0" + std::string(19, '.') + "41424344" + " more text after", -511,
         {0, 0, 0, 0}},
        {"digits past the end", echo + "01B0" + std::string(19, '.') + "4142", -511, {0, 0, 0, 0}},
        {"answer cut at a NUL", echo + std::string("01B0") + std::string(19, '.') + std::string("41\0" "424344", 8),
         -511, {0, 0, 0, 0}},
    };
    dev_->ucode_level = 0x5869;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(l_.label, 0, sizeof l_.label);
        l_.status = 0xEE;
        EngineProbe e;
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            return EngineProbe::apply(text_reply(c.text, 0, 0x42), p, r);
        };
        p_.sys_f6_sub_command = 9;
        EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), &l_, nullptr), c.rc);
        EXPECT_EQ(bytes(l_.label, l_.label + 4), c.label);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        EXPECT_EQ(s.p.syscall_id, 0x8158);
        EXPECT_EQ(s.p.sys_f6_sub_command, 1);
        EXPECT_EQ(s.p.start_entry, 1u);          // name digit
        EXPECT_EQ(s.p.entry_count, 0x1au);       // device number
        EXPECT_EQ(s.p.sys_parm1, 4u);            // director minus one
        EXPECT_EQ(s.p.sys_parm2, 0x33u);         // label id
        EXPECT_EQ(s.p.remote_syscall_f, 1);
        EXPECT_EQ(s.p.vql_group_number, 7);
        EXPECT_EQ(l_.status, 0x42);
    }
}

TEST_F(Label, RelabelReadFailureIs511)
{
    dev_->ucode_level = 0x5869;
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
        return EngineProbe::apply(text_reply("x", -16, 3), p, r);
    };
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), &l_, nullptr), -511);
}

// Type 3 answers: fixed positions of the printed answer.
std::string at_positions(std::initializer_list<std::pair<size_t, std::string>> fields, size_t size = 420)
{
    std::string t(size, '-');
    for (const auto &f : fields)
        t.replace(f.first, f.second.size(), f.second);
    return t;
}

TEST_F(Label, TypeThreeForms)
{
    dev_->ucode_level = 0x5869;
    l_.label_type = 3;
    struct Case {
        const char *what;
        uint8_t sub;
        std::vector<std::string> answers;   // in turn
        int rc;
        size_t calls;
        bytes label;
    } cases[] = {
        {"sub-order 3: four bytes at 382", 3, {at_positions({{382, "A1B2C3D4"}})}, 0, 1, {0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0}},
        {"sub-order 3: 382 past the answer", 3, {at_positions({}, 386)}, -511, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"sub-order 5: eight bytes at 144", 5, {at_positions({{144, "4142434445464748"}})}, 0, 1,
         {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
        {"sub-order 5: INVALID copies 43 characters", 5, {at_positions({{103, "abcINVALIDdef"}})}, 0, 1,
         {'a', 'b', 'c', 'I', 'N', 'V', 'A', 'L'}},
        {"sub-order 5: answer too short", 5, {at_positions({}, 150)}, -511, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"sub-order 4: nothing parsed", 4, {at_positions({{382, "A1B2C3D4"}})}, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        // "3030303031413242" is the text "00001A2B": read as one number.
        {"RSVDRAI0: re-read with the next id", 3,
         {at_positions({{246, "RSVDRAI0"}, {382, "FFFFFFFF"}}), at_positions({{382, "3030303031413242"}})}, 0, 2,
         {0x2B, 0x1A, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(l_.label, 0, sizeof l_.label);
        l_.label_id = 0x33;
        EngineProbe e;
        e.answer = [&](int call, zub_syscall_parms *p, zub_syscall_results *r) {
            return EngineProbe::apply(text_reply(c.answers[std::min<size_t>(call, c.answers.size() - 1)]), p, r);
        };
        p_.sys_f6_sub_command = c.sub;
        EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), &l_, nullptr), c.rc);
        ASSERT_EQ(e.calls.size(), c.calls);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, c.sub); // type 3 keeps the caller's sub-order
        EXPECT_EQ(e.calls[0].p.sys_parm2, 0x33u);
        if (c.calls == 2) {
            EXPECT_EQ(e.calls[1].p.sys_f6_sub_command, 3);
            EXPECT_EQ(e.calls[1].p.sys_parm2, 0x34u);
        }
        EXPECT_EQ(bytes(l_.label, l_.label + 8), c.label);
    }
    // INVALID: 43 characters from 103 exactly.
    std::memset(l_.label, 0, sizeof l_.label);
    const std::string t = at_positions({{103, "INVALID"}, {146, "XY"}});
    EngineProbe e;
    e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) { return EngineProbe::apply(text_reply(t), p, r); };
    p_.sys_f6_sub_command = 5;
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), &l_, nullptr), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(l_.label), 44), t.substr(103, 43) + std::string(1, '\0'));
}

TEST_F(Label, LabelReadCommandAboveFamily72)
{
    dev_->ucode_level = 0x5873;
    dev_->broker_context = 0x5150;
    l_.label_type = 3;
    EngineProbe e;
    e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
        if (p->syscall_id == 0x9264)
            return EngineProbe::apply(text_reply("LABEL-8B", 0, 0x07), p, r);
        return EngineProbe::apply(text_reply(at_positions({{382, "A1B2C3D4"}})), p, r);
    };
    p_.sys_f6_sub_command = 3;
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), &l_, nullptr), 0);
#if ZUB_EARLIER_LEVEL
    // The earlier level has no label-read command: the relabel answer's four
    // bytes at 382 whatever the level.
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x8158);
    EXPECT_EQ(bytes(l_.label, l_.label + 4), (bytes{0xA1, 0xB2, 0xC3, 0xD4}));
#else
    ASSERT_EQ(e.calls.size(), 2u);
    const SentCall &s = e.calls[1];
    EXPECT_EQ(s.p.syscall_id, 0x9264);
    EXPECT_EQ(s.p.sys_f6_sub_command, 0x40);
    EXPECT_EQ(s.p.specified_director, 1);
    EXPECT_EQ(s.p.director_num, 5u);
    EXPECT_EQ(s.p.sys_parm1, 5u);
    EXPECT_EQ(s.p.sys_parm2, 0x1au);
    EXPECT_EQ(s.p.sys_parm3, 1u);
    EXPECT_EQ(s.p.sys_parm4, 0x33u);
    EXPECT_EQ(s.ctx, 0x5150u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(l_.label), 8), "LABEL-8B");
    EXPECT_EQ(l_.status, 0x07);
#endif
}

TEST_F(Label, RelabelWriteSendsTheTextOrZerosForTypeThree)
{
    dev_->ucode_level = 0x5869;
    std::memcpy(l_.label, "VOLUME-LABEL", 13);
    for (uint32_t type : {0u, 3u}) {
        SCOPED_TRACE(type);
        l_.label_type = type;
        EngineProbe e;
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            return EngineProbe::apply(text_reply("ack", 0, 0x09), p, r);
        };
        p_.sys_f6_sub_command = 4;
        EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), &l_, nullptr), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &s = e.calls[0];
        EXPECT_EQ(s.p.syscall_id, 0x8158);
        EXPECT_EQ(s.p.sys_f6_sub_command, type == 3 ? 4 : 0);
        EXPECT_EQ(s.p.start_entry, 1u);
        EXPECT_EQ(s.p.entry_count, 0x1au);
        EXPECT_EQ(s.p.sys_parm1, 4u);
        ASSERT_EQ(s.params.size(), 16u); // 12 characters, padded to 8
        EXPECT_EQ(std::string(s.params.begin(), s.params.begin() + 12),
                  type == 3 ? std::string(12, '\0') : std::string("VOLUME-LABEL"));
        EXPECT_EQ(l_.status, 0x09);
    }
    EngineProbe e;
    e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
        return EngineProbe::apply(text_reply("x", -16, 1), p, r);
    };
    EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), &l_, nullptr), -510);
}

TEST_F(Label, BlockReadAndWrite)
{
    T_ZUB_LABEL_BLOCK b{};
    b.block_value = 0x01020304;
    b.second_value = 0x0506;
    b.remote_flag = 0x301;
    b.remote_group = 9;
    std::string block(512, 'k');
    block[0] = 'A';
    block[511] = 'Z';
    EngineProbe e;
    e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
        return EngineProbe::apply(text_reply(block, 0, 0x11), p, r);
    };
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), nullptr, &b), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x017B);
    EXPECT_EQ(e.calls[0].p.remote_syscall_f, 1);
    EXPECT_EQ(e.calls[0].p.vql_group_number, 9);
    EXPECT_EQ(e.calls[0].params, (bytes{1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b.data), 512), block);
    EXPECT_EQ(b.status, 0x11);

    std::memset(b.data, 'w', sizeof b.data);
    p_.sys_f6_sub_command = 6;
    EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), nullptr, &b), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    const SentCall &s = e.calls[1];
    EXPECT_EQ(s.p.syscall_id, 0x8158);
    EXPECT_EQ(s.p.sys_f6_sub_command, 6);
    EXPECT_EQ(s.p.entry_count, 0x01020304u);
    EXPECT_EQ(s.params, bytes(512, 'w'));

    e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
        return EngineProbe::apply(text_reply("x", -5), p, r);
    };
    EXPECT_EQ(ZUB_read_label(dev_.get(), &p_, r_.get(), nullptr, &b), -511);
    EXPECT_EQ(ZUB_write_label(dev_.get(), &p_, r_.get(), nullptr, &b), -510);
}

TEST_F(Label, DeviceReadySendsTheRecordsValues)
{
    l_.length = 0x10203;
    l_.ready_value = 0x1A5;
    l_.lock_flag = 1;
    EngineProbe e;
    EXPECT_EQ(ZUB_dvsready(dev_.get(), &l_), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const SentCall &s = e.calls[0];
    EXPECT_EQ(s.p.syscall_id, 0x813A);
    EXPECT_EQ(s.p.start_entry, 0x1au);
    EXPECT_EQ(s.p.entry_count, 0x0203u);
    EXPECT_EQ(s.p.syscall_specific, 0xA5);
    EXPECT_EQ(s.p.remote_syscall_f, 1);
    EXPECT_EQ(s.p.vql_group_number, 7);
    EXPECT_EQ(s.p.disable_host_dev_lock_f, 1);
    e.answer = [](int, zub_syscall_parms *p, zub_syscall_results *r) {
        return EngineProbe::apply(text_reply("z", -16, 4), p, r);
    };
    Capture cap(ZUB_DBG_SYS);
    EXPECT_EQ(ZUB_dvsready(dev_.get(), &l_), -16);
    EXPECT_TRUE(has(cap.text(), "Error: ASCdvsready syscall failed failed with rc = -16  File:")) << cap.text();
}

} // namespace
