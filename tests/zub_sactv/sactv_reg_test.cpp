// Registration, audit-log and host-trace commands against the scripted
// engine: the chunk tables, the caller's blocks, record conversions, and
// the classic host-trace read with its busy retries on the virtual clock.
#include <algorithm>
#include <vector>

#include "sactv_test_util.h"
#include "plat/plat_clock.h"
#include "zub/zub_sactv.h"

namespace {

using namespace sactvtest;

using Fn4 = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);

// Adds nothing to CmdTest, which supplies p_, r_ and dev_. GoogleTest builds a new fixture for
// each test, but the cases looped over inside one test share these members, which is why the loops
// clear them first.
class Reg : public CmdTest {};

// ---- chunked builders and writers ----

struct Chunked {
    const char *name;
    Fn4 fn;
    uint16_t code;
    uint8_t sub;
    // Bytes per record. Block lengths, chunk lengths and the step of the block pointer are all
    // multiples of it.
    uint32_t size;
    uint32_t check_off; // a u32 of every record that travels big-endian
};
// The tests below pick rows by position: 0 is _90, 1 is A1, 2 is A3, 3 the audit log and 4 the
// host trace. Add new rows at the end, or the numbers in the case tables will point at the wrong
// builder.
const Chunked kChunked[] = {
    {"ASCfeatreg_922B_90", ASCfeatreg_922B_90, 0x922B, 0x90, 16, 0},
    {"ASCappreg_922B_A1", ASCappreg_922B_A1, 0x922B, 0xA1, 672, 4},
    {"ASCappreg_922B_A3", ASCappreg_922B_A3, 0x922B, 0xA3, 768, 672},
    {"ASCauditlog_922a_81", ASCauditlog_922a_81, 0x922A, 0x81, 512, 0},
    {"ASChosttrace_9224_81", ASChosttrace_9224_81, 0x9224, 0x81, 512, 176},
};

// Each builder has two chunk sizes. For A1 they are 48 records (48 x 672 = 32256 bytes) and 96
// with the flag, so 100 records go as 48, 48, 4 or as 96, 4. The large size is not simply double:
// the 16-byte records of _90 go 2042 or 4056 at a time. A count of 0 still makes one call, with no
// entries.
TEST_F(Reg, ChunkedBuildersSendTheirRecordsInChunksByTheLargeTransferFlag)
{
    struct Case {
        size_t builder;
        uint32_t count;
        bool large;
        // The entry_count expected in each call, in order; the numbers add up to count.
        std::vector<uint32_t> chunks;
    } cases[] = {
#if ZUB_EARLIER_LEVEL
        // The earlier request's 16-bit length bounds the block at 65535 bytes.
        {1, 97, false, {48, 48, 1}},
        {1, 97, true, {96, 1}},
        {0, 4095, false, {2042, 2042, 11}},
        {0, 4095, true, {4056, 39}},
        {2, 85, false, {42, 42, 1}},
        {2, 85, true, {84, 1}},
        {3, 127, false, {63, 63, 1}},
        {3, 127, true, {126, 1}},
        {4, 127, false, {63, 63, 1}},
#else
        {1, 100, false, {48, 48, 4}},
        {1, 100, true, {96, 4}},
        {0, 5000, false, {2042, 2042, 916}},
        {0, 5000, true, {4056, 944}},
        {2, 100, false, {42, 42, 16}},
        {2, 100, true, {84, 16}},
        {3, 200, false, {63, 63, 63, 11}},
        {3, 200, true, {126, 74}},
        {4, 200, false, {63, 63, 63, 11}},
#endif
        {1, 0, false, {0}},
    };
    for (const Case &k : cases) {
        const Chunked &b = kChunked[k.builder];
        SCOPED_TRACE(std::string(b.name) + " " + std::to_string(k.count) + (k.large ? " large" : ""));
        // The eight spare bytes keep the vector from being empty when count is 0, so block.data()
        // is a real address that the pointer checks can compare.
        std::vector<unsigned char> block(static_cast<size_t>(k.count) * b.size + 8, 0);
        for (uint32_t i = 0; i < k.count; ++i) {
            // A different value for each record, with unlike bytes, so a field left unturned or
            // turned twice shows up. Record 37 holds 0x01020325, which must end up as the bytes 01
            // 02 03 25.
            const uint32_t v = 0x01020300u + i;
            std::memcpy(&block[static_cast<size_t>(i) * b.size + b.check_off], &v, 4);
        }
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = k.count;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = k.count * b.size;
        p_.syscall_flags = k.large ? ZUB_SYSC_LARGE_XFER : 0;
        EngineProbe e;
        EXPECT_EQ(b.fn(dev_.get(), &p_, r_.get(), 0x77), 0);
        // Fatal, because the loop below indexes calls by the expected number of chunks.
        ASSERT_EQ(e.calls.size(), k.chunks.size());
        uint32_t offset = 0;
        for (size_t i = 0; i < k.chunks.size(); ++i) {
            const SentCall &c = e.calls[i];
            EXPECT_EQ(c.engine, kTm9200);
            EXPECT_EQ(c.p.syscall_id, b.code);
            EXPECT_EQ(c.p.sys_f6_sub_command, b.sub);
            // With a device given, its own context is expected and not the 0x77 passed as the last
            // argument. That argument counts when the device is null, as
            // MissingArgumentsAndTheHook shows.
            EXPECT_EQ(c.ctx, dev_->broker_context);
            EXPECT_EQ(c.p.entry_count, k.chunks[i]);
            EXPECT_EQ(c.p.extra_parms_length, k.chunks[i] * b.size);
            // The chunks are sent straight from the caller's block, without a copy. For 100 A1
            // records the second call points 48 x 672 = 32256 bytes in, and the third 64512.
            EXPECT_EQ(c.p.extra_parms_p, block.data() + static_cast<size_t>(offset) * b.size);
            // The request was cleared before the call, so the 1 can only come from the builder.
            if (b.sub == 0xA1) {
                EXPECT_EQ(c.p.sys_f6_sub_format, 1);
            }
            offset += k.chunks[i];
        }
        EXPECT_EQ(p_.extra_parms_p, block.data());
        EXPECT_EQ(p_.entry_count, k.count);
        // The pointer and the count are put back, but the length keeps the last chunk's value: 4 x
        // 672 = 2688 after 100 A1 records. A caller that sends the same request again must set the
        // length anew.
        EXPECT_EQ(p_.extra_parms_length, k.chunks.back() * b.size);
        // The caller's records stay big-endian.
        for (uint32_t i = 0; i < k.count; i += 37) {
            const unsigned char *f = &block[static_cast<size_t>(i) * b.size + b.check_off];
            const uint32_t v = 0x01020300u + i;
            // The expected bytes are built by shifts, highest first, so the comparison does not
            // depend on the byte order of the machine running the test.
            EXPECT_EQ(bytes(f, f + 4), bytes({static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}));
        }
    }
}

