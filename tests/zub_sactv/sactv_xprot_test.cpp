// Extent-protection session builders against the scripted engine: the
// private block each sends (fields big-endian, the caller's block left
// alone), the create's result record, and the list forms' chunks and
// their continue rule.
#include <vector>

#include "cmd_test_util.h"
#include "sactv_test_util.h"
#include "zub/zub_sactv.h"

namespace {

using namespace cmdtest;
using sactvtest::rep;

using BlockFn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const unsigned char *, zub_syscall_results *);
using ListFn = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, const t_zub_extent_list *, zub_syscall_results *);

// p_ and r_ last for a whole test, so a loop that needs clean parameters clears them itself.
class ExtentProt : public CmdTest {};

TEST_F(ExtentProt, SingleBlocksSendAConvertedCopy)
{
    struct Case {
        const char *name;
        BlockFn fn;
        uint16_t code;
        int sub; // -1: the caller's sub-order stays
        size_t size;
        // Offset and width of each field that must be turned. Bytes outside these pairs travel as
        // they are. The two forms of 0x8129 differ here: {4, 2}, {6, 2} against a single {4, 4}.
        Fields f;
    } cases[] = {
        {"rmsid", ASCfsmrmsid, 0x8127, -1, 8, {{0, 2}}},
        {"plexp", ASCfsmplexp, 0x8128, -1, 8, {{0, 4}}},
        {"esext", ASCfsmesext, 0x8129, -1, 16, {{0, 4}, {4, 2}, {6, 2}, {8, 2}}},
        {"esext_1", ASCfsmesext_1, 0x8129, 1, 16, {{0, 4}, {4, 4}, {8, 2}}},
        {"wtext", ASCfsmwtext, 0x812A, -1, 16, {{0, 4}, {4, 2}, {6, 2}, {8, 2}}},
        {"reldv", ASCfsmreldv, 0x812C, -1, 16, {{0, 2}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const bytes blk = pattern(k.size);
        bytes mine = blk;
        std::memset(&p_, 0, sizeof p_);
        // A marker sub-order: rows with -1 must send 0x33 unchanged, while esext_1 must replace it
        // with 1.
        p_.sys_f6_sub_command = 0x33;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, mine.data(), r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].engine, kSysCall);
        EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub < 0 ? 0x33 : k.sub);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, k.size);
        // The engine must be given a private block. Turning the fields in the caller's own memory
        // would spoil it for a second use.
        EXPECT_NE(e.calls[0].p.extra_parms_p, mine.data());
        // For rmsid, bytes 0 and 1 change places and bytes 2 to 7 stay.
        EXPECT_EQ(e.calls[0].params, converted(blk, k.f));
        EXPECT_EQ(mine, blk);
    }
}

