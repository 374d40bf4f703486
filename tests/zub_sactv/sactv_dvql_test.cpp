// Dynamic remote-replication pair builders against the scripted engine:
// the pair list behind its 32-byte header, the caller's records big-endian
// or put back by family, the option byte by microcode level, the result
// record from the reply whatever the result, and the moves' in-place block.
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_sactv.h"

#if !ZUB_EARLIER_LEVEL // The dynamic-pair commands exist at the current level only.

namespace {

using namespace cmdtest;

using PairBuilder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_dvql_pair_list *, zub_syscall_results *,
                            zub_dvql_result *, uint64_t);

// Each pair is a byte offset and a width within one record, and converted() reverses those bytes.
// Whatever is not listed must go out unchanged: in an establish record {32, 4} turns bytes 32 to
// 35 around, while bytes 14 to 31 stay as the caller wrote them.
const Fields kEstablish = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {32, 4}, {36, 2}, {40, 4}};
const Fields kTerminate = {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}};
const Fields kSwap = {{0, 4}, {4, 4}, {8, 2}};

// Adds only the list helper to the common fixture. The device, request and results the tests pass
// (dev_, p_, r_) come from CmdTest.
class DynamicPairs : public CmdTest {
protected:
    // The returned list borrows the storage of records, so the vector must outlive it and must not
    // reallocate while it is in use. The 24 header bytes are always pattern(24, 90), which is what
    // the tests look for at the front of the sent block.
    zub_dvql_pair_list list(bytes &records, uint16_t count, uint8_t option)
    {
        zub_dvql_pair_list l{};
        const bytes h = pattern(24, 90);
        std::memcpy(l.header, h.data(), 24);
        l.count = count;
        l.option = option;
        // An empty vector gives a null record pointer, so the empty-list test also proves that a
        // count of 0 never needs one.
        l.records = records.empty() ? nullptr : records.data();
        return l;
    }
};

// Runs all six builders with two records each, so that a wrong record stride shows up as well as a
// wrong field. One row fixes the record size, the converted fields and the state in which the
// caller's records are left.
TEST_F(DynamicPairs, BlockHeaderRecordsAndTheCallersRecordsAfterwards)
{
    struct Case {
        PairBuilder fn;
        uint8_t sub;
        size_t size;
        Fields f;
        // True for the terminate pair only: their records are back in host order after the call,
        // while establish and swap leave them big-endian.
        bool put_back;
    } cases[] = {
        {ASCestdvql_9252_83, 0x83, 64, kEstablish, false}, {ASCestdvql_9252_84, 0x84, 64, kEstablish, false},
        {ASCtermdvql_9252_85, 0x85, 16, kTerminate, true},  {ASCtermdvql_9252_86, 0x86, 16, kTerminate, true},
        {ASCswapdvql_9252_87, 0x87, 24, kSwap, false},      {ASCswapdvql_9252_88, 0x88, 24, kSwap, false},
    };
    // At this level the terminate builders pass the option byte on, so one expected header serves
    // all six rows.
    dev_->ucode_level = 0x1171;
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.sub));
        bytes recs = pattern(2 * k.size, 5);
        const bytes host = recs;
        zub_dvql_pair_list l = list(recs, 2, 0x5A);
        // A block the caller already had in the request. The builder has to point the request at
        // its own block for the call, then put this pointer and the length 8 back.
        unsigned char own[8] = {};
        std::memset(&p_, 0, sizeof p_);
        p_.extra_parms_p = own;
        p_.extra_parms_length = 8;
        zub_dvql_result res;
        // Filled with 0xEE so that the zeros expected at the end can only come from the builder
        // writing the record.
        std::memset(&res, 0xEE, sizeof res);
        EngineProbe e;
        EXPECT_EQ(k.fn(dev_.get(), &p_, &l, r_.get(), &res, 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        EXPECT_EQ(e.calls[0].p.syscall_id, 0x9252);
        EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, k.sub);
        const bytes &sent = e.calls[0].params;
        // The header is 32 bytes whatever the family, so the blocks are 160 bytes for establish,
        // 64 for terminate and 80 for swap.
        ASSERT_EQ(sent.size(), 32 + 2 * k.size);
        EXPECT_EQ(bytes(sent.begin(), sent.begin() + 24), pattern(24, 90));
        // The count 2 goes out big-endian as 00 02, the option byte follows at 26, and bytes 27 to
        // 31 must be zero.
        EXPECT_EQ(bytes(sent.begin() + 24, sent.begin() + 32), (bytes{0x00, 0x02, 0x5A, 0, 0, 0, 0, 0}));
        bytes want;
        for (size_t i = 0; i < 2; ++i) {
            // Field offsets are relative to a record, so each record is converted by itself. The
            // source is host, because recs may have been changed in place by now.
            const bytes one = converted(bytes(host.begin() + i * k.size, host.begin() + (i + 1) * k.size), k.f);
            want.insert(want.end(), one.begin(), one.end());
        }
        EXPECT_EQ(bytes(sent.begin() + 32, sent.end()), want);
        EXPECT_EQ(recs, k.put_back ? host : want);
        EXPECT_EQ(p_.extra_parms_p, own);
        EXPECT_EQ(p_.extra_parms_length, 8u);
        // A zeroed reply leaves a zeroed result record.
        EXPECT_EQ(res.value[0] | res.value[1] | res.value[2] | res.value[3], 0);
        EXPECT_EQ(res.flag, 0);
    }
}

