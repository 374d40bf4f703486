// Every device, disk, hyper, thin-pool, geometry and alias query: it sends
// the code and sub-order its name gives, with the broker context of its
// family, meets the test hook under its name, refuses missing blocks, and
// changes nothing in the request but the code, the sub-order and what the
// query owns.
#include <string>
#include <vector>

#include "sweep_test_util.h"
#include "devq_rows.h"

namespace {

using namespace cmdtest;

using devqtest::Row;
using devqtest::rows;

// What the name says: "..._CODE_SUB" in hex, except the four d0 queries
// whose sub-order digits are decimal.
struct Expect {
    uint16_t code;
    uint8_t sub;
};
// "PSCphysdevinfo_9203_13" gives code 0x9203 and sub-order 0x13, which is 19.
// "PSCd0syscall_9204_13" gives 0x9204 and decimal 13, which is 0x0D. A name without digits after
// its last two underscores makes stoul throw.
Expect from_name(const std::string &n)
{
    // b must be set first, since the search for a starts just before it.
    const size_t b = n.rfind('_'), a = n.rfind('_', b - 1);
    const uint16_t code = static_cast<uint16_t>(std::stoul(n.substr(a + 1, b - a - 1), nullptr, 16));
    const bool decimal = n.rfind("PSCd0syscall_9204_", 0) == 0;
    const uint8_t sub = static_cast<uint8_t>(std::stoul(n.substr(b + 1), nullptr, decimal ? 10 : 16));
    return {code, sub};
}
// The 9204 and 9264 families pass on the context argument of the call; the others send the broker
// context held in the device record.
bool sends_callers_context(uint16_t code) { return code == 0x9204 || code == 0x9264; }

class DevqSweep : public CmdTest {
protected:
    // Most fields get a value other than zero, so a query that clears or overwrites one is
    // noticed. The memset also gives padding bytes a known value, which the memcmp checks of the
    // whole block rely on.
    void fill_request()
    {
        std::memset(&p_, 0, sizeof p_);
        p_.start_entry = 5;
        p_.entry_count = 2;
        p_.sys_f6_sub_command = 0x77;
        p_.sys_f6_sub_format = 0x01;
        p_.director_num = 3;
        p_.use_ext_data_buff_f = 2;
        p_.extra_parms_p = block_;
        p_.extra_parms_length = sizeof block_;
        std::memset(block_, 0, sizeof block_);
    }
    unsigned char block_[64];
};

TEST_F(DevqSweep, TheTableHoldsEveryQuery)
{
#if ZUB_EARLIER_LEVEL
    EXPECT_EQ(rows().size(), 33u);
#else
    EXPECT_EQ(rows().size(), 42u); // 18 device, 11 thin, 9 geometry, 4 alias
#endif
}

TEST_F(DevqSweep, EachSendsItsCodeSubOrderAndContext)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        const Expect want = from_name(row.name);
        fill_request();
        // This copy is taken before the call and then given only the changes that are allowed:
        // code, sub-order and, for 9203_01, sub-format 2. Any other byte that differs fails the
        // memcmp.
        zub_syscall_parms before = p_;
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.fn(dev_.get(), &p_, r_.get(), 0x5A5A); }, &text);
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, kTm9200);
        EXPECT_EQ(c.p.syscall_id, want.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, want.sub);
        EXPECT_EQ(c.ctx, sends_callers_context(want.code) ? 0x5A5Au : dev_->broker_context);
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.name + "\n")) << text;
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.name + ", Return Value: 0\n")) << text;

        before.syscall_id = want.code;
        before.sys_f6_sub_command = want.sub;
        if (std::string(row.name) == "PSCphysdevinfo_9203_01") {
            EXPECT_EQ(c.p.sys_f6_sub_format, 2); // forced, and left in the caller's request
            before.sys_f6_sub_format = 2;
        }
        EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
    }
}

TEST_F(DevqSweep, HookedEachAnswers114AndSendsNothing)
{
    // The list names no query, so each one meets the hook, answers -114 and leaves even the code
    // and sub-order unwritten.
    const char *none[] = {nullptr};
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        fill_request();
        const zub_syscall_parms before = p_;
        EngineProbe e;
        std::string text;
        const int rc = run_traced([&] { return row.fn(dev_.get(), &p_, r_.get(), 0); }, &text, none);
        EXPECT_EQ(rc, -114);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(std::memcmp(&before, &p_, sizeof p_), 0);
        EXPECT_TRUE(has(text, std::string("Leave: ") + row.name + ", Return Value: -114\n")) << text;
    }
}

TEST_F(DevqSweep, MissingBlocksAnswer12BeforeTheCodeIsWritten)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        fill_request();
        EngineProbe e;
        EXPECT_EQ(row.fn(nullptr, &p_, r_.get(), 0), -12);
        EXPECT_EQ(row.fn(dev_.get(), nullptr, r_.get(), 0), -12);
        EXPECT_EQ(row.fn(dev_.get(), &p_, nullptr, 0), -12);
        EXPECT_TRUE(e.calls.empty());
        // Still 0, and the sub-order still 0x77, after three refused calls: the null checks come
        // before the first write to the request.
        EXPECT_EQ(p_.syscall_id, 0);
        EXPECT_EQ(p_.sys_f6_sub_command, 0x77);
    }
}

TEST_F(DevqSweep, EngineFailureIsReturnedWithRecordsUntouched)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        fill_request();
        // fill_request() sets this flag to 2. It is cleared so that the scripted records land in
        // the data area, where they are compared.
        p_.use_ext_data_buff_f = 0;
        EngineProbe e;
        const bytes rec = pattern(272);
        // A general answer serves whichever code and sub-order the row sends. The two records are
        // identical, and with -5 neither may be converted.
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            return EngineProbe::apply(Reply{-5, 0, 0, -1, -1, 0, 0, {rec, rec}}, p, r);
        };
        EXPECT_EQ(row.fn(dev_.get(), &p_, r_.get(), 0), -5);
        EXPECT_EQ(bytes(r_->data, r_->data + 272), rec);
        EXPECT_EQ(bytes(r_->data + 272, r_->data + 544), rec);
    }
}

} // namespace