// The builder hands back the result of the chunk that stopped it. With 300 A1 records, seven
// chunks of 48 would be due, yet a -5 on the second leaves it at two sends. The caller's pointer
// and count must be restored on this path too, though the loop was left early.
TEST_F(Reg, AChunkThatFailsOrAnswersPositiveEndsTheSending)
{
    struct Case {
        size_t builder;
        std::vector<Reply> replies;
        int rc;
        size_t sends;
    } cases[] = {
        {1, {rep(0), rep(-5, 0x2C)}, -5, 2},
        {3, {rep(-5, 0x2C)}, -5, 1},
        {0, {rep(3)}, 3, 1},
    };
    for (const Case &k : cases) {
        const Chunked &b = kChunked[k.builder];
        SCOPED_TRACE(b.name);
        // As many as the earlier request's 16-bit length can name, up to 300.
        const uint32_t n = ZUB_EARLIER_LEVEL ? std::min<uint32_t>(300, 65535 / b.size) : 300;
        std::vector<unsigned char> block(static_cast<size_t>(n) * b.size, 0);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = n;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(block.size());
        EngineProbe e;
        // Replies are handed out in order, and the last one goes on answering if more calls come.
        // A builder that kept sending after the failure would therefore show up as extra calls.
        e.script(kTm9200, b.code, b.sub, k.replies);
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(b.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
            text = cap.text();
        }
        EXPECT_EQ(e.calls.size(), k.sends);
        EXPECT_EQ(p_.extra_parms_p, block.data());
        EXPECT_EQ(p_.entry_count, n);
        // The failure line is looked for only on negative results. The status is printed in hex
        // without a prefix, so 0x2C reads "2c".
        if (k.rc < 0) {
            EXPECT_TRUE(has(text, std::string(b.name) + " call to syscall_9200_tm failed with rc = -5")) << text;
            EXPECT_TRUE(has(text, "order17 rc = 2c")) << text;
        }
    }
}

// Two refusals are told apart: -12 for a missing block and -112 for one shorter than the request
// implies. The memory behind the pointer is 4096 bytes, so the answer must come from the length
// the caller names. Three A1 records need 2016 bytes and 1344 are named; three audit records need
// 1536 and 1535 are named. The single-record commands are measured against one record, although
// entry_count is 0.
TEST_F(Reg, CallerBlocksThatCannotHoldWhatTheyNameAreRefusedBeforeSending)
{
    std::vector<unsigned char> block(4096, 0);
    struct Case {
        const char *name;
        Fn4 fn;
        uint32_t count, length;
        bool null_block;
        // Given because the length rule of _81 depends on the sub-format: 0 and 1 need 128 bytes,
        // while 2 takes a shorter block.
        uint8_t sf;
        int rc;
    } cases[] = {
        {"A1 count past the block", ASCappreg_922B_A1, 3, 672 * 2, false, 0, -112},
        {"_90 count past the block", ASCfeatreg_922B_90, 200, 16 * 199, false, 0, -112},
        {"audit count past the block", ASCauditlog_922a_81, 3, 1535, false, 0, -112},
        {"one audit record short", ASCauditlog_922a_82, 0, 511, false, 0, -112},
        {"one host-trace record missing", ASChosttrace_9224_82, 0, 512, true, 0, -12},
        {"_82 block short", ASCfeatreg_922B_82, 0, 15, false, 0, -112},
        {"_82 block missing", ASCfeatreg_922B_82, 0, 16, true, 0, -12},
        {"_81 block short", ASCfeatreg_922B_81, 0, 127, false, 1, -112},
        {"_81 block missing", ASCfeatreg_922B_81, 0, 128, true, 0, -12},
        {"query block short", PSCauditlog_922a_02, 0, 23, false, 0, -112},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = k.count;
        p_.extra_parms_length = k.length;
        p_.extra_parms_p = k.null_block ? nullptr : block.data();
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
        EXPECT_TRUE(e.calls.empty());
        EXPECT_EQ(bytes(block.begin(), block.end()), bytes(block.size(), 0));
    }
}