// Only the terminate builders look at the level before sending the option. The level is not
// compared as a whole: 0x00FF is below 0x1170 and still sends 0x5A, while 0x1170 and 0x0070 both
// send 0. Establish and swap send it even at levels 0x1170 and 0x0001.
TEST_F(DynamicPairs, OptionByteByMicrocodeLevelAndAnEmptyList)
{
    struct Case {
        PairBuilder fn;
        int32_t level;
        uint8_t sent;
    } cases[] = {
        {ASCtermdvql_9252_85, 0x1170, 0x00}, {ASCtermdvql_9252_85, 0x1171, 0x5A}, {ASCtermdvql_9252_86, 0x0070, 0x00},
        {ASCtermdvql_9252_86, 0x00FF, 0x5A}, {ASCestdvql_9252_83, 0x1170, 0x5A},  {ASCswapdvql_9252_88, 0x0001, 0x5A},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.level);
        dev_->ucode_level = k.level;
        bytes none;
        zub_dvql_pair_list l = list(none, 0, 0x5A);
        zub_dvql_result res;
        EngineProbe e;
        // A list without pairs is not an error and is not skipped: one call goes out with the bare
        // 32-byte header.
        EXPECT_EQ(k.fn(dev_.get(), &p_, &l, r_.get(), &res, 0), 0);
        ASSERT_EQ(e.calls.size(), 1u);
        ASSERT_EQ(e.calls[0].params.size(), 32u);
        EXPECT_EQ(e.calls[0].params[24], 0);
        EXPECT_EQ(e.calls[0].params[25], 0);
        EXPECT_EQ(e.calls[0].params[26], k.sent);
    }
}