TEST_F(ExtentProt, WithdrawGoldenBytes)
{
    // {0, start 3, end 7, value 0x0102, flags 0x02, slot 1} in host order.
    bytes blk(16, 0);
    sactvtest::put16(blk, 4, 3);
    sactvtest::put16(blk, 6, 7);
    // Host order here, 01 02 on the wire. The flags and slot after it are single bytes, so they
    // have no order to change.
    sactvtest::put16(blk, 8, 0x0102);
    blk[10] = 0x02;
    blk[11] = 1;
    const bytes before = blk;
    EngineProbe e;
    EXPECT_EQ(ASCfsmwtext(dev_.get(), &p_, blk.data(), r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    const bytes wire = {0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x07,
                        0x01, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(e.calls[0].params, wire);
    EXPECT_EQ(blk, before);
}

TEST_F(ExtentProt, CreateHandsBackTheIdEvenOnFailure)
{
    const bytes blk = pattern(16);
    struct Case {
        int rc;
        bytes data;
        uint16_t id;
        uint8_t flags;
    } cases[] = {
        {-20, {0x05, 0x12, 0x04}, 0x0512, 0x04},
        {0, {0x00, 0x2A, 0x08}, 0x002A, 0x08},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rc);
        t_zub_fsm_create_result res;
        // Filled with a marker first, so the zero check on the reserved bytes proves that the call
        // clears them.
        std::memset(&res, 0xEE, sizeof res);
        Reply a = rep(k.rc, 0x44);
        // The reply data is the id, high byte first, and then the flags: 05 12 04 gives id 0x0512
        // and flags 0x04.
        a.recs = {k.data};
        EngineProbe e;
        e.script(kSysCall, 0x812B, 0, {a});
        EXPECT_EQ(ASCfsmcreat(dev_.get(), &p_, blk.data(), r_.get(), &res), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x812B);
        EXPECT_EQ(e.calls[0].params, converted(blk, {{0, 2}, {4, 2}}));
        // The first case returns -20 and must still fill in the id, so the result is decoded
        // whatever the return code.
        EXPECT_EQ(res.session_id, k.id);
        EXPECT_EQ(res.flags, k.flags);
        for (unsigned char c : res.reserved)
            EXPECT_EQ(c, 0);
    }
}

TEST_F(ExtentProt, NullArgumentsSendNothing)
{
    bytes blk(16, 0);
    t_zub_fsm_create_result res{};
    t_zub_extent_list list{1, blk.data()};
    bytes more(40, 0);
    // One entry takes 40 bytes and blk has 16, so the list is pointed at a larger buffer. The list
    // is then valid, and the null results pointer is the one reason left for -12 below.
    list.entries = more.data();
    EngineProbe e;
    EXPECT_EQ(ASCfsmesext(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(ASCfsmesext(dev_.get(), nullptr, blk.data(), r_.get()), -12);
    EXPECT_EQ(ASCfsmplexp(dev_.get(), &p_, blk.data(), nullptr), -12);
    EXPECT_EQ(ASCfsmcreat(dev_.get(), &p_, blk.data(), r_.get(), nullptr), -12);
    EXPECT_EQ(ASCfsmcreat(dev_.get(), &p_, nullptr, r_.get(), &res), -12);
    EXPECT_EQ(ASCfsmesext_2(dev_.get(), &p_, nullptr, r_.get()), -12);
    EXPECT_EQ(ASCfsmesext_2_3(dev_.get(), &p_, &list, nullptr), -12);
    // One probe watches all the calls above, so a single command sent by one of them fails here.
    EXPECT_TRUE(e.calls.empty());
}

// A list of n caller entries whose every byte differs.
bytes entries(size_t n) { return pattern(n * 40, 3); }

TEST_F(ExtentProt, ListsGoInChunksOf816)
{
    struct Case {
        const char *name;
        ListFn fn;
        // The fields to turn: 17 halfwords make 34 bytes, and one word plus 16 halfwords makes 36.
        // That is the value of used, where the fields of an entry end.
        Fields f;
        size_t used;
    } cases[] = {
        {"_2", ASCfsmesext_2, run(0, 17, 2), 34},
        {"_2_3", ASCfsmesext_2_3, Fields{{0, 4}} + run(4, 16, 2), 36},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // 2000 entries split as 816 + 816 + 368, so the last chunk is a short one.
        const size_t n = 2000;
        const bytes host = entries(n);
        const t_zub_extent_list list{static_cast<uint16_t>(n), host.data()};
        std::memset(&p_, 0, sizeof p_);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, &list, r_.get()), 0);
        ASSERT_EQ(e.calls.size(), 3u);
        const uint32_t counts[] = {816, 816, 368};
        // Index in the whole list of the chunk's first entry: 0, 816, then 1632.
        size_t first = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(e.calls[i].p.syscall_id, 0x8129);
            EXPECT_EQ(e.calls[i].p.sys_f6_sub_command, 2);
            EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
            EXPECT_EQ(e.calls[i].p.extra_parms_length, counts[i] * 40);
            // An ASSERT, because the slices below would run past a shorter block.
            ASSERT_EQ(e.calls[i].params.size(), counts[i] * 40);
            // The first and last entry of each chunk: fields turned, the
            // tail past the fields zero.
            for (size_t j : {size_t{0}, size_t{counts[i] - 1}}) {
                const size_t at = (first + j) * 40;
                bytes want = converted(bytes(host.begin() + at, host.begin() + at + 40), k.f);
                // The caller's bytes from used onward are not all zero, so an entry copied whole
                // would fail here.
                std::fill(want.begin() + k.used, want.end(), 0);
                EXPECT_EQ(bytes(e.calls[i].params.begin() + j * 40, e.calls[i].params.begin() + j * 40 + 40), want);
            }
            first += counts[i];
        }
        // The private block does not outlive the call, so no pointer to it may stay in the
        // caller's parameters. The count is left at that of the last chunk.
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.entry_count, 368u);
        EXPECT_EQ(bytes(host), entries(n));
    }
}

// The status comes with the second of three chunks. Three calls and 0 mean the list went on; two
// calls and -20 mean it stopped there and returned the error.
TEST_F(ExtentProt, StatusF0ContinuesOnlyTheFirstForm)
{
    const bytes host = entries(2000);
    const t_zub_extent_list list{2000, host.data()};
    struct Case {
        const char *name;
        ListFn fn;
        uint8_t status;
        size_t calls;
        int rc;
    } cases[] = {
        {"_2 with 0x0F", ASCfsmesext_2, 0x0F, 3, 0},
        {"_2 with 0x0E", ASCfsmesext_2, 0x0E, 2, -20},
        {"_2_3 with 0x0F", ASCfsmesext_2_3, 0x0F, 2, -20},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EngineProbe e;
        // The third reply is used just by the case that continues.
        e.script(kSysCall, 0x8129, 2, {rep(0), rep(-20, k.status), rep(0)});
        EXPECT_EQ(k.fn(dev_.get(), &p_, &list, r_.get()), k.rc);
        EXPECT_EQ(e.calls.size(), k.calls);
    }
}

TEST_F(ExtentProt, StaleStatusByteDoesNotContinue)
{
    // The transport fails before any reply: the 0x0F an earlier command
    // left in the reply must not carry the list on.
    const bytes host = entries(1000);
    const t_zub_extent_list list{1000, host.data()};
    r_->order17_return_code = 0x0F;
    EngineProbe e;
    // Returns the error without touching the results, so the 0x0F set above is still there when
    // the continue rule is applied.
    e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -105; };
    EXPECT_EQ(ASCfsmesext_2(dev_.get(), &p_, &list, r_.get()), -105);
    EXPECT_EQ(e.calls.size(), 1u);
}

TEST_F(ExtentProt, EmptyListSendsNothing)
{
    // With a count of 0 the answer is -101 although the entries pointer is null too; -12 is kept
    // for a missing argument.
    const t_zub_extent_list list{0, nullptr};
    for (ListFn fn : {ASCfsmesext_2, ASCfsmesext_2_3}) {
        EngineProbe e;
        EXPECT_EQ(fn(dev_.get(), &p_, &list, r_.get()), -101);
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