TEST_F(Reg, MissingArgumentsAndTheHook)
{
    std::vector<unsigned char> block(1024, 0);
    EngineProbe e;
    p_.extra_parms_p = block.data();
    // Long enough for one A1 record and for one 512-byte audit or trace record, so the refusals
    // below come from the missing argument and not from the length.
    p_.extra_parms_length = 672;
    p_.entry_count = 1;
    // The chunked registration builders and every query need a device; the audit writers do not.
    EXPECT_EQ(ASCappreg_922B_A1(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(PSCappreg_922B_20(nullptr, &p_, r_.get(), 0), -12);
    EXPECT_EQ(PSCrdhosttrac(nullptr, &p_, r_.get()), -12);
    // The results block is required as well as the request.
    EXPECT_EQ(ASCfeatreg_922B_83(dev_.get(), &p_, nullptr, 0), -12);
    EXPECT_TRUE(e.calls.empty());
    EXPECT_EQ(ASCauditlog_922a_81(nullptr, &p_, r_.get(), 0x55), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    // Without a device to take a context from, the last argument is passed on as the context.
    EXPECT_EQ(e.calls[0].ctx, 0x55u);
    const char *allowed[] = {"other", nullptr};
    // Armed only now, since it stays in force to the end of the test and would refuse the calls
    // above. Neither command below is on the list, so both answer -114 and the call count stays at
    // 1.
    HookArmed hook(allowed);
    EXPECT_EQ(ASChosttrace_9224_81(dev_.get(), &p_, r_.get(), 0), -114);
    EXPECT_EQ(PSCrdhosttrac_2_1(dev_.get(), &p_, r_.get()), -114);
    EXPECT_EQ(e.calls.size(), 1u);
}

// ---- feature registration blocks ----

TEST_F(Reg, Feature81SendsAConvertedCopyAndLeavesNoPointerToIt)
{
    // For sub-formats 0 and 1 the command sends a turned copy of the first 128 bytes. The caller
    // names 160, and the last 32 are not sent. Sub-format 0 turns three words at 0 and six at 96;
    // sub-format 1 turns four and eight, up to the end of the copy (96 + 32 = 128).
    struct Case {
        uint8_t sf;
        Fields conv;
    } cases[] = {
        {0, run(0, 3, 4) + run(96, 6, 4)},
        {1, run(0, 4, 4) + run(96, 8, 4)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(static_cast<int>(k.sf));
        bytes block = pattern(160);
        const bytes before = block;
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = k.sf;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = 160;
        EngineProbe e;
        EXPECT_EQ(ASCfeatreg_922B_81(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 128u);
        EXPECT_NE(e.calls[0].p.extra_parms_p, block.data());
        // Compares the bytes the probe kept from the call, since the copy itself may not be read
        // once the command has returned.
        EXPECT_EQ(e.calls[0].params, converted(bytes(before.begin(), before.begin() + 128), k.conv));
        EXPECT_EQ(block, before);
        EXPECT_EQ(p_.extra_parms_length, 128u);
        // The copy does not outlive the call, so the request must not go on pointing at it. The
        // caller's own pointer is not put back: it has to be set again before the request is
        // reused, and the length now says 128.
        EXPECT_EQ(p_.extra_parms_p, nullptr);
        EXPECT_EQ(p_.syscall_id, 0x922B);
        EXPECT_EQ(p_.sys_f6_sub_command, 0x81);
    }
    SCOPED_TRACE("sub-format 2 sends the caller's block as it is");
    // Forty bytes are enough here, as the 128-byte minimum belongs to the sub-formats that are
    // copied. With no copy made, the pointer and the length stay as the caller set them.
    bytes block = pattern(40);
    std::memset(&p_, 0, sizeof p_);
    p_.sys_f6_sub_format = 2;
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 40;
    EngineProbe e;
    EXPECT_EQ(ASCfeatreg_922B_81(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.extra_parms_p, block.data());
    EXPECT_EQ(e.calls[0].params, pattern(40));
    EXPECT_EQ(p_.extra_parms_p, block.data());
    EXPECT_EQ(p_.extra_parms_length, 40u);
}

TEST_F(Reg, Feature81CopyThatCannotBeMadeIs101)
{
    bytes block = pattern(128);
    p_.extra_parms_p = block.data();
    p_.extra_parms_length = 128;
    EngineProbe e;
    // Makes the first allocation fail, which is the copy. This command answers -101 for it,
    // whereas the gathering trace read answers -9 when its memory cannot be had.
    AllocFailsAt fail(1);
    EXPECT_EQ(ASCfeatreg_922B_81(dev_.get(), &p_, r_.get(), 0), -101);
    EXPECT_TRUE(e.calls.empty());
}

// These commands turn a copy, so the caller's block must come back unchanged and the request must
// still point at it, unlike _81. The sub-format picks the fields: for 85, sub-format 5 turns words
// at 32 to 51 and again from 56 to 87, leaving the four bytes at 52 alone, and sub-format 3 turns
// nothing.
TEST_F(Reg, CopyingBuildersConvertTheCopyBySubFormat)
{
    struct Case {
        const char *name;
        Fn4 fn;
        uint8_t sub, sf;
        Fields conv;
        // True for 84, which leaves the code in the caller's request. After 85 and 86 the caller's
        // syscall_id is still 0, although the engine was sent 0x922B.
        bool code_in_caller;
    } cases[] = {
        {"84 sf 0", ASCfeatreg_922B_84, 0x84, 0, {{0, 4}, {4, 4}, {8, 4}, {32, 4}, {36, 4}}, true},
        {"84 sf 2", ASCfeatreg_922B_84, 0x84, 2, run(0, 3, 4), true},
        {"84 sf 3", ASCfeatreg_922B_84, 0x84, 3, {}, true},
        {"85 sf 0", ASCfeatreg_922B_85, 0x85, 0, {{0, 4}, {4, 4}, {8, 4}, {28, 4}, {32, 4}}, false},
        {"85 sf 1", ASCfeatreg_922B_85, 0x85, 1, run(0, 4, 4) + run(32, 4, 4), false},
        {"85 sf 3", ASCfeatreg_922B_85, 0x85, 3, {}, false},
        {"85 sf 4", ASCfeatreg_922B_85, 0x85, 4, run(0, 4, 4) + run(32, 12, 4), false},
        {"85 sf 5", ASCfeatreg_922B_85, 0x85, 5, run(0, 4, 4) + run(32, 5, 4) + run(56, 8, 4), false},
        {"86 sf 9", ASCfeatreg_922B_86, 0x86, 9, {{0, 4}}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // An odd length on purpose: 93 bytes must go out as 96, the next multiple of four.
        bytes block = pattern(93);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_format = k.sf;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = 93;
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x922B);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(e.calls[0].p.extra_parms_length, 96u);
        bytes want = pattern(93);
        // The three bytes of padding are expected to be zero, not whatever lay behind the caller's
        // block.
        want.resize(96, 0);
        EXPECT_EQ(e.calls[0].params, converted(want, k.conv));
        EXPECT_EQ(block, pattern(93));
        EXPECT_EQ(p_.syscall_id, k.code_in_caller ? 0x922B : 0);
        EXPECT_EQ(p_.extra_parms_p, block.data());
    }
}

TEST_F(Reg, CopyingBuildersFailures)
{
    bytes block = pattern(16);
    p_.extra_parms_p = block.data();
    {
        SCOPED_TRACE("a zero length cannot be copied");
        // The command must answer -9 by itself and send nothing, even though the block pointer is
        // good.
        p_.extra_parms_length = 0;
        EngineProbe e;
        EXPECT_EQ(ASCfeatreg_922B_86(dev_.get(), &p_, r_.get(), 0), -9);
        EXPECT_TRUE(e.calls.empty());
    }
    p_.extra_parms_length = 16;
    {
        SCOPED_TRACE("84 turns the reply's first words to host order, then traces");
        EngineProbe e;
        Reply a = rep(-7, 0x31);
        // Three words are supplied but two are turned, so the third must still read 55 66 77 88.
        // The reply comes with -7, which shows that 84 turns these words on failure too.
        a.recs = {Rec(16).u32(0, 0x0A0B0C0D).u32(4, 0x11223344).u32(8, 0x55667788)};
        e.script(kTm9200, 0x922B, 0x84, {a});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(ASCfeatreg_922B_84(dev_.get(), &p_, r_.get(), 0), -7);
            text = cap.text();
        }
        EXPECT_EQ(h32(r_->data), 0x0A0B0C0Du);
        EXPECT_EQ(h32(r_->data + 4), 0x11223344u);
        EXPECT_EQ(bytes(r_->data + 8, r_->data + 12), bytes({0x55, 0x66, 0x77, 0x88}));
        EXPECT_TRUE(has(text, "ASCfeatreg_922B_84 call to syscall_9200_tm failed with rc = -7")) << text;
        EXPECT_TRUE(has(text, "order17 rc = 31")) << text;
    }
    {
        SCOPED_TRACE("85 writes no failure trace");
        EngineProbe e;
        e.script(kTm9200, 0x922B, 0x85, {rep(-7)});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(ASCfeatreg_922B_85(dev_.get(), &p_, r_.get(), 0), -7);
            text = cap.text();
        }
        // Unlike 84, a failed 85 returns its code without the "failed with rc" line, so the return
        // value is all a caller gets from it.
        EXPECT_FALSE(has(text, "failed with rc")) << text;
    }
}

// No copy is made here: the fields are turned in the caller's own block and stay that way after
// the call. Sending the same block a second time would turn them back to host order, so a caller
// must fill the record again first.
TEST_F(Reg, InPlaceSingleRecordsStayBigEndian)
{
    struct Case {
        const char *name;
        Fn4 fn;
        uint16_t code;
        uint8_t sub;
        size_t size;
        // Gaps are deliberate and checked: in the 16-byte feature record the word at 8 is not
        // turned, and in the 512-byte records the bytes from 16 to 175 are left alone.
        Fields conv;
    } cases[] = {
        {"feature 82", ASCfeatreg_922B_82, 0x922B, 0x82, 16, {{0, 4}, {4, 4}, {12, 4}}},
        {"audit 82", ASCauditlog_922a_82, 0x922A, 0x82, 512,
         {{0, 4}, {4, 4}, {12, 4}, {176, 4}, {180, 4}, {184, 2}, {186, 2}}},
        {"host trace 82", ASChosttrace_9224_82, 0x9224, 0x82, 512,
         {{0, 4}, {4, 4}, {12, 4}, {176, 4}, {180, 4}, {184, 2}, {186, 2}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        bytes block = pattern(k.size);
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(k.size);
        EngineProbe e;
        // A null device is accepted by these three, whereas the chunked registration builders
        // refuse it with -12.
        EXPECT_EQ(k.fn(nullptr, &p_, r_.get(), 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, k.code);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        EXPECT_EQ(block, converted(pattern(k.size), k.conv));
    }
}

TEST_F(Reg, RegistrationRecordsAreConvertedFieldByField)
{
    // Offsets within one record: three words at 4, four halfwords at 16, a word at 96, two
    // halfwords at 100 and nine words from 104 to 139.
    const Fields head = run(4, 3, 4) + run(16, 4, 2) + Fields{{96, 4}} + run(100, 2, 2) + run(104, 9, 4);
    Fields rec = head;
    // Three equal entries of 176 bytes follow the 144-byte head, the last one ending at 496 + 176
    // = 672, the size of an A1 record. The same three fields are turned in each.
    for (int base : {144, 320, 496})
        rec = rec + Fields{{base + 2, 2}, {base + 4, 4}, {base + 32, 4}};
    // The A3 record is the A1 record with 96 bytes more: a word at 672 and twenty words from 688
    // to 767. Bytes 676 to 687 are not turned.
    const Fields ext = rec + Fields{{672, 4}} + run(688, 20, 4);
    struct Case {
        Fn4 fn;
        size_t size;
        Fields conv;
    } cases[] = {
        {ASCappreg_922B_A1, 672, rec},
        {ASCappreg_922B_A3, 768, ext},
        {ASCfeatreg_922B_90, 16, {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}}},
        {ASCauditlog_922a_81, 512, {{0, 4}, {4, 4}, {12, 4}, {176, 4}, {180, 4}, {184, 2}, {186, 2}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.size);
        // Two records, so that a wrong step from one to the next shows up as well as a wrong
        // field.
        bytes block = pattern(2 * k.size);
        std::memset(&p_, 0, sizeof p_);
        p_.entry_count = 2;
        p_.extra_parms_p = block.data();
        p_.extra_parms_length = static_cast<uint32_t>(block.size());
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), 0);
        const bytes all = pattern(2 * k.size);
        // The offsets in conv count from the start of a record, so each record is cut out and
        // converted on its own before the two are joined.
        bytes want = converted(bytes(all.begin(), all.begin() + k.size), k.conv);
        const bytes second = converted(bytes(all.begin() + k.size, all.end()), k.conv);
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(block, want);
    }
}

// ---- queries ----

TEST_F(Reg, QueriesConvertTheirRecordsOnZeroOrMore)
{
    // The 512-byte record of the audit log and of the host trace has the same fields here as in
    // the writers' tests. The classic read turns fewer of them; see kRdFields.
    const Fields audit = {{0, 4}, {4, 4}, {12, 4}, {176, 4}, {180, 4}, {184, 2}, {186, 2}};
    // The replies hold two records, turned on 0 and, for most of these queries, on -8 as well; on
    // -4 they stay as sent. PSCauditlog_922a_01 differs: it turns the first record alone, and
    // nothing on -8.
    struct Case {
        const char *name;
        Fn4 fn;
        uint16_t code;
        uint8_t sub, sf;
        int rc;
        size_t size;
        // The layout changes with the sub-format, and the gaps matter. Sub-format 1 of feature 01
        // turns halfwords up to 141, skips two bytes and goes on with words at 144. Sub-format 7
        // turns words up to 187 and resumes at 192. Sub-format 3 is left wholly as sent.
        Fields conv; // every record
        bool first_only = false;
    } cases[] = {
        {"feature 01 sf 0", PSCfeatreg_922B_01, 0x922B, 0x01, 0, -8, 142, run(0, 4, 4) + run(96, 9, 4) + run(132, 5, 2)},
        {"feature 01 sf 1", PSCfeatreg_922B_01, 0x922B, 0x01, 1, 0, 152,
         run(0, 4, 4) + run(96, 9, 4) + run(132, 5, 2) + run(144, 2, 4)},
        {"feature 01 sf 2", PSCfeatreg_922B_01, 0x922B, 0x01, 2, 0, 172,
         run(0, 4, 4) + run(96, 7, 4) + run(124, 2, 2) + run(128, 11, 4)},
        {"feature 01 sf 5", PSCfeatreg_922B_01, 0x922B, 0x01, 5, 0, 184, run(0, 4, 4) + run(96, 22, 4)},
        {"feature 01 sf 6", PSCfeatreg_922B_01, 0x922B, 0x01, 6, 0, 216, run(0, 4, 4) + run(96, 30, 4)},
        {"feature 01 sf 7", PSCfeatreg_922B_01, 0x922B, 0x01, 7, 0, 224,
         run(0, 4, 4) + run(96, 23, 4) + run(192, 8, 4)},
        {"feature 01 sf 3", PSCfeatreg_922B_01, 0x922B, 0x01, 3, 0, 224, {}},
        {"feature 01 on failure", PSCfeatreg_922B_01, 0x922B, 0x01, 0, -4, 142, {}},
        {"feature 02 sf 1", PSCfeatreg_922B_02, 0x922B, 0x02, 1, 0, 24, run(0, 6, 4)},
        {"feature 02 sf 0", PSCfeatreg_922B_02, 0x922B, 0x02, 0, 0, 12, run(0, 3, 4)},
        {"feature 03", PSCfeatreg_922B_03, 0x922B, 0x03, 0, 0, 4, {{0, 4}}},
        {"registration heads", PSCappreg_922B_20, 0x922B, 0x20, 0, 0, 144,
         run(4, 3, 4) + run(16, 4, 2) + run(24, 2, 4) + Fields{{96, 4}} + run(100, 2, 2) + run(104, 9, 4)},
        {"registration entries", PSCappreg_922B_21, 0x922B, 0x21, 0, -8, 176,
         {{2, 2}, {4, 4}, {32, 4}, {36, 4}, {40, 4}}},
        {"audit 01 on 0", PSCauditlog_922a_01, 0x922A, 0x01, 0, 0, 28, run(0, 7, 4), true},
        {"audit 01 on -8", PSCauditlog_922a_01, 0x922A, 0x01, 0, -8, 28, {}},
        {"host trace 01 on -8", PSChosttrace_9224_01, 0x9224, 0x01, 0, -8, 32, run(0, 8, 4)},
        {"audit 02", PSCauditlog_922a_02, 0x922A, 0x02, 0, -8, 512, audit},
        {"host trace 02", PSChosttrace_9224_02, 0x9224, 0x02, 0, 0, 512, audit},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_format = k.sf;
        EngineProbe e;
        Reply a = rep(k.rc);
        // The two seeds differ, so a record converted from or written to the wrong place does not
        // match.
        a.recs = {pattern(k.size, 3), pattern(k.size, 9)};
        e.script(kTm9200, k.code, k.sub, {a});
        EXPECT_EQ(k.fn(dev_.get(), &p_, r_.get(), 0), k.rc);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].ctx, dev_->broker_context);
        EXPECT_EQ(bytes(r_->data, r_->data + k.size), converted(pattern(k.size, 3), k.conv));
        // The second record starts directly behind the first, so this also checks the step for
        // each record size in the table.
        EXPECT_EQ(bytes(r_->data + k.size, r_->data + 2 * k.size),
                  k.first_only ? pattern(k.size, 9) : converted(pattern(k.size, 9), k.conv));
    }
}

// The four header words are turned before the result matters: -4 gives the same values as 0, so
// 0x01020304 reads 0x04030201 both times. Code that handles a failure can rely on them being in
// host order, but not on the records.
TEST_F(Reg, SubHeadersAreTurnedWhateverTheResult)
{
    for (Fn4 fn : {PSCappreg_922B_20, PSCfeatreg_922B_02}) {
        for (int rc : {0, -4}) {
            SCOPED_TRACE(rc);
            std::memset(r_.get(), 0, sizeof *r_);
            EngineProbe e;
            Reply a = rep(rc);
            a.sub_headers[0] = 0x01020304;
            a.sub_headers[1] = 0x05060708;
            a.sub_headers[2] = 0x090A0B0C;
            a.sub_headers[3] = 0x0D0E0F10;
            a.recs = {pattern(144)};
            // Answers each call with the same reply, whatever its code and sub-order, since the
            // two commands in the loop differ in both or either. It refers to a, which lives as
            // long as this pass of the loop.
            e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) { return EngineProbe::apply(a, p, r); };
            EXPECT_EQ(fn(dev_.get(), &p_, r_.get(), 0), rc);
            EXPECT_EQ(r_->sub_header1, 0x04030201u);
            EXPECT_EQ(r_->sub_header2, 0x08070605u);
            EXPECT_EQ(r_->sub_header_reserved1, 0x0C0B0A09u);
            EXPECT_EQ(r_->sub_header_reserved2, 0x100F0E0Du);
        }
    }
    SCOPED_TRACE("records of a failed list stay as sent");
    // r_ still holds the last pass of the loops, PSCfeatreg_922B_02 with -4, which is why one
    // check after the loops is enough here.
    EXPECT_EQ(bytes(r_->data, r_->data + 144), pattern(144));
}

// A query block is optional, unlike the record block of the writers: null with length 0 is sent.
// When there is one, its six words are turned in the caller's memory, so the block cannot be used
// for a second query without being filled again.
TEST_F(Reg, AuditQueryBlockIsTurnedInPlaceWhenGiven)
{
    bytes q = pattern(24);
    p_.extra_parms_p = q.data();
    p_.extra_parms_length = 24;
    EngineProbe e;
    EXPECT_EQ(PSChosttrace_9224_02(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(q, converted(pattern(24), run(0, 6, 4)));
    p_.extra_parms_p = nullptr;
    p_.extra_parms_length = 0;
    EXPECT_EQ(PSCauditlog_922a_02(dev_.get(), &p_, r_.get(), 0), 0);
    EXPECT_EQ(e.calls.size(), 2u);
}

// ---- classic host-trace read ----

class RdTrace : public Reg {
protected:
    // The retries wait a second each, so the tests run on a virtual clock and pass the ten seconds
    // without really waiting. It is installed after the base fixture is up and removed before that
    // is taken down.
    void SetUp() override
    {
        Reg::SetUp();
        plat_vclock_install(0);
    }
    void TearDown() override
    {
        plat_vclock_remove();
        Reg::TearDown();
    }
};

#if ZUB_EARLIER_LEVEL
// Turning one word is not the same as turning two halfwords: bytes a b c d become d c b a here,
// but b a d c with the two fields of the other level.
const Fields kRdFields = {{4, 4}, {176, 4}, {180, 4}, {184, 4}}; // the earlier record: one u32 at 184
#else
// The words at 0 and 12 are absent, though the 0x9224 query turns them. Callers of the classic
// read find those two still in the order the array sent.
const Fields kRdFields = {{4, 4}, {176, 4}, {180, 4}, {184, 2}, {186, 2}};
#endif

// A -16 is retried only when one of the two status bytes says 0x18; with 0x11 the first answer is
// final. Ten retries are allowed, so an array that stays busy sees eleven sends, ten seconds in
// all, and the caller gets the -16.
TEST_F(RdTrace, BusyIsSentAgainUpToTenTimesOneSecondApart)
{
    struct Case {
        const char *name;
        uint8_t sub, sf;
        // The last reply repeats, so a single busy entry means busy for good.
        std::vector<Reply> replies;
        int rc;
        size_t sends;
    } cases[] = {
        {"busy throughout", 1, 0, {rep(-16, 0x18)}, -16, 11},
        {"busy in the second byte, then done", 2, 0, {rep(-16, 0, 0x18), rep(-16, 0x18), rep(0)}, 0, 3},
        {"another refusal", 3, 0, {rep(-16, 0x11)}, -16, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        p_.sys_f6_sub_command = k.sub;
        p_.sys_f6_sub_format = k.sf;
        p_.verbose = 1;
        EngineProbe e;
        e.script(kComplex, 0x0188, k.sub, k.replies);
        // Read from the virtual clock, so the difference below is exactly the time spent waiting
        // between the sends.
        const int64_t t0 = plat_clock_monotonic_ns();
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(PSCrdhosttrac(dev_.get(), &p_, r_.get()), k.rc);
            text = cap.text();
        }
        ASSERT_EQ(e.calls.size(), k.sends);
        // There is one wait between two sends and none after the last: 3 sends take 2 seconds, and
        // a refusal that is not retried takes none.
        EXPECT_EQ((plat_clock_monotonic_ns() - t0) / 1000000000, static_cast<int64_t>(k.sends - 1));
        for (const SentCall &c : e.calls) {
            EXPECT_EQ(c.second, nullptr);
            EXPECT_EQ(c.verbose, 1);
        }
        if (k.sends == 11) {
            // Retries are numbered from 0 and printed in hex, so the tenth is 0x9 and 0xa would
            // mean one too many.
            EXPECT_TRUE(has(text, "syscall 188 retry #: 0x0\n")) << text;
            EXPECT_TRUE(has(text, "syscall 188 retry #: 0x9\n")) << text;
            EXPECT_FALSE(has(text, "syscall 188 retry #: 0xa")) << text;
        }
    }
}

// This is the direct read, without gathering. Unlike most of the 0x92xx queries it leaves the
// records alone on -8, so a caller that gets -8 must treat them as being in wire order.
TEST_F(RdTrace, RecordsAreTurnedOnlyOnZero)
{
    struct Case {
        const char *name;
        uint8_t sub;
        int rc;
        // Fields turned in the first record and in those after it. Sub-order 1 answers with a
        // single record of five words to turn, so whatever follows it stays as sent.
        Fields first, others;
    } cases[] = {
        {"sub-order 1: the first record", 1, 0, run(0, 5, 4), {}},
        {"sub-order 3: every record 512 apart", 3, 0, kRdFields, kRdFields},
        {"-8: as sent", 3, -8, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = k.sub;
        EngineProbe e;
        Reply a = rep(k.rc);
        a.recs = {pattern(512, 1), pattern(512, 2), pattern(512, 5)};
        a.stride = 100; // the walk steps 512 whatever the reply says
        e.script(kComplex, 0x0188, k.sub, {a});
        EXPECT_EQ(PSCrdhosttrac(dev_.get(), &p_, r_.get()), k.rc);
        EXPECT_EQ(bytes(r_->data, r_->data + 512), converted(pattern(512, 1), k.first));
        // Looks at the third record, at 2 x 512, which a walk using the reply's stride of 100
        // would not have reached at the right place.
        EXPECT_EQ(bytes(r_->data + 1024, r_->data + 1536), converted(pattern(512, 5), k.others));
    }
}

// Three records per -8 transfer, then two with 0.
Reply trace_reply(int rc, uint32_t n, uint8_t seed)
{
    // Record i is filled from seed + i, so a record found in the gathered data tells which
    // transfer it came from and its place there: 21 is the second record of the transfer seeded
    // 20.
    Reply a = rep(rc);
    for (uint32_t i = 0; i < n; ++i)
        a.recs.push_back(pattern(512, static_cast<uint8_t>(seed + i)));
    return a;
}

// Sub-order 2 with sub-format 1 makes the read loop while the array answers -8. Each round moves
// start_entry on by the records just received and lowers entry_count by as many: 10 and 100 become
// 13 and 97, then 16 and 94. Their sum stays 110, so the range asked for keeps its end.
TEST_F(RdTrace, GatheringConcatenatesTransfersAndAdvancesTheStart)
{
    std::memset(&p_, 0, sizeof p_);
    p_.sys_f6_sub_command = 2;
    p_.sys_f6_sub_format = 1;
    p_.start_entry = 10;
    p_.entry_count = 100;
    EngineProbe e;
    e.script(kComplex, 0x0188, 2, {trace_reply(-8, 3, 10), trace_reply(-8, 3, 20), trace_reply(0, 2, 30)});
    EXPECT_EQ(PSCrdhosttrac(dev_.get(), &p_, r_.get()), 0);
    ASSERT_EQ(e.calls.size(), 3u);
    const uint32_t starts[] = {10, 13, 16}, counts[] = {100, 97, 94};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.calls[i].p.syscall_id, 0x0188);
        EXPECT_EQ(e.calls[i].p.start_entry, starts[i]);
        EXPECT_EQ(e.calls[i].p.entry_count, counts[i]);
        EXPECT_EQ(e.calls[i].p.use_ext_data_buff_f, 0);
        // The loop changes the start and the count on a copy of the request, not on the caller's.
        EXPECT_NE(e.calls[i].where, &p_);
    }
    // The totals cover all three transfers, 3 + 3 + 2 records, and not just the last reply.
    EXPECT_EQ(r_->number_of_records, 8u);
    EXPECT_EQ(r_->data_length, 8 * 512);
    EXPECT_EQ(r_->bytes_per_record, 512u);
    EXPECT_EQ(r_->max_record_number, 0u);
    const uint8_t seeds[] = {10, 11, 12, 20, 21, 22, 30, 31};
    // Records that came with -8 are turned too, because the gathering as a whole ended with 0. The
    // order is that of arrival, without gaps between transfers.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(bytes(r_->data + i * 512, r_->data + (i + 1) * 512), converted(pattern(512, seeds[i]), kRdFields))
            << i;
}

TEST_F(RdTrace, GatheringEndsFullEndedFailedOrStalled)
{
    {
        // 65024 bytes: 6 x 10240, then 3584 of the seventh transfer; the
        // earlier data area's 32804: 3 x 10240, then 2084 of the fourth.
        const uint32_t room = ZUB_EARLIER_LEVEL ? 32804 : 65024;
        SCOPED_TRACE("the data area fills: -8, records as sent");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = 2;
        p_.sys_f6_sub_format = 1;
        EngineProbe e;
        // One reply of 20 records answers every call, so the array never runs dry and only the
        // room can end the loop.
        e.script(kComplex, 0x0188, 2, {trace_reply(-8, 20, 1)});
        EXPECT_EQ(PSCrdhosttrac(dev_.get(), &p_, r_.get()), -8);
        EXPECT_EQ(e.calls.size(), ZUB_EARLIER_LEVEL ? 4u : 7u);
        // The length counts a record that was cut off. At the earlier level 32804 is 64 x 512 +
        // 36, so the last 36 bytes are the start of a record and not a whole one.
        EXPECT_EQ(r_->data_length, room);
        EXPECT_EQ(bytes(r_->data, r_->data + 512), pattern(512, 1));
        // The last whole record: the seventh of a transfer (126), the fourth (63).
        const uint32_t last = room / 512 - 1;
        EXPECT_EQ(bytes(r_->data + last * 512, r_->data + (last + 1) * 512),
                  pattern(512, static_cast<uint8_t>(last % 20 + 1)));
    }
    {
        SCOPED_TRACE("131 ends it and adds nothing");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = 2;
        p_.sys_f6_sub_format = 1;
        EngineProbe e;
        // The five records that come with 131 are dropped, leaving the two of the first transfer.
        // Since the result is not 0, those two stay in wire order.
        e.script(kComplex, 0x0188, 2, {trace_reply(-8, 2, 1), trace_reply(131, 5, 40)});
        EXPECT_EQ(PSCrdhosttrac_2_1(dev_.get(), &p_, r_.get()), 131);
        EXPECT_EQ(r_->number_of_records, 2u);
        EXPECT_EQ(r_->data_length, 1024);
        EXPECT_EQ(bytes(r_->data + 512, r_->data + 1024), pattern(512, 2));
    }
    {
        SCOPED_TRACE("eleven busy answers: ten retries, then the caller's blocks are the work copies");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = 2;
        p_.sys_f6_sub_format = 1;
        p_.use_ext_data_buff_f = 1;
        unsigned char ext[2048];
        r_->ext_data_buffer = ext;
        r_->ext_data_buffer_size = sizeof ext;
        EngineProbe e;
        // Gives the busy answer a record of its own, to show below that the caller's results block
        // receives what the last refused call left.
        Reply busy = trace_reply(-16, 1, 3);
        busy.status2 = 0x18;
        e.script(kComplex, 0x0188, 2, {busy});
        const int64_t t0 = plat_clock_monotonic_ns();
        EXPECT_EQ(PSCrdhosttrac(dev_.get(), &p_, r_.get()), -16);
        EXPECT_EQ(e.calls.size(), 11u);
        EXPECT_EQ(plat_clock_monotonic_ns() - t0, 10 * 1000000000LL);
        // Giving up on busy copies the work request over the caller's, and the work copy has this
        // flag off. A caller that tries again with the external buffer must set the flag again;
        // the buffer pointer in the results is kept.
        EXPECT_EQ(p_.use_ext_data_buff_f, 0);
        EXPECT_EQ(r_->syscall_return_code, 0x18);
        EXPECT_EQ(r_->ext_data_buffer, ext);
        EXPECT_EQ(bytes(r_->data, r_->data + 512), pattern(512, 3));
    }
    {
        SCOPED_TRACE("retries count over the whole gathering");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = 2;
        p_.sys_f6_sub_format = 1;
        EngineProbe e;
        // Six busy answers, a transfer, six more busy answers, a transfer, then busy for good. The
        // first round uses six retries, so four are left for the second, and the twelfth send is
        // refused with none remaining. A count kept per transfer would get past both rounds.
        std::vector<Reply> replies;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 6; ++i)
                replies.push_back(rep(-16, 0x18));
            replies.push_back(trace_reply(-8, 1, 1));
        }
        replies.push_back(rep(-16, 0x18));
        e.script(kComplex, 0x0188, 2, replies);
        EXPECT_EQ(PSCrdhosttrac_2_1(dev_.get(), &p_, r_.get()), -16);
        EXPECT_EQ(e.calls.size(), 12u); // two transfers and ten retries in all
    }
    {
        SCOPED_TRACE("more without data for ever");
        std::memset(&p_, 0, sizeof p_);
        std::memset(r_.get(), 0, sizeof *r_);
        p_.sys_f6_sub_command = 2;
        p_.sys_f6_sub_format = 1;
        EngineProbe e;
        // An answer of -8 without records never advances the start, so the loop would not end by
        // itself. It stops after 100 calls with -111.
        e.script(kComplex, 0x0188, 2, {rep(-8)});
        EXPECT_EQ(PSCrdhosttrac_2_1(dev_.get(), &p_, r_.get()), -111);
        EXPECT_EQ(e.calls.size(), 100u);
    }
}

TEST_F(RdTrace, GatheringIntoTheExternalBufferAndAFailedAllocation)
{
    std::memset(&p_, 0, sizeof p_);
    p_.sys_f6_sub_command = 2;
    p_.sys_f6_sub_format = 1;
    p_.use_ext_data_buff_f = 1;
    // Holds two whole records and 276 bytes of a third (2 x 512 + 276 = 1300), so the buffer runs
    // out in the middle of the second transfer.
    std::vector<unsigned char> ext(1300, 0xEE);
    r_->ext_data_buffer = ext.data();
    r_->ext_data_buffer_size = 1300;
    {
        EngineProbe e;
        e.script(kComplex, 0x0188, 2, {trace_reply(-8, 2, 1), trace_reply(-8, 2, 3)});
        EXPECT_EQ(PSCrdhosttrac_2_1(dev_.get(), &p_, r_.get()), -8);
        EXPECT_EQ(e.calls.size(), 2u);
        // The buffer is filled to its last byte and no further; the -8 tells the caller that the
        // array had more to give.
        EXPECT_EQ(r_->ext_data_length, 1300u);
        const bytes third = pattern(512, 3);
        EXPECT_EQ(bytes(ext.begin() + 1024, ext.end()), bytes(third.begin(), third.begin() + 276));
    }
    EngineProbe e;
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        // The first allocation succeeds and the second fails, so this is a failure partway through
        // the preparation. Both are made before the first send: the read answers -9 with no call
        // to the engine.
        AllocFailsAt fail(2);
        EXPECT_EQ(PSCrdhosttrac_2_1(dev_.get(), &p_, r_.get()), -9);
        text = cap.text();
    }
    EXPECT_TRUE(e.calls.empty());
    EXPECT_TRUE(has(text, "calloc failed")) << text;
}

} // namespace