// Follows one establish list through a failed call, then checks the argument and allocation
// errors. The probe lives for the whole test, so later steps compare the number of calls with an
// earlier one.
TEST_F(DynamicPairs, ResultRecordOnFailureArgumentsAndAllocation)
{
    bytes recs = pattern(64, 5);
    const bytes host = recs;
    zub_dvql_pair_list l = list(recs, 1, 0);
    zub_dvql_result res{};
    EngineProbe e;
    Reply bad;
    bad.rc = -16;
    bad.status = 0x2C;
    // Four big-endian 16-bit values followed by the flag at byte 8. The 0x01 after it must not end
    // up in the flag, which is expected to be 0x77 alone.
    bad.recs = {bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x77, 0x01}};
    e.script(kTm9200, 0x9252, 0x84, {bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCestdvql_9252_84(dev_.get(), &p_, &l, r_.get(), &res, 0), -16);
        text = cap.text();
    }
    // The result record is filled although the call returned -16, so a caller can read these
    // values after a failure too.
    EXPECT_EQ(res.value[0], 0x1234);
    EXPECT_EQ(res.value[1], 0x5678);
    EXPECT_EQ(res.value[2], 0x9ABC);
    EXPECT_EQ(res.value[3], 0xDEF0);
    EXPECT_EQ(res.flag, 0x77);
    EXPECT_TRUE(has(text, "ASCestdvql_9252_84 call to syscall_9200_tm failed with rc = -16")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 2c")) << text;

    // Required arguments; terminate alone needs the device, the others
    // leave a missing one to the engine.
    const size_t before = e.calls.size();
    EXPECT_EQ(ASCestdvql_9252_83(dev_.get(), &p_, nullptr, r_.get(), &res, 0), -12);
    EXPECT_EQ(ASCswapdvql_9252_87(dev_.get(), &p_, &l, r_.get(), nullptr, 0), -12);
    EXPECT_EQ(ASCswapdvql_9252_87(dev_.get(), nullptr, &l, r_.get(), &res, 0), -12);
    EXPECT_EQ(ASCtermdvql_9252_85(nullptr, &p_, &l, r_.get(), &res, 0), -12);
    EXPECT_EQ(e.calls.size(), before);
    // A separate record of the 24-byte swap size, since the list above holds an establish record.
    bytes swap_recs = pattern(24, 5);
    zub_dvql_pair_list s = list(swap_recs, 1, 0);
    EXPECT_EQ(ASCswapdvql_9252_88(nullptr, &p_, &s, r_.get(), &res, 0), 0);
    EXPECT_EQ(e.calls.size(), before + 1);

    // No block: -101, the caller's records already big-endian.
    recs = host;
    {
        // Makes the first allocation fail for the length of this scope. The check after it shows
        // that the records are converted before the block is allocated.
        AllocFailsAt fail(1);
        EXPECT_EQ(ASCestdvql_9252_83(dev_.get(), &p_, &l, r_.get(), &res, 0), -101);
    }
    EXPECT_EQ(recs, converted(host, kEstablish));
    EXPECT_EQ(e.calls.size(), before + 1);
}

// The move builders take no pair list: the caller lays out header and records in one block in the
// request, and it is converted in place, sent and converted back.
TEST_F(DynamicPairs, MoveConvertsTheLaidOutBlockAndBack)
{
    const Fields rec = {{0, 4}, {4, 4}, {8, 4}};
    bytes blk = pattern(32 + 2 * 16, 3);
    // Low byte first, as a little-endian host stores the 16-bit count 2. On the wire the same two
    // bytes must read 00 02.
    blk[24] = 2; // host-order count
    blk[25] = 0;
    const bytes host = blk;
    p_.extra_parms_p = blk.data();
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    EngineProbe e;
    EXPECT_EQ(ASCdvqldevmove_9252_81(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.calls[0].p.syscall_id, 0x9252);
    EXPECT_EQ(e.calls[0].p.sys_f6_sub_command, 0x81);
    // Starts from the untouched block, so besides the count and the listed record fields every
    // byte, including 26 to 31 of the header, is expected to pass through unchanged.
    bytes want = host;
    want[24] = 0;
    want[25] = 2;
    for (size_t i = 0; i < 2; ++i) {
        // Records follow the 32-byte header in steps of 16: bytes 32 to 47, then 48 to 63.
        const bytes one = converted(bytes(host.begin() + 32 + i * 16, host.begin() + 48 + i * 16), rec);
        std::copy(one.begin(), one.end(), want.begin() + 32 + i * 16);
    }
    EXPECT_EQ(e.calls[0].params, want);
    EXPECT_EQ(blk, host);

    // A count whose records pass the length: nothing sent, nothing touched.
    p_.extra_parms_length = 63;
    EXPECT_EQ(ASCdvqldevmove_9252_82(dev_.get(), &p_, r_.get(), 0), -112);
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(blk, host);

    // Length 0: no block, nothing converted.
    p_.extra_parms_length = 0;
    EXPECT_EQ(ASCdvqldevmove_9252_82(dev_.get(), &p_, r_.get(), 0), 0);
    ASSERT_EQ(e.calls.size(), 2u);
    EXPECT_EQ(e.calls[1].p.sys_f6_sub_command, 0x82);
    EXPECT_TRUE(e.calls[1].params.empty());
    EXPECT_EQ(blk, host);

    // A failed move: the error details in host order before the trace.
    p_.extra_parms_length = static_cast<uint32_t>(blk.size());
    Reply bad;
    bad.rc = -16;
    bad.status = 0x31;
    bad.recs = {pattern(16, 40)};
    e.script(kTm9200, 0x9252, 0x82, {bad});
    std::string text;
    {
        Capture cap(ZUB_DBG_ALL);
        EXPECT_EQ(ASCdvqldevmove_9252_82(dev_.get(), &p_, r_.get(), 0), -16);
        text = cap.text();
    }
    // The first 12 bytes of the details are converted as two 16-bit and two 32-bit fields; bytes
    // 12 to 15 stay as they arrived.
    EXPECT_EQ(bytes(r_->data, r_->data + 16), converted(pattern(16, 40), {{0, 2}, {2, 2}, {4, 4}, {8, 4}}));
    // Putting the block back does not depend on the call succeeding.
    EXPECT_EQ(blk, host);
    EXPECT_TRUE(has(text, "ASCdvqldevmove_9252_82 call to syscall_9200_tm failed with rc = -16")) << text;
    EXPECT_TRUE(has(text, "order17 rc = 31")) << text;
    EXPECT_EQ(ASCdvqldevmove_9252_81(nullptr, &p_, r_.get(), 0), -12);
}

using ClassicBuilder = int (*)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_dvql_pair_list *, zub_syscall_results *,
                               zub_dvql_result *);

// One row for each classic builder. The engine differs between them, and engine_name is the name
// the failure trace must show.
struct ClassicCase {
    const char *name;
    ClassicBuilder fn;
    uint16_t code;
    int engine;
    const char *engine_name;
    size_t size;
    Fields f;
    // Three expectations hang on this flag: the option byte is dropped at level 0x1170, the
    // records are put back, and a null device is refused.
    bool terminate;
};

// The fields added to the establish row leave out offset 28, so the two bytes there must arrive
// unconverted.
const ClassicCase kClassic[] = {
    {"ASCestdvql", ASCestdvql, 0x8148, kComplex, "zelmComplexSysCall", 40, run(0, 5, 2) + Fields{{24, 2}, {26, 2}, {30, 2}},
     false},
    {"ASCtermdvql", ASCtermdvql, 0x8150, kComplex, "zelmComplexSysCall", 16, run(0, 5, 2), true},
    {"ASCswapdvql", ASCswapdvql, 0x8152, kSysCall, "zelmSysCall", 16, run(0, 3, 2), false},
};

// Each builder runs at both sides of the level check with three records, although only terminate
// should send something different.
TEST_F(DynamicPairs, ClassicBuildersSendThePairListThroughTheirEngine)
{
    for (const ClassicCase &k : kClassic) {
        for (int32_t level : {0x1170, 0x1171}) {
            SCOPED_TRACE(std::string(k.name) + " level " + std::to_string(level));
            dev_->ucode_level = level;
            bytes recs = pattern(3 * k.size, 11);
            const bytes host = recs;
            zub_dvql_pair_list l = list(recs, 3, 0xA5);
            std::memset(&p_, 0, sizeof p_);
            p_.sys_f6_sub_command = 0x33; // the classic codes leave it to the caller
            p_.verbose = 2;
            unsigned char own[16] = {};
            p_.extra_parms_p = own;
            p_.extra_parms_length = 16;
            zub_dvql_result res;
            std::memset(&res, 0xEE, sizeof res);
            EngineProbe e;
            Reply ok;
            ok.recs = {bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x09}};
            // The reply is scripted under sub-command 0x33, the value the caller set, so the
            // values 1 to 4 and the flag 9 also depend on the builder leaving it alone.
            e.script(k.engine, k.code, 0x33, {ok});
            EXPECT_EQ(k.fn(dev_.get(), &p_, &l, r_.get(), &res), 0);
            ASSERT_EQ(e.calls.size(), 1u);
            const SentCall &c = e.calls[0];
            EXPECT_EQ(c.engine, k.engine);
            EXPECT_EQ(c.p.syscall_id, k.code);
            EXPECT_EQ(c.p.sys_f6_sub_command, 0x33);
            EXPECT_EQ(c.verbose, 2);
            // Compared as a pointer: the engine gets the device's own name buffer.
            EXPECT_EQ(c.second, static_cast<const void *>(dev_->dev_name));
            ASSERT_EQ(c.params.size(), 32 + 3 * k.size);
            EXPECT_EQ(bytes(c.params.begin(), c.params.begin() + 24), pattern(24, 90));
            // Terminate at 0x1170 sends 0x00; at 0x1171, and for the other two at either level,
            // the caller's 0xA5 goes out.
            const uint8_t option = k.terminate && level == 0x1170 ? 0x00 : 0xA5;
            EXPECT_EQ(bytes(c.params.begin() + 24, c.params.begin() + 32), (bytes{0x00, 0x03, option, 0, 0, 0, 0, 0}));
            bytes want;
            for (size_t i = 0; i < 3; ++i) {
                const bytes one = converted(bytes(host.begin() + i * k.size, host.begin() + (i + 1) * k.size), k.f);
                want.insert(want.end(), one.begin(), one.end());
            }
            EXPECT_EQ(bytes(c.params.begin() + 32, c.params.end()), want);
            EXPECT_EQ(recs, k.terminate ? host : want);
            EXPECT_EQ(p_.extra_parms_p, own);
            EXPECT_EQ(p_.extra_parms_length, 16u);
            EXPECT_EQ(res.value[0], 1);
            EXPECT_EQ(res.value[1], 2);
            EXPECT_EQ(res.value[2], 3);
            EXPECT_EQ(res.value[3], 4);
            EXPECT_EQ(res.flag, 9);
        }
    }
}

TEST_F(DynamicPairs, ClassicBuildersFailureTraceAndArguments)
{
    for (const ClassicCase &k : kClassic) {
        SCOPED_TRACE(k.name);
        bytes recs = pattern(k.size, 3);
        zub_dvql_pair_list l = list(recs, 1, 0);
        zub_dvql_result res{};
        EngineProbe e;
        Reply bad;
        bad.rc = -16;
        bad.status = 0x4B;
        // The high bits are set on purpose: FF FE must read as 65534 and 0x80 as 128, which signed
        // fields would turn negative.
        bad.recs = {bytes{0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0x80}};
        e.script(k.engine, k.code, 0, {bad});
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(k.fn(dev_.get(), &p_, &l, r_.get(), &res), -16);
            text = cap.text();
        }
        EXPECT_TRUE(has(text, std::string(k.name) + " call to " + k.engine_name + " failed with rc = -16")) << text;
        EXPECT_TRUE(has(text, "order17 rc = 4b")) << text;
        EXPECT_EQ(res.value[0], 0xFFFE);
        EXPECT_EQ(res.flag, 0x80);

        const size_t before = e.calls.size();
        // Each required pointer is left out in turn, and none of these calls may reach the engine.
        EXPECT_EQ(k.fn(dev_.get(), nullptr, &l, r_.get(), &res), -12);
        EXPECT_EQ(k.fn(dev_.get(), &p_, nullptr, r_.get(), &res), -12);
        EXPECT_EQ(k.fn(dev_.get(), &p_, &l, nullptr, &res), -12);
        EXPECT_EQ(k.fn(dev_.get(), &p_, &l, r_.get(), nullptr), -12);
        EXPECT_EQ(e.calls.size(), before);
        // Terminate needs the device; the others hand a missing one to
        // the engine, which answers for it.
        e.answer = [](int, zub_syscall_parms *, zub_syscall_results *) { return -105; };
        e.script(k.engine, k.code, 0, {});
        EXPECT_EQ(k.fn(nullptr, &p_, &l, r_.get(), &res), k.terminate ? -12 : -105);
        EXPECT_EQ(e.calls.size(), before + (k.terminate ? 0 : 1));
        if (!k.terminate) {
            // With no device the engine is given a null name, so the builder must not read the
            // name through the null device.
            EXPECT_EQ(e.calls.back().second, nullptr);
        }
    }
}

} // namespace

#endif // !ZUB_EARLIER_LEVEL
